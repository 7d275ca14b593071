#include "ui/pages/Rev_Dlg.h"

#include "model/ControlLimits.h"

namespace kelvo {

CRevDlg::CRevDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent, CFStatic* view)
    : CEffectEngineDlg(st, ui, host, parent, view, kViewReverb)
{
    BuildCommon<ReverbBlock>({{1402, 1403, 1404, 1405},
                              3528, IdWetValue, IdWetSlider, {372, 8}, {437, 8}, {372, 22}, IdWetPhase, {482, 20},
                              1232, IdDryValue, IdDrySlider, {373, 36}, {438, 36}, {373, 50}, IdDryPhase, {484, 47},
                              IdHpfCaption, IdHpfType, IdHpfFreq, IdHpfSlider,
                              IdLpfCaption, IdLpfType, IdLpfFreq, IdLpfSlider,
                              IdEqReset, IdEqPass},
                             [this] { return &Reverb(); });

    PageBinder& b = *binder_;
    b.Row("{c}.PreDelay", {3544, {513, 8}, IdPreDelaySlider, {513, 22}, IdPreDelayValue, {578, 8}});
    b.Row("{c}.Time", {3547, {513, 36}, IdTimeSlider, {513, 50}, IdTimeValue, {578, 36}});

    ApplyLanguage();
}

void CRevDlg::LoadFromImage()
{
    LoadCommon();
}

void CRevDlg::ApplyLanguage()
{
    binder_->ApplyLanguage();
}

void CRevDlg::ApplyMode()
{
    binder_->SetEnabled({IdDrySlider, IdDryValue}, ui().FullMode != 0);
}

} // namespace kelvo
