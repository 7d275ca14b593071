// Windows has no pseudo-terminals: kelvo-sim serves over TCP there (--tcp), and the
// console's demo mode uses its in-process channel.
#include "sim/PtyServer.h"

namespace kelvo::sim {

PtyServer::PtyServer(SimProcessor& sim) : sim_(sim) {}

PtyServer::~PtyServer() { Close(); }

bool PtyServer::Open(std::string& error)
{
    error = "pseudo-terminals are not available on this platform; serve with --tcp HOST:PORT";
    return false;
}

int PtyServer::Run(const std::function<bool()>&) { return 1; }

void PtyServer::Close() {}

bool PtyServer::Pump(Micros) { return false; }

} // namespace kelvo::sim
