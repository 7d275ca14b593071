// The curve view's painting: the frame is drawn once per size and ratio into an image; the
// plot is drawn into an image of its own within the region that changed only (black, the
// grid, the shown band's area, the sum, the arrows, the texts), then its rows are copied out.
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "ui/eq/CFStatic.h"
#include "ui/eq/EqGeometry.h"
#include "ui/eq/PlotPixels.h"

namespace kelvo {

namespace {

const QColor kFrameGrey(100, 100, 100);
const QColor kPlotBorder(0, 180, 0);
const QColor kGridGreen(21, 100, 21);
const QColor kBandArea(68, 86, 98);
const QColor kSumRed(255, 49, 68);
const QColor kMarkerRed(255, 0, 0);
const QColor kGlow(94, 104, 116, 32);
const QColor kBypassFill(155, 155, 155);

// The red sum is 2 pixels wide. Four anti-aliased hairlines half a pixel apart draw it
// several times faster than a wide stroke.
void DrawWideCurve(QPainter& p, const QPointF* pts, int n, const QColor& colour)
{
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const QPointF d : {QPointF(0, -0.5), QPointF(0, 0.5), QPointF(-0.5, 0), QPointF(0.5, 0)}) {
        p.translate(d);
        p.drawPolyline(pts, n);
        p.translate(-d);
    }
}

QRect PolygonBounds(const std::array<QPoint, kPolygonPoints>& poly)
{
    int l = poly[0].x(), r = l, t = poly[0].y(), b = t;
    for (const QPoint& pt : poly) {
        l = std::min(l, pt.x());
        r = std::max(r, pt.x());
        t = std::min(t, pt.y());
        b = std::max(b, pt.y());
    }
    return QRect(QPoint(l, t), QPoint(r, b));
}

} // namespace

void CFStatic::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const bool plotShown = m_plot.width() > 0 && m_plot.height() > 0;
    // A drag repaints inside the plot alone; the frame around it only comes back when uncovered.
    if (!plotShown || !m_plot.contains(e->rect()))
        p.drawImage(0, 0, FrameImage());
    if (!plotShown)
        return;
    const QRegion dirty = e->region().intersected(m_plot);
    if (dirty.isEmpty())
        return;
    RenderPlotRegion(dirty);
    CopyPlotOut(p, dirty);
}

// The plot image is opaque, so putting it on the window is a copy of its rows. A paint
// region is banded into hundreds of rectangles, each of which the painter would take as a
// clip of its own and blend through; the rows go straight into the window's image instead,
// where that is an image of 32-bit pixels at a whole ratio. Anything else (a printer, a
// fractional ratio) gets the painter's own copy.
void CFStatic::CopyPlotOut(QPainter& p, const QRegion& dirty)
{
    const int ratio = WholeRatio();
    QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    QImage* target = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const QTransform t = p.deviceTransform();
    const bool direct = ratio > 0 && target && target->isDetached()
        && (target->format() == QImage::Format_ARGB32_Premultiplied || target->format() == QImage::Format_RGB32)
        && m_plotImage.format() == QImage::Format_ARGB32_Premultiplied && t.type() <= QTransform::TxScale
        && t.m11() == ratio && t.m22() == ratio && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
    if (!direct) {
        p.drawImage(m_plot.topLeft(), m_plotImage);
        return;
    }
    const QPoint offset(int(t.dx()), int(t.dy()));
    const qsizetype toLine = target->bytesPerLine(), fromLine = m_plotImage.bytesPerLine();
    uchar* to = target->bits();
    const uchar* from = m_plotImage.constBits();
    for (const QRect& r : dirty) {
        const QRect source = QRect((r.topLeft() - m_plot.topLeft()) * ratio, r.size() * ratio).intersected(m_plotImage.rect());
        const QRect dest = source.translated(m_plot.topLeft() * ratio + offset).intersected(target->rect());
        if (dest.isEmpty())
            continue;
        const QPoint s = dest.topLeft() - m_plot.topLeft() * ratio - offset;
        const std::size_t bytes = std::size_t(dest.width()) * 4;
        for (int y = 0; y < dest.height(); ++y)
            std::memcpy(to + (dest.top() + y) * toLine + dest.left() * 4, from + (s.y() + y) * fromLine + s.x() * 4, bytes);
    }
}

int CFStatic::WholeRatio() const
{
    const qreal dpr = devicePixelRatioF();
    const int whole = qRound(dpr);
    return whole >= 1 && dpr == whole ? whole : 0;
}

const QImage& CFStatic::FrameImage()
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(qCeil(width() * dpr), qCeil(height() * dpr));
    if (m_frameImage.size() != pixels || m_frameImage.devicePixelRatio() != dpr || m_frameFor != m_plot) {
        m_frameImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_frameImage.setDevicePixelRatio(dpr);
        m_frameFor = m_plot;
        QPainter p(&m_frameImage);
        PaintFrame(p);
    }
    return m_frameImage;
}

void CFStatic::PaintFrame(QPainter& p)
{
    const QRect client = rect();
    p.fillRect(client, Qt::black);
    p.setPen(kFrameGrey);
    p.setBrush(Qt::NoBrush);
    p.drawRect(client.adjusted(0, 0, -1, -1));
    p.setFont(LabelFont());

    // Texts are placed by their top-left corner.
    const auto text = [&](int x, int y, const char* s) {
        p.drawText(QRect(x, y, 60, 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromLatin1(s));
    };
    const int h = m_plot.height();
    const int step = h / 12;
    text(6, client.top() + 5, "+12");
    text(6, step * 2 + 3, "+6");
    text(6, step * 4 + 3, "0");
    text(6, step * 6 + 5, "-6dB");
    text(6, step * 8 + 9, "-12");
    text(6, step * 10 + 9, "-18");
    text(6, h, "-24");

    struct FreqLabel {
        int grid;
        int shift;
        const char* text;
    };
    static constexpr FreqLabel kLabels[] = {
        {1, 8, "20"}, {4, 8, "50"}, {9, 10, "100"}, {10, 10, "200"}, {13, 10, "500"}, {18, 8, "1K"},
        {19, 8, "2K"}, {22, 8, "5K"}, {27, 10, "10K"}, {28, 15, "20K"}, {29, 15, "30K"},
    };
    const int y = m_plot.top() + m_plot.height();
    text(30, y, "10");
    for (const FreqLabel& l : kLabels)
        text(m_gridX[static_cast<std::size_t>(l.grid)] - l.shift, y, l.text);
}

void CFStatic::hideEvent(QHideEvent* e)
{
    // A hidden page's view keeps no screen-sized images; the first paint after it is shown
    // again draws the whole plot.
    m_plotImage = QImage();
    m_frameImage = QImage();
    QWidget::hideEvent(e);
}

const QImage& CFStatic::RenderPlot()
{
    RenderPlotRegion(QRegion(m_plot));
    return m_plotImage;
}

void CFStatic::RenderPlotRegion(const QRegion& region)
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(qCeil(m_plot.width() * dpr), qCeil(m_plot.height() * dpr));
    QRegion todo = region;
    if (m_plotImage.size() != pixels || m_plotImage.devicePixelRatio() != dpr || m_plotImageFor != m_plot) {
        m_plotImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_plotImage.setDevicePixelRatio(dpr);
        m_plotImageFor = m_plot;
        todo = QRegion(m_plot); // nothing in a new image is worth keeping
    }
    m_plotBits = m_plotImage.bits();
    QPainter p(&m_plotImage);
    // Drawn in client coordinates; the image's corner is the plot's corner.
    p.translate(-m_plot.topLeft());
    PaintPlot(p, todo.intersected(m_plot));
    p.end();
    m_plotBits = nullptr;
}

// A fill of an opaque colour within box: straight into the image's rows at a whole ratio,
// else through the painter (clipped to box already).
void CFStatic::FillInBox(QPainter& p, const BoxScene& scene, const QRect& box, const QRect& r, const QColor& colour)
{
    if (!scene.bits) {
        p.fillRect(r, colour);
        return;
    }
    const QRect in = r.intersected(box);
    if (!in.isEmpty())
        FillDevicePixels(scene.bits, m_plotImage, QRect((in.topLeft() - m_plot.topLeft()) * scene.ratio, in.size() * scene.ratio),
                         colour.rgba());
}

// The bottom layer under one box: black, the border and the grid, written rather than
// copied from an image, whose rows a frame later are out of the cache.
void CFStatic::FillStatic(QPainter& p, const BoxScene& scene, const QRect& box)
{
    // Neighbours a pixel away may still share a device pixel with the box at a fractional ratio.
    const QRect near = box.adjusted(-1, -1, 1, 1);
    FillInBox(p, scene, box, m_plot, Qt::black);
    for (const QRect& r : m_borderRects)
        if (r.intersects(near))
            FillInBox(p, scene, box, r, kPlotBorder);
    for (const QRect& r : m_gridRects)
        if (r.intersects(near))
            FillInBox(p, scene, box, r, kGridGreen);
}

void CFStatic::PaintPlot(QPainter& p, const QRegion& region)
{
    EnsureLayout();
    BoxScene scene;
    if (m_set) {
        m_set->ComputeSum();
        scene.arrows = Arrows();
    }
    scene.ratio = WholeRatio();
    // Taken before the painter began (a detached image keeps its rows where they are).
    scene.bits = scene.ratio > 0 && m_plotImage.isDetached() ? m_plotBits : nullptr;
    scene.shown = ShownBand();
    if (scene.shown) {
        scene.label = scene.shown->GetLabel();
        scene.description = scene.shown->GetDescription();
        scene.descriptionBox = m_text.Bounds(scene.shown->DescriptionRect(), Qt::AlignHCenter | Qt::AlignTop, scene.description)
                                   .toAlignedRect()
                                   .adjusted(-2, -2, 2, 2);
    }
    scene.bypass = BypassShown();
    // Box by box, each under a plain rectangular clip: the painter's fast path (a clip of
    // their union costs more than drawing the sum's stretch once a box). Every box is drawn
    // whole from the bottom layer up, so it shows what a whole repaint shows there.
    for (const QRect& box : CoverRects(region, m_plot))
        PaintPlotBox(p, box, scene);
}

namespace {

// Whether the band's area (its curve closed by the 0 dB line) reaches into box.
bool AreaReaches(const std::array<QPoint, kPolygonPoints>& poly, const QRect& box)
{
    const int baseline = poly[0].y();
    int top = baseline, bottom = baseline;
    // The curve's points run left to right; the edges into and out of the box count too.
    const auto byX = [](const QPoint& pt, int x) { return pt.x() < x; };
    const auto curveBegin = poly.begin() + 1, curveEnd = poly.end() - 1;
    const auto from = std::lower_bound(curveBegin, curveEnd, box.left(), byX);
    const auto to = std::lower_bound(from, curveEnd, box.right() + 1, byX);
    for (auto it = std::max(curveBegin, from - 1); it != std::min(curveEnd, to + 1); ++it) {
        top = std::min(top, it->y());
        bottom = std::max(bottom, it->y());
    }
    return box.top() <= bottom + 1 && box.bottom() >= top - 1;
}

} // namespace

void CFStatic::PaintPlotBox(QPainter& p, const QRect& box, const BoxScene& scene)
{
    // Each step sets the pen, brush and modes it draws with, so a box needs no saved state.
    p.setClipRect(box);
    PaintUnderSum(p, box, scene);
    if (SumReaches(box))
        PaintSum(p, box.left(), box.right());
    PaintOverSum(p, box, scene);
}

// Whether the sum's stretch over the box's columns comes within a few pixels of its rows
// (its two pixels of width and their anti-aliased edge included).
bool CFStatic::SumReaches(const QRect& box) const
{
    if (!m_set)
        return true;
    const auto& pts = m_set->SumPoints();
    const auto byX = [](const QPointF& pt, double x) { return pt.x() < x; };
    const auto from = std::lower_bound(pts.begin(), pts.end(), box.left() - 1.0, byX);
    const auto to = std::lower_bound(from, pts.end(), box.right() + 2.0, byX);
    // The segments into and out of the columns count too.
    const auto first = from == pts.begin() ? from : from - 1;
    const auto last = to == pts.end() ? to : to + 1;
    if (first == last)
        return true;
    double top = first->y(), bottom = top;
    for (auto it = first; it != last; ++it) {
        top = std::min(top, it->y());
        bottom = std::max(bottom, it->y());
    }
    return box.top() <= bottom + 3 && box.bottom() >= top - 3;
}

// Black, the grid and the shown band's area: opaque, written over whatever was there.
void CFStatic::PaintUnderSum(QPainter& p, const QRect& box, const BoxScene& scene)
{
    FillStatic(p, scene, box);

    CFilter* shown = scene.shown;
    if (shown && AreaReaches(shown->Polygon(), box)) {
        // The polygon's points are whole pixels already; a plain fill is crisp and cheap.
        // Opaque and aliased: replacing the pixels is what blending them gives, and it keeps
        // Qt from splitting the fill over its threads.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setPen(Qt::NoPen);
        p.setBrush(kBandArea);
        std::array<QPoint, kPolygonPoints + 2> trimmed;
        p.drawPolygon(trimmed.data(), TrimmedArea(shown->Polygon(), box.left(), box.right(), trimmed));
        // The grid lies over the band's area, as it always has.
        const QRect area = PolygonBounds(shown->Polygon()).intersected(box);
        for (const QRect& r : m_gridRects)
            if (r.intersects(area))
                FillInBox(p, scene, box, r.intersected(area), kGridGreen);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// The red sum between the columns left and right, under the painter's clip.
void CFStatic::PaintSum(QPainter& p, int left, int right)
{
    if (m_set) {
        // Only the stretch of the sum that can reach the columns, with a few points to spare
        // on either side so the line runs into them as the whole curve does.
        const auto& pts = m_set->SumPoints();
        const auto byX = [](const QPointF& pt, double x) { return pt.x() < x; };
        const auto from = std::lower_bound(pts.begin(), pts.end(), left - 8.0, byX);
        const auto to = std::lower_bound(from, pts.end(), right + 9.0, byX);
        const auto first = std::max(pts.begin(), from - 3);
        const auto last = std::min(pts.end(), to + 3);
        p.setRenderHint(QPainter::Antialiasing, true);
        DrawWideCurve(p, &*first, int(last - first), kSumRed);
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        // No set: the flat 0 dB line alone.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kSumRed, 2));
        const double y = YOfDb(0.0, m_plot.height()) + kPlotTop;
        p.drawLine(QPointF(m_plot.left(), y), QPointF(m_plot.left() + m_plot.width(), y));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}

// The arrows, the bypass outline and the texts: what lies over the sum.
void CFStatic::PaintOverSum(QPainter& p, const QRect& box, const BoxScene& scene)
{
    CFilter* shown = scene.shown;
    if (m_set) {
        // Where the sum leaves the scale, an arrow on the edge points the way it went.
        for (const RangeArrow& a : scene.arrows) {
            if (!box.intersects(a.box))
                continue;
            p.setPen(Qt::NoPen);
            p.setBrush(kSumRed);
            const QRect& b = a.box;
            const int mid = b.left() + b.width() / 2;
            const QPoint up[3] = {QPoint(mid, b.top()), QPoint(b.left(), b.bottom()), QPoint(b.right() + 1, b.bottom())};
            const QPoint down[3] = {QPoint(mid, b.bottom()), QPoint(b.left(), b.top()), QPoint(b.right() + 1, b.top())};
            p.drawPolygon(a.up ? up : down, 3);
        }
    }

    if (scene.bypass)
        PaintBypass(p);

    if (m_set) {
        const int plotRight = m_plot.left() + m_plot.width();
        for (int i = m_set->GetSize() - 1; i >= 0; --i) {
            const CFilter* f = m_set->GetAt(i);
            const QRect& m = f->MarkerRect();
            if (!box.intersects(m.adjusted(-4, -4, 4, 4)))
                continue;
            int align = Qt::AlignHCenter;
            if (m.left() + kMarkerSize >= plotRight)
                align = Qt::AlignLeft;
            else if (f->GetFreqCode() <= 20)
                align = Qt::AlignRight;
            p.setPen(Qt::white);
            m_text.Draw(p, m, align | Qt::AlignVCenter, f->GetLabel());
        }
    }

    if (shown && box.intersects(shown->MarkerRect().adjusted(-4, -4, 4, 4))) {
        p.setPen(kMarkerRed);
        p.setBrush(kBandArea);
        p.drawRect(shown->MarkerRect().adjusted(0, 0, -1, -1));
        p.setPen(Qt::white);
        m_text.Draw(p, shown->MarkerRect(), Qt::AlignCenter, scene.label);
    }
    if (shown) {
        const QRect& d = shown->DescriptionRect();
        if (box.intersects(scene.descriptionBox)) {
            p.setPen(Qt::white);
            m_text.DrawOnce(p, d, Qt::AlignHCenter | Qt::AlignTop, scene.description);
        }
    }
}

void CFStatic::PaintBypass(QPainter& p)
{
    // The outline depends on the plot's size only.
    if (m_bypassPathFor != m_plot.size()) {
        QFont font(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(48);
        QPainterPath path;
        path.addText(0, 0, font, QStringLiteral("EQ BYPASS"));
        const QRectF box = path.boundingRect();
        // Centred across on (W/2, H/3), its top on that height.
        path.translate(m_plot.width() / 2.0 - box.center().x(), m_plot.height() / 3.0 - box.top());
        m_bypassPath = path;
        m_bypassPathFor = m_plot.size();
    }
    const QPainterPath& path = m_bypassPath;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    for (int width = 1; width <= 7; ++width) {
        p.setPen(QPen(kGlow, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    p.fillPath(path, kBypassFill);
    p.restore();
}

PlotSnapshot CFStatic::Snapshot()
{
    PlotSnapshot s;
    TakeSnapshot(s);
    return s;
}

// Into a snapshot kept for the purpose: a step takes two, and their arrays and lists are
// filled again rather than made anew.
void CFStatic::TakeSnapshot(PlotSnapshot& s)
{
    s.hasSum = m_set != nullptr;
    s.arrows.clear();
    if (m_set) {
        m_set->ComputeSum();
        s.sum = m_set->SumPoints();
        for (const RangeArrow& a : Arrows())
            s.arrows.push_back(a.box);
    }
    s.shown = ShownBand();
    s.marker = s.text = QRect();
    if (const CFilter* shown = s.shown) {
        s.polygon = shown->Polygon();
        s.marker = shown->MarkerRect();
        s.text = m_text.Bounds(shown->DescriptionRect(), Qt::AlignHCenter | Qt::AlignTop, shown->GetDescription())
                     .toAlignedRect();
    }
}

const std::vector<RangeArrow>& CFStatic::Arrows()
{
    // They follow from the sum and the plot alone: once per change of either.
    const ArrowsKey key{m_set, m_set ? m_set->SumRevision() : 0, m_plot};
    if (!(key == m_arrowsFor)) {
        m_arrows = m_set ? RangeArrows(m_set->SumPoints(), m_plot) : std::vector<RangeArrow>{};
        m_arrowsFor = key;
    }
    return m_arrows;
}

std::vector<QRect> CFStatic::RangeArrowRects()
{
    std::vector<QRect> out;
    if (!m_set)
        return out;
    EnsureLayout();
    m_set->ComputeSum();
    for (const RangeArrow& a : Arrows())
        out.push_back(a.box);
    return out;
}

} // namespace kelvo
