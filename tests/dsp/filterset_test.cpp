// Filter-set text onto a channel's bands: files written here for the purpose, checked
// against the code tables and against a cookbook evaluation done in the test itself.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/FilterSetFit.h"
#include "model/Codecs.h"
#include "model/FilterSetText.h"

using namespace kelvo;

namespace {

FilterSetText Parse(const std::string& text)
{
    FilterSetText set;
    FilterTextError err;
    EXPECT_TRUE(ParseFilterSetText(text, set, err)) << "line " << err.line << ": " << err.message;
    return set;
}

FittedSet Fit(const std::string& text, int bands = 10, bool crossovers = true)
{
    const FilterSetText set = Parse(text);
    const std::vector<EqBand> current(static_cast<std::size_t>(bands), EqBand{});
    return FitFilterSet(set.filters, current.data(), bands, crossovers);
}

const FitEntry* EntryOnLine(const FittedSet& fit, int line)
{
    for (const FitEntry& e : fit.entries)
        if (e.filter.line == line)
            return &e;
    return nullptr;
}

// ---- an independent cookbook evaluation at 192 kHz --------------------------------------

struct Biquad {
    double b0, b1, b2, a0, a1, a2;
};

Biquad Cookbook(char type, double f0, double q, double gainDb)
{
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f0 / 192000.0;
    const double cs = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
    const double s = 2.0 * std::sqrt(A) * alpha;
    switch (type) {
    case 'P': return {1 + alpha * A, -2 * cs, 1 - alpha * A, 1 + alpha / A, -2 * cs, 1 - alpha / A};
    case 'L':
        return {A * ((A + 1) - (A - 1) * cs + s), 2 * A * ((A - 1) - (A + 1) * cs), A * ((A + 1) - (A - 1) * cs - s),
                (A + 1) + (A - 1) * cs + s, -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - s};
    default: // 'H'
        return {A * ((A + 1) + (A - 1) * cs + s), -2 * A * ((A - 1) + (A + 1) * cs), A * ((A + 1) + (A - 1) * cs - s),
                (A + 1) - (A - 1) * cs + s, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - s};
    }
}

double Db(const Biquad& c, double f)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / 192000.0);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (c.a0 + c.a1 * z1 + c.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

struct ExactFilter {
    char type;
    double f, q, g;
};

// Largest |sum exact - sum quantised| over the code frequencies from 20 Hz to 20 kHz, the
// quantised filters taken from the tables by hand.
double IndependentDeviation(const std::vector<ExactFilter>& exact, const std::vector<EqBand>& bands)
{
    double worst = 0.0;
    for (int code = 0; code <= kFreqCodeMax; ++code) {
        const double f = HzFromFreqCode(code);
        if (f < 20.0 || f > 20000.0)
            continue;
        double a = 0.0, b = 0.0;
        for (const ExactFilter& s : exact)
            a += Db(Cookbook(s.type, s.f, s.q, s.g), f);
        for (const EqBand& band : bands) {
            if (band.Type == 0)
                continue;
            const char t = band.Type == 1 ? 'P' : band.Type == 2 ? 'L' : 'H';
            b += Db(Cookbook(t, HzFromFreqCode(band.Freq), QFromCode(band.Q), 0.2 * band.Gain - 24.0), f);
        }
        worst = std::max(worst, std::fabs(a - b));
    }
    return worst;
}

} // namespace

// ---- parsing ----------------------------------------------------------------------------

TEST(FilterSetText, ReadsCrlfTabsCommentsChannelsAndPreamp)
{
    const std::string text = "Filter Settings file\r\n"
                             "# written by hand\r\n"
                             "Preamp: -3.5 dB\r\n"
                             "Channel: L\r\n"
                             "Filter\t1:\tON\tPK\tFc\t62.5\tHz\tGain\t-6.0\tdB\tQ\t4.30\r\n"
                             "Filter  2: ON  LSC      Fc  105   Hz  Gain   3.0 dB  Q  0.71   # a shelf\r\n"
                             "\r\n"
                             "Channel: R\n"
                             "Filter 3: OFF PK Fc 1000 Hz Gain 0.0 dB Q 1.00\n"
                             "Filter 4: ON HS Fc 8000 Hz Gain -2 dB\n"
                             "Preamp: -1 dB";
    const FilterSetText set = Parse(text);
    ASSERT_EQ(set.filters.size(), 4u);
    EXPECT_TRUE(set.hasPreamp);
    EXPECT_DOUBLE_EQ(set.preampDb, -4.5); // Preamp lines add up
    EXPECT_EQ(set.channels, (std::vector<std::string>{"L", "R"}));
    ASSERT_EQ(set.ignored.size(), 1u);
    EXPECT_EQ(set.ignored[0].first, 1);

    const TextFilter& f1 = set.filters[0];
    EXPECT_EQ(f1.line, 5);
    EXPECT_EQ(f1.number, 1);
    EXPECT_EQ(f1.kind, FilterKind::Peaking);
    EXPECT_DOUBLE_EQ(f1.fc, 62.5);
    EXPECT_DOUBLE_EQ(f1.gainDb, -6.0);
    EXPECT_DOUBLE_EQ(f1.q, 4.3);
    EXPECT_EQ(f1.channel, "L");
    EXPECT_EQ(set.filters[1].kind, FilterKind::LowShelf);
    EXPECT_FALSE(set.filters[2].on);
    EXPECT_EQ(set.filters[2].channel, "R");
    // A shelf with no Q: a corner frequency and the tools' slope S 0.9.
    EXPECT_EQ(set.filters[3].qFrom, QSource::Default);
    EXPECT_TRUE(set.filters[3].corner);
    EXPECT_DOUBLE_EQ(set.filters[3].slopeS, 0.9);
    EXPECT_NEAR(set.filters[3].q, ShelfQFromSlope(0.9, -2.0), 1e-12);

    EXPECT_EQ(FiltersOfChannel(set, "L").size(), 2u);
    EXPECT_EQ(FiltersOfChannel(set, "R").size(), 2u);
    EXPECT_EQ(FiltersOfChannel(set, "").size(), 4u);
}

TEST(FilterSetText, ConvertsBandwidthAndShelfSlopeToQ)
{
    const FilterSetText set = Parse("Filter 1: ON PK Fc 1000 Hz Gain 3 dB BW Oct 1.0\n"
                                    "Filter 2: ON PK Fc 1000 Hz Gain 3 dB BW Oct 2\n"
                                    "Filter 3: ON LS 12dB Fc 100 Hz Gain 6 dB\n"
                                    "Filter 4: ON LSC 6 dB Fc 100 Hz Gain 6 dB\n"
                                    "Filter 5: ON HSQ Fc 5000 Hz Gain -4 dB Q 0.9\n");
    ASSERT_EQ(set.filters.size(), 5u);
    EXPECT_EQ(set.filters[0].qFrom, QSource::Bandwidth);
    EXPECT_NEAR(set.filters[0].q, std::sqrt(2.0), 1e-12); // one octave
    EXPECT_NEAR(set.filters[1].q, 2.0 / 3.0, 1e-12);     // two octaves
    EXPECT_EQ(set.filters[2].qFrom, QSource::Slope);
    EXPECT_NEAR(set.filters[2].q, 1.0 / std::sqrt(2.0), 1e-12); // S = 1 whatever the gain
    // S = 0.5 at +6 dB: 1/Q = sqrt((A + 1/A)(1/S - 1) + 2).
    const double A = std::pow(10.0, 6.0 / 40.0);
    EXPECT_NEAR(set.filters[3].q, 1.0 / std::sqrt((A + 1.0 / A) + 2.0), 1e-12);
    EXPECT_DOUBLE_EQ(set.filters[4].q, 0.9);

    // The one-octave peak lands on the Q code of 1.4.
    const FittedSet fit = FitFilterSet(set.filters, nullptr, 10, true);
    EXPECT_EQ(QFromCode(fit.entries[0].codes.Q), 1.4);
}

TEST(FilterSetText, AMalformedLineIsNamedAndNothingIsReturned)
{
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* says;
    };
    const std::string head = "Filter Settings file\nFilter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\n";
    const std::vector<Case> cases = {
        {"letter in a number", head + "Filter 2: ON PK Fc 1O00 Hz Gain 1 dB Q 1\n", 3, "1O00"},
        {"no colon", head + "Filter 2 ON PK Fc 100 Hz Gain 1 dB Q 1\n", 3, "':'"},
        {"no state", head + "Filter 2: PK Fc 100 Hz Gain 1 dB Q 1\n", 3, "ON or OFF"},
        {"peak without gain", head + "Filter 2: ON PK Fc 100 Hz Q 1\n", 3, "Gain"},
        {"peak without Q", head + "Filter 2: ON PK Fc 100 Hz Gain 1 dB\n", 3, "Q"},
        {"no Fc", head + "Filter 2: ON HP\n", 3, "Fc"},
        {"Fc above the design rate", head + "Filter 2: ON PK Fc 200000 Hz Gain 1 dB Q 1\n", 3, "Fc"},
        {"negative Q", head + "Filter 2: ON PK Fc 100 Hz Gain 1 dB Q -1\n", 3, "Q"},
        {"Q twice", head + "Filter 2: ON PK Fc 100 Hz Gain 1 dB Q 1 BW Oct 1\n", 3, "twice"},
        {"impossible slope", head + "Filter 2: ON LS 24dB Fc 100 Hz Gain 24 dB\n", 3, "slope"},
        {"stray word", head + "Filter 2: ON PK Fc 100 Hz Gain 1 dB Q 1 loud\n", 3, "loud"},
        {"bad preamp", "Preamp: x dB\n" + head, 1, "x"},
        {"empty channel", head + "Channel:\n", 3, "Channel"},
        {"exponent", head + "Filter 2: ON PK Fc 1e3 Hz Gain 1 dB Q 1\n", 3, "1e3"},
    };
    for (const Case& c : cases) {
        FilterSetText set;
        set.filters.resize(3); // must come back empty
        FilterTextError err;
        EXPECT_FALSE(ParseFilterSetText(c.text, set, err)) << c.name;
        EXPECT_EQ(err.line, c.line) << c.name << ": " << err.message;
        EXPECT_NE(err.message.find(c.says), std::string::npos) << c.name << ": " << err.message;
        EXPECT_TRUE(set.filters.empty()) << c.name;
    }
}

// ---- fitting ----------------------------------------------------------------------------

TEST(FilterSetFit, ValuesOnTheCodesComeBackExactly)
{
    const FittedSet fit = Fit("Filter 1: ON PK Fc 1000 Hz Gain 3.0 dB Q 1.00\n"
                              "Filter 2: ON LSC Fc 105 Hz Gain -6.0 dB Q 0.71\n"
                              "Filter 3: ON HSC Fc 8000 Hz Gain 2.4 dB Q 2.0\n"
                              "Filter 4: ON PK Fc 19.7 Hz Gain -24 dB Q 128\n"
                              "Filter 5: ON PK Fc 20600 Hz Gain 12 dB Q 0.4\n");
    ASSERT_EQ(fit.entries.size(), 5u);
    const int freq[] = {204, 87, 312, 0, 361};
    const int gain[] = {135, 90, 132, 0, 180};
    const int type[] = {1, 2, 3, 1, 1};
    for (int i = 0; i < 5; ++i) {
        const FitEntry& e = fit.entries[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.status, FitStatus::Applied) << i;
        EXPECT_EQ(e.band, i);
        EXPECT_EQ(e.codes.Freq, freq[i]) << i;
        EXPECT_EQ(e.codes.Gain, gain[i]) << i;
        EXPECT_EQ(e.codes.Type, type[i]) << i;
        EXPECT_LT(e.deviationDb, 1e-9) << i;
        EXPECT_FALSE(e.gainClamped || e.freqClamped || e.qClamped) << i;
    }
    EXPECT_EQ(fit.entries[2].codes.Q, QCodeFromValue(2.0));
    EXPECT_LT(fit.maxDeviationDb, 1e-9);
    for (int i = 5; i < 10; ++i)
        EXPECT_EQ(fit.bands[static_cast<std::size_t>(i)].Type, 0) << "unused band " << i << " is not BY";
}

TEST(FilterSetFit, OffGridValuesLandOnTheNearestCodesWithTheirDeviation)
{
    const FittedSet fit = Fit("Filter 1: ON PK Fc 1005 Hz Gain 3.05 dB Q 1.02\n"
                              "Filter 2: ON PK Fc 60 Hz Gain 15 dB Q 3\n"
                              "Filter 3: ON PK Fc 15 Hz Gain -30 dB Q 200\n");
    const FitEntry& a = fit.entries[0];
    EXPECT_EQ(a.nearest.Freq, 204);
    EXPECT_EQ(a.nearest.Gain, 135);
    EXPECT_EQ(a.nearest.Q, 16);
    // The joint refinement moves codes by three at most.
    EXPECT_LE(std::abs(a.codes.Freq - 204), 3);
    EXPECT_LE(std::abs(a.codes.Gain - 135), 3);
    EXPECT_LE(std::abs(a.codes.Q - 16), 3);
    EXPECT_GT(a.deviationDb, 0.01);

    const FitEntry& b = fit.entries[1]; // +15 dB: clamped to +12 and said so
    EXPECT_TRUE(b.gainClamped);
    EXPECT_EQ(b.nearest.Gain, 180);
    EXPECT_NEAR(b.deviationDb, 3.0, 0.2);

    const FitEntry& c = fit.entries[2]; // everything beyond the tables
    EXPECT_TRUE(c.gainClamped && c.freqClamped && c.qClamped);
    EXPECT_EQ(c.nearest.Freq, 0);
    EXPECT_EQ(c.nearest.Q, kQCodeMax);
    EXPECT_EQ(c.nearest.Gain, 0);
    // The clamped gain shows in the whole set, until free bands make up for it.
    EXPECT_GT(fit.bandErrorBeforeDb, 2.5);
    EXPECT_FALSE(fit.addedBands.empty());
    EXPECT_LT(fit.bandErrorAfterDb, 1.0);
}

TEST(FilterSetFit, ElevenFiltersIntoTenBandsLeaveTheSmallestOut)
{
    std::string text;
    const double gains[] = {-6, 4, -3, 5, -0.4, 2, -8, 3, 6, -2, 1.5};
    for (int i = 0; i < 11; ++i)
        text += "Filter " + std::to_string(i + 1) + ": ON PK Fc " + std::to_string(100 * (i + 1)) + " Hz Gain " +
                std::to_string(gains[i]) + " dB Q 2\n";
    const FittedSet fit = Fit(text, 10);
    int applied = 0;
    for (const FitEntry& e : fit.entries) {
        if (e.filter.line == 5) {
            EXPECT_EQ(e.status, FitStatus::LeftOut);
            EXPECT_NEAR(e.deviationDb, 0.4, 0.01); // its whole effect is missing
        } else {
            EXPECT_EQ(e.status, FitStatus::Applied) << "line " << e.filter.line;
            ++applied;
        }
    }
    EXPECT_EQ(applied, 10);
    // The numbers no longer all fit: the ten kept fill the bands in file order.
    EXPECT_EQ(EntryOnLine(fit, 6)->band, 4);
    EXPECT_EQ(EntryOnLine(fit, 11)->band, 9);
    // The missing 0.4 dB, less what its neighbours' refined codes make up.
    EXPECT_GT(fit.maxDeviationDb, 0.1);
    EXPECT_LT(fit.maxDeviationDb, 0.4);
}

TEST(FilterSetFit, PassNotchAndAllPassAreReportedAndOneOfEachPassIsOffered)
{
    const std::string text = "Filter 1: ON HP Fc 80 Hz\n"
                             "Filter 2: ON LPQ Fc 12000 Hz Q 0.5\n"
                             "Filter 3: ON NO Fc 60 Hz Q 10\n"
                             "Filter 4: ON HPQ Fc 30 Hz Q 0.7\n"
                             "Filter 5: ON AP Fc 1000 Hz Q 1\n"
                             "Filter 6: OFF PK Fc 1000 Hz Gain 3 dB Q 1\n"
                             "Filter 7: ON None\n";
    const FittedSet with = Fit(text, 10, true);
    EXPECT_EQ(with.entries[0].status, FitStatus::Crossover);
    EXPECT_EQ(with.entries[1].status, FitStatus::Crossover);
    EXPECT_EQ(with.entries[2].status, FitStatus::NotABand);
    EXPECT_EQ(with.entries[3].status, FitStatus::NotABand); // the second HP
    EXPECT_EQ(with.entries[4].status, FitStatus::NotABand);
    EXPECT_EQ(with.entries[5].status, FitStatus::Off);
    EXPECT_EQ(with.entries[6].status, FitStatus::Off);
    ASSERT_TRUE(with.highPass.offered && with.lowPass.offered);
    EXPECT_EQ(with.highPass.record.Kind, 0);
    EXPECT_EQ(with.highPass.record.Freq, FreqCodeFromHz(80));
    EXPECT_EQ(with.highPass.record.Type, 3); // 12 dB Butterworth for Q 0.707
    EXPECT_EQ(with.lowPass.record.Kind, 1);
    EXPECT_EQ(with.lowPass.record.Type, 4); // Linkwitz-Riley for Q 0.5
    EXPECT_LT(with.highPass.deviationDb, 0.5);
    EXPECT_GT(with.entries[2].deviationDb, 20.0); // a notch left out is a deep miss
    // Taking the offers brings the result closer to the file.
    EXPECT_LT(with.maxDeviationWithCrossoversDb, with.maxDeviationDb);
    for (const EqBand& b : with.bands)
        EXPECT_EQ(b.Type, 0);

    const FittedSet without = Fit(text, 10, false);
    EXPECT_FALSE(without.highPass.offered || without.lowPass.offered);
    EXPECT_EQ(without.entries[0].status, FitStatus::NotABand);
    EXPECT_EQ(without.entries[1].status, FitStatus::NotABand);
}

TEST(FilterSetFit, DeviationAgreesWithAnIndependentCookbookEvaluation)
{
    const std::vector<ExactFilter> exactFilters = {
        {'P', 62.5, 4.3, -6.0}, {'L', 105, 0.71, 3.0}, {'P', 1234, 2.7, 4.3}, {'H', 8000, 0.707, -2.0},
        {'P', 3333, 7.7, -9.9}, {'P', 17, 1.1, 5.0},
    };
    std::string text;
    int n = 1;
    for (const ExactFilter& s : exactFilters) {
        const char* word = s.type == 'P' ? "PK" : s.type == 'L' ? "LSC" : "HSC";
        char line[160];
        std::snprintf(line, sizeof line, "Filter %d: ON %s Fc %.17g Hz Gain %.17g dB Q %.17g\n", n++, word, s.f, s.g, s.q);
        text += line;
    }
    const FittedSet fit = Fit(text, 10);
    const double independent = IndependentDeviation(exactFilters, fit.bands);
    EXPECT_GT(independent, 0.05); // the file is off the grid
    EXPECT_NEAR(fit.maxDeviationDb, independent, 1e-6);
    // Per filter too: each alone against its own band.
    for (std::size_t i = 0; i < exactFilters.size(); ++i)
        EXPECT_NEAR(fit.entries[i].deviationDb, IndependentDeviation({exactFilters[i]}, {fit.entries[i].codes}), 1e-6) << i;
}

TEST(FilterSetFit, ExportThenImportOfRandomChannelsGivesTheSameBands)
{
    std::mt19937 rng(16);
    for (int count : {7, 10, 15, 20}) {
        for (int trial = 0; trial < 25; ++trial) {
            std::vector<EqBand> original(static_cast<std::size_t>(count));
            for (EqBand& b : original) {
                b.Freq = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, kFreqCodeMax)(rng));
                b.Gain = static_cast<u8>(std::uniform_int_distribution<int>(0, 180)(rng));
                b.Q = static_cast<u8>(std::uniform_int_distribution<int>(0, kQCodeMax)(rng));
                b.Type = static_cast<u8>(std::uniform_int_distribution<int>(0, 3)(rng));
            }
            const std::string text = FilterSetTextFromBands(original.data(), count, "Mic1");
            const FilterSetText set = Parse(text);
            EXPECT_EQ(set.channels, std::vector<std::string>{"Mic1"});
            const std::vector<EqBand> other(static_cast<std::size_t>(count), EqBand{});
            const FittedSet fit = FitFilterSet(set.filters, other.data(), count, true);
            ASSERT_EQ(fit.bands.size(), original.size());
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(std::memcmp(&fit.bands[static_cast<std::size_t>(i)], &original[static_cast<std::size_t>(i)],
                                      sizeof(EqBand)),
                          0)
                    << count << " bands, trial " << trial << ", band " << i << "\n"
                    << text;
            EXPECT_LT(fit.maxDeviationDb, 1e-6); // the text's one decimal of gain, not a code step
        }
    }
}
