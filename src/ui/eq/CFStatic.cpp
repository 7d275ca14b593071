#include "ui/eq/CFStatic.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <cmath>

#include "dsp/ChannelCurve.h"
#include "model/EditRecorder.h"
#include "ui/eq/AccessibleCurve.h"
#include "ui/eq/EqGeometry.h"

namespace kelvo {

namespace {

constexpr std::array<double, CFStatic::kGridLines> kGridHz = {
    10, 20, 30, 40, 50, 60, 70, 80, 90,
    100, 200, 300, 400, 500, 600, 700, 800, 900,
    1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000,
    10000, 20000, 30000,
};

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

bool IsOutputView(int view) { return view >= kFirstOutputView && view < kFirstOutputView + kOutputChannels; }

} // namespace

CFStatic::CFStatic(EqBandSets& sets, QWidget* parent, int controlId)
    : QWidget(parent), m_sets(sets), m_id(controlId), m_text(LabelFont())
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus); // the bands move by keys too
    InstallAccessibleCurve();
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_moveTimer.setSingleShot(true);
    m_moveTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_moveTimer, &QTimer::timeout, this, &CFStatic::FlushPendingMove);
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
    // A move still waiting belongs to the drag of the channel shown until now.
    m_pendingMove.reset();
    m_moveTimer.stop();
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

void CFStatic::RepaintFromMouse(const PlotSnapshot& before)
{
    // A mouse repaint drops the page's highlight; only what the step changed is painted.
    const bool wasFull = m_highlight >= 0;
    m_highlight = -1;
    if (wasFull) {
        update(m_plot);
        return;
    }
    update(StepRegion(before));
}

QRegion CFStatic::StepRegion(const PlotSnapshot& before)
{
    TakeSnapshot(m_after);
    const std::vector<QRect> pieces = StepDamageRects(before, m_after, m_plot);
    const std::vector<QRect> cover = CoverRects(pieces, m_plot);
    qint64 area = 0;
    for (const QRect& r : cover)
        area += qint64(r.width()) * r.height();
    // A few boxes within a fifth of the plot are the cheapest to paint and flush; a step that
    // changes more sends its exact pieces instead, so the screen takes no more than changed
    // (the paint still draws them box by box).
    return UniteRects(area * 5 <= qint64(m_plot.width()) * m_plot.height() ? cover : pieces);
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

bool CFStatic::Dragging() const { return m_current && (m_current->leftDrag || m_current->rightDrag); }

void CFStatic::PostChanged()
{
    const int view = m_view;
    const int band = m_selected;
    QMetaObject::invokeMethod(this, [this, view, band] { emit eqViewChanged(view, band); }, Qt::QueuedConnection);
}

qint64 CFStatic::FrameIntervalNs() const
{
    const QScreen* s = screen();
    const qreal hz = s ? s->refreshRate() : 0.0;
    return static_cast<qint64>(1e9 / (hz >= 20.0 && hz <= 1000.0 ? hz : 60.0));
}

// While a marker is dragged, moves are taken at most once a display frame: the first at
// once, the ones after it within the frame as the last of them when the frame is over, and
// whatever is still waiting when the button comes up (or goes down) before that.
void CFStatic::mouseMoveEvent(QMouseEvent* e)
{
    if (MouseIgnored())
        return;
    const QPoint pt = e->position().toPoint();
    if (!Dragging()) {
        ApplyMove(pt);
        return;
    }
    m_pendingMove = pt;
    const qint64 interval = FrameIntervalNs();
    const qint64 since = m_sinceStep.isValid() ? m_sinceStep.nsecsElapsed() : interval;
    if (since >= interval) {
        FlushPendingMove();
    } else if (!m_moveTimer.isActive()) {
        m_moveTimer.start(static_cast<int>((interval - since + 999999) / 1000000));
    }
}

void CFStatic::FlushPendingMove()
{
    m_moveTimer.stop();
    if (!m_pendingMove)
        return;
    const QPoint pt = *m_pendingMove;
    m_pendingMove.reset();
    m_sinceStep.start();
    ApplyMove(pt);
}

void CFStatic::ApplyMove(QPoint pt)
{
    ++m_appliedMoves;
    {
        // A drag is one step however many moves it takes.
        const EditScope edit(m_sets.State(), this);
        HandleMove(pt);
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
            TakeSnapshot(m_before);
            if (m_current->DragCrossoverTo(pt))
                m_bandChanged = true;
            m_overMarker = inside;
            RepaintFromMouse(m_before);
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
        TakeSnapshot(m_before);
        const bool changed = m_current->rightDrag ? m_current->DragQ(pt.x()) : m_current->DragTo(pt);
        if (changed)
            m_bandChanged = true;
        RepaintFromMouse(m_before);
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
            TakeSnapshot(m_before);
            m_current = f;
            f->hovered = true;
            m_selected = i;
            m_overMarker = true;
            RepaintFromMouse(m_before);
            return;
        }
    }
    m_overMarker = false;
}

void CFStatic::UpdateCursor()
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (m_current && m_overMarker) {
        const int type = m_current->GetType();
        shape = type == BandHighShelf || type == FilterHighPass ? Qt::SizeHorCursor : Qt::SizeAllCursor;
    }
    // Every move comes here; setting the same cursor again is a request to the window system.
    if (cursor().shape() != shape)
        setCursor(shape);
}

void CFStatic::mousePressEvent(QMouseEvent* e)
{
    FlushPendingMove();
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
    // The last position of the drag is taken (and drawn) before the drag ends.
    FlushPendingMove();
    if (m_current && m_current->hovered) {
        m_current->leftDrag = m_current->rightDrag = false;
        m_current->hovered = false;
        m_overMarker = false;
    }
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
