#include "serve/Scheduler.h"

#include <QJsonArray>
#include <QPointer>

#include <cstdio>
#include <map>
#include <memory>

#include "model/ControlLimits.h"
#include "model/FieldRegistry.h"
#include "serve/FieldValues.h"

namespace kelvo::serve {

namespace {

constexpr int kVolumeBits = 0x7F;

void Say(const QString& line) { std::fprintf(stderr, "kelvo-serve: schedule: %s\n", qPrintable(line)); }

QString Local(const QDateTime& at, const QTimeZone& zone) { return at.toTimeZone(zone).toString(Qt::ISODate); }

QJsonObject FieldsJson(const std::vector<schedule::FieldSetting>& fields)
{
    QJsonObject o;
    for (const schedule::FieldSetting& f : fields)
        o.insert(QString::fromStdString(f.path), f.code);
    return o;
}

QString Describe(const schedule::Event& e)
{
    QStringList parts;
    if (e.recall)
        parts << QStringLiteral("recall %1").arg(e.recall);
    for (const schedule::FieldSetting& f : e.fields)
        parts << QStringLiteral("%1=%2").arg(QString::fromStdString(f.path)).arg(f.code);
    return parts.join(QStringLiteral(", "));
}

int CodeNow(DeviceState& st, const FieldRef& f)
{
    std::lock_guard lock(st.ImageLock);
    int code = 0;
    ReadCode(*f.def, RecordOf(st, f.block), code);
    return code;
}

} // namespace

Scheduler::Scheduler(ServiceHub& hub, schedule::Schedule s, const schedule::Clock& clock, int pollMs, QObject* parent)
    : QObject(parent), hub_(hub), schedule_(std::move(s)), clock_(clock)
{
    poll_.setInterval(pollMs);
    connect(&poll_, &QTimer::timeout, this, &Scheduler::Poll);
}

void Scheduler::Start()
{
    hub_.SetWriteGuard([this](const FieldRef& f, long long code) { return CheckCap(f.def->name, code); });
    connect(&hub_, &ServiceHub::linkChanged, this, [this](const LinkEvent& e) {
        if (e.state == QLatin1String("online"))
            CatchUp(QStringLiteral("the processor answers"));
    });
    connect(&hub_, &ServiceHub::fieldChanged, this, &Scheduler::OnField);
    last_ = clock_.Now();
    for (const schedule::Cap& c : schedule_.caps)
        if (schedule::CapInForce(c, last_, schedule_.zone))
            capsOn_.insert(&c);
    Say(QStringLiteral("%1 events, %2 caps, zone %3").arg(schedule_.events.size()).arg(schedule_.caps.size())
            .arg(QString::fromUtf8(schedule_.zone.id())));
    if (hub_.Online())
        CatchUp(QStringLiteral("start"));
    poll_.start();
}

Verdict Scheduler::CheckCap(const std::string& path, long long code) const
{
    const schedule::Ceiling c = schedule::CeilingFor(schedule_, path, clock_.Now());
    FieldRef f;
    if (c.code < 0 || !LookupField(path, f))
        return {};
    const long long level = f.def->boundBy.empty() ? code : (code & kVolumeBits);
    if (level <= c.code)
        return {};
    const QDateTime until = schedule::CapEnds(*c.cap, clock_.Now(), schedule_.zone);
    return {422, path + " is held at " + std::to_string(c.code) + " by the cap '" + c.cap->name.toStdString() + "' until " +
                     until.toTimeZone(schedule_.zone).toString(QStringLiteral("HH:mm")).toStdString()};
}

void Scheduler::Poll()
{
    const QDateTime now = clock_.Now();
    // A clock set back replays nothing; one set forward fires what it passed, in order.
    const std::vector<schedule::Firing> due = now > last_ ? schedule::FiringsBetween(schedule_, last_, now)
                                                          : std::vector<schedule::Firing>{};
    last_ = now;
    std::set<const schedule::Cap*> on;
    for (const schedule::Cap& c : schedule_.caps)
        if (schedule::CapInForce(c, now, schedule_.zone))
            on.insert(&c);
    bool started = false;
    for (const schedule::Cap* c : on)
        if (!capsOn_.contains(c)) {
            Say(QStringLiteral("cap '%1' holds from now until %2").arg(c->name, c->to.toString(QStringLiteral("HH:mm"))));
            started = true;
        }
    for (const schedule::Cap* c : capsOn_)
        if (!on.contains(c))
            Say(QStringLiteral("cap '%1' ends").arg(c->name));
    capsOn_ = on;
    // Off line nothing can be carried out; the catch-up on the processor's return applies
    // what should hold by then.
    if (!hub_.Online())
        return;
    for (const schedule::Firing& f : due) {
        Say(QStringLiteral("event '%1' at %2: %3").arg(f.event->name, Local(f.at, schedule_.zone), Describe(*f.event)));
        Fire(Self(), *f.event, [](const Answer&) {});
    }
    if (started && due.empty())
        EnforceCaps();
}

void Scheduler::CatchUp(const QString& why)
{
    const QDateTime now = clock_.Now();
    last_ = std::max(last_, now);
    if (const auto f = schedule::LastRecall(schedule_, now)) {
        Say(QStringLiteral("%1: applying event '%2' of %3 (%4) and the caps in force").arg(why, f->event->name,
                                                                                           Local(f->at, schedule_.zone),
                                                                                           Describe(*f->event)));
        Fire(Self(), *f->event, [](const Answer&) {});
    } else {
        Say(QStringLiteral("%1: no recall due; applying the caps in force").arg(why));
        EnforceCaps();
    }
}

void Scheduler::Fire(const Principal& who, const schedule::Event& e, std::function<void(const Answer&)> done)
{
    // The hub may answer after this object is gone (it fails what is pending as it stops).
    const QPointer<Scheduler> self(this);
    auto finish = std::make_shared<std::function<void(const Answer&)>>(
        [self, name = e.name, done = std::move(done)](const Answer& a) {
            if (self)
                emit self->settled(QStringLiteral("event ") + name, a.status);
            done(a);
        });
    auto fields = [self, who, &e, finish] {
        if (!self)
            return;
        if (e.fields.empty()) {
            self->EnforceCaps();
            return (*finish)(Answer{});
        }
        ClientRequest r;
        for (const schedule::FieldSetting& s : e.fields) {
            FieldWrite w;
            w.path = QString::fromStdString(s.path);
            LookupField(s.path, w.ref);
            w.code = s.code;
            r.fields.push_back(w);
        }
        self->hub_.Submit(who, r, [self, finish](const Answer& a) {
            if (self)
                self->EnforceCaps();
            (*finish)(a);
        });
    };
    if (e.recall == 0)
        return fields();
    ClientRequest r;
    r.kind = ClientRequest::Recall;
    r.mode = e.recall;
    hub_.Submit(who, r, [fields, finish](const Answer& a) {
        if (a.status != 200)
            return (*finish)(a);
        fields();
    });
}

void Scheduler::EnforceCaps()
{
    if (lowering_ || !hub_.Online())
        return;
    const QDateTime now = clock_.Now();
    std::map<std::string, FieldWrite> writes;
    const auto lower = [&](const FieldRef& f, int code) {
        FieldWrite& w = writes[f.def->name];
        w.path = QString::fromStdString(f.def->name);
        w.ref = f;
        w.code = code;
    };
    for (const schedule::Cap& c : schedule_.caps) {
        if (!schedule::CapInForce(c, now, schedule_.zone))
            continue;
        for (const schedule::FieldSetting& s : c.ceilings) {
            FieldRef f;
            if (!LookupField(s.path, f))
                continue;
            const int ceiling = schedule::CeilingFor(schedule_, s.path, now).code;
            const int code = writes.contains(s.path) ? static_cast<int>(writes[s.path].code) : CodeNow(hub_.State(), f);
            if (f.def->boundBy.empty()) {
                if (code <= ceiling)
                    continue;
                lower(f, ceiling);
                // A maximum lowered below its volume lowers the volume too, as the system page does.
                for (const FieldDef& v : FieldRegistry::ForSystem().Fields())
                    if (v.boundBy == s.path) {
                        const FieldRef vf{Block::System, &v};
                        const int vc = writes.contains(v.name) ? static_cast<int>(writes[v.name].code) : CodeNow(hub_.State(), vf);
                        if ((vc & kVolumeBits) > ceiling)
                            lower(vf, (vc & ~kVolumeBits) | ceiling);
                    }
            } else if ((code & kVolumeBits) > ceiling) {
                lower(f, (code & ~kVolumeBits) | ceiling); // the mute stays as it is
            }
        }
    }
    if (writes.empty())
        return;
    ClientRequest r;
    QStringList names;
    for (auto& [path, w] : writes) {
        r.fields.push_back(w);
        names << QStringLiteral("%1=%2").arg(w.path).arg(w.code);
    }
    Say(QStringLiteral("lowering %1 under the caps in force").arg(names.join(QLatin1Char(' '))));
    lowering_ = true;
    hub_.Submit(Self(), r, [self = QPointer<Scheduler>(this), what = QStringLiteral("lower ") + names.join(QLatin1Char(' '))](const Answer& a) {
        if (!self)
            return;
        self->lowering_ = false;
        emit self->settled(what, a.status);
        // Something may have risen again while the frames went out.
        self->EnforceCaps();
    });
}

void Scheduler::OnField(const FieldEvent& e)
{
    // A recall, the panel or the read-back may bring a volume above a cap in force.
    if (e.by == QLatin1String("schedule") || !schedule::CapAllowed(e.path.toStdString()))
        return;
    if (!CheckCap(e.path.toStdString(), e.code).Ok())
        QTimer::singleShot(0, this, &Scheduler::EnforceCaps);
}

QJsonObject Scheduler::Json() const
{
    const QDateTime now = clock_.Now();
    QJsonArray caps;
    for (const schedule::Cap& c : schedule_.caps) {
        QJsonObject o{{QStringLiteral("name"), c.name},
                      {QStringLiteral("from"), c.from.toString(QStringLiteral("HH:mm"))},
                      {QStringLiteral("to"), c.to.toString(QStringLiteral("HH:mm"))},
                      {QStringLiteral("fields"), FieldsJson(c.ceilings)}};
        const bool on = schedule::CapInForce(c, now, schedule_.zone);
        o.insert(QStringLiteral("inForce"), on);
        if (on)
            o.insert(QStringLiteral("until"), Local(schedule::CapEnds(c, now, schedule_.zone), schedule_.zone));
        caps.append(o);
    }
    QJsonArray next;
    for (const schedule::Firing& f : schedule::NextFirings(schedule_, now, 10)) {
        QJsonObject o{{QStringLiteral("event"), f.event->name}, {QStringLiteral("at"), Local(f.at, schedule_.zone)}};
        if (f.event->recall)
            o.insert(QStringLiteral("recall"), f.event->recall);
        if (!f.event->fields.empty())
            o.insert(QStringLiteral("fields"), FieldsJson(f.event->fields));
        next.append(o);
    }
    return {{QStringLiteral("zone"), QString::fromUtf8(schedule_.zone.id())},
            {QStringLiteral("now"), Local(now, schedule_.zone)},
            {QStringLiteral("checked"), Local(last_, schedule_.zone)},
            {QStringLiteral("caps"), caps},
            {QStringLiteral("next"), next}};
}

void Scheduler::Run(const Principal& who, const QString& event, std::function<void(const Answer&)> done)
{
    const auto refuse = [&](int status, const QString& words) {
        ServiceHub::Log(who, QStringLiteral("schedule run ") + event, status, words);
        Answer a;
        a.status = status;
        a.message = words;
        done(a);
    };
    if (who.role != Role::Installer)
        return refuse(403, QStringLiteral("running a scheduled event needs the installer role"));
    const schedule::Event* e = schedule_.FindEvent(event);
    if (!e)
        return refuse(404, QStringLiteral("no event called '%1'").arg(event));
    Say(QStringLiteral("event '%1' run by %2: %3").arg(e->name, who.user, Describe(*e)));
    // The changes go out as the schedule's own, so its caps hold for them too.
    Fire(Self(), *e, std::move(done));
}

} // namespace kelvo::serve
