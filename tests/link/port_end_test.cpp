// A port is destroyed within bound whatever its worker is waiting for: a reply that never
// comes on a pseudo-terminal nobody writes to, a bridge read or write the system holds up.
// What is left behind ends by itself later, closes its device and reaches nobody.
#include <algorithm>
#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "fake_hid.h"
#include "link/SerialPort.h"
#include "link/UsbPort.h"
#include "link_harness.h"
#include "model/Frames.h"
#include "model/SyncEngine.h"

namespace kelvo::test {
namespace {

// A bridge whose reads or writes are held up until released, as a device that stops
// answering the system. A hold gives up on its own after a long while, so that a
// destructor that waits for it fails the test instead of hanging it.
class HeldHid : public FakeHid {
public:
    enum class Hold { Read, Write };
    HeldHid(std::shared_ptr<sim::SimProcessor> processor, Hold hold)
        : FakeHid({{{"/dev/hidraw0", 0x1A86, 0xE010, 0x0100}, false, std::move(processor)}}), hold_(hold)
    {
    }
    int Read(int device, std::uint8_t* out, std::size_t max, int timeoutMs) override
    {
        if (hold_ == Hold::Read)
            Wait();
        return FakeHid::Read(device, out, max, timeoutMs);
    }
    int Write(int device, const std::uint8_t* report, std::size_t n) override
    {
        if (hold_ == Hold::Write)
            Wait();
        return FakeHid::Write(device, report, n);
    }
    bool Held() const { return Eventually([&] { return inside_.load(); }, 10s); }
    bool StillHeld() const { return inside_; }
    void Release() { release_.set_value(); }

private:
    void Wait()
    {
        inside_ = true;
        gate_.wait_for(20s);
        inside_ = false;
    }
    const Hold hold_;
    std::promise<void> release_;
    std::shared_future<void> gate_ = release_.get_future().share();
    std::atomic<bool> inside_{false};
};

struct UsbEndCase {
    const char* name;
    HeldHid::Hold hold;
};

void PrintTo(const UsbEndCase& c, std::ostream* os) { *os << c.name; }

class UsbPortEnd : public testing::TestWithParam<UsbEndCase> {};

TEST_P(UsbPortEnd, IsBoundedAndWhatIsLeftBehindClosesTheDeviceAndPostsNothing)
{
    auto processor = std::make_shared<sim::SimProcessor>(sim::DefaultSimMemory(), sim::SimFaults{});
    auto hid = std::make_shared<HeldHid>(processor, GetParam().hold);
    DeviceState st;
    Recorder sink;
    st.Sink = &sink;
    st.LinkKind = LinkUsb;
    UsbTiming timing;
    timing.turnPause = 5;
    timing.closePause = 0;
    timing.joinTimeout = 100;
    auto port = std::make_unique<CUsbPort>(st, hid, timing);
    ASSERT_EQ(port->Open(&sink, "/dev/hidraw0"), 1);
    {
        std::lock_guard lock(st.ImageLock);
        SyncShadowsFromEdit(st, 1);
        QueueRequest(st, code::StorePermission, 0);
    }
    ASSERT_EQ(port->Start(), 1);
    ASSERT_TRUE(hid->Held());

    port.reset();
    EXPECT_TRUE(hid->StillHeld()) << "the destructor waited for the held call";
    EXPECT_EQ(hid->OpenCount(), 1u) << "the device was closed under a call still using it";

    hid->Release();
    ASSERT_TRUE(Eventually([&] { return hid.use_count() == 1; }, 10s)) << "what was left behind never ended";
    EXPECT_EQ(hid->OpenCount(), 0u) << "the device was left open";
    EXPECT_TRUE(sink.Messages().empty()) << "a port given up on still posted";
    EXPECT_TRUE(sink.Progress().empty());
}

INSTANTIATE_TEST_SUITE_P(Held, UsbPortEnd,
                         testing::Values(UsbEndCase{"Read", HeldHid::Hold::Read}, UsbEndCase{"Write", HeldHid::Hold::Write}),
                         [](const testing::TestParamInfo<UsbEndCase>& i) { return std::string(i.param.name); });

TEST(SerialPortEnd, AWorkerWaitingForAReplyOnASilentPtyEndsWithTheDestructor)
{
    sim::SimFaults silent;
    silent.silent = true;
    PtySim sim(silent);
    DeviceState st;
    Recorder sink;
    st.Sink = &sink;
    st.LinkKind = LinkCom;
    // Waits far longer than any test: only a wait that wakes on the stop lets it end.
    SerialTiming timing;
    timing.replyWait = timing.bulkReplyWait = timing.idleWait = 600000;
    auto port = std::make_unique<CSerialPort>(st, timing);
    ASSERT_EQ(port->Open(&sink, sim.Path(), 115200, 'N', 8, 1, EV_RXCHAR, 4096), 1);
    {
        std::lock_guard lock(st.ImageLock);
        SyncShadowsFromEdit(st, 1);
        QueueRequest(st, code::StorePermission, 0);
    }
    ASSERT_EQ(port->Start(), 1);
    ASSERT_TRUE(Eventually([&] { return !sim.Frames().empty(); }, 5s)) << "the frame never reached the pty";

    port.reset();
    EXPECT_EQ(sink.Count(WM_LINK_FAILED), 0u) << "it gave up on the reply instead of stopping";
}

// A line that opens and then holds up the first wait for reply bytes until released, as a
// driver that stops answering; what it saw of its own end is kept where the test reads it.
class StuckLine : public SerialLine {
public:
    struct Seen {
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        std::atomic<bool> inside{false};
        std::atomic<bool> closed{false};
        std::atomic<bool> destroyed{false};
    };
    explicit StuckLine(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
    ~StuckLine() override { seen_->destroyed = true; }
    bool Open(const QString&, QString&) override { return true; }
    std::vector<Failure> Configure(int, const LineSettings&, int) override { return {}; }
    std::size_t Waiting() override { return held_ ? 1 : 0; } // a late "reply" once released
    void WaitReadable(int) override
    {
        if (held_)
            return;
        seen_->inside = true;
        seen_->gate.wait_for(20s);
        held_ = true;
        seen_->inside = false;
    }
    std::int64_t Read(std::uint8_t* out, std::size_t max) override
    {
        std::fill_n(out, std::min<std::size_t>(max, 1), std::uint8_t{0x55});
        return max ? 1 : 0;
    }
    WriteResult Write(const std::uint8_t*, std::size_t, int) override { return WriteResult::Ok; }
    void ClearInput() override {}
    void ClearError() override {}
    bool Gone() override { return false; }
    QString ErrorText() override { return {}; }
    void Close() override { seen_->closed = true; }

private:
    std::shared_ptr<Seen> seen_;
    bool held_ = false;
};

TEST(SerialPortEnd, AWorkerStuckInALineCallIsLeftBehindAndReachesNobody)
{
    auto seen = std::make_shared<StuckLine::Seen>();
    DeviceState st;
    Recorder sink;
    st.Sink = &sink;
    st.LinkKind = LinkCom;
    SerialTiming timing;
    timing.joinTimeout = 100;
    std::atomic<int> taps{0};
    auto port = std::make_unique<CSerialPort>(st, timing, [seen] { return std::make_unique<StuckLine>(seen); });
    port->SetFrameTap([&taps](bool, const std::uint8_t*, std::size_t) { ++taps; });
    ASSERT_EQ(port->Open(&sink, QStringLiteral("stuck"), 115200, 'N', 8, 1, EV_RXCHAR, 4096), 1);
    ASSERT_EQ(port->Start(), 1);
    ASSERT_TRUE(Eventually([&] { return seen->inside.load(); }, 10s));
    const int tapsBefore = taps.load();

    port.reset();
    EXPECT_TRUE(seen->inside) << "the destructor waited for the stuck call";

    seen->release.set_value();
    ASSERT_TRUE(Eventually([&] { return seen->destroyed.load(); }, 10s)) << "the worker left behind never ended";
    EXPECT_TRUE(seen->closed) << "the line was not closed";
    EXPECT_EQ(taps, tapsBefore) << "the late bytes reached the tap of a port given up on";
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_TRUE(sink.Boxes().empty());
}

} // namespace
} // namespace kelvo::test
