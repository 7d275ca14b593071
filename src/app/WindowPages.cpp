// The pages behind the tabs. Building all six up front was most of the start-up time, so
// only the page shown first is built before the window paints; the rest are built after
// the first paint, one per turn of the event loop so that input is never held up for
// long, and any page asked for before its turn is built there and then. A page built late
// takes the current language, mode and values before anyone sees it.
#include "app/KelvoDlg.h"

#include <QEvent>
#include <QTimer>

#include "app/FilterSetCommands.h"
#include "app/Texts.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/Zoom.h"
#include "ui/pages/AccessibleNames.h"

namespace kelvo {

namespace {

// Calls `then` in the turn after the watched widget's first paint: by then the window is on
// screen and the building no longer delays it.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget& watched, std::function<void()> then) : QObject(&watched), then_(std::move(then))
    {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, then_);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> then_;
};

} // namespace

void CKelvoDlg::BuildTabs(QWidget* client)
{
    tabs_ = new CEnTabCtrl(client, dlg::Tabs);
    tabs_->setGeometry(du::Rect(2, 16, 720, 358));
    tabs_->SetBkgndColor(Qt::white);
    tabs_->EnableDraw(CBaseTabCtrl::DrawAll);
    CEnTabCtrl::EnableCustomLook(true, CEnTabCtrl::Flat | CEnTabCtrl::Colour | CEnTabCtrl::Selection |
                                           CEnTabCtrl::Gradient | CEnTabCtrl::BackTabs);
    const UiState chinese{1, 0};
    for (int i = 0; i < kTabCount; ++i)
        tabs_->InsertItem(i, TabName(chinese, i));
    connect(tabs_, &CBaseTabCtrl::selChange, this, [this](int) { ShowPage(tabs_->GetCurSel()); });
    new AfterFirstPaint(*tabs_, [this] { BuildNextPage(); });
}

int CKelvoDlg::SlotOfTab(int tab)
{
    switch (tab) {
    case 0: return kMusicSlot;
    case 1: return kDeqSlot;
    case 2: return kMicSlot;
    case 3: return kEffectSlot;
    case kSystemPage: return kSystemSlot;
    default: return kOutputSlot; // the five output tabs share one page
    }
}

CPage& CKelvoDlg::EnsurePage(int slot)
{
    if (CPage* built = pages_[static_cast<std::size_t>(slot)])
        return *built;
    // A page's constructor asks the window things; none of them may need the page itself.
    Q_ASSERT(building_ < 0);
    building_ = slot;
    CPage* page = nullptr;
    switch (slot) {
    case kMusicSlot: page = new CMusicDlg(st_, ui_, *this, tabs_); break;
    case kDeqSlot: page = new CDeqDlg(st_, ui_, *this, tabs_); break;
    case kMicSlot: page = new CMicDlg(st_, ui_, *this, tabs_); break;
    case kEffectSlot: page = new CEffectDlg(st_, ui_, *this, tabs_); break;
    case kOutputSlot: page = new CMainDlg(st_, ui_, *this, tabs_); break;
    default: page = new CSysDlg(st_, ui_, *this, tabs_); break;
    }
    building_ = -1;
    // In zoom-1 units, as every page's layout is, whatever the zoom when the page is made.
    page->setGeometry(QRect(QPoint(0, 0), zoom::TemplateSize(tabs_)).adjusted(1, 21, -1, -1));
    page->hide();
    pages_[static_cast<std::size_t>(slot)] = page;
    page->ApplyLanguage();
    page->ApplyMode();
    NameControls(*page, ui_);
    page->LoadFromImage();
    AttachFilterSetMenus(*page, [this] { return RoomTools(); }, [this] { RefreshCurrentPage(); });
    return *page;
}

CPage& CKelvoDlg::Page(int tab) { return EnsurePage(SlotOfTab(tab)); }
CMainDlg& CKelvoDlg::OutputPage() { return static_cast<CMainDlg&>(EnsurePage(kOutputSlot)); }
CSysDlg& CKelvoDlg::SystemPage() { return static_cast<CSysDlg&>(EnsurePage(kSystemSlot)); }
CEffectDlg& CKelvoDlg::EffectPage() { return static_cast<CEffectDlg&>(EnsurePage(kEffectSlot)); }

bool CKelvoDlg::PageBuilt(int tab) const { return pages_[static_cast<std::size_t>(SlotOfTab(tab))] != nullptr; }

std::vector<CPage*> CKelvoDlg::BuiltPages() const
{
    std::vector<CPage*> built;
    for (CPage* page : pages_)
        if (page)
            built.push_back(page);
    return built;
}

void CKelvoDlg::BuildNextPage()
{
    for (int slot = 0; slot < kPageSlots; ++slot) {
        if (pages_[static_cast<std::size_t>(slot)])
            continue;
        EnsurePage(slot);
        QTimer::singleShot(0, this, &CKelvoDlg::BuildNextPage);
        return;
    }
    emit pagesBuilt();
}

void CKelvoDlg::ShowPage(int index)
{
    if (index == st_.CurrentPage || index < 0 || index >= kTabCount)
        return;
    st_.CurrentPage = index;
    CPage& shown = Page(index);
    for (CPage* page : BuiltPages())
        page->setVisible(page == &shown);
    if (index >= 4 && index <= 8)
        OutputPage().ShowChannel(index);
    RefreshCurrentPage();
}

void CKelvoDlg::ApplyModeToPages()
{
    for (CPage* page : BuiltPages()) {
        page->ApplyMode();
        NameControls(*page, ui_); // captions follow the mode on some pages
    }
}

} // namespace kelvo
