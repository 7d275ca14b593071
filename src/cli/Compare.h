#pragma once
// Comparing a preset with another or with the processor: the diff listing both 'diff'
// forms print, and the device side of 'diff FILE --port' and 'restore --dry-run'.
#include <QCommandLineParser>
#include <QString>

#include <cstdint>
#include <span>
#include <string>

#include "cli/Cli.h"

namespace kelvoctl {

struct DiffOptions {
    bool json = false;
    bool secrets = false;
    bool all = false; // also ImageSum, reserved and spare bytes
    // For people: the pages' words in this language (1 Chinese, 0 English) instead of
    // paths; -1 keeps the paths scripts read.
    int captions = -1;
};

// The differing fields of two whole files of one kind: 'name<TAB>a<TAB>b' lines, or a
// JSON array of {field, offset, size, a, b}. Empty (or "[]") when they agree. With
// captions: 'page / caption<TAB>a<TAB>b' in the pages' shown texts, and JSON gains
// "page" and "caption".
std::string DiffText(kelvo::PresetKind kind, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                     DiffOptions options);

// ExitOk when the files agree in the fields DiffText lists, ExitDiffers otherwise.
int DiffStatus(kelvo::PresetKind kind, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, DiffOptions options);

// True when --port or --usb is on the command line (the parser has the link options).
bool LinkOptionGiven(const QCommandLineParser& parser);

// 'diff FILE --port P': reads the processor back (a bank file: its stored modes too) and
// prints DiffText(file, processor). Sends nothing but the read-back.
int DeviceDiff(const QCommandLineParser& parser, const Command& command, const QString& path, DiffOptions options);

class DeviceSession;
// 'restore FILE --dry-run' once connected: what the restore would change on the
// processor, as DiffText(processor now, processor after). Writes nothing to the
// processor and closes the session.
int DryRunRestore(DeviceSession& session, const PresetFile& file, DiffOptions options);

} // namespace kelvoctl
