// 'kelvoctl history DIR ROOM': the versions of one room that 'fleet backup --history' kept.
#include "cli/HistoryCommand.h"

#include "cli/Compare.h"
#include "cli/FleetRooms.h"
#include "store/History.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

int RunHistory(const QStringList& args);

const Command kHistory = {"history", "DIR ROOM [--diff A B] [--approve]",
                          "the versions of a room kept by 'fleet backup --history', their differences, the approved one",
                          RunHistory};

// A version by number (1 the oldest), "approved" or "latest".
bool PickVersion(const QString& text, const std::vector<HistoryVersion>& versions, HistoryVersion& out)
{
    if (text == QLatin1String("latest")) {
        out = versions.back();
        return true;
    }
    if (text == QLatin1String("approved")) {
        for (const HistoryVersion& v : versions)
            if (v.approved) {
                out = v;
                return true;
            }
        return false;
    }
    int n = 0;
    if (!ParseCode(text, 1, static_cast<int>(versions.size()), n))
        return false;
    out = versions[static_cast<std::size_t>(n - 1)];
    return true;
}

int RunHistory(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "List the versions of ROOM's file in the history DIR that 'kelvoctl fleet ROOMS\n"
        "backup DIR2 --history DIR' keeps: one line 'N<TAB>date<TAB>changes' a version,\n"
        "oldest first, 'approved' after the approved one.\n"
        "--diff A B prints the fields that differ from version A to version B, as 'kelvoctl\n"
        "diff' prints them (A and B: a number, 'approved' or 'latest').\n"
        "--approve marks the latest version as the room's commissioning state, the one\n"
        "'fleet diff --approved' and 'fleet restore --approved' use."));
    const QCommandLineOption diff(QStringLiteral("diff"), QStringLiteral("The fields that differ from version A to B."));
    const QCommandLineOption approve(QStringLiteral("approve"), QStringLiteral("Mark the latest version approved."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("--diff as JSON."));
    p.addOptions({diff, approve, json});
    p.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("the history folder"));
    p.addPositionalArgument(QStringLiteral("ROOM"), QStringLiteral("the room"));
    int status = ExitOk;
    if (!ParseCommandLine(p, kHistory, args, status))
        return status;
    const QStringList pos = p.positionalArguments();
    const auto usage = [](const QString& what) {
        return Fail(ExitUsage, QStringLiteral("history: %1 (see 'kelvoctl history --help')").arg(what));
    };
    const int wanted = p.isSet(diff) ? 4 : 2;
    if (pos.size() != wanted)
        return usage(p.isSet(diff) ? QStringLiteral("--diff needs DIR ROOM A B") : QStringLiteral("needs DIR and ROOM"));
    if (p.isSet(diff) && p.isSet(approve))
        return usage(QStringLiteral("--diff and --approve exclude each other"));
    if (p.isSet(json) && !p.isSet(diff))
        return usage(QStringLiteral("--json goes with --diff"));
    const QString room = pos[1];
    if (QString why; !SafeRoomName(room, why))
        return usage(why);

    HistoryRepo repo(pos[0]);
    std::vector<HistoryVersion> versions;
    QString error;
    if (!repo.Versions(room, versions, error))
        return Fail(ExitFile, QStringLiteral("history: %1").arg(error));
    if (p.isSet(approve)) {
        HistoryVersion v;
        if (!repo.Approve(room, v, error))
            return Fail(ExitFile, QStringLiteral("history: %1").arg(error));
        return WriteOut(QStringLiteral("%1\tversion %2 of %3 approved\n").arg(room).arg(v.number).arg(v.date).toStdString());
    }
    if (p.isSet(diff)) {
        HistoryVersion a, b;
        if (!PickVersion(pos[2], versions, a) || !PickVersion(pos[3], versions, b))
            return Fail(ExitValue, QStringLiteral("history: room '%1' has versions 1..%2%3, not '%4'")
                                       .arg(room)
                                       .arg(versions.size())
                                       .arg(PickVersion(QStringLiteral("approved"), versions, a) ? QStringLiteral(", approved")
                                                                                                 : QString())
                                       .arg(PickVersion(pos[2], versions, a) ? pos[3] : pos[2]));
        std::vector<std::uint8_t> fa, fb;
        if (!repo.FileAt(room, a.commit, fa, error) || !repo.FileAt(room, b.commit, fb, error))
            return Fail(ExitFile, QStringLiteral("history: %1").arg(error));
        if (fa.size() != fb.size() || (fa.size() != kModeFileSize && fa.size() != kBankFileSize))
            return Fail(ExitFile, QStringLiteral("history: versions %1 and %2 are not files of one kind").arg(a.number).arg(b.number));
        const PresetKind kind = fa.size() == kModeFileSize ? PresetKind::Mode : PresetKind::Bank;
        return WriteOut(DiffText(kind, fa, fb, {p.isSet(json), false, false}));
    }
    std::string out;
    for (const HistoryVersion& v : versions) {
        const QString changes = v.changedFields < 0 ? QStringLiteral("first version")
                                                    : QStringLiteral("%1 field(s) changed").arg(v.changedFields);
        out += QStringLiteral("%1\t%2\t%3%4\n")
                   .arg(v.number)
                   .arg(v.date, changes, v.approved ? QStringLiteral("\tapproved") : QString())
                   .toStdString();
    }
    return WriteOut(out);
}

} // namespace

std::vector<Command> HistoryCommands() { return {kHistory}; }

} // namespace kelvoctl
