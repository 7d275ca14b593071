#include "sim/SimChannel.h"

#include <algorithm>
#include <chrono>

namespace kelvo::sim {

SimChannel::Clock SimChannel::SteadyClock()
{
    const auto epoch = std::chrono::steady_clock::now();
    return [epoch] { return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - epoch); };
}

SimChannel::SimChannel(std::shared_ptr<SimProcessor> processor, Clock clock)
    : processor_(std::move(processor)), clock_(std::move(clock))
{
}

std::size_t SimChannel::Write(const std::uint8_t* bytes, std::size_t n)
{
    processor_->Receive(bytes, n, clock_());
    {
        std::lock_guard lock(mutex_);
        ++writes_;
    }
    written_.notify_all(); // a reader may now have a nearer reply to wait for
    return n;
}

std::size_t SimChannel::Read(std::uint8_t* out, std::size_t max) { return processor_->Transmit(out, max, clock_()); }

std::size_t SimChannel::Available() { return processor_->DueCount(clock_()); }

bool SimChannel::Present() { return processor_->Present(clock_()); }

bool SimChannel::WaitReadable(Micros timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        const Micros now = clock_();
        if (processor_->DueCount(now) > 0)
            return true;
        const auto real = std::chrono::steady_clock::now();
        if (real >= deadline)
            return false;
        auto wake = deadline;
        if (const auto due = processor_->NextDue(); due && *due > now)
            wake = std::min(wake, real + (*due - now));
        const unsigned seen = writes_;
        written_.wait_until(lock, wake, [&] { return writes_ != seen; });
    }
}

} // namespace kelvo::sim
