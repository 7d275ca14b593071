#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

#include "model/DeviceState.h"
#include "model/Frames.h"

using namespace kelvo;

namespace {

using Bytes8 = std::vector<std::uint8_t>;

Bytes8 FrameBytes(const FrameRecord& r)
{
    return Bytes8(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(FrameSize(r)));
}

FrameRecord Fresh()
{
    FrameRecord r{};
    r[0] = 0xFF;
    r[1] = 0x55;
    return r;
}

TEST(Frames, ExampleFrameAndItsChecksumCopy)
{
    FrameRecord r = Fresh();
    const std::uint8_t data[] = {5};
    BuildFrame(r, 4, 1, 0, data, 1);
    EXPECT_EQ(FrameBytes(r), (Bytes8{0xFF, 0x55, 0x04, 0x00, 0x01, 0x00, 0x05, 0x0A}));
    EXPECT_EQ(r[rec::ChecksumCopy], 0x0A);
    EXPECT_TRUE(VerifyChecksum(r));
}

TEST(Frames, ShortFramesAreSevenBytesWithSumOfLengthCodeAndIndex)
{
    struct Case {
        std::uint8_t code, index, sum;
    };
    for (const Case c : {Case{12, 1, 16}, Case{24, 3, 30}, Case{200, 100, 47}, Case{255, 255, 1}}) {
        FrameRecord r = Fresh();
        BuildFrame(r, 3, c.code, c.index);
        EXPECT_EQ(FrameBytes(r), (Bytes8{0xFF, 0x55, 3, 0, c.code, c.index, c.sum})) << int{c.code};
    }
}

// A reused record keeps whatever lies between the data written and the checksum.
TEST(Frames, BuildFrameWritesOnlyItsBytes)
{
    FrameRecord r = Fresh();
    std::memset(r.data() + 6, 0xEE, 20);
    const std::uint8_t data[] = {1};
    BuildFrame(r, 5, 8, 3, data, 1);
    EXPECT_EQ(FrameBytes(r), (Bytes8{0xFF, 0x55, 5, 0, 8, 3, 1, 0xEE, 0xFF}));
    EXPECT_EQ(r[9], 0xEE);
}

TEST(Frames, VerifyChecksumFailsOnAnyAlteredByte)
{
    FrameRecord r = Fresh();
    const std::uint8_t data[] = {0x10, 0x20, 0x30, 0x40};
    BuildFrame(r, 7, 4, 2, data, 4);
    ASSERT_TRUE(VerifyChecksum(r));
    for (std::size_t i = 2; i <= FrameL(r) + 3u; ++i) {
        FrameRecord bad = r;
        bad[i] ^= 0x01;
        if (i == FrameL(r) + 3u)
            bad[rec::ChecksumCopy] = bad[i]; // a receiver keeps the checksum it got
        EXPECT_FALSE(VerifyChecksum(bad)) << "byte " << i;
    }
}

// The 2712-byte image frame is the longest; its checksum sits right behind the data.
TEST(Frames, LongestFrameChecksum)
{
    FrameRecord r = Fresh();
    std::vector<std::uint8_t> image(2712);
    unsigned sum = 2715 % 256 + 2715 / 256 + 132 + 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7);
        sum += image[i];
    }
    BuildFrame(r, 2715, 132, 0, image.data(), image.size());
    EXPECT_EQ(FrameSize(r), 2719u);
    EXPECT_EQ(r[2718], static_cast<std::uint8_t>(sum));
    EXPECT_TRUE(VerifyChecksum(r));
}

// What every request code queues: frames, their lengths, indices, data and record flags.
enum class Source { None, StoredSystem, Image, StoredModes, StoredName, CurrentName };

struct RequestCase {
    const char* name;
    int code;
    std::uint8_t arg;
    std::size_t frames;
    std::uint16_t L;
    int firstIndex; // indices run firstIndex, firstIndex + 1, ...
    std::vector<std::size_t> flags;
    bool busy;
    Source data;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class Requests : public ::testing::TestWithParam<RequestCase> {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < sizeof(ParamImage); ++i)
            Bytes(st.Image)[i] = static_cast<std::uint8_t>(i * 3 + 1);
        for (std::size_t i = 0; i < sizeof(ModeBank); ++i)
            Bytes(st.Bank)[i] = static_cast<std::uint8_t>(i * 5 + i / 2712);
    }
    DeviceState st;
};

TEST_P(Requests, QueueTheFramesOfTheTable)
{
    const RequestCase& c = GetParam();
    EXPECT_EQ(QueueRequest(st, c.code, c.arg), 1);
    ASSERT_EQ(st.Queue.Count(), c.frames);
    EXPECT_EQ(st.TransferBusy.load(), c.busy ? 1 : 0);

    for (std::size_t i = 0; i < c.frames; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const FrameRecord& r = st.Queue.At(i).Record();
        const int index = c.firstIndex + static_cast<int>(i);
        EXPECT_EQ(r[0], 0xFF);
        EXPECT_EQ(r[1], 0x55);
        EXPECT_EQ(FrameL(r), c.L);
        EXPECT_EQ(r[4], c.code);
        EXPECT_EQ(r[5], index);
        EXPECT_TRUE(VerifyChecksum(r));
        EXPECT_EQ(r[c.L + 3u], r[rec::ChecksumCopy]);

        const std::uint8_t* want = nullptr;
        std::size_t n = 0;
        switch (c.data) {
        case Source::None:
            break;
        case Source::StoredSystem:
            want = Bytes(st.Bank.StoredSystemBlock), n = sizeof(SystemBlock);
            break;
        case Source::Image:
            want = Bytes(st.Image), n = sizeof(ParamImage);
            break;
        case Source::StoredModes:
            want = Bytes(st.Bank.StoredModes[index - 1]), n = sizeof(ParamImage);
            break;
        case Source::StoredName:
            want = st.Bank.StoredModes[index - 1].ModeName, n = kModeNameSize;
            break;
        case Source::CurrentName:
            want = st.Image.ModeName, n = kModeNameSize;
            break;
        }
        ASSERT_EQ(n, c.L - 3u);
        if (n > 0) {
            EXPECT_EQ(std::memcmp(r.data() + 6, want, n), 0);
        }
        for (std::size_t f : {rec::HoldsBusy, rec::Wait3000, rec::PermissionQuery, rec::Wait1000, rec::ProgressSeq}) {
            const bool set = std::find(c.flags.begin(), c.flags.end(), f) != c.flags.end();
            EXPECT_EQ(r[f], set ? 1 : 0) << "flag " << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Requests,
    ::testing::Values(
        RequestCase{"Permission", 127, 0, 1, 3, 0, {rec::PermissionQuery}, false, Source::None},
        RequestCase{"NamesWhateverTheArgument", 128, 9, 22, 3, 0, {}, false, Source::None},
        RequestCase{"SystemBlock", 129, 0, 1, 3, 0, {}, false, Source::None},
        RequestCase{"CurrentImage", 130, 0, 1, 3, 0, {}, false, Source::None},
        RequestCase{"StoredImages", 130, 4, 21, 3, 1, {rec::Wait1000}, false, Source::None},
        RequestCase{"WriteSystem", 131, 7, 1, 69, 7, {rec::Wait3000}, false, Source::StoredSystem},
        RequestCase{"WriteCurrentImage", 132, 0, 1, 2715, 0, {rec::Wait3000, rec::HoldsBusy}, true, Source::Image},
        RequestCase{"WriteStoredImages", 132, 5, 21, 2715, 1, {rec::Wait1000}, false, Source::StoredModes},
        RequestCase{"RecallCurrent", 133, 0, 1, 3, 0, {}, false, Source::None},
        RequestCase{"RecallStored", 133, 2, 1, 3, 2, {rec::HoldsBusy, rec::Wait3000}, true, Source::None},
        RequestCase{"StoreCurrent", 134, 0, 1, 23, 0, {}, false, Source::CurrentName},
        RequestCase{"StoreMode", 134, 3, 1, 23, 3, {rec::HoldsBusy}, true, Source::StoredName},
        RequestCase{"Code135", 135, 1, 0, 0, 0, {}, false, Source::None},
        RequestCase{"Code136", 136, 1, 0, 0, 0, {}, false, Source::None},
        RequestCase{"Code137", 137, 1, 0, 0, 0, {}, false, Source::None},
        RequestCase{"Code138", 138, 1, 0, 0, 0, {}, false, Source::None},
        RequestCase{"Code139", 139, 1, 0, 0, 0, {}, false, Source::None},
        RequestCase{"ChangeCode", 3, 1, 0, 0, 0, {}, false, Source::None},
        RequestCase{"Poll", 12, 1, 0, 0, 0, {}, false, Source::None},
        RequestCase{"OutputMode", 142, 1, 0, 0, 0, {}, false, Source::None}),
    [](const ::testing::TestParamInfo<RequestCase>& p) { return std::string(p.param.name); });

// Password changes send the current password, then the new one, starting in the index byte,
// and the new one becomes the system block's.
TEST(Frames, PasswordFrames)
{
    DeviceState st;
    std::memcpy(st.System.SystemPassword, "123456", 6);
    std::memcpy(st.System.PanelPassword, "1234", 4);
    std::memcpy(st.PasswordEntry.data() + pwentry::NewSystem, "987650", 6);
    std::memcpy(st.PasswordEntry.data() + pwentry::NewPanel, "4321", 4);

    QueueRequest(st, 140, 0);
    ASSERT_EQ(st.Queue.Count(), 1u);
    const FrameRecord& sys = st.Queue.At(0).Record();
    EXPECT_EQ(FrameL(sys), 14);
    EXPECT_EQ(sys[4], 140);
    EXPECT_EQ(std::string(sys.begin() + 5, sys.begin() + 17), "123456987650");
    EXPECT_TRUE(VerifyChecksum(sys));
    EXPECT_EQ(std::string(st.System.SystemPassword, st.System.SystemPassword + 6), "987650");
    EXPECT_EQ(std::string(st.System.PanelPassword, st.System.PanelPassword + 4), "1234");

    QueueRequest(st, 141, 0);
    ASSERT_EQ(st.Queue.Count(), 2u);
    const FrameRecord& panel = st.Queue.At(1).Record();
    EXPECT_EQ(FrameL(panel), 10);
    EXPECT_EQ(panel[4], 141);
    EXPECT_EQ(std::string(panel.begin() + 5, panel.begin() + 13), "12344321");
    EXPECT_TRUE(VerifyChecksum(panel));
    EXPECT_EQ(std::string(st.System.PanelPassword, st.System.PanelPassword + 4), "4321");
    EXPECT_EQ(std::string(st.System.SystemPassword, st.System.SystemPassword + 6), "987650");
    EXPECT_EQ(st.TransferBusy.load(), 0);
}

// Requests that do not wait leave a busy flag alone; those that wait set it.
TEST(Frames, TransferBusyIsSetOnlyByWaitingRequests)
{
    DeviceState st;
    st.TransferBusy = 1;
    QueueRequest(st, 132, 5);
    QueueRequest(st, 130, 0);
    EXPECT_EQ(st.TransferBusy.load(), 1);
    st.TransferBusy = 0;
    for (int c = 127; c <= 141; ++c)
        if (c != 132 && c != 133 && c != 134)
            QueueRequest(st, c, 3);
    EXPECT_EQ(st.TransferBusy.load(), 0);
}

TEST(Frames, PopIntoCopiesTheWholeRecordInOrder)
{
    DeviceState st;
    FrameRecord tx = Fresh();
    tx[100] = 0x77;
    EXPECT_EQ(st.Queue.PopInto(tx), 0);
    EXPECT_EQ(tx[100], 0x77);

    QueueRequest(st, 127, 0);
    QueueRequest(st, 129, 0);
    const FrameRecord first = st.Queue.At(0).Record();
    ASSERT_EQ(st.Queue.PopInto(tx), 1);
    EXPECT_EQ(tx, first);
    EXPECT_EQ(tx[4], 127);
    EXPECT_EQ(tx[rec::PermissionQuery], 1);
    EXPECT_EQ(tx[100], 0);
    EXPECT_EQ(st.Queue.Count(), 1u);

    // The next record replaces everything, bookkeeping bytes included.
    ASSERT_EQ(st.Queue.PopInto(tx), 1);
    EXPECT_EQ(tx[4], 129);
    EXPECT_EQ(tx[rec::PermissionQuery], 0);
    EXPECT_TRUE(st.Queue.IsEmpty());
    EXPECT_EQ(st.Queue.PopInto(tx), 0);
    EXPECT_EQ(tx[4], 129);
}

TEST(Frames, DropFirstAndClear)
{
    DeviceState st;
    QueueRequest(st, 128, 0);
    st.Queue.DropFirst();
    ASSERT_EQ(st.Queue.Count(), 21u);
    EXPECT_EQ(st.Queue.At(0).Record()[5], 1);
    st.Queue.Clear();
    EXPECT_TRUE(st.Queue.IsEmpty());
    st.Queue.DropFirst(); // harmless on an empty queue
    EXPECT_EQ(st.Queue.Count(), 0u);
}

TEST(Frames, ResetFrameRecordsZeroesAllFourAndHeadsTheTransmitRecords)
{
    DeviceState st;
    for (FrameRecord* r : {&st.SyncFrame, &st.UsbTx, &st.UsbRx, &st.ComRx})
        r->fill(0x3C);
    ResetFrameRecords(st);
    auto zeroFrom = [](const FrameRecord& r, std::size_t from) {
        return std::all_of(r.begin() + static_cast<std::ptrdiff_t>(from), r.end(), [](std::uint8_t b) { return b == 0; });
    };
    for (const FrameRecord* tx : {&st.SyncFrame, &st.UsbTx}) {
        EXPECT_EQ((*tx)[0], 0xFF);
        EXPECT_EQ((*tx)[1], 0x55);
        EXPECT_TRUE(zeroFrom(*tx, 2));
    }
    EXPECT_TRUE(zeroFrom(st.UsbRx, 0));
    EXPECT_TRUE(zeroFrom(st.ComRx, 0));
}

} // namespace
