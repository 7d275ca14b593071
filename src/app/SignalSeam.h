#pragma once
// Asking the console to quit from outside ends it whatever is open (a message box, a file
// dialog, the transfer notice): every event loop ends, main unwinds, and the window stops
// its links in order on the way out. SIGINT/SIGTERM on POSIX (a second one ends the
// process at once), Ctrl+C, Ctrl+Break, closing the console window and log-off on Windows.
class QObject;

namespace kelvo {

// Installs the handlers; what they need to live lives as long as context.
void QuitOnSignals(QObject* context);

} // namespace kelvo
