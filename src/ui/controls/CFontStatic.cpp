#include "ui/controls/CFontStatic.h"
#include "ui/controls/Zoom.h"

#include "ui/controls/AccessibleControls.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace kelvo {

CFontStatic::CFontStatic(QWidget* parent, int controlId) : QWidget(parent), m_id(controlId)
{
    InstallAccessibleControls();
    setFont(CaptionFont());
}

QFont CFontStatic::CaptionFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(12); // a 14-pixel cell
    f.setWeight(QFont::Normal);
    return f;
}

void CFontStatic::SetTextColour(QColor colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void CFontStatic::SetBackgroundColour(QColor colour)
{
    m_fill = colour;
    update();
}

void CFontStatic::SetText(const QString& text)
{
    m_text = text;
    update();
}

void CFontStatic::SetAlignment(Align align)
{
    m_align = align;
    update();
}

QSize CFontStatic::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 2, fm.height()};
}

void CFontStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = zoom::Begin(p, this);
    if (m_fill.isValid())
        p.fillRect(r, m_fill);
    p.setFont(font());
    p.setPen(m_colour);
    int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    flags |= m_align == Align::Left ? Qt::AlignLeft : m_align == Align::Right ? Qt::AlignRight : Qt::AlignHCenter;
    p.drawText(r, flags, m_text);
}

void CFontStatic::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_id);
    QWidget::mouseReleaseEvent(event);
}

} // namespace kelvo
