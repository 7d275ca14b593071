#pragma once
// The reverb sub-page of the effect page: the reverb engine's EQ, crossovers, wet and
// dry levels with their phases, pre-delay and reverb time.
#include "ui/pages/Echo_Dlg.h"

namespace kelvo {

class CRevDlg : public CEffectEngineDlg {
    Q_OBJECT
public:
    enum : int {
        IdWetValue = 3529,
        IdWetSlider = 3622,
        IdWetPhase = 3531,
        IdDryValue = 3533,
        IdDrySlider = 3623,
        IdDryPhase = 3534,
        IdHpfCaption = 3536,
        IdHpfType = 3537,
        IdHpfFreq = 3538,
        IdHpfSlider = 3620,
        IdLpfCaption = 3540,
        IdLpfType = 3541,
        IdLpfFreq = 3542,
        IdLpfSlider = 3621,
        IdPreDelayValue = 3545,
        IdPreDelaySlider = 3624,
        IdTimeValue = 3548,
        IdTimeSlider = 3625,
        IdEqReset = 1066,
        IdEqPass = 1067,
    };
    static constexpr int kViewReverb = 6;

    CRevDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent, CFStatic* view);

    void LoadFromImage() override;
    void ApplyLanguage() override;
    void ApplyMode() override;

private:
    ReverbBlock& Reverb() { return state().Image.Reverb; }
};

} // namespace kelvo
