#pragma once
// 'kelvoctl eq import' and 'kelvoctl eq export': filter-set text onto and from a channel.
#include <vector>

#include "cli/Cli.h"

namespace kelvoctl {

std::vector<Command> EqCommands();

} // namespace kelvoctl
