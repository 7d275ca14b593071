#include "ui/controls/CBitmapSlider.h"

#include "ui/controls/AccessibleControls.h"
#include "ui/controls/Skins.h"
#include "ui/controls/Zoom.h"

#include <QAccessible>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace kelvo {
namespace {

// The pixels of the transparent colour become fully transparent. (sx, sy) is in logical
// pixels of a skin rendered at the source's device pixel ratio.
QPixmap WithTransparency(const QPixmap& source, QRgb colour, int sx, int sy)
{
    const qreal ratio = source.devicePixelRatio();
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    sx = static_cast<int>(sx * ratio);
    sy = static_cast<int>(sy * ratio);
    QRgb key;
    bool fullCompare = false;
    if (colour == CBitmapSlider::kColourFromPixel) {
        if (!image.rect().contains(sx, sy))
            return source;
        key = image.pixel(sx, sy);
        fullCompare = true;
    } else {
        key = qRgb(qRed(colour), qGreen(colour), qBlue(colour));
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const bool match = fullCompare ? px == key : (qAlpha(px) == 255 && (px & 0xFFFFFFu) == (key & 0xFFFFFFu));
            if (match)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    QPixmap out = QPixmap::fromImage(image);
    out.setDevicePixelRatio(ratio);
    return out;
}

} // namespace

CBitmapSlider::CBitmapSlider(QWidget* parent, int controlId) : QWidget(parent), m_id(controlId)
{
    InstallAccessibleControls();
    setFocusPolicy(Qt::StrongFocus);
}

void CBitmapSlider::SetCodeFromOutside(int code)
{
    if (m_vertical)
        SetReversedPosition(code);
    else
        SetPosition(code);
    PostMoved();
}

CBitmapSlider::~CBitmapSlider() = default;

bool CBitmapSlider::LoadPair(Skin& skin, int id, int activeId, bool transparent, QRgb colour, int sx, int sy)
{
    skin = Skin{};
    if (id == 0)
        return true;
    Skin made;
    made.id = id;
    made.activeId = activeId;
    made.transparent = transparent;
    made.colour = colour;
    made.sx = sx;
    made.sy = sy;
    made.size = skins::Size(id);
    if (made.size.isEmpty())
        return false;
    if (activeId != 0 && skins::Size(activeId) != made.size)
        return false;
    m_ratio = devicePixelRatioF() * zoom::Of(this);
    if (!Rasterise(made, m_ratio))
        return false;
    made.loaded = true;
    skin = made;
    return true;
}

bool CBitmapSlider::Rasterise(Skin& skin, qreal ratio) const
{
    QPixmap image = skins::Pixmap(skin.id, ratio);
    if (image.isNull())
        return false;
    QPixmap active;
    if (skin.activeId != 0) {
        active = skins::Pixmap(skin.activeId, ratio);
        if (active.isNull())
            return false;
    }
    if (skin.transparent) {
        image = WithTransparency(image, skin.colour, skin.sx, skin.sy);
        if (!active.isNull())
            active = WithTransparency(active, skin.colour, skin.sx, skin.sy);
    }
    skin.image = image;
    skin.active = active;
    skin.hasActive = !active.isNull();
    return true;
}

void CBitmapSlider::FollowPixelRatio()
{
    // A zoomed window draws the skins larger: rendered for the pixels they cover.
    const qreal ratio = devicePixelRatioF() * zoom::Of(this);
    if (qFuzzyCompare(ratio, m_ratio))
        return;
    m_ratio = ratio;
    for (Skin* skin : {&m_channel, &m_thumb}) {
        if (skin->loaded)
            Rasterise(*skin, ratio);
    }
}

bool CBitmapSlider::event(QEvent* event)
{
    // Moved to a screen of another pixel ratio: draw again, sharp at the new one.
    if (event->type() == QEvent::ScreenChangeInternal)
        update();
    return QWidget::event(event);
}

bool CBitmapSlider::LoadChannelBitmaps(int channelId, int activeChannelId, bool transparent,
                                       QRgb transparentColour, int sampleX, int sampleY)
{
    if (!LoadPair(m_channel, channelId, activeChannelId, transparent, transparentColour, sampleX, sampleY))
        return false;
    if (m_channel.loaded) {
        m_width = m_channel.size.width();
        m_height = m_channel.size.height();
        setFixedSize(m_width, m_height);
    }
    update();
    return true;
}

bool CBitmapSlider::LoadThumbBitmaps(int thumbId, int activeThumbId, bool transparent,
                                     QRgb transparentColour, int sampleX, int sampleY)
{
    if (!LoadPair(m_thumb, thumbId, activeThumbId, transparent, transparentColour, sampleX, sampleY))
        return false;
    if (!m_channel.loaded) {
        m_width = zoom::TemplateSize(this).width();
        m_height = zoom::TemplateSize(this).height();
    }
    m_thumbWidth = m_thumb.loaded ? m_thumb.size.width() : 0;
    m_thumbHeight = m_thumb.loaded ? m_thumb.size.height() : 0;
    if (m_thumb.loaded && (m_thumbWidth > m_width || m_thumbHeight > m_height)) {
        m_thumb = Skin{};
        m_thumbWidth = m_thumbHeight = 0;
        return false;
    }
    update();
    return true;
}

void CBitmapSlider::SetOrientationVertical(bool vertical)
{
    m_vertical = vertical;
    update();
}

void CBitmapSlider::SetMargins(int left, int top, int right, int bottom)
{
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
    update();
}

void CBitmapSlider::SetRange(int minimum, int maximum, bool redraw)
{
    m_min = minimum;
    m_max = maximum;
    m_pos = minimum;
    if (redraw)
        update();
}

// A strip is refreshed at every step of a curve drag: a fader whose thumb stays where it
// was last drawn is not drawn again.
void CBitmapSlider::SetPosition(int p)
{
    const int pos = std::max(std::min(p, m_max), m_min);
    if (pos == m_pos && pos == m_shownPos)
        return;
    m_pos = pos;
    update();
    TellAssistiveTools();
}

void CBitmapSlider::SetReversedPosition(int v)
{
    const int pos = m_max + m_min - v;
    if (pos == m_pos && pos == m_shownPos)
        return;
    m_pos = pos;
    update();
    TellAssistiveTools();
}

void CBitmapSlider::TellAssistiveTools()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, m_vertical ? GetReversedPosition() : m_pos);
    QAccessible::updateAccessibility(&event);
}

void CBitmapSlider::SetEnabled(bool enabled)
{
    if (!enabled && m_dragging)
        EndDrag();
    if (!enabled)
        m_timer.stop();
    m_enabled = enabled;
    update();
}

void CBitmapSlider::SetFocusLook(bool on)
{
    if (on == m_focusLook)
        return;
    m_focusLook = on;
    update();
}

int CBitmapSlider::Length() const
{
    if (!m_channel.loaded) {
        const QSize size = zoom::TemplateSize(this);
        return m_vertical ? size.height() : size.width();
    }
    return m_vertical ? m_height : m_width;
}

int CBitmapSlider::ThumbLength() const { return m_vertical ? m_thumbHeight : m_thumbWidth; }
int CBitmapSlider::MarginStart() const { return m_vertical ? m_marginTop : m_marginLeft; }
int CBitmapSlider::MarginEnd() const { return m_vertical ? m_marginBottom : m_marginRight; }

int CBitmapSlider::AxisCoord(const QPointF& pixels) const
{
    // Positions are worked out at zoom 1, where the skins' sizes hold.
    const QPointF p = zoom::ToTemplate(this, pixels);
    return m_vertical ? static_cast<int>(p.y()) : static_cast<int>(p.x());
}

int CBitmapSlider::PixelFromPosition(int p) const
{
    const int start = MarginStart() + ThumbLength() / 2;
    if (m_max == m_min)
        return start; // an empty range pins the thumb to the start
    const int travel = Length() - MarginStart() - MarginEnd() - ThumbLength();
    return start + static_cast<int>(travel * (static_cast<double>(p - m_min) / (m_max - m_min)));
}

int CBitmapSlider::PositionFromPixel(int e) const
{
    const int travel = Length() - MarginStart() - MarginEnd() - ThumbLength();
    if (travel <= 0 || m_max == m_min)
        return m_min;
    const double ratio = static_cast<double>(e - MarginStart() - ThumbLength() / 2) / travel;
    return static_cast<int>(m_min + ratio * (m_max - m_min));
}

QRect CBitmapSlider::ThumbRect() const
{
    if (!m_thumb.loaded)
        return {};
    const int c = PixelFromPosition(m_pos);
    if (m_vertical)
        return QRect(m_marginLeft, c - m_thumbHeight / 2, m_thumbWidth, m_thumbHeight);
    return QRect(c - m_thumbWidth / 2, m_marginTop, m_thumbWidth, m_thumbHeight);
}

void CBitmapSlider::PostMoving()
{
    QMetaObject::invokeMethod(
        this, [this, id = m_id, p = m_pos] { emit sliderMoving(id, p); }, Qt::QueuedConnection);
}

void CBitmapSlider::PostMoved()
{
    QMetaObject::invokeMethod(
        this, [this, id = m_id, p = m_pos] { emit sliderMoved(id, p); }, Qt::QueuedConnection);
}

void CBitmapSlider::EndDrag()
{
    m_dragging = false;
    m_moved = false;
    m_timer.stop();
    if (mouseGrabber() == this)
        releaseMouse();
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_enabled) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    const int e = AxisCoord(event->position());
    const int centre = PixelFromPosition(m_pos);
    if (std::abs(e - centre) <= ThumbLength() / 2) {
        // On the thumb: the drag keeps the grip point under the pointer; nothing moves yet.
        m_dragOffset = e - centre;
    } else {
        // On the channel: one unit toward the pointer, no drag.
        m_dragOffset = 0;
        SetPosition(PositionFromPixel(e) < m_pos ? m_pos - 1 : m_pos + 1);
        m_moved = true;
        m_dragging = false;
    }
    m_timer.start(kTimerPeriodMs, this);
    update();
}

void CBitmapSlider::MoveStep(int axisCoord)
{
    const int lo = MarginStart() + ThumbLength() / 2;
    const int hi = std::max(lo, Length() - MarginEnd() - ThumbLength() / 2);
    const int target = std::clamp(axisCoord - m_dragOffset, lo, hi);
    int next = m_pos;
    if (target == lo)
        next = m_min;
    else if (target != PixelFromPosition(m_pos))
        next = PositionFromPixel(target);
    const int before = m_pos;
    SetPosition(next);
    if (m_pos != before)
        m_moved = true;
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && m_enabled)
        MoveStep(AxisCoord(event->position()));
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_enabled)
        return;
    if (m_dragging)
        PostMoved();
    // A change that no tick reported yet stays unreported: a click on the channel
    // released at once tells the parent nothing.
    m_dragging = false;
    m_moved = false;
    m_timer.stop();
    update();
}

void CBitmapSlider::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    if (m_moved) {
        PostMoving();
        m_moved = false;
    }
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event)
{
    if (!m_enabled) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageUp: SetPosition(m_pos - m_page); break;
    case Qt::Key_PageDown: SetPosition(m_pos + m_page); break;
    case Qt::Key_End: SetPosition(m_max); break;
    case Qt::Key_Home: SetPosition(m_min); break;
    case Qt::Key_Up: SetPosition(m_vertical ? m_pos - 1 : m_pos + 1); break;
    case Qt::Key_Down: SetPosition(m_vertical ? m_pos + 1 : m_pos - 1); break;
    case Qt::Key_Left:
    case Qt::Key_Right: break; // reported, never moved
    default: QWidget::keyPressEvent(event); return;
    }
    PostMoved();
    event->accept();
}

void CBitmapSlider::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!m_enabled)
        return; // a disabled control must not change its parameter
    const QPoint d = event->angleDelta();
    const int delta = d.y() != 0 ? d.y() : d.x();
    m_wheel = static_cast<std::int16_t>(std::clamp(m_wheel + delta, -120, 120));
    bool stepped = false;
    if (m_wheel == 120 || m_wheel == -120) {
        const int dir = m_wheel > 0 ? 1 : -1;
        SetPosition(m_vertical ? m_pos - dir : m_pos + dir);
        m_wheel = 0;
        stepped = true;
    }
    if (stepped || m_vertical)
        PostMoved();
}

void CBitmapSlider::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_focusLook = true;
    update();
}

void CBitmapSlider::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_focusLook = false;
    update();
}

void CBitmapSlider::DrawPart(QPainter& p, const QRect& r, const QPixmap& pixmap, QSize logical)
{
    // The source rectangle is in the pixmap's device pixels.
    const qreal fx = logical.width() > 0 ? pixmap.width() / qreal(logical.width()) : 1.0;
    const qreal fy = logical.height() > 0 ? pixmap.height() / qreal(logical.height()) : 1.0;
    p.drawPixmap(QRectF(r), pixmap, QRectF(r.x() * fx, r.y() * fy, r.width() * fx, r.height() * fy));
}

void CBitmapSlider::paintEvent(QPaintEvent*)
{
    FollowPixelRatio();
    QPainter p(this);
    zoom::Begin(p, this);
    m_shownPos = m_pos;
    const int c = PixelFromPosition(m_pos);
    if (m_channel.loaded) {
        const QRect whole(QPoint(0, 0), m_channel.size);
        if (!m_channel.hasActive || !m_enabled) {
            p.drawPixmap(whole, m_channel.image);
        } else {
            // The active bitmap fills the channel from its start up to the thumb.
            const QRect before = m_vertical ? QRect(0, 0, m_width, c) : QRect(0, 0, c, m_height);
            const QRect after = m_vertical ? QRect(0, c, m_width, m_height - c)
                                           : QRect(c, 0, m_width - c, m_height);
            DrawPart(p, before, m_channel.active, m_channel.size);
            DrawPart(p, after, m_channel.image, m_channel.size);
        }
    }
    if (m_thumb.loaded && m_enabled) {
        const bool active = m_thumb.hasActive && (m_dragging || m_focusLook);
        p.drawPixmap(ThumbRect(), active ? m_thumb.active : m_thumb.image);
    }
}

} // namespace kelvo
