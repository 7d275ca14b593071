// The console's read-back against a processor that answers some frames 1.1 s or 1.5 s late,
// on both links. The COM link writes such a frame again and gets two replies for it; the
// USB link waits up to about 1.5 s and fails the link after that. Either the images end up
// as the processor holds them or the link fails; never a read-back with misplaced data.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "link/LinkController.h"
#include "link_harness.h"
#include "model/Frames.h"
#include "usb_rig.h"

namespace kelvo::test {
namespace {

struct LateCase {
    const char* name;
    int link;
    int lateMs;
    std::vector<std::uint8_t> codes;
    unsigned from, count;
};
void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

sim::SimFaults LateFaults(const LateCase& c)
{
    sim::SimFaults f;
    f.late.by = std::chrono::milliseconds(c.lateMs);
    for (std::uint8_t code : c.codes)
        f.late.codes.set(code);
    f.late.from = c.from;
    f.late.count = c.count;
    return f;
}

class NoUi : public LinkUi {
public:
    void ShowUnableToOpen() override { ++unable; }
    int unable = 0;
};

// The console holds what the processor holds: current settings, system block, every name.
void ExpectReadBack(DeviceState& st, const sim::SimMemory& mem)
{
    std::lock_guard lock(st.ImageLock);
    EXPECT_EQ(RecordBytes(st.Image), RecordBytes(mem.Image)) << "current settings";
    EXPECT_EQ(RecordBytes(st.SentImage), RecordBytes(mem.Image));
    EXPECT_EQ(RecordBytes(st.System), RecordBytes(mem.System)) << "system block";
    for (int k = 0; k < kStoredModeCount; ++k)
        EXPECT_EQ(std::memcmp(st.Bank.StoredModes[k].ModeName, mem.Stored[k].ModeName, kModeNameSize), 0)
            << "name of stored mode " << k + 1;
}

class LateReadBack : public testing::TestWithParam<LateCase> {};

TEST_P(LateReadBack, RightOrTheLinkFails)
{
    const LateCase& c = GetParam();
    if (c.link == LinkCom) {
        PtySim sim(LateFaults(c));
        DeviceState st;
        Recorder sink;
        NoUi ui;
        st.Sink = &sink;
        LinkOptions o;
        o.comPorts = [&] { return std::vector<QString>{sim.Path()}; };
        o.bridges = [] { return std::vector<QString>{}; };
        LinkController link(st, ui, &sink, std::move(o));
        link.Connect();
        ASSERT_TRUE(Eventually([&] { return !link.Opening(); }, 5s));
        ASSERT_TRUE(link.LinkOpen());
        // Play the window: hand what the worker posts back to the controller.
        bool read = false, failed = false;
        Posted m{};
        while (!read && !failed && sink.Next(m, 30s)) {
            link.HandleMessage(m.message);
            read = m.msg == WM_IMAGE_READ;
            failed = m.msg == WM_LINK_FAILED;
        }
        ASSERT_TRUE(read || failed) << "neither the read-back nor a failure";
        // The simulator answers every frame in the end, so a console pairing each reply with
        // its own frame gets through.
        EXPECT_TRUE(read) << "the link failed";
        if (read)
            ExpectReadBack(st, sim.processor.Snapshot());
        EXPECT_TRUE(sink.Boxes().empty()) << "a late reply is no mismatch: " << sink.Boxes().front();
        link.Disconnect();
        return;
    }

    UsbRig rig(LateFaults(c));
    rig.Connect();
    ASSERT_TRUE(rig.sink.WaitFor(WM_PERMISSION_READ, 5000ms) || rig.sink.Count(WM_LINK_FAILED) > 0);
    {
        std::lock_guard lock(rig.st.ImageLock);
        QueueRequest(rig.st, code::Names, 0);
        QueueRequest(rig.st, code::SystemBlock, 0);
        QueueRequest(rig.st, code::Image, 0);
    }
    ASSERT_TRUE(Eventually([&] { return rig.sink.Count(WM_IMAGE_READ) > 0 || rig.sink.Count(WM_LINK_FAILED) > 0; },
                           30000ms));
    if (rig.sink.Count(WM_LINK_FAILED) == 0)
        ExpectReadBack(rig.st, rig.processor->Snapshot());
    else
        EXPECT_EQ(rig.sink.Count(WM_IMAGE_READ), 0u) << "an image read after the link failed";
    EXPECT_TRUE(rig.sink.Boxes().empty());
}

constexpr std::uint8_t kPermission = 127, kNames = 128, kSystem = 129, kImage = 130;
INSTANTIATE_TEST_SUITE_P(
    Table, LateReadBack,
    testing::Values(LateCase{"ComQueryAndNames1100", LinkCom, 1100, {kPermission, kNames}, 1, 4},
                    LateCase{"ComQueryAndNames1500", LinkCom, 1500, {kPermission, kNames}, 1, 4},
                    LateCase{"ComLastNamesAndImage1100", LinkCom, 1100, {kNames, kSystem, kImage}, 20, 5},
                    LateCase{"ComLastNamesAndImage1500", LinkCom, 1500, {kNames, kSystem, kImage}, 20, 5},
                    LateCase{"UsbNamesAndImage1100", LinkUsb, 1100, {kNames, kSystem, kImage}, 20, 4},
                    LateCase{"UsbNamesAndImage1500", LinkUsb, 1500, {kNames, kSystem, kImage}, 20, 4}),
    [](const testing::TestParamInfo<LateCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace kelvo::test
