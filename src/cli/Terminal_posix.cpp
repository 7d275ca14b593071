#include "cli/Terminal.h"

#include <unistd.h>

namespace kelvoctl {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

} // namespace kelvoctl
