#include "ui/eq/CFStatic.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>
#include <cstring>

#include "dsp/ChannelCurve.h"
#include "model/EditRecorder.h"
#include "ui/eq/EqGeometry.h"

namespace kelvo {

namespace {

constexpr std::array<double, CFStatic::kGridLines> kGridHz = {
    10, 20, 30, 40, 50, 60, 70, 80, 90,
    100, 200, 300, 400, 500, 600, 700, 800, 900,
    1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000,
    10000, 20000, 30000,
};

const QColor kFrameGrey(100, 100, 100);
const QColor kPlotBorder(0, 180, 0);
const QColor kGridGreen(21, 100, 21);
const QColor kBandArea(68, 86, 98);
const QColor kSumRed(255, 49, 68);
const QColor kMarkerRed(255, 0, 0);
const QColor kGlow(94, 104, 116, 32);
const QColor kBypassFill(155, 155, 155);

const u8* BypassByte(ParamImage& img, int view, int group)
{
    switch (view) {
    case 0: return &img.MusicL.EqBypass;
    case 1: return &img.MusicR.EqBypass;
    case 2: return &img.Mic1.EqBypass;
    case 3: return &img.Mic2.EqBypass;
    case 4: return &img.EchoA.EqBypass;
    case 5: return &img.EchoB.EqBypass;
    case 6: return &img.Reverb.EqBypass;
    case 7: return &img.ReverbB.EqBypass;
    default: break;
    }
    if (view >= kFirstOutputView && view < kFirstOutputView + kOutputChannels && group >= 1 && group <= kOutputGroups)
        return &img.Outputs[group - 1][view - kFirstOutputView].EqBypass;
    return nullptr;
}

// The red sum is 2 pixels wide. Four anti-aliased hairlines half a pixel apart draw it
// several times faster than a wide stroke, which matters because the plot repaints on
// every mouse move of a drag.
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

bool IsOutputView(int view) { return view >= kFirstOutputView && view < kFirstOutputView + kOutputChannels; }

} // namespace

CFStatic::CFStatic(EqBandSets& sets, QWidget* parent, int controlId) : QWidget(parent), m_sets(sets), m_id(controlId)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    InitPlot();
}

QFont CFStatic::LabelFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

void CFStatic::InitPlot()
{
    const QRect client = rect();
    m_plot = QRect(QPoint(client.left() + kPlotLeft, client.top() + kPlotTop),
                   QPoint(client.right() - kPlotRightMargin, client.bottom() - kPlotBottomMargin));
    const int w = std::max(m_plot.width(), 0);
    for (int i = 0; i < kGridLines; ++i)
        m_gridX[static_cast<std::size_t>(i)] = static_cast<int>(XOfFreq(kGridHz[static_cast<std::size_t>(i)], w)) + kPlotLeft;

    // One-pixel lines as plain rectangles: what the clipped lines cover, far cheaper to fill.
    const QRect edge = m_plot.adjusted(0, 0, -1, -1);
    m_borderRects = {QRect(edge.left(), edge.top(), edge.width() + 1, 1), QRect(edge.left(), edge.bottom() + 1, edge.width() + 1, 1),
                     QRect(edge.left(), edge.top(), 1, edge.height() + 1), QRect(edge.right() + 1, edge.top(), 1, edge.height() + 1)};
    m_gridRects.clear();
    const auto inside = [this](const QRect& r) {
        const QRect in = r.intersected(m_plot);
        if (!in.isEmpty())
            m_gridRects.push_back(in);
    };
    for (int i = 1; i <= 28; ++i)
        inside(QRect(m_gridX[static_cast<std::size_t>(i)], m_plot.top(), 1, m_plot.height() + 1));
    const double rowStep = m_plot.height() / 12.0;
    for (int i = 1; i <= 12; ++i)
        inside(QRect(m_plot.left(), m_plot.top() + static_cast<int>(rowStep * i), m_plot.width() + 1, 1));
}

void CFStatic::LayoutSets(int group)
{
    const auto layout = [&](int first, int count) {
        for (int i = first; i < first + count; ++i)
            m_sets.Set(i).SetPlotRect(m_plot);
    };
    switch (group) {
    case 0: layout(0, 2); break;
    case 1: layout(kDynEqLSet, 2); break;
    case 2: layout(2, 2); break;
    case 3: layout(4, 4); break;
    default:
        if (group >= 4 && group <= 8)
            layout(kFirstOutputSet, kOutputGroups * kOutputChannels);
        break;
    }
}

void CFStatic::EnsureLayout()
{
    // A set may be shown by views of different sizes on different pages.
    if (m_set && m_set->PlotSize() != m_plot.size())
        m_set->SetPlotRect(m_plot);
}

void CFStatic::SelectView(int viewId)
{
    DeviceState& st = m_sets.State();
    int group;
    {
        std::lock_guard guard(st.ImageLock);
        group = OutputGroupForViews(st.Image);
    }
    const int index = EqBandSets::SetIndexForView(viewId, group);
    if (index >= 0) {
        m_view = viewId;
        m_set = &m_sets.Set(index);
        m_bypass = BypassByte(st.Image, viewId, group);
    } else if (!IsOutputView(viewId)) {
        m_view = viewId;
        m_set = nullptr;
        m_bypass = nullptr;
    } else {
        // OutputMode names no group: keep the set already shown.
        m_view = viewId;
    }
    if (m_current) {
        m_current->leftDrag = m_current->rightDrag = false;
        m_current->hovered = false;
    }
    m_current = nullptr;
    m_overMarker = false;
    EnsureLayout();
    Redraw(-1, true);
}

// Repaints are asked for, not done: a burst of mouse moves or record changes within one
// frame ends in one paint, while every move still writes the record at once.
void CFStatic::Redraw(int highlightIndex, bool clearCurrent)
{
    m_highlight = highlightIndex;
    if (clearCurrent)
        m_current = nullptr;
    update(m_plot);
}

void CFStatic::RepaintFromMouse()
{
    m_highlight = -1;
    update(m_plot);
}

CFilter* CFStatic::ShownBand() const
{
    if (!m_set)
        return nullptr;
    if (m_highlight >= 0)
        return m_set->GetAt(m_highlight);
    return m_current;
}

bool CFStatic::MouseIgnored() const
{
    if (!IsOutputView(m_view))
        return false;
    DeviceState& st = m_sets.State();
    std::lock_guard guard(st.ImageLock);
    return st.Image.OutputMode == 0;
}

bool CFStatic::BypassShown() const
{
    if (!m_bypass)
        return false;
    DeviceState& st = m_sets.State();
    std::lock_guard guard(st.ImageLock);
    if (IsOutputView(m_view) && st.Image.OutputMode == 0)
        return false;
    return *m_bypass != 0;
}

void CFStatic::resizeEvent(QResizeEvent*)
{
    InitPlot();
    EnsureLayout();
}

void CFStatic::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const bool plotShown = m_plot.width() > 0 && m_plot.height() > 0;
    // A drag repaints the plot alone; the frame around it only comes back when uncovered.
    if (!plotShown || !m_plot.contains(e->rect()))
        p.drawImage(0, 0, FrameImage());
    if (!plotShown)
        return;
    // While a marker is dragged the plot goes straight onto the window, saving a full
    // copy per move; at rest it goes through its image as it always has, so anti-aliased
    // edges blend exactly as before (the release repaints it that way).
    if (Dragging())
        PaintPlot(p);
    else
        p.drawImage(m_plot.topLeft(), RenderPlot());
}

bool CFStatic::Dragging() const { return m_current && (m_current->leftDrag || m_current->rightDrag); }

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

const QImage& CFStatic::RenderPlot()
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(qCeil(m_plot.width() * dpr), qCeil(m_plot.height() * dpr));
    if (m_plotImage.size() != pixels) {
        m_plotImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_plotImage.setDevicePixelRatio(dpr);
    }
    QPainter p(&m_plotImage);
    // Drawn in client coordinates; the image's corner is the plot's corner.
    p.translate(-m_plot.topLeft());
    PaintPlot(p);
    return m_plotImage;
}

void CFStatic::PaintPlot(QPainter& p)
{
    EnsureLayout();
    p.save();
    // Rectangles inside the plot need no clip, and fill far faster without one.
    p.fillRect(m_plot, Qt::black);
    // The border's four edges, as the one-pixel outline of the plot would draw them.
    for (const QRect& r : m_borderRects)
        p.fillRect(r, kPlotBorder);

    p.setClipRect(m_plot);
    CFilter* shown = ShownBand();
    if (shown) {
        // The polygon's points are whole pixels already; a plain fill is crisp and cheap.
        p.setPen(Qt::NoPen);
        p.setBrush(kBandArea);
        p.drawPolygon(shown->Polygon().data(), kPolygonPoints);
    }

    p.setClipping(false);
    for (const QRect& r : m_gridRects)
        p.fillRect(r, kGridGreen);
    p.setClipRect(m_plot);

    if (m_set) {
        m_set->ComputeSum();
        p.setRenderHint(QPainter::Antialiasing, true);
        DrawWideCurve(p, m_set->SumPoints().data(), kGridPoints, kSumRed);
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        // No set: the flat 0 dB line alone.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kSumRed, 2));
        const double y = YOfDb(0.0, m_plot.height()) + kPlotTop;
        p.drawLine(QPointF(m_plot.left(), y), QPointF(m_plot.left() + m_plot.width(), y));
        p.setRenderHint(QPainter::Antialiasing, false);
    }

    if (BypassShown())
        PaintBypass(p);

    if (m_set) {
        p.setFont(LabelFont());
        p.setPen(Qt::white);
        const int plotRight = m_plot.left() + m_plot.width();
        for (int i = m_set->GetSize() - 1; i >= 0; --i) {
            const CFilter* f = m_set->GetAt(i);
            const QRect& m = f->MarkerRect();
            Qt::Alignment align = Qt::AlignHCenter;
            if (m.left() + kMarkerSize >= plotRight)
                align = Qt::AlignLeft;
            else if (f->GetFreqCode() <= 20)
                align = Qt::AlignRight;
            p.drawText(m, align | Qt::AlignVCenter | Qt::TextDontClip, f->GetLabel());
        }
    }

    if (shown) {
        p.setPen(kMarkerRed);
        p.setBrush(kBandArea);
        p.drawRect(shown->MarkerRect().adjusted(0, 0, -1, -1));
        p.setPen(Qt::white);
        p.drawText(shown->MarkerRect(), Qt::AlignCenter | Qt::TextDontClip, shown->GetLabel());
        p.drawText(shown->DescriptionRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, shown->GetDescription());
    }
    p.restore();
}

void CFStatic::PaintBypass(QPainter& p)
{
    // The outline depends on the plot's size only; a drag over a bypassed channel paints it
    // at every step.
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

void CFStatic::PostChanged()
{
    const int view = m_view;
    const int band = m_selected;
    QMetaObject::invokeMethod(this, [this, view, band] { emit eqViewChanged(view, band); }, Qt::QueuedConnection);
}

void CFStatic::mouseMoveEvent(QMouseEvent* e)
{
    if (MouseIgnored())
        return;
    {
        // A drag is one step however many moves it takes.
        const EditScope edit(m_sets.State(), this);
        HandleMove(e->position().toPoint());
    }
    if (m_bandChanged) {
        m_bandChanged = false;
        PostChanged();
    }
    UpdateCursor();
}

void CFStatic::HandleMove(QPoint pt)
{
    if (!m_set)
        return;
    EnsureLayout();
    if (m_current && m_current->IsCrossover()) {
        const bool inside = m_current->MarkerRect().contains(pt);
        if (m_current->leftDrag) {
            if (m_current->DragCrossoverTo(pt))
                m_bandChanged = true;
            m_overMarker = inside;
            RepaintFromMouse();
            return;
        }
        if (inside) {
            m_overMarker = true;
            return;
        }
        // Left without a drag: let go of it and look for another marker.
        m_current->hovered = false;
        m_current = nullptr;
        m_overMarker = false;
    } else if (m_current && (m_current->rightDrag || m_current->leftDrag)) {
        const bool inside = m_current->MarkerRect().contains(pt);
        if (inside)
            m_current->hovered = true;
        const bool changed = m_current->rightDrag ? m_current->DragQ(pt.x()) : m_current->DragTo(pt);
        if (changed)
            m_bandChanged = true;
        RepaintFromMouse();
        m_overMarker = inside;
        return;
    } else if (m_current && m_current->MarkerRect().contains(pt)) {
        m_current->hovered = true;
        m_overMarker = true;
        return;
    }
    SearchMarker(pt);
}

void CFStatic::SearchMarker(QPoint pt)
{
    for (int i = 0; i < m_set->GetSize(); ++i) {
        CFilter* f = m_set->GetAt(i);
        if (f->MarkerRect().contains(pt)) {
            m_current = f;
            f->hovered = true;
            m_selected = i;
            m_overMarker = true;
            RepaintFromMouse();
            return;
        }
    }
    m_overMarker = false;
}

void CFStatic::UpdateCursor()
{
    if (m_current && m_overMarker) {
        const int type = m_current->GetType();
        setCursor(type == BandHighShelf || type == FilterHighPass ? Qt::SizeHorCursor : Qt::SizeAllCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void CFStatic::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    EnsureLayout();
    const QPoint pt = e->position().toPoint();
    const bool onMarker = m_current && m_current->hovered && m_current->MarkerRect().contains(pt);
    if (e->button() == Qt::LeftButton) {
        if (onMarker) {
            m_current->BeginDrag(pt);
            m_current->leftDrag = true;
        }
        m_bandChanged = false;
        PostChanged();
    } else if (e->button() == Qt::RightButton) {
        if (onMarker && !m_current->IsCrossover()) {
            m_current->BeginQDrag();
            m_current->BeginDrag(pt);
            m_current->rightDrag = true;
        }
    }
}

void CFStatic::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)
        return;
    const bool dragged = Dragging();
    if (m_current && m_current->hovered) {
        m_current->leftDrag = m_current->rightDrag = false;
        m_current->hovered = false;
        m_overMarker = false;
    }
    if (dragged && !Dragging())
        update(m_plot);
    UpdateCursor();
}

void CFStatic::contextMenuEvent(QContextMenuEvent* e)
{
    if (!m_menuHook) {
        QWidget::contextMenuEvent(e);
        return;
    }
    if (Dragging() || (m_current && m_current->hovered))
        return; // the right button is dragging a band's Q
    QMenu menu(this);
    m_menuHook(*this, menu);
    if (menu.isEmpty()) {
        e->ignore();
        return;
    }
    menu.exec(e->globalPos());
}

} // namespace kelvo
