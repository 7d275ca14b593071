#include "schedule/Schedule.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <array>

#include "model/ControlLimits.h"
#include "model/FieldRegistry.h"
#include "model/Records.h"

namespace kelvo::schedule {

namespace {

constexpr int kVolumeBits = 0x7F;
constexpr qint64 kDay = 86400;
constexpr std::array<const char*, 7> kDayNames{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

QDateTime Utc(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); }

bool IsVolume(const std::string& path)
{
    return path == "System.MusicVolume" || path == "System.MicVolume" || path == "System.EffectVolume";
}

// One INI value as text; a value with commas comes back from QSettings as a list.
QString Text(const QVariant& v) { return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString(); }

bool ParseTime(const QString& text, QTime& out)
{
    out = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    return out.isValid();
}

class Reader {
public:
    explicit Reader(QStringList& problems) : problems_(problems) {}
    void Problem(const QString& where, const QString& what) { problems_ << where + QStringLiteral(": ") + what; }

    // A field line: a number field the processor takes this code for.
    bool Field(const QString& where, const QString& key, const QString& value, bool ceiling, FieldSetting& out)
    {
        FieldRef ref;
        const std::string path = key.toStdString();
        if (!LookupField(path, ref) || ref.def->kind != FieldKind::Number)
            return Problem(where, QStringLiteral("no field or setting called '%1'").arg(key)), false;
        bool ok = false;
        const int code = value.trimmed().toInt(&ok);
        if (!ok)
            return Problem(where, QStringLiteral("%1 takes a whole code, not '%2'").arg(key, value)), false;
        if (ceiling) {
            if (!CapAllowed(path))
                return Problem(where, QStringLiteral("a cap holds the header volumes and their maximum volumes, not %1").arg(key)),
                       false;
            const int top = IsVolume(path) ? (ref.def->maxCode & kVolumeBits) : ref.def->maxCode;
            if (code < 0 || code > top)
                return Problem(where, QStringLiteral("%1 is capped at 0..%2, not %3").arg(key).arg(top).arg(code)), false;
        } else {
            if (path == "System.CurrentMode")
                return Problem(where, QStringLiteral("the current mode changes by 'recall = N'")), false;
            if (const std::string limit = ControlLimit(*ref.def, code); !limit.empty())
                return Problem(where, QStringLiteral("%1 takes %2").arg(key, QString::fromStdString(limit))), false;
        }
        out = {path, code};
        return true;
    }

    void ReadEvent(QSettings& ini, const QString& where, Event& e)
    {
        bool haveAt = false;
        bool anyField = false;
        for (const QString& key : ini.childKeys()) {
            const QString value = Text(ini.value(key));
            if (key == QLatin1String("at")) {
                haveAt = ParseTime(value, e.at);
                if (!haveAt)
                    Problem(where, QStringLiteral("at is a time like 22:00, not '%1'").arg(value));
            } else if (key == QLatin1String("days")) {
                for (const QString& d : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const auto it = std::find(kDayNames.begin(), kDayNames.end(), d.trimmed().toLower().toStdString());
                    if (it == kDayNames.end())
                        Problem(where, QStringLiteral("days are mon,tue,wed,thu,fri,sat,sun, not '%1'").arg(d.trimmed()));
                    else
                        e.days.insert(static_cast<int>(it - kDayNames.begin()) + 1);
                }
            } else if (key == QLatin1String("dates")) {
                for (const QString& d : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QDate date = QDate::fromString(d.trimmed(), Qt::ISODate);
                    if (!date.isValid())
                        Problem(where, QStringLiteral("dates are like 2027-01-01, not '%1'").arg(d.trimmed()));
                    else
                        e.dates << date;
                }
            } else if (key == QLatin1String("recall")) {
                bool ok = false;
                e.recall = value.trimmed().toInt(&ok);
                if (!ok || e.recall < 1 || e.recall > kStoredModeCount)
                    Problem(where, QStringLiteral("recall takes a stored mode 1..%1, not '%2'").arg(kStoredModeCount).arg(value));
            } else if (FieldSetting f; (anyField = true) && Field(where, key, value, false, f)) {
                e.fields.push_back(f);
            }
        }
        if (!haveAt && !ini.contains(QStringLiteral("at")))
            Problem(where, QStringLiteral("no 'at' time"));
        if (e.days.empty() == e.dates.isEmpty())
            Problem(where, QStringLiteral("give either 'days' or 'dates'"));
        if (!anyField && !ini.contains(QStringLiteral("recall")))
            Problem(where, QStringLiteral("neither 'recall' nor a field to set"));
    }

    void ReadCap(QSettings& ini, const QString& where, Cap& c)
    {
        bool haveFrom = false;
        bool haveTo = false;
        bool anyField = false;
        for (const QString& key : ini.childKeys()) {
            const QString value = Text(ini.value(key));
            if (key == QLatin1String("from") || key == QLatin1String("to")) {
                bool& have = key == QLatin1String("from") ? haveFrom : haveTo;
                have = ParseTime(value, key == QLatin1String("from") ? c.from : c.to);
                if (!have)
                    Problem(where, QStringLiteral("%1 is a time like 23:00, not '%2'").arg(key, value));
            } else if (FieldSetting f; (anyField = true) && Field(where, key, value, true, f)) {
                c.ceilings.push_back(f);
            }
        }
        if (!ini.contains(QStringLiteral("from")) || !ini.contains(QStringLiteral("to")))
            Problem(where, QStringLiteral("a cap needs 'from' and 'to'"));
        else if (haveFrom && haveTo && c.from == c.to)
            Problem(where, QStringLiteral("'from' and 'to' are the same time"));
        if (!anyField)
            Problem(where, QStringLiteral("no volume to cap"));
    }

private:
    QStringList& problems_;
};

// The minutes of the day a cap holds.
std::array<bool, 1440> Minutes(const Cap& c)
{
    std::array<bool, 1440> m{};
    const int from = c.from.hour() * 60 + c.from.minute();
    const int to = c.to.hour() * 60 + c.to.minute();
    for (int i = from; i != to; i = (i + 1) % 1440)
        m[static_cast<std::size_t>(i)] = true;
    return m;
}

QDate LocalDay(const QDateTime& t, const QTimeZone& zone) { return t.toTimeZone(zone).date(); }

} // namespace

const Event* Schedule::FindEvent(const QString& name) const
{
    for (const Event& e : events)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool CapAllowed(const std::string& path)
{
    return IsVolume(path) || path == "System.MusicMaxVolume" || path == "System.MicMaxVolume" || path == "System.EffectMaxVolume";
}

bool LoadSchedule(const QString& file, Schedule& out, QStringList& problems)
{
    problems.clear();
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable()) {
        problems << QStringLiteral("%1: cannot read the file").arg(file);
        return false;
    }
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        problems << QStringLiteral("%1: not an INI file QSettings can read").arg(file);
        return false;
    }
    Reader r(problems);
    Schedule s;
    for (const QString& key : ini.childKeys()) {
        if (key != QLatin1String("zone")) {
            r.Problem(QStringLiteral("top"), QStringLiteral("unknown setting '%1'").arg(key));
            continue;
        }
        const QString zone = Text(ini.value(key)).trimmed();
        s.zone = QTimeZone(zone.toUtf8());
        if (!s.zone.isValid())
            r.Problem(QStringLiteral("top"), QStringLiteral("no time zone called '%1' (an IANA name like Europe/Berlin)").arg(zone));
    }
    for (const QString& group : ini.childGroups()) {
        const QString where = QStringLiteral("[%1]").arg(group);
        ini.beginGroup(group);
        if (group.startsWith(QLatin1String("event.")) && group.size() > 6) {
            Event e;
            e.name = group.mid(6);
            r.ReadEvent(ini, where, e);
            s.events.push_back(std::move(e));
        } else if (group.startsWith(QLatin1String("cap.")) && group.size() > 4) {
            Cap c;
            c.name = group.mid(4);
            r.ReadCap(ini, where, c);
            s.caps.push_back(std::move(c));
        } else {
            r.Problem(where, QStringLiteral("a section is [event.NAME] or [cap.NAME]"));
        }
        ini.endGroup();
    }
    if (!problems.isEmpty())
        return false;
    out = std::move(s);
    return true;
}

QStringList Overlaps(const Schedule& s)
{
    QStringList found;
    for (std::size_t i = 0; i < s.caps.size(); ++i)
        for (std::size_t j = i + 1; j < s.caps.size(); ++j) {
            const Cap& a = s.caps[i];
            const Cap& b = s.caps[j];
            const auto ma = Minutes(a);
            const auto mb = Minutes(b);
            bool hours = false;
            for (std::size_t m = 0; m < ma.size() && !hours; ++m)
                hours = ma[m] && mb[m];
            for (const FieldSetting& fa : a.ceilings)
                for (const FieldSetting& fb : b.ceilings)
                    if (hours && fa.path == fb.path)
                        found << QStringLiteral("caps '%1' and '%2' both hold %3 at some hours: the lower ceiling applies")
                                     .arg(a.name, b.name, QString::fromStdString(fa.path));
        }
    for (std::size_t i = 0; i < s.events.size(); ++i)
        for (std::size_t j = i + 1; j < s.events.size(); ++j) {
            const Event& a = s.events[i];
            const Event& b = s.events[j];
            if (a.at != b.at)
                continue;
            bool shared = false;
            for (int d : a.days)
                shared = shared || b.days.contains(d);
            for (const QDate& d : a.dates)
                shared = shared || b.OnDate(d);
            for (const QDate& d : b.dates)
                shared = shared || a.OnDate(d);
            if (shared)
                found << QStringLiteral("events '%1' and '%2' fire at the same minute (%3): they run in file order")
                             .arg(a.name, b.name, a.at.toString(QStringLiteral("HH:mm")));
        }
    return found;
}

QDateTime ResolveLocal(QDate date, QTime time, const QTimeZone& zone)
{
    // The wall reading taken as UTC, less each offset the zone has near it; an offset
    // that holds at its own instant is a reading that exists. The earliest wins.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    std::optional<qint64> best;
    for (const qint64 probe : {wall - kDay, wall, wall + kDay}) {
        const int offset = zone.offsetFromUtc(Utc(probe));
        const qint64 at = wall - offset;
        if (zone.offsetFromUtc(Utc(at)) == offset && (!best || at < *best))
            best = at;
    }
    if (best)
        return Utc(*best);
    // The clocks jumped over this reading: the first minute after the gap is the jump.
    const int before = zone.offsetFromUtc(Utc(wall - kDay));
    const QDateTime jump = zone.previousTransition(Utc(wall - before + 1)).atUtc;
    // A zone backend that lists no transitions: the reading in the offset before the gap.
    return jump.isValid() ? jump.toUTC() : Utc(wall - before);
}

std::vector<Firing> FiringsBetween(const Schedule& s, const QDateTime& after, const QDateTime& upTo)
{
    std::vector<Firing> out;
    if (upTo <= after)
        return out;
    const QDate last = LocalDay(upTo, s.zone).addDays(1);
    for (QDate d = LocalDay(after, s.zone).addDays(-1); d <= last; d = d.addDays(1))
        for (const Event& e : s.events)
            if (e.OnDate(d))
                if (const QDateTime at = ResolveLocal(d, e.at, s.zone); after < at && at <= upTo)
                    out.push_back({&e, d, at});
    std::stable_sort(out.begin(), out.end(), [](const Firing& a, const Firing& b) { return a.at < b.at; });
    return out;
}

std::vector<Firing> NextFirings(const Schedule& s, const QDateTime& after, int count)
{
    std::vector<Firing> out;
    QDateTime from = after;
    for (int week = 0; week < 53 && static_cast<int>(out.size()) < count; ++week) {
        const QDateTime to = from.addDays(7);
        for (const Firing& f : FiringsBetween(s, from, to))
            if (static_cast<int>(out.size()) < count)
                out.push_back(f);
        from = to;
    }
    return out;
}

std::optional<Firing> LastRecall(const Schedule& s, const QDateTime& at)
{
    std::optional<Firing> best;
    const auto consider = [&](const Event& e, QDate d) {
        if (e.recall == 0 || !e.OnDate(d))
            return;
        const QDateTime when = ResolveLocal(d, e.at, s.zone);
        // At equal instants the later event in the file is the one that stands.
        if (when <= at && (!best || when >= best->at))
            best = Firing{&e, d, when};
    };
    const QDate today = LocalDay(at, s.zone);
    for (const Event& e : s.events) {
        for (QDate d = today.addDays(-8); d <= today.addDays(1); d = d.addDays(1))
            if (e.dates.isEmpty())
                consider(e, d);
        for (const QDate& d : e.dates)
            if (d >= today.addYears(-1))
                consider(e, d);
    }
    return best;
}

bool CapInForce(const Cap& c, const QDateTime& at, const QTimeZone& zone)
{
    const QTime t = at.toTimeZone(zone).time();
    return c.from < c.to ? (c.from <= t && t < c.to) : (t >= c.from || t < c.to);
}

QDateTime CapEnds(const Cap& c, const QDateTime& at, const QTimeZone& zone)
{
    const QDate d = LocalDay(at, zone);
    const QDateTime today = ResolveLocal(d, c.to, zone);
    return today > at ? today : ResolveLocal(d.addDays(1), c.to, zone);
}

Ceiling CeilingFor(const Schedule& s, const std::string& path, const QDateTime& at)
{
    Ceiling best;
    for (const Cap& c : s.caps)
        if (CapInForce(c, at, s.zone))
            for (const FieldSetting& f : c.ceilings)
                if (f.path == path && (best.code < 0 || f.code < best.code))
                    best = {f.code, &c};
    return best;
}

} // namespace kelvo::schedule
