#pragma once
// Reads one line from stdin for --add-user: the PIN, without echo on a terminal.
#include <QByteArray>

namespace kelvo::serve {

// False when stdin ended before a line; the line end is not part of the PIN.
bool ReadPinLine(QByteArray& pin);

} // namespace kelvo::serve
