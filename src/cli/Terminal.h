#pragma once
// Whether a stream is an interactive terminal that understands the progress bar's
// carriage return and erase-line sequence.
#include <cstdio>

namespace kelvoctl {

bool IsTerminal(std::FILE* stream);

} // namespace kelvoctl
