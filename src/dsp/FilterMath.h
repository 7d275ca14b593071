#pragma once
// Magnitude responses of the processor's EQ bands and crossovers on a fixed 420-point
// log grid, designed at 192 kHz. Drawings, not a model of the converters.
//
// Everything here is re-entrant: no shared scratch state, results go only into the
// caller's arrays. The grid's trigonometry is computed once, on first use, into a
// read-only table that any thread may share.
#include <array>
#include <complex>

#include "model/Records.h"

namespace kelvo {

constexpr int kGridPoints = 420;
using DbArray = std::array<double, kGridPoints>;
using ComplexArray = std::array<std::complex<double>, kGridPoints>;

// Grid entry kGridCodeOffset + c is the frequency of frequency code c.
constexpr int kGridCodeOffset = 35;
extern const std::array<double, kGridPoints> FrequencyGrid; // 10 Hz .. 32000 Hz

constexpr double kDesignRate = 192000.0;
// The evaluation constant every caller passes: pi / k per tenth of a hertz is 2*pi*f/192000.
constexpr int kGridK = 960000;

enum FilterShape { ShapeAllPass = 0, ShapeHighPass = 1, ShapeLowPass = 2, ShapePeaking = 3, ShapeLowShelf = 4, ShapeHighShelf = 5 };

// EqBand.Type codes.
enum BandType { BandBypass = 0, BandPeaking = 1, BandLowShelf = 2, BandHighShelf = 3 };
// CrossoverFilter.Type codes, "ByPass" .. "36dBLink-Riley".
constexpr int kCrossoverTypeCount = 13;

struct Coefficients {
    double b[3];
    double a[3]; // a[0] == 1.0
};

// 0 when the shape is outside 0..5 (coefficients untouched), 1 otherwise.
int DesignBiquad(int shape, double f0, double q, double gainDb, Coefficients& out);
// Only high-pass (1) and low-pass (2); other shapes leave out untouched and return 0.
int DesignFirstOrder(int shape, double f0, Coefficients& out);
// k = 960000 makes w = 2*pi*f/192000. Uses tables precomputed for the grid when k is
// 960000 (no trigonometry); any other k takes the direct path.
void EvaluateResponse(const Coefficients& c, int k, ComplexArray& out);
// The same evaluation with cosines and sines computed per point, for any k > 0.
void EvaluateResponseDirect(const Coefficients& c, int k, ComplexArray& out);
double ComplexMagnitude(double re, double im);
void ToDecibels(const ComplexArray& h, DbArray& out);

// Codes outside their tables (a damaged preset, a stray reply) are drawn at the nearest
// end of the table; a band type above 3 draws flat like "BY". Type 0 gives 0 dB and, when
// asked for, a complex response of exactly 1.
void BandResponse(const EqBand& band, DbArray& db, ComplexArray* complexOut = nullptr);
// Overwrites db. "ByPass", a type above 12 or a kind other than 0/1 give 0 dB.
void CrossoverResponse(const CrossoverFilter& f, DbArray& db);
// The direct formula the fast paths above must reproduce (per-point trigonometry, complex
// division, 20 log10 of the magnitude): a reference for tests and benchmarks, not for drawing.
void BandResponseDirect(const EqBand& band, DbArray& db);
void CrossoverResponseDirect(const CrossoverFilter& f, DbArray& db);
// 10 log10 of each power ratio; zero, infinite, negative and NaN ratios as the library gives them.
void PowerToDecibels(const DbArray& power, DbArray& db);
// A band's biquad; 0 (out untouched) for "BY" or a type above 3.
int DesignBand(const EqBand& band, Coefficients& out);
// A DynEqBand's filter part, as an EqBand.
EqBand EqBandOf(const DynEqBand& b);

// The build of the band loops in use: plain x86-64 (or whatever the target is), or AVX2 + FMA
// on machines that have them, chosen at first use. KELVO_BAND_MATH=portable keeps the plain one.
enum class BandMath { Portable, Wide };
BandMath ActiveBandMath();
bool BandMathAvailable(BandMath path);
// 0 when this build or machine has no such path (the path in use stays).
int UseBandMath(BandMath path);

} // namespace kelvo
