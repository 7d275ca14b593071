#pragma once
// The simulated processor served on a pseudo-terminal of its own from a thread of the
// test, for the window's real serial port.
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

#include "model/Codecs.h"
#include "sim_line_server.h"
#include "sim/SimProcessor.h"

namespace kelvo {

// A simulator served on its own pty until it goes away.
class PtyProcessor {
public:
    explicit PtyProcessor(const char* modeName, sim::SimFaults faults = {})
        : proc_(Memory(modeName), std::move(faults)), server_(proc_)
    {
        std::string error;
        if (!server_.Open(error))
            qFatal("pty: %s", error.c_str());
        thread_ = std::thread([this] { server_.Run([this] { return stop_.load(); }); });
    }
    ~PtyProcessor() { GoAway(); }
    // The pty closes, as when the adapter is unplugged.
    void GoAway()
    {
        if (!thread_.joinable())
            return;
        stop_ = true;
        thread_.join();
        server_.Close();
    }
    QString Path() const { return QString::fromStdString(server_.Path()); }
    unsigned Frames() { return proc_.Stats().framesReceived; }

private:
    static sim::SimMemory Memory(const char* modeName)
    {
        sim::SimMemory m = sim::DefaultSimMemory();
        StringToFixedText(modeName, kModeNameSize, m.Image.ModeName);
        return m;
    }
    sim::SimProcessor proc_;
    test::SimLineServer server_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

} // namespace kelvo
