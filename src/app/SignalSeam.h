#pragma once
// Asking the console to quit from outside ends the event loop like closing the window, so
// the links stop and the window goes away in order: SIGINT/SIGTERM on POSIX, Ctrl+C,
// Ctrl+Break, closing the console window and log-off on Windows.
class QObject;

namespace kelvo {

// Installs the handlers; what they need to live lives as long as context.
void QuitOnSignals(QObject* context);

} // namespace kelvo
