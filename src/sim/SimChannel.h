#pragma once
// An in-process byte line to a simulated processor: what the console writes goes in, what
// the processor has answered by now comes out. Used by the console's demo mode and by link
// tests in place of a port.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "sim/SimProcessor.h"

namespace kelvo::sim {

class SimChannel {
public:
    using Clock = std::function<Micros()>;
    // Microseconds of a steady clock since the moment it was made.
    static Clock SteadyClock();

    explicit SimChannel(std::shared_ptr<SimProcessor> processor = std::make_shared<SimProcessor>(),
                        Clock clock = SteadyClock());

    // Everything is accepted (a line does not refuse bytes); returns n.
    std::size_t Write(const std::uint8_t* bytes, std::size_t n);
    // The reply bytes due by now, at most max.
    std::size_t Read(std::uint8_t* out, std::size_t max);
    std::size_t Available();
    // Blocks until a byte is due or the timeout (real time) has passed; true when readable.
    // Meant for the steady clock: with a clock that does not move it only waits out the
    // timeout.
    bool WaitReadable(Micros timeout);
    bool Present();

    SimProcessor& Processor() { return *processor_; }

private:
    std::shared_ptr<SimProcessor> processor_;
    Clock clock_;
    std::mutex mutex_;
    std::condition_variable written_;
    unsigned writes_ = 0;
};

} // namespace kelvo::sim
