#include "dsp/FilterMath.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "dsp/BandKernels.h"

#include "model/Codecs.h"

namespace kelvo {

namespace {

constexpr std::array<double, kGridCodeOffset> kBelowCodes = {
    10.0, 10.2, 10.4, 10.6, 10.8, 11.0, 11.3, 11.5, 11.7, 11.9, 12.2, 12.4,
    12.6, 12.9, 13.1, 13.4, 13.7, 13.9, 14.2, 14.5, 14.7, 15.0, 15.3, 15.6,
    15.9, 16.2, 16.6, 16.9, 17.2, 17.5, 17.9, 18.2, 18.6, 18.9, 19.3
};
constexpr std::array<double, kGridPoints - kGridCodeOffset - kFreqCodeCount> kAboveCodes = {
    21000.0, 21400.0, 21800.0, 22200.0, 22600.0, 23100.0, 23500.0, 24000.0, 24400.0, 24900.0, 25400.0, 25900.0,
    26400.0, 26900.0, 27400.0, 28000.0, 28500.0, 29100.0, 29600.0, 30200.0, 30800.0, 31400.0, 32000.0
};

// The code table in the middle, the grid's own points below and above it; constant, so
// it is safe to read from any other static initialiser.
constexpr std::array<double, kGridPoints> MakeFrequencyGrid()
{
    std::array<double, kGridPoints> grid{};
    std::size_t i = 0;
    for (double f : kBelowCodes)
        grid[i++] = f;
    for (double f : FrequencyTable)
        grid[i++] = f;
    for (double f : kAboveCodes)
        grid[i++] = f;
    return grid;
}

constexpr bool Ascending(const std::array<double, kGridPoints>& g)
{
    for (std::size_t i = 1; i < g.size(); ++i)
        if (!(g[i - 1] < g[i]))
            return false;
    return true;
}
// A short row of written-out points would leave zeros in the grid.
static_assert(Ascending(MakeFrequencyGrid()) && MakeFrequencyGrid().back() == 32000.0);

} // namespace

constinit const std::array<double, kGridPoints> FrequencyGrid = MakeFrequencyGrid();

namespace {

struct CrossoverDesign {
    int biquads;
    double q[3];
    bool firstOrder;
};

// Indexed by CrossoverFilter.Type; Q values in design order.
constexpr std::array<CrossoverDesign, kCrossoverTypeCount> kCrossoverDesigns = {{
    {0, {}, false},                       // ByPass
    {0, {}, true},                        // 6dB/ct
    {1, {0.5773}, false},                 // 12dB Bessel
    {1, {0.7071}, false},                 // 12dB Butterworth
    {1, {0.5}, false},                    // 12dB Linkwitz-Riley
    {1, {0.691}, true},                   // 18dB Bessel
    {1, {1.0}, true},                     // 18dB Butterworth
    {2, {0.5219, 0.8055}, false},         // 24dB Bessel
    {2, {0.5412, 1.3065}, false},         // 24dB Butterworth
    {2, {0.71, 0.71}, false},             // 24dB Linkwitz-Riley
    {3, {0.5103, 0.6112, 1.0234}, false}, // 36dB Bessel
    {3, {0.5177, 0.7071, 1.932}, false},  // 36dB Butterworth
    {3, {0.5, 1.0, 1.0}, false},          // 36dB Linkwitz-Riley
}};

// Grid frequencies in tenths of a hertz; every grid value has at most one decimal, so the
// truncation is exact.
long Tenths(int g) { return static_cast<long>(FrequencyGrid[static_cast<std::size_t>(g)] * 10.0); }

struct GridTrig {
    std::array<double, kGridPoints> cos1, sin1, cos2, sin2;
};

void FillTrig(int g, int k, double& c1, double& s1, double& c2, double& s2)
{
    const double w = static_cast<double>(Tenths(g)) * (std::numbers::pi / k);
    c1 = std::cos(w);
    s1 = std::sin(w);
    c2 = std::cos(2.0 * w);
    s2 = std::sin(2.0 * w);
}

// Built once, on first use; function-local statics initialise thread-safely.
const GridTrig& GridTrigTable()
{
    static const GridTrig table = [] {
        GridTrig t{};
        for (int g = 0; g < kGridPoints; ++g) {
            const auto i = static_cast<std::size_t>(g);
            FillTrig(g, kGridK, t.cos1[i], t.sin1[i], t.cos2[i], t.sin2[i]);
        }
        return t;
    }();
    return table;
}

// H = N / D with N = b0 + b1 e^-jw + b2 e^-2jw and D = 1 + a1 e^-jw + a2 e^-2jw.
std::complex<double> EvaluatePoint(const Coefficients& c, double c1, double s1, double c2, double s2)
{
    const double nr = c.b[0] + c.b[1] * c1 + c.b[2] * c2;
    const double ni = -(c.b[1] * s1 + c.b[2] * s2);
    const double dr = 1.0 + c.a[1] * c1 + c.a[2] * c2;
    const double di = -(c.a[1] * s1 + c.a[2] * s2);
    const double den = dr * dr + di * di;
    return {(nr * dr + ni * di) / den, (ni * dr - nr * di) / den};
}

kernels::GridTables Tables()
{
    const GridTrig& t = GridTrigTable();
    return {t.cos1.data(), t.sin1.data(), t.cos2.data(), t.sin2.data()};
}

// The portable build of the loops, from the same source as the wide one.
void PortableSectionDb(const kernels::GridTables& t, const Coefficients& c, double* db) { kernels::SectionDb(t, c, db); }
void PortableAddSectionDb(const kernels::GridTables& t, const Coefficients& c, double* db)
{
    kernels::AddSectionDb(t, c, db);
}
void PortablePowerToDb(const double* power, double* db) { kernels::PowerToDb(power, db); }
constexpr kernels::Table kPortable{PortableSectionDb, PortableAddSectionDb, PortablePowerToDb};

bool CpuHasWide()
{
#if defined(KELVO_WIDE_BAND_MATH)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

const kernels::Table* TableFor(BandMath path)
{
    if (path == BandMath::Wide)
        return CpuHasWide() ? kernels::WideTable() : nullptr;
    return &kPortable;
}

// The widest path the machine runs, unless KELVO_BAND_MATH=portable asks for the plain one
// (to compare the two on one machine).
const kernels::Table* StartupTable()
{
    const char* asked = std::getenv("KELVO_BAND_MATH");
    if (asked && std::strcmp(asked, "portable") == 0)
        return &kPortable;
    const kernels::Table* wide = TableFor(BandMath::Wide);
    return wide ? wide : &kPortable;
}

std::atomic<const kernels::Table*>& ActiveTable()
{
    static std::atomic<const kernels::Table*> table{StartupTable()};
    return table;
}

const kernels::Table& Kernels() { return *ActiveTable().load(std::memory_order_relaxed); }

void AddDecibels(const Coefficients& c, DbArray& db) { Kernels().addSectionDb(Tables(), c, db.data()); }

double FreqOfCode(int code) { return HzFromFreqCode(std::clamp(code, 0, kFreqCodeMax)); }

// Clears db, then adds each stage of the crossover's design through add(coefficients, db).
// "ByPass", a type above 12 or a kind other than 0/1 leave 0 dB.
template <typename Add>
void ForEachCrossoverStage(const CrossoverFilter& f, DbArray& db, Add add)
{
    db.fill(0.0);
    if (f.Type == 0 || f.Type >= kCrossoverTypeCount || f.Kind > 1)
        return;
    const CrossoverDesign& d = kCrossoverDesigns[f.Type];
    const double f0 = FreqOfCode(f.Freq);
    const int shape = f.Kind + 1;
    Coefficients c{};
    for (int s = 0; s < d.biquads; ++s) {
        DesignBiquad(shape, f0, d.q[s], 0.0, c);
        add(c, db);
    }
    if (d.firstOrder) {
        DesignFirstOrder(shape, f0, c);
        add(c, db);
    }
}

} // namespace

int DesignBiquad(int shape, double f0, double q, double gainDb, Coefficients& out)
{
    if (shape < ShapeAllPass || shape > ShapeHighShelf)
        return 0;
    const double w0 = 2.0 * std::numbers::pi * f0 / kDesignRate;
    const double cs = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double A = std::pow(10.0, gainDb / 40.0);

    double b0 = 0, b1 = 0, b2 = 0, a0 = 0, a1 = 0, a2 = 0;
    switch (shape) {
    case ShapeAllPass:
        b0 = 1.0 - alpha;
        b1 = -2.0 * cs;
        b2 = 1.0 + alpha;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cs;
        a2 = 1.0 - alpha;
        break;
    case ShapeHighPass:
        b0 = (1.0 + cs) / 2.0;
        b1 = -(1.0 + cs);
        b2 = (1.0 + cs) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cs;
        a2 = 1.0 - alpha;
        break;
    case ShapeLowPass:
        b0 = (1.0 - cs) / 2.0;
        b1 = 1.0 - cs;
        b2 = (1.0 - cs) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cs;
        a2 = 1.0 - alpha;
        break;
    case ShapePeaking:
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * cs;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * cs;
        a2 = 1.0 - alpha / A;
        break;
    case ShapeLowShelf: {
        const double s = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1.0) - (A - 1.0) * cs + s);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs);
        b2 = A * ((A + 1.0) - (A - 1.0) * cs - s);
        a0 = (A + 1.0) + (A - 1.0) * cs + s;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs);
        a2 = (A + 1.0) + (A - 1.0) * cs - s;
        break;
    }
    case ShapeHighShelf: {
        const double s = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1.0) + (A - 1.0) * cs + s);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
        b2 = A * ((A + 1.0) + (A - 1.0) * cs - s);
        a0 = (A + 1.0) - (A - 1.0) * cs + s;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
        a2 = (A + 1.0) - (A - 1.0) * cs - s;
        break;
    }
    default:
        break;
    }
    out.b[0] = b0 / a0;
    out.b[1] = b1 / a0;
    out.b[2] = b2 / a0;
    out.a[0] = 1.0;
    out.a[1] = a1 / a0;
    out.a[2] = a2 / a0;
    return 1;
}

int DesignFirstOrder(int shape, double f0, Coefficients& out)
{
    if (shape != ShapeHighPass && shape != ShapeLowPass)
        return 0;
    // Bilinear transform pre-warped at f0.
    const double wc = 2.0 * std::numbers::pi * f0;
    const double k = wc / std::tan(std::numbers::pi * f0 / kDesignRate);
    const double sum = k + wc;
    if (shape == ShapeHighPass) {
        out.b[0] = k / sum;
        out.b[1] = -k / sum;
    } else {
        out.b[0] = wc / sum;
        out.b[1] = wc / sum;
    }
    out.b[2] = 0.0;
    out.a[0] = 1.0;
    out.a[1] = (wc - k) / sum;
    out.a[2] = 0.0;
    return 1;
}

void EvaluateResponse(const Coefficients& c, int k, ComplexArray& out)
{
    if (k != kGridK) {
        EvaluateResponseDirect(c, k, out);
        return;
    }
    const GridTrig& t = GridTrigTable();
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = EvaluatePoint(c, t.cos1[i], t.sin1[i], t.cos2[i], t.sin2[i]);
}

void EvaluateResponseDirect(const Coefficients& c, int k, ComplexArray& out)
{
    assert(k > 0);
    for (int g = 0; g < kGridPoints; ++g) {
        double c1, s1, c2, s2;
        FillTrig(g, k, c1, s1, c2, s2);
        out[static_cast<std::size_t>(g)] = EvaluatePoint(c, c1, s1, c2, s2);
    }
}

double ComplexMagnitude(double re, double im) { return std::sqrt(re * re + im * im); }

void ToDecibels(const ComplexArray& h, DbArray& out)
{
    for (std::size_t i = 0; i < h.size(); ++i)
        out[i] = 20.0 * std::log10(ComplexMagnitude(h[i].real(), h[i].imag()));
}

void BandResponse(const EqBand& band, DbArray& db, ComplexArray* complexOut)
{
    Coefficients c{};
    if (!DesignBand(band, c)) {
        db.fill(0.0);
        if (complexOut)
            complexOut->fill({1.0, 0.0});
        return;
    }
    Kernels().sectionDb(Tables(), c, db.data());
    if (complexOut)
        EvaluateResponse(c, kGridK, *complexOut);
}

void CrossoverResponse(const CrossoverFilter& f, DbArray& db)
{
    ForEachCrossoverStage(f, db, [](const Coefficients& c, DbArray& sum) { AddDecibels(c, sum); });
}

void PowerToDecibels(const DbArray& power, DbArray& db) { Kernels().powerToDb(power.data(), db.data()); }

bool BandMathAvailable(BandMath path) { return TableFor(path) != nullptr; }

int UseBandMath(BandMath path)
{
    const kernels::Table* t = TableFor(path);
    if (!t)
        return 0;
    ActiveTable().store(t, std::memory_order_relaxed);
    return 1;
}

BandMath ActiveBandMath() { return ActiveTable().load(std::memory_order_relaxed) == &kPortable ? BandMath::Portable : BandMath::Wide; }

int DesignBand(const EqBand& band, Coefficients& out)
{
    // Bands design as shape type + 2; a type outside 1..3 has no filter to draw.
    return band.Type >= BandPeaking && band.Type <= BandHighShelf &&
           DesignBiquad(band.Type + 2, FreqOfCode(band.Freq), QFromCode(std::min<int>(band.Q, kQCodeMax)),
                        GainDbFromCode(band.Gain), out);
}

void BandResponseDirect(const EqBand& band, DbArray& db)
{
    Coefficients c{};
    db.fill(0.0);
    if (!DesignBand(band, c))
        return;
    ComplexArray h;
    EvaluateResponseDirect(c, kGridK, h);
    ToDecibels(h, db);
}

void CrossoverResponseDirect(const CrossoverFilter& f, DbArray& db)
{
    ForEachCrossoverStage(f, db, [](const Coefficients& c, DbArray& sum) {
        ComplexArray h;
        EvaluateResponseDirect(c, kGridK, h);
        DbArray part;
        ToDecibels(h, part);
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += part[i];
    });
}

EqBand EqBandOf(const DynEqBand& b)
{
    EqBand e{};
    e.Freq = b.Freq;
    e.Gain = b.Gain;
    e.Q = b.Q;
    e.Type = b.Type;
    return e;
}

} // namespace kelvo
