#pragma once
// 'kelvoctl schedule check FILE' and 'kelvoctl schedule next FILE --at DATETIME': a
// room's schedule read and tried out without a service.
#include <vector>

#include "cli/Cli.h"

namespace kelvoctl {

std::vector<Command> ScheduleCommands();

} // namespace kelvoctl
