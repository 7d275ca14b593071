// The look at the ports and bridges that starts a search runs off the caller's thread: a
// bridge enumeration that takes its time holds up neither the search's caller, nor a
// Disconnect, nor the controller's end.
#include <atomic>
#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "link/LinkController.h"
#include "link_harness.h"

namespace kelvo::test {
namespace {

class QuietUi : public LinkUi {
public:
    void ShowUnableToOpen() override { ++unable; }
    int unable = 0;
};

// A bridge list that waits until released, as an enumeration stuck on a slow device. It
// gives up on its own after a long while, so that a controller that waits for it on the
// caller's thread fails the test instead of hanging it.
struct StuckBridges {
    struct State {
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        std::atomic<bool> inside{false};
        std::atomic<int> calls{0};
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    std::function<std::vector<QString>()> List(std::vector<QString> found) const
    {
        return [s = state, found] {
            ++s->calls;
            s->inside = true;
            s->gate.wait_for(20s);
            s->inside = false;
            return found;
        };
    }
    // The caller got back while the list is still being made.
    bool HeldInside() const { return Eventually([&] { return state->inside.load(); }, 10s); }
    void Release() const { state->release.set_value(); }
};

struct ListingConsole {
    ListingConsole(const QString& port, const StuckBridges& bridges)
    {
        st.Sink = &sink;
        LinkOptions o;
        o.comPorts = [port] { return std::vector<QString>{port}; };
        o.bridges = bridges.List({});
        link = std::make_unique<LinkController>(st, ui, &sink, std::move(o));
    }
    DeviceState st;
    Recorder sink;
    QuietUi ui;
    std::unique_ptr<LinkController> link;
};

TEST(Listing, ASlowBridgeListNeverHoldsUpTheCallerAndTheSearchGoesOnFromIt)
{
    PtySim sim;
    StuckBridges bridges;
    ListingConsole c(sim.Path(), bridges);

    c.link->Connect();
    ASSERT_TRUE(bridges.HeldInside()) << "the caller waited for the bridge list";
    EXPECT_TRUE(c.link->Listing());
    EXPECT_TRUE(c.link->Opening()) << "a search under way reads as one";
    EXPECT_FALSE(c.link->LinkOpen());
    EXPECT_TRUE(c.link->ComPortName().isEmpty()) << "nothing is opened before the lists are in";

    bridges.Release();
    ASSERT_TRUE(Eventually([&] { return !c.link->Opening(); }, 8s));
    EXPECT_FALSE(c.link->Listing());
    ASSERT_TRUE(c.link->LinkOpen()) << "the search found the device once the lists were in";
    EXPECT_EQ(c.link->ComPortName(), sim.Path());
    EXPECT_EQ(c.link->Listed().comPorts, std::vector<QString>{sim.Path()});
    ASSERT_TRUE(c.sink.WaitFor(WM_PERMISSION_READ, 10s)) << "the processor answers the search's link";
    EXPECT_EQ(c.ui.unable, 0);
}

TEST(Listing, ADisconnectWhileTheListIsMadeEndsTheSearchCleanly)
{
    PtySim sim;
    StuckBridges bridges;
    ListingConsole c(sim.Path(), bridges);

    c.link->Connect();
    ASSERT_TRUE(bridges.HeldInside());
    c.link->Connect(); // the button again: a disconnect
    EXPECT_FALSE(c.link->Opening());
    EXPECT_FALSE(c.link->Listing());
    EXPECT_TRUE(c.link->Busy()) << "the listing's thread is still in the list";

    bridges.Release();
    ASSERT_TRUE(Eventually([&] { return !c.link->Busy(); }, 8s)) << "the listing's thread was let go of";
    EXPECT_FALSE(c.link->LinkOpen());
    EXPECT_TRUE(c.link->ComPortName().isEmpty()) << "the late lists opened nothing";
    EXPECT_TRUE(sim.Frames().empty());
    EXPECT_EQ(c.ui.unable, 0) << "a search the user ended is no failed search";

    // The next search is a whole one.
    c.link->Connect();
    ASSERT_TRUE(Eventually([&] { return c.link->LinkOpen(); }, 8s));
    EXPECT_EQ(bridges.state->calls, 2);
}

TEST(Listing, TheControllerEndsWhileAListIsStuckAndCheckPortsIsListedOffTheCaller)
{
    StuckBridges bridges;
    {
        ListingConsole c(QStringLiteral("/dev/kelvo-missing"), bridges);
        bool listed = false;
        c.link->ListDevices([&](DeviceLists) { listed = true; });
        ASSERT_TRUE(bridges.HeldInside()) << "check ports waited for the bridge list";
        EXPECT_FALSE(listed);
        c.link->Connect();
        // The controller goes while both lists are stuck: its end is bounded; the threads
        // end by themselves later and deliver nowhere.
    }
    bridges.Release();
    ASSERT_TRUE(Eventually([&] { return bridges.state.use_count() == 1; }, 10s))
        << "the left-behind listings ended and let go of what they held";

    // Released in time, the lists come back.
    StuckBridges quick;
    ListingConsole c(QStringLiteral("/dev/kelvo-missing"), quick);
    std::optional<DeviceLists> got;
    c.link->ListDevices([&](DeviceLists l) { got = std::move(l); });
    ASSERT_TRUE(quick.HeldInside());
    quick.Release();
    ASSERT_TRUE(Eventually([&] { return got.has_value(); }, 8s));
    EXPECT_EQ(got->comPorts, std::vector<QString>{QStringLiteral("/dev/kelvo-missing")});
    EXPECT_TRUE(got->bridges.empty());
}

} // namespace
} // namespace kelvo::test
