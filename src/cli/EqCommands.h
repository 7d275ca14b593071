#pragma once
// 'kelvoctl eq import' and 'kelvoctl eq export': filter-set text onto and from a channel.
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Records.h"

#include "cli/Cli.h"
#include "cli/EqChannel.h"

namespace kelvoctl {

std::vector<Command> EqCommands();

// Shared by 'eq import' and 'eq fit'.
int RunEqFit(const QStringList& args);
std::string EqBandText(const kelvo::EqBand& b);
std::string EqBandJson(const kelvo::EqBand& b);
std::string EqJsonNumber(double v);
// The one place 'eq' commands save a file: whole or not at all.
int EqWriteFile(const QString& path, const std::vector<std::uint8_t>& bytes);

// A mode file opened for '--into': decoded, with the channel's records in its image.
struct ModeFileChannel {
    PresetFile file;
    kelvo::SystemBlock sys{};
    std::unique_ptr<kelvo::ParamImage> img;
    ChannelRecords ch;
};
// ExitOk, or the exit status after a message naming the command (a bank file, an
// unreadable file, a channel the image cannot resolve).
int OpenModeFileChannel(const QString& path, const Channel& channel, const QString& command, ModeFileChannel& out);

} // namespace kelvoctl
