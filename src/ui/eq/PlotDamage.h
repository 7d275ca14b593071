#pragma once
// What one drag step changes on the plot: the stretches of the summed curve that moved,
// the part of the shown band's area between its old and new curve, the marker, the text
// and the range arrows, each as a few tight rectangles. Everything outside them is drawn
// exactly as before the step, so only these are painted again.
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <array>
#include <vector>

#include "ui/eq/CFilter.h"

namespace kelvo {

struct PlotSnapshot {
    std::array<QPointF, kGridPoints> sum{};
    bool hasSum = false;
    const CFilter* shown = nullptr;
    std::array<QPoint, kPolygonPoints> polygon{};
    QRect marker;
    QRect text; // the description's line box
    std::vector<QRect> arrows;
};

// Client coordinates, within plot.
QRegion StepDamage(const PlotSnapshot& before, const PlotSnapshot& after, const QRect& plot);
// The same as pieces that may overlap, cheaper to gather than their region.
std::vector<QRect> StepDamageRects(const PlotSnapshot& before, const PlotSnapshot& after, const QRect& plot);

// A few boxes side by side that cover region within plot: the box of what lies in each
// strip of the plot, neighbours joined where that adds little. Painting and flushing a
// region of hundreds of small pieces (what a curve's step gives) costs several times what
// these boxes cost, for a few more pixels.
std::vector<QRect> CoverRects(const QRegion& region, const QRect& plot);
std::vector<QRect> CoverRects(const std::vector<QRect>& pieces, const QRect& plot);
QRegion CoverRegion(const std::vector<QRect>& pieces, const QRect& plot);
// The region of rectangles that may overlap.
QRegion UniteRects(const std::vector<QRect>& rects);

// Where the summed curve leaves the plot above +12 dB or below -24 dB: one small arrow at
// the plot's edge per stretch outside, at its farthest point, none closer than an arrow's
// width to the one before it on the same edge.
struct RangeArrow {
    QRect box;
    bool up;
};
std::vector<RangeArrow> RangeArrows(const std::array<QPointF, kGridPoints>& sum, const QRect& plot);

} // namespace kelvo
