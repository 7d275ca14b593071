// The simulator's line: frames picked out of noise and pieces, wire time, and every fault.
#include <gtest/gtest.h>

#include <optional>

#include "sim/harness.h"

namespace kelvo::sim::test {
namespace {

const Bytes kVolume5 = {0xFF, 0x55, 0x04, 0x00, 0x01, 0x00, 0x05, 0x0A}; // MusicVolume := 5
const Bytes kMic9 = MakeFrame(code::HeaderVolume, {1, 9});               // MicVolume := 9
const Bytes kAck1 = {0xFF, 0x55, 0x03, 0x00, 0x01, 0x00, 0x04};
const Bytes kRefuse1 = {0xFF, 0x55, 0x03, 0x00, 0x01, 0x01, 0x05};
const Bytes kAskSystem = MakeFrame(code::SystemBlock, {0});

Bytes SystemReply() { return MakeFrame(code::SystemBlock, RecordBytes(DefaultSimMemory().System)); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

// ---- Input framing ----------------------------------------------------------------

struct Piece {
    Micros at; // after the start of the row
    Bytes bytes;
};

struct InputRow {
    const char* name;
    std::vector<Piece> pieces;
    Bytes replies; // everything sent back, in order
    unsigned rejected = 0;
    std::optional<Micros> notBefore = std::nullopt; // no reply byte earlier than this
};

void PrintTo(const InputRow& row, std::ostream* os) { *os << row.name; }

std::vector<Piece> Split(const Bytes& frame, std::size_t size)
{
    std::vector<Piece> out;
    for (std::size_t i = 0; i < frame.size(); i += size)
        out.push_back({Micros(300 * static_cast<std::int64_t>(i)), Slice(frame, i, std::min(frame.size(), i + size))});
    return out;
}

Bytes BadSum(Bytes f)
{
    f.back() = static_cast<std::uint8_t>(f.back() + 1);
    return f;
}

class Input : public ::testing::TestWithParam<InputRow> {};

TEST_P(Input, FramesAreFoundWhereADeviceWouldFindThem)
{
    const InputRow& row = GetParam();
    Bench b;
    const Micros start = b.now;
    Bytes got;
    std::optional<Micros> first;
    for (const Piece& p : row.pieces) {
        got = Cat({got, b.Collect(start + p.at - b.now)});
        first = first ? first : b.firstByteAt;
        b.sim.Receive(p.bytes.data(), p.bytes.size(), b.now);
    }
    got = Cat({got, b.Collect(5s)});
    first = first ? first : b.firstByteAt;
    EXPECT_EQ(got, row.replies);
    EXPECT_EQ(b.sim.Stats().framesRejected, row.rejected);
    if (row.notBefore) {
        ASSERT_TRUE(first);
        EXPECT_GE(*first - start, *row.notBefore);
    }
}

const InputRow kInputRows[] = {
    {"NoiseBeforeTheHeader", {{0us, Cat({{0x00, 0x12, 0x34, 0xFE, 0x55}, kVolume5})}}, kAck1},
    {"RepeatedFF", {{0us, Cat({{0xFF, 0xFF, 0xFF}, kVolume5})}}, kAck1},
    {"ImpossibleLength", {{0us, Cat({{0xFF, 0x55, 0xFF, 0xFF}, kVolume5})}}, kAck1},
    {"LengthShorterThanAnAck", {{0us, Cat({{0xFF, 0x55, 0x02, 0x00}, kVolume5})}}, kAck1},
    {"TwoFramesInOneWrite", {{0us, Cat({kAskSystem, kVolume5})}}, Cat({SystemReply(), kAck1})},
    // The USB bridge pads every 31-byte write with zeros.
    {"ZeroPaddedUsbChunks", {{0us, Cat({kVolume5, Bytes(23, 0)})}, {2ms, Cat({kMic9, Bytes(23, 0)})}}, Cat({kAck1, kAck1})},
    {"CorruptFrameThenGoodOne", {{0us, BadSum(kVolume5)}, {1ms, kMic9}}, kAck1, 1},
    {"SplitIntoSingleBytes", Split(kAskSystem, 1), SystemReply()},
    {"SplitIntoPairs", Split(kAskSystem, 2), SystemReply()},
    {"SplitIntoFours", Split(kAskSystem, 4), SystemReply()},
    {"SplitImageWrite", Split(MakeFrame(code::WriteImage, Cat({{0}, RecordBytes(DefaultSimMemory().Image)})), 31),
     MakeFrame(code::WriteImage, {0})},
    // A false header announcing 64 bytes swallows the real frame until the line has been
    // quiet for the resync gap; then the frame inside is found.
    {"FalseHeaderHidesAFrame", {{0us, Cat({{0xFF, 0x55, 0x40, 0x00}, kVolume5})}}, kAck1, 0, SimTiming{}.resyncGap},
    // A frame cannot span a long silence: its first part is given up.
    {"SilenceInsideAFrame", {{0us, Slice(kVolume5, 0, 4)}, {300ms, Slice(kVolume5, 4, 8)}, {301ms, kMic9}}, kAck1},
};

INSTANTIATE_TEST_SUITE_P(Sim, Input, ::testing::ValuesIn(kInputRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Input, OnlyTheFramesThatWereFoundChangeMemory)
{
    Bench b;
    b.Send(Cat({BadSum(kVolume5), {0xFF, 0x55, 0x40, 0x00}}));
    b.now += 1s;
    b.Send(kMic9);
    const SimMemory m = b.sim.Snapshot();
    EXPECT_EQ(m.System.MusicVolume, DefaultSimMemory().System.MusicVolume);
    EXPECT_EQ(m.System.MicVolume, 9);
}

// ---- Wire time --------------------------------------------------------------------

TEST(WireTime, AnImageReplyTakesAQuarterSecond)
{
    Bench b;
    const Micros t0 = b.now;
    b.sim.Receive(MakeFrame(code::Image, {0}).data(), 7, t0);
    const Micros processing = SimTiming{}.processing;
    const Micros wire = SimTiming::WireTime(2719);
    EXPECT_GT(wire, 235ms);
    EXPECT_LT(wire, 237ms);

    std::uint8_t buf[4096];
    EXPECT_EQ(b.sim.Transmit(buf, sizeof buf, t0 + processing), 0u);
    EXPECT_EQ(*b.sim.NextDue(), t0 + processing + SimTiming::WireTime(1));
    // Half way through the wire time about half the bytes have arrived.
    const std::size_t half = b.sim.Transmit(buf, sizeof buf, t0 + processing + wire / 2);
    EXPECT_NEAR(static_cast<double>(half), 1359.5, 1.0);
    const std::size_t rest = b.sim.Transmit(buf, sizeof buf, t0 + processing + wire - 1us);
    EXPECT_EQ(half + rest, 2718u);
    EXPECT_EQ(b.sim.Transmit(buf, sizeof buf, t0 + processing + wire), 1u);
    EXPECT_FALSE(b.sim.NextDue());
}

TEST(WireTime, RepliesQueueBehindEachOtherOnTheLine)
{
    Bench b;
    const Micros t0 = b.now;
    const Bytes two = Cat({kAskSystem, kVolume5});
    b.sim.Receive(two.data(), two.size(), t0);
    EXPECT_EQ(b.sim.PendingBytes(), 72u + 7u);
    std::uint8_t buf[128];
    const Micros firstEnd = t0 + SimTiming{}.processing + SimTiming::WireTime(72);
    EXPECT_EQ(b.sim.Transmit(buf, sizeof buf, firstEnd), 72u);
    EXPECT_EQ(*b.sim.NextDue(), firstEnd + SimTiming::WireTime(1));
}

TEST(WireTime, DelayAndChunkPausesAddUp)
{
    SimFaults f;
    f.replyDelay = 300ms;
    f.chunkSize = 5;
    f.chunkPause = 10ms;
    Bench b(f);
    const Micros t0 = b.now;
    b.sim.Receive(kVolume5.data(), kVolume5.size(), t0);
    const Micros start = t0 + SimTiming{}.processing + 300ms;
    std::uint8_t buf[16];
    EXPECT_EQ(b.sim.Transmit(buf, sizeof buf, start), 0u);
    EXPECT_EQ(b.sim.Transmit(buf, sizeof buf, start + SimTiming::WireTime(5)), 5u);
    const Micros second = start + SimTiming::WireTime(5) + 10ms;
    EXPECT_EQ(b.sim.Transmit(buf, sizeof buf, second), 0u);
    EXPECT_EQ(b.sim.Transmit(buf + 5, sizeof buf - 5, second + SimTiming::WireTime(2)), 2u);
    EXPECT_EQ(Bytes(buf, buf + 7), kAck1);
}

// ---- Faults -----------------------------------------------------------------------

struct FaultRow {
    const char* name;
    SimFaults faults;
    std::vector<Bytes> replies; // to kAskSystem, kVolume5, kMic9; empty: none
    bool present;
    std::uint8_t musicVolume, micVolume; // afterwards in the processor
};

SimFaults With(std::function<void(SimFaults&)> set)
{
    SimFaults f;
    set(f);
    return f;
}

void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

constexpr std::uint8_t kMusic0 = 40 | 0x80, kMic0 = 35; // the simulator's own start values

class Faults : public ::testing::TestWithParam<FaultRow> {};

TEST_P(Faults, EachFaultDoesWhatItSays)
{
    const FaultRow& row = GetParam();
    Bench b(row.faults);
    const Bytes frames[] = {kAskSystem, kVolume5, kMic9};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b.Send(frames[i]), row.replies[i]) << "frame " << i;
        b.now += 100ms;
    }
    EXPECT_EQ(b.sim.Present(b.now), row.present);
    const SimMemory m = b.sim.Snapshot();
    EXPECT_EQ(m.System.MusicVolume, row.musicVolume);
    EXPECT_EQ(m.System.MicVolume, row.micVolume);
}

const FaultRow kFaultRows[] = {
    {"None", {}, {SystemReply(), kAck1, kAck1}, true, 5, 9},
    {"Silent", With([](auto& f) { f.silent = true; }), {{}, {}, {}}, true, kMusic0, kMic0},
    {"DropFirstTwo", With([](auto& f) { f.dropFirst = 2; }), {{}, {}, kAck1}, true, kMusic0, 9},
    {"BadChecksumOnSystemBlock", With([](auto& f) { f.badChecksumCodes.set(code::SystemBlock); }),
     {BadSum(SystemReply()), kAck1, kAck1}, true, 5, 9},
    {"RefuseHeaderVolume", With([](auto& f) { f.refuseCodes.set(code::HeaderVolume); }),
     {SystemReply(), kRefuse1, kRefuse1}, true, kMusic0, kMic0},
    {"GarbageBeforeReplies", With([](auto& f) { f.garbage = {0x00, 0x12, 0x7E}; }),
     {Cat({{0x00, 0x12, 0x7E}, SystemReply()}), Cat({{0x00, 0x12, 0x7E}, kAck1}), Cat({{0x00, 0x12, 0x7E}, kAck1})}, true, 5, 9},
    {"DelayedAndChunked", With([](auto& f) { f.replyDelay = 800ms; f.chunkSize = 4; f.chunkPause = 50ms; }),
     {SystemReply(), kAck1, kAck1}, true, 5, 9},
    {"VanishAfterTwo", With([](auto& f) { f.vanishAfter = 2; }), {SystemReply(), kAck1, {}}, false, 5, kMic0},
    {"VanishAtOnce", With([](auto& f) { f.vanishAfter = 0; }), {{}, {}, {}}, false, kMusic0, kMic0},
};

INSTANTIATE_TEST_SUITE_P(Sim, Faults, ::testing::ValuesIn(kFaultRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Faults, VanishingHappensWhenTheLastReplyHasLeft)
{
    SimFaults f;
    f.vanishAfter = 1;
    Bench b(f);
    const Micros t0 = b.now;
    b.sim.Receive(kAskSystem.data(), kAskSystem.size(), t0);
    const Micros end = t0 + SimTiming{}.processing + SimTiming::WireTime(72);
    EXPECT_TRUE(b.sim.Present(end - 1us));
    EXPECT_TRUE(b.sim.Present());
    std::uint8_t buf[128];
    EXPECT_EQ(b.sim.Transmit(buf, sizeof buf, end), 72u);
    EXPECT_FALSE(b.sim.Present(end));
    EXPECT_FALSE(b.sim.Present());
}

TEST(Faults, LineNoiseNeverLooksLikeAFrameStart)
{
    const Bytes noise = LineNoise(4000);
    ASSERT_EQ(noise.size(), 4000u);
    for (std::uint8_t c : noise)
        ASSERT_TRUE(c != 0xFF && c != 0x55 && c != 0x03 && c != 0xCC);
    EXPECT_EQ(noise, LineNoise(4000)); // deterministic
}

// What the console's parser makes of the faults, fed batch by batch as bytes arrive.
TEST(Faults, TheConsolesParserCopesWithNoiseAndPiecesButNotWithABadSum)
{
    struct Row {
        const char* name;
        SimFaults faults;
        int verdict;
    };
    const Row rows[] = {
        {"Noise", With([](auto& f) { f.garbage = LineNoise(40); }), 1},
        {"Chunks", With([](auto& f) { f.chunkSize = 3; f.chunkPause = 30ms; }), 1},
        {"BadSum", With([](auto& f) { f.badChecksumCodes.set(code::SystemBlock); }), 0},
    };
    for (const Row& row : rows) {
        Bench b(row.faults);
        QueueRequest(*b.st, code::SystemBlock, 0);
        b.st->Queue.PopInto(b.st->TxRecord(LinkCom));
        const Bytes req = FrameBytes(b.st->TxRecord(LinkCom));
        b.sim.Receive(req.data(), req.size(), b.now);
        int verdict = 0, batches = 0;
        while (const auto due = b.sim.NextDue()) {
            std::uint8_t buf[4096];
            const std::size_t n = b.sim.Transmit(buf, sizeof buf, *due + 1ms);
            ++batches;
            verdict = FeedBytes(*b.st, LinkCom, buf, n);
            if (b.sim.NextDue()) {
                EXPECT_EQ(verdict, 0) << row.name << ": accepted before the reply was complete";
            }
        }
        EXPECT_EQ(verdict, row.verdict) << row.name;
        if (row.verdict == 1) {
            EXPECT_EQ(RecordBytes(b.st->System), RecordBytes(DefaultSimMemory().System)) << row.name;
        }
        if (row.faults.chunkSize) {
            EXPECT_GT(batches, 10) << row.name;
        }
    }
}

} // namespace
} // namespace kelvo::sim::test
