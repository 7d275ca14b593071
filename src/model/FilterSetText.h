#pragma once
// Filter sets as the room-measurement tools and PC equalisers write them:
//
//   Preamp: -3.5 dB
//   Filter  1: ON  PK   Fc 62.5 Hz  Gain -6.0 dB  Q 4.30
//   Filter  2: ON  LSC  Fc 105 Hz   Gain 3.0 dB   Q 0.71
//   Filter 4: ON HS Fc 8000 Hz Gain -2 dB
//   Channel: L
//   Include: more.txt
//   GraphicEQ: 25 -3.5; 40 1,5; 63 0
//
// Decimals are points or commas, decided once per file from its numbers; the other mark
// may then group thousands ("Fc 8.000 Hz" in a comma file is 8000 Hz). A filter of a type
// no design here knows is kept, marked Unknown, so that it can be listed as not taken.
// Parsing never changes anything: either the whole text is read, or the first bad line
// is named and nothing is returned.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Records.h"

namespace kelvo {

enum class FilterKind : std::uint8_t {
    Peaking, LowShelf, HighShelf, LowPass, HighPass, Notch, AllPass, None,
    Graphic, // a GraphicEQ: line, a curve given point by point
    Unknown, // a type word no design here knows
};

// Where a filter's Q came from.
enum class QSource : std::uint8_t {
    Given,     // Q x
    Bandwidth, // BW Oct x: Q = 2^(x/2) / (2^x - 1)
    Slope,     // a shelf's slope in dB per octave: the cookbook's S = slope / 12
    Default,   // none given: a shelf of S 0.9, a Butterworth pass filter (Q 1/sqrt(2))
};

// The shelf slope the tools use when a shelf gives neither slope nor Q.
constexpr double kDefaultShelfSlope = 0.9;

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
    bool firstOrder = false;  // LP1 / HP1
    bool corner = false;      // a shelf given by its corner frequency: fc is the centre it moves to
    double writtenHz = 0.0;   // the frequency as written (the corner of a corner shelf)
    double slopeS = 0.0;      // a shelf given by slope: the cookbook's S
    std::string file;         // the included file the line is in, empty for the file read
    std::vector<std::pair<double, double>> points; // Graphic: (Hz, dB), rising in Hz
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
    std::string file;    // the included file the line is in, empty for the file read
};

// How Include: lines are read. Without it, an Include: line is an error of its line.
struct IncludeRules {
    std::string folder;       // the folder of the file read: includes must stay inside it
    bool followOutside = false; // also read includes outside that folder
    int maxDepth = 8;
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
// The same for a file on disk, following its Include: lines by the rules (relative to the
// including file; outside the file's folder only with followOutside).
bool ParseFilterSetFile(const std::string& path, bool followOutside, FilterSetText& out, FilterTextError& err);

// A decimal number as the file writes it: comma says whether ',' is the decimal mark.
bool ParseFileNumber(std::string_view token, bool comma, double& out);
// True when the numbers of text use a decimal comma; mixed marks are reported by the parse.
bool TextUsesDecimalComma(std::string_view text);

// Where a corner-frequency shelf centres: half its transition of |gain| dB at 12*S dB per
// octave away from the corner, above it for a low shelf, below for a high shelf.
double ShelfCentreFromCorner(double cornerHz, double gainDb, double slopeS, bool lowShelf);
// A GraphicEQ curve at f: straight lines in log frequency, the end values held beyond.
double GraphicAt(const std::vector<std::pair<double, double>>& points, double hz);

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

const char* FilterKindWord(FilterKind k); // PK, LS, HS, LP, HP, NO, AP, None, GraphicEQ, ?

} // namespace kelvo
