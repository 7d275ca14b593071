#include "ui/pages/Page.h"

#include <QKeyEvent>

namespace kelvo {

CPage::CPage(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent)
    : QWidget(parent), st_(st), ui_(ui), host_(host)
{
    // A page is a dialog of its own: the dialog face behind its controls.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    setPalette(pal);
}

bool TakeEnterAndEscape(QWidget& w, QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        w.setFocus();
        event->accept();
        return true;
    default:
        return false;
    }
}

void CPage::keyPressEvent(QKeyEvent* event)
{
    if (!TakeEnterAndEscape(*this, event))
        QWidget::keyPressEvent(event);
}

} // namespace kelvo
