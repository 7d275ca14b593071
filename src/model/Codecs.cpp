#include "model/Codecs.h"

#include <cassert>

namespace kelvo {

const std::array<double, kQCodeCount> QTable = {
    0.4, 0.42, 0.45, 0.47, 0.5, 0.53, 0.56, 0.59, 0.63, 0.67, 0.71, 0.75,
    0.79, 0.84, 0.89, 0.94, 1.0, 1.06, 1.12, 1.19, 1.26, 1.3, 1.4, 1.5,
    1.6, 1.7, 1.8, 1.9, 2.0, 2.1, 2.2, 2.4, 2.5, 2.7, 2.8, 3.0,
    3.2, 3.4, 3.6, 3.8, 4.0, 4.2, 4.5, 4.8, 5.0, 5.3, 5.7, 6.0,
    6.3, 6.7, 7.1, 7.6, 8.0, 8.5, 9.0, 9.5, 10.1, 10.7, 11.3, 12.0,
    12.7, 13.5, 14.0, 15.0, 16.0, 17.0, 18.0, 19.0, 20.0, 21.0, 23.0, 24.0,
    25.0, 27.0, 29.0, 30.0, 32.0, 34.0, 36.0, 38.0, 40.0, 43.0, 45.0, 48.0,
    51.0, 54.0, 57.0, 60.0, 64.0, 68.0, 72.0, 76.0, 81.0, 85.0, 91.0, 96.0,
    102.0, 108.0, 114.0, 121.0, 128.0,};

const std::array<std::string_view, 20> AttackTable = {
    "0.5", "0.7", "1.0", "1.4", "2.0", "2.8", "4.0", "5.7", "8.0", "11",
    "16",  "23",  "32",  "45",  "64",  "90",  "100", "120", "150", "400",
};

const std::array<std::string_view, 8> ReleaseTable = {
    "Atk X2", "Atk X4", "Atk X6", "Atk X8", "Atk X12", "Atk X16", "Atk X24", "Atk X32",
};

const std::array<std::string_view, 41> RatioTable = {
    "1.0",  "1.2",  "1.4",  "1.6",  "1.8",  "2.0",  "2.4",  "2.8",  "3.2", "3.6", "4.0",
    "4.4",  "4.8",  "5.2",  "5.6",  "6.0",  "6.4",  "6.8",  "7.2",  "7.6", "8.0", "8.4",
    "9.0",  "9.6",  "10.2", "10.8", "11.4", "12",   "13",   "14",   "15",  "16",  "17",
    "18",   "19",   "20",   "22",   "24",   "26",   "30",   "100",
};

const std::array<std::string_view, 13> CrossoverTypeNames = {
    "ByPass",           "6dB/ct",         "12dB Bessel",      "12dB Butuerworth", "12dBLink-Riley",
    "18dB Bessel",      "18dB Butuerworth", "24dB Bessel",    "24dB Butuerworth", "24dBLink-Riley",
    "36dB Bessel",      "36dB Butuerworth", "36dBLink-Riley",
};

const std::array<std::string_view, 4> BandTypeNames = {"BY", "P", "LS", "HS"};

namespace {

template <std::size_t N>
int NearestCode(const std::array<double, N>& table, double value)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (!(table[i] < value)) {
            if (i == 0)
                return 0;
            const double d1 = value - table[i - 1];
            const double d2 = table[i] - value;
            return static_cast<int>(d1 < d2 ? i - 1 : i);
        }
    }
    return 0; // above the last entry; callers clamp first
}

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

double HzFromFreqCode(int code)
{
    assert(code >= 0 && code <= kFreqCodeMax);
    return FrequencyTable[static_cast<std::size_t>(code)];
}

int FreqCodeFromHz(double hz) { return NearestCode(FrequencyTable, hz); }

double QFromCode(int code)
{
    assert(code >= 0 && code <= kQCodeMax);
    return QTable[static_cast<std::size_t>(code)];
}

int QCodeFromValue(double q) { return NearestCode(QTable, q); }

std::string FixedTextToString(const std::uint8_t* bytes, std::size_t n)
{
    std::size_t len = 0;
    while (len < n && bytes[len] != 0)
        ++len;
    std::size_t b = 0;
    while (b < len && IsSpace(bytes[b]))
        ++b;
    while (len > b && IsSpace(bytes[len - 1]))
        --len;
    return std::string(reinterpret_cast<const char*>(bytes) + b, len - b);
}

void StringToFixedText(std::string_view text, std::size_t n, std::uint8_t* field)
{
    std::size_t i = 0;
    for (; i < n && i < text.size(); ++i)
        field[i] = static_cast<std::uint8_t>(text[i]);
    for (; i < n; ++i)
        field[i] = ' ';
}

} // namespace kelvo
