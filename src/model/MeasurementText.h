#pragma once
// Frequency responses as the measurement tools export them: a text export with a
// "* Freq(Hz) SPL(dB) Phase(degrees)" header and '*' comments, columns separated by
// spaces, tabs or ", "; or a CSV with a "frequency,raw,..." header, of which one named
// column is taken. '#' starts a comment; decimals are points or commas, per file.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo {

struct Measurement {
    std::vector<std::pair<double, double>> points; // (Hz, dB), rising in Hz
    std::string column;                            // the column taken
};

struct MeasurementError {
    int line = 0;
    std::string message;
};

constexpr std::size_t kMeasurementMaxBytes = 16u << 20;
constexpr std::size_t kMeasurementMaxPoints = 200000;

// column: for a CSV, the column to take ("raw" when empty); ignored for a text export.
bool ParseMeasurement(std::string_view text, std::string_view column, Measurement& out, MeasurementError& err);

// 1/fraction-octave smoothing (the mean dB over f * 2^(+-1/(2 fraction))); 0 leaves it.
std::vector<std::pair<double, double>> SmoothOctave(const std::vector<std::pair<double, double>>& points, int fraction);

// The response at hz, in straight lines over log frequency; false outside the points.
bool MeasurementAt(const std::vector<std::pair<double, double>>& points, double hz, double& db);

} // namespace kelvo
