#pragma once
// The line a test serves its simulated processor on: a pty where there are ptys, a
// loopback TCP port where there are none (Windows) or when KELVO_TEST_SIM_OVER_TCP is set.
// Path() is what the console's --port and its serial link open either way.
#include <functional>
#include <string>

#include "sim/SimProcessor.h"

#if defined(_WIN32) || defined(KELVO_TEST_SIM_OVER_TCP)
#include "sim/TcpServer.h"
#define KELVO_TEST_LINE_IS_TCP 1
#else
#include "sim/PtyServer.h"
#endif

namespace kelvo::test {

#ifdef KELVO_TEST_LINE_IS_TCP
class SimLineServer {
public:
    explicit SimLineServer(sim::SimProcessor& processor) : server_(processor) {}
    bool Open(std::string& error)
    {
        if (!server_.Listen("127.0.0.1", 0, error))
            return false;
        path_ = "tcp://" + server_.Address();
        return true;
    }
    const std::string& Path() const { return path_; }
    int Run(const std::function<bool()>& stop) { return server_.Run(stop); }
    void Close() { server_.Close(); }

private:
    sim::TcpServer server_;
    std::string path_;
};
#else
using SimLineServer = sim::PtyServer;
#endif

} // namespace kelvo::test
