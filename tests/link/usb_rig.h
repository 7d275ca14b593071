#pragma once
// The USB worker against the simulator behind a fake bridge, with a recorder as the window.
#include <cstring>
#include <memory>

#include "fake_hid.h"
#include "link/UsbPort.h"
#include "link_harness.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/SyncEngine.h"

namespace kelvo::test {

struct UsbRig {
    explicit UsbRig(sim::SimFaults faults = {}, UsbTiming timing = {})
        : processor(std::make_shared<sim::SimProcessor>(sim::DefaultSimMemory(), std::move(faults))),
          hid(FakeHid::WithSimulator(processor)), port(st, hid, timing)
    {
        st.Sink = &sink;
        st.LinkKind = LinkUsb;
        processor->SetFrameObserver([this](const std::uint8_t* f, std::size_t n, bool good, sim::Micros) {
            std::lock_guard lock(framesMutex_);
            frames_.push_back({Bytes(f, f + n), good});
        });
    }
    ~UsbRig() { port.Close(); }

    // Opens the link as a new connection does: shadows aligned, then the first request.
    void Connect(bool permissionQuery = true)
    {
        ASSERT_EQ(port.Open(&sink, "/dev/hidraw0"), 1) << port.LastError().toStdString();
        {
            std::lock_guard lock(st.ImageLock);
            SyncShadowsFromEdit(st, 1);
            if (permissionQuery)
                QueueRequest(st, code::StorePermission, 0);
        }
        ASSERT_EQ(port.Start(), 1);
    }

    struct Seen {
        Bytes bytes;
        bool good;
    };
    std::vector<Seen> Frames() const
    {
        std::lock_guard lock(framesMutex_);
        return frames_;
    }
    // Waits for a complete frame with this code (and index, when given) at the simulator.
    bool WaitFrame(std::uint8_t c, Ms timeout, int index = -1) const
    {
        return Eventually(
            [&] {
                for (const Seen& s : Frames())
                    if (s.bytes.size() > 5 && s.bytes[4] == c && (index < 0 || s.bytes[5] == index))
                        return true;
                return false;
            },
            timeout);
    }

    std::shared_ptr<sim::SimProcessor> processor;
    std::shared_ptr<FakeHid> hid;
    DeviceState st;
    Recorder sink;
    CUsbPort port;

private:
    mutable std::mutex framesMutex_;
    std::vector<Seen> frames_;
};

template <typename T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace kelvo::test
