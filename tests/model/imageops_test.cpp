#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/BuildConfig.h"
#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/SyncEngine.h"
#include "model/model_helpers.h"

using namespace kelvo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

using test::FillPattern;
using test::NextFrameIsPoll;
using test::ReloadRecorder;
using test::SameBytes;

std::size_t OffsetIn(const ParamImage& img, const void* field)
{
    return static_cast<std::size_t>(static_cast<const u8*>(field) - Bytes(img));
}

class ImageOpsTest : public ::testing::Test {
protected:
    void SetUp() override { st.BandSets = &reloads; }
    DeviceState st;
    ReloadRecorder reloads;
};

// ---------------------------------------------------------------- start-up defaults

struct BandListCase {
    const char* name;
    std::vector<double> hz;
    // Start of the band array and the distance between bands.
    std::function<const u8*(const ParamImage&)> first;
    std::size_t stride;
};

std::vector<BandListCase> DefaultBandLists()
{
    auto bands = [](auto member) {
        return [member](const ParamImage& img) { return Bytes(member(img)); };
    };
    return {
        {"MusicL.Eq",
         {20.5, 31.9, 50.6, 80.3, 125, 198, 315, 490, 721, 1240, 1920, 3050, 4940, 7550, 12000},
         bands([](const ParamImage& i) -> const auto& { return i.MusicL.Eq; }), sizeof(EqBand)},
        {"Mic1.Eq",
         {20.5, 31.9, 50.6, 80.3, 125, 198, 315, 490, 721, 1240, 1920, 3050, 4940, 6230, 8160, 9890, 12000, 14500,
          17600, 20200},
         bands([](const ParamImage& i) -> const auto& { return i.Mic1.Eq; }), sizeof(EqBand)},
        {"EchoA.Eq", {20.5, 51.6, 135, 354, 926, 2420, 6350},
         bands([](const ParamImage& i) -> const auto& { return i.EchoA.Eq; }), sizeof(EqBand)},
        {"Reverb.Eq", {20.5, 51.6, 135, 354, 926, 2420, 6350},
         bands([](const ParamImage& i) -> const auto& { return i.Reverb.Eq; }), sizeof(EqBand)},
        {"Outputs[0][0].Eq", {20.5, 36.5, 65, 116, 206, 367, 655, 1170, 2080, 3700},
         bands([](const ParamImage& i) -> const auto& { return i.Outputs[0][0].Eq; }), sizeof(EqBand)},
        {"MusicL.DynEq", {28.9, 236, 4230},
         bands([](const ParamImage& i) -> const auto& { return i.MusicL.DynEq; }), sizeof(DynEqBand)},
    };
}

TEST_F(ImageOpsTest, ResetGivesEachBandListItsFrequenciesAndNeutralSettings)
{
    ResetImage(st);
    for (const BandListCase& c : DefaultBandLists()) {
        SCOPED_TRACE(c.name);
        const u8* p = c.first(st.Image);
        for (std::size_t i = 0; i < c.hz.size(); ++i, p += c.stride) {
            const int code = p[0] | (p[1] << 8);
            EXPECT_EQ(code, FreqCodeFromHz(c.hz[i])) << "band " << i;
            EXPECT_NEAR(HzFromFreqCode(code), c.hz[i], c.hz[i] * 0.01) << "band " << i;
            EXPECT_EQ(p[2], 120) << "gain, band " << i;
            EXPECT_EQ(p[3], 10) << "Q, band " << i;
            EXPECT_EQ(p[4], 0) << "type, band " << i;
        }
    }
}

TEST_F(ImageOpsTest, ResetSetsSpareBandsExcitersAndDynamicBands)
{
    ResetImage(st);
    const ParamImage& img = st.Image;
    for (const auto* extra : {img.MusicL.EqExtra, img.MusicR.EqExtra, img.Mic1.EqExtra, img.Mic2.EqExtra})
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(extra[i].Freq, 204) << "1000 Hz";
            EXPECT_EQ(extra[i].Gain, 120);
            EXPECT_EQ(extra[i].Q, 10);
            EXPECT_EQ(extra[i].Type, 0);
        }
    for (const MusicChannel* m : {&img.MusicL, &img.MusicR})
        for (const DynEqBand& b : m->DynEq) {
            EXPECT_EQ(b.Threshold | b.Attack | b.Release | b.Ratio, 0);
            EXPECT_EQ(b.Enable, 1);
        }
    const Exciter* low[] = {&img.MusicL.LowExciter, &img.MusicR.LowExciter, &img.Mic1.LowExciter, &img.Mic2.LowExciter};
    const Exciter* high[] = {&img.MusicL.HighExciter, &img.MusicR.HighExciter, &img.Mic1.HighExciter,
                             &img.Mic2.HighExciter};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(low[i]->Freq, 361);
        EXPECT_EQ(high[i]->Freq, 0);
        EXPECT_EQ(low[i]->Harmonic | low[i]->Timbre | high[i]->Harmonic | high[i]->Timbre, 0);
    }
}

TEST_F(ImageOpsTest, ResetSetsEveryCrossoverSlotAndTheMainHighPass)
{
    ResetImage(st);
    ParamImage& img = st.Image;
    std::vector<std::pair<std::string, const CrossoverFilter*>> hpf, lpf;
    auto add = [&](const std::string& n, const auto& rec) {
        hpf.emplace_back(n + ".Hpf", &rec.Hpf);
        lpf.emplace_back(n + ".Lpf", &rec.Lpf);
    };
    add("EchoA", img.EchoA);
    add("EchoB", img.EchoB);
    add("Reverb", img.Reverb);
    add("ReverbB", img.ReverbB);
    add("Mic1", img.Mic1);
    add("Mic2", img.Mic2);
    add("MusicL", img.MusicL);
    add("MusicR", img.MusicR);
    for (int g = 0; g < kOutputGroups; ++g)
        for (int k = 0; k < kOutputChannels; ++k)
            add("Out" + std::to_string(g) + "." + std::to_string(k), img.Outputs[g][k]);
    ASSERT_EQ(hpf.size(), 32u);
    for (const auto& [n, x] : hpf)
        EXPECT_TRUE(x->Kind == 0 && x->Freq == 0 && x->Type == 0) << n;
    for (const auto& [n, x] : lpf)
        EXPECT_TRUE(x->Kind == 1 && x->Freq == 361 && x->Type == 0) << n;
    for (const CrossoverFilter* x : {&img.MusicL.MainHpf, &img.MusicR.MainHpf})
        EXPECT_TRUE(x->Kind == 0 && x->Freq == 0 && x->Type == 1);
}

TEST_F(ImageOpsTest, ResetMakesPartnersAndAllOutputRecordsEqual)
{
    ResetImage(st);
    const ParamImage& img = st.Image;
    EXPECT_TRUE(SameBytes(img.MusicR, img.MusicL));
    EXPECT_TRUE(SameBytes(img.Mic2, img.Mic1));
    EXPECT_TRUE(SameBytes(img.EchoB, img.EchoA));
    EXPECT_TRUE(SameBytes(img.ReverbB, img.Reverb));
    for (int g = 0; g < kOutputGroups; ++g)
        for (int k = 0; k < kOutputChannels; ++k)
            EXPECT_TRUE(SameBytes(img.Outputs[g][k], img.Outputs[0][0])) << g << "/" << k;
    EXPECT_EQ(img.OutputMode, 1);
    EXPECT_EQ(ActiveOutputGroup(st), 1);
}

// Starting from garbage, only the fields that have a non-zero default are non-zero.
TEST_F(ImageOpsTest, ResetClearsEveryOtherByte)
{
    std::memset(Bytes(st.Image), 0xA5, sizeof st.Image);
    ResetImage(st);
    ParamImage img = st.Image;
    auto clearBands = [](auto& bands) {
        for (auto& b : bands) {
            b.Freq = 0;
            b.Gain = 0;
            b.Q = 0;
        }
    };
    auto clearCrossovers = [](auto& rec) {
        rec.Lpf.Kind = 0;
        rec.Lpf.Freq = 0;
    };
    for (MusicChannel* m : {&img.MusicL, &img.MusicR}) {
        clearBands(m->Eq);
        clearBands(m->EqExtra);
        clearBands(m->DynEq);
        for (DynEqBand& b : m->DynEq)
            b.Enable = 0;
        clearCrossovers(*m);
        m->MainHpf.Type = 0;
        m->LowExciter.Freq = 0;
    }
    for (MicChannel* m : {&img.Mic1, &img.Mic2}) {
        clearBands(m->Eq);
        clearBands(m->EqExtra);
        clearCrossovers(*m);
        m->LowExciter.Freq = 0;
    }
    for (EchoBlock* e : {&img.EchoA, &img.EchoB}) {
        clearBands(e->Eq);
        clearCrossovers(*e);
    }
    for (ReverbBlock* r : {&img.Reverb, &img.ReverbB}) {
        clearBands(r->Eq);
        clearCrossovers(*r);
    }
    for (auto& group : img.Outputs)
        for (OutputChannel& ch : group) {
            clearBands(ch.Eq);
            clearCrossovers(ch);
        }
    img.OutputMode = 0;
    const u8* p = Bytes(img);
    for (std::size_t i = 0; i < sizeof img; ++i)
        EXPECT_EQ(p[i], 0) << "offset " << i;
}

TEST_F(ImageOpsTest, ResetFillsTheSystemBlockWithFactoryDefaults)
{
    std::memset(Bytes(st.System), 0xA5, sizeof st.System);
    ResetImage(st);
    std::array<u8, 66> expected{};
    expected[4] = 70;   // EffectMaxVolume
    expected[5] = 84;   // MicMaxVolume
    expected[6] = 84;   // MusicMaxVolume
    expected[9] = 0xE0; // MusicKey 14, AnalogSensitivity 0
    std::memcpy(&expected[15], KELVO_FACTORY_PANEL_PASSWORD, 4);
    std::memcpy(&expected[19], KELVO_FACTORY_SYSTEM_PASSWORD, 6);
    const u8* sys = Bytes(st.System);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sys[i], expected[i]) << "system byte " << i;
    // Passwords are the characters as typed, every one a digit.
    for (std::size_t i = 15; i < 25; ++i)
        EXPECT_TRUE(sys[i] >= '0' && sys[i] <= '9') << "password byte " << i;
}

TEST_F(ImageOpsTest, ResetLeavesShadowsAloneAndResetsFramesAndMeters)
{
    st.SyncFrame.fill(0x33);
    st.UsbRx.fill(0x44);
    st.Meters.fill(7);
    ResetImage(st);
    EXPECT_TRUE(SameBytes(st.SentImage, ParamImage{}));
    EXPECT_TRUE(SameBytes(st.SentSystem, SystemBlock{}));
    EXPECT_EQ(st.SyncFrame[0], 0xFF);
    EXPECT_EQ(st.SyncFrame[1], 0x55);
    EXPECT_EQ(st.SyncFrame[2], 0);
    EXPECT_EQ(st.UsbRx[0], 0);
    for (std::size_t i = 0; i < st.Meters.size(); ++i)
        EXPECT_EQ(st.Meters[i], i < 12 ? 200 : 100) << i;
}

// ---------------------------------------------------------------- partner copies

class ImageOpsCopyTest : public ImageOpsTest {
protected:
    void SetUp() override
    {
        ImageOpsTest::SetUp();
        FillPattern(st.Image, 1);
        st.Image.OutputMode = 1;
        // Everything up to here has been sent.
        st.SentImage = st.Image;
        before = st.Image;
        sentBefore = st.SentImage;
    }
    ParamImage before{};
    ParamImage sentBefore{};
};

TEST_F(ImageOpsCopyTest, MusicCopyReachesBothImagesSoNothingIsLeftToSend)
{
    CopyMusicLeftToRight(st, 1);
    EXPECT_TRUE(SameBytes(st.Image.MusicR, before.MusicL));
    EXPECT_TRUE(SameBytes(st.SentImage, st.Image));
    ParamImage expected = before;
    expected.MusicR = before.MusicL;
    EXPECT_TRUE(SameBytes(st.Image, expected)) << "only MusicR changes";
    EXPECT_TRUE(NextFrameIsPoll(st));
    EXPECT_THAT(reloads.views, UnorderedElementsAre(1, 17));
}

TEST_F(ImageOpsCopyTest, MicCopyReachesBothImagesSoNothingIsLeftToSend)
{
    CopyMic1ToMic2(st, 1);
    ParamImage expected = before;
    expected.Mic2 = before.Mic1;
    EXPECT_TRUE(SameBytes(st.Image, expected));
    EXPECT_TRUE(SameBytes(st.SentImage, st.Image));
    EXPECT_TRUE(NextFrameIsPoll(st));
    EXPECT_THAT(reloads.views, ElementsAre(3));
}

TEST_F(ImageOpsCopyTest, CopyWithoutRebindReloadsNoBandSet)
{
    CopyMusicLeftToRight(st, 0);
    CopyMic1ToMic2(st, 0);
    EXPECT_TRUE(SameBytes(st.Image.MusicR, st.Image.MusicL));
    EXPECT_TRUE(SameBytes(st.Image.Mic2, st.Image.Mic1));
    EXPECT_THAT(reloads.views, IsEmpty());
}

// An edit of the left channel not yet sent stays pending: only the partner record is
// aligned in the shadow.
TEST_F(ImageOpsCopyTest, PendingEditOfTheLeftChannelIsStillSent)
{
    st.Image.MusicL.Eq[3].Gain = static_cast<u8>(st.Image.MusicL.Eq[3].Gain + 1);
    CopyMusicLeftToRight(st, 1);
    EXPECT_TRUE(SameBytes(st.SentImage.MusicR, st.Image.MusicR));
    EXPECT_FALSE(SameBytes(st.SentImage.MusicL, st.Image.MusicL));
}

TEST_F(ImageOpsCopyTest, EchoAndReverbCopiesChangeTheEditCopyOnly)
{
    CopyEchoAToEchoB(st);
    CopyReverbToSpare(st);
    ParamImage expected = before;
    expected.EchoB = before.EchoA;
    expected.ReverbB = before.Reverb;
    EXPECT_TRUE(SameBytes(st.Image, expected));
    EXPECT_TRUE(SameBytes(st.SentImage, sentBefore));
    EXPECT_THAT(reloads.views, ElementsAre(5, 7));
}

struct OutputPairCase {
    int pair;
    int left;
};

class OutputPairTest : public ImageOpsCopyTest, public ::testing::WithParamInterface<OutputPairCase> {};

TEST_P(OutputPairTest, RightRecordTakesAllButMuteAndDelayInEveryGroup)
{
    const auto [pair, left] = GetParam();
    const int right = left + 1;
    CopyOutputLeftToRight(st, pair);
    ParamImage expected = before;
    for (int g = 0; g < kOutputGroups; ++g) {
        const OutputChannel& was = before.Outputs[g][right];
        OutputChannel& ch = expected.Outputs[g][right];
        ch = before.Outputs[g][left];
        ch.Mute = was.Mute;
        ch.Delay = was.Delay;
        // The pattern makes left and right differ everywhere, Mute and Delay included.
        ASSERT_NE(before.Outputs[g][left].Mute, was.Mute);
        ASSERT_NE(std::uint16_t{before.Outputs[g][left].Delay}, std::uint16_t{was.Delay});
    }
    const u8* got = Bytes(st.Image);
    const u8* want = Bytes(expected);
    for (std::size_t i = 0; i < sizeof(ParamImage); ++i)
        ASSERT_EQ(got[i], want[i]) << "offset " << i;
    EXPECT_TRUE(SameBytes(st.SentImage, st.Image)) << "the copy itself sends nothing";
    EXPECT_TRUE(NextFrameIsPoll(st));
    EXPECT_THAT(reloads.views, ElementsAre(pair));
}

INSTANTIATE_TEST_SUITE_P(Pairs, OutputPairTest,
                         ::testing::Values(OutputPairCase{9, 0}, OutputPairCase{13, 4}, OutputPairCase{15, 6}),
                         [](const auto& p) { return "Pair" + std::to_string(p.param.pair); });

TEST_F(ImageOpsCopyTest, OutputCopyWithAnyOtherNumberChangesNothing)
{
    for (int pair : {-1, 0, 1, 7, 8, 10, 11, 12, 14, 16, 17, 24, 255}) {
        CopyOutputLeftToRight(st, pair);
        EXPECT_TRUE(SameBytes(st.Image, before)) << pair;
        EXPECT_TRUE(SameBytes(st.SentImage, sentBefore)) << pair;
    }
    EXPECT_THAT(reloads.views, IsEmpty());
}

// ---------------------------------------------------------------- EqReset

struct EqResetCase {
    int block;
    std::vector<double> hz;
    std::function<const void*(const ParamImage&)> first; // first band of the array
    std::size_t stride;
};

std::vector<EqResetCase> EqResetCases()
{
    const std::vector<double> music = {20.5, 31.9, 50.6, 80.3, 125,  198,  315, 490,
                                       721,  1240, 1920, 3050, 4940, 7550, 12000};
    const std::vector<double> mic = {20.5, 31.9, 50.6, 80.3, 125,  198,  315,  490,   721,   1240,
                                     1920, 3050, 4940, 6230, 8160, 9890, 12000, 14500, 17600, 20200};
    const std::vector<double> fx = {20.5, 51.6, 135, 354, 926, 2420, 6350};
    const std::vector<double> out = {20.5, 36.5, 65, 116, 206, 367, 655, 1170, 2080, 3700};
    const std::vector<double> dyn = {28.9, 236, 4230};
    std::vector<EqResetCase> cases = {
        {0, music, [](const ParamImage& i) { return static_cast<const void*>(i.MusicL.Eq); }, 5},
        {1, music, [](const ParamImage& i) { return static_cast<const void*>(i.MusicR.Eq); }, 5},
        {2, mic, [](const ParamImage& i) { return static_cast<const void*>(i.Mic1.Eq); }, 5},
        {3, mic, [](const ParamImage& i) { return static_cast<const void*>(i.Mic2.Eq); }, 5},
        {4, fx, [](const ParamImage& i) { return static_cast<const void*>(i.EchoA.Eq); }, 5},
        {5, fx, [](const ParamImage& i) { return static_cast<const void*>(i.EchoB.Eq); }, 5},
        {6, fx, [](const ParamImage& i) { return static_cast<const void*>(i.Reverb.Eq); }, 5},
        {16, dyn, [](const ParamImage& i) { return static_cast<const void*>(i.MusicL.DynEq); }, 10},
        {17, dyn, [](const ParamImage& i) { return static_cast<const void*>(i.MusicR.DynEq); }, 10},
    };
    // Output group 2 is active in the fixture.
    for (int k = 0; k < kOutputChannels; ++k)
        cases.push_back({8 + k, out, [k](const ParamImage& i) { return static_cast<const void*>(i.Outputs[1][k].Eq); }, 5});
    return cases;
}

class EqResetTest : public ImageOpsTest {
protected:
    void SetUp() override
    {
        ImageOpsTest::SetUp();
        FillPattern(st.Image, 2);
        st.Image.OutputMode = 2;
        before = st.Image;
    }
    ParamImage before{};
};

TEST_F(EqResetTest, EachBlockResetsItsOwnBandsAndNothingElse)
{
    for (const EqResetCase& c : EqResetCases()) {
        SCOPED_TRACE("block " + std::to_string(c.block));
        st.Image = before;
        reloads.views.clear();
        EqReset(st, c.block);

        ParamImage expected = before;
        u8* band = Bytes(expected) + OffsetIn(before, c.first(before));
        for (double hz : c.hz) {
            const int code = FreqCodeFromHz(hz);
            band[0] = static_cast<u8>(code & 0xFF);
            band[1] = static_cast<u8>(code >> 8);
            band[2] = 120;
            band[3] = 10;
            band[4] = 1;
            band += c.stride; // dynamics bytes and Enable of a DynEqBand stay
        }
        const u8* got = Bytes(st.Image);
        const u8* want = Bytes(expected);
        for (std::size_t i = 0; i < sizeof(ParamImage); ++i)
            ASSERT_EQ(got[i], want[i]) << "offset " << i;
        EXPECT_THAT(reloads.views, ElementsAre(c.block));
    }
}

TEST_F(EqResetTest, OutputBlockFollowsTheFallbackGroupWhileOutputModeIsZero)
{
    SetOutputMode(st, 3);
    SetOutputMode(st, 0);
    before = st.Image;
    EqReset(st, 8 + OutCenter);
    EXPECT_EQ(st.Image.Outputs[2][OutCenter].Eq[0].Type, 1);
    EXPECT_TRUE(SameBytes(st.Image.Outputs[1], before.Outputs[1]));
    EXPECT_TRUE(SameBytes(st.Image.Outputs[0], before.Outputs[0]));
}

// An OutputMode byte outside 1..3 (from a file or the processor) names no group; the
// last mode set stands in for it, as in the sync engine.
TEST_F(EqResetTest, OutputBlockWithOutputModeOutOfRangeUsesTheFallbackGroup)
{
    SetOutputMode(st, 2);
    st.Image.OutputMode = 9;
    before = st.Image;
    EqReset(st, 8 + OutSub);
    EXPECT_EQ(st.Image.Outputs[1][OutSub].Eq[9].Type, 1);
    EXPECT_TRUE(SameBytes(st.Image.Outputs[0], before.Outputs[0]));
    EXPECT_TRUE(SameBytes(st.Image.Outputs[2], before.Outputs[2]));
}

TEST_F(EqResetTest, OtherBlockNumbersDoNothing)
{
    for (int block : {7, -1, 18, 19, 100})
        EqReset(st, block);
    EXPECT_TRUE(SameBytes(st.Image, before));
    EXPECT_THAT(reloads.views, IsEmpty());
}

// ---------------------------------------------------------------- links in stored modes

TEST_F(ImageOpsTest, StoredModeLinksChangeOnlyTheirOwnModeAndPair)
{
    for (int m = 0; m < kStoredModeCount; ++m) {
        FillPattern(st.Bank.StoredModes[m], static_cast<unsigned>(m + 3));
        ParamImage& mode = st.Bank.StoredModes[m];
        mode.MusicSync = mode.MicSync = 0;
        std::memset(mode.OutputSync, 0, sizeof mode.OutputSync);
    }
    st.Bank.StoredModes[2].OutputSync[2] = 1; // stored mode 3: rear pair linked
    FillPattern(st.Image, 40);
    st.Image.OutputSync[2] = 1;
    st.SentImage = st.Image;
    const ModeBank bankBefore = st.Bank;
    const ParamImage imageBefore = st.Image;

    ApplyLinksToStoredModes(st);

    ModeBank expected = bankBefore;
    for (auto& group : expected.StoredModes[2].Outputs) {
        const OutputChannel right = group[OutRearR];
        group[OutRearR] = group[OutRearL];
        group[OutRearR].Mute = right.Mute;
        group[OutRearR].Delay = right.Delay;
    }
    EXPECT_TRUE(SameBytes(st.Bank, expected));
    EXPECT_FALSE(SameBytes(st.Bank, bankBefore));
    EXPECT_TRUE(SameBytes(st.Image, imageBefore));
    EXPECT_TRUE(SameBytes(st.SentImage, imageBefore));
}

struct LinkFlagCase {
    const char* name;
    std::function<void(ParamImage&)> set;
    std::function<void(const ParamImage& before, ParamImage& expected)> apply;
};

TEST(ApplyLinksToImage, EachFlagCopiesItsPairOnly)
{
    auto outputPair = [](int left) {
        return [left](const ParamImage& b, ParamImage& e) {
            for (int g = 0; g < kOutputGroups; ++g) {
                e.Outputs[g][left + 1] = b.Outputs[g][left];
                e.Outputs[g][left + 1].Mute = b.Outputs[g][left + 1].Mute;
                e.Outputs[g][left + 1].Delay = b.Outputs[g][left + 1].Delay;
            }
        };
    };
    const std::vector<LinkFlagCase> cases = {
        {"none", [](ParamImage&) {}, [](const ParamImage&, ParamImage&) {}},
        {"MusicSync", [](ParamImage& i) { i.MusicSync = 1; },
         [](const ParamImage& b, ParamImage& e) { e.MusicR = b.MusicL; }},
        {"MicSync", [](ParamImage& i) { i.MicSync = 1; }, [](const ParamImage& b, ParamImage& e) { e.Mic2 = b.Mic1; }},
        {"OutputSync0", [](ParamImage& i) { i.OutputSync[0] = 1; }, outputPair(OutMainL)},
        {"OutputSync1 (spare)", [](ParamImage& i) { i.OutputSync[1] = 1; }, [](const ParamImage&, ParamImage&) {}},
        {"OutputSync2", [](ParamImage& i) { i.OutputSync[2] = 1; }, outputPair(OutRearL)},
        {"OutputSync3 (any non-zero value)", [](ParamImage& i) { i.OutputSync[3] = 0x80; }, outputPair(OutSurroundL)},
    };
    for (const LinkFlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParamImage img;
        FillPattern(img, 5);
        img.MusicSync = img.MicSync = 0;
        std::memset(img.OutputSync, 0, sizeof img.OutputSync);
        c.set(img);
        const ParamImage before = img;
        ParamImage expected = before;
        c.apply(before, expected);
        ApplyLinksToImage(img);
        EXPECT_TRUE(SameBytes(img, expected));
    }
}

} // namespace
