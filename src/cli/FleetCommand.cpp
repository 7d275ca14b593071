// 'kelvoctl fleet FILE COMMAND': every room runs as a kelvoctl of its own (this same
// binary, one child process per room). A room's link, DeviceState, worker thread, time
// limits and file writing are then exactly those of the single-room command, nothing is
// shared between rooms but this process's output, and a room that hangs or crashes takes
// no other room with it.
#include "cli/FleetCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "cli/DeviceFlows.h"
#include "cli/DeviceProgress.h"

namespace kelvoctl {

namespace {

int RunFleet(const QStringList& args);

const Command kFleet = {"fleet", "FILE COMMAND [ARGS] [--jobs N] [--json] [--timeout SECONDS]",
                        "run backup, restore, get, set or diff on every room of a rooms file, rooms in parallel",
                        RunFleet};

constexpr int kDefaultJobs = 8;
constexpr int kMaxJobs = 256;

// Names that Windows keeps for devices, whatever the extension.
bool ReservedOnWindows(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool SafeRoomName(const QString& name, QString& why)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$"));
    if (!re.match(name).hasMatch()) {
        why = QStringLiteral("a room name is 1..64 letters, digits, '.', '_' or '-', not starting with '.' or '-'");
        return false;
    }
    if (ReservedOnWindows(name)) {
        why = QStringLiteral("'%1' is a device name on Windows").arg(name);
        return false;
    }
    return true;
}

struct Job {
    Room room;
    QStringList args;  // the child's command line
    QString file;      // the file written or read, when there is one
    QString preError;  // the room fails without running (its file is missing)
    // Outcome
    bool done = false;
    bool ok = false;
    int exit = -1;
    QStringList lines; // the child's output
    QString message;   // why it failed
};

enum class Verb { Backup, Restore, Get, Set, Diff, Ports };

QString LastError(const QString& err, int exit)
{
    QString found;
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString l = line.trimmed();
        if (l.startsWith(QLatin1String("kelvoctl: ")))
            l = l.mid(10);
        if (!l.startsWith(QLatin1String("warning:")))
            found = l;
    }
    return found.isEmpty() ? QStringLiteral("exit status %1").arg(exit) : found;
}

QString OkDetail(Verb verb, const Job& j)
{
    switch (verb) {
    case Verb::Backup: return QStringLiteral("saved %1").arg(j.file);
    case Verb::Restore: return QStringLiteral("restored %1").arg(j.file);
    case Verb::Set: return QStringLiteral("set");
    case Verb::Get: return QString();
    case Verb::Ports: return j.lines.isEmpty() ? QString() : j.lines.back();
    case Verb::Diff:
        return j.lines.isEmpty() ? QStringLiteral("same as %1").arg(j.file)
                                 : QStringLiteral("%1 field(s) differ from %2").arg(j.lines.size()).arg(j.file);
    }
    return QString();
}

std::string JsonLine(Verb verb, const QString& command, const Job& j)
{
    std::string s = "{\"room\":" + JsonString(j.room.name.toStdString()) + ",\"port\":" +
                    JsonString(j.room.port.toStdString()) + ",\"command\":" + JsonString(command.toStdString()) +
                    ",\"ok\":" + (j.ok ? "true" : "false") + ",\"exit\":" + std::to_string(j.exit);
    if (!j.file.isEmpty())
        s += ",\"file\":" + JsonString(j.file.toStdString());
    s += ",\"output\":[";
    for (qsizetype i = 0; i < j.lines.size(); ++i)
        s += (i ? "," : "") + JsonString(j.lines[i].toStdString());
    s += "]";
    if (j.ok && verb == Verb::Diff)
        s += ",\"differences\":" + std::to_string(j.lines.size());
    s += ",\"error\":" + (j.ok ? std::string("null") : JsonString(j.message.toStdString())) + "}\n";
    return s;
}

// Runs the jobs, at most `jobs` at a time; returns once all are done.
void RunJobs(std::vector<Job>& all, int jobs, const std::string& what)
{
    const QString exe = QCoreApplication::applicationFilePath();
    ProgressBar progress;
    progress.Start(what, static_cast<int>(all.size()));
    QEventLoop loop;
    std::size_t next = 0;
    int running = 0;
    int finished = 0;
    std::function<void()> startMore;
    auto finish = [&](Job& j) {
        j.done = true;
        ++finished;
        progress.Set(finished);
        if (finished == static_cast<int>(all.size()))
            loop.quit();
    };
    startMore = [&] {
        while (running < jobs && next < all.size()) {
            Job& j = all[next++];
            if (!j.preError.isEmpty()) {
                j.message = j.preError;
                j.exit = ExitFile;
                finish(j);
                continue;
            }
            auto* p = new QProcess(&loop);
            p->setProcessChannelMode(QProcess::SeparateChannels);
            p->setStandardInputFile(QProcess::nullDevice());
            ++running;
            QObject::connect(p, &QProcess::finished, &loop, [&, p, jp = &j](int code, QProcess::ExitStatus status) {
                jp->exit = status == QProcess::NormalExit ? code : -1;
                const QString out = QString::fromLocal8Bit(p->readAllStandardOutput());
                const QString err = QString::fromLocal8Bit(p->readAllStandardError());
                jp->lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                jp->ok = jp->exit == ExitOk;
                // A check that found no processor says why on its table line, not on stderr.
                if (!jp->ok)
                    jp->message = status != QProcess::NormalExit      ? QStringLiteral("kelvoctl ended abnormally")
                                  : err.trimmed().isEmpty() && !jp->lines.isEmpty() ? jp->lines.back()
                                                                                    : LastError(err, code);
                p->deleteLater();
                --running;
                finish(*jp);
                startMore();
            });
            QObject::connect(p, &QProcess::errorOccurred, &loop, [&, p, jp = &j](QProcess::ProcessError e) {
                if (e != QProcess::FailedToStart)
                    return;
                jp->exit = -1;
                jp->message = QStringLiteral("cannot start kelvoctl: %1").arg(p->errorString());
                p->deleteLater();
                --running;
                finish(*jp);
                startMore();
            });
            p->start(exe, j.args);
        }
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] { progress.Tick(); });
    tick.start(100);
    startMore();
    if (finished < static_cast<int>(all.size()))
        loop.exec();
    progress.Finish();
}

int RunFleet(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Run one device command on every room of a rooms file, several rooms at a time,\n"
        "each on its own link. FILE holds one room a line: a name and its port, as\n"
        "--port takes it ('room12 tcp://rack12.venue.lan:4001', 'bar /dev/ttyUSB0');\n"
        "'#' starts a comment. Room names are letters, digits, '.', '_' and '-'.\n"
        "\n"
        "Commands:\n"
        "  backup DIR [--bank]     DIR/<room>.dia each, or DIR/<room>.dat with --bank\n"
        "  restore FILE            the same file to every room\n"
        "  restore DIR [--bank]    DIR/<room>.dia each (.dat with --bank)\n"
        "  get FIELD...            the fields of every room ('room<TAB>name<TAB>code<TAB>value')\n"
        "  set FIELD=CODE...       the same changes in every room\n"
        "  diff DIR [--bank]       every room against DIR/<room>.dia (.dat with --bank)\n"
        "  ports --check           each room's port opened as the search opens it: what became of it\n"
        "\n"
        "One line a room ('room<TAB>ok<TAB>...' or 'room<TAB>failed<TAB>why'), then a\n"
        "summary; with --json one JSON object a room and no summary. A failed room\n"
        "leaves the others alone; files are written whole or not at all. Exit status 0\n"
        "when every room succeeded, 2 otherwise (the failed rooms named on stderr)."));
    const QCommandLineOption jobsOpt(QStringLiteral("jobs"), QStringLiteral("Rooms at a time (default 8)."),
                                     QStringLiteral("N"), QString::number(kDefaultJobs));
    const QCommandLineOption jsonOpt(QStringLiteral("json"), QStringLiteral("One JSON object a room."));
    const QCommandLineOption bankOpt(QStringLiteral("bank"), QStringLiteral("backup, restore DIR, diff: bank files (.dat)."));
    const QCommandLineOption secretsOpt(QStringLiteral("show-secrets"), QStringLiteral("get: print passwords as their characters."));
    const QCommandLineOption checkOpt(QStringLiteral("check"), QStringLiteral("ports: open each room's port and say what became of it."));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"),
                                        QStringLiteral("Each room gives up after SECONDS without progress (default 120)."),
                                        QStringLiteral("SECONDS"));
    p.addOptions({jobsOpt, jsonOpt, bankOpt, secretsOpt, checkOpt, timeoutOpt});
    p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the rooms file"));
    p.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("backup, restore, get, set or diff"));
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
    int jobs = kDefaultJobs;
    if (!ParseCode(p.value(jobsOpt), 1, kMaxJobs, jobs))
        return usage(QStringLiteral("--jobs takes 1..%1, not '%2'").arg(kMaxJobs).arg(p.value(jobsOpt)));
    int timeout = 0;
    if (p.isSet(timeoutOpt) && !ParseCode(p.value(timeoutOpt), 1, 86400, timeout))
        return usage(QStringLiteral("--timeout takes whole seconds 1..86400, not '%1'").arg(p.value(timeoutOpt)));

    const QString command = pos[1];
    const QStringList rest = pos.mid(2);
    Verb verb;
    if (command == QLatin1String("backup"))
        verb = Verb::Backup;
    else if (command == QLatin1String("restore"))
        verb = Verb::Restore;
    else if (command == QLatin1String("get"))
        verb = Verb::Get;
    else if (command == QLatin1String("set"))
        verb = Verb::Set;
    else if (command == QLatin1String("diff"))
        verb = Verb::Diff;
    else if (command == QLatin1String("ports"))
        verb = Verb::Ports;
    else
        return usage(QStringLiteral("'%1' is no fleet command (backup, restore, get, set, diff, ports --check)").arg(command));
    if ((verb == Verb::Ports) != p.isSet(checkOpt))
        return usage(QStringLiteral("--check goes with ports, and ports with --check"));
    if (verb == Verb::Ports && (!rest.isEmpty() || p.isSet(timeoutOpt)))
        return usage(QStringLiteral("ports --check takes no other arguments"));
    const bool bank = p.isSet(bankOpt);
    if (bank && (verb == Verb::Get || verb == Verb::Set || verb == Verb::Ports))
        return usage(QStringLiteral("--bank goes with backup, restore DIR and diff"));
    if (p.isSet(secretsOpt) && verb != Verb::Get)
        return usage(QStringLiteral("--show-secrets goes with get"));

    std::vector<Room> rooms;
    QString error;
    if (const int rc = ReadRooms(pos[0], rooms, error); rc != ExitOk)
        return Fail(rc, QStringLiteral("fleet: %1").arg(error));

    // Everything a room could refuse for a bad argument is checked here, once.
    QString dir;
    QString oneFile;
    switch (verb) {
    case Verb::Backup:
        if (rest.size() != 1)
            return usage(QStringLiteral("backup needs one folder"));
        dir = rest[0];
        if (!QDir().mkpath(dir))
            return Fail(ExitFile, QStringLiteral("fleet: cannot make the folder '%1'").arg(dir));
        break;
    case Verb::Restore:
        if (rest.size() != 1)
            return usage(QStringLiteral("restore needs one file or folder"));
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
        if (rest.size() != 1 || !QFileInfo(rest[0]).isDir())
            return usage(QStringLiteral("diff needs the folder of the rooms' files"));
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
        break;
    }

    const QString ext = bank ? QStringLiteral(".dat") : QStringLiteral(".dia");
    std::vector<Job> all;
    for (const Room& r : rooms) {
        Job j;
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
            j.file = oneFile.isEmpty() ? roomFile : oneFile;
            j.args = {QStringLiteral("restore"), j.file};
            if (oneFile.isEmpty() && !QFileInfo(j.file).isFile())
                j.preError = QStringLiteral("no file '%1'").arg(j.file);
            break;
        case Verb::Diff:
            j.file = roomFile;
            j.args = {QStringLiteral("diff"), j.file};
            if (!QFileInfo(j.file).isFile())
                j.preError = QStringLiteral("no file '%1'").arg(j.file);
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
        }
        // "--port=" keeps a port that starts with '-' a value.
        j.args << QStringLiteral("--port=") + r.port;
        if (timeout > 0)
            j.args << QStringLiteral("--timeout") << QString::number(timeout);
        all.push_back(std::move(j));
    }

    RunJobs(all, jobs, "fleet " + command.toStdString());

    const bool json = p.isSet(jsonOpt);
    std::string out;
    QStringList failed;
    for (const Job& j : all) {
        if (!j.ok)
            failed << j.room.name;
        if (json) {
            out += JsonLine(verb, command, j);
            continue;
        }
        if (j.ok && (verb == Verb::Get || verb == Verb::Diff))
            for (const QString& l : j.lines)
                out += (j.room.name + QLatin1Char('\t') + l + QLatin1Char('\n')).toStdString();
        const QString detail = j.ok ? OkDetail(verb, j) : j.message;
        out += (j.room.name + (j.ok ? QStringLiteral("\tok") : QStringLiteral("\tfailed")) +
                (detail.isEmpty() ? QString() : QLatin1Char('\t') + detail) + QLatin1Char('\n'))
                   .toStdString();
    }
    if (!json)
        out += QStringLiteral("fleet %1: %2 of %3 room(s) ok%4\n")
                   .arg(command)
                   .arg(all.size() - static_cast<std::size_t>(failed.size()))
                   .arg(all.size())
                   .arg(failed.isEmpty() ? QString() : QStringLiteral("; failed: ") + failed.join(QStringLiteral(", ")))
                   .toStdString();
    if (const int rc = WriteOut(out); rc != ExitOk)
        return rc;
    if (!failed.isEmpty())
        return Fail(ExitLink, QStringLiteral("fleet %1: %2 of %3 room(s) failed: %4")
                                  .arg(command)
                                  .arg(failed.size())
                                  .arg(all.size())
                                  .arg(failed.join(QStringLiteral(", "))));
    return ExitOk;
}

} // namespace

int ReadRooms(const QString& path, std::vector<Room>& rooms, QString& error)
{
    rooms.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read the rooms file '%1': %2").arg(path, f.errorString());
        return ExitFile;
    }
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        QString line = QString::fromUtf8(f.readLine());
        // A comment runs from a '#' at the start or after a space to the end of the line.
        static const QRegularExpression comment(QStringLiteral("(^|\\s)#.*$"));
        line.remove(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype gap = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const auto bad = [&](const QString& why) {
            error = QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(why);
            return ExitUsage;
        };
        if (gap < 0)
            return bad(QStringLiteral("'%1' has no port; a line is 'ROOM PORT'").arg(line));
        Room r;
        r.name = line.left(gap);
        r.port = line.mid(gap).trimmed();
        r.line = lineNo;
        QString why;
        if (!SafeRoomName(r.name, why))
            return bad(why);
        for (const Room& other : rooms)
            if (other.name.compare(r.name, Qt::CaseInsensitive) == 0)
                return bad(QStringLiteral("room '%1' is also on line %2; each room writes its own file")
                               .arg(r.name)
                               .arg(other.line));
        rooms.push_back(std::move(r));
    }
    if (rooms.empty()) {
        error = QStringLiteral("no rooms in '%1'").arg(path);
        return ExitUsage;
    }
    return ExitOk;
}

std::vector<Command> FleetCommands() { return {kFleet}; }

} // namespace kelvoctl
