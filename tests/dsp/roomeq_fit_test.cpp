// The whole-set fitter and the fit from a measurement, on sets and rooms made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dsp/FilterSetFit.h"
#include "dsp/MeasurementFit.h"
#include "model/Codecs.h"
#include "model/FilterSetText.h"
#include "model/MeasurementText.h"

using namespace kelvo;

namespace {

// Twenty peaks of a headphone-style result: several overlapping, some small.
std::string TwentyFilters()
{
    std::mt19937 rng(30);
    std::uniform_real_distribution<double> logf(std::log(30.0), std::log(15000.0)), gain(-9.0, 7.0), q(0.6, 6.0);
    std::string text = "Preamp: -6.1 dB\n";
    for (int i = 1; i <= 20; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "Filter %d: ON PK Fc %.1f Hz Gain %.1f dB Q %.2f\n", i, std::exp(logf(rng)), gain(rng), q(rng));
        text += line;
    }
    return text;
}

EqBand Nearest(const TextFilter& f)
{
    EqBand b{};
    b.Freq = static_cast<std::uint16_t>(FreqCodeFromHz(std::clamp(f.fc, 19.7, 20600.0)));
    b.Q = static_cast<u8>(QCodeFromValue(std::clamp(f.q, 0.4, 128.0)));
    b.Gain = static_cast<u8>(std::clamp<long>(std::lround((std::clamp(f.gainDb, -24.0, 12.0) + 24.0) / 0.2), 0, 180));
    b.Type = 1;
    return b;
}

// What leaving filters out costs, each filter on its nearest codes: 'summed' leaves out
// the one whose absence keeps the sum closest, 'effect' the one of least effect alone.
double GreedyFigure(const std::vector<TextFilter>& filters, int bands, bool summed)
{
    DbArray exact{};
    std::vector<DbArray> q(filters.size()), e(filters.size());
    for (std::size_t i = 0; i < filters.size(); ++i) {
        ExactResponse(filters[i], e[i]);
        BandResponse(Nearest(filters[i]), q[i]);
        for (int g = 0; g < kGridPoints; ++g)
            exact[static_cast<std::size_t>(g)] += e[i][static_cast<std::size_t>(g)];
    }
    std::vector<std::size_t> kept(filters.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        kept[i] = i;
    auto sumOf = [&](const std::vector<std::size_t>& ks) {
        DbArray s{};
        for (std::size_t k : ks)
            for (int g = 0; g < kGridPoints; ++g)
                s[static_cast<std::size_t>(g)] += q[k][static_cast<std::size_t>(g)];
        return s;
    };
    while (static_cast<int>(kept.size()) > bands) {
        std::size_t drop = 0;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < kept.size(); ++j) {
            double score;
            if (summed) {
                std::vector<std::size_t> without = kept;
                without.erase(without.begin() + static_cast<std::ptrdiff_t>(j));
                score = MaxDifference(exact, sumOf(without));
            } else {
                score = MaxDifference(e[kept[j]], DbArray{});
            }
            if (score < best) {
                best = score;
                drop = j;
            }
        }
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    return MaxDifference(exact, sumOf(kept));
}

} // namespace

TEST(RoomEqFit, TwentyFiltersIntoTenAndSevenBandsBeatTheGreedyFigures)
{
    FilterSetText set;
    FilterTextError err;
    ASSERT_TRUE(ParseFilterSetText(TwentyFilters(), set, err)) << err.message;
    for (int bands : {10, 7}) {
        const FittedSet fit = FitFilterSet(set.filters, nullptr, bands, true);
        const double summed = GreedyFigure(set.filters, bands, true);
        const double byEffect = GreedyFigure(set.filters, bands, false);
        EXPECT_LE(fit.maxDeviationDb, summed + 1e-9) << bands << " bands";
        EXPECT_LE(fit.maxDeviationDb, byEffect + 1e-9) << bands << " bands";
        EXPECT_LE(fit.bandErrorAfterDb, fit.bandErrorBeforeDb + 1e-12) << bands << " bands";
        EXPECT_NEAR(fit.bandErrorBeforeDb, summed, 1e-9) << "the choice is the summed-error one";
        int left = 0;
        for (const FitEntry& e : fit.entries)
            left += e.status == FitStatus::LeftOut;
        EXPECT_EQ(left, 20 - bands);
    }
}

TEST(RoomEqFit, RefinementNeverMakesAFileWorse)
{
    // Random off-grid sets of every size, some wanting clamped gains.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> logf(std::log(25.0), std::log(18000.0)), gain(-14.0, 14.0), q(0.3, 12.0);
    for (int trial = 0; trial < 30; ++trial) {
        std::string text;
        const int n = 3 + trial % 14;
        for (int i = 1; i <= n; ++i) {
            char line[160];
            const char* word = i % 5 == 0 ? "LSC" : i % 7 == 0 ? "HSC" : "PK";
            std::snprintf(line, sizeof line, "Filter %d: ON %s Fc %.2f Hz Gain %.2f dB Q %.3f\n", i, word, std::exp(logf(rng)),
                          gain(rng), q(rng));
            text += line;
        }
        FilterSetText set;
        FilterTextError err;
        ASSERT_TRUE(ParseFilterSetText(text, set, err)) << err.message;
        const FittedSet fit = FitFilterSet(set.filters, nullptr, 10, true);
        EXPECT_LE(fit.bandErrorAfterDb, fit.bandErrorBeforeDb + 1e-12) << text;
        for (const EqBand& b : fit.bands)
            EXPECT_TRUE(b.Freq <= kFreqCodeMax && b.Q <= kQCodeMax && b.Gain <= 180 && b.Type <= 3) << text;
    }
}

TEST(RoomEqFit, AFitBoostingMoreThanSixDbNamesItsBoost)
{
    FilterSetText set;
    FilterTextError err;
    ASSERT_TRUE(ParseFilterSetText("Preamp: -10.9 dB\nFilter 1: ON LSC Fc 60 Hz Gain 10.9 dB Q 0.7\n", set, err));
    const FittedSet fit = FitFilterSet(set.filters, nullptr, 10, true);
    // Q 0.7 at 60 Hz has not quite reached its shelf at 20 Hz.
    EXPECT_GT(fit.largestBoostDb, 10.0);
    EXPECT_LT(fit.largestBoostDb, 11.0);
    EXPECT_GT(fit.largestBoostDb, kHeadroomWarnDb);
}

namespace {

// A room of known peaks and dips at 85 dB, as the measurement tool's text export writes it.
// linear: a 1 Hz grid up to 24 kHz instead of 481 log-spaced points.
std::string SyntheticRoom(bool comma, bool linear = false)
{
    struct Mode {
        double f, gain, q;
    };
    const Mode modes[] = {{45, 7, 5}, {70, -5, 4}, {110, 9, 6}, {180, -4, 3}, {320, 5, 4}, {800, -3, 2}, {2500, 4, 3}, {6000, -3, 2}};
    std::string out = "* Measurement data measured by a test\n* Dated: today\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (int i = 0; i <= (linear ? 23999 : 480); ++i) {
        const double f = linear ? 1.0 + i : 10.0 * std::pow(2400.0, i / 480.0); // to 24 kHz
        double db = 85.0;
        for (const Mode& m : modes) {
            // The cookbook peak at f itself, not on the grid.
            const double A = std::pow(10.0, m.gain / 40.0), w0 = 2 * 3.141592653589793 * m.f / 192000.0;
            const double alpha = std::sin(w0) / (2 * m.q), cs = std::cos(w0), w = 2 * 3.141592653589793 * f / 192000.0;
            const std::complex<double> z1 = std::polar(1.0, -w);
            const std::complex<double> h = (1 + alpha * A - 2 * cs * z1 + (1 - alpha * A) * z1 * z1) /
                                           (1 + alpha / A - 2 * cs * z1 + (1 - alpha / A) * z1 * z1);
            db += 20 * std::log10(std::abs(h));
        }
        char line[96];
        std::snprintf(line, sizeof line, comma ? "%.4f\t%.3f\t0\n" : "%.4f, %.3f, 0\n", f, db);
        std::string s = line;
        if (comma)
            for (char& c : s)
                if (c == '.')
                    c = ',';
        out += s;
    }
    return out;
}

} // namespace

TEST(RoomEqFit, ASyntheticRoomFitsFlatWithTenBands)
{
    for (const auto& [comma, linear] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        Measurement m;
        MeasurementError err;
        ASSERT_TRUE(ParseMeasurement(SyntheticRoom(comma, linear), {}, m, err)) << err.line << ": " << err.message;
        ASSERT_EQ(m.points.size(), linear ? 24000u : 481u);
        EXPECT_NEAR(m.points[0].first, linear ? 1.0 : 10.0, 1e-3);
        MeasurementFitRequest req;
        req.measured = SmoothOctave(m.points, 6);
        req.bands = 10;
        req.current.assign(10, EqBand{});
        const MeasurementFitResult fit = FitMeasurement(req);
        ASSERT_TRUE(fit.ok) << fit.error;
        EXPECT_GT(fit.before.rmsDb, 2.0);
        EXPECT_LT(fit.after.rmsDb, 1.5) << "comma " << comma << " linear " << linear;
        EXPECT_LT(fit.after.maxDb, fit.before.maxDb);
        EXPECT_NEAR(fit.levelOffsetDb, 85.0, 2.0);
        for (const EqBand& b : fit.bands) {
            EXPECT_TRUE(b.Freq <= kFreqCodeMax && b.Q <= kQCodeMax && b.Type <= 3);
            EXPECT_LE(b.Gain, 150) << "a band boosts beyond --max-boost";
        }
        double boost = -100;
        for (int i = fit.span.first; i <= fit.span.last; ++i)
            boost = std::max(boost, fit.correction[static_cast<std::size_t>(i)]);
        EXPECT_LE(boost, 6.0 + 1e-9);
    }
}

TEST(RoomEqFit, MeasurementReadersTakeTheNamedColumnAndRefuseBadLines)
{
    Measurement m;
    MeasurementError err;
    ASSERT_TRUE(ParseMeasurement("# from a headphone project\nfrequency,raw,smoothed,error\n20,1.5,1.0,0.3\n30,2.5,2.0,0.4\n40,3,2.5,0.5\n",
                                 "smoothed", m, err))
        << err.message;
    ASSERT_EQ(m.points.size(), 3u);
    EXPECT_DOUBLE_EQ(m.points[1].second, 2.0);
    EXPECT_EQ(m.column, "smoothed");
    ASSERT_TRUE(ParseMeasurement("frequency,raw\n20,1.5\n30,2.5\n", {}, m, err));
    EXPECT_DOUBLE_EQ(m.points[0].second, 1.5);
    struct Case {
        const char* name;
        const char* text;
        const char* column;
        int line;
    };
    const Case cases[] = {
        {"no such column", "frequency,raw\n20,1\n30,2\n", "target", 1},
        {"falling frequency", "* Freq(Hz) SPL(dB)\n20 80\n30 81\n25 82\n", "", 4},
        {"a word among numbers", "20 80\n30 81\nthirty 82\n", "", 3},
        {"one point", "20 80\n", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseMeasurement(c.text, c.column, m, err)) << c.name;
        EXPECT_EQ(err.line, c.line) << c.name << ": " << err.message;
    }
}
