#pragma once
// A HID transport with fake bridge devices. A device may have the simulated processor
// behind it: the data bytes of every output report go to the simulator on the steady clock,
// and what it answers comes back as 32-byte input reports. Every report the console writes
// is checked against the chip's framing here, independently of the bridge layer's code.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/HidTransport.h"
#include "sim/SimChannel.h"
#include "sim/SimProcessor.h"

namespace kelvo::test {

struct FakeHidDevice {
    HidDeviceInfo info;
    bool permissionDenied = false;
    std::shared_ptr<sim::SimProcessor> processor; // null: a device with nothing behind it
};

class FakeHid : public HidTransport {
public:
    struct Written {
        std::vector<std::uint8_t> report; // as handed over, report ID first
    };

    explicit FakeHid(std::vector<FakeHidDevice> devices = {}) : devices_(std::move(devices)) {}

    // One bridge at /dev/hidraw0 with the simulator behind it.
    static std::shared_ptr<FakeHid> WithSimulator(std::shared_ptr<sim::SimProcessor> processor)
    {
        return std::make_shared<FakeHid>(std::vector<FakeHidDevice>{
            {{"/dev/hidraw0", 0x1A86, 0xE010, 0x0100}, false, std::move(processor)}});
    }

    std::vector<HidDeviceInfo> Enumerate(std::uint16_t vendorId) override
    {
        std::lock_guard lock(mutex_);
        std::vector<HidDeviceInfo> out;
        for (const auto& d : devices_)
            if (!unplugged_.count(d.info.path) && (vendorId == 0 || d.info.vendorId == vendorId))
                out.push_back(d.info);
        return out;
    }

    int Open(const std::string& path, HidOpenError& error, QString& text) override
    {
        std::lock_guard lock(mutex_);
        ++opens_;
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            const auto& d = devices_[i];
            if (d.info.path != path || unplugged_.count(path))
                continue; // names are case-sensitive, as on Linux
            if (d.permissionDenied) {
                error = HidOpenError::Permission;
                text = HidPermissionText(QString::fromStdString(path));
                return -1;
            }
            error = HidOpenError::None;
            const int id = next_++;
            open_[id] = i;
            return id;
        }
        error = HidOpenError::NotFound;
        text = QStringLiteral("The USB bridge %1 is not present.").arg(QString::fromStdString(path));
        return -1;
    }

    bool Info(int device, HidDeviceInfo& info) override
    {
        std::lock_guard lock(mutex_);
        const FakeHidDevice* d = FindLocked(device);
        if (!d || GoneLocked(*d))
            return false;
        info = d->info;
        return true;
    }

    int Write(int device, const std::uint8_t* report, std::size_t n) override
    {
        std::lock_guard lock(mutex_);
        const FakeHidDevice* d = FindLocked(device);
        if (!d || GoneLocked(*d))
            return -1;
        if (failWrite_ && ++writeCalls_ == failWrite_)
            return -1; // a transient failure: nothing reached the chip
        written_.push_back({std::vector<std::uint8_t>(report, report + n)});
        if (unplugAfterWrites_ && written_.size() >= unplugAfterWrites_)
            unplugged_[d->info.path] = true; // this write still went through
        // The chip takes 32-byte reports behind report ID 0, count first, at most 31 bytes.
        if (n != 33 || report[0] != 0x00 || report[1] > 31) {
            ++badReports_;
            return -1;
        }
        if (d->processor)
            d->processor->Receive(report + 2, report[1], clock_());
        return static_cast<int>(n);
    }

    int SendFeature(int device, const std::uint8_t* report, std::size_t n) override
    {
        std::lock_guard lock(mutex_);
        if (!FindLocked(device))
            return -1;
        features_.emplace_back(report, report + n);
        return static_cast<int>(n);
    }

    int Read(int device, std::uint8_t* out, std::size_t max, int timeoutMs) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                const FakeHidDevice* d = FindLocked(device);
                if (!d || GoneLocked(*d))
                    return -1;
                if (!inject_.empty()) {
                    const std::vector<std::uint8_t> r = std::move(inject_.front());
                    inject_.pop_front();
                    const std::size_t n = std::min(max, r.size());
                    std::copy_n(r.begin(), n, out);
                    return static_cast<int>(n);
                }
                if (d->processor && max >= 32) {
                    std::uint8_t data[31];
                    const std::size_t n = d->processor->Transmit(data, sizeof data, clock_());
                    if (n > 0) {
                        std::fill(out, out + 32, std::uint8_t{0});
                        out[0] = static_cast<std::uint8_t>(n);
                        std::copy_n(data, n, out + 1);
                        return 32;
                    }
                }
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void Close(int device) override
    {
        std::lock_guard lock(mutex_);
        open_.erase(device);
    }

    // Raw input reports delivered before anything the simulator says.
    void Inject(std::vector<std::uint8_t> report)
    {
        std::lock_guard lock(mutex_);
        inject_.push_back(std::move(report));
    }
    // The device disappears: reads and writes fail, it is no longer listed.
    void Unplug(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        unplugged_[path] = true;
    }

    // An unplugged device is there again.
    void Replug(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        unplugged_.erase(path);
    }

    // Every device disappears once this many reports have been written in all.
    void UnplugAfterWrites(std::size_t n)
    {
        std::lock_guard lock(mutex_);
        unplugAfterWrites_ = n;
    }

    // The n-th write from now on (1-based) fails once.
    void FailWrite(std::size_t n)
    {
        std::lock_guard lock(mutex_);
        failWrite_ = n;
        writeCalls_ = 0;
    }

    std::vector<Written> Writes() const
    {
        std::lock_guard lock(mutex_);
        return written_;
    }
    std::vector<std::vector<std::uint8_t>> Features() const
    {
        std::lock_guard lock(mutex_);
        return features_;
    }
    int BadReports() const
    {
        std::lock_guard lock(mutex_);
        return badReports_;
    }
    std::size_t OpenCount() const
    {
        std::lock_guard lock(mutex_);
        return open_.size();
    }

private:
    const FakeHidDevice* FindLocked(int device) const
    {
        auto it = open_.find(device);
        return it == open_.end() ? nullptr : &devices_[it->second];
    }
    bool GoneLocked(const FakeHidDevice& d) const
    {
        return unplugged_.count(d.info.path) || (d.processor && !d.processor->Present(clock_()));
    }

    mutable std::mutex mutex_;
    std::vector<FakeHidDevice> devices_;
    std::map<int, std::size_t> open_;
    std::map<std::string, bool> unplugged_;
    int next_ = 10;
    int opens_ = 0;
    std::deque<std::vector<std::uint8_t>> inject_;
    std::vector<Written> written_;
    std::vector<std::vector<std::uint8_t>> features_;
    int badReports_ = 0;
    std::size_t unplugAfterWrites_ = 0;
    std::size_t failWrite_ = 0, writeCalls_ = 0;
    sim::SimChannel::Clock clock_ = sim::SimChannel::SteadyClock();
};

} // namespace kelvo::test
