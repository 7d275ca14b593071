#include "ui/pages/Rev_Dlg.h"

#include "model/ControlLimits.h"

namespace kelvo {

CRevDlg::CRevDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent, CFStatic* view)
    : CEffectEngineDlg(st, ui, host, parent, view, kViewReverb)
{
    BuildCommon<ReverbBlock>({{1402, 1403, 1404, 1405},
                              3528, IdWetValue, IdWetSlider, {372, 8}, {437, 8}, {372, 22}, "混响音量",
                              "Reverb Wet Volume", IdWetPhase, {482, 20},
                              1232, IdDryValue, IdDrySlider, {373, 36}, {438, 36}, {373, 50}, "混响直达声",
                              "Reverb Dry Volume", IdDryPhase, {484, 47},
                              IdHpfCaption, IdHpfType, IdHpfFreq, IdHpfSlider, "高通", "HPF",
                              IdLpfCaption, IdLpfType, IdLpfFreq, IdLpfSlider, "低通", "LPF",
                              IdEqReset, IdEqPass},
                             [this] { return &Reverb(); });

    DeviceState& s = state();
    PageBinder& b = *binder_;
    b.Row({3544, {513, 8}, "混响预延时", "Reverb PreDelay", IdPreDelaySlider, {513, 22}, IdPreDelayValue, {578, 8},
           limit::ReverbPreDelay.Positions(), ValueFormat{CEditStatic::ModeInteger, 2, 0, 0, 0, "ms"}},
          ScaledWord(s, [this] { return &Reverb().PreDelay; }, limit::ReverbPreDelay.step));
    b.Row({3547, {513, 36}, "混响时间", "Reverb Time", IdTimeSlider, {513, 50}, IdTimeValue, {578, 36},
           limit::ReverbTime.Positions(), ValueFormat{CEditStatic::ModeInteger, 50, 0, 0, 0, "ms"}},
          ScaledWord(s, [this] { return &Reverb().Time; }, limit::ReverbTime.step));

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
