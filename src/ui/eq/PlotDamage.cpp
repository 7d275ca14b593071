#include "ui/eq/PlotDamage.h"

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {

// Runs of at most this many segments give one rectangle each: tight along a curve.
constexpr int kPiece = 8;
// The red sum is four hairlines half a pixel apart with square caps, anti-aliased.
constexpr int kCurveMargin = 3;

struct Bounds {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void Add(double x, double y)
    {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    bool Empty() const { return x0 > x1; }
    QRect Rect(int margin, const QRect& plot) const
    {
        // Pinned far-off points stay far off: the plot cut keeps the numbers small.
        const double l = std::clamp(std::floor(x0) - margin, plot.left() - 1.0, plot.right() + 1.0);
        const double r = std::clamp(std::ceil(x1) + margin, plot.left() - 1.0, plot.right() + 1.0);
        const double t = std::clamp(std::floor(y0) - margin, plot.top() - 1.0, plot.bottom() + 1.0);
        const double b = std::clamp(std::ceil(y1) + margin, plot.top() - 1.0, plot.bottom() + 1.0);
        return QRect(QPoint(int(l), int(t)), QPoint(int(r), int(b))).intersected(plot);
    }
};

// Each run of changed segments (a segment changes when either end moved), cut into pieces,
// adds the box of its old and new points.
template <typename Point, std::size_t N, typename Extra>
void ChangedRuns(const std::array<Point, N>& a, const std::array<Point, N>& b, int margin, const QRect& plot,
                 std::vector<QRect>& out, Extra extra)
{
    const auto moved = [&](std::size_t i) { return a[i] != b[i]; };
    std::size_t s = 0;
    while (s + 1 < N) {
        if (!moved(s) && !moved(s + 1)) {
            ++s;
            continue;
        }
        Bounds box;
        int segments = 0;
        while (s + 1 < N && (moved(s) || moved(s + 1)) && segments < kPiece) {
            for (std::size_t i : {s, s + 1}) {
                box.Add(a[i].x(), a[i].y());
                box.Add(b[i].x(), b[i].y());
            }
            extra(box);
            ++s;
            ++segments;
        }
        const QRect r = box.Rect(margin, plot);
        if (!r.isEmpty())
            out.push_back(r);
    }
}

void AddPolygon(const std::array<QPoint, kPolygonPoints>& poly, const QRect& plot, std::vector<QRect>& out)
{
    Bounds box;
    for (const QPoint& pt : poly)
        box.Add(pt.x(), pt.y());
    const QRect r = box.Rect(1, plot);
    if (!r.isEmpty())
        out.push_back(r);
}

} // namespace

QRegion StepDamage(const PlotSnapshot& before, const PlotSnapshot& after, const QRect& plot)
{
    return UniteRects(StepDamageRects(before, after, plot));
}

QRegion UniteRects(const std::vector<QRect>& rects)
{
    // Built in the region's own form (bands top to bottom, each a row of spans left to
    // right, equal neighbouring bands joined) in one sweep: uniting the rectangles one
    // region at a time allocates and re-bands at every step.
    std::vector<QRect> live;
    live.reserve(rects.size());
    std::vector<int> edges;
    edges.reserve(2 * rects.size());
    for (const QRect& r : rects) {
        if (r.isEmpty())
            continue;
        live.push_back(r);
        edges.push_back(r.top());
        edges.push_back(r.bottom() + 1);
    }
    if (live.size() <= 1)
        return live.empty() ? QRegion() : QRegion(live.front());
    std::sort(live.begin(), live.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    struct Span {
        int left, right; // right is one past the last column
        bool operator==(const Span&) const = default;
    };
    std::vector<QRect> out;
    std::vector<QRect> active; // what reaches down into the band
    std::size_t nextIn = 0;
    std::vector<Span> row, lastRow;
    std::size_t lastRowStart = 0; // where the last band's rectangles begin in out
    int lastBottom = 0;           // one past the last band's bottom
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const int top = edges[e], next = edges[e + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [top](const QRect& r) { return r.bottom() < top; }),
                     active.end());
        while (nextIn < live.size() && live[nextIn].top() <= top)
            active.push_back(live[nextIn++]);
        row.clear();
        for (const QRect& r : active)
            row.push_back({r.left(), r.right() + 1});
        if (row.empty())
            continue;
        std::sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
        std::size_t n = 0;
        for (const Span& s : row) {
            if (n && s.left <= row[n - 1].right)
                row[n - 1].right = std::max(row[n - 1].right, s.right);
            else
                row[n++] = s;
        }
        row.resize(n);
        if (!out.empty() && lastBottom == top && row == lastRow) {
            for (std::size_t i = lastRowStart; i < out.size(); ++i)
                out[i].setBottom(next - 1);
        } else {
            lastRowStart = out.size();
            for (const Span& s : row)
                out.push_back(QRect(QPoint(s.left, top), QPoint(s.right - 1, next - 1)));
            lastRow = row;
        }
        lastBottom = next;
    }
    QRegion region;
    region.setRects(out.data(), static_cast<int>(out.size()));
    return region;
}

std::vector<QRect> StepDamageRects(const PlotSnapshot& before, const PlotSnapshot& after, const QRect& plot)
{
    std::vector<QRect> out;
    if (before.hasSum != after.hasSum)
        return {plot};
    if (after.hasSum)
        ChangedRuns(before.sum, after.sum, kCurveMargin, plot, out, [](Bounds&) {});

    if (before.shown != after.shown) {
        if (before.shown)
            AddPolygon(before.polygon, plot, out);
        if (after.shown)
            AddPolygon(after.polygon, plot, out);
    } else if (after.shown) {
        // The area fills between the curve and its closing 0 dB line: a changed edge
        // changes the columns under it, down (or up) to that line.
        const int baseline = after.polygon[0].y();
        ChangedRuns(before.polygon, after.polygon, 1, plot, out, [&](Bounds& b) { b.Add(b.x0, baseline); });
    }

    for (const QRect& r : {before.marker, after.marker, before.text, after.text})
        if (!r.isEmpty())
            out.push_back(r.adjusted(-2, -2, 2, 2).intersected(plot));
    if (before.arrows != after.arrows)
        for (const auto* list : {&before.arrows, &after.arrows})
            for (const QRect& r : *list)
                out.push_back(r.intersected(plot));
    return out;
}

std::vector<QRect> CoverRects(const QRegion& region, const QRect& plot)
{
    return CoverRects(std::vector<QRect>(region.begin(), region.end()), plot);
}

namespace {

std::vector<QRect> CoverInStrips(const std::vector<QRect>& pieces, const QRect& plot, int kStrip)
{
    constexpr int kGap = 24;            // pieces of a strip closer than this share a box
    constexpr double kJoinSlack = 1.25; // a join may grow the two boxes' area by this much
    // The pieces cut at the strips' edges, by strip and then from the top: one array for all.
    std::vector<std::pair<int, QRect>> cut;
    cut.reserve(pieces.size() * 2);
    for (const QRect& piece : pieces) {
        const QRect r = piece.intersected(plot);
        if (r.isEmpty())
            continue;
        const int first = (r.left() - plot.left()) / kStrip;
        const int last = (r.right() - plot.left()) / kStrip;
        for (int i = first; i <= last; ++i) {
            const QRect strip(plot.left() + i * kStrip, plot.top(), kStrip, plot.height());
            cut.emplace_back(i, r.intersected(strip));
        }
    }
    std::sort(cut.begin(), cut.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.top() < b.second.top();
    });
    const auto area = [](const QRect& r) { return double(r.width()) * r.height(); };
    std::vector<QRect> out;
    std::vector<QRect> merged;
    bool lastAlone = false; // the last box out is its strip's only one
    int lastStrip = -2;
    for (std::size_t from = 0; from < cut.size();) {
        const int strip = cut[from].first;
        // In each strip, pieces one above the other far apart (the curve high, the marker
        // low) get a box each: at most two, the nearest joined first.
        merged.clear();
        std::size_t to = from;
        for (; to < cut.size() && cut[to].first == strip; ++to) {
            const QRect& r = cut[to].second;
            if (!merged.empty() && r.top() <= merged.back().bottom() + kGap)
                merged.back() |= r;
            else
                merged.push_back(r);
        }
        from = to;
        while (merged.size() > 2) {
            std::size_t best = 0;
            for (std::size_t i = 1; i + 1 < merged.size(); ++i)
                if (merged[i + 1].top() - merged[i].bottom() < merged[best + 1].top() - merged[best].bottom())
                    best = i;
            merged[best] |= merged[best + 1];
            merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        }
        if (strip != lastStrip + 1)
            lastAlone = false; // a strip between with nothing in it
        lastStrip = strip;
        if (merged.size() == 1 && lastAlone && out.back().right() + 1 == merged.front().left()) {
            const QRect joined = out.back() | merged.front();
            if (area(joined) <= kJoinSlack * (area(out.back()) + area(merged.front()))) {
                out.back() = joined;
                continue;
            }
        }
        out.insert(out.end(), merged.begin(), merged.end());
        lastAlone = merged.size() == 1;
    }
    return out;
}

double Share(const std::vector<QRect>& boxes, const QRect& plot)
{
    double a = 0;
    for (const QRect& r : boxes)
        a += double(r.width()) * r.height();
    return a / (double(plot.width()) * plot.height());
}

} // namespace

std::vector<QRect> CoverRects(const std::vector<QRect>& pieces, const QRect& plot)
{
    // Wide strips make few boxes, the cheapest to paint; a step that changes much of the
    // plot is cut finer where that saves pixels.
    std::vector<QRect> wide = CoverInStrips(pieces, plot, 96);
    if (Share(wide, plot) <= 0.25)
        return wide;
    std::vector<QRect> narrow = CoverInStrips(pieces, plot, 48);
    return Share(narrow, plot) < Share(wide, plot) ? narrow : wide;
}

QRegion CoverRegion(const std::vector<QRect>& pieces, const QRect& plot)
{
    return UniteRects(CoverRects(pieces, plot));
}

std::vector<RangeArrow> RangeArrows(const std::array<QPointF, kGridPoints>& sum, const QRect& plot)
{
    constexpr int kHalf = 4;   // 9 pixels across
    constexpr int kHeight = 6; // apex to base
    std::vector<RangeArrow> out;
    const double top = plot.top();
    const double bottom = plot.top() + plot.height();
    const double right = plot.left() + plot.width();
    std::size_t i = 0;
    while (i < sum.size()) {
        const double y = sum[i].y();
        const bool above = y < top, below = y > bottom;
        if ((!above && !below) || sum[i].x() > right) {
            ++i;
            continue;
        }
        // The stretch on this side, and its farthest point.
        std::size_t far = i;
        while (i < sum.size() && sum[i].x() <= right && (above ? sum[i].y() < top : sum[i].y() > bottom)) {
            if (above ? sum[i].y() < sum[far].y() : sum[i].y() > sum[far].y())
                far = i;
            ++i;
        }
        const int x = std::clamp(int(std::floor(sum[far].x())), plot.left() + kHalf + 1, plot.right() - kHalf - 1);
        const QRect box = above ? QRect(x - kHalf, plot.top() + 1, 2 * kHalf + 1, kHeight + 1)
                                : QRect(x - kHalf, plot.bottom() - kHeight - 1, 2 * kHalf + 1, kHeight + 1);
        bool crowded = false;
        for (const RangeArrow& a : out)
            if (a.up == above && a.box.adjusted(-2, 0, 2, 0).intersects(box))
                crowded = true;
        if (!crowded)
            out.push_back({box, above});
    }
    return out;
}

} // namespace kelvo
