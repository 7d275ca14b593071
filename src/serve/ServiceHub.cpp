#include "serve/ServiceHub.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/LinkOutcome.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "serve/FieldValues.h"

namespace kelvo::serve {

namespace {

constexpr int kTickMs = 10;
constexpr int kSearchAgainMs = 2000;

std::span<const std::uint8_t> View(const ParamImage& i) { return {reinterpret_cast<const std::uint8_t*>(&i), sizeof i}; }
std::span<const std::uint8_t> View(const SystemBlock& s) { return {reinterpret_cast<const std::uint8_t*>(&s), sizeof s}; }

std::span<const std::uint8_t> ShadowOf(const DeviceState& st, Block block)
{
    return block == Block::System ? View(st.SentSystem) : View(st.SentImage);
}

FieldEvent EventOf(const DeviceState& st, const FieldRef& f, const QString& by)
{
    FieldEvent e;
    e.path = QString::fromStdString(f.def->name);
    ReadCode(*f.def, RecordOf(st, f.block), e.code);
    e.text = QString::fromStdString(FormatField(*f.def, RecordOf(st, f.block), false));
    e.by = by;
    return e;
}

// Copies one field's bytes between records of its block.
void CopyField(const FieldDef& f, std::span<const std::uint8_t> from, std::uint8_t* to)
{
    std::memcpy(to + f.offset, from.data() + f.offset, f.size);
}

} // namespace

ServiceHub::ServiceHub(HubOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), st_(std::make_unique<DeviceState>())
{
    QueuedSink::Handlers handlers;
    handlers.deliver = [this](const Message& m) { OnMessage(m); };
    handlers.box = [](const std::string& text) { std::fprintf(stderr, "kelvo-serve: the processor's reply said: %s\n", text.c_str()); };
    sink_ = std::make_unique<QueuedSink>(&sinkContext_, std::move(handlers));
    st_->Sink = sink_.get();
    // Meters are read from the state at the events' own pace; nothing is posted for them.
    st_->CurrentPage = 0;
    ResetImage(*st_);
    seenImage_ = st_->Image;
    seenSystem_ = st_->System;
    link_ = std::make_unique<LinkController>(*st_, *this, sink_.get(), options_.link);
    connect(&tick_, &QTimer::timeout, this, &ServiceHub::Tick);
    tick_.start(kTickMs);
}

ServiceHub::~ServiceHub()
{
    tick_.stop();
    FailPending(503, QStringLiteral("the service is stopping"));
    link_->StopWatching();
    if (link_->LinkOpen())
        link_->Disconnect();
}

void ServiceHub::Start() { link_->Connect(); }

LinkEvent ServiceHub::LinkState() const
{
    LinkEvent e;
    e.state = online_ ? QStringLiteral("online") : link_->Watching() ? QStringLiteral("reconnecting") : QStringLiteral("offline");
    e.outcome = outcome_;
    e.port = port_;
    return e;
}

std::array<std::uint8_t, 24> ServiceHub::Meters() const
{
    std::lock_guard lock(st_->ImageLock);
    return st_->Meters;
}

void ServiceHub::Log(const Principal& who, const QString& what, int status, const QString& words)
{
    const QString line = QStringLiteral("kelvo-serve: %1 (%2) via %3: %4 -> %5%6\n")
                             .arg(who.user.isEmpty() ? QStringLiteral("-") : who.user, QString::fromLatin1(RoleName(who.role)),
                                  who.via, what)
                             .arg(status)
                             .arg(words.isEmpty() ? QString() : QStringLiteral(" ") + words);
    std::fputs(line.toUtf8().constData(), stderr);
}

void ServiceHub::Publish(const FieldEvent& event) { emit fieldChanged(event); }

void ServiceHub::Publish(const LinkEvent& event)
{
    std::fprintf(stderr, "kelvo-serve: link %s (%s) %s\n", qPrintable(event.state), qPrintable(event.outcome), qPrintable(event.port));
    emit linkChanged(event);
}

void ServiceHub::ShowUnableToOpen()
{
    // Nothing answered: look again shortly, as a rack unit may be switched on later.
    const QString outcome =
        link_->Reports().empty() ? QStringLiteral("absent") : QString::fromLatin1(OutcomeName(link_->Reports().back().outcome));
    // Said once per outcome, not every few seconds while the rack stays off.
    if (outcome != outcome_)
        std::fprintf(stderr, "kelvo-serve: no processor answered (%s): looking again every %d s\n", qPrintable(outcome),
                     kSearchAgainMs / 1000);
    GoOffline(outcome);
    QTimer::singleShot(kSearchAgainMs, this, [this] {
        if (!link_->LinkOpen() && !link_->Watching())
            link_->Connect();
    });
}

void ServiceHub::ShowLinkLost(const LinkId& link, LinkFault why, bool /*watching*/)
{
    port_ = link.name;
    GoOffline(QString::fromLatin1(OutcomeName(OutcomeOfFault(why))));
}

void ServiceHub::LinkAnswered(const LinkId& link)
{
    answered_ = true;
    port_ = link.name;
    outcome_ = QString::fromLatin1(OutcomeName(LinkOutcome::Answered));
}

void ServiceHub::LinkClosed()
{
    if (online_ || answered_)
        GoOffline(outcome_);
}

void ServiceHub::GoOffline(const QString& outcome)
{
    const bool was = online_;
    online_ = false;
    answered_ = false;
    outcome_ = outcome;
    FailPending(504, QStringLiteral("the processor did not answer"));
    if (was || link_->Watching())
        Publish(LinkState());
}

void ServiceHub::OnMessage(const Message& m)
{
    if (link_->HandleMessage(m))
        return;
    if (std::holds_alternative<msg::WM_IMAGE_READ>(m) && answered_ && !online_) {
        // The read-back is complete: what it brought are changes too.
        ScanImage(QStringLiteral("readback"));
        online_ = true;
        Publish(LinkState());
    }
}

void ServiceHub::Submit(const Principal& who, const ClientRequest& request, std::function<void(const Answer&)> done)
{
    if (request.kind == ClientRequest::SetFields)
        SetFields(who, request, std::move(done));
    else
        Bulk(who, request, std::move(done));
}

void ServiceHub::SetFields(const Principal& who, const ClientRequest& request, std::function<void(const Answer&)> done)
{
    QStringList names;
    for (const FieldWrite& w : request.fields)
        names << QStringLiteral("%1=%2").arg(w.path).arg(w.code);
    const QString what = QStringLiteral("set ") + names.join(QLatin1Char(' '));
    const auto refuse = [&](int status, const QString& words) {
        Log(who, what, status, words);
        Answer a;
        a.status = status;
        a.message = words;
        done(a);
    };
    if (request.fields.empty())
        return refuse(400, QStringLiteral("no fields"));
    std::vector<FieldEvent> events;
    {
        std::lock_guard lock(st_->ImageLock);
        for (const FieldWrite& w : request.fields) {
            // A volume's maximum is the one the group leaves in place.
            int boundMax = -1;
            if (!w.ref.def->boundBy.empty()) {
                FieldRef max;
                if (LookupField(w.ref.def->boundBy, max)) {
                    ReadCode(*max.def, RecordOf(*st_, max.block), boundMax);
                    for (const FieldWrite& o : request.fields)
                        if (o.ref.def == max.def)
                            boundMax = static_cast<int>(o.code);
                }
            }
            Verdict v = CheckFieldWrite(who.role, options_.policy, w.ref, w.code, boundMax);
            if (v.Ok() && guard_)
                v = guard_(w.ref, w.code);
            if (!v.Ok())
                return refuse(v.status, QString::fromStdString(v.why));
        }
        // Off line nothing is written: the read-back after reconnecting would undo it anyway.
        if (!online_)
            return refuse(503, QStringLiteral("the processor is off line"));
        for (const FieldWrite& w : request.fields)
            WriteCode(*w.ref.def, EditRecordOf(*st_, w.ref.block), w.code);
        for (const FieldWrite& w : request.fields) {
            auto* seen = w.ref.block == Block::System ? reinterpret_cast<std::uint8_t*>(&seenSystem_)
                                                      : reinterpret_cast<std::uint8_t*>(&seenImage_);
            CopyField(*w.ref.def, RecordOf(*st_, w.ref.block), seen);
            events.push_back(EventOf(*st_, w.ref, who.via));
        }
    }
    for (const FieldEvent& e : events)
        Publish(e);
    Pending p;
    for (const FieldWrite& w : request.fields)
        p.fields.push_back(w.ref);
    p.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.ackTimeoutMs);
    p.who = who;
    p.what = what;
    p.done = std::move(done);
    pending_.push_back(std::move(p));
}

void ServiceHub::Bulk(const Principal& who, const ClientRequest& request, std::function<void(const Answer&)> done)
{
    const bool store = request.kind == ClientRequest::Store;
    const QString what = QStringLiteral("%1 %2").arg(store ? QStringLiteral("store") : QStringLiteral("recall")).arg(request.mode);
    const auto refuse = [&](int status, const QString& words) {
        Log(who, what, status, words);
        Answer a;
        a.status = status;
        a.message = words;
        done(a);
    };
    const Verdict v = store ? CheckStore(who.role, request.mode) : CheckRecall(who.role, options_.policy, request.mode);
    if (!v.Ok())
        return refuse(v.status, QString::fromStdString(v.why));
    if (!online_)
        return refuse(503, QStringLiteral("the processor is off line"));
    const auto mode = static_cast<std::uint8_t>(request.mode);
    if (store) {
        if (st_->StorePermission != 1)
            return refuse(403, QStringLiteral("the processor does not permit storing"));
        {
            // The processor takes the system password along with a store; the mode keeps its name.
            std::lock_guard lock(st_->ImageLock);
            std::memcpy(st_->PasswordEntry.data() + pwentry::NewSystem, st_->System.SystemPassword,
                        sizeof st_->System.SystemPassword);
            std::memcpy(st_->Bank.StoredModes[mode - 1].ModeName, st_->Image.ModeName, kModeNameSize);
        }
        link_->RequestBulk(code::SystemPassword, 0);
        link_->RequestBulk(code::Store, mode);
    } else {
        link_->RequestBulk(code::Recall, mode);
    }
    Pending p;
    p.bulk = true;
    p.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.bulkTimeoutMs);
    p.who = who;
    p.what = what;
    p.done = std::move(done);
    pending_.push_back(std::move(p));
}

void ServiceHub::Tick()
{
    ScanImage(QStringLiteral("readback"));
    if (pending_.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<std::size_t, Answer>> finished;
    {
        std::lock_guard lock(st_->ImageLock);
        const int kind = st_->LinkKind;
        const bool inFlight = kind != LinkNone && st_->TxRecord(kind)[4] != 0;
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            Pending& p = pending_[i];
            if (!p.targetSet) {
                // The change has left in a frame once its shadow holds it (requests: once
                // the queue has emptied); that frame is the one on the line now, or one
                // answered already.
                bool sent = p.bulk ? st_->Queue.IsEmpty()
                                   : std::none_of(p.fields.begin(), p.fields.end(), [&](const FieldRef& f) {
                                         return FieldDiffers(*f.def, RecordOf(*st_, f.block), ShadowOf(*st_, f.block));
                                     });
                if (sent) {
                    p.target = st_->AcceptedReplies + (inFlight ? 1 : 0);
                    p.targetSet = true;
                }
            }
            Answer a;
            if (p.targetSet && st_->AcceptedReplies >= p.target && (!p.bulk || st_->TransferBusy == 0)) {
                for (const FieldRef& f : p.fields)
                    a.fields.push_back(EventOf(*st_, f, p.who.via));
                finished.emplace_back(i, a);
            } else if (now >= p.deadline) {
                a.status = 504;
                a.message = QStringLiteral("the processor did not answer");
                finished.emplace_back(i, a);
            }
        }
    }
    // Answer from the back so the indices stay valid.
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        Pending p = std::move(pending_[it->first]);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(it->first));
        Finish(p, it->second);
    }
}

void ServiceHub::Finish(Pending& p, const Answer& a)
{
    Log(p.who, p.what, a.status, a.message);
    p.done(a);
}

void ServiceHub::FailPending(int status, const QString& words)
{
    std::vector<Pending> failing;
    failing.swap(pending_);
    Answer a;
    a.status = status;
    a.message = words;
    for (Pending& p : failing)
        Finish(p, a);
}

void ServiceHub::ScanImage(const QString& by)
{
    std::vector<FieldEvent> events;
    {
        std::lock_guard lock(st_->ImageLock);
        const auto scan = [&](const FieldRegistry& reg, std::span<const std::uint8_t> now, std::uint8_t* seen, std::size_t size) {
            if (std::memcmp(now.data(), seen, size) == 0)
                return;
            for (const FieldDef& f : reg.Fields())
                if (FieldDiffers(f, now, {seen, size})) {
                    events.push_back(EventOf(*st_, FieldRef{reg.block(), &f}, by));
                    CopyField(f, now, seen);
                }
            std::memcpy(seen, now.data(), size);
        };
        scan(FieldRegistry::ForImage(), View(st_->Image), reinterpret_cast<std::uint8_t*>(&seenImage_), sizeof seenImage_);
        scan(FieldRegistry::ForSystem(), View(st_->System), reinterpret_cast<std::uint8_t*>(&seenSystem_), sizeof seenSystem_);
    }
    for (const FieldEvent& e : events)
        Publish(e);
}

} // namespace kelvo::serve
