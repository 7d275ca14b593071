#pragma once
// Magnitude responses of the processor's EQ bands and crossovers on a fixed 420-point
// log grid, designed at 192 kHz. Drawings, not a model of the converters.
#include <array>
#include <complex>

#include "model/Records.h"

namespace kelvo {

constexpr int kGridPoints = 420;
using DbArray = std::array<double, kGridPoints>;
using ComplexArray = std::array<std::complex<double>, kGridPoints>;

extern const std::array<double, kGridPoints> FrequencyGrid; // 10 Hz .. 32000 Hz

enum FilterShape { ShapeAllPass = 0, ShapeHighPass = 1, ShapeLowPass = 2, ShapePeaking = 3, ShapeLowShelf = 4, ShapeHighShelf = 5 };

struct Coefficients {
    double b[3];
    double a[3]; // a[0] == 1.0
};

// 0 when the shape is outside 0..5 (coefficients untouched), 1 otherwise.
int DesignBiquad(int shape, double f0, double q, double gainDb, Coefficients& out);
// Only high-pass (1) and low-pass (2); other shapes leave out untouched and return 0.
int DesignFirstOrder(int shape, double f0, Coefficients& out);
// k = 960000 makes w = 2*pi*f/192000. Uses tables precomputed for the grid when k is 960000.
void EvaluateResponse(const Coefficients& c, int k, ComplexArray& out);
double ComplexMagnitude(double re, double im);
void ToDecibels(const ComplexArray& h, DbArray& out);

void BandResponse(const EqBand& band, DbArray& db, ComplexArray* complexOut = nullptr);
void CrossoverResponse(const CrossoverFilter& f, DbArray& db);
// A DynEqBand's filter part, as an EqBand.
EqBand EqBandOf(const DynEqBand& b);

} // namespace kelvo
