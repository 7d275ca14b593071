#pragma once
#include <vector>

#include "cli/Cli.h"

namespace kelvoctl {

std::vector<Command> HistoryCommands();

} // namespace kelvoctl
