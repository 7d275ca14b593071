#include "ui/pages/PageBinding.h"

#include <QKeyEvent>
#include <QVariant>

#include <span>

#include <map>
#include <mutex>

#include "model/Codecs.h"
#include "model/EditRecorder.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/CEQDlg.h"

namespace kelvo {

std::shared_ptr<EqBandSets> SharedBandSets(DeviceState& st)
{
    // Pages live on the GUI thread; so does this table.
    static std::map<const DeviceState*, std::weak_ptr<EqBandSets>> owned;
    const auto it = owned.find(&st);
    if (it != owned.end()) {
        if (std::shared_ptr<EqBandSets> sets = it->second.lock())
            return sets;
        owned.erase(it);
    }
    if (auto* existing = dynamic_cast<EqBandSets*>(st.BandSets))
        return std::shared_ptr<EqBandSets>(existing, [](EqBandSets*) {});
    auto made = std::make_shared<EqBandSets>(st);
    owned[&st] = made;
    return made;
}

PageField PageField::Byte(DeviceState& st, std::function<u8*()> at)
{
    return PageField(
        [&st, at] {
            std::lock_guard lock(st.ImageLock);
            return int(*at());
        },
        [&st, at](int code) {
            std::lock_guard lock(st.ImageLock);
            *at() = static_cast<u8>(code);
        });
}

PageField PageField::Word(DeviceState& st, std::function<U16*()> at)
{
    return PageField(
        [&st, at] {
            std::lock_guard lock(st.ImageLock);
            return int(static_cast<std::uint16_t>(*at()));
        },
        [&st, at](int code) {
            std::lock_guard lock(st.ImageLock);
            *at() = static_cast<std::uint16_t>(code);
        });
}

PageField PageField::Then(std::function<void(int)> after) const
{
    Writer write = write_;
    return PageField(read_, [write, after](int code) {
        write(code);
        after(code);
    });
}

PageField CrossoverField(DeviceState& st, std::function<CrossoverFilter*()> record, std::function<CFilter*()> band,
                     CrossoverPart part, std::function<void()> after)
{
    return PageField(
        [&st, record, part] {
            std::lock_guard lock(st.ImageLock);
            const CrossoverFilter& f = *record();
            return part == CrossoverPart::Type ? int(f.Type) : int(static_cast<std::uint16_t>(f.Freq));
        },
        [band, part, after](int code) {
            CFilter* object = band();
            if (!object)
                return;
            if (part == CrossoverPart::Type)
                object->SetCrossoverType(code);
            else
                object->SetCrossoverFreqCode(code);
            after();
        });
}

QStringList CrossoverTypeItems()
{
    QStringList items;
    for (std::string_view name : CrossoverTypeNames)
        items << QString::fromLatin1(name.data(), qsizetype(name.size()));
    return items;
}

namespace {

constexpr const char* kBinderProperty = "kelvoPageBinder";

std::span<std::uint8_t> RecordOf(DeviceState& st, Block block)
{
    if (block == Block::System)
        return {reinterpret_cast<std::uint8_t*>(&st.System), sizeof(SystemBlock)};
    return {reinterpret_cast<std::uint8_t*>(&st.Image), sizeof(ParamImage)};
}

std::string Replaced(std::string text, std::string_view key, const std::string& by)
{
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + by.size()))
        text.replace(at, key.size(), by);
    return text;
}

} // namespace

PageBinder::PageBinder(QWidget& page, DeviceState& st, const UiState& ui, HostKeys keys) : page_(page), st_(st), ui_(ui)
{
    page.setProperty(kBinderProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    if (keys == HostKeys::Leave)
        return;
    page.setFocusPolicy(Qt::ClickFocus);
    WatchKeys(&page);
}

PageBinder::~PageBinder()
{
    page_.setProperty(kBinderProperty, QVariant());
}

const PageBinder* PageBinder::Of(const QWidget& page)
{
    return qobject_cast<const PageBinder*>(page.property(kBinderProperty).value<QObject*>());
}

void PageBinder::SetRecord(std::string key, std::function<std::string()> record, std::string all)
{
    records_.push_back({"{" + key + "}", std::move(record), std::move(all)});
}

void PageBinder::SetRecords(std::function<std::string()> record, std::string all)
{
    SetRecord("c", std::move(record), std::move(all));
}

std::string PageBinder::Resolve(std::string_view pattern) const
{
    std::string path(pattern);
    for (const RecordKey& r : records_)
        if (path.find(r.key) != std::string::npos)
            path = Replaced(std::move(path), r.key, r.name());
    return path;
}

std::string PageBinder::Glob(std::string_view pattern) const
{
    std::string glob(pattern);
    for (const RecordKey& r : records_)
        glob = Replaced(std::move(glob), r.key, r.all);
    return glob;
}

const FieldDef& PageBinder::Field(std::string_view pattern) const
{
    // "[*]" (every band of a strip row) takes the caption of the first.
    FieldRef ref;
    if (!LookupField(Replaced(Resolve(pattern), "[*]", "[0]"), ref)) {
        // A page names only fields that exist; the page walk test holds every path to it.
        static const FieldDef none = [] {
            FieldDef f;
            f.name = f.captionEn = f.captionZh = "?";
            return f;
        }();
        return none;
    }
    return *ref.def;
}

PageField PageBinder::PathField(std::string pattern) const
{
    DeviceState& st = st_;
    const auto resolve = [this, pattern] {
        FieldRef ref;
        const bool found = LookupField(Resolve(pattern), ref);
        return found ? ref : FieldRef{};
    };
    return PageField(
        [&st, resolve] {
            const FieldRef ref = resolve();
            int code = 0;
            std::lock_guard lock(st.ImageLock);
            if (ref.def)
                ReadCode(*ref.def, RecordOf(st, ref.block), code);
            return code;
        },
        [&st, resolve](int code) {
            const FieldRef ref = resolve();
            std::lock_guard lock(st.ImageLock);
            if (ref.def)
                WriteCode(*ref.def, RecordOf(st, ref.block), code);
        });
}

void PageBinder::Describe(std::string pattern, int caption, std::vector<int> controls)
{
    shown_.push_back({std::move(pattern), caption, std::move(controls)});
}

CFontStatic* PageBinder::FieldCaption(int id, QPoint at, std::string_view pattern)
{
    const FieldDef& f = Field(pattern);
    return Caption(id, at, f.captionZh.c_str(), f.captionEn.c_str());
}

QComboBox* PageBinder::FieldList(int id, QPoint at, int width, std::string_view pattern)
{
    const FieldDef& f = Field(pattern);
    QStringList items;
    for (int code = f.minCode; code <= f.maxCode && f.kind == FieldKind::Number; ++code)
        items << QString::fromStdString(FormatCode(f, code));
    return List(id, at, width, items);
}

void PageBinder::BandRowCaptions(const std::array<int, 4>& ids, const std::array<QPoint, 4>& at)
{
    static constexpr const char* kRows[4] = {"{c}.Eq[*].Type", "{c}.Eq[*].Gain", "{c}.Eq[*].Freq", "{c}.Eq[*].Q"};
    for (std::size_t i = 0; i < 4; ++i) {
        FieldCaption(ids[i], at[i], kRows[i]);
        Describe(kRows[i], ids[i], {});
    }
}

void PageBinder::BindExciter(const std::string& p, const ExciterIds& ids)
{
    SliderEdit(ids.slider, ids.freq, PathField(p + ".Freq"));
    ListField(ids.harmonic, PathField(p + ".Harmonic"));
    ListField(ids.timbre, PathField(p + ".Timbre"));
    Describe(p + ".Freq", ids.freqCaption, {ids.slider, ids.freq});
    Describe(p + ".Harmonic", ids.harmonicCaption, {ids.harmonic});
    Describe(p + ".Timbre", ids.timbreCaption, {ids.timbre});
}

Binding& PageBinder::Row(std::string pattern, const PathRow& r)
{
    PageField field = PathField(pattern);
    return Row(std::move(pattern), r, std::move(field));
}

Binding& PageBinder::Row(std::string pattern, const PathRow& r, PageField field)
{
    const FieldDef& f = Field(pattern);
    const int step = f.step > 0 ? f.step : 1;
    // The mode only says what kind of value the label shows (tooltips go by it); the
    // field's own formatter gives the text.
    const std::string_view* table = f.display.table.data();
    const int mode = table == AttackTable.data()    ? CEditStatic::ModeAttack
                     : table == ReleaseTable.data() ? CEditStatic::ModeRelease
                     : table == RatioTable.data()   ? CEditStatic::ModeRatio
                                                    : CEditStatic::ModeInteger;
    const ValueFormat shown{mode, 1, 0, 0, 0, ""};
    Binding& b = Row(SliderRow{r.caption, r.captionAt, f.captionZh.c_str(), f.captionEn.c_str(), r.slider, r.sliderAt,
                               r.value, r.valueAt, f.maxCode / step, shown},
                     step == 1 ? std::move(field)
                               : PageField([field, step] { return field.Read() / step; },
                                           [field, step](int position) { field.Write(position * step); }));
    Get<CEditStatic>(r.value)->SetFormatter(
        [&f, step](int position) { return QString::fromStdString(FormatCode(f, position * step)); });
    Describe(std::move(pattern), r.caption, {r.slider, r.value});
    return b;
}

void PageBinder::Place(int id, QWidget* w)
{
    controls_.insert(id, w);
    WatchKeys(w);
}

void PageBinder::Register(int id, QWidget* w)
{
    controls_.insert(id, w);
}

CFontStatic* PageBinder::Caption(int id, QPoint at, const char* zh, const char* en)
{
    auto* c = new CFontStatic(&page_, id);
    c->move(du::Point(at.x(), at.y()));
    c->resize(c->width(), du::Y(10));
    controls_.insert(id, c);
    texts_.push_back({id, zh, en});
    SetText(id, zh, en);
    return c;
}

void PageBinder::SetText(int captionId, const char* zh, const char* en)
{
    QWidget* w = Control(captionId);
    const QString text = zh ? ui_.Text(zh, en) : QString::fromUtf8(en);
    if (auto* c = qobject_cast<CFontStatic*>(w)) {
        c->SetText(text);
        c->resize(c->sizeHint().width(), std::max(c->height(), c->sizeHint().height()));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    }
}

CEditStatic* PageBinder::Value(int id, QPoint at, const ValueFormat& f, int maximum, int widthDu)
{
    auto* v = new CEditStatic(&page_, id);
    v->setGeometry(du::Rect(at.x(), at.y(), widthDu, 10));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->SetRange(0, maximum);
    v->SetDisplayMode(f.mode);
    if (f.mode == CEditStatic::ModeReal)
        v->SetRealScaling(true, f.realScale, f.realOffset, QString::fromUtf8(f.unit));
    else
        v->SetScaling(true, f.scale, f.offset, QString::fromUtf8(f.unit));
    v->SetValue(0);
    Place(id, v);
    return v;
}

CBitmapSlider* PageBinder::Slider(int id, QPoint at, int maximum)
{
    auto* s = new CBitmapSlider(&page_, id);
    s->move(du::Point(at.x(), at.y()));
    s->resize(du::Size(105, 10));
    s->LoadChannelBitmaps(142, 155, false);
    s->LoadThumbBitmaps(141, 141, false);
    s->SetMargins(0, 0, 0, 0);
    s->SetRange(0, maximum, false);
    Place(id, s);
    return s;
}

CBitmapSlider* PageBinder::Fader(int id, QPoint at, int minimum, int maximum, int bottomMargin)
{
    auto* s = new CBitmapSlider(&page_, id);
    s->move(du::Point(at.x(), at.y()));
    s->resize(du::Size(22, 66));
    s->LoadChannelBitmaps(138, 138, false);
    s->LoadThumbBitmaps(137, 137, true, CBitmapSlider::kColourFromPixel, 0, 0);
    s->SetOrientationVertical(true);
    s->SetRange(minimum, maximum, false);
    s->SetMargins(18, 1, 0, bottomMargin);
    Place(id, s);
    return s;
}

CNumEdit* PageBinder::FreqEdit(int id, QPoint at, const char* suffix)
{
    CNumEdit* e = Edit(id, at, CNumEdit::KindFrequency, 0, kFreqCodeMax);
    e->SetKind(CNumEdit::KindFrequency, QString::fromUtf8(suffix));
    return e;
}

CNumEdit* PageBinder::Edit(int id, QPoint at, int kind, int minimum, int maximum, double scale, double offset)
{
    auto* e = new CNumEdit(&page_, id);
    e->setGeometry(du::Rect(at.x(), at.y(), 36, 12));
    e->SetKind(kind);
    e->SetScale(scale);
    e->SetOffset(offset);
    e->SetCodeRange(minimum, maximum);
    Place(id, e);
    return e;
}

QComboBox* PageBinder::List(int id, QPoint at, int width, const QStringList& items)
{
    auto* l = new QComboBox(&page_);
    l->setObjectName(QString::number(id));
    l->setGeometry(du::Rect(at.x(), at.y(), width, 12));
    l->addItems(items);
    l->setMaxVisibleItems(items.size());
    l->setCurrentIndex(-1);
    Place(id, l);
    return l;
}

CBitButton* PageBinder::Button(int id, QPoint at, const char* zh, const char* en)
{
    auto* b = new CBitButton(&page_, id);
    b->move(du::Point(at.x(), at.y()));
    b->SetBitmaps(152, 152, 152, 154, 154, 154);
    Place(id, b);
    texts_.push_back({id, zh, en});
    SetText(id, zh, en);
    return b;
}

Binding& PageBinder::Add(std::function<void()> load)
{
    bindings_.push_back({std::move(load)});
    return bindings_.back();
}

Binding& PageBinder::SliderValue(int sliderId, int valueId, PageField field)
{
    CBitmapSlider* slider = Get<CBitmapSlider>(sliderId);
    CEditStatic* value = Get<CEditStatic>(valueId);
    auto moved = [this, slider, value, field](int, int) {
        const int code = slider->GetPosition();
        value->SetValue(code);
        Commit(slider, field, code);
    };
    connect(slider, &CBitmapSlider::sliderMoving, this, moved);
    connect(slider, &CBitmapSlider::sliderMoved, this, moved);
    return Add([slider, value, field] {
        const int code = field.Read();
        value->SetValue(code);
        slider->SetPosition(code);
    });
}

Binding& PageBinder::SliderEdit(int sliderId, int editId, PageField field)
{
    CBitmapSlider* slider = Get<CBitmapSlider>(sliderId);
    CNumEdit* edit = Get<CNumEdit>(editId);
    auto moved = [this, slider, edit, field](int, int) {
        const int code = slider->GetPosition();
        edit->SetValue(code);
        Commit(slider, field, code);
    };
    connect(slider, &CBitmapSlider::sliderMoving, this, moved);
    connect(slider, &CBitmapSlider::sliderMoved, this, moved);
    connect(edit, &CNumEdit::numEditChanged, this, [this, slider, edit, field](int) {
        const int code = edit->GetValue();
        slider->SetPosition(code);
        Commit(edit, field, code);
    });
    return Add([slider, edit, field] {
        const int code = field.Read();
        edit->SetValue(code);
        slider->SetPosition(code);
    });
}

Binding& PageBinder::FaderEdit(int faderId, int editId, PageField field)
{
    CBitmapSlider* fader = Get<CBitmapSlider>(faderId);
    CNumEdit* edit = Get<CNumEdit>(editId);
    edit->SetBuddySlider(fader);
    auto moved = [this, fader, edit, field](int, int) {
        const int code = fader->GetReversedPosition();
        edit->SetValue(code);
        Commit(fader, field, code);
    };
    connect(fader, &CBitmapSlider::sliderMoving, this, moved);
    connect(fader, &CBitmapSlider::sliderMoved, this, moved);
    connect(edit, &CNumEdit::numEditChanged, this, [this, fader, edit, field](int) {
        const int code = edit->GetValue();
        fader->SetReversedPosition(code);
        Commit(edit, field, code);
    });
    return Add([fader, edit, field] {
        const int code = field.Read();
        edit->SetValue(code);
        fader->SetReversedPosition(code);
    });
}

Binding& PageBinder::EditField(int editId, PageField field)
{
    CNumEdit* edit = Get<CNumEdit>(editId);
    connect(edit, &CNumEdit::numEditChanged, this, [this, edit, field](int) { Commit(edit, field, edit->GetValue()); });
    return Add([edit, field] { edit->SetValue(field.Read()); });
}

Binding& PageBinder::ListField(int listId, PageField field)
{
    QComboBox* list = Get<QComboBox>(listId);
    connect(list, &QComboBox::activated, this, [this, list, field](int index) {
        if (index >= 0)
            Commit(list, field, index);
    });
    return Add([list, field] { list->setCurrentIndex(field.Read()); });
}

Binding& PageBinder::Toggle(int buttonId, PageField field)
{
    CBitButton* button = Get<CBitButton>(buttonId);
    connect(button, &QAbstractButton::clicked, this, [this, button, field] {
        const int code = field.Read() ? 0 : 1;
        Commit(button, field, code);
        button->SetChecked(code != 0);
    });
    return Add([button, field] { button->SetChecked(field.Read() != 0); });
}

void PageBinder::OnClick(int buttonId, std::function<void()> action)
{
    QAbstractButton* button = Get<QAbstractButton>(buttonId);
    const char* zh = nullptr;
    const char* en = nullptr;
    for (const Texted& t : texts_)
        if (t.id == buttonId)
            zh = t.zh, en = t.en;
    // A click that changes settings (SYNC, EQ Reset, a scene) is one step, named after
    // the button.
    connect(button, &QAbstractButton::clicked, this, [this, button, zh, en, action] {
        const EditScope step(st_, button, zh, en);
        action();
    });
}

void PageBinder::Commit(const QObject* control, const PageField& field, int code)
{
    const EditScope edit(st_, control);
    field.Write(code);
}

Binding& PageBinder::Row(const SliderRow& r, PageField field)
{
    Caption(r.caption, r.captionAt, r.zh, r.en);
    Slider(r.slider, r.sliderAt, r.maximum);
    // The value ends where its slider ends, clear of a long caption.
    constexpr int kSliderWidth = 105;
    const int width = r.sliderAt.x() + kSliderWidth - r.valueAt.x();
    Value(r.value, r.valueAt, r.format, r.maximum, width >= 20 ? width : 34);
    return SliderValue(r.slider, r.value, std::move(field));
}

void PageBinder::LoadAll()
{
    for (Binding& b : bindings_)
        b.Load();
}

void PageBinder::ApplyLanguage()
{
    for (const Texted& t : texts_) {
        if (t.zh)
            SetText(t.id, t.zh, t.en);
    }
}

void PageBinder::SetEnabled(std::initializer_list<int> ids, bool on)
{
    SetEnabled(std::vector<int>(ids), on);
}

void PageBinder::SetEnabled(const std::vector<int>& ids, bool on)
{
    for (int id : ids) {
        QWidget* w = Control(id);
        if (!w)
            continue;
        if (auto* slider = qobject_cast<CBitmapSlider*>(w))
            slider->SetEnabled(on); // also draws the disabled look
        if (auto* strip = qobject_cast<CEQDlg*>(w))
            strip->SetEnabled(on);
        // The widget itself too, so not even the wheel reaches a disabled control.
        w->setEnabled(on);
    }
}

void PageBinder::WatchKeys(QWidget* w)
{
    w->installEventFilter(this);
}

bool PageBinder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            page_.setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvo
