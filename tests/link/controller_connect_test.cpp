// The connection logic without a window: search order, fallback to the next candidate,
// the read-back, failures, disconnecting and the bulk requests. The test thread plays the
// window: it takes what the workers post and hands it back to the controller.
#include <algorithm>
#include <cstring>
#include <future>

#include <gtest/gtest.h>

#include "link/LinkController.h"
#include "link_harness.h"
#include "model/Frames.h"
#include "model/SyncEngine.h"

namespace kelvo::test {
namespace {

class FakeUi : public LinkUi {
public:
    void ShowLookup() override { calls.push_back("lookup"); }
    void ShowProgress(int n) override { calls.push_back("progress " + std::to_string(n)); }
    void ShowWaiting() override { calls.push_back("waiting"); }
    void CloseWaiting() override { calls.push_back("close"); }
    void UpdateLinkStatus(int full) override { calls.push_back("status " + std::to_string(full)); }
    void ShowUnableToOpen() override { calls.push_back("unable"); }
    void LinkClosed() override { calls.push_back("closed"); }
    void ExportAll() override { calls.push_back("export"); }

    int Count(const std::string& c) const { return static_cast<int>(std::count(calls.begin(), calls.end(), c)); }
    std::vector<std::string> calls;
};

sim::SimFaults Silent()
{
    sim::SimFaults f;
    f.silent = true;
    return f;
}

struct Console {
    explicit Console(std::vector<QString> ports, std::vector<QString> bridges = {})
    {
        st.Sink = &sink;
        LinkOptions o;
        o.comPorts = [ports] { return ports; };
        o.bridges = [bridges] { return bridges; };
        link = std::make_unique<LinkController>(st, ui, &sink, std::move(o));
    }
    // Hands posted messages to the controller until `until` has been seen; false on time-out.
    bool Pump(unsigned until, Ms timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        Posted m{};
        while (std::chrono::steady_clock::now() < end) {
            if (!sink.Next(m, std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now())))
                return false;
            link->HandleMessage(m.message);
            if (m.msg == until)
                return true;
        }
        return false;
    }
    // The search goes on on the links' own threads; this waits until it rests.
    bool Opened() { return Eventually([&] { return !link->Opening(); }, 8s); }
    // Every link closed, its port let go.
    bool AllClosed() { return Eventually([&] { return !link->Busy(); }, 8s); }

    DeviceState st;
    Recorder sink;
    FakeUi ui;
    std::unique_ptr<LinkController> link;
};

TEST(Controller, ComPortsComeBeforeBridgesAndTheReadBackFollowsTheFirstAnswer)
{
    PtySim sim;
    Console c({sim.Path()}, {"/dev/hidraw-kelvo-test"});
    c.link->Connect();
    EXPECT_TRUE(c.link->Opening()) << "the open goes on off this thread";
    ASSERT_TRUE(c.Opened());
    ASSERT_TRUE(c.link->LinkOpen());
    EXPECT_EQ(c.link->LinkKind(), LinkCom);
    EXPECT_TRUE(c.link->DeviceFound());
    ASSERT_EQ(c.link->UsbCandidates().size(), 1u) << "the bridge is kept for later, untried";
    EXPECT_EQ(c.ui.calls, (std::vector<std::string>{"lookup", "status 1"}));

    ASSERT_TRUE(c.Pump(WM_IMAGE_READ, 10s));
    {
        std::lock_guard lock(c.st.ImageLock);
        EXPECT_EQ(RecordBytes(c.st.Image), RecordBytes(sim.processor.Snapshot().Image));
        EXPECT_EQ(RecordBytes(c.st.System), RecordBytes(sim.processor.Snapshot().System));
    }
    // 22 names, the system block and the image, numbered for the progress window.
    EXPECT_EQ(c.ui.Count("progress 24"), 1);
    ASSERT_TRUE(Eventually([&] { return c.sink.Progress().size() == 24; }, 2s));
    EXPECT_EQ(c.sink.Progress().back(), 24);
    EXPECT_EQ(c.ui.Count("unable"), 0);
}

TEST(Controller, ASilentCandidateGivesWayToTheNext)
{
    PtySim silent(Silent());
    PtySim good;
    Console c({silent.Path(), good.Path()});
    c.link->Connect();
    ASSERT_TRUE(Eventually([&] { return !c.link->Listing(); }, 5s));
    ASSERT_EQ(c.link->ComPortName(), silent.Path());
    ASSERT_TRUE(c.Pump(WM_LINK_FAILED, 8s));
    EXPECT_EQ(c.link->ComPortName(), good.Path());
    ASSERT_TRUE(c.Opened());
    EXPECT_TRUE(c.link->LinkOpen());
    ASSERT_TRUE(c.Pump(WM_IMAGE_READ, 10s));
    std::lock_guard lock(c.st.ImageLock);
    EXPECT_EQ(RecordBytes(c.st.Image), RecordBytes(good.processor.Snapshot().Image));
    EXPECT_EQ(c.ui.Count("lookup"), 1) << "the fallback opens no second lookup";
    EXPECT_EQ(c.ui.Count("unable"), 0);
    // The fallback link starts with the query only: its first frame is code 127.
    const auto frames = good.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().bytes[4], code::StorePermission);
}

TEST(Controller, NothingThatOpensSaysSoOnce)
{
    Console c({"/dev/kelvo-missing-1", "", "/dev/kelvo-missing-2"});
    c.link->Connect();
    ASSERT_TRUE(Eventually([&] { return c.ui.Count("unable") > 0; }, 5s));
    EXPECT_FALSE(c.link->LinkOpen());
    EXPECT_FALSE(c.link->DeviceFound());
    EXPECT_EQ(c.link->LinkKind(), LinkNone);
    EXPECT_EQ(c.ui.calls, (std::vector<std::string>{"status 1", "unable"}));
    EXPECT_TRUE(c.link->ComCandidates().empty());
}

TEST(Controller, EveryCandidateSilentEndsOffLine)
{
    PtySim silent(Silent());
    Console c({silent.Path()});
    c.link->Connect();
    ASSERT_TRUE(c.Pump(WM_LINK_FAILED, 8s));
    EXPECT_FALSE(c.link->LinkOpen());
    EXPECT_EQ(c.link->LinkKind(), LinkNone);
    EXPECT_FALSE(c.link->DeviceFound());
    EXPECT_EQ(c.ui.Count("unable"), 1);
    EXPECT_EQ(c.ui.Count("close"), 1);
    EXPECT_TRUE(c.AllClosed());
}

TEST(Controller, AFailureAfterTheFirstAnswerGoesOffLineWithoutTryingOthers)
{
    sim::SimFaults vanish;
    vanish.vanishAfter = 30; // after the read-back, during the polls
    PtySim sim(vanish);
    PtySim other;
    Console c({sim.Path(), other.Path()});
    c.link->Connect();
    ASSERT_TRUE(c.Pump(WM_LINK_FAILED, 15s));
    EXPECT_FALSE(c.link->LinkOpen());
    EXPECT_EQ(c.link->LinkKind(), LinkNone);
    EXPECT_EQ(c.ui.Count("unable"), 1);
    EXPECT_EQ(c.ui.Count("closed"), 1);
    EXPECT_TRUE(other.Frames().empty());
    EXPECT_EQ(c.link->ComCandidates().size(), 1u);
}

TEST(Controller, DisconnectResetsTheFlagsAndLateMessagesChangeNothing)
{
    PtySim sim;
    Console c({sim.Path()});
    c.link->Connect();
    ASSERT_TRUE(c.Pump(WM_IMAGE_READ, 10s));
    c.link->RequestBulk(code::WriteImage, 0); // waits for the processor
    EXPECT_EQ(c.st.TransferBusy, 1);
    EXPECT_EQ(c.ui.Count("waiting"), 1);
    c.ui.calls.clear();

    c.link->Connect(); // the button while connected
    EXPECT_FALSE(c.link->LinkOpen());
    EXPECT_EQ(c.link->LinkKind(), LinkNone);
    EXPECT_EQ(c.st.TransferBusy, 0);
    EXPECT_TRUE(c.AllClosed());
    EXPECT_EQ(c.ui.calls, (std::vector<std::string>{"close", "status 1", "closed"}));

    // A failure or an answer posted by the closed link before it went.
    c.ui.calls.clear();
    const std::size_t queued = c.st.Queue.Count();
    c.link->HandleMessage(msg::WM_LINK_FAILED{LinkCom, 1});
    c.link->HandleMessage(msg::WM_PERMISSION_READ{});
    EXPECT_FALSE(c.link->LinkOpen());
    EXPECT_TRUE(c.ui.calls.empty());
    std::lock_guard lock(c.st.ImageLock);
    EXPECT_EQ(c.st.Queue.Count(), queued) << "nothing queued off line";
}

TEST(Controller, BulkRequestsOnLine)
{
    PtySim sim;
    Console c({sim.Path()});
    c.link->Connect();
    ASSERT_TRUE(c.Pump(WM_IMAGE_READ, 10s));
    c.ui.calls.clear();

    c.link->RequestBulk(code::Store, 4);
    EXPECT_EQ(c.st.System.CurrentMode, 4);
    EXPECT_EQ(c.ui.calls, (std::vector<std::string>{"status 1", "waiting"}));
    ASSERT_TRUE(Eventually([&] { return c.st.TransferBusy == 0; }, 5s));

    c.ui.calls.clear();
    c.link->RequestBulk(code::Image, 1); // the whole bank: 21 numbered frames
    EXPECT_EQ(c.ui.calls, std::vector<std::string>{"progress 21"});
    {
        std::lock_guard lock(c.st.ImageLock);
        ASSERT_EQ(c.st.Queue.Count(), 21u);
        for (std::size_t i = 0; i < 21; ++i)
            EXPECT_EQ(c.st.Queue.At(i).Record()[rec::ProgressSeq], i + 1);
    }
}

// A port whose open takes as long as the test says, as a device server that does not answer
// the connect; it never opens.
class GatedLine : public SerialLine {
public:
    explicit GatedLine(std::shared_future<void> gate) : gate_(std::move(gate)) {}
    bool Open(const QString&, QString& error) override
    {
        gate_.wait();
        error = QStringLiteral("timed out");
        return false;
    }
    std::vector<Failure> Configure(int, const LineSettings&, int) override { return {}; }
    std::size_t Waiting() override { return 0; }
    void WaitReadable(int) override {}
    std::int64_t Read(std::uint8_t*, std::size_t) override { return -1; }
    WriteResult Write(const std::uint8_t*, std::size_t, int) override { return WriteResult::Failed; }
    void ClearInput() override {}
    void ClearError() override {}
    bool Gone() override { return true; }
    QString ErrorText() override { return {}; }
    void Close() override {}

private:
    std::shared_future<void> gate_;
};

TEST(Controller, AnOpenThatTakesItsTimeNeverHoldsUpTheCallerAndDisconnectEndsIt)
{
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    DeviceState st;
    Recorder sink;
    FakeUi ui;
    st.Sink = &sink;
    LinkOptions o;
    o.comPorts = [] { return std::vector<QString>{QStringLiteral("tcp://127.0.0.1:9")}; };
    o.bridges = [] { return std::vector<QString>{}; };
    o.serialLine = [gate] { return std::make_unique<GatedLine>(gate); };
    LinkController link(st, ui, &sink, std::move(o));

    const auto t0 = std::chrono::steady_clock::now();
    link.Connect();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 250ms) << "Connect waited for the port";
    EXPECT_TRUE(link.Opening());
    EXPECT_FALSE(link.LinkOpen());

    // The button again while it opens: off line at once, the open let go of.
    const auto t1 = std::chrono::steady_clock::now();
    link.Connect();
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 250ms) << "Disconnect waited for the port";
    EXPECT_FALSE(link.Opening());
    EXPECT_TRUE(link.Busy()) << "the worker is still in its open";
    release.set_value();
    ASSERT_TRUE(Eventually([&] { return !link.Busy(); }, 5s));
    EXPECT_FALSE(link.LinkOpen());
    EXPECT_EQ(ui.Count("unable"), 0) << "a search the user ended is no failed search";
}

TEST(Controller, BulkRequestsOffLine)
{
    Console c({});
    // Without a valid bank nothing happens.
    c.link->RequestBulk(code::Recall, 3);
    c.link->RequestBulk(code::Image, 1);
    EXPECT_TRUE(c.ui.calls.empty());

    {
        std::lock_guard lock(c.st.ImageLock);
        c.st.Bank.StoredModesValid = 1;
        for (int k = 0; k < kStoredModeCount; ++k)
            std::memset(&c.st.Bank.StoredModes[k], k + 1, sizeof(ParamImage));
    }
    struct Row {
        std::uint8_t arg;
        bool recalled;
    };
    for (const Row r : {Row{3, true}, Row{21, true}, Row{0, false}, Row{22, false}}) {
        {
            std::lock_guard lock(c.st.ImageLock);
            std::memset(&c.st.Image, 0xEE, sizeof(ParamImage));
            c.st.System.CurrentMode = 9;
        }
        c.link->RequestBulk(code::Recall, r.arg);
        std::lock_guard lock(c.st.ImageLock);
        EXPECT_EQ(c.st.Image.MusicL.Eq[0].Gain, r.recalled ? r.arg : 0xEE) << int(r.arg);
        EXPECT_EQ(c.st.System.CurrentMode, r.recalled ? r.arg : 9) << int(r.arg);
        if (r.recalled) {
            EXPECT_EQ(RecordBytes(c.st.SentImage), RecordBytes(c.st.Image));
        }
    }
    c.st.System.MusicMaxVolume = 77;
    c.link->RequestBulk(code::Image, 1);
    EXPECT_EQ(c.st.Bank.StoredSystemBlock.MusicMaxVolume, 77);
    EXPECT_EQ(c.ui.calls, std::vector<std::string>{"export"});
    c.link->RequestBulk(code::WriteImage, 0); // needs the processor: ignored
    EXPECT_EQ(c.st.TransferBusy, 0);
    EXPECT_TRUE(c.st.Queue.IsEmpty());
}

} // namespace
} // namespace kelvo::test
