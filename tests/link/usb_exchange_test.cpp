// The USB worker end to end: the read-back after connecting, live edits, the 31-byte
// chunking of every frame, progress reports and stopping.
#include <gtest/gtest.h>

#include <chrono>

#include "model/ReplyParser.h"
#include "usb_rig.h"

namespace kelvo::test {
namespace {

using Clock = std::chrono::steady_clock;

// The frames the console wrote, cut at the chunk where each one starts; per frame the
// writes it took and the bytes of those writes.
struct WrittenFrame {
    Bytes bytes; // the payloads of its writes, padding included
    std::size_t writes = 0;
};
std::vector<WrittenFrame> SplitWrites(const std::vector<FakeHid::Written>& writes)
{
    std::vector<WrittenFrame> frames;
    for (const auto& w : writes) {
        const Bytes payload(w.report.begin() + 2, w.report.begin() + 2 + w.report[1]);
        if (payload.size() >= 2 && payload[0] == 0xFF && payload[1] == 0x55)
            frames.emplace_back();
        if (frames.empty())
            continue;
        frames.back().bytes.insert(frames.back().bytes.end(), payload.begin(), payload.end());
        ++frames.back().writes;
    }
    return frames;
}

TEST(UsbExchange, ReadBackLeavesTheImagesEqualToTheProcessors)
{
    UsbRig rig;
    rig.Connect();
    ASSERT_TRUE(rig.sink.WaitFor(WM_PERMISSION_READ, 3000ms));
    {
        std::lock_guard lock(rig.st.ImageLock);
        QueueRequest(rig.st, code::Names, 0);
        QueueRequest(rig.st, code::SystemBlock, 0);
        QueueRequest(rig.st, code::Image, 0);
    }
    ASSERT_TRUE(rig.sink.WaitFor(WM_IMAGE_READ, 20000ms));
    EXPECT_EQ(rig.sink.Count(WM_LINK_FAILED), 0u);

    const sim::SimMemory mem = rig.processor->Snapshot();
    std::lock_guard lock(rig.st.ImageLock);
    EXPECT_TRUE(SameBytes(rig.st.Image, mem.Image));
    EXPECT_TRUE(SameBytes(rig.st.SentImage, mem.Image));
    EXPECT_TRUE(SameBytes(rig.st.System, mem.System));
    EXPECT_TRUE(SameBytes(rig.st.SentSystem, mem.System));
    for (int k = 0; k < kStoredModeCount; ++k)
        EXPECT_EQ(std::memcmp(rig.st.Bank.StoredModes[k].ModeName, mem.Stored[k].ModeName, kModeNameSize), 0)
            << "stored mode " << k + 1;
    EXPECT_EQ(rig.st.StorePermission.load(), mem.StorePermission);

    // The requests went out in queue order, one at a time.
    std::vector<int> codes;
    for (const auto& f : rig.Frames())
        codes.push_back(f.bytes[4]);
    ASSERT_GE(codes.size(), 25u);
    EXPECT_EQ(codes[0], code::StorePermission);
    for (int i = 1; i <= 22; ++i)
        EXPECT_EQ(codes[i], code::Names);
    EXPECT_EQ(codes[23], code::SystemBlock);
    EXPECT_EQ(codes[24], code::Image);
}

TEST(UsbExchange, WithNothingToSendThePollsAlternate)
{
    UsbRig rig;
    rig.Connect(false);
    ASSERT_TRUE(Eventually([&] { return rig.Frames().size() >= 4; }, 5000ms));
    const auto frames = rig.Frames();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].bytes[4], i % 2 == 0 ? code::MeterA : code::MeterB) << i;
        EXPECT_TRUE(frames[i].good);
    }
}

TEST(UsbExchange, AnEditBecomesItsFrameAndChangesTheProcessor)
{
    UsbRig rig;
    rig.Connect(false);
    ASSERT_TRUE(rig.WaitFrame(code::MeterA, 3000ms));
    EqBand band{};
    band.Freq = 200;
    band.Gain = 150;
    band.Q = 30;
    band.Type = 2;
    {
        std::lock_guard lock(rig.st.ImageLock);
        rig.st.System.MusicVolume = 0x2A;
        rig.st.Image.MusicL.Eq[3] = band;
    }
    ASSERT_TRUE(rig.WaitFrame(code::EqBand, 5000ms, 3));

    Bytes volume, eq;
    for (const auto& f : rig.Frames()) {
        if (f.bytes[4] == code::HeaderVolume)
            volume = f.bytes;
        if (f.bytes[4] == code::EqBand)
            eq = f.bytes;
    }
    EXPECT_EQ(volume, (Bytes{0xFF, 0x55, 0x04, 0x00, 0x01, 0x00, 0x2A, 0x2F}));
    EXPECT_EQ(eq, MakeFrame(code::EqBand, {3, 200, 0, 150, 30, 2}));
    ASSERT_TRUE(Eventually([&] { return rig.processor->Snapshot().System.MusicVolume == 0x2A; }, 1000ms));
    EXPECT_TRUE(SameBytes(rig.processor->Snapshot().Image.MusicL.Eq[3], band));
}

TEST(UsbExchange, EveryFrameGoesOutIn31ByteChunks)
{
    UsbRig rig;
    const auto custom = [&](std::uint16_t L, std::uint8_t seq) {
        auto d = std::make_unique<CSendData>();
        Bytes data(L - 3u, 0x5A);
        BuildFrame(d->Record(), L, 200, 0, data.data(), data.size());
        d->Record()[rec::ProgressSeq] = seq;
        rig.st.Queue.Append(std::move(d));
    };
    ASSERT_EQ(rig.port.Open(&rig.sink, "/dev/hidraw0"), 1);
    {
        std::lock_guard lock(rig.st.ImageLock);
        rig.st.Image.EchoA.Repeat = 77; // travels with the image write only
        SyncShadowsFromEdit(rig.st, 1);
        custom(27, 1); // 31 bytes
        custom(28, 2); // 32 bytes
        QueueRequest(rig.st, code::WriteImage, 0); // 2719 bytes, then the 3-second pause
        rig.st.Queue.At(rig.st.Queue.Count() - 1).Record()[rec::ProgressSeq] = 3;
    }
    const auto started = Clock::now();
    ASSERT_EQ(rig.port.Start(), 1);
    ASSERT_TRUE(rig.WaitFrame(code::MeterA, 15000ms)) << "the polls follow the queued frames";
    EXPECT_GE(Clock::now() - started, 3000ms) << "the image write is followed by its pause";
    EXPECT_TRUE(Eventually([&] { return rig.processor->Snapshot().Image.EchoA.Repeat == 77; }, 1000ms));
    EXPECT_EQ(rig.sink.Progress(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rig.hid->BadReports(), 0);

    const auto frames = SplitWrites(rig.hid->Writes());
    ASSERT_GE(frames.size(), 4u);
    struct Expect {
        std::size_t size, writes;
    };
    const Expect table[] = {{31, 1}, {32, 2}, {2719, 88}, {7, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].writes, table[i].writes);
        ASSERT_EQ(frames[i].bytes.size(), 31 * table[i].writes) << "every write carries 31 bytes";
        const Bytes& b = frames[i].bytes;
        EXPECT_EQ(static_cast<std::size_t>(b[2] | (b[3] << 8)) + 4, table[i].size);
        EXPECT_TRUE(std::all_of(b.begin() + static_cast<std::ptrdiff_t>(table[i].size), b.end(),
                                [](std::uint8_t x) { return x == 0; }))
            << "the last chunk is zero-padded";
    }
    // The simulator saw each frame whole and good.
    for (const auto& f : rig.Frames())
        EXPECT_TRUE(f.good);
}

TEST(UsbExchange, AFailedChunkWriteSendsTheWholeFrameAgain)
{
    UsbRig rig;
    ASSERT_EQ(rig.port.Open(&rig.sink, "/dev/hidraw0"), 1);
    Bytes data(97);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    {
        std::lock_guard lock(rig.st.ImageLock);
        SyncShadowsFromEdit(rig.st, 1);
        auto d = std::make_unique<CSendData>();
        BuildFrame(d->Record(), 100, 200, 7, data.data(), data.size()); // 104 bytes, four chunks
        rig.st.Queue.Append(std::move(d));
    }
    rig.hid->FailWrite(3);
    ASSERT_EQ(rig.port.Start(), 1);
    ASSERT_TRUE(rig.WaitFrame(code::MeterA, 5000ms)) << "the frame was never answered";
    EXPECT_EQ(rig.sink.Count(WM_LINK_FAILED), 0u);
    const auto frames = rig.Frames();
    const auto good = std::find_if(frames.begin(), frames.end(),
                                   [](const UsbRig::Seen& f) { return f.good && f.bytes[4] == 200; });
    ASSERT_NE(good, frames.end());
    EXPECT_EQ(Bytes(good->bytes.begin() + 6, good->bytes.end() - 1), data);
}

TEST(UsbExchange, StopEndsTheWorkerPromptlyEvenDuringABulkPause)
{
    UsbRig rig;
    ASSERT_EQ(rig.port.Open(&rig.sink, "/dev/hidraw0"), 1);
    {
        std::lock_guard lock(rig.st.ImageLock);
        SyncShadowsFromEdit(rig.st, 1);
        QueueRequest(rig.st, code::WriteImage, 0);
    }
    ASSERT_EQ(rig.port.Start(), 1);
    EXPECT_EQ(rig.port.Start(), 0) << "one worker per link";
    ASSERT_TRUE(rig.WaitFrame(code::WriteImage, 3000ms));
    // The UI thread is not held by the pause: the lock is free while the worker waits.
    const auto lockAt = Clock::now();
    { std::lock_guard lock(rig.st.ImageLock); }
    EXPECT_LT(Clock::now() - lockAt, 500ms);

    const auto stopAt = Clock::now();
    EXPECT_TRUE(rig.port.Stop());
    EXPECT_LT(Clock::now() - stopAt, 500ms);
    EXPECT_FALSE(rig.port.IsRunning());
    rig.port.Close();
    EXPECT_FALSE(rig.port.IsOpen());
    EXPECT_EQ(rig.hid->OpenCount(), 0u);
    EXPECT_EQ(rig.sink.Count(WM_LINK_FAILED), 0u) << "stopping is not a failure";
}

} // namespace
} // namespace kelvo::test
