#pragma once
// Skinned fader: a channel bitmap and a thumb bitmap over an integer range. Tells the
// parent about changes with posted (queued) sliderMoving / sliderMoved signals.
#include <QBasicTimer>
#include <QBitmap>
#include <QPixmap>
#include <QRgb>
#include <QWidget>

class QPainter;

#include <cstdint>

namespace kelvo {

class CBitmapSlider : public QWidget {
    Q_OBJECT
public:
    // Transparent colours are 0x00RRGGBB; this value takes the colour of the bitmap's
    // pixel at (sampleX, sampleY) instead.
    static constexpr QRgb kColourFromPixel = 0xFF000000u;
    static constexpr int kTimerPeriodMs = 50;

    explicit CBitmapSlider(QWidget* parent = nullptr, int controlId = 0);
    ~CBitmapSlider() override;

    void SetControlId(int id) { m_id = id; }
    int ControlId() const { return m_id; }

    // id 0 unloads. The control takes the channel bitmap's size.
    bool LoadChannelBitmaps(int channelId, int activeChannelId, bool transparent,
                            QRgb transparentColour = kColourFromPixel, int sampleX = 0, int sampleY = 0);
    bool LoadThumbBitmaps(int thumbId, int activeThumbId, bool transparent,
                          QRgb transparentColour = kColourFromPixel, int sampleX = 0, int sampleY = 0);

    void SetOrientationVertical(bool vertical);
    bool IsVertical() const { return m_vertical; }
    void SetMargins(int left, int top, int right, int bottom);

    // Puts the position at the minimum.
    void SetRange(int minimum, int maximum, bool redraw = false);
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    void SetPosition(int p);
    int GetPosition() const { return m_pos; }
    // maximum + minimum - v, not clamped: for values that grow upward on a vertical fader.
    void SetReversedPosition(int v);
    int GetReversedPosition() const { return m_max + m_min - m_pos; }
    int PageStep() const { return m_page; }

    // The control's own enabled state (disabled: channel only, no thumb, input ignored).
    void SetEnabled(bool enabled);
    bool IsEnabledSlider() const { return m_enabled; }
    // The numeric edit beside the slider shows it active while the edit has the focus.
    void SetFocusLook(bool on);
    bool FocusLook() const { return m_focusLook; }

    // A value set by an assistive tool: moved like a key press and reported (posted).
    void SetCodeFromOutside(int code);

    bool IsDragging() const { return m_dragging; }
    // Thumb-centre pixel along the axis for a position, and back.
    int PixelFromPosition(int p) const;
    int PositionFromPixel(int e) const;
    // Where the thumb is drawn now (empty when no thumb is loaded).
    QRect ThumbRect() const;

signals:
    // Both are posted: they arrive from the event loop, never inside the call that moved.
    void sliderMoving(int controlId, int position);
    void sliderMoved(int controlId, int position);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void timerEvent(QTimerEvent*) override;
    bool event(QEvent*) override;

private:
    struct Skin {
        QPixmap image;
        QPixmap active;
        bool loaded = false;
        bool hasActive = false;
        bool transparent = false;
        // What the pixmaps were made from, to make them again at another pixel ratio.
        int id = 0;
        int activeId = 0;
        QRgb colour = 0;
        int sx = 0;
        int sy = 0;
        QSize size; // logical pixels
    };
    bool LoadPair(Skin& skin, int id, int activeId, bool transparent, QRgb colour, int sx, int sy);
    // Renders a loaded skin's pixmaps for the given device pixel ratio.
    bool Rasterise(Skin& skin, qreal ratio) const;
    // The skins follow the ratio of the screen the window is on now.
    void FollowPixelRatio();
    // Draws the part of a skin pixmap under the logical rectangle r.
    static void DrawPart(QPainter& p, const QRect& r, const QPixmap& pixmap, QSize logical);
    void PostMoving();
    void PostMoved();
    void TellAssistiveTools();
    void MoveStep(int axisCoord);
    void EndDrag();
    int AxisCoord(const QPointF& p) const;
    int Length() const;
    int ThumbLength() const;
    int MarginStart() const;
    int MarginEnd() const;

    int m_id = 0;
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_shownPos = -1000000; // the position the last paint drew
    int m_page = 20;
    int m_width = 0;
    int m_height = 0;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_marginLeft = 0;
    int m_marginTop = 0;
    int m_marginRight = 0;
    int m_marginBottom = 0;
    bool m_vertical = false;
    Skin m_channel;
    Skin m_thumb;
    bool m_enabled = true;
    bool m_dragging = false;
    int m_dragOffset = 0;
    bool m_moved = false;
    bool m_focusLook = false;
    std::int16_t m_wheel = 0;
    QBasicTimer m_timer;
    qreal m_ratio = 1.0; // the device pixel ratio the skins are rendered for
};

} // namespace kelvo
