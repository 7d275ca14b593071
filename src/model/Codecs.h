#pragma once
// Fixed tables that turn the processor's codes into physical values and texts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

constexpr int kFreqCodeCount = 362; // codes 0..361
constexpr int kQCodeCount = 101;    // codes 0..100
constexpr int kFreqCodeMax = kFreqCodeCount - 1;
constexpr int kQCodeMax = kQCodeCount - 1;
constexpr std::uint8_t kGainCodeZeroDb = 120;

extern const std::array<double, kFreqCodeCount> FrequencyTable;
extern const std::array<double, kQCodeCount> QTable;

extern const std::array<std::string_view, 20> AttackTable;   // milliseconds
extern const std::array<std::string_view, 8> ReleaseTable;   // multiples of the attack time
extern const std::array<std::string_view, 41> RatioTable;
extern const std::array<std::string_view, 13> CrossoverTypeNames; // "ByPass" .. "36dBLink-Riley"
extern const std::array<std::string_view, 4> BandTypeNames;       // "BY", "P", "LS", "HS"

double HzFromFreqCode(int code);
int FreqCodeFromHz(double hz);
double QFromCode(int code);
int QCodeFromValue(double q);

// dB = 0.2 * code - 24 (120 is 0 dB).
constexpr double GainDbFromCode(int code) { return 0.2 * code - 24.0; }

// A fixed-width text field: cut at the first zero byte, white space trimmed at both ends.
std::string FixedTextToString(const std::uint8_t* bytes, std::size_t n);
// Writes at most n characters and pads the rest of the field with spaces.
void StringToFixedText(std::string_view text, std::size_t n, std::uint8_t* field);

} // namespace kelvo
