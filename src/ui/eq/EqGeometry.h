#pragma once
// Screen mapping of the curve views: log frequency across, decibels down.
// Coordinates are plot-relative unless a name says client; the plot's top-left corner
// sits at client (kPlotLeft, kPlotTop).
#include <cmath>

namespace kelvo {

constexpr int kPlotLeft = 35;
constexpr int kPlotTop = 10;
constexpr int kPlotRightMargin = 10;
constexpr int kPlotBottomMargin = 20;

constexpr double kPlotTopDb = 12.0;
constexpr double kPlotBottomDb = -24.0;
constexpr double kPlotDbSpan = kPlotTopDb - kPlotBottomDb;

// 10 Hz at the left edge, 30 kHz at the right.
inline double LogSpan() { return std::log10(30000.0) - 1.0; }

inline double XOfFreq(double hz, int w) { return (std::log10(hz) - 1.0) * w / LogSpan(); }
inline double FreqOfX(double x, int w) { return std::pow(10.0, LogSpan() * x / w + 1.0); }
inline double YOfDb(double db, int h) { return h / kPlotDbSpan * (kPlotTopDb - db); }

// Far-off curve points (a steep crossover far below its cut-off) are pinned well outside
// the plot so they convert to int safely; the clip hides them either way.
inline double PinCoordinate(double v)
{
    constexpr double kLimit = 1.0e6;
    if (!(v > -kLimit))
        return -kLimit;
    return v < kLimit ? v : kLimit;
}

} // namespace kelvo
