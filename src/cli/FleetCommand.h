#pragma once
// 'kelvoctl fleet': one device command over every room of a venue, rooms in parallel.
#include <vector>

#include "cli/Cli.h"
#include "cli/FleetRooms.h"

namespace kelvoctl {

// The fleet command and the history command that goes with it.
std::vector<Command> FleetCommands();

} // namespace kelvoctl
