#include "ui/controls/CBitButton.h"

#include "ui/controls/Emboss.h"
#include "ui/controls/Skins.h"
#include "ui/controls/Zoom.h"

#include <QMouseEvent>
#include <QPainter>

namespace kelvo {

CBitButton::CBitButton(QWidget* parent, int controlId) : QAbstractButton(parent), m_id(controlId)
{
    m_textColours.fill(QColor(Qt::black));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab and pressed with Space, like any button.
    setFocusPolicy(Qt::StrongFocus);
    zoom::SetPaintsZoomed(this);
}

void CBitButton::SetBitmaps(int normal, int hover, int pressed, int checkedNormal, int checkedHover,
                            int checkedPressed)
{
    m_bitmaps = {normal, hover, pressed, checkedNormal ? checkedNormal : normal,
                 checkedHover ? checkedHover : hover, checkedPressed ? checkedPressed : pressed};
    UpdateToggle();
    FitToBitmap();
    update();
}

void CBitButton::UpdateToggle()
{
    // A button that looks different when checked is a toggle: it says so to screen readers,
    // with its state. Clicking still leaves the state to the owner (nextCheckState).
    bool toggle = false;
    for (int i = 0; i < 3; ++i)
        toggle = toggle || m_bitmaps[i] != m_bitmaps[i + 3] || m_textColours[i] != m_textColours[i + 3];
    setCheckable(toggle);
    if (toggle)
        QAbstractButton::setChecked(m_checked);
}

void CBitButton::nextCheckState() {}

void CBitButton::SetDisabledBitmaps(int unchecked, int checked)
{
    m_disabledBitmaps = {unchecked, checked};
    FitToBitmap();
    update();
}

void CBitButton::SetTextColours(QColor normal, QColor hover, QColor pressed, QColor checkedNormal,
                                QColor checkedHover, QColor checkedPressed)
{
    m_textColours = {normal, hover, pressed, checkedNormal, checkedHover, checkedPressed};
    UpdateToggle();
    update();
}

void CBitButton::SetGreyDisabledText(bool grey)
{
    m_greyText = grey;
    update();
}

void CBitButton::SetHandCursor(bool hand)
{
    if (hand)
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void CBitButton::SetChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    if (isCheckable())
        QAbstractButton::setChecked(checked);
    FitToBitmap();
    update();
}

int CBitButton::StateIndex() const
{
    if (m_hover && m_pressed)
        return Pressed;
    return m_hover ? Hover : Normal;
}

int CBitButton::CurrentBitmap() const
{
    if (!isEnabled())
        return m_disabledBitmaps[m_checked ? 1 : 0];
    return m_bitmaps[static_cast<std::size_t>(StateIndex() + (m_checked ? 3 : 0))];
}

QColor CBitButton::CurrentTextColour() const
{
    if (!isEnabled())
        return m_greyText ? QColor::fromRgb(kDisabledText) : palette().color(QPalette::Dark);
    return m_textColours[static_cast<std::size_t>(StateIndex() + (m_checked ? 3 : 0))];
}

void CBitButton::FitToBitmap()
{
    // In zoom-1 pixels, as the skin's size is; a zoomed window shows it larger or smaller.
    const QSize skin = skins::Size(CurrentBitmap());
    if (!skin.isEmpty() && skin != zoom::TemplateSize(this))
        resize(skin);
}

QSize CBitButton::sizeHint() const
{
    const QSize skin = skins::Size(CurrentBitmap());
    return skin.isEmpty() ? QSize(75, 23) : skin;
}

void CBitButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap pix = skins::Pixmap(CurrentBitmap(), devicePixelRatioF() * zoom::Of(this));
    const QRect r = zoom::Begin(p, this);
    if (pix.isNull())
        p.fillRect(r, palette().color(QPalette::Button));
    else
        p.drawPixmap(r, pix);
    if (text().isEmpty())
        return;
    p.setFont(font());
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    if (!isEnabled() && !m_greyText) {
        textfmt::DrawEmbossed(p, r, flags, text(), palette());
        return;
    }
    p.setPen(CurrentTextColour());
    p.drawText(r, flags, text());
}

void CBitButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_hover) {
        m_hover = true;
        FitToBitmap();
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CBitButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    FitToBitmap();
    update();
    QAbstractButton::leaveEvent(event);
}

void CBitButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_hover = rect().contains(event->position().toPoint());
        FitToBitmap();
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

void CBitButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = false;
        FitToBitmap();
        update();
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void CBitButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        FitToBitmap();
        update();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace kelvo
