#include "ui/controls/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace kelvo {

FocusRing::FocusRing(QWidget& window) : QWidget(&window), window_(window)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

void FocusRing::Follow(QWidget* now)
{
    if (target_)
        target_->removeEventFilter(this);
    target_ = nullptr;
    if (!now || now == &window_ || now->window() != &window_ || !now->parentWidget()) {
        // Stays the window's, out of sight, until a control of it has the focus again.
        hide();
        return;
    }
    target_ = now;
    target_->installEventFilter(this);
    Place();
}

void FocusRing::Place()
{
    if (!target_ || !target_->isVisible()) {
        hide();
        return;
    }
    // The ring lies just outside the control, never over what it shows.
    const int pad = kWidth + 1;
    // A child of the window for good, over everything in it, placed in its coordinates.
    setGeometry(QRect(target_->mapTo(&window_, QPoint(0, 0)), target_->size()).adjusted(-pad, -pad, pad, pad));
    show();
    raise();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            Place();
            break;
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // At least kWidth device pixels at any scale: a fractional scale rounds up.
    const qreal ratio = devicePixelRatioF();
    const qreal width = std::ceil(kWidth * std::max<qreal>(ratio, 1.0)) / ratio;
    QPen pen(window_.palette().color(QPalette::Active, QPalette::Highlight), width);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.drawRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

} // namespace kelvo
