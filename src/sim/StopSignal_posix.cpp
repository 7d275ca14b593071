#include "sim/StopSignal.h"

#include <csignal>

namespace kelvo::sim {

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnStopSignal(int) { g_stop = 1; }
} // namespace

void InstallStopHandlers()
{
    // No SA_RESTART: the serve loop's wait returns at once and sees the flag.
    struct sigaction sa{};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A console that hangs up must not kill the simulator.
    std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return g_stop != 0; }

} // namespace kelvo::sim
