// A reply that comes in after the COM link gave up waiting, but before it wrote the frame
// again, answers the frame: it is taken, not thrown away, and the frame is not written twice.
#include <gtest/gtest.h>

#include "link/SerialPort.h"
#include "link_harness.h"
#include "model/ReplyParser.h"
#include "model/SyncEngine.h"

namespace kelvo::test {
namespace {

TEST(ComLateAnswer, AReplyBeforeTheResendIsTakenAndTheFrameGoesOutOnce)
{
    // Short waits and a long pause after each turn: the link gives up on the reply about
    // 720 ms after the write and writes again about 500 ms later. The reply comes between.
    // (A slower machine only moves the giving up later, past the reply: it passes the same.)
    SerialTiming timing;
    timing.replyWait = 100;
    timing.idlePoll = 20;
    timing.turnPause = 500;
    sim::SimFaults faults;
    faults.late.by = std::chrono::milliseconds(900);
    faults.late.codes.set(code::SystemBlock);
    faults.late.count = 1;
    PtySim sim(faults);
    DeviceState st;
    Recorder sink;
    st.Sink = &sink;
    st.LinkKind = LinkCom;
    CSerialPort port(st, timing);
    ASSERT_EQ(port.Open(&sink, sim.Path(), 115200, 'N', 8, 1, EV_RXCHAR | EV_CTS, 115200), 1);
    {
        std::lock_guard lock(st.ImageLock);
        SyncShadowsFromEdit(st, 1);
        QueueRequest(st, code::SystemBlock, 0);
    }
    ASSERT_EQ(port.Start(), 1);
    ASSERT_TRUE(sink.WaitFor(WM_SYSTEM_READ, 5s));
    ASSERT_TRUE(sim.WaitFrame([](const Bytes& f) { return f[4] == code::MeterA || f[4] == code::MeterB; }, 3s));
    port.Close();

    std::size_t writes = 0;
    for (const auto& f : sim.Frames())
        writes += f.bytes[4] == code::SystemBlock;
    EXPECT_EQ(writes, 1u);
    std::lock_guard lock(st.ImageLock);
    EXPECT_EQ(RecordBytes(st.System), RecordBytes(sim.processor.Snapshot().System));
    EXPECT_EQ(st.Replies[LinkCom].owed, 0) << "nothing owed: the frame went out once";
}

} // namespace
} // namespace kelvo::test
