#pragma once
// The simulated processor behind --demo (and the benchmark), in this process: served on a
// loopback TCP port of its own, so the service reaches it through the same network line
// as a device server in front of a rack unit.
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

#include "sim/SimProcessor.h"
#include "sim/TcpServer.h"

namespace kelvo::serve {

class DemoProcessor {
public:
    DemoProcessor();
    ~DemoProcessor();
    DemoProcessor(const DemoProcessor&) = delete;
    DemoProcessor& operator=(const DemoProcessor&) = delete;

    // Starts serving; `port` is what --port would name ("tcp://127.0.0.1:N"). False with
    // the reason in error.
    bool Start(QString& port, QString& error);

private:
    kelvo::sim::SimProcessor sim_;
    kelvo::sim::TcpServer server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kelvo::serve
