// What the link does to the window: the transfer window, the strip for a lost
// connection, the status bar while a link opens, and the link remembered once it answers.
#include "app/KelvoDlg.h"

#include "app/ConnectionTexts.h"
#include "app/LinkBanner.h"
#include "app/Settings.h"
#include "app/ShowDlg.h"
#include "ui/pages/SysDlg.h"

namespace kelvo {

void CKelvoDlg::WindowLinkUi::ShowLookup() { w_.show_->ShowLookup(); }
void CKelvoDlg::WindowLinkUi::ShowProgress(int n) { w_.show_->ShowProgress(n); }
void CKelvoDlg::WindowLinkUi::ShowWaiting() { w_.show_->ShowWaiting(); }
void CKelvoDlg::WindowLinkUi::CloseWaiting() { w_.show_->CloseWaiting(); }

void CKelvoDlg::WindowLinkUi::ShowSearchFailed(const std::vector<CandidateReport>& reports)
{
    w_.Message(SearchFailedMessage(w_.ui_, reports));
}

void CKelvoDlg::WindowLinkUi::ShowLinkLost(const LinkId& link, LinkFault why, bool watching)
{
    // A strip, not a box: editing goes on off line and nothing waits for a click.
    w_.banner_->ShowLost(link, why, watching);
    w_.UpdateStatusBar();
}

void CKelvoDlg::WindowLinkUi::LinkOpening(const LinkId& link)
{
    w_.opening_ = link.name;
    w_.UpdateStatusBar();
}

void CKelvoDlg::WindowLinkUi::ReconnectAttempt(const LinkId&, int attempt)
{
    w_.banner_->ShowAttempt(attempt);
}

void CKelvoDlg::WindowLinkUi::LinkAnswered(const LinkId& link)
{
    w_.banner_->Clear();
    w_.UpdateStatusBar();
    if (w_.options_.settings && w_.options_.rememberLink)
        w_.options_.settings->SetLastLink(link);
}

void CKelvoDlg::WindowLinkUi::LinkClosed()
{
    if (w_.st_.CurrentPage == kSystemPage)
        w_.SystemPage().LoadFromImage();
}

} // namespace kelvo
