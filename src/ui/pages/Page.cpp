#include "ui/pages/Page.h"

namespace kelvo {

CPage::CPage(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent)
    : QWidget(parent), st_(st), ui_(ui), host_(host)
{
}

void CMainDlg::ShowChannel(int tab)
{
    if (tab >= 4 && tab <= 8)
        channelTab_ = tab;
}

} // namespace kelvo
