#pragma once
// The frequency-response view of one band set: grid, red summed curve, a marker per
// band and crossover, the selected band's area and text. Dragging a marker edits the
// band's record; the host page hears of it through a posted eqViewChanged.
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "ui/eq/CKTVEQ.h"
#include "ui/eq/CachedText.h"
#include "ui/eq/EqBandSets.h"
#include "ui/eq/PlotDamage.h"

class QKeyEvent;
class QMenu;

namespace kelvo {

class CFStatic : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGridLines = 30; // 10 Hz .. 30 kHz, 1-2-...-9 per decade

    explicit CFStatic(EqBandSets& sets, QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_id = id; }
    int ControlId() const { return m_id; }

    // Plot rectangle and grid positions from the current client size (also on resize).
    void InitPlot();
    // Gives the plot size to every set the page can show: 0 music, 1 dynamic EQ,
    // 2 microphones, 3 effects, 4..8 all output channels.
    void LayoutSets(int group);
    void SelectView(int viewId);
    // highlightIndex -1 shows the current band, if any.
    void Redraw(int highlightIndex, bool clearCurrent);

    int ViewId() const { return m_view; }
    CKTVEQ* BandSet() const { return m_set; }
    CFilter* CurrentBand() const { return m_current; }
    int SelectedIndex() const { return m_selected; }
    int HighlightIndex() const { return m_highlight; }
    bool PointerOverMarker() const { return m_overMarker; }
    QRect PlotRect() const { return m_plot; }
    const std::array<int, kGridLines>& GridX() const { return m_gridX; }
    // The filter whose area and text the plot shows now (highlight first, else current).
    CFilter* ShownBand() const;
    bool BypassShown() const;

    // Paints the whole plot off screen; a repaint puts this image at the plot's corner.
    const QImage& RenderPlot();
    // The plot as the last paint left it (a paint draws only what changed into it).
    const QImage& PlotImage() const { return m_plotImage; }
    // The arrows on the plot's edges where the sum now leaves the scale.
    std::vector<QRect> RangeArrowRects();
    // Drag moves are taken at most once per this time: the screen's frame.
    qint64 FrameIntervalNs() const;
    // Moves that reached the band set (drag steps taken, hovers): fewer than arrived.
    int AppliedMoves() const { return m_appliedMoves; }
    bool MovePending() const { return m_pendingMove.has_value(); }
    const CachedText& Texts() const { return m_text; }
    // What a step's repaint is worked out from: taken before and after it, StepDamage of
    // the two is the region painted again.
    PlotSnapshot Snapshot();
    // The region a step from before to now repaints: a few boxes covering what changed.
    QRegion StepRegion(const PlotSnapshot& before);

    static QFont LabelFont();

    // Lets the host fill the view's context menu (away from the markers, whose right
    // button drags Q). Without a hook, or with nothing added, the parent's menu shows.
    using MenuHook = std::function<void(CFStatic&, QMenu&)>;
    void SetMenuHook(MenuHook hook) { m_menuHook = std::move(hook); }

signals:
    // Posted: wParam view id, lParam selected band index.
    void eqViewChanged(int viewId, int bandIndex);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void hideEvent(QHideEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void PaintFrame(QPainter& p);
    // The client area's frame and scale texts, drawn once per size, ratio and plot.
    const QImage& FrameImage();
    // Brings the plot image up to date within region (client coordinates).
    void RenderPlotRegion(const QRegion& region);
    // The plot in client coordinates, clipped to region.
    void PaintPlot(QPainter& p, const QRegion& region);
    // What every box of one paint shares, worked out once.
    struct BoxScene {
        CFilter* shown = nullptr;
        QString label, description;
        std::vector<RangeArrow> arrows;
        uchar* bits = nullptr; // the plot image's rows, written directly at a whole ratio
        int ratio = 0;
        QRect descriptionBox; // what the description may paint
        bool bypass = false;
    };
    void PaintPlotBox(QPainter& p, const QRect& box, const BoxScene& scene);
    void PaintUnderSum(QPainter& p, const QRect& box, const BoxScene& scene);
    void PaintSum(QPainter& p, int left, int right);
    bool SumReaches(const QRect& box) const;
    void PaintOverSum(QPainter& p, const QRect& box, const BoxScene& scene);
    bool Dragging() const;
    void PaintBypass(QPainter& p);
    // The device pixels a logical one takes when that is a whole number, else 0.
    int WholeRatio() const;
    void FillStatic(QPainter& p, const BoxScene& scene, const QRect& box);
    void FillInBox(QPainter& p, const BoxScene& scene, const QRect& box, const QRect& r, const QColor& colour);
    void CopyPlotOut(QPainter& p, const QRegion& dirty);
    void EnsureLayout();
    void RepaintFromMouse(const PlotSnapshot& before);
    void TakeSnapshot(PlotSnapshot& into);
    // The range arrows of the sum as it stands (ComputeSum first).
    const std::vector<RangeArrow>& Arrows();
    void ApplyMove(QPoint pt);
    void FlushPendingMove();
    void HandleMove(QPoint pt);
    void SearchMarker(QPoint pt);
    void UpdateCursor();
    void PostChanged();
    bool MouseIgnored() const;
    // Keys on the curve (CFStaticKeys.cpp); false leaves the key to the window.
    bool HandleKey(const QKeyEvent& e);
    void SelectBandByKey(int index);
    bool StepBandByKey(int freqSteps, int gainSteps);
    void DescribeSelectedBand();
    void PlaceLastInTabOrder();

    EqBandSets& m_sets;
    int m_id = 0;
    int m_view = -1;
    CKTVEQ* m_set = nullptr;
    const u8* m_bypass = nullptr; // the shown channel's EqBypass byte, if it has one
    CFilter* m_current = nullptr;
    int m_highlight = -1;
    int m_selected = -1;
    bool m_overMarker = false;
    bool m_bandChanged = false;
    QRect m_plot;
    std::array<int, kGridLines> m_gridX{};
    QImage m_plotImage;
    QRect m_plotImageFor;
    QImage m_frameImage;
    QRect m_frameFor;
    std::array<QRect, 4> m_borderRects{};
    QPainterPath m_bypassPath;
    QSize m_bypassPathFor;
    std::vector<QRect> m_gridRects;
    MenuHook m_menuHook;
    CachedText m_text;
    QTimer m_moveTimer;
    QElapsedTimer m_sinceStep;
    std::optional<QPoint> m_pendingMove;
    int m_appliedMoves = 0;
    uchar* m_plotBits = nullptr; // the plot image's rows while it is painted
    // A step's plot before and after it, kept to be filled again at the next.
    PlotSnapshot m_before;
    PlotSnapshot m_after;
    struct ArrowsKey {
        const CKTVEQ* set = nullptr;
        std::uint64_t sum = 0;
        QRect plot;
        bool operator==(const ArrowsKey&) const = default;
    };
    ArrowsKey m_arrowsFor{nullptr, ~std::uint64_t(0), QRect()};
    std::vector<RangeArrow> m_arrows;
};

} // namespace kelvo
