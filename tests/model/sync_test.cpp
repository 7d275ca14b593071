#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/SyncEngine.h"

using namespace kelvo;

namespace {

using Bytes8 = std::vector<std::uint8_t>;

struct Sent {
    int code;
    int index;
    Bytes8 frame; // the whole frame, header to checksum
};

Sent Step(DeviceState& st)
{
    EXPECT_EQ(SyncStep(st), 1);
    const FrameRecord& r = st.SyncFrame;
    Sent s{r[4], r[5], Bytes8(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(FrameSize(r)))};
    EXPECT_EQ(r[FrameSize(r) - 1], r[rec::ChecksumCopy]);
    return s;
}

Bytes8 Data(const Sent& s) { return Bytes8(s.frame.begin() + 6, s.frame.end() - 1); }

bool IsPoll(const Sent& s) { return s.code == code::MeterA || s.code == code::MeterB; }

// Zeroed images on output group 1, shadows equal: the engine has nothing to send.
class Sync : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetOutputMode(st, 1);
        SyncShadowsFromEdit(st, 1);
    }
    std::vector<std::pair<int, int>> DrainChanges()
    {
        std::vector<std::pair<int, int>> seq;
        for (int guard = 0; guard < 1000; ++guard) {
            const Sent s = Step(st);
            if (IsPoll(s))
                return seq;
            seq.emplace_back(s.code, s.index);
        }
        ADD_FAILURE() << "the engine never ran out of changes";
        return seq;
    }
    DeviceState st;
};

TEST_F(Sync, PollsAlternateBetweenBlocksWithOutputModeIndex)
{
    st.Image.OutputMode = st.SentImage.OutputMode = 3;
    const Bytes8 a = {0xFF, 0x55, 0x03, 0x00, 0x0C, 0x03, 0x12};
    const Bytes8 b = {0xFF, 0x55, 0x03, 0x00, 0x18, 0x03, 0x1E};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Step(st).frame, a) << i;
        EXPECT_EQ(st.PollToggle, 1);
        EXPECT_EQ(Step(st).frame, b) << i;
        EXPECT_EQ(st.PollToggle, 0);
    }
}

TEST_F(Sync, ShadowsFromEditLeaveNothingToSend)
{
    st.Image.Mic1.Eq[3].Gain = 77;
    st.Image.Outputs[0][6].Mix[2].Level = 5;
    st.System.MusicVolume = 40;
    st.System.SensitivityKey = 0x91;
    SyncShadowsFromEdit(st, 1);
    EXPECT_TRUE(IsPoll(Step(st)));
    EXPECT_TRUE(IsPoll(Step(st)));

    // Without the system block only the image shadow follows.
    st.Image.EchoB.Repeat = 3;
    st.System.MicVolume = 9;
    SyncShadowsFromEdit(st, 0);
    EXPECT_EQ(DrainChanges(), (std::vector<std::pair<int, int>>{{1, 1}}));
}

// One difference in each of the nineteen groups, all made at once; every one of them sits
// late in its group, so an engine that ran a group out of order would show it.
TEST_F(Sync, FirstDifferenceWinsInGroupOrder)
{
    SetOutputMode(st, 1);
    st.SentImage.OutputMode = 2;
    st.Image.MusicL.Eq[0].Gain = 1; // two in the bands: first band number first
    st.Image.Outputs[0][7].Eq[9].Q = 4;
    st.System.MicVolume = 10;
    st.Image.Reverb.DryPhase = 1;
    st.Image.MusicL.Lpf.Type = 2;
    st.Image.Reverb.Time = 1500;
    st.Image.MusicL.Comp.Ratio = 3;
    st.Image.Outputs[0][3].Mute = 1;
    st.System.InputGain[3] = 8;
    st.Image.Outputs[0][7].EqBypass = 1;
    st.Image.OutputSync[3] = 1;
    st.Image.MusicR.DynEq[2].Enable = 1;
    st.Image.Mic2.Feedback = 2;
    SetMusicKey(st.System, 9);
    st.System.InputSelect = 4;
    st.Image.MusicL.Gate.Release = 6;
    st.Image.Mic2.LowExciter.Timbre = 1;
    st.System.EffectMaxVolume = 60;
    st.System.IrRemote = 1;

    // The scene change goes out before the first output-channel frame.
    const std::vector<std::pair<int, int>> expected = {
        {1, 1},  {11, 7}, {3, 0},  {142, 1}, {3, 190}, {4, 0},  {5, 9},   {7, 7},   {8, 3},   {19, 6},
        {20, 18}, {135, 5}, {17, 5}, {6, 1}, {9, 9},   {13, 4},  {10, 2}, {18, 7}, {137, 2}, {139, 1}};
    EXPECT_EQ(DrainChanges(), expected);
    EXPECT_EQ(std::memcmp(&st.Image, &st.SentImage, sizeof(ParamImage)), 0);
    EXPECT_EQ(std::memcmp(&st.System, &st.SentSystem, sizeof(SystemBlock)), 0);
}

TEST_F(Sync, MusicVolumeGoesBeforeABandThenPolls)
{
    st.Image.MusicL.Eq[4].Freq = 200;
    st.System.MusicVolume = 33;
    const Sent first = Step(st);
    EXPECT_EQ(first.frame, (Bytes8{0xFF, 0x55, 0x04, 0x00, 0x01, 0x00, 33, 0x04 + 0x01 + 33}));
    const Sent second = Step(st);
    EXPECT_EQ(second.code, 3);
    EXPECT_EQ(second.index, 4);
    EXPECT_TRUE(IsPoll(Step(st)));
}

// Every compared field different at once: the whole walk in its exact order, and afterwards
// the shadows hold exactly the fields the engine sends and nothing else.
TEST_F(Sync, WholeWalkOrderAndTheBytesItCovers)
{
    std::memset(&st.Image, 0x01, sizeof(ParamImage));
    std::memset(&st.System, 0x11, sizeof(SystemBlock));
    std::memset(&st.SentImage, 0, sizeof(ParamImage));
    std::memset(&st.SentSystem, 0, sizeof(SystemBlock));

    std::vector<std::pair<int, int>> w = {{1, 2}, {1, 1}, {1, 0}};
    for (int e = 0; e < 2; ++e) {
        const int i = 3 * e;
        w.insert(w.end(), {{2, i}, {2, i + 1}, {11, i + 1}, {2, i + 2}, {11, i + 2}});
    }
    w.insert(w.end(), {{2, 6}, {2, 7}, {11, 6}, {11, 7}});
    w.emplace_back(142, 1); // the scene, before the first output-channel frame
    for (int c = 0; c < 8; ++c) {
        const int first = (c <= 4 ? 8 : 18) + 5 * c;
        for (int code : {2, 11})
            for (int s = 0; s < 5; ++s)
                w.emplace_back(code, first + s);
    }
    for (int b = 0; b <= 190; ++b)
        w.emplace_back(3, b);
    for (int k = 0; k <= 14; ++k)
        w.insert(w.end(), {{4, k}, {4, k}});
    w.insert(w.end(), {{4, 15}, {4, 16}});
    auto run = [&](int c, int n) {
        for (int i = 0; i < n; ++i)
            w.emplace_back(c, i);
    };
    run(5, 18);
    run(7, 8);
    run(8, 8);
    run(19, 7);
    run(20, 19);
    run(135, 6);
    run(17, 6);
    run(6, 2);
    w.emplace_back(9, 1);     // the key, high half of 0x11
    w.emplace_back(13, 0x11); // InputSelect
    run(10, 3);
    run(18, 8);
    run(137, 3);
    w.insert(w.end(), {{138, 0x11}, {139, 0x11}});
    ASSERT_EQ(w.size(), 413u);
    EXPECT_EQ(DrainChanges(), w);

    // Bytes no change code carries stay unsent.
    std::vector<bool> unsentImage(sizeof(ParamImage), false);
    auto mark = [&](std::size_t from, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            unsentImage[from + i] = true;
    };
    mark(offsetof(ParamImage, ModeName), kModeNameSize);
    mark(offsetof(ParamImage, ReverbB), sizeof(ReverbBlock));
    mark(offsetof(ParamImage, Mic1) + offsetof(MicChannel, Reserved), 5);
    mark(offsetof(ParamImage, Mic2) + offsetof(MicChannel, Reserved), 5);
    mark(offsetof(ParamImage, MusicL) + offsetof(MusicChannel, Reserved), 5);
    mark(offsetof(ParamImage, MusicR) + offsetof(MusicChannel, Reserved), 5);
    mark(offsetof(ParamImage, MusicR) + offsetof(MusicChannel, Comp), sizeof(Compressor) + sizeof(NoiseGate));
    for (int k : {1, 5, 7})
        mark(offsetof(ParamImage, Outputs) + sizeof(OutputChannel) * k + offsetof(OutputChannel, Limiter), 4);
    mark(offsetof(ParamImage, Outputs) + sizeof(OutputChannel) * 8, 2 * sizeof(OutputChannel) * 8);
    mark(offsetof(ParamImage, ImageSum), 1);
    for (std::size_t i = 0; i < sizeof(ParamImage); ++i)
        EXPECT_EQ(Bytes(st.SentImage)[i], unsentImage[i] ? 0 : 1) << "image byte " << i;

    std::vector<bool> unsentSystem(sizeof(SystemBlock), false);
    unsentSystem[offsetof(SystemBlock, CurrentMode)] = true;
    for (std::size_t i = offsetof(SystemBlock, PanelPassword); i < sizeof(SystemBlock); ++i)
        unsentSystem[i] = true;
    for (std::size_t i = 0; i < sizeof(SystemBlock); ++i)
        EXPECT_EQ(Bytes(st.SentSystem)[i], unsentSystem[i] ? 0 : 0x11) << "system byte " << i;
}

// Named fields and the (code, index) that carries them; the frame's data starts with the
// field's bytes as they stand in the edit copy.
struct NamedField {
    const char* name;
    std::function<std::uint8_t*(DeviceState&)> at;
    std::size_t width;
    int code;
    int index;
};

void PrintTo(const NamedField& f, std::ostream* os) { *os << f.name; }

class SyncNamed : public Sync, public ::testing::WithParamInterface<NamedField> {};

TEST_P(SyncNamed, FieldTravelsWithItsCodeAndIndex)
{
    const NamedField& f = GetParam();
    st.Image.OutputMode = st.SentImage.OutputMode = 3;
    Bytes8 value;
    for (std::size_t i = 0; i < f.width; ++i)
        value.push_back(static_cast<std::uint8_t>(0x31 + i));
    std::memcpy(f.at(st), value.data(), f.width);

    const Sent s = Step(st);
    EXPECT_EQ(s.code, f.code);
    EXPECT_EQ(s.index, f.index);
    const Bytes8 data = Data(s);
    ASSERT_GE(data.size(), f.width);
    EXPECT_EQ(Bytes8(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(f.width)), value);
    EXPECT_TRUE(IsPoll(Step(st)));
}

#define FIELD(expr) [](DeviceState& d) { return Bytes(d.expr); }, sizeof(std::declval<DeviceState&>().expr)
// Output channels of the active group (3 in these cases).
#define OUT(k, member) [](DeviceState& d) { return Bytes(d.Image.Outputs[2][k].member); }, sizeof(std::declval<OutputChannel&>().member)

INSTANTIATE_TEST_SUITE_P(
    Table, SyncNamed,
    ::testing::Values(
        NamedField{"EffectVolume", FIELD(System.EffectVolume), 1, 2},
        NamedField{"EchoA.WetPhase", FIELD(Image.EchoA.WetPhase), 11, 1},
        NamedField{"EchoB.Repeat", FIELD(Image.EchoB.Repeat), 2, 3},
        NamedField{"EchoB.DryLevel", FIELD(Image.EchoB.DryLevel), 2, 5},
        NamedField{"EchoB.WetPhase", FIELD(Image.EchoB.WetPhase), 11, 4},
        NamedField{"Reverb.WetLevel", FIELD(Image.Reverb.WetLevel), 2, 6},
        NamedField{"MusicL.Eq14", FIELD(Image.MusicL.Eq[14]), 3, 14},
        NamedField{"MusicL.Extra0", FIELD(Image.MusicL.EqExtra[0]), 3, 15},
        NamedField{"MusicR.Eq0", FIELD(Image.MusicR.Eq[0]), 3, 20},
        NamedField{"MusicR.Extra4", FIELD(Image.MusicR.EqExtra[4]), 3, 39},
        NamedField{"Mic1.Eq19", FIELD(Image.Mic1.Eq[19]), 3, 59},
        NamedField{"Mic1.Extra0", FIELD(Image.Mic1.EqExtra[0]), 3, 60},
        NamedField{"Mic2.Eq0", FIELD(Image.Mic2.Eq[0]), 3, 65},
        NamedField{"Mic2.Extra4", FIELD(Image.Mic2.EqExtra[4]), 3, 89},
        NamedField{"EchoA.Eq6", FIELD(Image.EchoA.Eq[6]), 3, 96},
        NamedField{"Reverb.Eq0", FIELD(Image.Reverb.Eq[0]), 3, 97},
        NamedField{"EchoB.Eq0", FIELD(Image.EchoB.Eq[0]), 3, 104},
        NamedField{"Out0.Eq0", OUT(0, Eq[0]), 3, 111},
        NamedField{"Out3.Eq5", OUT(3, Eq[5]), 3, 146},
        NamedField{"MusicR.Lpf", FIELD(Image.MusicR.Lpf), 4, 1},
        NamedField{"Mic2.Hpf", FIELD(Image.Mic2.Hpf), 4, 3},
        NamedField{"EchoA.Lpf", FIELD(Image.EchoA.Lpf), 4, 4},
        NamedField{"Reverb.Hpf", FIELD(Image.Reverb.Hpf), 4, 5},
        NamedField{"EchoB.Lpf", FIELD(Image.EchoB.Lpf), 4, 6},
        NamedField{"Out4.Hpf", OUT(4, Hpf), 4, 11},
        NamedField{"Out7.Lpf", OUT(7, Lpf), 4, 14},
        NamedField{"MusicL.MainHpf", FIELD(Image.MusicL.MainHpf), 4, 15},
        NamedField{"MusicR.MainHpf", FIELD(Image.MusicR.MainHpf), 4, 16},
        NamedField{"EchoA.RightPreDelay", FIELD(Image.EchoA.RightPreDelay), 5, 1},
        NamedField{"EchoA.Delay", FIELD(Image.EchoA.Delay), 5, 2},
        NamedField{"EchoB.PreDelay", FIELD(Image.EchoB.PreDelay), 5, 4},
        NamedField{"EchoB.RightDelay", FIELD(Image.EchoB.RightDelay), 5, 7},
        NamedField{"Reverb.PreDelay", FIELD(Image.Reverb.PreDelay), 5, 8},
        NamedField{"Out7.Delay", OUT(7, Delay), 5, 17},
        NamedField{"Mic1.Comp", FIELD(Image.Mic1.Comp), 7, 0},
        NamedField{"Mic2.Comp", FIELD(Image.Mic2.Comp), 7, 1},
        NamedField{"Out0.Limiter", OUT(0, Limiter), 7, 2},
        NamedField{"Out3.Limiter", OUT(3, Limiter), 7, 4},
        NamedField{"Out6.Limiter", OUT(6, Limiter), 7, 6},
        NamedField{"Out2.Mute", OUT(2, Mute), 8, 2},
        NamedField{"Mic1.Level", FIELD(Image.Mic1.Level), 19, 1},
        NamedField{"Mic2.Level", FIELD(Image.Mic2.Level), 19, 2},
        NamedField{"InputGain0", FIELD(System.InputGain[0]), 19, 3},
        NamedField{"MusicR.ExtraBypass", FIELD(Image.MusicR.EqExtraBypass), 20, 3},
        NamedField{"Mic1.EqBypass", FIELD(Image.Mic1.EqBypass), 20, 4},
        NamedField{"Mic2.ExtraBypass", FIELD(Image.Mic2.EqExtraBypass), 20, 7},
        NamedField{"EchoA.EqBypass", FIELD(Image.EchoA.EqBypass), 20, 8},
        NamedField{"Reverb.EqBypass", FIELD(Image.Reverb.EqBypass), 20, 9},
        NamedField{"EchoB.EqBypass", FIELD(Image.EchoB.EqBypass), 20, 10},
        NamedField{"Out0.EqBypass", OUT(0, EqBypass), 20, 11},
        NamedField{"MicSync", FIELD(Image.MicSync), 135, 0},
        NamedField{"MusicSync", FIELD(Image.MusicSync), 135, 1},
        NamedField{"OutputSync1", FIELD(Image.OutputSync[1]), 135, 3},
        NamedField{"MusicL.DynEq1", FIELD(Image.MusicL.DynEq[1]), 17, 1},
        NamedField{"MusicR.DynEq0", FIELD(Image.MusicR.DynEq[0]), 17, 3},
        NamedField{"MusicMaxVolume", FIELD(System.MusicMaxVolume), 137, 0},
        NamedField{"MicMaxVolume", FIELD(System.MicMaxVolume), 137, 1}),
    [](const ::testing::TestParamInfo<NamedField>& p) {
        std::string n = p.param.name;
        for (char& c : n)
            if (c == '.')
                c = '_';
        return n;
    });

#undef FIELD
#undef OUT

// The exciter's 4 bytes follow its on flag; the index order is the high exciters first.
TEST_F(Sync, ExcitersAreNumberedHighThenLow)
{
    const std::vector<std::pair<Exciter*, int>> cases = {
        {&st.Image.MusicL.HighExciter, 0}, {&st.Image.MusicR.HighExciter, 1}, {&st.Image.Mic1.HighExciter, 2},
        {&st.Image.Mic2.HighExciter, 3},   {&st.Image.MusicL.LowExciter, 4},  {&st.Image.MusicR.LowExciter, 5},
        {&st.Image.Mic1.LowExciter, 6},    {&st.Image.Mic2.LowExciter, 7}};
    for (auto [ex, index] : cases) {
        ex->Freq = static_cast<std::uint16_t>(0x100 + index);
        const Sent s = Step(st);
        EXPECT_EQ(s.code, 18);
        EXPECT_EQ(s.index, index);
        EXPECT_EQ(Data(s), (Bytes8{0, static_cast<std::uint8_t>(index), 1, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(IsPoll(Step(st)));
    }
}

// The mixes are numbered left (or single) channels first: wire channel c of the record
// channels 0, 2, 3, 4, 6, 1, 5, 7; level s at 8 + 5c + s, right channels at 18 + 5c + s.
TEST_F(Sync, OutputMixesFollowTheWireOrderInTheActiveGroup)
{
    SetOutputMode(st, 2);
    SyncShadowsFromEdit(st, 1);
    const int wireOf[8] = {0, 5, 1, 2, 3, 6, 4, 7}; // record channel -> wire channel
    for (int k = 0; k < 8; ++k) {
        for (int s = 0; s < 5; ++s) {
            const int c = wireOf[k];
            const int index = (c <= 4 ? 8 : 18) + 5 * c + s;
            SCOPED_TRACE(testing::Message() << "channel " << k << " source " << s);

            st.Image.Outputs[0][k].Mix[s].Level = 99; // inactive groups are not compared
            st.Image.Outputs[2][k].Mix[s].Phase = 1;
            st.Image.Outputs[1][k].Mix[s].Level = static_cast<std::uint8_t>(10 * k + s + 1);
            Sent level = Step(st);
            EXPECT_EQ(level.code, 2);
            EXPECT_EQ(level.index, index);
            EXPECT_EQ(Data(level), Bytes8{static_cast<std::uint8_t>(10 * k + s + 1)});

            st.Image.Outputs[1][k].Mix[s].Phase = 1;
            Sent phase = Step(st);
            EXPECT_EQ(phase.code, 11);
            EXPECT_EQ(phase.index, index);
            EXPECT_EQ(Data(phase), Bytes8{1});
            EXPECT_TRUE(IsPoll(Step(st)));
        }
    }
    EXPECT_TRUE(IsPoll(Step(st)));
}

TEST_F(Sync, PhaseOfMicInSurroundRightIsIndex49)
{
    st.Image.Outputs[0][OutRearR].Mix[MixMic].Phase = 1;
    const Sent s = Step(st);
    EXPECT_EQ(s.code, 11);
    EXPECT_EQ(s.index, 49);
}

TEST_F(Sync, Byte9HalvesAreComparedAndUpdatedApart)
{
    st.System.SensitivityKey = st.SentSystem.SensitivityKey = 0x70;

    // Sensitivity alone: code 19 index 0 with the low half only; the key is not sent.
    st.System.SensitivityKey = 0x71;
    EXPECT_EQ(Step(st).frame, (Bytes8{0xFF, 0x55, 0x04, 0x00, 0x13, 0x00, 0x01, 0x18}));
    EXPECT_TRUE(IsPoll(Step(st)));

    // Key alone: code 9 with the key in the index, never code 19.
    st.System.SensitivityKey = 0xC1;
    EXPECT_EQ(Step(st).frame, (Bytes8{0xFF, 0x55, 0x05, 0x00, 0x09, 0x0C, 0x00, 0x00, 0x1A}));
    EXPECT_TRUE(IsPoll(Step(st)));

    // Both: each frame takes over only its own half of the shadow byte.
    st.System.SensitivityKey = 0x30;
    const Sent low = Step(st);
    EXPECT_EQ(low.code, 19);
    EXPECT_EQ(Data(low), Bytes8{0x00});
    EXPECT_EQ(st.SentSystem.SensitivityKey, 0xC0);
    const Sent high = Step(st);
    EXPECT_EQ(high.code, 9);
    EXPECT_EQ(high.index, 3);
    EXPECT_EQ(st.SentSystem.SensitivityKey, 0x30);
    EXPECT_TRUE(IsPoll(Step(st)));
}

// The processor applies an output-channel frame to the group it has active, so a scene
// change goes out before any output-channel frame of the new scene.
TEST_F(Sync, OutputModeGoesBeforeTheOutputFramesOfTheNewGroup)
{
    st.Image.Outputs[0][0].Mute = 1; // group 1
    st.Image.Outputs[1][0].Mute = 1; // group 2
    st.System.MusicVolume = 7;
    SetOutputMode(st, 2);

    // From the moment the edit copy names group 2, group 2 is what the outputs compare.
    EXPECT_EQ(DrainChanges(), (std::vector<std::pair<int, int>>{{1, 0}, {142, 2}, {8, 0}}));
    const Sent poll = Step(st);
    EXPECT_EQ(poll.index, 2);

    // Back to group 1: its pending mute is still there and follows the switch.
    SetOutputMode(st, 1);
    const Sent mode = Step(st);
    EXPECT_EQ(mode.code, 142);
    EXPECT_EQ(mode.index, 1);
    const Sent mute = Step(st);
    EXPECT_EQ(mute.code, 8);
    EXPECT_EQ(Data(mute), (Bytes8{1, 0}));
    EXPECT_TRUE(IsPoll(Step(st)));

    // With no output field pending the switch keeps its place at the end of the walk.
    SetOutputMode(st, 3);
    st.Image.Mic1.Feedback = 3;
    EXPECT_EQ(DrainChanges(), (std::vector<std::pair<int, int>>{{6, 0}, {142, 3}}));
}

TEST_F(Sync, OutputModeZeroUsesTheFallbackGroup)
{
    SetOutputMode(st, 3);
    SyncShadowsFromEdit(st, 1);
    SetOutputMode(st, 0);
    st.Image.Outputs[2][5].EqBypass = 1;
    st.Image.Outputs[0][5].EqBypass = 1;
    EXPECT_EQ(DrainChanges(), (std::vector<std::pair<int, int>>{{142, 0}, {20, 16}}));
    EXPECT_EQ(st.SentImage.Outputs[2][5].EqBypass, 1);
    EXPECT_EQ(st.SentImage.Outputs[0][5].EqBypass, 0);
}

// A damaged OutputMode byte must not send the comparisons past the three groups.
TEST_F(Sync, OutputModeOutOfRangeComparesTheLastValidGroup)
{
    SetOutputMode(st, 2);
    SyncShadowsFromEdit(st, 1);
    st.Image.OutputMode = 9;
    st.Image.Outputs[1][4].Delay = 300;
    st.Image.Outputs[2][4].Delay = 400;
    const Sent mode = Step(st);
    EXPECT_EQ(mode.code, 142);
    EXPECT_EQ(mode.index, 9);
    const Sent delay = Step(st);
    EXPECT_EQ(delay.code, 5);
    EXPECT_EQ(delay.index, 14);
    EXPECT_EQ(Data(delay), (Bytes8{300 & 0xFF, 300 >> 8}));
    EXPECT_TRUE(IsPoll(Step(st)));
    EXPECT_EQ(st.SentImage.Outputs[2][4].Delay, 0);
}

// Whole frames, byte for byte, from a record an earlier, longer frame left dirty: the
// bytes a code leaves undefined go out as zeros.
TEST_F(Sync, CompleteFramesFromADirtyRecord)
{
    struct Case {
        const char* name;
        std::function<void(DeviceState&)> edit;
        Bytes8 frame;
    };
    const std::vector<Case> cases = {
        {"MusicVolume 5", [](DeviceState& d) { d.System.MusicVolume = 5; },
         {0xFF, 0x55, 0x04, 0x00, 0x01, 0x00, 0x05, 0x0A}},
        {"Mic1 band 7",
         [](DeviceState& d) {
             d.Image.Mic1.Eq[7] = EqBand{0x0150, 130, 20, 2};
         },
         {0xFF, 0x55, 0x08, 0x00, 0x03, 0x2F, 0x50, 0x01, 0x82, 0x14, 0x02, 0x23}},
        {"Reverb time", [](DeviceState& d) { d.Image.Reverb.Time = 0x1234; },
         {0xFF, 0x55, 0x05, 0x00, 0x05, 0x09, 0x34, 0x12, 0x59}},
        {"Mic2 feedback", [](DeviceState& d) { d.Image.Mic2.Feedback = 3; },
         {0xFF, 0x55, 0x05, 0x00, 0x06, 0x01, 0x00, 0x03, 0x0F}},
        {"Sub mute", [](DeviceState& d) { d.Image.Outputs[0][3].Mute = 1; },
         {0xFF, 0x55, 0x05, 0x00, 0x08, 0x03, 0x01, 0x00, 0x11}},
        {"Mic2 gate on", [](DeviceState& d) { d.Image.Mic2.Gate = NoiseGate{5, 3, 2}; },
         {0xFF, 0x55, 0x07, 0x00, 0x0A, 0x01, 0x05, 0x03, 0x02, 0x01, 0x1D}},
        {"Mic1 gate off", [](DeviceState& d) { d.Image.Mic1.Gate.Attack = 4; },
         {0xFF, 0x55, 0x07, 0x00, 0x0A, 0x00, 0x00, 0x04, 0x00, 0x00, 0x15}},
        {"MusicR low exciter",
         [](DeviceState& d) {
             d.Image.MusicR.LowExciter = Exciter{361, 0, 2};
         },
         {0xFF, 0x55, 0x0D, 0x00, 0x12, 0x05, 0x01, 0x69, 0x01, 0x00, 0x02, 0, 0, 0, 0, 0, 0x91}},
        {"Mic1 high exciter off",
         [](DeviceState& d) {
             d.Image.Mic1.HighExciter.Freq = 7;
         },
         {0xFF, 0x55, 0x0D, 0x00, 0x12, 0x02, 0x00, 0x07, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0x28}},
        {"MusicL lpf",
         [](DeviceState& d) {
             d.Image.MusicL.Lpf = CrossoverFilter{1, 300, 9};
         },
         {0xFF, 0x55, 0x07, 0x00, 0x04, 0x00, 0x01, 0x2C, 0x01, 0x09, 0x42}},
        {"Input select", [](DeviceState& d) { d.System.InputSelect = 6; }, {0xFF, 0x55, 0x03, 0x00, 0x0D, 0x06, 0x16}},
        {"Phantom power", [](DeviceState& d) { d.System.PhantomPower = 1; },
         {0xFF, 0x55, 0x03, 0x00, 0x8A, 0x01, 0x8E}},
        {"Output mode", [](DeviceState& d) { SetOutputMode(d, 3); }, {0xFF, 0x55, 0x03, 0x00, 0x8E, 0x03, 0x94}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(st.SyncFrame.data() + 4, 0xEE, 40);
        c.edit(st);
        EXPECT_EQ(Step(st).frame, c.frame);
        EXPECT_TRUE(IsPoll(Step(st)));
    }
}

// A multi-byte field goes out whole even when one byte changed, and a drag sends the value
// current at each step, never the ones overwritten in between.
TEST_F(Sync, WholeFieldAndLatestValue)
{
    st.Image.EchoA.Delay = st.SentImage.EchoA.Delay = 0x0203;
    st.Image.EchoA.Delay = 0x0204;
    EXPECT_EQ(Data(Step(st)), (Bytes8{0x04, 0x02}));
    st.Image.Mic1.Level = 10;
    st.Image.Mic1.Level = 11;
    st.Image.Mic1.Level = 12;
    EXPECT_EQ(Data(Step(st)), Bytes8{12});
    st.Image.Mic1.Level = 13;
    EXPECT_EQ(Data(Step(st)), Bytes8{13});
    EXPECT_TRUE(IsPoll(Step(st)));
}

} // namespace
