#include "ui/pages/Effect_Dlg.h"

#include "ui/controls/DialogUnits.h"
#include "ui/pages/Echo_Dlg.h"
#include "ui/pages/Rev_Dlg.h"
#include "ui/eq/CFStatic.h"

namespace kelvo {

namespace {
// The sub-pages sit right of the selector buttons, in pixels.
constexpr int kSubPageX = 100;
constexpr int kEffectGroup = 3;
} // namespace

CEffectDlg::CEffectDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent)
    : CPage(st, ui, host, parent), sets_(SharedBandSets(st)), binder_(std::make_unique<PageBinder>(*this, st, ui))
{
    view_ = new CFStatic(*sets_, this, IdCurve);
    view_->setGeometry(du::Rect(6, 176, 706, 164));
    view_->InitPlot();
    view_->LayoutSets(kEffectGroup);
    view_->SelectView(effectSelect_);
    binder_->Register(IdCurve, view_);
    connect(view_, &CFStatic::eqViewChanged, this, &CEffectDlg::OnViewChanged);

    echo_ = new CEchoDlg(st, ui, host, this, view_, effectSelect_);
    rev_ = new CRevDlg(st, ui, host, this, view_);
    for (CPage* sub : {static_cast<CPage*>(echo_), static_cast<CPage*>(rev_)}) {
        sub->move(kSubPageX, 0);
        sub->hide();
    }

    PageBinder& b = *binder_;
    b.Button(IdEchoA, {4, 48}, "回声A", "EchoA");
    b.Button(IdEchoB, {4, 64}, "回声B", "EchoB");
    b.Button(IdReverb, {4, 80}, "混响", "Reverb");
    for (int id : {IdEchoA, IdEchoB, IdReverb})
        b.Get<CBitButton>(id)->SetBitmaps(158, 158, 158, 157, 157, 157);
    b.OnClick(IdEchoA, [this] { SelectEngine(CEchoDlg::kViewEchoA); });
    b.OnClick(IdEchoB, [this] { SelectEngine(CEchoDlg::kViewEchoB); });
    b.OnClick(IdReverb, [this] { SelectEngine(CRevDlg::kViewReverb); });
}

CEffectDlg::~CEffectDlg()
{
    // The sub-pages draw on the curve view; they go before it.
    delete echo_;
    delete rev_;
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void CEffectDlg::LoadFromImage()
{
    const bool reverb = effectSelect_ == CRevDlg::kViewReverb;
    PageBinder& b = *binder_;
    if (reverb) {
        echo_->hide();
        rev_->show();
        rev_->LoadFromImage();
    } else {
        rev_->hide();
        echo_->show();
        echo_->LoadFromImage();
    }
    b.Get<CBitButton>(IdEchoA)->SetChecked(effectSelect_ == CEchoDlg::kViewEchoA);
    b.Get<CBitButton>(IdEchoB)->SetChecked(effectSelect_ == CEchoDlg::kViewEchoB);
    b.Get<CBitButton>(IdReverb)->SetChecked(reverb);
    view_->Redraw(-1, false);
}

void CEffectDlg::SelectEngine(int viewId)
{
    if (viewId == effectSelect_)
        return;
    if (viewId != CEchoDlg::kViewEchoA && viewId != CEchoDlg::kViewEchoB && viewId != CRevDlg::kViewReverb)
        return;
    effectSelect_ = viewId;
    if (viewId != CRevDlg::kViewReverb)
        echo_->SelectEcho(viewId);
    view_->SelectView(viewId);
    LoadFromImage();
}

void CEffectDlg::OnViewChanged(int viewId, int index)
{
    if (viewId == CEchoDlg::kViewEchoA || viewId == CEchoDlg::kViewEchoB)
        echo_->RevealBand(index);
    else if (viewId == CRevDlg::kViewReverb)
        rev_->RevealBand(index);
}

void CEffectDlg::ApplyLanguage()
{
    binder_->ApplyLanguage();
    echo_->ApplyLanguage();
    rev_->ApplyLanguage();
}

void CEffectDlg::ApplyMode()
{
    echo_->ApplyMode();
    rev_->ApplyMode();
}

} // namespace kelvo
