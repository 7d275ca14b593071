// 'kelvoctl fleet FILE COMMAND': every room runs as a kelvoctl of its own (this same
// binary, one child process per room). A room's link, DeviceState, worker thread, time
// limits and file writing are then exactly those of the single-room command, nothing is
// shared between rooms but this process's output, and a room that hangs or crashes takes
// no other room with it.
#include "cli/FleetCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>

#include "store/CliFiles.h"
#include "cli/DeviceFlows.h"
#include "cli/FleetApproved.h"
#include "cli/FleetRun.h"
#include "store/History.h"
#include "cli/HistoryCommand.h"

namespace kelvoctl {

namespace {

int RunFleet(const QStringList& args);

const Command kFleet = {"fleet",
                        "FILE COMMAND [ARGS] [--jobs N] [--retries N] [--limit NAMES] [--log-dir DIR] [--json] "
                        "[--timeout SECONDS]",
                        "run backup, restore, get, set, diff or list on every room of a rooms file, rooms in parallel",
                        RunFleet};

constexpr int kDefaultMaxJobs = 64;
constexpr int kMaxJobs = 256;
constexpr int kMaxRetries = 10;

enum class Verb { Backup, Restore, Get, Set, Diff, Ports, List };

QString OkDetail(Verb verb, const FleetJob& j, const QString& against)
{
    switch (verb) {
    case Verb::Backup: return QStringLiteral("saved %1").arg(j.file);
    case Verb::Restore: return QStringLiteral("restored %1").arg(against);
    case Verb::Set: return QStringLiteral("set");
    case Verb::Get: return QString();
    case Verb::Ports: return j.lines.isEmpty() ? QString() : j.lines.back();
    case Verb::Diff:
        return j.lines.isEmpty() ? QStringLiteral("same as %1").arg(against)
                                 : QStringLiteral("%1 field(s) differ from %2").arg(j.lines.size()).arg(against);
    case Verb::List: break;
    }
    return QString();
}

std::string JsonStrings(const QStringList& list)
{
    std::string s = "[";
    for (qsizetype i = 0; i < list.size(); ++i)
        s += (i ? "," : "") + JsonString(list[i].toStdString());
    return s + "]";
}

// 'name<TAB>code<TAB>text' lines of get as separate keys; code null for a text field.
std::string JsonFields(const QStringList& lines)
{
    std::string s = "[";
    bool first = true;
    for (const QString& l : lines) {
        const QStringList cols = l.split(QLatin1Char('\t'));
        if (cols.size() < 3)
            continue;
        bool isCode = false;
        const int code = cols[1].toInt(&isCode);
        s += std::string(first ? "" : ",") + "{\"field\":" + JsonString(cols[0].toStdString()) +
             ",\"code\":" + (isCode ? std::to_string(code) : std::string("null")) +
             ",\"text\":" + JsonString(cols.mid(2).join(QLatin1Char('\t')).toStdString()) + "}";
        first = false;
    }
    return s + "]";
}

std::string JsonLine(Verb verb, const QString& command, const FleetJob& j)
{
    std::string s = "{\"room\":" + JsonString(j.room.name.toStdString()) + ",\"group\":" +
                    JsonString(j.room.group.toStdString()) + ",\"port\":" + JsonString(j.room.port.toStdString()) +
                    ",\"command\":" + JsonString(command.toStdString()) + ",\"ok\":" + (j.ok ? "true" : "false") +
                    ",\"outcome\":" + JsonString(j.outcome.toStdString()) + ",\"attempts\":" + std::to_string(j.attempts) +
                    ",\"exit\":" + std::to_string(j.exit);
    if (!j.file.isEmpty())
        s += ",\"file\":" + JsonString(j.file.toStdString());
    if (j.ok && verb == Verb::Get)
        s += ",\"fields\":" + JsonFields(j.lines);
    else
        s += ",\"output\":" + JsonStrings(j.lines);
    if (j.ok && verb == Verb::Diff)
        s += ",\"differences\":" + std::to_string(j.lines.size());
    s += ",\"error\":" + (j.ok ? std::string("null") : JsonString(j.message.toStdString())) + "}\n";
    return s;
}

std::string JsonSummary(const QString& command, const std::vector<FleetJob>& all, const QStringList& failed,
                        const QStringList& differ)
{
    QMap<QString, int> counts;
    for (const FleetJob& j : all)
        ++counts[j.outcome];
    std::string outcomes = "{";
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        outcomes += (it == counts.cbegin() ? "" : ",") + JsonString(it.key().toStdString()) + ":" + std::to_string(it.value());
    outcomes += "}";
    return "{\"summary\":{\"command\":" + JsonString(command.toStdString()) + ",\"rooms\":" + std::to_string(all.size()) +
           ",\"ok\":" + std::to_string(all.size() - static_cast<std::size_t>(failed.size())) +
           ",\"failed\":" + std::to_string(failed.size()) + ",\"outcomes\":" + outcomes +
           ",\"failed_rooms\":" + JsonStrings(failed) + ",\"differing_rooms\":" + JsonStrings(differ) + "}}\n";
}

// 'fleet ROOMS list': the rooms as the file has them, with what the history knows.
int ListRooms(const std::vector<Room>& rooms, const QString& historyDir, bool json)
{
    HistoryRepo repo(historyDir);
    const bool known = !historyDir.isEmpty() && repo.Exists();
    std::string out;
    for (const Room& r : rooms) {
        QString last = known ? repo.LastOutcome(r.name) : QString();
        QString approved;
        if (known) {
            std::vector<HistoryVersion> versions;
            QString ignored;
            if (repo.Versions(r.name, versions, ignored))
                for (const HistoryVersion& v : versions)
                    if (v.approved)
                        approved = QStringLiteral("version %1 of %2").arg(v.number).arg(v.date);
        }
        if (json) {
            out += "{\"room\":" + JsonString(r.name.toStdString()) + ",\"group\":" + JsonString(r.group.toStdString()) +
                   ",\"port\":" + JsonString(r.port.toStdString()) + ",\"last\":" +
                   (last.isEmpty() ? std::string("null") : JsonString(last.toStdString())) + ",\"approved\":" +
                   (approved.isEmpty() ? std::string("null") : JsonString(approved.toStdString())) + "}\n";
            continue;
        }
        out += QStringList{r.name, r.group.isEmpty() ? QStringLiteral("-") : r.group, r.port,
                           last.isEmpty() ? QStringLiteral("never run") : last,
                           approved.isEmpty() ? QStringLiteral("not approved") : QStringLiteral("approved ") + approved}
                   .join(QLatin1Char('\t'))
                   .toStdString() +
               "\n";
    }
    return WriteOut(out);
}

int RunFleet(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Run one device command on every room of a rooms file, several rooms at a time,\n"
        "each on its own link. FILE ('-' for standard input) holds one room a line: a name\n"
        "and its port, as --port takes it ('room12 tcp://rack12.venue.lan:4001', 'bar\n"
        "/dev/ttyUSB0'); a line '[floor2]' starts a group; '#' starts a comment. Room and\n"
        "group names are letters, digits, '.', '_' and '-'.\n"
        "\n"
        "Commands:\n"
        "  backup DIR [--bank] [--history HDIR]  DIR/<room>.dia each (.dat with --bank);\n"
        "                          with --history each changed room is also committed to HDIR\n"
        "  restore FILE            the same file to every room\n"
        "  restore DIR [--bank]    DIR/<room>.dia each (.dat with --bank)\n"
        "  restore --approved HDIR each room's approved version from the history, volumes too\n"
        "  get FIELD...            the fields of every room ('room<TAB>name<TAB>code<TAB>value')\n"
        "  set FIELD=CODE...       the same changes in every room\n"
        "  diff DIR [--bank]       every room against DIR/<room>.dia (.dat with --bank)\n"
        "  diff --approved HDIR    every room against its approved version\n"
        "  ports --check           each room's port opened as the search opens it: what became of it\n"
        "  list [--history HDIR]   the rooms, their last outcome and approved version\n"
        "\n"
        "One line a room ('room<TAB>ok<TAB>answered<TAB>...' or 'room<TAB>failed<TAB>OUTCOME<TAB>why';\n"
        "OUTCOME is refused, unreachable, silent, busy, absent or failed), then a summary;\n"
        "with --json one JSON object a room and a last {\"summary\":...} object. A failed\n"
        "room leaves the others alone; files are written whole or not at all.\n"
        "--retries N tries a room again, after 1 s, 2 s, 4 s ..., when its connection was\n"
        "refused, unreachable or busy; never when the processor answered wrongly.\n"
        "Exit status 0 when every room succeeded (and, for diff, none differs); 1 when\n"
        "rooms differ; 2 when a room failed (the failed rooms named on stderr)."));
    const QCommandLineOption jobsOpt(QStringLiteral("jobs"),
                                     QStringLiteral("Rooms at a time (default: every room, at most %1).").arg(kDefaultMaxJobs),
                                     QStringLiteral("N"));
    const QCommandLineOption retriesOpt(QStringLiteral("retries"),
                                        QStringLiteral("Tries again up to N times when a room's connection fails (default 0)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption limitOpt(QStringLiteral("limit"), QStringLiteral("Only these groups and rooms (comma-separated)."),
                                      QStringLiteral("NAMES"));
    const QCommandLineOption logDirOpt(QStringLiteral("log-dir"), QStringLiteral("One frame log a room: DIR/<room>.log."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption historyOpt(QStringLiteral("history"),
                                        QStringLiteral("backup: keep each room's versions in this git history; list: read it."),
                                        QStringLiteral("HDIR"));
    const QCommandLineOption approvedOpt(QStringLiteral("approved"),
                                         QStringLiteral("diff, restore: each room's approved version in this history."),
                                         QStringLiteral("HDIR"));
    const QCommandLineOption jsonOpt(QStringLiteral("json"), QStringLiteral("One JSON object a room, then a summary."));
    const QCommandLineOption bankOpt(QStringLiteral("bank"), QStringLiteral("backup, restore DIR, diff: bank files (.dat)."));
    const QCommandLineOption secretsOpt(QStringLiteral("show-secrets"), QStringLiteral("get: print passwords as their characters."));
    const QCommandLineOption checkOpt(QStringLiteral("check"), QStringLiteral("ports: open each room's port and say what became of it."));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"),
                                        QStringLiteral("Each room gives up after SECONDS without progress (default 120)."),
                                        QStringLiteral("SECONDS"));
    p.addOptions({jobsOpt, retriesOpt, limitOpt, logDirOpt, historyOpt, approvedOpt, jsonOpt, bankOpt, secretsOpt, checkOpt,
                  timeoutOpt});
    p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the rooms file"));
    p.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("backup, restore, get, set, diff, ports or list"));
    p.addPositionalArgument(QStringLiteral("ARGS"), QStringLiteral("the command's arguments"), QStringLiteral("[ARGS...]"));
    int status = ExitOk;
    if (!ParseCommandLine(p, kFleet, args, status))
        return status;
    const auto usage = [&](const QString& what) {
        return Fail(ExitUsage, QStringLiteral("fleet: %1 (see 'kelvoctl fleet --help')").arg(what));
    };
    const QStringList pos = p.positionalArguments();
    if (pos.size() < 2)
        return usage(QStringLiteral("needs a rooms file and a command"));
    int jobs = 0;
    if (p.isSet(jobsOpt) && !ParseCode(p.value(jobsOpt), 1, kMaxJobs, jobs))
        return usage(QStringLiteral("--jobs takes 1..%1, not '%2'").arg(kMaxJobs).arg(p.value(jobsOpt)));
    RetryPolicy retry;
    if (!ParseCode(p.value(retriesOpt), 0, kMaxRetries, retry.retries))
        return usage(QStringLiteral("--retries takes 0..%1, not '%2'").arg(kMaxRetries).arg(p.value(retriesOpt)));
    int timeout = 0;
    if (p.isSet(timeoutOpt) && !ParseCode(p.value(timeoutOpt), 1, 86400, timeout))
        return usage(QStringLiteral("--timeout takes whole seconds 1..86400, not '%1'").arg(p.value(timeoutOpt)));

    const QString command = pos[1];
    const QStringList rest = pos.mid(2);
    static const std::pair<const char*, Verb> verbs[] = {{"backup", Verb::Backup}, {"restore", Verb::Restore},
                                                         {"get", Verb::Get},       {"set", Verb::Set},
                                                         {"diff", Verb::Diff},     {"ports", Verb::Ports},
                                                         {"list", Verb::List}};
    const auto found = std::find_if(std::begin(verbs), std::end(verbs),
                                    [&](const auto& v) { return command == QLatin1String(v.first); });
    if (found == std::end(verbs))
        return usage(QStringLiteral("'%1' is no fleet command (backup, restore, get, set, diff, ports --check, list)").arg(command));
    const Verb verb = found->second;
    if ((verb == Verb::Ports) != p.isSet(checkOpt))
        return usage(QStringLiteral("--check goes with ports, and ports with --check"));
    if (verb == Verb::Ports && (!rest.isEmpty() || p.isSet(timeoutOpt)))
        return usage(QStringLiteral("ports --check takes no other arguments"));
    const bool bank = p.isSet(bankOpt);
    if (bank && verb != Verb::Backup && verb != Verb::Restore && verb != Verb::Diff)
        return usage(QStringLiteral("--bank goes with backup, restore DIR and diff"));
    if (p.isSet(secretsOpt) && verb != Verb::Get)
        return usage(QStringLiteral("--show-secrets goes with get"));
    if (p.isSet(historyOpt) && verb != Verb::Backup && verb != Verb::List)
        return usage(QStringLiteral("--history goes with backup and list"));
    const bool approved = p.isSet(approvedOpt);
    if (approved && verb != Verb::Diff && verb != Verb::Restore)
        return usage(QStringLiteral("--approved goes with diff and restore"));
    if (approved && (bank || !rest.isEmpty()))
        return usage(QStringLiteral("%1 --approved takes the history folder only").arg(command));
    if (verb == Verb::List && (!rest.isEmpty() || p.isSet(logDirOpt) || p.isSet(retriesOpt) || p.isSet(jobsOpt)))
        return usage(QStringLiteral("list takes no arguments but --history, --limit and --json"));

    std::vector<Room> rooms;
    QString error;
    if (const int rc = ReadRooms(pos[0], rooms, error); rc != ExitOk)
        return Fail(rc, QStringLiteral("fleet: %1").arg(error));
    if (p.isSet(limitOpt) && !LimitRooms(rooms, p.value(limitOpt).split(QLatin1Char(','), Qt::SkipEmptyParts), error))
        return usage(error);
    if (rooms.empty())
        return usage(QStringLiteral("--limit picks no room"));
    if (jobs == 0)
        jobs = std::min(static_cast<int>(rooms.size()), kDefaultMaxJobs);
    const bool json = p.isSet(jsonOpt);
    if (verb == Verb::List)
        return ListRooms(rooms, p.value(historyOpt), json);

    // Everything a room could refuse for a bad argument is checked here, once, before
    // any room is touched.
    QString dir;
    QString oneFile;
    std::unique_ptr<HistoryRepo> history;
    if (p.isSet(historyOpt) || approved)
        history = std::make_unique<HistoryRepo>(approved ? p.value(approvedOpt) : p.value(historyOpt));
    switch (verb) {
    case Verb::Backup:
        if (rest.size() != 1)
            return usage(QStringLiteral("backup needs one folder"));
        dir = rest[0];
        if (!QDir().mkpath(dir))
            return Fail(ExitFile, QStringLiteral("fleet: cannot make the folder '%1'").arg(dir));
        if (history && !history->Init(error))
            return Fail(ExitFile, QStringLiteral("fleet: history: %1").arg(error));
        break;
    case Verb::Restore:
        if (approved)
            break;
        if (rest.size() != 1)
            return usage(QStringLiteral("restore needs one file or folder, or --approved HDIR"));
        if (QFileInfo(rest[0]).isDir()) {
            dir = rest[0];
        } else {
            if (bank)
                return usage(QStringLiteral("--bank goes with restore DIR; a single file's kind follows its size"));
            PresetFile file;
            if (const int rc = ReadPreset(rest[0], file); rc != ExitOk)
                return rc;
            oneFile = rest[0];
        }
        break;
    case Verb::Diff:
        if (approved)
            break;
        if (rest.size() != 1 || !QFileInfo(rest[0]).isDir())
            return usage(QStringLiteral("diff needs the folder of the rooms' files, or --approved HDIR"));
        dir = rest[0];
        break;
    case Verb::Get:
        if (rest.isEmpty())
            return usage(QStringLiteral("get needs fields"));
        for (const QString& f : rest)
            if (FieldsMatching(f.toStdString()).empty())
                return usage(QStringLiteral("unknown field '%1'").arg(f));
        break;
    case Verb::Set:
        if (rest.isEmpty())
            return usage(QStringLiteral("set needs FIELD=CODE changes"));
        for (const QString& a : rest) {
            FieldEdit e;
            QString why;
            if (const int rc = ParseFieldEdit(a, e, why); rc != ExitOk)
                return rc == ExitUsage ? usage(why) : Fail(rc, QStringLiteral("fleet: set: %1").arg(why));
        }
        break;
    case Verb::Ports:
    case Verb::List:
        break;
    }
    if (approved && !history->Exists())
        return Fail(ExitFile, QStringLiteral("fleet: '%1' holds no history").arg(history->Dir()));
    const QString logDir = p.value(logDirOpt);
    if (p.isSet(logDirOpt)) {
        if (logDir.isEmpty() || !QDir().mkpath(logDir))
            return Fail(ExitFile, QStringLiteral("fleet: cannot make the log folder '%1'").arg(logDir));
        for (const Room& r : rooms)
            if (QString why; !CanSave(QDir(logDir).filePath(r.name + QStringLiteral(".log")), why))
                return Fail(ExitFile, QStringLiteral("fleet: cannot write the frame log of room '%1': %2").arg(r.name, why));
    }
    // The approved versions, as files the rooms' own restore and diff read.
    QTemporaryDir approvedFiles;
    if (approved && !approvedFiles.isValid())
        return Fail(ExitFile, QStringLiteral("fleet: cannot make a temporary folder: %1").arg(approvedFiles.errorString()));

    const QString ext = bank ? QStringLiteral(".dat") : QStringLiteral(".dia");
    std::vector<FleetJob> all;
    for (const Room& r : rooms) {
        FleetJob j;
        j.room = r;
        const QString roomFile = dir.isEmpty() ? QString() : QDir(dir).filePath(r.name + ext);
        switch (verb) {
        case Verb::Backup:
            j.file = roomFile;
            j.args = {QStringLiteral("backup"), j.file};
            if (bank)
                j.args << QStringLiteral("--bank");
            break;
        case Verb::Restore:
        case Verb::Diff:
            if (approved) {
                std::vector<std::uint8_t> bytes;
                QString commit;
                QString why;
                if (!history->Approved(r.name, bytes, commit, why))
                    j.preError = why;
                const bool isBank = bytes.size() == kelvo::kBankFileSize;
                if (j.preError.isEmpty() && bytes.size() != kelvo::kModeFileSize && !isBank)
                    j.preError = QStringLiteral("the approved version of room '%1' is no preset file").arg(r.name);
                j.file = approvedFiles.filePath(r.name + (isBank ? QStringLiteral(".dat") : QStringLiteral(".dia")));
                if (j.preError.isEmpty() && !SaveWhole(j.file, bytes, why))
                    j.preError = why;
            } else {
                j.file = verb == Verb::Restore && !oneFile.isEmpty() ? oneFile : roomFile;
                if (oneFile.isEmpty() && !QFileInfo(j.file).isFile())
                    j.preError = QStringLiteral("no file '%1'").arg(j.file);
            }
            j.args = {verb == Verb::Restore ? QStringLiteral("restore") : QStringLiteral("diff"), j.file};
            break;
        case Verb::Get:
            j.args = QStringList{QStringLiteral("get")} + rest;
            if (p.isSet(secretsOpt))
                j.args << QStringLiteral("--show-secrets");
            break;
        case Verb::Set:
            j.args = QStringList{QStringLiteral("set")} + rest;
            break;
        case Verb::Ports:
            j.args = {QStringLiteral("ports"), QStringLiteral("--check")};
            break;
        case Verb::List:
            break;
        }
        // "--port=" keeps a port that starts with '-' a value.
        j.args << QStringLiteral("--port=") + r.port;
        if (verb != Verb::Ports) {
            j.args << QStringLiteral("--outcome-line");
            if (timeout > 0)
                j.args << QStringLiteral("--timeout") << QString::number(timeout);
            if (!logDir.isEmpty())
                j.args << QStringLiteral("--log-frames") << QDir(logDir).filePath(r.name + QStringLiteral(".log"));
        }
        all.push_back(std::move(j));
    }

    RunFleetJobs(all, jobs, retry, "fleet " + command.toStdString(), verb == Verb::Diff);
    if (verb == Verb::Restore && approved) {
        QStringList extra;
        if (timeout > 0)
            extra << QStringLiteral("--timeout") << QString::number(timeout);
        SetApprovedVolumes(all, jobs, extra);
    }

    // A port check's outcome is on its table line; a check is never retried.
    if (verb == Verb::Ports)
        for (FleetJob& j : all)
            if (!j.lines.isEmpty() && j.preError.isEmpty())
                j.outcome = j.lines.back().section(QLatin1Char('\t'), 3, 3);

    // The history takes each room's new file once the room is done.
    std::vector<QString> historyNotes(all.size());
    if (verb == Verb::Backup && history)
        for (std::size_t i = 0; i < all.size(); ++i) {
            FleetJob& j = all[i];
            if (!j.ok)
                continue;
            int changed = -1;
            QString why;
            QFile f(j.file);
            if (!f.open(QIODevice::ReadOnly)) {
                why = f.errorString();
            } else {
                const QByteArray b = f.readAll();
                if (history->Record(j.room.name, j.room.name + ext, std::vector<std::uint8_t>(b.begin(), b.end()), changed, why))
                    historyNotes[i] = changed < 0 ? QStringLiteral("first version in the history")
                                                  : QStringLiteral("%1 field(s) changed since the last version").arg(changed);
            }
            if (historyNotes[i].isEmpty()) {
                j.ok = false;
                j.outcome = QStringLiteral("failed");
                j.message = QStringLiteral("saved %1, but not kept in the history: %2").arg(j.file, why);
            }
        }
    if (history && history->Exists()) {
        std::vector<std::pair<QString, QString>> notes;
        for (const FleetJob& j : all)
            notes.emplace_back(j.room.name, command + QLatin1Char(' ') + j.outcome);
        history->NoteOutcomes(notes);
    }

    std::string out;
    QStringList failed;
    QStringList differ;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const FleetJob& j = all[i];
        if (!j.ok)
            failed << j.room.name;
        else if (verb == Verb::Diff && !j.lines.isEmpty())
            differ << j.room.name;
        if (json) {
            out += JsonLine(verb, command, j);
            continue;
        }
        if (j.ok && (verb == Verb::Get || verb == Verb::Diff))
            for (const QString& l : j.lines)
                out += (j.room.name + QLatin1Char('\t') + l + QLatin1Char('\n')).toStdString();
        const QString against = approved ? QStringLiteral("the approved version") : j.file;
        QString detail = j.ok ? OkDetail(verb, j, against) : j.message;
        if (!historyNotes[i].isEmpty())
            detail += QStringLiteral("; ") + historyNotes[i];
        if (j.attempts > 1)
            detail += QStringLiteral(" (%1 attempts)").arg(j.attempts);
        out += (QStringList{j.room.name, j.ok ? QStringLiteral("ok") : QStringLiteral("failed"), j.outcome}.join(QLatin1Char('\t')) +
                (detail.isEmpty() ? QString() : QLatin1Char('\t') + detail) + QLatin1Char('\n'))
                   .toStdString();
    }
    if (json)
        out += JsonSummary(command, all, failed, differ);
    else
        out += QStringLiteral("fleet %1: %2 of %3 room(s) ok%4%5\n")
                   .arg(command)
                   .arg(all.size() - static_cast<std::size_t>(failed.size()))
                   .arg(all.size())
                   .arg(failed.isEmpty() ? QString() : QStringLiteral("; failed: ") + failed.join(QStringLiteral(", ")))
                   .arg(differ.isEmpty() ? QString() : QStringLiteral("; differ: ") + differ.join(QStringLiteral(", ")))
                   .toStdString();
    if (const int rc = WriteOut(out); rc != ExitOk)
        return rc;
    if (!failed.isEmpty())
        return Fail(ExitLink, QStringLiteral("fleet %1: %2 of %3 room(s) failed: %4")
                                  .arg(command)
                                  .arg(failed.size())
                                  .arg(all.size())
                                  .arg(failed.join(QStringLiteral(", "))));
    if (!differ.isEmpty())
        return Fail(ExitDiffers, QStringLiteral("fleet diff: %1 of %2 room(s) differ: %3")
                           .arg(differ.size())
                           .arg(all.size())
                           .arg(differ.join(QStringLiteral(", "))));
    return ExitOk;
}

} // namespace

std::vector<Command> FleetCommands()
{
    std::vector<Command> all = {kFleet};
    for (const Command& c : HistoryCommands())
        all.push_back(c);
    return all;
}

} // namespace kelvoctl
