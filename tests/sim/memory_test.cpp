// The simulator's starting memory, preset loading, the frame log and the in-process channel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "model/Codecs.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "sim/FrameLog.h"
#include "sim/SimChannel.h"
#include "sim/harness.h"

namespace kelvo::sim::test {
namespace {

TEST(InitialMemory, IsDeterministicAndUnlikeTheConsolesDefaults)
{
    const SimMemory a = DefaultSimMemory(), b = DefaultSimMemory();
    EXPECT_EQ(RecordBytes(a.Image), RecordBytes(b.Image));
    EXPECT_EQ(RecordBytes(a.System), RecordBytes(b.System));

    auto st = std::make_unique<DeviceState>();
    ResetImage(*st);
    // Every byte of the system block the console edits, and the names, differ from the
    // start-up defaults, so a read-back shows whether it really happened.
    for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u})
        EXPECT_NE(kelvo::Bytes(st->System)[i], kelvo::Bytes(a.System)[i]) << "system byte " << i;
    EXPECT_NE(RecordBytes(st->Image), RecordBytes(a.Image));
    EXPECT_EQ(FixedTextToString(a.Image.ModeName, kModeNameSize), "Sim Mode 01");

    EXPECT_EQ(a.System.CurrentMode, 1);
    EXPECT_EQ(RecordBytes(a.Image), RecordBytes(a.Stored[0]));
    for (int k = 1; k <= kStoredModeCount; ++k) {
        char name[24];
        std::snprintf(name, sizeof name, "Sim Mode %02d", k);
        EXPECT_EQ(FixedTextToString(a.Stored[k - 1].ModeName, kModeNameSize), name);
        EXPECT_EQ(StoredModeMarker(a.Stored[k - 1]), k);
    }
}

// ---- Presets ----------------------------------------------------------------------

struct TempFile {
    explicit TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
        : path((std::filesystem::temp_directory_path() / ("kelvo-sim-" + std::to_string(std::random_device{}()) + "-" + name)).string())
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::filesystem::remove(path); }
    std::string path;
};

ModeBank MakeBank(std::uint8_t currentMode)
{
    ModeBank bank{};
    const SimMemory d = DefaultSimMemory();
    bank.StoredSystemBlock = d.System;
    bank.StoredSystemBlock.CurrentMode = currentMode;
    bank.StoredSystemBlock.MicVolume = 3;
    for (int k = 0; k < kStoredModeCount; ++k) {
        bank.StoredModes[k] = d.Stored[k];
        bank.StoredModes[k].Reverb.Time = static_cast<std::uint16_t>(2000 + k);
    }
    bank.StoredModesValid = 1;
    return bank;
}

TEST(Presets, ModeFileSetsTheSystemBlockAndTheCurrentImage)
{
    SystemBlock sys = DefaultSimMemory().System;
    sys.EffectVolume = 17;
    ParamImage img = DefaultSimMemory().Stored[5];
    img.Mic2.Level = 1;
    const TempFile file("x.dia", EncodeModeFile(sys, img));
    SimMemory mem = DefaultSimMemory();
    std::string error;
    ASSERT_TRUE(LoadPresetFile(file.path, mem, error)) << error;
    EXPECT_EQ(RecordBytes(mem.System), RecordBytes(sys));
    EXPECT_EQ(RecordBytes(mem.Image), RecordBytes(img));
    EXPECT_EQ(RecordBytes(mem.Stored[5]), RecordBytes(DefaultSimMemory().Stored[5])); // the bank stays
}

TEST(Presets, BankFileMakesItsCurrentModeCurrent)
{
    struct Row {
        std::uint8_t currentMode;
        int expectedImage; // stored mode, or 0 for the image kept
    };
    for (const Row row : {Row{4, 4}, Row{0, 1}, Row{22, 0}}) {
        const ModeBank bank = MakeBank(row.currentMode);
        const TempFile file("x.DAT", EncodeBankFile(bank));
        SimMemory mem = DefaultSimMemory();
        mem.Image.Reverb.Time = 7;
        std::string error;
        ASSERT_TRUE(LoadPresetFile(file.path, mem, error)) << error;
        EXPECT_EQ(RecordBytes(mem.System), RecordBytes(bank.StoredSystemBlock));
        for (int k = 0; k < kStoredModeCount; ++k)
            EXPECT_EQ(mem.Stored[k].Reverb.Time, 2000 + k);
        EXPECT_EQ(mem.Image.Reverb.Time, row.expectedImage ? 2000 + row.expectedImage - 1 : 7)
            << "CurrentMode " << int(row.currentMode);
    }
}

TEST(Presets, ShortOrMissingFilesChangeNothing)
{
    const auto full = EncodeBankFile(MakeBank(2));
    const TempFile shortBank("short.dat", std::vector<std::uint8_t>(full.begin(), full.end() - 1));
    const TempFile shortMode("short.dia", std::vector<std::uint8_t>(2777, 1));
    for (const std::string& path : {shortBank.path, shortMode.path, std::string("/nonexistent/x.dia")}) {
        SimMemory mem = DefaultSimMemory();
        std::string error;
        EXPECT_FALSE(LoadPresetFile(path, mem, error)) << path;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(RecordBytes(mem.Image), RecordBytes(DefaultSimMemory().Image));
        EXPECT_EQ(RecordBytes(mem.System), RecordBytes(DefaultSimMemory().System));
    }
}

TEST(Presets, AProcessorLoadedFromABankReadsBackAsTheBank)
{
    SimMemory mem = DefaultSimMemory();
    ASSERT_TRUE(LoadPreset(EncodeBankFile(MakeBank(3)), PresetKind::Bank, mem));
    Bench b({}, mem);
    ASSERT_TRUE(b.ReadBack());
    EXPECT_EQ(b.st->System.MicVolume, 3);
    EXPECT_EQ(b.st->Image.Reverb.Time, 2002);
}

// ---- Frame log --------------------------------------------------------------------

TEST(FrameLog, PasswordsNeverReachTheLog)
{
    auto st = std::make_unique<DeviceState>();
    std::memcpy(st->System.SystemPassword, "123456", 6);
    std::memcpy(st->System.PanelPassword, "1234", 4);
    std::memcpy(st->PasswordEntry.data() + pwentry::NewSystem, "987654", 6);
    std::memcpy(st->PasswordEntry.data() + pwentry::NewPanel, "9876", 4);
    st->Bank.StoredSystemBlock = st->System;
    st->Bank.StoredSystemBlock.MusicVolume = 0x42;
    QueueRequest(*st, code::SystemPassword, 0);
    QueueRequest(*st, code::PanelPassword, 0);
    QueueRequest(*st, code::WriteSystem, 1);

    const std::string sys = FrameToLogText(st->Queue.At(0).Record().data(), 18);
    EXPECT_EQ(sys, "FF 55 0E 00 8C ** ** ** ** ** ** ** ** ** ** ** ** **");
    const std::string panel = FrameToLogText(st->Queue.At(1).Record().data(), 14);
    EXPECT_EQ(panel, "FF 55 0A 00 8D ** ** ** ** ** ** ** ** **");

    const std::string write = FrameToLogText(st->Queue.At(2).Record().data(), 73);
    EXPECT_EQ(write.substr(0, 3 * 21), "FF 55 45 00 83 01 00 00 00 42 00 00 00 00 00 00 00 00 00 00 00 ");
    EXPECT_EQ(write.substr(3 * 21, 3 * 10), std::string("** ** ** ** ** ** ** ** ** ** "));
    EXPECT_EQ(write.substr(write.size() - 2), "**"); // the checksum would give away their sum
    for (const std::string& line : {sys, panel, write})
        for (const char* digits : {"31 32 33", "39 38 37", "32 33 34"})
            EXPECT_EQ(line.find(digits), std::string::npos) << line;

    // Other frames are logged whole.
    const std::uint8_t volume[] = {0xFF, 0x55, 0x04, 0x00, 0x01, 0x00, 0x05, 0x0A};
    EXPECT_EQ(FrameToLogText(volume, sizeof volume), "FF 55 04 00 01 00 05 0A");
}

TEST(FrameLog, TheObserverSeesGoodAndBadFrames)
{
    SimProcessor sim;
    std::vector<std::pair<Bytes, bool>> seen;
    sim.SetFrameObserver([&](const std::uint8_t* f, std::size_t n, bool good, Micros) { seen.push_back({Bytes(f, f + n), good}); });
    const Bytes good = MakeFrame(code::SystemBlock, {0});
    Bytes bad = good;
    bad.back() ^= 0x40;
    const Bytes both = [&] { Bytes b = bad; b.insert(b.end(), good.begin(), good.end()); return b; }();
    sim.Receive(both.data(), both.size(), Micros{0});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(bad, false));
    EXPECT_EQ(seen[1], std::make_pair(good, true));
}

// ---- In-process channel -----------------------------------------------------------

TEST(Channel, DeliversRepliesWhenTheirTimeHasCome)
{
    Micros now{0};
    SimChannel ch(std::make_shared<SimProcessor>(), [&] { return now; });
    const Bytes ask = MakeFrame(code::SystemBlock, {0});
    EXPECT_EQ(ch.Write(ask.data(), ask.size()), ask.size());
    EXPECT_EQ(ch.Available(), 0u);
    std::uint8_t buf[128];
    EXPECT_EQ(ch.Read(buf, sizeof buf), 0u);
    now = SimTiming{}.processing + SimTiming::WireTime(36);
    EXPECT_EQ(ch.Available(), 36u);
    EXPECT_EQ(ch.Read(buf, 10), 10u);
    now += 1s;
    EXPECT_EQ(ch.Read(buf + 10, sizeof buf - 10), 62u);
    EXPECT_EQ(Bytes(buf, buf + 72), MakeFrame(code::SystemBlock, RecordBytes(DefaultSimMemory().System)));
    EXPECT_TRUE(ch.Present());
}

TEST(Channel, WaitReadableWakesForAReplyOnTheSteadyClock)
{
    SimChannel ch;
    const Bytes ask = MakeFrame(code::StorePermission, {0});
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        ch.Write(ask.data(), ask.size());
    });
    EXPECT_TRUE(ch.WaitReadable(5s));
    writer.join();
    std::uint8_t buf[16];
    std::size_t got = 0;
    while (got < 8 && ch.WaitReadable(1s))
        got += ch.Read(buf + got, sizeof buf - got);
    EXPECT_EQ(Bytes(buf, buf + got), (Bytes{0xFF, 0x55, 0x04, 0x00, 0x7F, 0x00, 0x01, 0x84}));

    SimFaults silent;
    silent.silent = true;
    SimChannel mute(std::make_shared<SimProcessor>(DefaultSimMemory(), silent));
    mute.Write(ask.data(), ask.size());
    EXPECT_FALSE(mute.WaitReadable(30ms));
}

TEST(Channel, IsSafeToUseFromTwoThreads)
{
    SimChannel ch;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::uint8_t buf[256];
        while (!done)
            if (ch.WaitReadable(5ms))
                ch.Read(buf, sizeof buf);
    });
    for (int i = 0; i < 200; ++i) {
        const Bytes f = MakeFrame(code::HeaderVolume, {0, static_cast<std::uint8_t>(i % 100)});
        ch.Write(f.data(), f.size());
        const SimMemory m = ch.Processor().Snapshot();
        ASSERT_EQ(m.System.MusicVolume, i % 100);
    }
    done = true;
    reader.join();
    EXPECT_EQ(ch.Processor().Stats().framesReceived, 200u);
}

} // namespace
} // namespace kelvo::sim::test
