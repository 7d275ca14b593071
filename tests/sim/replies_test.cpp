// What the simulated processor answers, byte for byte, and that the console's own frame
// builders and parser agree with it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "model/BuildConfig.h"
#include "model/Codecs.h"
#include "model/ImageOps.h"
#include "sim/harness.h"

namespace kelvo::sim::test {
namespace {

Bytes Indexed(std::uint8_t index, const Bytes& record)
{
    Bytes b{index};
    b.insert(b.end(), record.begin(), record.end());
    return b;
}

Bytes Name(const ParamImage& img) { return Bytes(img.ModeName, img.ModeName + kModeNameSize); }

struct RequestRow {
    const char* name;
    int code;
    std::uint8_t argument;
    std::size_t frame; // which of the queued frames is sent
    std::function<Bytes(const SimMemory&)> reply;
};

void PrintTo(const RequestRow& row, std::ostream* os) { *os << row.name; }

class RequestReplies : public ::testing::TestWithParam<RequestRow> {};

TEST_P(RequestReplies, ReplyBytesAreExact)
{
    const RequestRow& row = GetParam();
    Bench b;
    const SimMemory before = b.sim.Snapshot();
    QueueRequest(*b.st, row.code, row.argument);
    ASSERT_GT(b.st->Queue.Count(), row.frame);
    const Bytes reply = b.Send(FrameBytes(b.st->Queue.At(row.frame).Record()));
    EXPECT_EQ(reply, row.reply(before));
}

const RequestRow kRequestRows[] = {
    {"StorePermission", 127, 0, 0, [](const SimMemory&) { return Bytes{0xFF, 0x55, 0x04, 0x00, 0x7F, 0x00, 0x01, 0x84}; }},
    {"NameOfCurrentMode", 128, 0, 0, [](const SimMemory& m) { return MakeFrame(128, Indexed(0, Name(m.Image))); }},
    {"NameOfStoredMode21", 128, 0, 21, [](const SimMemory& m) { return MakeFrame(128, Indexed(21, Name(m.Stored[20]))); }},
    // The system block starts at the index byte: 66 bytes at offsets 5..70, L = 68.
    {"SystemBlock", 129, 0, 0, [](const SimMemory& m) { return MakeFrame(129, RecordBytes(m.System)); }},
    {"CurrentImage", 130, 0, 0, [](const SimMemory& m) { return MakeFrame(130, Indexed(0, RecordBytes(m.Image))); }},
    {"StoredImage7", 130, 1, 6, [](const SimMemory& m) { return MakeFrame(130, Indexed(7, RecordBytes(m.Stored[6]))); }},
    {"RecallMode0ReturnsCurrent", 133, 0, 0, [](const SimMemory& m) { return MakeFrame(133, Indexed(0, RecordBytes(m.Image))); }},
    {"RecallMode9ReturnsStored", 133, 9, 0, [](const SimMemory& m) { return MakeFrame(133, Indexed(9, RecordBytes(m.Stored[8]))); }},
    {"WriteSystemAcks", 131, 1, 0, [](const SimMemory&) { return Bytes{0xFF, 0x55, 0x03, 0x00, 0x83, 0x00, 0x86}; }},
    {"WriteImageAcks", 132, 0, 0, [](const SimMemory&) { return Bytes{0xFF, 0x55, 0x03, 0x00, 0x84, 0x00, 0x87}; }},
    {"StoreAcks", 134, 4, 0, [](const SimMemory&) { return Bytes{0xFF, 0x55, 0x03, 0x00, 0x86, 0x00, 0x89}; }},
};

INSTANTIATE_TEST_SUITE_P(Sim, RequestReplies, ::testing::ValuesIn(kRequestRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Replies, LengthsPutTheDataWhereTheParserReadsIt)
{
    Bench b;
    for (auto [c, size] : {std::pair{129, 72u}, {130, 2719u}, {128, 27u}, {127, 8u}}) {
        QueueRequest(*b.st, c, 0);
        const Bytes reply = b.Send(FrameBytes(b.st->Queue.At(0).Record()));
        b.st->Queue.Clear();
        EXPECT_EQ(reply.size(), size) << "code " << c;
    }
    // Meter replies carry 12 bytes from the index byte on: L = 14.
    const Bytes poll = b.Send(MakeFrame(code::MeterA, {1}));
    ASSERT_EQ(poll.size(), 18u);
    EXPECT_EQ(poll[2], 14);
}

TEST(Replies, ChangeFramesAreAcknowledgedAndApplied)
{
    struct Row {
        const char* name;
        Bytes frame, ack;
        std::function<bool(const SimMemory&)> applied;
    };
    const Row rows[] = {
        {"MusicVolume", {0xFF, 0x55, 0x04, 0x00, 0x01, 0x00, 0x05, 0x0A}, {0xFF, 0x55, 0x03, 0x00, 0x01, 0x00, 0x04},
         [](const SimMemory& m) { return m.System.MusicVolume == 5; }},
        {"PhantomPowerInIndex", MakeFrame(code::PhantomPower, {0}), {0xFF, 0x55, 0x03, 0x00, 0x8A, 0x00, 0x8D},
         [](const SimMemory& m) { return m.System.PhantomPower == 0; }},
        {"OutputMode", MakeFrame(code::OutputMode, {3}), {0xFF, 0x55, 0x03, 0x00, 0x8E, 0x00, 0x91},
         [](const SimMemory& m) { return m.Image.OutputMode == 3; }},
        // A code the processor does not know is still acknowledged, and changes nothing.
        {"UnknownCode", MakeFrame(50, {7, 7}), {0xFF, 0x55, 0x03, 0x00, 0x32, 0x00, 0x35},
         [](const SimMemory& m) {
             const SimMemory d = DefaultSimMemory();
             return std::memcmp(&m.Image, &d.Image, sizeof d.Image) == 0 && std::memcmp(&m.System, &d.System, sizeof d.System) == 0;
         }},
    };
    for (const Row& row : rows) {
        Bench b;
        EXPECT_EQ(b.Send(row.frame), row.ack) << row.name;
        EXPECT_TRUE(row.applied(b.sim.Snapshot())) << row.name;
    }
}

TEST(Replies, IndicesBeyondTheStoredModesAreRefused)
{
    for (std::uint8_t c : {code::Names, code::Image, code::Recall}) {
        Bench b;
        EXPECT_EQ(b.Send(MakeFrame(c, {22})), MakeFrame(c, {1})) << int(c);
    }
    Bench b;
    Bytes store{22};
    store.resize(1 + kModeNameSize, ' ');
    EXPECT_EQ(b.Send(MakeFrame(code::Store, store)), MakeFrame(code::Store, {1}));
    EXPECT_EQ(b.sim.Snapshot().System.CurrentMode, 1);
}

// ---- The two sides together -------------------------------------------------------

TEST(ReadBack, FillsTheConsoleWithTheProcessorsMemory)
{
    Bench b;
    ASSERT_TRUE(b.ReadBack());
    const SimMemory m = b.sim.Snapshot();
    EXPECT_EQ(b.st->StorePermission, 1);
    EXPECT_EQ(RecordBytes(b.st->Image), RecordBytes(m.Image));
    EXPECT_EQ(RecordBytes(b.st->System), RecordBytes(m.System));
    EXPECT_EQ(RecordBytes(b.st->SentImage), RecordBytes(b.st->Image));
    EXPECT_EQ(RecordBytes(b.st->SentSystem), RecordBytes(b.st->System));
    for (int k = 0; k < kStoredModeCount; ++k)
        EXPECT_EQ(Name(b.st->Bank.StoredModes[k]), Name(m.Stored[k])) << "mode " << k + 1;
    EXPECT_EQ(FixedTextToString(b.st->Bank.StoredModes[20].ModeName, kModeNameSize), "Sim Mode 21");

    // Nothing differs any more: the engine polls, and the meters come from the processor.
    const Micros polledAt = b.now;
    ASSERT_EQ(b.Exchange(), 1);
    ASSERT_EQ(b.lastSent[4], code::MeterA);
    const auto levels = SimProcessor::MeterBlock(code::MeterA, m, polledAt);
    EXPECT_TRUE(std::equal(levels.begin(), levels.end(), b.st->Meters.begin()));
    const Micros limitsAt = b.now;
    ASSERT_EQ(b.Exchange(), 1);
    ASSERT_EQ(b.lastSent[4], code::MeterB);
    const auto limits = SimProcessor::MeterBlock(code::MeterB, m, limitsAt);
    EXPECT_TRUE(std::equal(limits.begin(), limits.end(), b.st->Meters.begin() + 12));
}

TEST(ReadBack, BankReadFillsEveryStoredMode)
{
    Bench b;
    ASSERT_TRUE(b.ReadBack());
    QueueRequest(*b.st, code::Image, 1);
    ASSERT_TRUE(b.DrainQueue());
    const SimMemory m = b.sim.Snapshot();
    for (int k = 0; k < kStoredModeCount; ++k) {
        EXPECT_EQ(RecordBytes(b.st->Bank.StoredModes[k]), RecordBytes(m.Stored[k])) << "mode " << k + 1;
        EXPECT_EQ(StoredModeMarker(b.st->Bank.StoredModes[k]), k + 1);
    }
}

TEST(Sync, EditsReachTheProcessorsMemory)
{
    Bench b;
    ASSERT_TRUE(b.ReadBack());
    {
        std::lock_guard lock(b.st->ImageLock);
        ParamImage& img = b.st->Image;
        SystemBlock& sys = b.st->System;
        sys.MusicVolume = 12;
        SetAnalogSensitivity(sys, 0);
        SetMusicKey(sys, 3);
        sys.InputSelect = 2;
        sys.PhantomPower = 0;
        sys.MicMaxVolume = 60;
        img.MusicL.Eq[4] = {150, 100, 30, 2};
        img.Mic2.Lpf.Freq = 300;
        img.Mic2.Lpf.Type = 4;
        img.EchoB.RightDelay = 777;
        img.Outputs[0][OutRearR].Mix[MixReverb].Phase = 1;
        img.Outputs[0][OutCenter].Mix[MixMic].Level = 33;
        img.MusicL.DynEq[2].Ratio = 5;
        img.Mic1.HighExciter.Timbre = 4;
        img.MusicL.Gate.Threshold = 7;
        img.Outputs[0][OutSub].Mute = 1;
        img.OutputSync[2] = 1;
        img.Mic1.Feedback = 4;
    }
    EXPECT_GE(b.SyncUntilPoll(), 17);
    SimMemory m = b.sim.Snapshot();
    EXPECT_EQ(RecordBytes(m.Image), RecordBytes(b.st->Image));
    EXPECT_EQ(RecordBytes(m.System), RecordBytes(b.st->System));

    // After the group switch, output frames land in the processor's group 2.
    b.st->Image.OutputMode = 2;
    ASSERT_EQ(b.SyncUntilPoll(), 1);
    b.st->Image.Outputs[1][OutSub].Delay = 55;
    b.st->Image.Outputs[1][OutMainL].Eq[9].Gain = 77;
    ASSERT_EQ(b.SyncUntilPoll(), 2);
    m = b.sim.Snapshot();
    EXPECT_EQ(m.Image.Outputs[1][OutSub].Delay, 55);
    EXPECT_EQ(m.Image.Outputs[1][OutMainL].Eq[9].Gain, 77);
    EXPECT_EQ(m.Image.Outputs[0][OutSub].Delay, DefaultSimMemory().Image.Outputs[0][OutSub].Delay);
    EXPECT_EQ(RecordBytes(m.Image), RecordBytes(b.st->Image));
}

// ---- Stored modes ----------------------------------------------------------------

TEST(StoredModes, StoreThenReadTheNameBack)
{
    Bench b;
    ASSERT_TRUE(b.ReadBack());
    b.st->Image.Mic1.Level = 99; // a change the stored copy must carry
    ASSERT_GE(b.SyncUntilPoll(), 1);
    StringToFixedText("Party", kModeNameSize, b.st->Bank.StoredModes[4].ModeName);
    StringToFixedText("Party", kModeNameSize, b.st->Image.ModeName);
    QueueRequest(*b.st, code::Store, 5);
    ASSERT_EQ(b.st->TransferBusy, 1);
    ASSERT_TRUE(b.DrainQueue());
    EXPECT_EQ(b.st->TransferBusy, 0);

    const SimMemory m = b.sim.Snapshot();
    EXPECT_EQ(m.System.CurrentMode, 5);
    EXPECT_EQ(RecordBytes(m.Stored[4]), RecordBytes(m.Image));
    EXPECT_EQ(m.Stored[4].Mic1.Level, 99);
    EXPECT_EQ(FixedTextToString(m.Stored[4].ModeName, kModeNameSize), "Party");
    EXPECT_EQ(StoredModeMarker(m.Stored[3]), 4); // its neighbours are untouched

    StringToFixedText("", kModeNameSize, b.st->Bank.StoredModes[4].ModeName);
    QueueRequest(*b.st, code::Names, 0);
    ASSERT_TRUE(b.DrainQueue());
    EXPECT_EQ(FixedTextToString(b.st->Bank.StoredModes[4].ModeName, kModeNameSize), "Party");
}

TEST(StoredModes, StoreOfModeZeroOnlyRenamesTheCurrentSettings)
{
    Bench b;
    Bytes body{0};
    const Bytes name = {'L', 'o', 'b', 'b', 'y'};
    body.insert(body.end(), name.begin(), name.end());
    body.resize(1 + kModeNameSize, ' ');
    ASSERT_EQ(b.Send(MakeFrame(code::Store, body)), MakeFrame(code::Store, {0}));
    const SimMemory m = b.sim.Snapshot();
    const SimMemory d = DefaultSimMemory();
    EXPECT_EQ(FixedTextToString(m.Image.ModeName, kModeNameSize), "Lobby");
    EXPECT_EQ(m.System.CurrentMode, 1);
    for (int k = 0; k < kStoredModeCount; ++k)
        EXPECT_EQ(RecordBytes(m.Stored[k]), RecordBytes(d.Stored[k]));
}

TEST(StoredModes, RecallMakesTheStoredModeCurrentOnBothSides)
{
    Bench b;
    ASSERT_TRUE(b.ReadBack());
    QueueRequest(*b.st, code::Recall, 7);
    ASSERT_EQ(b.Exchange(), 1);
    const SimMemory m = b.sim.Snapshot();
    EXPECT_EQ(m.System.CurrentMode, 7);
    EXPECT_EQ(RecordBytes(m.Image), RecordBytes(m.Stored[6]));
    EXPECT_EQ(StoredModeMarker(b.st->Image), 7);
    EXPECT_EQ(RecordBytes(b.st->Image), RecordBytes(m.Image));
    EXPECT_EQ(RecordBytes(b.st->SentImage), RecordBytes(b.st->Image));
    EXPECT_EQ(b.st->TransferBusy, 0);
}

TEST(StoredModes, BankAndSystemWritesReplaceTheProcessorsCopies)
{
    Bench b;
    ASSERT_TRUE(b.ReadBack());
    for (int k = 0; k < kStoredModeCount; ++k) {
        b.st->Bank.StoredModes[k] = b.st->Image;
        b.st->Bank.StoredModes[k].Mic1.Level = static_cast<std::uint8_t>(140 + k);
        StringToFixedText("Bank " + std::to_string(k + 1), kModeNameSize, b.st->Bank.StoredModes[k].ModeName);
    }
    b.st->Bank.StoredSystemBlock = b.st->System;
    b.st->Bank.StoredSystemBlock.EffectMaxVolume = 11;
    b.st->Bank.StoredSystemBlock.CurrentMode = 4;
    b.st->Image.Reverb.Time = 4321;
    QueueRequest(*b.st, code::WriteImage, 1);
    QueueRequest(*b.st, code::WriteSystem, 1);
    QueueRequest(*b.st, code::WriteImage, 0);
    ASSERT_EQ(b.st->Queue.Count(), 23u);
    ASSERT_TRUE(b.DrainQueue());

    const SimMemory m = b.sim.Snapshot();
    for (int k = 0; k < kStoredModeCount; ++k)
        EXPECT_EQ(RecordBytes(m.Stored[k]), RecordBytes(b.st->Bank.StoredModes[k])) << "mode " << k + 1;
    EXPECT_EQ(RecordBytes(m.System), RecordBytes(b.st->Bank.StoredSystemBlock));
    EXPECT_EQ(RecordBytes(m.Image), RecordBytes(b.st->Image));

    // And what was written reads back the same.
    std::memset(&b.st->Bank.StoredModes, 0, sizeof b.st->Bank.StoredModes);
    QueueRequest(*b.st, code::Image, 1);
    ASSERT_TRUE(b.DrainQueue());
    for (int k = 0; k < kStoredModeCount; ++k)
        EXPECT_EQ(b.st->Bank.StoredModes[k].Mic1.Level, 140 + k);
}

// ---- Passwords -------------------------------------------------------------------

struct PasswordRow {
    const char* name;
    int code;
    const char* believed; // what the console holds as the current password
    const char* next;
    bool accepted;
};

void PrintTo(const PasswordRow& row, std::ostream* os) { *os << row.name; }

class Passwords : public ::testing::TestWithParam<PasswordRow> {};

TEST_P(Passwords, CurrentPasswordIsChecked)
{
    const PasswordRow& row = GetParam();
    const bool system = row.code == code::SystemPassword;
    const std::size_t w = system ? 6 : 4;
    Bench b;
    ASSERT_TRUE(b.ReadBack());
    std::memcpy(system ? b.st->System.SystemPassword : b.st->System.PanelPassword, row.believed, w);
    std::memcpy(b.st->PasswordEntry.data() + (system ? pwentry::NewSystem : pwentry::NewPanel), row.next, w);
    QueueRequest(*b.st, row.code, 0);
    EXPECT_EQ(b.Exchange(), row.accepted ? 1 : 0);
    EXPECT_EQ(b.lastReply, MakeFrame(static_cast<std::uint8_t>(row.code), {static_cast<std::uint8_t>(row.accepted ? 0 : 1)}));

    const SimMemory m = b.sim.Snapshot();
    const std::uint8_t* held = system ? m.System.SystemPassword : m.System.PanelPassword;
    const char* factory = system ? KELVO_FACTORY_SYSTEM_PASSWORD : KELVO_FACTORY_PANEL_PASSWORD;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held), w), row.accepted ? row.next : factory);
    // The other password is never touched.
    const std::uint8_t* other = system ? m.System.PanelPassword : m.System.SystemPassword;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(other), system ? 4 : 6),
              system ? KELVO_FACTORY_PANEL_PASSWORD : KELVO_FACTORY_SYSTEM_PASSWORD);
}

INSTANTIATE_TEST_SUITE_P(Sim, Passwords,
                         ::testing::Values(PasswordRow{"SystemRight", 140, KELVO_FACTORY_SYSTEM_PASSWORD, "654321", true},
                                           PasswordRow{"SystemWrong", 140, "111111", "654321", false},
                                           PasswordRow{"SystemOneDigitOff", 140, "123457", "654321", false},
                                           PasswordRow{"PanelRight", 141, KELVO_FACTORY_PANEL_PASSWORD, "4321", true},
                                           PasswordRow{"PanelWrong", 141, "0000", "4321", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Passwords, TheRightSystemPasswordGrantsStorePermission)
{
    SimMemory mem = DefaultSimMemory();
    mem.StorePermission = 0;
    Bench b({}, mem);
    ASSERT_TRUE(b.ReadBack());
    EXPECT_EQ(b.st->StorePermission, 0);
    // The console's verification: the current password sent as old and as new one.
    std::memcpy(b.st->PasswordEntry.data() + pwentry::NewSystem, b.st->System.SystemPassword, 6);
    QueueRequest(*b.st, code::SystemPassword, 0);
    QueueRequest(*b.st, code::StorePermission, 0);
    ASSERT_TRUE(b.DrainQueue());
    EXPECT_EQ(b.st->StorePermission, 1);
}

// ---- Meters ----------------------------------------------------------------------

TEST(Meters, LevelsMoveAndFollowTheMutes)
{
    SimMemory mem = DefaultSimMemory();
    mem.Image.OutputMode = 2;
    mem.Image.Outputs[1][OutCenter].Mute = 1; // meter 6 shows the center of the active group
    std::set<int> seen[12];
    bool clipped = false, limited = false;
    for (int i = 0; i < 600; ++i) {
        const Micros t = std::chrono::milliseconds(100 * i);
        const auto lv = SimProcessor::MeterBlock(code::MeterA, mem, t);
        const auto lim = SimProcessor::MeterBlock(code::MeterB, mem, t);
        for (int k = 0; k < 12; ++k) {
            ASSERT_LE(lv[k], 200);
            seen[k].insert(lv[k]);
            EXPECT_EQ(lim[k] < 200, lv[k] >= 194) << "meter " << k;
            clipped |= lv[k] == 200;
            limited |= lim[k] < 200;
        }
        EXPECT_EQ(lv[6], 0);
        EXPECT_GT(lv[11], 0); // surround R is muted in group 1 only
    }
    for (int k = 0; k < 12; ++k)
        if (k != 6) {
            EXPECT_GT(seen[k].size(), 20u) << "meter " << k << " hardly moves";
        }
    EXPECT_TRUE(clipped);
    EXPECT_TRUE(limited);
}

} // namespace
} // namespace kelvo::sim::test
