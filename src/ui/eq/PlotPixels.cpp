#include "ui/eq/PlotPixels.h"

#include <algorithm>
#include <cstring>

namespace kelvo {

void FillDevicePixels(uchar* bits, const QImage& image, const QRect& rect, QRgb colour)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return;
    const qsizetype line = image.bytesPerLine();
    auto* first = reinterpret_cast<QRgb*>(bits + r.top() * line) + r.left();
    std::fill(first, first + r.width(), colour);
    // The other rows are copies of the first: wide copies instead of a store a pixel.
    const std::size_t bytes = std::size_t(r.width()) * sizeof(QRgb);
    for (int y = r.top() + 1; y <= r.bottom(); ++y)
        std::memcpy(bits + y * line + r.left() * qsizetype(sizeof(QRgb)), first, bytes);
}

int TrimmedArea(const std::array<QPoint, kPolygonPoints>& poly, int left, int right,
                std::array<QPoint, kPolygonPoints + 2>& out)
{
    // Two pixels of margin keep the new upright edges out of every column the clip lets
    // through, at any ratio.
    constexpr int kMargin = 2;
    const int baseline = poly[0].y();
    const auto curveBegin = poly.begin() + 1, curveEnd = poly.end() - 1;
    const auto byX = [](const QPoint& pt, int x) { return pt.x() < x; };
    // The last curve point left of the columns and the first right of them, both kept.
    auto from = std::lower_bound(curveBegin, curveEnd, left - kMargin, byX);
    auto to = std::upper_bound(from, curveEnd, right + kMargin, [](int x, const QPoint& pt) { return x < pt.x(); });
    int n = 0;
    if (from == curveBegin) {
        out[n++] = poly.front();
    } else {
        --from;
        out[n++] = QPoint(from->x(), baseline);
    }
    const bool toEnd = to == curveEnd;
    if (!toEnd)
        ++to;
    for (auto it = from; it != to; ++it)
        out[n++] = *it;
    out[n++] = toEnd ? poly.back() : QPoint((to - 1)->x(), baseline);
    return n;
}

} // namespace kelvo
