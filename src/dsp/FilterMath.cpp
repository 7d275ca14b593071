#include "dsp/FilterMath.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "model/Codecs.h"

namespace kelvo {

// Written out rather than built from the code table so it is constant-initialised and
// safe to read from any other static initialiser.
const std::array<double, kGridPoints> FrequencyGrid = {
    // below code 0
    10.0, 10.2, 10.4, 10.6, 10.8, 11.0, 11.3, 11.5, 11.7, 11.9, 12.2, 12.4,
    12.6, 12.9, 13.1, 13.4, 13.7, 13.9, 14.2, 14.5, 14.7, 15.0, 15.3, 15.6,
    15.9, 16.2, 16.6, 16.9, 17.2, 17.5, 17.9, 18.2, 18.6, 18.9, 19.3,
    // codes 0..361, grid index 35 + code
    19.7, 20.1, 20.5, 20.9, 21.3, 21.7, 22.1, 22.5, 23.0, 23.4, 23.9, 24.3,
    24.8, 25.3, 25.8, 26.3, 26.8, 27.3, 27.8, 28.4, 28.9, 29.5, 30.1, 30.7,
    31.3, 31.9, 32.5, 33.1, 33.8, 34.4, 35.1, 35.8, 36.5, 37.2, 37.9, 38.6,
    39.4, 40.1, 40.9, 41.7, 42.5, 43.4, 44.2, 45.1, 45.9, 46.8, 47.7, 48.7,
    49.6, 50.6, 51.6, 52.6, 53.6, 54.6, 55.7, 56.8, 57.9, 59.0, 60.1, 61.3,
    62.5, 63.7, 65.0, 66.2, 67.5, 68.8, 70.2, 71.5, 72.9, 74.3, 75.8, 77.2,
    78.7, 80.3, 81.8, 83.4, 85.0, 86.7, 88.4, 90.1, 91.9, 94.0, 95.0, 97.0,
    99.0, 101.0, 103.0, 105.0, 107.0, 109.0, 111.0, 114.0, 116.0, 118.0, 120.0, 123.0,
    125.0, 127.0, 130.0, 132.0, 135.0, 138.0, 140.0, 143.0, 146.0, 149.0, 152.0, 154.0,
    157.0, 161.0, 164.0, 167.0, 170.0, 173.0, 177.0, 180.0, 184.0, 187.0, 191.0, 195.0,
    198.0, 202.0, 206.0, 210.0, 214.0, 218.0, 223.0, 227.0, 231.0, 236.0, 241.0, 245.0,
    250.0, 255.0, 260.0, 265.0, 270.0, 275.0, 281.0, 286.0, 292.0, 297.0, 303.0, 309.0,
    315.0, 321.0, 327.0, 334.0, 340.0, 347.0, 354.0, 360.0, 367.0, 375.0, 382.0, 389.0,
    397.0, 405.0, 412.0, 420.0, 429.0, 437.0, 445.0, 454.0, 463.0, 472.0, 481.0, 490.0,
    500.0, 510.0, 520.0, 530.0, 540.0, 551.0, 561.0, 572.0, 583.0, 595.0, 606.0, 618.0,
    630.0, 642.0, 655.0, 667.0, 680.0, 694.0, 707.0, 721.0, 735.0, 749.0, 764.0, 779.0,
    794.0, 809.0, 825.0, 841.0, 857.0, 874.0, 891.0, 908.0, 926.0, 944.0, 962.0, 981.0,
    1000.0, 1020.0, 1040.0, 1060.0, 1080.0, 1100.0, 1120.0, 1140.0, 1170.0, 1190.0, 1210.0, 1240.0,
    1260.0, 1280.0, 1310.0, 1330.0, 1360.0, 1390.0, 1410.0, 1440.0, 1470.0, 1500.0, 1530.0, 1560.0,
    1590.0, 1620.0, 1650.0, 1680.0, 1710.0, 1750.0, 1780.0, 1820.0, 1850.0, 1890.0, 1920.0, 1960.0,
    2000.0, 2040.0, 2080.0, 2120.0, 2160.0, 2200.0, 2240.0, 2290.0, 2330.0, 2380.0, 2420.0, 2470.0,
    2520.0, 2570.0, 2620.0, 2670.0, 2720.0, 2770.0, 2830.0, 2880.0, 2940.0, 3000.0, 3050.0, 3110.0,
    3170.0, 3240.0, 3300.0, 3360.0, 3430.0, 3500.0, 3560.0, 3630.0, 3700.0, 3780.0, 3850.0, 3920.0,
    4000.0, 4080.0, 4160.0, 4240.0, 4320.0, 4400.0, 4490.0, 4580.0, 4670.0, 4760.0, 4850.0, 4940.0,
    5040.0, 5140.0, 5240.0, 5340.0, 5440.0, 5550.0, 5660.0, 5770.0, 5880.0, 5990.0, 6110.0, 6230.0,
    6350.0, 6470.0, 6600.0, 6730.0, 6860.0, 6990.0, 7130.0, 7270.0, 7410.0, 7550.0, 7700.0, 7850.0,
    8000.0, 8160.0, 8310.0, 8480.0, 8640.0, 8810.0, 8980.0, 9150.0, 9330.0, 9510.0, 9700.0, 9890.0,
    10100.0, 10300.0, 10500.0, 10700.0, 10900.0, 11100.0, 11300.0, 11500.0, 11800.0, 12000.0, 12200.0, 12500.0,
    12700.0, 12900.0, 13200.0, 13500.0, 13700.0, 14000.0, 14300.0, 14500.0, 14800.0, 15100.0, 15400.0, 15700.0,
    16000.0, 16300.0, 16600.0, 17000.0, 17300.0, 17600.0, 18000.0, 18300.0, 18700.0, 19000.0, 19400.0, 19800.0,
    20200.0, 20600.0,
    // above code 361
    21000.0, 21400.0, 21800.0, 22200.0, 22600.0, 23100.0, 23500.0, 24000.0, 24400.0, 24900.0, 25400.0, 25900.0,
    26400.0, 26900.0, 27400.0, 28000.0, 28500.0, 29100.0, 29600.0, 30200.0, 30800.0, 31400.0, 32000.0,
};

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

void AddDecibels(const ComplexArray& h, DbArray& db)
{
    for (std::size_t i = 0; i < h.size(); ++i)
        db[i] += 20.0 * std::log10(ComplexMagnitude(h[i].real(), h[i].imag()));
}

double FreqOfCode(int code) { return HzFromFreqCode(std::clamp(code, 0, kFreqCodeMax)); }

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
    // Bands design as shape type + 2; a type outside 1..3 has no filter to draw.
    if (band.Type < BandPeaking || band.Type > BandHighShelf ||
        !DesignBiquad(band.Type + 2, FreqOfCode(band.Freq), QFromCode(std::min<int>(band.Q, kQCodeMax)),
                      GainDbFromCode(band.Gain), c)) {
        db.fill(0.0);
        if (complexOut)
            complexOut->fill({1.0, 0.0});
        return;
    }
    ComplexArray local;
    ComplexArray& h = complexOut ? *complexOut : local;
    EvaluateResponse(c, kGridK, h);
    ToDecibels(h, db);
}

void CrossoverResponse(const CrossoverFilter& f, DbArray& db)
{
    db.fill(0.0);
    if (f.Type == 0 || f.Type >= kCrossoverTypeCount || f.Kind > 1)
        return;
    const CrossoverDesign& d = kCrossoverDesigns[f.Type];
    const double f0 = FreqOfCode(f.Freq);
    const int shape = f.Kind + 1;
    ComplexArray h;
    Coefficients c{};
    for (int s = 0; s < d.biquads; ++s) {
        DesignBiquad(shape, f0, d.q[s], 0.0, c);
        EvaluateResponse(c, kGridK, h);
        AddDecibels(h, db);
    }
    if (d.firstOrder) {
        DesignFirstOrder(shape, f0, c);
        EvaluateResponse(c, kGridK, h);
        AddDecibels(h, db);
    }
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
