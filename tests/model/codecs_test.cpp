#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/Codecs.h"

using namespace kelvo;

TEST(Codecs, TablesAreStrictlyAscendingWithFixedEnds)
{
    for (std::size_t i = 1; i < FrequencyTable.size(); ++i)
        EXPECT_LT(FrequencyTable[i - 1], FrequencyTable[i]) << i;
    for (std::size_t i = 1; i < QTable.size(); ++i)
        EXPECT_LT(QTable[i - 1], QTable[i]) << i;
    EXPECT_DOUBLE_EQ(HzFromFreqCode(0), 19.7);
    EXPECT_DOUBLE_EQ(HzFromFreqCode(204), 1000.0);
    EXPECT_DOUBLE_EQ(HzFromFreqCode(361), 20600.0);
    EXPECT_DOUBLE_EQ(QFromCode(0), 0.4);
    EXPECT_DOUBLE_EQ(QFromCode(16), 1.0);
    EXPECT_DOUBLE_EQ(QFromCode(100), 128.0);
}

// Away from the hand-set codes the table follows 1/36 octave to three figures.
TEST(Codecs, FrequencyTableFollowsThirtySixthOctave)
{
    for (int c = 0; c <= kFreqCodeMax; ++c) {
        if (c == 24 || (c >= 81 && c <= 84))
            continue;
        const double exact = 1000.0 * std::pow(2.0, (c - 204) / 36.0);
        EXPECT_NEAR(HzFromFreqCode(c) / exact, 1.0, 0.006) << "code " << c;
    }
}

struct NearestCase {
    double value;
    int code;
};

class FreqNearest : public ::testing::TestWithParam<NearestCase> {};
TEST_P(FreqNearest, PicksNearestCodeHalfwayGoesUp) { EXPECT_EQ(FreqCodeFromHz(GetParam().value), GetParam().code); }
INSTANTIATE_TEST_SUITE_P(Examples, FreqNearest,
                         ::testing::Values(NearestCase{1000, 204}, NearestCase{1005, 204}, NearestCase{1010, 205},
                                           NearestCase{19.0, 0}, NearestCase{19.7, 0}, NearestCase{20600, 361},
                                           NearestCase{12000, 333}, NearestCase{20.5, 2}, NearestCase{94.5, 82},
                                           NearestCase{30000, 0}));

TEST(Codecs, QNearest)
{
    EXPECT_EQ(QCodeFromValue(0.1), 0);
    EXPECT_EQ(QCodeFromValue(1.0), 16);
    EXPECT_EQ(QCodeFromValue(0.71), 10);
    EXPECT_EQ(QCodeFromValue(125), 100);
    EXPECT_EQ(QCodeFromValue(128), 100);
}

TEST(Codecs, TextTables)
{
    EXPECT_EQ(AttackTable.front(), "0.5");
    EXPECT_EQ(AttackTable.back(), "400");
    EXPECT_EQ(ReleaseTable[4], "Atk X12");
    EXPECT_EQ(RatioTable[27], "12");
    EXPECT_EQ(RatioTable.back(), "100");
    EXPECT_EQ(CrossoverTypeNames[9], "24dBLink-Riley");
    EXPECT_DOUBLE_EQ(GainDbFromCode(120), 0.0);
    EXPECT_DOUBLE_EQ(GainDbFromCode(180), 12.0);
    EXPECT_DOUBLE_EQ(GainDbFromCode(0), -24.0);
}

TEST(Codecs, FixedText)
{
    std::uint8_t field[20];
    std::memset(field, ' ', 20);
    std::memcpy(field + 2, "Disco", 5);
    EXPECT_EQ(FixedTextToString(field, 20), "Disco");
    std::memset(field, 0, 20);
    EXPECT_EQ(FixedTextToString(field, 20), "");
    std::memcpy(field, " ab\0cd", 6);
    EXPECT_EQ(FixedTextToString(field, 20), "ab");

    std::memset(field, 0xAA, 20);
    StringToFixedText("KTV", 20, field);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 20), "KTV                 ");
    StringToFixedText("ABCDEFGHIJKLMNOPQRSTUVWXY", 20, field);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 20), "ABCDEFGHIJKLMNOPQRST");
}
