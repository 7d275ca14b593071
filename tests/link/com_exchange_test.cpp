// The COM-port worker against the simulator on a real pseudo-terminal: read-back, edits,
// bank read and restore, progress and pacing.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "link/SerialPort.h"
#include "link_harness.h"
#include "model/Frames.h"
#include "model/ReplyParser.h"
#include "model/SyncEngine.h"

namespace kelvo::test {
namespace {

constexpr unsigned kEvents = EV_RXCHAR | EV_CTS;

struct ComLink {
    explicit ComLink(SerialTiming timing = {}) : port(st, timing)
    {
        st.Sink = &sink;
        st.LinkKind = LinkCom;
    }
    ~ComLink() { port.Close(); }

    bool Open(const QString& path) { return port.Open(&sink, path, 115200, 'N', 8, 1, kEvents, 115200) == 1; }
    // What the console does on a new link: nothing stale goes out, the permission query first.
    void StartWithPermissionQuery()
    {
        {
            std::lock_guard lock(st.ImageLock);
            SyncShadowsFromEdit(st, 1);
            QueueRequest(st, code::StorePermission, 0);
        }
        ASSERT_EQ(port.Start(), 1);
    }
    void Queue(int code, std::uint8_t arg)
    {
        std::lock_guard lock(st.ImageLock);
        QueueRequest(st, code, arg);
    }
    bool ReadBack()
    {
        StartWithPermissionQuery();
        if (!sink.WaitFor(WM_PERMISSION_READ, 5s))
            return false;
        Queue(code::Names, 0);
        Queue(code::SystemBlock, 0);
        Queue(code::Image, 0);
        return sink.WaitFor(WM_IMAGE_READ, 10s);
    }

    DeviceState st;
    Recorder sink;
    CSerialPort port;
};

// Bulk pauses shortened so a 21-frame run does not take half a minute; everything else as
// the processor needs it.
SerialTiming ShortBulkPauses()
{
    SerialTiming t;
    t.pause1000 = 30;
    t.pause3000 = 60;
    return t;
}

TEST(ComExchange, ReadBackLeavesTheProcessorsSettingsInTheImages)
{
    PtySim sim;
    ComLink link;
    ASSERT_TRUE(link.Open(sim.Path())) << link.port.LastError().toStdString();
    ASSERT_TRUE(link.ReadBack());

    const sim::SimMemory mem = sim.processor.Snapshot();
    std::lock_guard lock(link.st.ImageLock);
    EXPECT_EQ(RecordBytes(link.st.Image), RecordBytes(mem.Image));
    EXPECT_EQ(RecordBytes(link.st.SentImage), RecordBytes(mem.Image));
    EXPECT_EQ(RecordBytes(link.st.System), RecordBytes(mem.System));
    EXPECT_EQ(RecordBytes(link.st.SentSystem), RecordBytes(mem.System));
    EXPECT_EQ(link.st.StorePermission, mem.StorePermission);
    for (int k = 0; k < kStoredModeCount; ++k)
        EXPECT_EQ(0, std::memcmp(link.st.Bank.StoredModes[k].ModeName, mem.Stored[k].ModeName, kModeNameSize))
            << "stored mode " << k + 1;

    // The order on the wire: 127, the 22 names, 129, 130; then only polls.
    std::vector<std::pair<int, int>> codes;
    for (const auto& f : sim.Frames())
        codes.emplace_back(f.bytes[4], f.bytes[5]);
    ASSERT_GE(codes.size(), 25u);
    EXPECT_EQ(codes[0], std::make_pair(127, 0));
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(codes[1 + i], std::make_pair(128, i));
    EXPECT_EQ(codes[23], std::make_pair(129, 0));
    EXPECT_EQ(codes[24], std::make_pair(130, 0));
    for (std::size_t i = 25; i < codes.size(); ++i)
        EXPECT_TRUE(codes[i].first == 12 || codes[i].first == 24) << "frame " << i << " code " << codes[i].first;
    EXPECT_TRUE(link.sink.Boxes().empty());
}

TEST(ComExchange, AnEditBecomesExactlyItsFrameAndChangesTheProcessor)
{
    PtySim sim;
    ComLink link;
    ASSERT_TRUE(link.Open(sim.Path()));
    ASSERT_TRUE(link.ReadBack());

    EqBand band{};
    {
        std::lock_guard lock(link.st.ImageLock);
        link.st.Image.MusicL.Eq[2].Gain = static_cast<std::uint8_t>(link.st.Image.MusicL.Eq[2].Gain + 7);
        band = link.st.Image.MusicL.Eq[2];
    }
    Bytes body{2}; // band number 2
    const Bytes bandBytes = RecordBytes(band);
    body.insert(body.end(), bandBytes.begin(), bandBytes.end());
    const Bytes expected = MakeFrame(code::EqBand, body);

    ASSERT_TRUE(Eventually([&] { return sim.processor.Snapshot().Image.MusicL.Eq[2].Gain == band.Gain; }, 5s));
    int matching = 0;
    for (const auto& f : sim.Frames())
        if (f.bytes[4] == code::EqBand) {
            EXPECT_EQ(f.bytes, expected);
            ++matching;
        }
    EXPECT_EQ(matching, 1);
    EXPECT_EQ(RecordBytes(sim.processor.Snapshot().Image), RecordBytes(link.st.Image));
}

TEST(ComExchange, BankReadAndRestoreRoundTripByteForByte)
{
    PtySim sim;
    ComLink link(ShortBulkPauses());
    ASSERT_TRUE(link.Open(sim.Path()));
    ASSERT_TRUE(link.ReadBack());
    const sim::SimMemory original = sim.processor.Snapshot();

    // Read all stored modes, numbered for the progress window.
    {
        std::lock_guard lock(link.st.ImageLock);
        QueueRequest(link.st, code::Image, 1);
        for (std::size_t i = 0; i < link.st.Queue.Count(); ++i)
            link.st.Queue.At(i).Record()[rec::ProgressSeq] = static_cast<std::uint8_t>(i + 1);
    }
    ASSERT_TRUE(link.sink.WaitFor(WM_STORED_MODES_READ, 20s));
    {
        std::lock_guard lock(link.st.ImageLock);
        for (int k = 0; k < kStoredModeCount; ++k)
            ASSERT_EQ(RecordBytes(link.st.Bank.StoredModes[k]), RecordBytes(original.Stored[k])) << "mode " << k + 1;
        link.st.Bank.StoredSystemBlock = link.st.System;
    }
    std::vector<int> numbers(21);
    for (int i = 0; i < 21; ++i)
        numbers[i] = i + 1;
    EXPECT_EQ(link.sink.Progress(), numbers);

    // The processor forgets its bank; the restore brings it back.
    sim::SimMemory wiped = original;
    for (auto& m : wiped.Stored)
        std::memset(&m, 0x5A, sizeof m);
    wiped.System.MusicMaxVolume = 3;
    sim.processor.SetMemory(wiped);
    link.Queue(code::WriteImage, 1);
    link.Queue(code::WriteSystem, 1);
    ASSERT_TRUE(Eventually(
        [&] {
            std::lock_guard lock(link.st.ImageLock);
            return link.st.Queue.IsEmpty() && !link.st.SyncFrame[rec::TxWritten];
        },
        20s));
    ASSERT_TRUE(Eventually([&] { return sim.processor.Snapshot().System.MusicMaxVolume == original.System.MusicMaxVolume; }, 5s));
    const sim::SimMemory restored = sim.processor.Snapshot();
    for (int k = 0; k < kStoredModeCount; ++k)
        EXPECT_EQ(RecordBytes(restored.Stored[k]), RecordBytes(original.Stored[k])) << "mode " << k + 1;
    EXPECT_EQ(RecordBytes(restored.System), RecordBytes(original.System));
    EXPECT_EQ(link.sink.Count(WM_LINK_FAILED), 0u);
}

TEST(ComExchange, FlaggedFramesPauseAfterWritingWithoutHoldingTheImageLock)
{
    PtySim sim;
    SerialTiming t;
    t.pause3000 = 600;
    ComLink link(t);
    ASSERT_TRUE(link.Open(sim.Path()));
    ASSERT_TRUE(link.ReadBack());
    link.Queue(code::WriteImage, 0); // waits after writing

    ASSERT_TRUE(sim.WaitFrame([](const Bytes& f) { return f[4] == code::WriteImage; }, 5s));
    const auto written = std::chrono::steady_clock::now();
    // While the worker waits out the pause the window can take the lock at once.
    std::this_thread::sleep_for(100ms);
    const auto before = std::chrono::steady_clock::now();
    { std::lock_guard lock(link.st.ImageLock); }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 50ms);
    ASSERT_TRUE(Eventually([&] { return link.st.TransferBusy == 0; }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - written, 550ms);
    EXPECT_EQ(link.sink.Count(WM_LINK_FAILED), 0u);
}

} // namespace
} // namespace kelvo::test
