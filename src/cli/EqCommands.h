#pragma once
// 'kelvoctl eq import' and 'kelvoctl eq export': filter-set text onto and from a channel.
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

#include "model/Records.h"

#include "cli/Cli.h"

namespace kelvoctl {

std::vector<Command> EqCommands();

// Shared by 'eq import' and 'eq fit'.
int RunEqFit(const QStringList& args);
std::string EqBandText(const kelvo::EqBand& b);
std::string EqBandJson(const kelvo::EqBand& b);
std::string EqJsonNumber(double v);
// The one place 'eq' commands save a file: whole or not at all.
int EqWriteFile(const QString& path, const std::vector<std::uint8_t>& bytes);

} // namespace kelvoctl
