#pragma once
// The frequency-response view of one band set: grid, red summed curve, a marker per
// band and crossover, the selected band's area and text. Dragging a marker edits the
// band's record; the host page hears of it through a posted eqViewChanged.
#include <QCursor>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "ui/eq/CKTVEQ.h"
#include "ui/eq/EqBandSets.h"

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

    // Paints the plot off screen; a repaint puts this image at the plot's corner.
    const QImage& RenderPlot();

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
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void PaintFrame(QPainter& p);
    // The client area's frame and scale texts, drawn once per size, ratio and plot.
    const QImage& FrameImage();
    // The plot in client coordinates, clipped to it.
    void PaintPlot(QPainter& p);
    bool Dragging() const;
    void PaintBypass(QPainter& p);
    void EnsureLayout();
    void RepaintFromMouse();
    void HandleMove(QPoint pt);
    void SearchMarker(QPoint pt);
    void UpdateCursor();
    void PostChanged();
    bool MouseIgnored() const;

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
    QImage m_frameImage;
    QRect m_frameFor;
    std::array<QRect, 4> m_borderRects{};
    QPainterPath m_bypassPath;
    QSize m_bypassPathFor;
    std::vector<QRect> m_gridRects;
    MenuHook m_menuHook;
};

} // namespace kelvo
