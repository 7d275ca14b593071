// Filter files as the tools write them: decimal marks, type words, shelf meanings,
// includes and GraphicEQ lines. Every file is written here, small, for the case it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// The cookbook's shelves in their S form, at 192 kHz, in dB at f.
double CookbookShelfDb(bool low, double f0, double gainDb, double s, double f)
{
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f0 / 192000.0;
    const double cs = std::cos(w0);
    const double alpha = std::sin(w0) / 2.0 * std::sqrt((A + 1.0 / A) * (1.0 / s - 1.0) + 2.0);
    const double r = 2.0 * std::sqrt(A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    if (low) {
        b0 = A * ((A + 1) - (A - 1) * cs + r);
        b1 = 2 * A * ((A - 1) - (A + 1) * cs);
        b2 = A * ((A + 1) - (A - 1) * cs - r);
        a0 = (A + 1) + (A - 1) * cs + r;
        a1 = -2 * ((A - 1) + (A + 1) * cs);
        a2 = (A + 1) + (A - 1) * cs - r;
    } else {
        b0 = A * ((A + 1) + (A - 1) * cs + r);
        b1 = -2 * A * ((A - 1) + (A + 1) * cs);
        b2 = A * ((A + 1) + (A - 1) * cs - r);
        a0 = (A + 1) - (A - 1) * cs + r;
        a1 = 2 * ((A - 1) - (A + 1) * cs);
        a2 = (A + 1) - (A - 1) * cs - r;
    }
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / 192000.0);
    const std::complex<double> h = (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& tag)
    {
        path = std::filesystem::temp_directory_path() /
               ("kelvo-roomeq-" + std::to_string(std::random_device{}()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + tag);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path / "sub");
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const auto p = path / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

} // namespace

TEST(RoomEqReader, CommaFileAndItsPointTwinGiveTheSameBands)
{
    const std::string point = "Preamp: -3.5 dB\n"
                              "Filter 1: ON PK Fc 91.4 Hz Gain -3.5 dB Q 4.25\n"
                              "Filter 2: ON PK Fc 1,000.5 Hz Gain 2.0 dB Q 1.0\n"
                              "Filter 3: ON HSC Fc 8000 Hz Gain -2.5 dB Q 0.71\n";
    const std::string comma = "Preamp: -3,5 dB\n"
                              "Filter 1: ON PK Fc 91,4 Hz Gain -3,5 dB Q 4,25\n"
                              "Filter 2: ON PK Fc 1.000,5 Hz Gain 2,0 dB Q 1,0\n"
                              "Filter 3: ON HSC Fc 8.000 Hz Gain -2,5 dB Q 0,71\n";
    const FilterSetText a = Parse(point), b = Parse(comma);
    ASSERT_EQ(a.filters.size(), 3u);
    ASSERT_EQ(b.filters.size(), 3u);
    EXPECT_DOUBLE_EQ(b.preampDb, -3.5);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(a.filters[i].fc, b.filters[i].fc) << i;
        EXPECT_DOUBLE_EQ(a.filters[i].gainDb, b.filters[i].gainDb) << i;
        EXPECT_DOUBLE_EQ(a.filters[i].q, b.filters[i].q) << i;
    }
    EXPECT_DOUBLE_EQ(b.filters[2].fc, 8000.0); // "8.000" in a comma file
    EXPECT_DOUBLE_EQ(b.filters[1].fc, 1000.5);
    const FittedSet fa = FitFilterSet(a.filters, nullptr, 10, true), fb = FitFilterSet(b.filters, nullptr, 10, true);
    EXPECT_EQ(std::memcmp(fa.bands.data(), fb.bands.data(), fa.bands.size() * sizeof(EqBand)), 0);

    // kHz, glued or apart.
    const FilterSetText k = Parse("Filter 1: ON PK Fc 1,5 kHz Gain 1 dB Q 1\nFilter 2: ON PK Fc 2kHz Gain 1 dB Q 1\n");
    ASSERT_EQ(k.filters.size(), 2u);
    EXPECT_DOUBLE_EQ(k.filters[0].fc, 1500.0);
    EXPECT_DOUBLE_EQ(k.filters[1].fc, 2000.0);
    // A point file: "2.5kHz" decides it; no comma number in it.
    EXPECT_DOUBLE_EQ(Parse("Filter 1: ON PK Fc 2.5kHz Gain 1 dB Q 1\n").filters[0].fc, 2500.0);
}

TEST(RoomEqReader, BadNumbersAreStillRefusedWithTheirLine)
{
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"letter for a digit", "Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\nFilter 2: ON PK Fc 1O00 Hz Gain 1 dB Q 1\n", 2, "1O00"},
        {"letter in a comma file", "Filter 1: ON PK Fc 91,4 Hz Gain 1 dB Q 1\nFilter 2: ON PK Fc 1O00 Hz Gain 1 dB Q 1\n", 2, "1O00"},
        {"short thousands group", "Filter 1: ON PK Fc 91,4 Hz Gain 1 dB Q 1\nFilter 2: ON PK Fc 1.00 Hz Gain 1 dB Q 1\n", 2, "1.00"},
        {"points in a comma file", "Filter 1: ON PK Fc 91,4 Hz Gain 1 dB Q 1\nFilter 2: ON PK Fc 100 Hz Gain 1.5 dB Q 1\n", 2, "1.5"},
        {"exponent", "Filter 1: ON PK Fc 1e3 Hz Gain 1 dB Q 1\n", 1, "1e3"},
    };
    for (const Case& c : cases) {
        FilterSetText set;
        FilterTextError err;
        EXPECT_FALSE(ParseFilterSetText(c.text, set, err)) << c.name;
        EXPECT_EQ(err.line, c.line) << c.name << ": " << err.message;
        EXPECT_NE(err.message.find(c.says), std::string::npos) << c.name << ": " << err.message;
        EXPECT_TRUE(set.filters.empty()) << c.name;
    }
}

TEST(RoomEqReader, TypeWordsGetTheirDocumentedMeaning)
{
    struct Case {
        const char* line;
        FilterKind kind;
        bool firstOrder;
        bool corner;
        QSource q;
        double value; // the Q, or the S of a shelf given no Q
    };
    const std::vector<Case> cases = {
        {"ON Modal Fc 50 Hz Gain -6 dB Q 8", FilterKind::Peaking, false, false, QSource::Given, 8},
        {"ON LP1 Fc 12000 Hz", FilterKind::LowPass, true, false, QSource::Default, 0},
        {"ON HP1 Fc 40 Hz", FilterKind::HighPass, true, false, QSource::Default, 0},
        {"ON LPQ Fc 12000 Hz Q 0.5", FilterKind::LowPass, false, false, QSource::Given, 0.5},
        {"ON LP Q Fc 12000 Hz Q 0.6", FilterKind::LowPass, false, false, QSource::Given, 0.6},
        {"ON HP Fc 30 Hz", FilterKind::HighPass, false, false, QSource::Default, 1 / std::sqrt(2.0)},
        {"ON LSQ Fc 100 Hz Gain 3 dB Q 0.8", FilterKind::LowShelf, false, false, QSource::Given, 0.8},
        {"ON HS Q Fc 5000 Hz Gain 3 dB Q 0.8", FilterKind::HighShelf, false, false, QSource::Given, 0.8},
        {"ON LS Q Fc 100 Hz Gain 3 dB Q 0.9", FilterKind::LowShelf, false, false, QSource::Given, 0.9},
        {"ON LS Fc 50 Hz Gain 10 dB", FilterKind::LowShelf, false, true, QSource::Default, 0.9},
        {"ON LS 6dB Fc 50 Hz Gain 10 dB", FilterKind::LowShelf, false, true, QSource::Slope, 0.5},
        {"ON HS 12 dB Fc 5000 Hz Gain -8 dB", FilterKind::HighShelf, false, true, QSource::Slope, 1.0},
        {"ON LSC Fc 100 Hz Gain 4 dB", FilterKind::LowShelf, false, false, QSource::Default, 0.9},
        {"ON HSC 6 dB Fc 8000 Hz Gain 4 dB", FilterKind::HighShelf, false, false, QSource::Slope, 0.5},
        {"ON NO Fc 60 Hz Q 10", FilterKind::Notch, false, false, QSource::Given, 10},
        {"ON Notch Fc 60 Hz Q 10", FilterKind::Notch, false, false, QSource::Given, 10},
        {"ON AP Fc 1000 Hz Q 1", FilterKind::AllPass, false, false, QSource::Given, 1},
        {"ON All pass Fc 1000 Hz Q 2", FilterKind::AllPass, false, false, QSource::Given, 2},
    };
    for (const Case& c : cases) {
        const FilterSetText set = Parse(std::string("Filter 1: ") + c.line + "\n");
        ASSERT_EQ(set.filters.size(), 1u) << c.line;
        const TextFilter& f = set.filters[0];
        EXPECT_EQ(f.kind, c.kind) << c.line;
        EXPECT_EQ(f.firstOrder, c.firstOrder) << c.line;
        EXPECT_EQ(f.corner, c.corner) << c.line;
        EXPECT_EQ(f.qFrom, c.q) << c.line;
        if (c.q == QSource::Given) {
            EXPECT_DOUBLE_EQ(f.q, c.value) << c.line;
        } else if (f.kind == FilterKind::LowShelf || f.kind == FilterKind::HighShelf) {
            EXPECT_DOUBLE_EQ(f.slopeS, c.value) << c.line;
        }
    }
    // A corner shelf centres half its transition away: 10 dB at 12 * 0.9 dB/oct from 50 Hz.
    const TextFilter ls = Parse("Filter 1: ON LS Fc 50 Hz Gain 10 dB\n").filters[0];
    EXPECT_NEAR(ls.fc, 50.0 * std::pow(2.0, 10.0 / (2 * 12 * 0.9)), 1e-9);
    EXPECT_DOUBLE_EQ(ls.writtenHz, 50.0);
    const TextFilter hs = Parse("Filter 1: ON HS 12dB Fc 5000 Hz Gain -8 dB\n").filters[0];
    EXPECT_LT(hs.fc, 5000.0); // a high shelf's centre lies below its corner

    // First-order pass filters go to the 6 dB/oct crossover.
    const FittedSet fit = FitFilterSet(Parse("Filter 1: ON HP1 Fc 80 Hz\nFilter 2: ON LP1 Fc 10000 Hz\n").filters, nullptr, 10, true);
    ASSERT_TRUE(fit.highPass.offered && fit.lowPass.offered);
    EXPECT_EQ(fit.highPass.record.Type, 1);
    EXPECT_EQ(fit.lowPass.record.Type, 1);
    EXPECT_LT(fit.highPass.deviationDb, 0.05); // the same first-order design
}

TEST(RoomEqReader, AnUnknownTypeIsListedAndTheRestIsRead)
{
    const FilterSetText set = Parse("Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\n"
                                    "Filter 2: ON BP Fc 1000 Hz BW Oct 1\n"
                                    "Filter 3: ON IIR Order 2 Coefficients 1 0 0 1 0 0\n"
                                    "Filter 4: ON PK Fc 2000 Hz Gain 2 dB Q 1\n");
    ASSERT_EQ(set.filters.size(), 4u);
    EXPECT_EQ(set.filters[1].kind, FilterKind::Unknown);
    EXPECT_EQ(set.filters[1].word, "BP");
    EXPECT_EQ(set.filters[2].kind, FilterKind::Unknown);
    const FittedSet fit = FitFilterSet(set.filters, nullptr, 10, true);
    EXPECT_EQ(fit.entries[0].status, FitStatus::Applied);
    EXPECT_EQ(fit.entries[1].status, FitStatus::NotABand);
    EXPECT_EQ(fit.entries[1].filter.line, 2);
    EXPECT_EQ(fit.entries[3].status, FitStatus::Applied);
}

TEST(RoomEqReader, ShelfCurvesMatchTheCookbookAtTwentyFrequencies)
{
    struct Case {
        const char* line;
        bool low;
        double centre; // where the cookbook's shelf sits
        double gain;
        double s;
    };
    const auto centre = [](double corner, double gain, double s, bool low) {
        const double r = std::pow(2.0, std::fabs(gain) / (24.0 * s));
        return low ? corner * r : corner / r;
    };
    const std::vector<Case> cases = {
        {"ON LS Fc 50 Hz Gain 10 dB", true, centre(50, 10, 0.9, true), 10, 0.9},
        {"ON LS 6dB Fc 80 Hz Gain -6 dB", true, centre(80, 6, 0.5, true), -6, 0.5},
        {"ON LS 12dB Fc 120 Hz Gain 8 dB", true, centre(120, 8, 1.0, true), 8, 1.0},
        {"ON HS Fc 6000 Hz Gain -4 dB", false, centre(6000, 4, 0.9, false), -4, 0.9},
        {"ON HS 6dB Fc 4000 Hz Gain 5 dB", false, centre(4000, 5, 0.5, false), 5, 0.5},
        {"ON HS 12dB Fc 9000 Hz Gain -9 dB", false, centre(9000, 9, 1.0, false), -9, 1.0},
        {"ON LSC Fc 100 Hz Gain 6 dB", true, 100, 6, 0.9},
        {"ON HSC Fc 7000 Hz Gain -3 dB", false, 7000, -3, 0.9},
        {"ON LSC 6 dB Fc 200 Hz Gain 4 dB", true, 200, 4, 0.5},
    };
    for (const Case& c : cases) {
        const FilterSetText set = Parse(std::string("Filter 1: ") + c.line + "\n");
        ASSERT_EQ(set.filters.size(), 1u) << c.line;
        DbArray db;
        ExactResponse(set.filters[0], db);
        double worst = 0.0;
        for (int k = 0; k < 20; ++k) {
            const int g = kGridCodeOffset + k * 18; // 20 points across 19.7 Hz .. 20 kHz
            const double f = FrequencyGrid[static_cast<std::size_t>(g)];
            worst = std::max(worst, std::fabs(db[static_cast<std::size_t>(g)] - CookbookShelfDb(c.low, c.centre, c.gain, c.s, f)));
        }
        EXPECT_LT(worst, 0.1) << c.line;
    }
    // A Q-form shelf given its Q is the cookbook's Q form exactly (S 1 is Q 1/sqrt 2).
    DbArray db;
    ExactResponse(Parse("Filter 1: ON LSQ Fc 300 Hz Gain 5 dB Q 0.7071067811865476\n").filters[0], db);
    for (int g = 40; g < 400; g += 18)
        EXPECT_NEAR(db[static_cast<std::size_t>(g)], CookbookShelfDb(true, 300, 5, 1.0, FrequencyGrid[static_cast<std::size_t>(g)]), 1e-9);
}

TEST(RoomEqReader, IncludesFollowThePathRules)
{
    const TempDir dir("a");
    dir.Write("sub/more.txt", "Filter 1: ON PK Fc 2000 Hz Gain 2 dB Q 1\nInclude: ../deeper.txt\n");
    dir.Write("deeper.txt", "Filter 1: ON PK Fc 4000 Hz Gain -2 dB Q 1\n");
    const std::string top = dir.Write("top.txt", "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\nInclude: sub/more.txt\n"
                                                  "Filter 2: ON PK Fc 500 Hz Gain 1 dB Q 1\n");
    FilterSetText set;
    FilterTextError err;
    ASSERT_TRUE(ParseFilterSetFile(top, false, set, err)) << err.file << ":" << err.line << ": " << err.message;
    ASSERT_EQ(set.filters.size(), 4u);
    EXPECT_DOUBLE_EQ(set.filters[1].fc, 2000.0);
    EXPECT_EQ(set.filters[1].file, "sub/more.txt");
    EXPECT_DOUBLE_EQ(set.filters[2].fc, 4000.0);
    EXPECT_DOUBLE_EQ(set.filters[3].fc, 500.0);

    // Outside the file's folder: refused unless followed.
    const TempDir other("b");
    const std::string outside = other.Write("outside.txt", "Filter 1: ON PK Fc 300 Hz Gain 1 dB Q 1\n");
    struct Case {
        const char* name;
        std::string text;
        bool follow;
        bool ok;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"absolute outside", "Include: " + outside + "\n", false, false, "--follow-includes"},
        {"absolute outside followed", "Include: " + outside + "\n", true, true, ""},
        {"climbing out", "Include: ../" + other.path.filename().string() + "/outside.txt\n", false, false, "outside"},
        {"absolute inside", "Include: " + (dir.path / "deeper.txt").string() + "\n", false, true, ""},
        {"missing", "Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\nInclude: none.txt\n", false, false, "none.txt"},
        {"itself", "Include: case.txt\n", true, false, "itself"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("case.txt", c.text);
        FilterSetText s;
        FilterTextError e;
        EXPECT_EQ(ParseFilterSetFile(path, c.follow, s, e), c.ok) << c.name << ": " << e.message;
        if (!c.ok) {
            EXPECT_NE(e.message.find(c.says), std::string::npos) << c.name << ": " << e.message;
            EXPECT_GT(e.line, 0) << c.name;
            EXPECT_TRUE(s.filters.empty()) << c.name;
        }
    }
    // A chain deeper than the limit ends with its line named.
    for (int i = 0; i < 12; ++i)
        dir.Write("d" + std::to_string(i) + ".txt", "Include: d" + std::to_string(i + 1) + ".txt\n");
    dir.Write("d12.txt", "Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\n");
    FilterSetText s;
    FilterTextError e;
    EXPECT_FALSE(ParseFilterSetFile((dir.path / "d0.txt").string(), false, s, e));
    EXPECT_NE(e.message.find("deep"), std::string::npos) << e.message;
    // Text without a file cannot include.
    EXPECT_FALSE(ParseFilterSetText("Include: x.txt\n", s, e));
}

TEST(RoomEqReader, AGraphicEqLineIsFittedWithTheFreeBands)
{
    const FilterSetText set = Parse("GraphicEQ: 20 0; 80 0; 100 -6; 125 0; 2000 0; 2500 3,5; 3150 0; 20000 0\n");
    ASSERT_EQ(set.filters.size(), 1u);
    EXPECT_EQ(set.filters[0].kind, FilterKind::Graphic);
    ASSERT_EQ(set.filters[0].points.size(), 8u);
    EXPECT_DOUBLE_EQ(set.filters[0].points[5].second, 3.5);
    EXPECT_NEAR(GraphicAt(set.filters[0].points, 100.0), -6.0, 1e-12);
    EXPECT_NEAR(GraphicAt(set.filters[0].points, std::sqrt(80.0 * 100.0)), -3.0, 1e-9); // half-way in log f
    const FittedSet fit = FitFilterSet(set.filters, nullptr, 10, true);
    EXPECT_EQ(fit.entries[0].status, FitStatus::Target);
    EXPECT_GE(fit.addedBands.size(), 2u);
    EXPECT_GT(fit.bandErrorBeforeDb, 5.5); // the grid's point nearest 100 Hz
    EXPECT_LT(fit.bandErrorAfterDb, 2.0);
    for (const EqBand& b : fit.bands)
        EXPECT_TRUE(b.Freq <= kFreqCodeMax && b.Q <= kQCodeMax && b.Gain <= 180 && b.Type <= 3);

    FilterSetText bad;
    FilterTextError err;
    EXPECT_FALSE(ParseFilterSetText("GraphicEQ: 100 1; 50 2\n", bad, err));
    EXPECT_NE(err.message.find("rise"), std::string::npos) << err.message;
}
