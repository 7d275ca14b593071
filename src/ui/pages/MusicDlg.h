#pragma once
// The music page: the 15-band EQ, crossovers, main high-pass and exciters of the two music
// channels, the music compressor and noise gate (kept in MusicL for both channels) and
// the key control, over the selected channel's curve view.
#include <QSlider>

#include <array>
#include <memory>

#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"
#include "ui/pages/StripWindow.h"

namespace kelvo {

class CEQDlg;
class CFStatic;
class CFilter;

class CMusicDlg : public CPage {
    Q_OBJECT
public:
    enum : int {
        IdTrackbar = 1029,
        IdSync = 1064,
        IdLeft = 1065,
        IdRight = 1066,
        IdEqReset = 1067,
        IdEqBypass = 1068,
        IdCurve = 1292,
        IdMainHpfType = 1055,
        IdMainHpfFreq = 1022,
        IdMainHpfSlider = 1069,
        IdHpfType = 1053,
        IdHpfFreq = 1023,
        IdHpfSlider = 1076,
        IdLpfType = 1054,
        IdLpfFreq = 1024,
        IdLpfSlider = 1079,
        IdKeySlider = 1387,
        IdKeyValue = 1386,
        IdGateThreshold = 1047,
        IdGateThresholdValue = 1046,
        IdGateAttack = 1050,
        IdGateAttackValue = 1049,
        IdGateRelease = 1080,
        IdGateReleaseValue = 1052,
        IdCompThreshold = 1038,
        IdCompThresholdValue = 1037,
        IdCompAttack = 1081,
        IdCompAttackValue = 1039,
        IdCompRelease = 1041,
        IdCompReleaseValue = 1040,
        IdCompRatio = 1042,
        IdCompRatioValue = 1043,
        IdLowFreq = 1293,
        IdLowSlider = 1084,
        IdLowHarmonic = 1025,
        IdLowTimbre = 1030,
        IdLowHarmonicCaption = 1058,
        IdHighFreq = 1294,
        IdHighSlider = 1085,
        IdHighHarmonic = 1026,
        IdHighTimbre = 1031,
        IdHighHarmonicCaption = 1061,
    };
    static constexpr int kStrips = 10;
    static constexpr int kBands = 15;

    CMusicDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent);
    ~CMusicDlg() override;

    void LoadFromImage() override;
    void ApplyLanguage() override;
    void ApplyMode() override;

    // 0 left, 1 right, -1 after the SYNC flag was toggled.
    void SelectChannel(int c);
    void ToggleSync();
    void EqReset();
    // A band index from the curve view: bands scroll into the strips, crossovers
    // update their own controls.
    void RevealBand(int index);

    int ChannelSelect() const { return channelSelect_; }
    CFStatic* CurveView() const { return view_; }
    StripWindow& Strips() { return *strips_; }
    PageBinder& Controls() { return *binder_; }

private:
    MusicChannel& Channel();
    MusicChannel& Dynamics() { return state().Image.MusicL; }
    void BuildControls();
    void SetHarmonicCaptions();

    std::shared_ptr<EqBandSets> sets_;
    std::unique_ptr<PageBinder> binder_;
    CFStatic* view_ = nullptr;
    StripWindow* strips_ = nullptr;
    CFilter* hpfBand_ = nullptr;
    CFilter* lpfBand_ = nullptr;
    bool right_ = false; // channelRecord is MusicR
    int channelSelect_ = 0;
    Binding* hpfFreq_ = nullptr;
    Binding* lpfFreq_ = nullptr;
};

} // namespace kelvo
