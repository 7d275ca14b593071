#pragma once
// What kelvoctl's commands share: the command table, exit statuses, argument parsing
// and output helpers. Each group of commands lives in its own file and hands main.cpp a
// list of Command entries.
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/FieldRegistry.h"

namespace kelvoctl {

// Exit statuses; scripts rely on them.
enum Exit : int {
    ExitOk = 0,
    ExitUsage = 1,    // bad command line
    ExitDiffers = 1,  // diff: fields differ ("is this room as I left it?" answered no)
    ExitLink = 2,     // the link or the processor failed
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
std::vector<Command> DeviceCommands();
std::vector<Command> FieldCommands();

// One line "kelvoctl: message" on stderr; returns status.
int Fail(int status, const QString& message);

// Parses a command's own arguments with a parser the command has set up (options and
// positionals); adds --help. Returns false when the command must end now with status:
// 0 after printing the help, ExitUsage after printing the parse error.
bool ParseCommandLine(QCommandLineParser& parser, const Command& command, const QStringList& args, int& status);

// The language a --lang option chose (1 Chinese, 0 English), else the system's; false
// when its value is neither zh nor en.
bool ChosenLanguage(const QCommandLineParser& parser, const QCommandLineOption& lang, int& isChinese);

// A decimal code in min..max; false for anything else (text, sign, out of range).
bool ParseCode(const QString& text, int min, int max, int& code);

// Writes everything to stdout; ExitOk, or ExitFile with a message when it cannot.
int WriteOut(const std::string& text);

// A JSON string literal of s.
std::string JsonString(std::string_view s);

struct PresetFile {
    QString path;
    kelvo::PresetKind kind = kelvo::PresetKind::Mode;
    std::vector<std::uint8_t> bytes;
};
// Reads a whole preset file; its kind follows its size. ExitOk, or ExitFile with a message.
int ReadPreset(const QString& path, PresetFile& out);

// A filter names one field or a whole record of fields ("MusicL.Eq[3]", "Mode[2]").
bool FieldMatches(const std::string& name, const std::string& filter);

} // namespace kelvoctl
