// A link that fails because its port or bridge went away says so, so that the message can
// name the cause instead of blaming a silent processor.
#include <gtest/gtest.h>

#include <string>

#include "link/SerialPort.h"
#include "link_harness.h"
#include "sim_faults.h"
#include "usb_rig.h"

namespace kelvo::test {
namespace {

// One link per test: a worker's object is never rebuilt where the last one stood.
class VanishReason : public testing::TestWithParam<bool> {};

TEST_P(VanishReason, ComPortClosedMidRunIsTold)
{
    {
        const bool vanish = GetParam();
        sim::SimFaults faults = vanish ? sim::SimFaults{} : Silent();
        if (vanish)
            faults.vanishAfter = 3;
        PtySim sim(faults);
        DeviceState st;
        Recorder sink;
        st.Sink = &sink;
        st.LinkKind = LinkCom;
        CSerialPort port(st);
        ASSERT_EQ(port.Open(&sink, sim.Path(), 115200, 'N', 8, 1, EV_RXCHAR | EV_CTS, 115200), 1);
        {
            std::lock_guard lock(st.ImageLock);
            SyncShadowsFromEdit(st, 1);
        }
        ASSERT_EQ(port.Start(), 1);
        ASSERT_TRUE(sink.WaitFor(WM_LINK_FAILED, 8s));
        EXPECT_EQ(port.Vanished(), vanish);
        port.Close();
    }
}

TEST_P(VanishReason, BridgeRemovedMidRunIsTold)
{
    {
        const bool unplug = GetParam();
        UsbRig rig(unplug ? sim::SimFaults{} : Silent());
        if (unplug)
            rig.hid->UnplugAfterWrites(4);
        rig.Connect(false);
        ASSERT_TRUE(rig.sink.WaitFor(WM_LINK_FAILED, 8000ms));
        EXPECT_EQ(rig.port.Vanished(), unplug);
    }
}

INSTANTIATE_TEST_SUITE_P(Link, VanishReason, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return std::string(i.param ? "Gone" : "SilentProcessor"); });

} // namespace
} // namespace kelvo::test
