#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/FilterMath.h"
#include "model/Codecs.h"

using namespace kelvo;

namespace {

constexpr int kIdx10Hz = 0;
constexpr int kIdx99Hz = kGridCodeOffset + 84;
constexpr int kIdx1kHz = kGridCodeOffset + 204;
constexpr int kIdx10100Hz = kGridCodeOffset + 324;
constexpr int kIdx32kHz = kGridPoints - 1;

EqBand Band(int type, int freqCode, int qCode, int gainCode)
{
    EqBand b{};
    b.Freq = static_cast<std::uint16_t>(freqCode);
    b.Gain = static_cast<u8>(gainCode);
    b.Q = static_cast<u8>(qCode);
    b.Type = static_cast<u8>(type);
    return b;
}

CrossoverFilter Crossover(int kind, int freqCode, int type)
{
    CrossoverFilter x{};
    x.Kind = static_cast<u8>(kind);
    x.Freq = static_cast<std::uint16_t>(freqCode);
    x.Type = static_cast<u8>(type);
    return x;
}

DbArray BandDb(const EqBand& b)
{
    DbArray db;
    BandResponse(b, db);
    return db;
}

DbArray CrossoverDb(const CrossoverFilter& x)
{
    DbArray db;
    db.fill(99.0); // must be overwritten
    CrossoverResponse(x, db);
    return db;
}

double MaxAbs(const DbArray& db)
{
    double m = 0.0;
    for (double v : db)
        m = std::max(m, std::fabs(v));
    return m;
}

} // namespace

TEST(FrequencyGrid, HoldsTheCodeTableBetweenFixedEnds)
{
    for (int c = 0; c <= kFreqCodeMax; ++c)
        EXPECT_EQ(FrequencyGrid[static_cast<std::size_t>(kGridCodeOffset + c)], HzFromFreqCode(c)) << "code " << c;
    for (int g = 1; g < kGridPoints; ++g)
        EXPECT_LT(FrequencyGrid[g - 1], FrequencyGrid[g]) << g;
    EXPECT_EQ(FrequencyGrid[0], 10.0);
    EXPECT_EQ(FrequencyGrid[6], 11.3);
    EXPECT_EQ(FrequencyGrid[34], 19.3);
    EXPECT_EQ(FrequencyGrid[397], 21000.0);
    EXPECT_EQ(FrequencyGrid[kIdx1kHz], 1000.0);
    EXPECT_EQ(FrequencyGrid[kIdx32kHz], 32000.0);
    // The evaluation works in tenths of a hertz; each grid value must be an exact number of them.
    for (double f : FrequencyGrid)
        EXPECT_EQ(static_cast<long>(f * 10.0), std::lround(f * 10.0)) << f;
}

TEST(DesignBiquad, RejectsUnknownShapesAndNormalisesTheRest)
{
    for (int shape : {-1, 6, 42}) {
        Coefficients c{{7, 7, 7}, {7, 7, 7}};
        EXPECT_EQ(DesignBiquad(shape, 1000.0, 1.0, 6.0, c), 0) << shape;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.b[i], 7.0);
            EXPECT_EQ(c.a[i], 7.0);
        }
    }
    for (int shape = ShapeAllPass; shape <= ShapeHighShelf; ++shape) {
        Coefficients c{{7, 7, 7}, {7, 7, 7}};
        EXPECT_EQ(DesignBiquad(shape, 1000.0, 0.7, 6.0, c), 1) << shape;
        EXPECT_EQ(c.a[0], 1.0) << shape;
    }
}

TEST(DesignFirstOrder, OnlyHighAndLowPass)
{
    for (int shape : {0, 3, 4, 5, -1}) {
        Coefficients c{{7, 7, 7}, {7, 7, 7}};
        EXPECT_EQ(DesignFirstOrder(shape, 1000.0, c), 0) << shape;
        EXPECT_EQ(c.b[0], 7.0);
        EXPECT_EQ(c.a[1], 7.0);
    }
    for (int shape : {ShapeHighPass, ShapeLowPass}) {
        Coefficients c{{7, 7, 7}, {7, 7, 7}};
        ASSERT_EQ(DesignFirstOrder(shape, 1000.0, c), 1);
        EXPECT_EQ(c.a[0], 1.0);
        EXPECT_EQ(c.b[2], 0.0);
        EXPECT_EQ(c.a[2], 0.0);
    }
}

TEST(DesignBiquad, AllPassIsFlatInMagnitude)
{
    Coefficients c{};
    ASSERT_EQ(DesignBiquad(ShapeAllPass, 1000.0, 0.7, 0.0, c), 1);
    ComplexArray h;
    EvaluateResponse(c, kGridK, h);
    DbArray db;
    ToDecibels(h, db);
    EXPECT_LT(MaxAbs(db), 1e-9);
    // ...but not in phase: at f0 a second-order all-pass turns the signal by 180 degrees.
    EXPECT_NEAR(std::arg(h[kIdx1kHz]), std::numbers::pi, 1e-9);
}

TEST(ToDecibels, TwentyLogOfTheMagnitude)
{
    ComplexArray h;
    h.fill({1.0, 0.0});
    h[0] = {0.1, 0.0};
    h[1] = {3.0, 4.0};
    h[2] = {0.0, -10.0};
    DbArray db;
    ToDecibels(h, db);
    EXPECT_NEAR(db[0], -20.0, 1e-12);
    EXPECT_NEAR(db[1], 20.0 * std::log10(5.0), 1e-12);
    EXPECT_NEAR(db[2], 20.0, 1e-12);
    EXPECT_EQ(db[3], 0.0);
    EXPECT_EQ(ComplexMagnitude(3.0, -4.0), 5.0);
}

struct PeakCase {
    const char* name;
    int type, freqCode, qCode, gainCode;
    int index;
    double db, tol;
};

class BandValues : public ::testing::TestWithParam<PeakCase> {};

TEST_P(BandValues, AtGridPoint)
{
    const PeakCase& p = GetParam();
    const DbArray db = BandDb(Band(p.type, p.freqCode, p.qCode, p.gainCode));
    EXPECT_NEAR(db[static_cast<std::size_t>(p.index)], p.db, p.tol);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, BandValues,
    ::testing::Values(
        PeakCase{"PeakPlus12AtCentre", 1, 204, 16, 180, kIdx1kHz, 12.0, 1e-9},
        PeakCase{"PeakPlus12At10Hz", 1, 204, 16, 180, kIdx10Hz, 0.002, 0.001},
        PeakCase{"PeakMinus24AtCentre", 1, 204, 16, 0, kIdx1kHz, -24.0, 1e-9},
        PeakCase{"LowShelfAt10Hz", 2, 204, 10, 150, kIdx10Hz, 6.0, 0.01},
        PeakCase{"LowShelfAtCorner", 2, 204, 10, 150, kIdx1kHz, 3.0, 0.01},
        PeakCase{"LowShelfAt32kHz", 2, 204, 10, 150, kIdx32kHz, 0.0, 0.01},
        PeakCase{"HighShelfAt10Hz", 3, 204, 10, 150, kIdx10Hz, 0.0, 0.01},
        PeakCase{"HighShelfAtCorner", 3, 204, 10, 150, kIdx1kHz, 3.0, 0.01},
        PeakCase{"HighShelfAt32kHz", 3, 204, 10, 150, kIdx32kHz, 6.0, 0.01},
        PeakCase{"NegativeLowShelfAt10Hz", 2, 204, 10, 90, kIdx10Hz, -6.0, 0.01}),
    [](const auto& row) { return std::string(row.param.name); });

// A band at 0 dB is flat whatever it is, and so is a bypassed band at any gain.
TEST(BandResponse, FlatAtZeroDbAndWhenBypassed)
{
    for (int type = 0; type <= 3; ++type)
        for (int freq : {0, 82, 204, 361})
            for (int q : {0, 16, 100}) {
                EXPECT_LT(MaxAbs(BandDb(Band(type, freq, q, 120))), 1e-9) << type << " " << freq << " " << q;
            }
    ComplexArray h;
    h.fill({0.0, 0.0});
    DbArray db;
    db.fill(5.0);
    BandResponse(Band(0, 204, 16, 180), db, &h);
    for (int g = 0; g < kGridPoints; ++g) {
        EXPECT_EQ(db[g], 0.0);
        EXPECT_EQ(h[g], std::complex<double>(1.0, 0.0));
    }
}

TEST(BandResponse, ComplexOutputMatchesDecibels)
{
    ComplexArray h;
    DbArray db;
    BandResponse(Band(1, 150, 30, 60), db, &h);
    for (int g = 0; g < kGridPoints; g += 37)
        EXPECT_NEAR(db[g], 20.0 * std::log10(std::abs(h[g])), 1e-12) << g;
    EXPECT_NEAR(db[kGridCodeOffset + 150], GainDbFromCode(60), 1e-9);
}

// Codes from outside (a damaged preset, the processor) must not reach past the tables.
TEST(BandResponse, OutOfRangeCodesDrawAtTheTableEnds)
{
    const DbArray clampedHigh = BandDb(Band(1, 361, 100, 170));
    const DbArray wild = BandDb(Band(1, 9999, 250, 170));
    for (int g = 0; g < kGridPoints; ++g)
        EXPECT_EQ(wild[g], clampedHigh[g]) << g;
    for (int type : {4, 5, 255})
        EXPECT_EQ(MaxAbs(BandDb(Band(type, 204, 16, 180))), 0.0) << type;
}

struct CrossoverCase {
    int type;
    double atCutoff;   // at the 1000 Hz grid point
    double decade;     // nominal slope a decade into the stop band
};

class CrossoverValues : public ::testing::TestWithParam<CrossoverCase> {};

TEST_P(CrossoverValues, AtCutoffAndOneDecadeAway)
{
    const CrossoverCase& p = GetParam();
    const DbArray hp = CrossoverDb(Crossover(0, 204, p.type));
    const DbArray lp = CrossoverDb(Crossover(1, 204, p.type));
    EXPECT_NEAR(hp[kIdx1kHz], p.atCutoff, 0.005);
    EXPECT_NEAR(lp[kIdx1kHz], p.atCutoff, 0.005);
    // 99 Hz and 10100 Hz: a decade either way; the bilinear warp steepens the low-pass a little.
    EXPECT_NEAR(hp[kIdx99Hz] / p.decade, 1.0, 0.01) << hp[kIdx99Hz];
    EXPECT_NEAR(lp[kIdx10100Hz] / p.decade, 1.0, 0.01) << lp[kIdx10100Hz];
    // Pass bands stay near 0 dB.
    EXPECT_NEAR(hp[kIdx32kHz], 0.0, 0.1);
    EXPECT_NEAR(lp[kIdx10Hz], 0.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, CrossoverValues,
    ::testing::Values(CrossoverCase{1, -3.01, -20.1}, CrossoverCase{2, -4.77, -40.2}, CrossoverCase{3, -3.01, -40.2},
                      CrossoverCase{4, -6.02, -40.2}, CrossoverCase{5, -6.22, -60.3}, CrossoverCase{6, -3.01, -60.3},
                      CrossoverCase{7, -7.53, -80.4}, CrossoverCase{8, -3.01, -80.4}, CrossoverCase{9, -5.95, -80.4},
                      CrossoverCase{10, -9.92, -120.5}, CrossoverCase{11, -3.01, -120.5},
                      CrossoverCase{12, -6.02, -120.5}),
    [](const auto& row) { return "Type" + std::to_string(row.param.type); });

// Bilinear designs pre-warped at f0 reproduce the analog prototype at the warped frequency;
// checks whole curves of every type, kind and a spread of cut-offs.
TEST(CrossoverResponse, MatchesPrewarpedAnalogPrototype)
{
    struct Proto {
        int type;
        std::vector<double> q;
        bool firstOrder;
    };
    const std::vector<Proto> protos = {
        {1, {}, true},
        {2, {0.5773}, false},
        {3, {0.7071}, false},
        {4, {0.5}, false},
        {5, {0.691}, true},
        {6, {1.0}, true},
        {7, {0.5219, 0.8055}, false},
        {8, {0.5412, 1.3065}, false},
        {9, {0.71, 0.71}, false},
        {10, {0.5103, 0.6112, 1.0234}, false},
        {11, {0.5177, 0.7071, 1.932}, false},
        {12, {0.5, 1.0, 1.0}, false},
    };
    for (const Proto& p : protos)
        for (int kind : {0, 1})
            for (int code : {0, 100, 204, 300, 361}) {
                const DbArray db = CrossoverDb(Crossover(kind, code, p.type));
                const double f0 = HzFromFreqCode(code);
                for (int g = 0; g < kGridPoints; ++g) {
                    const double f = FrequencyGrid[g];
                    double w = std::tan(std::numbers::pi * f / 192000.0) / std::tan(std::numbers::pi * f0 / 192000.0);
                    if (kind == 1)
                        w = 1.0 / w; // low-pass is the high-pass mirrored
                    double mag2 = 1.0;
                    for (double q : p.q)
                        mag2 *= w * w * w * w / ((1 - w * w) * (1 - w * w) + w * w / (q * q));
                    if (p.firstOrder)
                        mag2 *= w * w / (1 + w * w);
                    ASSERT_NEAR(db[g], 10.0 * std::log10(mag2), 1e-6)
                        << "type " << p.type << " kind " << kind << " code " << code << " grid " << g;
                }
            }
}

TEST(CrossoverResponse, OffOrUnknownIsFlat)
{
    EXPECT_EQ(MaxAbs(CrossoverDb(Crossover(0, 204, 0))), 0.0);
    EXPECT_EQ(MaxAbs(CrossoverDb(Crossover(1, 361, 0))), 0.0);
    EXPECT_EQ(MaxAbs(CrossoverDb(Crossover(0, 204, 13))), 0.0);
    EXPECT_EQ(MaxAbs(CrossoverDb(Crossover(1, 204, 255))), 0.0);
    EXPECT_EQ(MaxAbs(CrossoverDb(Crossover(2, 204, 6))), 0.0);
    EXPECT_EQ(MaxAbs(CrossoverDb(Crossover(200, 204, 1))), 0.0);
    // An out-of-range cut-off draws at the top code.
    const DbArray top = CrossoverDb(Crossover(1, 361, 8));
    const DbArray wild = CrossoverDb(Crossover(1, 4000, 8));
    for (int g = 0; g < kGridPoints; ++g)
        EXPECT_EQ(wild[g], top[g]);
}

// The grid tables must reproduce the direct trigonometry, band after band.
TEST(EvaluateResponse, PrecomputedGridAgreesWithDirectFormula)
{
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> type(1, 3), freq(0, kFreqCodeMax), q(0, kQCodeMax), gain(0, 255);
    double worst = 0.0;
    for (int n = 0; n < 2000; ++n) {
        Coefficients c{};
        ASSERT_EQ(DesignBiquad(type(rng) + 2, HzFromFreqCode(freq(rng)), QFromCode(q(rng)),
                               GainDbFromCode(gain(rng)), c), 1);
        ComplexArray fast, slow;
        EvaluateResponse(c, kGridK, fast);
        EvaluateResponseDirect(c, kGridK, slow);
        DbArray dbFast, dbSlow;
        ToDecibels(fast, dbFast);
        ToDecibels(slow, dbSlow);
        for (int g = 0; g < kGridPoints; ++g)
            worst = std::max(worst, std::fabs(dbFast[g] - dbSlow[g]));
    }
    EXPECT_LT(worst, 1e-9);
}

TEST(EvaluateResponse, OtherConstantsUseTheirOwnAngles)
{
    Coefficients c{};
    ASSERT_EQ(DesignBiquad(ShapePeaking, 1000.0, 1.0, 12.0, c), 1);
    ComplexArray at192k, at96k, direct;
    EvaluateResponse(c, kGridK, at192k);
    EvaluateResponse(c, kGridK / 2, at96k);
    EvaluateResponseDirect(c, kGridK / 2, direct);
    for (int g = 0; g < kGridPoints; ++g)
        EXPECT_EQ(at96k[g], direct[g]) << g;
    // Half the constant doubles every angle: 500 Hz now lands where 1000 Hz did.
    EXPECT_NEAR(20.0 * std::log10(std::abs(at96k[kGridCodeOffset + 168])), 12.0, 1e-9);
    EXPECT_NEAR(20.0 * std::log10(std::abs(at192k[kGridCodeOffset + 204])), 12.0, 1e-9);
}

TEST(EqBandOf, TakesTheFilterBytesOfADynamicBand)
{
    DynEqBand d{};
    d.Freq = 300;
    d.Gain = 77;
    d.Q = 12;
    d.Type = 2;
    d.Threshold = 9;
    d.Enable = 1;
    const EqBand b = EqBandOf(d);
    EXPECT_EQ(b.Freq, 300);
    EXPECT_EQ(b.Gain, 77);
    EXPECT_EQ(b.Q, 12);
    EXPECT_EQ(b.Type, 2);
}
