// The COM-port worker against a misbehaving processor on a real pseudo-terminal. After
// every fault the console side must be in a defined state: one failure message at most,
// the worker ended, the port closable at once, nothing half-applied.
#include <algorithm>

#include <gtest/gtest.h>

#include "link/SerialPort.h"
#include "link_harness.h"
#include "sim_faults.h"
#include "model/Frames.h"
#include "model/ReplyParser.h"
#include "model/SyncEngine.h"

namespace kelvo::test {
namespace {

struct FaultCase {
    const char* name;
    sim::SimFaults faults;
    bool permissionQuery; // the link starts with code 127, as a new connection does
    bool fails;           // WM_LINK_FAILED is posted
    int writesOfFirstFrame;
    Ms minGap = 0ms, maxGap = 0ms; // between the writes of the first frame
};

class ComFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(ComFaults, EndInADefinedState)
{
    const FaultCase& c = GetParam();
    PtySim sim(c.faults);
    DeviceState st;
    Recorder sink;
    st.Sink = &sink;
    st.LinkKind = LinkCom;
    CSerialPort port(st);
    ASSERT_EQ(port.Open(&sink, sim.Path(), 115200, 'N', 8, 1, EV_RXCHAR | EV_CTS, 115200), 1);
    const ParamImage before = st.Image;
    {
        std::lock_guard lock(st.ImageLock);
        SyncShadowsFromEdit(st, 1);
        if (c.permissionQuery) {
            QueueRequest(st, code::StorePermission, 0);
            QueueRequest(st, code::Names, 0);
            QueueRequest(st, code::SystemBlock, 0);
            QueueRequest(st, code::Image, 0);
        }
    }
    ASSERT_EQ(port.Start(), 1);
    const std::uint8_t firstCode = c.permissionQuery ? code::StorePermission : code::MeterA;

    if (c.fails) {
        ASSERT_TRUE(sink.WaitFor(WM_LINK_FAILED, 8s));
        const Posted m = sink.Messages().back();
        EXPECT_EQ(m.Failure().kind, LinkCom);
        EXPECT_EQ(m.Failure().permissionQuery, c.permissionQuery ? 1 : 0);
        ASSERT_TRUE(Eventually([&] { return !port.IsRunning(); }, 2s));
        // Written three times, about a second apart, and never again.
        std::this_thread::sleep_for(300ms);
        std::vector<std::chrono::steady_clock::time_point> writes;
        for (const auto& f : sim.Frames())
            if (f.bytes[4] == firstCode)
                writes.push_back(f.at);
        ASSERT_EQ(static_cast<int>(writes.size()), c.writesOfFirstFrame);
        for (std::size_t i = 1; i < writes.size(); ++i) {
            EXPECT_GT(writes[i] - writes[i - 1], c.minGap);
            EXPECT_LT(writes[i] - writes[i - 1], c.maxGap);
        }
        EXPECT_EQ(sim.Frames().size(), writes.size()) << "nothing after the first frame";
        std::lock_guard lock(st.ImageLock);
        EXPECT_EQ(RecordBytes(st.Image), RecordBytes(before));
        EXPECT_EQ(st.ComRx[rec::RxStarted], 0) << "receive record reset";
        EXPECT_EQ(st.Queue.Count(), c.permissionQuery ? 24u : 0u) << "queued frames stay";
    } else {
        ASSERT_TRUE(sink.WaitFor(WM_IMAGE_READ, 15s));
        std::lock_guard lock(st.ImageLock);
        EXPECT_EQ(RecordBytes(st.Image), RecordBytes(sim.processor.Snapshot().Image));
        EXPECT_EQ(RecordBytes(st.System), RecordBytes(sim.processor.Snapshot().System));
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink.Count(WM_LINK_FAILED), c.fails ? 1u : 0u);

    const auto closing = std::chrono::steady_clock::now();
    port.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1500ms);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComFaults,
    // Silence is waited out (500 ms) and then polled for (about 600 ms); a refused or
    // damaged reply is there at once, so only the polls are left.
    testing::Values(FaultCase{"SilentProcessorOnTheFirstQuery", Silent(), true, true, 3, 900ms, 1600ms},
                    FaultCase{"SilentProcessorOnAPoll", Silent(), false, true, 3, 900ms, 1600ms},
                    FaultCase{"RefusedQuery", Refuse(code::StorePermission), true, true, 3, 450ms, 1000ms},
                    FaultCase{"CorruptedQueryReply", Corrupt(code::StorePermission), true, true, 3, 450ms, 1000ms},
                    FaultCase{"RepliesInSmallPieces", Split(64, sim::Micros{30000}), true, false, 1},
                    FaultCase{"RepliesPausingMidway", Split(200, sim::Micros{250000}), true, false, 1},
                    FaultCase{"GarbageBeforeEveryReply", Garbage(9), true, false, 1},
                    FaultCase{"LateButInTime", Late(sim::Micros{250000}), true, false, 1}),
    [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// The processor goes away in the middle of the read-back and its pty closes, like an
// adapter pulled out.
TEST(ComVanish, APortThatVanishesMidTransferFailsTheLinkOnce)
{
    sim::SimFaults faults;
    faults.vanishAfter = 10;
    PtySim sim(faults);
    DeviceState st;
    Recorder sink;
    st.Sink = &sink;
    st.LinkKind = LinkCom;
    CSerialPort port(st);
    ASSERT_EQ(port.Open(&sink, sim.Path(), 115200, 'N', 8, 1, EV_RXCHAR | EV_CTS, 115200), 1);
    const ParamImage before = st.Image;
    {
        std::lock_guard lock(st.ImageLock);
        SyncShadowsFromEdit(st, 1);
        QueueRequest(st, code::StorePermission, 0);
        QueueRequest(st, code::Names, 0);
        QueueRequest(st, code::SystemBlock, 0);
        QueueRequest(st, code::Image, 0);
    }
    ASSERT_EQ(port.Start(), 1);
    ASSERT_TRUE(sink.WaitFor(WM_LINK_FAILED, 8s));
    ASSERT_TRUE(Eventually([&] { return !port.IsRunning(); }, 2s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(sink.Count(WM_LINK_FAILED), 1u);
    EXPECT_EQ(sink.Messages().back().Failure().permissionQuery, 0) << "the query was answered before";
    EXPECT_EQ(sink.Count(WM_PERMISSION_READ), 1u);
    {
        // Names came in; the image itself never did.
        std::lock_guard lock(st.ImageLock);
        const Bytes now = RecordBytes(st.Image), then = RecordBytes(before);
        EXPECT_TRUE(std::equal(now.begin() + kModeNameSize, now.end(), then.begin() + kModeNameSize));
        EXPECT_FALSE(st.Queue.IsEmpty());
    }
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

// A port that cannot be opened reports why and leaves nothing running.
TEST(ComOpen, AMissingPortFailsToOpen)
{
    DeviceState st;
    Recorder sink;
    CSerialPort port(st);
    EXPECT_EQ(port.Open(&sink, "/dev/kelvo-no-such-port", 115200, 'N', 8, 1, EV_RXCHAR, 115200), 0);
    EXPECT_FALSE(port.LastError().isEmpty());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Start(), 0);
    EXPECT_TRUE(port.Stop());
}

TEST(ComLine, OpenArgumentsMapToTheLine)
{
    struct Row {
        char parity;
        int dataBits, stopBits;
        QSerialPort::Parity p;
        QSerialPort::DataBits d;
        QSerialPort::StopBits s;
    };
    const Row rows[] = {
        {'N', 8, 1, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop}, // what the window passes
        {'e', 8, 1, QSerialPort::EvenParity, QSerialPort::Data8, QSerialPort::OneStop},
        {'O', 7, 2, QSerialPort::OddParity, QSerialPort::Data7, QSerialPort::TwoStop},
        {'m', 5, 0, QSerialPort::MarkParity, QSerialPort::Data5, QSerialPort::OneStop},
        {'S', 9, 3, QSerialPort::SpaceParity, QSerialPort::Data8, QSerialPort::OneStop},
        {'x', 4, 1, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop},
    };
    for (const Row& r : rows) {
        const LineSettings s = MapLineSettings(r.parity, r.dataBits, r.stopBits);
        EXPECT_EQ(s.parity, r.p) << r.parity;
        EXPECT_EQ(s.dataBits, r.d) << r.dataBits;
        EXPECT_EQ(s.stopBits, r.s) << r.stopBits;
    }
    EXPECT_EQ(PortNumber("COM12"), 12);
    EXPECT_EQ(PortNumber("/dev/ttyUSB1"), 1);
    EXPECT_EQ(PortNumber("/dev/pts/x"), 0);
}

} // namespace
} // namespace kelvo::test
