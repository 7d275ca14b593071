#pragma once
// A mouse event sent straight to a widget, as the window system would deliver it there.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace kelvo::test {

inline void Send(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace kelvo::test
