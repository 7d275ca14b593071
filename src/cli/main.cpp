// kelvoctl: the command-line companion of the console. main only dispatches; each group
// of commands lives in its own file and contributes its Command entries.
#include <QCoreApplication>
#include <QCommandLineParser>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/EqCommands.h"
#include "cli/FleetCommand.h"
#include "cli/ScheduleCommand.h"
#include "cli/SheetCommand.h"
#include "store/CliFiles.h"
#include "model/BuildConfig.h"

using namespace kelvoctl;

namespace {

std::vector<Command> AllCommands()
{
    std::vector<Command> all = OfflineCommands();
    for (const Command& c : DeviceCommands())
        all.push_back(c);
    for (const Command& c : SheetCommands())
        all.push_back(c);
    for (const Command& c : FieldCommands())
        all.push_back(c);
    for (const Command& c : EqCommands())
        all.push_back(c);
    for (const Command& c : FleetCommands())
        all.push_back(c);
    for (const Command& c : ScheduleCommands())
        all.push_back(c);
    return all;
}

std::string Overview(const std::vector<Command>& commands)
{
    std::string text = "Usage: kelvoctl [--help] [--version] COMMAND [ARGUMENTS]\n"
                       "Talk to the Kelvo processor, inspect preset files and print filter curves.\n\nCommands:\n";
    for (const Command& c : commands) {
        std::string line = std::string("  ") + c.name + (*c.synopsis ? " " : "") + c.synopsis;
        text += line + "\n      " + c.summary + "\n";
    }
    text += "\nRun 'kelvoctl COMMAND --help' for the options of a command.\n"
            "Exit status: 0 done, 1 bad command line, 2 link or processor failure,\n"
            "3 unreadable, unwritable or wrongly sized file, 4 unknown field or value.\n";
    return text;
}

// The link options may also stand before the command ("kelvoctl --port X backup f.dia"):
// they move behind it, where the command's own parser takes them.
QStringList LinkOptionsAfterCommand(QStringList args)
{
    static const QStringList withValue = {QStringLiteral("--port"), QStringLiteral("--usb"),
                                          QStringLiteral("--log-frames"), QStringLiteral("--timeout")};
    QStringList moved;
    while (args.size() > 1) {
        const QString& a = args.at(1);
        const bool joined = std::any_of(withValue.begin(), withValue.end(),
                                        [&](const QString& o) { return a.startsWith(o + QLatin1Char('=')); });
        if (joined) {
            moved << args.takeAt(1);
        } else if (withValue.contains(a) && args.size() > 2) {
            moved << args.takeAt(1);
            moved << args.takeAt(1);
        } else {
            break;
        }
    }
    return args + moved;
}

} // namespace

int main(int argc, char** argv)
{
    const auto app = MakeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvoctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVO_VERSION));

    const std::vector<Command> commands = AllCommands();

    // Everything from the command name on belongs to the command's own parser.
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("the command to run"));
    // From argv itself: a file name that is not UTF-8 keeps its bytes.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << ArgFromNative(argv[i]);
    if (!parser.parse(LinkOptionsAfterCommand(arguments)))
        return Fail(ExitUsage, parser.errorText() + QStringLiteral(" (see 'kelvoctl --help')"));
    if (parser.isSet(help))
        return WriteOut(Overview(commands));
    if (parser.isSet(version))
        return WriteOut("kelvoctl " KELVO_VERSION "\n");

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return Fail(ExitUsage, QStringLiteral("no command given (see 'kelvoctl --help')"));
    for (const Command& c : commands)
        if (args.first() == QLatin1String(c.name))
            return c.run(args);
    return Fail(ExitUsage, QStringLiteral("unknown command '%1' (see 'kelvoctl --help')").arg(args.first()));
}
