#pragma once
// The two loops every band and crossover curve goes through: the power ratio on the grid
// tables and its decibels by a series logarithm. Written once here and compiled twice, for
// plain x86-64 and for machines with AVX2 and FMA; FilterMath picks one at start-up.
//
// Everything here has internal linkage and touches no library template (raw pointers,
// the compiler's bit cast), so no out-of-line copy built with the wide flags can be
// shared with the portable build by the linker.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/FilterMath.h"

namespace kelvo::kernels {

struct GridTables {
    const double* cos1;
    const double* sin1;
    const double* cos2;
    const double* sin2;
};

namespace {

// The wide build contracts only here, in the well-conditioned series: the power ratio
// keeps its plain rounding, since near a cut-off |D|^2 cancels and a fused step there would
// move the decibels by more than the paths may differ.
#if defined(__FMA__)
inline double MulAdd(double a, double b, double c) { return __builtin_fma(a, b, c); }
#else
inline double MulAdd(double a, double b, double c) { return a * b + c; }
#endif

// Natural logarithm of a positive normal double, in plain arithmetic the compiler can
// vectorise: x = m * 2^e with m in [1, 2), ln m = ln sqrt(2) + 2 atanh((m - sqrt 2) / (m + sqrt 2)),
// |t| < 0.172. Eight terms of the series leave an error below 1e-14 in ln x.
inline double LnNormal(double x)
{
    const auto bits = __builtin_bit_cast(std::uint64_t, x);
    // The exponent field as a double without an integer conversion: 2^52 + field, less 2^52.
    const double field = __builtin_bit_cast(double, (bits >> 52) | 0x4330000000000000ULL) - 4503599627370496.0;
    const double m = __builtin_bit_cast(double, (bits & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
    const double t = (m - std::numbers::sqrt2) / (m + std::numbers::sqrt2);
    const double z = t * t;
    const double series = MulAdd(
        z, MulAdd(z, MulAdd(z, MulAdd(z, MulAdd(z, MulAdd(z, MulAdd(z, 1.0 / 15, 1.0 / 13), 1.0 / 11), 1.0 / 9), 1.0 / 7), 1.0 / 5), 1.0 / 3),
        1.0);
    constexpr double kLnSqrt2 = 0.5 * std::numbers::ln2;
    return MulAdd(field - 1023.0, std::numbers::ln2, MulAdd(2.0 * t, series, kLnSqrt2));
}

// Zero, negative, subnormal, infinite or NaN: exponent field 0 or 0x7FF, or the sign set.
inline std::uint64_t OutsideSeries(double x)
{
    // Field less one, in 12 bits: the good fields become 0..0x7FD.
    return ((((__builtin_bit_cast(std::uint64_t, x) >> 52) - 1) & 0xFFF) + 2) >> 11;
}

inline void PowerToDb(const double* __restrict in, double* __restrict out)
{
    constexpr double kDbPerNeper = 10.0 / std::numbers::ln10;
    for (int i = 0; i < kGridPoints; ++i)
        out[i] = kDbPerNeper * LnNormal(in[i]);
    std::uint64_t outside = 0;
    for (int i = 0; i < kGridPoints; ++i)
        outside |= OutsideSeries(in[i]);
    if (outside)
        for (int i = 0; i < kGridPoints; ++i)
            if (OutsideSeries(in[i]))
                out[i] = 10.0 * std::log10(in[i]);
}

// |H|^2 = |N|^2 / |D|^2 on the grid tables, no complex division and no square root.
inline void GridPower(const GridTables& t, const Coefficients& c, double* __restrict out)
{
    const double* __restrict c1 = t.cos1;
    const double* __restrict s1 = t.sin1;
    const double* __restrict c2 = t.cos2;
    const double* __restrict s2 = t.sin2;
    const double b0 = c.b[0], b1 = c.b[1], b2 = c.b[2], a1 = c.a[1], a2 = c.a[2];
    for (int i = 0; i < kGridPoints; ++i) {
        const double nr = b0 + b1 * c1[i] + b2 * c2[i];
        const double ni = b1 * s1[i] + b2 * s2[i];
        const double dr = 1.0 + a1 * c1[i] + a2 * c2[i];
        const double di = a1 * s1[i] + a2 * s2[i];
        out[i] = (nr * nr + ni * ni) / (dr * dr + di * di);
    }
}

// One section's decibels added to db.
inline void AddSectionDb(const GridTables& t, const Coefficients& c, double* __restrict db)
{
    double power[kGridPoints], part[kGridPoints];
    GridPower(t, c, power);
    PowerToDb(power, part);
    for (int i = 0; i < kGridPoints; ++i)
        db[i] += part[i];
}

inline void SectionDb(const GridTables& t, const Coefficients& c, double* __restrict db)
{
    double power[kGridPoints];
    GridPower(t, c, power);
    PowerToDb(power, db);
}

} // namespace

// The entry points of one build of the loops.
struct Table {
    void (*sectionDb)(const GridTables&, const Coefficients&, double*);
    void (*addSectionDb)(const GridTables&, const Coefficients&, double*);
    void (*powerToDb)(const double*, double*);
};

// The AVX2/FMA build, when this compiler and target have one (else null).
const Table* WideTable();

} // namespace kelvo::kernels
