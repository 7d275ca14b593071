#include "cli/ScheduleCommand.h"

#include <QCommandLineParser>
#include <QLocale>

#include "schedule/Schedule.h"

namespace kelvoctl {

namespace {

using namespace kelvo::schedule;

int RunSchedule(const QStringList& args);

const Command kSchedule{"schedule", "check FILE | next FILE --at DATETIME [--count N]",
                        "check a schedule file, or show what it does after a given time", RunSchedule};

QString What(const Event& e)
{
    QStringList parts;
    if (e.recall)
        parts << QStringLiteral("recall %1").arg(e.recall);
    for (const FieldSetting& f : e.fields)
        parts << QStringLiteral("%1 = %2").arg(QString::fromStdString(f.path)).arg(f.code);
    return parts.join(QStringLiteral(", "));
}

QString When(const QDateTime& at, const QTimeZone& zone)
{
    const QDateTime local = at.toTimeZone(zone);
    return QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd ddd HH:mm")) + QLatin1Char(' ') +
           zone.displayName(local, QTimeZone::OffsetName);
}

std::string Firings(const Schedule& s, const QDateTime& after, int count)
{
    std::string out;
    const auto list = NextFirings(s, after, count);
    if (list.empty())
        out += "  (none within a year)\n";
    for (const Firing& f : list)
        out += QStringLiteral("  %1  %2: %3\n").arg(When(f.at, s.zone), f.event->name, What(*f.event)).toStdString();
    return out;
}

int Load(const QString& file, Schedule& s)
{
    QStringList problems;
    if (LoadSchedule(file, s, problems))
        return ExitOk;
    for (const QString& p : problems)
        Fail(ExitValue, file + QStringLiteral(" ") + p);
    return problems.size() == 1 && problems.first().endsWith(QLatin1String("cannot read the file")) ? ExitFile : ExitValue;
}

int RunSchedule(const QStringList& args)
{
    QCommandLineParser p;
    p.addPositionalArgument(QStringLiteral("action"), QStringLiteral("check or next"));
    p.addPositionalArgument(QStringLiteral("file"), QStringLiteral("the schedule file (INI)"));
    const QCommandLineOption at(QStringLiteral("at"), QStringLiteral("next: the time to start from, ISO 8601; without an offset, in the schedule's zone."),
                                QStringLiteral("DATETIME"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("next: how many firings (default 10)."), QStringLiteral("N"),
                                   QStringLiteral("10"));
    p.addOptions({at, count});
    int status = ExitOk;
    if (!ParseCommandLine(p, kSchedule, args, status))
        return status;
    const QStringList pos = p.positionalArguments();
    if (pos.size() != 2 || (pos[0] != QLatin1String("check") && pos[0] != QLatin1String("next")))
        return Fail(ExitUsage, QStringLiteral("schedule takes 'check FILE' or 'next FILE --at DATETIME'"));
    Schedule s;
    if (const int rc = Load(pos[1], s); rc != ExitOk)
        return rc;

    std::string out;
    if (pos[0] == QLatin1String("check")) {
        out += QStringLiteral("%1: %2 events, %3 caps, zone %4\n")
                   .arg(pos[1]).arg(s.events.size()).arg(s.caps.size()).arg(QString::fromUtf8(s.zone.id())).toStdString();
        for (const QString& w : Overlaps(s))
            out += "warning: " + w.toStdString() + "\n";
        for (const Cap& c : s.caps) {
            QStringList held;
            for (const FieldSetting& f : c.ceilings)
                held << QStringLiteral("%1 <= %2").arg(QString::fromStdString(f.path)).arg(f.code);
            out += QStringLiteral("cap %1: %2-%3 %4\n")
                       .arg(c.name, c.from.toString(QStringLiteral("HH:mm")), c.to.toString(QStringLiteral("HH:mm")), held.join(QStringLiteral(", ")))
                       .toStdString();
        }
        out += "next firings:\n" + Firings(s, QDateTime::currentDateTimeUtc(), 10);
        return WriteOut(out);
    }

    if (!p.isSet(at))
        return Fail(ExitUsage, QStringLiteral("schedule next needs --at DATETIME"));
    QDateTime from = QDateTime::fromString(p.value(at), Qt::ISODate);
    if (!from.isValid())
        return Fail(ExitUsage, QStringLiteral("--at takes a time like 2027-03-28T01:30, not '%1'").arg(p.value(at)));
    if (from.timeSpec() == Qt::LocalTime)
        from = ResolveLocal(from.date(), from.time(), s.zone);
    int n = 0;
    if (!ParseCode(p.value(count), 1, 1000, n))
        return Fail(ExitUsage, QStringLiteral("--count takes 1..1000"));
    out += "at " + When(from, s.zone).toStdString() + "\n";
    if (const auto last = LastRecall(s, from))
        out += QStringLiteral("last recall: %1  %2: recall %3\n").arg(When(last->at, s.zone), last->event->name).arg(last->event->recall).toStdString();
    for (const Cap& c : s.caps)
        if (CapInForce(c, from, s.zone))
            out += QStringLiteral("cap %1 holds until %2\n").arg(c.name, When(CapEnds(c, from, s.zone), s.zone)).toStdString();
    out += "next firings:\n" + Firings(s, from, n);
    return WriteOut(out);
}

} // namespace

std::vector<Command> ScheduleCommands() { return {kSchedule}; }

} // namespace kelvoctl
