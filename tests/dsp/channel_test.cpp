#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "dsp/ChannelCurve.h"

using namespace kelvo;

namespace {

// Distinct, audible settings so a wrong record, a missed band or a band counted twice
// shows in the sum.
void Fill(EqBand* bands, int n, int seed)
{
    for (int i = 0; i < n; ++i) {
        EqBand& b = bands[i];
        b.Freq = static_cast<std::uint16_t>((seed * 37 + i * 23) % 362);
        b.Gain = static_cast<u8>(60 + (seed * 11 + i * 17) % 120);
        b.Q = static_cast<u8>((seed * 7 + i * 13) % 101);
        b.Type = static_cast<u8>(1 + (seed + i) % 3);
    }
}

void Fill(DynEqBand* bands, int n, int seed)
{
    for (int i = 0; i < n; ++i) {
        DynEqBand& b = bands[i];
        b.Freq = static_cast<std::uint16_t>((seed * 41 + i * 97) % 362);
        b.Gain = static_cast<u8>(30 + (seed * 13 + i * 29) % 150);
        b.Q = static_cast<u8>((seed * 5 + i * 19) % 101);
        b.Type = static_cast<u8>(1 + (seed + i) % 3);
        b.Threshold = 40; // dynamics bytes play no part in the curve
        b.Ratio = 9;
    }
}

void Fill(CrossoverFilter& hp, CrossoverFilter& lp, int seed)
{
    hp.Kind = 0;
    hp.Freq = static_cast<std::uint16_t>(40 + seed * 3);
    hp.Type = static_cast<u8>(1 + seed % 12);
    lp.Kind = 1;
    lp.Freq = static_cast<std::uint16_t>(300 + seed % 60);
    lp.Type = static_cast<u8>(1 + (seed + 5) % 12);
}

template <typename Channel>
void FillChannel(Channel& ch, int seed)
{
    Fill(ch.Eq, static_cast<int>(std::size(ch.Eq)), seed);
    Fill(ch.Hpf, ch.Lpf, seed);
}

// Every channel of the image gets its own settings, spare slots included.
ParamImage Populated()
{
    ParamImage img{};
    int seed = 1;
    FillChannel(img.MusicL, seed++);
    FillChannel(img.MusicR, seed++);
    FillChannel(img.Mic1, seed++);
    FillChannel(img.Mic2, seed++);
    FillChannel(img.EchoA, seed++);
    FillChannel(img.EchoB, seed++);
    FillChannel(img.Reverb, seed++);
    FillChannel(img.ReverbB, seed++);
    for (auto& group : img.Outputs)
        for (auto& ch : group)
            FillChannel(ch, seed++);
    Fill(img.MusicL.DynEq, 3, seed++);
    Fill(img.MusicR.DynEq, 3, seed++);
    for (auto* extra : {img.MusicL.EqExtra, img.MusicR.EqExtra, img.Mic1.EqExtra, img.Mic2.EqExtra})
        Fill(extra, 5, seed++);
    img.MusicL.MainHpf = CrossoverFilter{0, 300, 8};
    img.MusicL.EqBypass = 1; // the overlay's business, not the curve's
    img.OutputMode = 1;
    return img;
}

void Add(DbArray& sum, const DbArray& part)
{
    for (int g = 0; g < kGridPoints; ++g)
        sum[g] += part[g];
}

// The expected curve, built from the records the view is meant to show.
DbArray SumOf(const EqBand* bands, int n, const CrossoverFilter* hp, const CrossoverFilter* lp)
{
    DbArray sum{}, part;
    for (int i = 0; i < n; ++i) {
        BandResponse(bands[i], part);
        Add(sum, part);
    }
    for (const CrossoverFilter* x : {hp, lp})
        if (x) {
            CrossoverResponse(*x, part);
            Add(sum, part);
        }
    return sum;
}

template <typename Channel>
DbArray SumOfChannel(const Channel& ch)
{
    return SumOf(ch.Eq, static_cast<int>(std::size(ch.Eq)), &ch.Hpf, &ch.Lpf);
}

DbArray SumOfDyn(const DynEqBand* d)
{
    EqBand bands[3] = {EqBandOf(d[0]), EqBandOf(d[1]), EqBandOf(d[2])};
    return SumOf(bands, 3, nullptr, nullptr);
}

void ExpectCurve(const DbArray& got, const DbArray& want)
{
    for (int g = 0; g < kGridPoints; ++g)
        ASSERT_NEAR(got[g], want[g], 1e-9) << "grid " << g;
}

struct ViewCase {
    std::string name;
    int view;
    std::function<DbArray(const ParamImage&)> expected;
};

// Named in listings by its view, not by its bytes.
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class ViewSums : public ::testing::TestWithParam<ViewCase> {};

} // namespace

TEST_P(ViewSums, EqualsTheSumOfItsChannelsFilters)
{
    const ParamImage img = Populated();
    DbArray got;
    got.fill(123.0);
    ASSERT_EQ(ViewResponse(img, GetParam().view, got), 1);
    ExpectCurve(got, GetParam().expected(img));
}

INSTANTIATE_TEST_SUITE_P(
    Views, ViewSums,
    ::testing::Values(
        ViewCase{"MusicL", 0, [](const ParamImage& i) { return SumOfChannel(i.MusicL); }},
        ViewCase{"MusicR", 1, [](const ParamImage& i) { return SumOfChannel(i.MusicR); }},
        ViewCase{"Mic1", 2, [](const ParamImage& i) { return SumOfChannel(i.Mic1); }},
        ViewCase{"Mic2", 3, [](const ParamImage& i) { return SumOfChannel(i.Mic2); }},
        ViewCase{"EchoA", 4, [](const ParamImage& i) { return SumOfChannel(i.EchoA); }},
        ViewCase{"EchoB", 5, [](const ParamImage& i) { return SumOfChannel(i.EchoB); }},
        ViewCase{"Reverb", 6, [](const ParamImage& i) { return SumOfChannel(i.Reverb); }},
        ViewCase{"ReverbB", 7, [](const ParamImage& i) { return SumOfChannel(i.ReverbB); }},
        ViewCase{"MainL", 8, [](const ParamImage& i) { return SumOfChannel(i.Outputs[0][0]); }},
        ViewCase{"Sub", 11, [](const ParamImage& i) { return SumOfChannel(i.Outputs[0][3]); }},
        ViewCase{"SurroundR", 15, [](const ParamImage& i) { return SumOfChannel(i.Outputs[0][7]); }},
        ViewCase{"MusicLDynEq", 16, [](const ParamImage& i) { return SumOfDyn(i.MusicL.DynEq); }},
        ViewCase{"MusicRDynEq", 17, [](const ParamImage& i) { return SumOfDyn(i.MusicR.DynEq); }}),
    [](const auto& row) { return row.param.name; });

struct GroupCase {
    int outputMode;
    int group; // 1..3
};

class OutputGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(OutputGroups, OutputViewsFollowOutputMode)
{
    ParamImage img = Populated();
    img.OutputMode = static_cast<u8>(GetParam().outputMode);
    EXPECT_EQ(OutputGroupForViews(img), GetParam().group);
    for (int k = 0; k < kOutputChannels; ++k) {
        DbArray got;
        ASSERT_EQ(ViewResponse(img, kFirstOutputView + k, got), 1);
        ExpectCurve(got, SumOfChannel(img.Outputs[GetParam().group - 1][k]));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputGroups,
                         ::testing::Values(GroupCase{0, 1}, GroupCase{1, 1}, GroupCase{2, 2}, GroupCase{3, 3}));

// Nothing to show: the caller keeps whatever it drew before.
TEST(ViewResponse, RefusesViewsWithoutASet)
{
    ParamImage img = Populated();
    DbArray out;
    out.fill(7.0);
    for (int view : {-1, 18, 1000})
        EXPECT_EQ(ViewResponse(img, view, out), 0) << view;
    img.OutputMode = 4;
    EXPECT_EQ(OutputGroupForViews(img), 0);
    for (int view = kFirstOutputView; view < kFirstOutputView + kOutputChannels; ++view)
        EXPECT_EQ(ViewResponse(img, view, out), 0) << view;
    for (double v : out)
        ASSERT_EQ(v, 7.0);
    // The other views do not depend on the output mode.
    EXPECT_EQ(ViewResponse(img, 0, out), 1);
}

TEST(ViewResponse, BypassedFiltersGiveAFlatLine)
{
    ParamImage img{};
    for (int view = 0; view < kViewCount; ++view) {
        DbArray out;
        out.fill(7.0);
        ASSERT_EQ(ViewResponse(img, view, out), 1) << view;
        for (double v : out)
            ASSERT_EQ(v, 0.0) << view;
    }
}

// The sum is not clamped: five +12 dB peaks at one frequency add up to +60 dB there.
TEST(ViewResponse, SumIsNotClamped)
{
    ParamImage img{};
    for (int i = 0; i < 5; ++i)
        img.EchoA.Eq[i] = EqBand{204, 180, 16, 1};
    DbArray out;
    ASSERT_EQ(ViewResponse(img, 4, out), 1);
    EXPECT_NEAR(out[kGridCodeOffset + 204], 60.0, 1e-9);
}

TEST(ViewFilterSet, CountsTheBandsOfEachKindOfView)
{
    const ParamImage img = Populated();
    struct Row {
        int view, count;
        bool crossovers, dynamic;
    };
    for (const Row& r : {Row{0, 15, true, false}, Row{3, 20, true, false}, Row{5, 7, true, false},
                         Row{7, 7, true, false}, Row{12, 10, true, false}, Row{17, 3, false, true}}) {
        ViewFilters v;
        ASSERT_EQ(ViewFilterSet(img, r.view, v), 1) << r.view;
        EXPECT_EQ(v.count, r.count) << r.view;
        EXPECT_EQ(v.highPass != nullptr, r.crossovers) << r.view;
        EXPECT_EQ(v.lowPass != nullptr, r.crossovers) << r.view;
        EXPECT_EQ(v.dynBands != nullptr, r.dynamic) << r.view;
        EXPECT_EQ(v.bands != nullptr, !r.dynamic) << r.view;
    }
}
