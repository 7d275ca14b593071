#include "app/UndoHistory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <span>

#include "model/DeviceState.h"
#include "model/ImageOps.h"

namespace kelvo {

namespace {

constexpr int kMergeId = 0x4B55; // every mergeable step; mergeWith checks the control
constexpr qint64 kWheelGapMs = 500;

const std::uint8_t* AreaBytes(const Settings& s, Area a)
{
    return a == Area::Image ? reinterpret_cast<const std::uint8_t*>(&s.image)
                            : reinterpret_cast<const std::uint8_t*>(&s.system);
}

std::size_t AreaSize(Area a)
{
    return a == Area::Image ? sizeof(ParamImage) : sizeof(SystemBlock);
}

bool IsSecret(Area a, std::size_t at)
{
    if (a != Area::System)
        return false;
    const std::size_t panel = offsetof(SystemBlock, PanelPassword);
    const std::size_t system = offsetof(SystemBlock, SystemPassword);
    return (at >= panel && at < panel + sizeof(SystemBlock::PanelPassword)) ||
           (at >= system && at < system + sizeof(SystemBlock::SystemPassword));
}

// Per byte of an area: -1 untouched, else the byte.
using ByteMap = std::vector<int>;

std::vector<ByteRange> Runs(Area area, const ByteMap& before, const ByteMap& after)
{
    std::vector<ByteRange> out;
    const std::size_t n = before.size();
    for (std::size_t i = 0; i < n;) {
        if (before[i] < 0 || before[i] == after[i]) {
            ++i;
            continue;
        }
        ByteRange r;
        r.area = area;
        r.offset = static_cast<std::uint16_t>(i);
        while (i < n && before[i] >= 0 && before[i] != after[i]) {
            r.before.push_back(static_cast<std::uint8_t>(before[i]));
            r.after.push_back(static_cast<std::uint8_t>(after[i]));
            ++i;
        }
        out.push_back(std::move(r));
    }
    return out;
}

class ByteStep : public QUndoCommand {
public:
    ByteStep(UndoHistory& history, std::vector<ByteRange> ranges, StepName given, const void* source, quint64 gesture,
             bool whole)
        : history_(history), ranges_(std::move(ranges)), given_(std::move(given)), source_(source), gesture_(gesture),
          whole_(whole)
    {
        setText(Name().en);
    }

    bool Whole() const { return whole_; }
    void SetWhole() { whole_ = true; }

    StepName Name() const { return NameStep(Fields(ranges_), given_); }
    int id() const override { return source_ ? kMergeId : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = dynamic_cast<const ByteStep*>(other);
        if (!next || next->source_ != source_ || next->gesture_ != gesture_)
            return false;
        ranges_ = MergeRanges(ranges_, next->ranges_);
        whole_ = whole_ || next->whole_;
        // A drag that ends where it began is no step at all.
        setObsolete(ranges_.empty());
        setText(Name().en);
        return true;
    }
    void undo() override { history_.WriteBytes(ranges_, false, whole_); }
    void redo() override
    {
        // The edit itself already wrote the bytes when the step was pushed.
        if (pushed_) {
            pushed_ = false;
            return;
        }
        history_.WriteBytes(ranges_, true, whole_);
    }

private:
    UndoHistory& history_;
    std::vector<ByteRange> ranges_;
    StepName given_;
    const void* source_;
    quint64 gesture_;
    bool whole_;
    bool pushed_ = true;
};

// Change frames go at about this many a second (a 23-second restore carried 391).
constexpr int kFramesPerSecond = 17;

} // namespace

Settings TakeSettings(const DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    Settings s;
    s.image = st.Image;
    s.system = st.System;
    return s;
}

std::vector<ByteRange> DiffSettings(const Settings& a, const Settings& b)
{
    std::vector<ByteRange> out;
    for (Area area : {Area::Image, Area::System}) {
        const std::uint8_t* pa = AreaBytes(a, area);
        const std::uint8_t* pb = AreaBytes(b, area);
        const std::size_t n = AreaSize(area);
        if (std::memcmp(pa, pb, n) == 0)
            continue;
        for (std::size_t i = 0; i < n;) {
            if (pa[i] == pb[i] || IsSecret(area, i)) {
                ++i;
                continue;
            }
            ByteRange r;
            r.area = area;
            r.offset = static_cast<std::uint16_t>(i);
            while (i < n && pa[i] != pb[i] && !IsSecret(area, i)) {
                r.before.push_back(pa[i]);
                r.after.push_back(pb[i]);
                ++i;
            }
            out.push_back(std::move(r));
        }
    }
    return out;
}

std::vector<ByteRange> MergeRanges(const std::vector<ByteRange>& first, const std::vector<ByteRange>& second)
{
    std::vector<ByteRange> out;
    for (Area area : {Area::Image, Area::System}) {
        const std::size_t n = AreaSize(area);
        ByteMap before(n, -1), after(n, -1);
        bool any = false;
        for (const std::vector<ByteRange>* list : {&first, &second}) {
            for (const ByteRange& r : *list) {
                if (r.area != area)
                    continue;
                any = true;
                for (std::size_t k = 0; k < r.before.size() && r.offset + k < n; ++k) {
                    if (before[r.offset + k] < 0)
                        before[r.offset + k] = r.before[k];
                    after[r.offset + k] = r.after[k];
                }
            }
        }
        if (!any)
            continue;
        for (ByteRange& r : Runs(area, before, after))
            out.push_back(std::move(r));
    }
    return out;
}

bool NeedsWholeImage(const std::vector<ByteRange>& ranges, int group)
{
    // Per byte of each area: the change slot that carries it, or -1.
    std::vector<int> image(sizeof(ParamImage), -1), system(sizeof(SystemBlock), -1);
    const std::span<const ChangeSlot> table = ChangeSlots();
    for (std::size_t i = 0; i < table.size(); ++i) {
        ChangeField f;
        if (!ResolveField(table[i], group, f))
            continue;
        std::vector<int>& map = f.area == Area::Image ? image : system;
        for (std::size_t k = 0; k < f.width && f.offset + k < map.size(); ++k)
            map[f.offset + k] = static_cast<int>(i);
    }
    std::vector<int> frames;
    for (const ByteRange& r : ranges) {
        const std::vector<int>& map = r.area == Area::Image ? image : system;
        for (std::size_t k = 0; k < r.after.size(); ++k) {
            const std::size_t at = r.offset + k;
            // The sum byte follows the others and needs no frame of its own.
            if (r.area == Area::Image && at == offsetof(ParamImage, ImageSum))
                continue;
            if (at >= map.size() || map[at] < 0)
                return r.area == Area::Image; // system bytes no frame carries stay local
            if (std::find(frames.begin(), frames.end(), map[at]) == frames.end())
                frames.push_back(map[at]);
        }
    }
    return static_cast<int>(frames.size()) > kFramesPerSecond;
}

std::vector<ChangedField> Fields(const std::vector<ByteRange>& ranges)
{
    std::vector<ChangedField> out;
    out.reserve(ranges.size());
    for (const ByteRange& r : ranges)
        out.push_back({r.area, r.offset, r.after.size()});
    return out;
}

UndoHistory::UndoHistory(DeviceState& st, const UiState& ui, std::function<void()> reload, QObject* parent)
    : QObject(parent), st_(st), ui_(ui), reload_(std::move(reload))
{
    st_.Recorder = this;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

UndoHistory::~UndoHistory()
{
    if (st_.Recorder == this)
        st_.Recorder = nullptr;
}

bool UndoHistory::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        ++gesture_;
        break;
    case QEvent::KeyPress:
        // A held key repeats within one gesture.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++gesture_;
        break;
    case QEvent::Wheel: {
        // One turn of the wheel, however many notches, is one gesture.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (lastWheelMs_ < 0 || now - lastWheelMs_ > kWheelGapMs)
            ++gesture_;
        lastWheelMs_ = now;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void UndoHistory::BeginEdit(const void* source, const char* zh, const char* en)
{
    if (replaying_)
        return;
    if (depth_++ > 0)
        return;
    before_ = TakeSettings(st_);
    source_ = source;
    given_ = en ? StepName{QString::fromUtf8(zh ? zh : en), QString::fromUtf8(en)} : StepName{};
}

void UndoHistory::EndEdit()
{
    if (replaying_ || depth_ == 0)
        return;
    if (--depth_ > 0)
        return;
    std::vector<ByteRange> ranges = DiffSettings(before_, TakeSettings(st_));
    if (ranges.empty())
        return;
    const bool whole = NeedsWholeImage(ranges, ActiveOutputGroup(st_));
    stack_.push(new ByteStep(*this, std::move(ranges), given_, source_, gesture_, whole));
}

void UndoHistory::Record(const char* zh, const char* en, const std::function<void()>& operation)
{
    const int before = stack_.count();
    BeginEdit(nullptr, zh, en);
    operation();
    EndEdit();
    // A change that frames cannot carry goes as the whole image, now as on undo.
    const auto* step = stack_.count() > before ? dynamic_cast<const ByteStep*>(stack_.command(stack_.count() - 1)) : nullptr;
    if (step && step->Whole() && sendWhole_)
        sendWhole_(0);
    reload_();
}

void UndoHistory::PushLoad(const Settings& before, const char* zh, const char* en)
{
    if (depth_ > 0)
        before_ = TakeSettings(st_);
    std::vector<ByteRange> ranges = DiffSettings(before, TakeSettings(st_));
    if (ranges.empty())
        return;
    stack_.push(new ByteStep(*this, std::move(ranges), {QString::fromUtf8(zh), QString::fromUtf8(en)}, nullptr, 0, true));
}

void UndoHistory::Undo()
{
    if (depth_ == 0)
        stack_.undo();
}

void UndoHistory::Redo()
{
    if (depth_ == 0)
        stack_.redo();
}

StepName UndoHistory::StepNameAt(int index) const
{
    const auto* step = dynamic_cast<const ByteStep*>(stack_.command(index));
    return step ? step->Name() : StepName{};
}

QString UndoHistory::UndoText() const
{
    if (!stack_.canUndo())
        return {};
    const StepName n = StepNameAt(stack_.index() - 1);
    return ui_.IsChinese ? QStringLiteral("撤销 %1").arg(n.zh) : QStringLiteral("Undo %1").arg(n.en);
}

QString UndoHistory::RedoText() const
{
    if (!stack_.canRedo())
        return {};
    const StepName n = StepNameAt(stack_.index());
    return ui_.IsChinese ? QStringLiteral("重做 %1").arg(n.zh) : QStringLiteral("Redo %1").arg(n.en);
}

void UndoHistory::Clear(const char* zh, const char* en)
{
    // An edit open across the load keeps only what it changes from here on.
    if (depth_ > 0)
        before_ = TakeSettings(st_);
    if (stack_.count() == 0)
        return;
    stack_.clear();
    emit notice(ui_.IsChinese ? QStringLiteral("撤销记录已清除(%1)").arg(QString::fromUtf8(zh))
                              : QStringLiteral("Undo history cleared (%1)").arg(QString::fromUtf8(en)));
}

void UndoHistory::WriteBytes(const std::vector<ByteRange>& ranges, bool after, bool whole)
{
    replaying_ = true;
    // The processor's current mode moves only by a recall, never with the image.
    int recallFirst = 0;
    {
        std::lock_guard lock(st_.ImageLock);
        for (const ByteRange& r : ranges) {
            std::uint8_t* base = r.area == Area::Image ? reinterpret_cast<std::uint8_t*>(&st_.Image)
                                                       : reinterpret_cast<std::uint8_t*>(&st_.System);
            const std::vector<std::uint8_t>& bytes = after ? r.after : r.before;
            const std::vector<std::uint8_t>& expected = after ? r.before : r.after;
            if (r.offset + bytes.size() > AreaSize(r.area))
                continue;
            // A byte changed since by something the history does not hold (storing a
            // mode renames it) keeps that change.
            for (std::size_t k = 0; k < bytes.size(); ++k)
                if (base[r.offset + k] == expected[k])
                    base[r.offset + k] = bytes[k];
            constexpr std::size_t mode = offsetof(SystemBlock, CurrentMode);
            if (r.area == Area::System && r.offset <= mode && mode < r.offset + bytes.size())
                recallFirst = st_.System.CurrentMode;
        }
        // The band objects read their records again, so the curves follow.
        st_.ReloadBandSet(BandSetObserver::kAll);
    }
    if (whole && sendWhole_)
        sendWhole_(recallFirst);
    reload_();
    replaying_ = false;
}

} // namespace kelvo
