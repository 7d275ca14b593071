// The USB worker against a misbehaving processor and a bridge that goes away. After every
// fault the console side must be in a defined state: one failure message at most, the
// worker ended, the device closable at once, nothing half-applied.
#include <gtest/gtest.h>

#include <chrono>

#include "usb_rig.h"
#include "sim_faults.h"

namespace kelvo::test {
namespace {

using Clock = std::chrono::steady_clock;

struct FaultCase {
    const char* name;
    sim::SimFaults faults;
    std::uint8_t request; // 127 as a new connection starts, or 129 (system block)
    bool fails;
    Ms minTime = 0ms, maxTime = 0ms; // from the request reaching the processor to the failure
};

class UsbFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(UsbFaults, EndInADefinedState)
{
    const FaultCase& c = GetParam();
    UsbRig rig(c.faults);
    ASSERT_EQ(rig.port.Open(&rig.sink, "/dev/hidraw0"), 1);
    SystemBlock before{};
    {
        std::lock_guard lock(rig.st.ImageLock);
        SyncShadowsFromEdit(rig.st, 1);
        QueueRequest(rig.st, c.request, 0);
        before = rig.st.System;
    }
    ASSERT_EQ(rig.port.Start(), 1);
    ASSERT_TRUE(rig.WaitFrame(c.request, 3000ms));
    const auto sent = Clock::now();
    const unsigned answered = c.request == code::StorePermission ? WM_PERMISSION_READ : WM_SYSTEM_READ;

    if (!c.fails) {
        ASSERT_TRUE(rig.sink.WaitFor(answered, 5000ms)) << "the reply was not accepted";
        EXPECT_EQ(rig.sink.Count(WM_LINK_FAILED), 0u);
        if (c.request == code::SystemBlock) {
            std::lock_guard lock(rig.st.ImageLock);
            EXPECT_TRUE(SameBytes(rig.st.System, rig.processor->Snapshot().System));
        }
        ASSERT_TRUE(rig.WaitFrame(code::MeterA, 3000ms)) << "the exchange goes on";
        return;
    }

    ASSERT_TRUE(rig.sink.WaitFor(WM_LINK_FAILED, 6000ms));
    const auto failedAfter = Clock::now() - sent;
    EXPECT_GE(failedAfter, c.minTime);
    EXPECT_LE(failedAfter, c.maxTime);
    const auto messages = rig.sink.Messages();
    const auto failed = std::find_if(messages.begin(), messages.end(), [](const Posted& m) { return m.msg == WM_LINK_FAILED; });
    EXPECT_EQ(failed->Failure().kind, LinkUsb);
    EXPECT_EQ(failed->Failure().permissionQuery, c.request == code::StorePermission ? 1 : 0);

    EXPECT_TRUE(Eventually([&] { return !rig.port.IsRunning(); }, 1000ms)) << "the worker ends itself";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rig.sink.Count(WM_LINK_FAILED), 1u);
    EXPECT_EQ(rig.sink.Count(answered), 0u);
    std::size_t writesOfRequest = 0;
    for (const auto& f : rig.Frames())
        writesOfRequest += f.bytes[4] == c.request;
    EXPECT_EQ(writesOfRequest, 1u) << "an unanswered frame is not written again";
    {
        std::lock_guard lock(rig.st.ImageLock);
        EXPECT_TRUE(SameBytes(rig.st.System, before)) << "nothing of a bad reply is applied";
    }
    const auto closeAt = Clock::now();
    rig.port.Close();
    EXPECT_LT(Clock::now() - closeAt, 1000ms);
    EXPECT_EQ(rig.hid->OpenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Usb, UsbFaults,
    testing::Values(
        // About 1.5 s of empty looks (sixteen, fifteen pauses of 100 ms) after the write's turn.
        FaultCase{"SilentFirstQuery", Silent(), code::StorePermission, true, 1400ms, 2300ms},
        FaultCase{"SilentLater", Silent(), code::SystemBlock, true, 1400ms, 2300ms},
        FaultCase{"Refused", Refuse(code::StorePermission), code::StorePermission, true, 1400ms, 2300ms},
        FaultCase{"Corrupted", Corrupt(code::SystemBlock), code::SystemBlock, true, 1400ms, 2300ms},
        FaultCase{"SplitInSmallPieces", Split(5, sim::Micros{40000}), code::SystemBlock, false},
        FaultCase{"SplitWithLongGaps", Split(31, sim::Micros{700000}), code::SystemBlock, false},
        FaultCase{"GarbageFirst", Garbage(40) /* more than one input report */, code::SystemBlock, false},
        FaultCase{"LateButInTime", Late(sim::Micros{1100000}), code::StorePermission, false}),
    [](const testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

// What the console holds when the bridge goes away in the middle of a read-back.
struct VanishCase {
    const char* name;
    std::size_t unplugAfterWrites; // 0: the processor side goes (reads fail first)
    unsigned vanishAfterFrames;
};

class UsbVanish : public testing::TestWithParam<VanishCase> {};

TEST_P(UsbVanish, OneFailureNoHang)
{
    const VanishCase& c = GetParam();
    sim::SimFaults faults;
    if (c.vanishAfterFrames)
        faults.vanishAfter = c.vanishAfterFrames;
    UsbRig rig(faults);
    if (c.unplugAfterWrites)
        rig.hid->UnplugAfterWrites(c.unplugAfterWrites);
    const ParamImage before = rig.st.Image;
    ASSERT_EQ(rig.port.Open(&rig.sink, "/dev/hidraw0"), 1);
    {
        std::lock_guard lock(rig.st.ImageLock);
        SyncShadowsFromEdit(rig.st, 1);
        QueueRequest(rig.st, code::StorePermission, 0);
        QueueRequest(rig.st, code::SystemBlock, 0);
        QueueRequest(rig.st, code::WriteImage, 5); // 21 long frames: a write is likely under way
    }
    ASSERT_EQ(rig.port.Start(), 1);
    ASSERT_TRUE(rig.sink.WaitFor(WM_LINK_FAILED, 10000ms)) << "a vanished bridge must end the link";
    EXPECT_TRUE(Eventually([&] { return !rig.port.IsRunning(); }, 1000ms));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rig.sink.Count(WM_LINK_FAILED), 1u);
    EXPECT_FALSE(rig.port.IsPresent());
    const auto failed = rig.sink.Messages();
    for (const Posted& m : failed)
        if (m.msg == WM_LINK_FAILED) {
            EXPECT_EQ(m.Failure().kind, LinkUsb);
            EXPECT_EQ(m.Failure().permissionQuery, 0) << "the first query was answered";
        }
    {
        std::lock_guard lock(rig.st.ImageLock);
        EXPECT_TRUE(SameBytes(rig.st.Image, before)) << "the image was never read back, so it is unchanged";
        EXPECT_FALSE(rig.st.Queue.IsEmpty()) << "frames still queued stay queued";
    }
    const auto closeAt = Clock::now();
    rig.port.Close();
    EXPECT_LT(Clock::now() - closeAt, 1000ms);
    EXPECT_FALSE(rig.port.IsOpen());
    EXPECT_EQ(rig.hid->OpenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Usb, UsbVanish,
                         testing::Values(VanishCase{"UnpluggedWhileWriting", 30, 0},
                                         VanishCase{"GoneWhileAwaitingAReply", 0, 2}),
                         [](const testing::TestParamInfo<VanishCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace kelvo::test
