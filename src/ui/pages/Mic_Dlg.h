#pragma once
// The microphone page: 20-band EQ, crossovers, level, feedback suppressor, noise gate,
// compressor and exciters of the selected microphone, over its curve view.
#include <memory>

#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"
#include "ui/pages/StripWindow.h"

namespace kelvo {

class CFStatic;
class CFilter;

class CMicDlg : public CPage {
    Q_OBJECT
public:
    enum : int {
        IdTrackbar = 3000,
        IdSync = 1064,
        IdMic1 = 1065,
        IdMic2 = 1066,
        IdEqReset = 1067,
        IdEqBypass = 1068,
        IdCurve = 1295,
        IdHpfType = 3025,
        IdHpfFreq = 3031,
        IdHpfSlider = 3001,
        IdLpfType = 3024,
        IdLpfFreq = 3030,
        IdLpfSlider = 3002,
        IdLevel = 3003,
        IdLevelValue = 3045,
        IdFeedback = 1053,
        IdGateThreshold = 3004,
        IdGateThresholdValue = 3049,
        IdGateAttack = 3005,
        IdGateAttackValue = 3051,
        IdGateRelease = 3006,
        IdGateReleaseValue = 3053,
        IdCompThreshold = 3007,
        IdCompThresholdValue = 3056,
        IdCompAttack = 3008,
        IdCompAttackValue = 3058,
        IdCompRelease = 3009,
        IdCompReleaseValue = 3060,
        IdCompRatio = 3010,
        IdCompRatioValue = 3062,
        IdLowFreq = 1022,
        IdLowSlider = 3012,
        IdLowHarmonic = 3023,
        IdLowTimbre = 3020,
        IdLowHarmonicCaption = 3066,
        IdHighFreq = 1023,
        IdHighSlider = 3011,
        IdHighHarmonic = 3022,
        IdHighTimbre = 3021,
        IdHighHarmonicCaption = 3071,
    };
    static constexpr int kViewMic1 = 2;
    static constexpr int kViewMic2 = 3;
    static constexpr int kStrips = 10;
    static constexpr int kBands = 20;

    CMicDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent);
    ~CMicDlg() override;

    void LoadFromImage() override;
    void ApplyLanguage() override;
    void ApplyMode() override;

    // view 2 ("Mic 1"), 3 ("Mic 2"), or -1 after the SYNC flag was toggled.
    void SelectChannel(int view);
    void ToggleSync();
    void EqReset();
    void RevealBand(int index);

    int ChannelSelect() const { return channelSelect_; }
    CFStatic* CurveView() const { return view_; }
    StripWindow& Strips() { return *strips_; }
    PageBinder& Controls() { return *binder_; }

private:
    MicChannel& Channel();
    void BuildControls();
    void SetHarmonicCaptions();

    std::shared_ptr<EqBandSets> sets_;
    std::unique_ptr<PageBinder> binder_;
    CFStatic* view_ = nullptr;
    StripWindow* strips_ = nullptr;
    CFilter* hpfBand_ = nullptr;
    CFilter* lpfBand_ = nullptr;
    bool second_ = false; // channelRecord is Mic2
    int channelSelect_ = kViewMic1;
    Binding* hpfFreq_ = nullptr;
    Binding* lpfFreq_ = nullptr;
};

} // namespace kelvo
