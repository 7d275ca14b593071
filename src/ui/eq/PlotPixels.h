#pragma once
// Pieces of the plot's paint done without the painter's per-call cost, each writing exactly
// the pixels the painter's own call would.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <array>

#include "ui/eq/CFilter.h"

namespace kelvo {

// Fills rect (device pixels, cut to the image) of a 32-bit image whose rows start at bits
// with an opaque colour: what an aliased fill of that colour writes there.
void FillDevicePixels(uchar* bits, const QImage& image, const QRect& rect, QRgb colour);

// The band's area (its curve closed by the 0 dB line) cut to the points that decide its
// pixels between left and right (logical x, inclusive), closed by upright edges a little
// outside them: filled under a clip within those columns, it covers exactly the pixels the
// whole polygon does, for a fraction of the edges. Returns the number of points in out.
int TrimmedArea(const std::array<QPoint, kPolygonPoints>& poly, int left, int right,
                std::array<QPoint, kPolygonPoints + 2>& out);

} // namespace kelvo
