#include "ui/pages/Page.h"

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

} // namespace kelvo
