#include "sim/StopSignal.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kelvo::sim {

namespace {
std::atomic<bool> g_stop{false};

BOOL WINAPI OnConsoleEvent(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        g_stop = true;
        // Closing the window ends the process when this returns: give the serve loop
        // its turn to close the port first.
        if (type == CTRL_CLOSE_EVENT || type == CTRL_SHUTDOWN_EVENT)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return TRUE;
    default:
        return FALSE;
    }
}
} // namespace

void InstallStopHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() { return g_stop; }

} // namespace kelvo::sim
