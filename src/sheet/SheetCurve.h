#pragma once
// The picture of a channel's summed curve on the sheet.
#include <QImage>

#include "dsp/FilterMath.h"

namespace kelvo::sheet {

constexpr int kCurveWidth = 1200; // pixels; drawn at twice the size it is shown
constexpr int kCurveHeight = 340;
constexpr double kCurveTopDb = 24.0;
constexpr double kCurveBottomDb = -24.0;

// A white picture with the frequency and level grid and the curve clipped to +-24 dB.
QImage CurvePicture(const DbArray& db);

} // namespace kelvo::sheet
