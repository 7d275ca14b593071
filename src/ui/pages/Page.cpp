#include "ui/pages/Page.h"

#include "ui/controls/ConsolePalette.h"

#include <QKeyEvent>

namespace kelvo {

CPage::CPage(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent)
    : QWidget(parent), st_(st), ui_(ui), host_(host)
{
    // A page is a dialog of its own: the dialog face behind its controls, in the console's
    // colours whatever the desktop theme is.
    setAutoFillBackground(true);
    setPalette(ConsolePalette());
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
