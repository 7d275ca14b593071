#pragma once
// What kelvoctl's commands share: the command table, exit statuses, argument parsing
// and output helpers. Each group of commands lives in its own file and hands main.cpp a
// list of Command entries.
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

namespace kelvoctl {

// Exit statuses; scripts rely on them.
enum Exit : int {
    ExitOk = 0,
    ExitUsage = 1,    // bad command line
    ExitFile = 3,     // unreadable or wrongly sized file
    ExitValue = 4,    // unknown field or value: out-of-range code, bad view
};

struct Command {
    const char* name;
    const char* synopsis; // arguments after the name, for the usage lines
    const char* summary;
    // args[0] is the command name, the rest its arguments.
    int (*run)(const QStringList& args);
};

std::vector<Command> OfflineCommands();

// One line "kelvoctl: message" on stderr; returns status.
int Fail(int status, const QString& message);

// Parses a command's own arguments with a parser the command has set up (options and
// positionals); adds --help. Returns false when the command must end now with status:
// 0 after printing the help, ExitUsage after printing the parse error.
bool ParseCommandLine(QCommandLineParser& parser, const Command& command, const QStringList& args, int& status);

// A decimal code in min..max; false for anything else (text, sign, out of range).
bool ParseCode(const QString& text, int min, int max, int& code);

// Writes everything to stdout; ExitOk, or ExitFile with a message when it cannot.
int WriteOut(const std::string& text);

// A JSON string literal of s.
std::string JsonString(std::string_view s);

} // namespace kelvoctl
