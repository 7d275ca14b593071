// A link that fails because its port or bridge went away says so, so that the message can
// name the cause instead of blaming a silent processor.
#include <gtest/gtest.h>

#include "link/SerialPort.h"
#include "link_harness.h"
#include "sim_faults.h"
#include "usb_rig.h"

namespace kelvo::test {
namespace {

TEST(VanishReason, ComPortClosedMidRunIsTold)
{
    for (const bool vanish : {true, false}) {
        SCOPED_TRACE(vanish ? "pty closed" : "processor silent");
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

TEST(VanishReason, BridgeRemovedMidRunIsTold)
{
    for (const bool unplug : {true, false}) {
        SCOPED_TRACE(unplug ? "bridge unplugged" : "processor silent");
        UsbRig rig(unplug ? sim::SimFaults{} : Silent());
        if (unplug)
            rig.hid->UnplugAfterWrites(4);
        rig.Connect(false);
        ASSERT_TRUE(rig.sink.WaitFor(WM_LINK_FAILED, 8000ms));
        EXPECT_EQ(rig.port.Vanished(), unplug);
    }
}

} // namespace
} // namespace kelvo::test
