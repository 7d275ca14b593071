#pragma once
// Filter sets as the room-measurement tools and PC equalisers write them:
//
//   Preamp: -3.5 dB
//   Filter  1: ON  PK   Fc 62.5 Hz  Gain -6.0 dB  Q 4.30
//   Filter  2: ON  LSC  Fc 105 Hz   Gain 3.0 dB   Q 0.71
//   Filter 4: ON HS Fc 8000 Hz Gain -2 dB
//   Channel: L
//
// Parsing never changes anything: either the whole text is read, or the first bad line
// is named and nothing is returned.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Records.h"

namespace kelvo {

enum class FilterKind : std::uint8_t { Peaking, LowShelf, HighShelf, LowPass, HighPass, Notch, AllPass, None };

// Where a filter's Q came from.
enum class QSource : std::uint8_t {
    Given,     // Q x
    Bandwidth, // BW Oct x: Q = 2^(x/2) / (2^x - 1)
    Slope,     // a shelf's slope in dB per octave: the cookbook's S = slope / 12
    Default,   // none given: 1/sqrt(2) (a shelf of S = 1, a Butterworth pass filter)
};

struct TextFilter {
    int line = 0;    // 1-based line of the text
    int number = -1; // the n of "Filter n:", -1 when the line has none
    bool on = true;
    FilterKind kind = FilterKind::Peaking;
    std::string word; // the type word as written (PK, LSC, ...)
    double fc = 0.0;  // Hz
    double gainDb = 0.0;
    bool hasGain = false;
    double q = 0.0; // always set for kinds other than None
    QSource qFrom = QSource::Default;
    double given = 0.0; // the Q, bandwidth or slope as written
    std::string channel; // the Channel: in force, empty before any
};

struct FilterSetText {
    std::vector<TextFilter> filters; // every filter line in text order, OFF ones included
    bool hasPreamp = false;
    double preampDb = 0.0; // Preamp lines add up
    std::vector<std::string> channels; // Channel: values, each once, in order of appearance
    // Lines that are neither filters, Preamp, Channel, comments nor blank (a tool's header
    // such as "Filter Settings file"): kept with their line numbers so they can be shown.
    std::vector<std::pair<int, std::string>> ignored;
};

struct FilterTextError {
    int line = 0;
    std::string message; // English, without the line number
};

// The limits the designs take; values outside them are errors of their line.
constexpr double kTextMinHz = 1.0;
constexpr double kTextMaxHz = 95000.0; // below half the 192 kHz design rate
constexpr double kTextMaxAbsGainDb = 60.0;
constexpr double kTextMinQ = 0.01;
constexpr double kTextMaxQ = 1000.0;
constexpr double kTextMaxBandwidthOct = 10.0;
constexpr std::size_t kTextMaxBytes = 1 << 20;

// True with out filled; false with err naming the first bad line (out left empty).
bool ParseFilterSetText(std::string_view text, FilterSetText& out, FilterTextError& err);

// The filters a Channel: value selects: those after it until the next Channel: line.
// An empty name selects all.
std::vector<TextFilter> FiltersOfChannel(const FilterSetText& set, std::string_view channel);

// Q of a cookbook shelf of this gain and slope S (1 = the steepest without overshoot);
// 0 when the slope is steeper than a shelf of this gain can be.
double ShelfQFromSlope(double slope, double gainDb);
double QFromBandwidth(double octaves);

// The text of a channel's bands: one Filter line per band ("BY" bands as OFF, keeping
// their values), then one Channel: line.
std::string FilterSetTextFromBands(const EqBand* bands, int count, std::string_view channel);

const char* FilterKindWord(FilterKind k); // PK, LS, HS, LP, HP, NO, AP, None

} // namespace kelvo
