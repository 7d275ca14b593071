#pragma once
// SIGINT and SIGTERM end the console whatever is open: a message box, a file dialog, the
// transfer notice. Every event loop ends, main unwinds, and the window stops its links in
// order on the way out. A second signal while that runs ends the process at once.
class QObject;

namespace kelvo {

// Installs the handlers; the notifier lives as long as context. Once per process.
void QuitOnSignals(QObject* context);

} // namespace kelvo
