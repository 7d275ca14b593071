#include "app/SignalSeam.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace kelvo {

namespace {
// Runs on a thread the system starts: hand the quit to the event loop and wait a little,
// since returning from a close or log-off event ends the process.
BOOL WINAPI OnConsoleEvent(DWORD type)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return FALSE;
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        Sleep(2000);
        return TRUE;
    default:
        return FALSE;
    }
}
} // namespace

void QuitOnSignals(QObject*)
{
    // Only a console the program was started from delivers these; a GUI start has none.
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

} // namespace kelvo
