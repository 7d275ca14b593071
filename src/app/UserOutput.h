#pragma once
// Text for the user of a program that may have no terminal: kelvo is a GUI program on
// Windows, where --help and --version would otherwise print nowhere. There they go to
// the console it was started from, or into a message box; elsewhere to stdout/stderr.
#include <QString>

namespace kelvo {

// `error`: a fault (stderr, or a box with an error icon).
void TellUser(const QString& text, bool error);

} // namespace kelvo
