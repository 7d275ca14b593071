// The drawing paths (power on the grid tables, a series logarithm) against the direct
// formula: per-point trigonometry, complex division, 20 log10 of the magnitude. Every case
// runs on each build of the loops this machine has (portable, and AVX2 + FMA).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <limits>
#include <random>

#include "dsp/FilterMath.h"
#include "model/Codecs.h"

using namespace kelvo;

namespace {

constexpr double kTolerance = 1e-9;

double WorstDifference(const DbArray& a, const DbArray& b)
{
    double worst = 0.0;
    for (int g = 0; g < kGridPoints; ++g) {
        if (!std::isfinite(a[g]) || !std::isfinite(b[g])) {
            // Both must then agree exactly (an infinite cut, say).
            if (a[g] != b[g] && !(std::isnan(a[g]) && std::isnan(b[g])))
                return std::numeric_limits<double>::infinity();
            continue;
        }
        worst = std::max(worst, std::fabs(a[g] - b[g]));
    }
    return worst;
}

EqBand Band(int type, int freq, int q, int gain)
{
    EqBand b{};
    b.Type = static_cast<u8>(type);
    b.Freq = static_cast<std::uint16_t>(freq);
    b.Q = static_cast<u8>(q);
    b.Gain = static_cast<u8>(gain);
    return b;
}

double BandDifference(const EqBand& b)
{
    DbArray fast, direct;
    BandResponse(b, fast);
    BandResponseDirect(b, direct);
    return WorstDifference(fast, direct);
}

// Puts the path under test in place and the one found at start back afterwards.
class FastResponse : public ::testing::TestWithParam<BandMath> {
protected:
    void SetUp() override
    {
        if (!BandMathAvailable(GetParam()))
            GTEST_SKIP() << "this build or processor has no such path";
        ASSERT_EQ(UseBandMath(GetParam()), 1);
        ASSERT_EQ(ActiveBandMath(), GetParam());
    }
    void TearDown() override { UseBandMath(startup_); }

private:
    BandMath startup_ = ActiveBandMath();
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Paths, FastResponse, ::testing::Values(BandMath::Portable, BandMath::Wide),
                         [](const ::testing::TestParamInfo<BandMath>& p) {
                             return p.param == BandMath::Portable ? "Portable" : "Wide";
                         });

// The machine this suite runs on decides which path drawing takes; with the wide flags
// built in, a processor that has AVX2 and FMA must get them.
TEST(BandMathDispatch, StartsOnTheWidestPathTheMachineHas)
{
    if (const char* asked = std::getenv("KELVO_BAND_MATH"); asked && std::string(asked) == "portable")
        GTEST_SKIP() << "KELVO_BAND_MATH=portable";
    EXPECT_EQ(ActiveBandMath(), BandMathAvailable(BandMath::Wide) ? BandMath::Wide : BandMath::Portable);
    EXPECT_TRUE(BandMathAvailable(BandMath::Portable));
}

TEST_P(FastResponse, EveryBandTypeAtEveryCodeCorner)
{
    for (int type = 0; type <= 4; ++type)
        for (int freq : {0, 1, 180, 360, kFreqCodeMax, 400})
            for (int q : {0, 1, 50, 99, kQCodeMax, 200})
                for (int gain : {0, 1, 119, 120, 121, 179, 180, 255}) {
                    ASSERT_LT(BandDifference(Band(type, freq, q, gain)), kTolerance)
                        << type << " " << freq << " " << q << " " << gain;
                }
}

TEST_P(FastResponse, TenThousandRandomBands)
{
    std::mt19937 rng(18);
    std::uniform_int_distribution<int> type(1, 3), freq(0, kFreqCodeMax), q(0, kQCodeMax), gain(0, 180);
    double worst = 0.0;
    for (int n = 0; n < 10000; ++n)
        worst = std::max(worst, BandDifference(Band(type(rng), freq(rng), q(rng), gain(rng))));
    EXPECT_LT(worst, kTolerance);
}

TEST_P(FastResponse, EveryCrossoverAtEveryCutOff)
{
    double worst = 0.0;
    for (int kind = 0; kind <= 2; ++kind)
        for (int type = 0; type <= kCrossoverTypeCount; ++type)
            for (int freq = 0; freq <= kFreqCodeMax; freq += 19) {
                CrossoverFilter x{};
                x.Kind = static_cast<u8>(kind);
                x.Type = static_cast<u8>(type);
                x.Freq = static_cast<std::uint16_t>(freq);
                DbArray fast, direct;
                CrossoverResponse(x, fast);
                CrossoverResponseDirect(x, direct);
                worst = std::max(worst, WorstDifference(fast, direct));
            }
    EXPECT_LT(worst, kTolerance);
}

// The series covers positive normal ratios; everything else goes to the library.
TEST_P(FastResponse, PowerToDecibelsAtTheEdges)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {1.0, 0.5, 2.0, std::sqrt(2.0), 1e-300, 1e300, std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), 0.0,
                             -0.0, inf, -1.0, std::nan("")};
    DbArray power;
    power.fill(3.0);
    for (std::size_t i = 0; i < std::size(values); ++i)
        power[i] = values[i];
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> exponent(-40.0, 40.0);
    for (std::size_t i = std::size(values); i < power.size(); ++i)
        power[i] = std::pow(10.0, exponent(rng));
    DbArray db;
    PowerToDecibels(power, db);
    for (std::size_t i = 0; i < power.size(); ++i) {
        const double want = 10.0 * std::log10(power[i]);
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(db[i])) << power[i];
        else if (std::isinf(want))
            EXPECT_EQ(db[i], want) << power[i];
        else
            EXPECT_NEAR(db[i], want, 1e-12) << power[i];
    }
}
