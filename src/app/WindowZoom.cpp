#include "app/WindowZoom.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace kelvo {

WindowZoom::WindowZoom(QWidget* client, QSize templateSize, QWidget* parent)
    : QWidget(parent), client_(client), template_(templateSize)
{
    setObjectName(QStringLiteral("zoomFrame"));
    // A frame around the pages, not a stop of its own for the keyboard.
    setFocusPolicy(Qt::NoFocus);
    client_->setParent(this);
    client_->setFixedSize(template_);
    tree_ = new zoom::Tree(client_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize WindowZoom::SizeAt(qreal z) const { return zoom::Scaled(QRect(QPoint(0, 0), template_), z).size(); }

qreal WindowZoom::FitZoom(QSize room) const
{
    const qreal z = std::min(room.width() / qreal(template_.width()), room.height() / qreal(template_.height()));
    return std::clamp(z, kMinZoom, 1.0);
}

void WindowZoom::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Place();
}

void WindowZoom::Place()
{
    const QSize room = size();
    qreal z = std::min(room.width() / qreal(template_.width()), room.height() / qreal(template_.height()));
    z = std::max(z, kMinZoom);
    // Exactly the template's size is zoom 1 exactly: the look is then the fixed layout's.
    if (room == template_)
        z = 1.0;
    tree_->SetZoom(z);
    const QSize shown = SizeAt(z);
    client_->setFixedSize(shown);
    client_->move((room.width() - shown.width()) / 2, (room.height() - shown.height()) / 2);
}

void WindowZoom::paintEvent(QPaintEvent*)
{
    // Only the strips beside or below a zoomed layout show.
    if (client_->geometry() == rect())
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0x1d, 0x21, 0x26));
}

} // namespace kelvo
