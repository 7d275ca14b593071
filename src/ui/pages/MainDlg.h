#pragma once
// One page behind the five output tabs (main, center, subwoofer, rear, surround). It edits
// the output channels of the active group: per channel the mix of the five sources, a
// 10-band EQ, the crossovers and the EQ bypass; per pair (or single channel) the limiter,
// mutes and delays. The scene buttons pick the active group, SYNC links a pair.
#include <array>
#include <memory>

#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"

namespace kelvo {

class CEQDlg;
class CFStatic;
class CFilter;
struct OutputChannel;

class CMainDlg : public CPage {
    Q_OBJECT
public:
    enum : int {
        IdCurve = 1298,
        IdSync = 3700,
        IdLeft = 3701,
        IdRight = 3702,
        IdEqReset = 3703,
        IdEqPass = 3704,
        IdMute1 = 3705,
        IdMute2 = 3706,
        IdSceneAuto = 3707, // + scene 0..3: Auto, Sing, Disco, Decode
        IdLevelSlider = 3720, // + source 0..4
        IdLimitThreshold = 3725,
        IdLimitAttack = 3726,
        IdLimitRelease = 3727,
        IdLimitRatio = 3728,
        IdDelay1 = 3729,
        IdDelay2 = 3730,
        IdHpfSlider = 3731,
        IdLpfSlider = 3732,
        IdPhase = 3750, // + source 0..4
        IdLimitTitle = 1267,
        IdLimitThresholdValue = 1269,
        IdLimitAttackValue = 1272,
        IdLimitReleaseValue = 1275,
        IdLimitRatioValue = 1278,
        IdDelay1Caption = 1280,
        IdDelay1Value = 1281,
        IdDelay2Caption = 1283,
        IdDelay2Value = 1284,
        IdDistance1 = 1415,
        IdDistance2 = 1416,
        IdHpfCaption = 1286,
        IdHpfType = 1025,
        IdHpfFreq = 1287,
        IdLpfCaption = 1410,
        IdLpfType = 1026,
        IdLpfFreq = 1290,
    };
    static constexpr int kStrips = 10;
    static constexpr int kSources = 5;
    static constexpr int kFirstTab = 4;
    static constexpr int kLastTab = 8;
    // The controls of mix source 0..4 (music, microphone, echo A, echo B, reverb).
    static constexpr int LevelSliderId(int source) { return IdLevelSlider + source; }
    static constexpr int LevelValueId(int source) { return 1253 + 3 * source; }
    static constexpr int PhaseId(int source) { return IdPhase + source; }

    CMainDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent);
    ~CMainDlg() override;

    void LoadFromImage() override;
    void ApplyLanguage() override;
    void ApplyMode() override;
    // tab 4..8: main, center, subwoofer, rear, surround. Shows the tab's controls and
    // curve; the captions and values follow with LoadFromImage.
    virtual void ShowChannel(int tab);

    // OutputMode 0..3; the group the page shows follows it.
    void SelectScene(int scene);
    // A pair's left or right view.
    void SelectSide(int view);
    void ToggleSync();
    void EqReset();
    void HighlightBand(int band);
    // A band index from the curve view: 0..9 a band, 10 the high-pass, 11 the low-pass.
    void RevealBand(int index);

    int ChannelTab() const { return channelTab_; }
    bool PairTab() const;
    // The curve view the tab edits now: 8 + the record index of currentRecord.
    int CurrentView() const;
    // Record indices in the active group; -1 for the missing right record of a single channel.
    int CurrentRecord() const { return CurrentView() - kFirstView; }
    int LeftRecord() const;
    int RightRecord() const;

    CFStatic* CurveView() const { return view_; }
    CEQDlg* Strip(int i) const { return strips_[static_cast<std::size_t>(i)]; }
    CEQDlg* SelectedStrip() const { return selected_; }
    PageBinder& Controls() { return *binder_; }

private:
    static constexpr int kFirstView = 8;
    static constexpr int kHighPassIndex = 10;
    static constexpr int kLowPassIndex = 11;

    void BuildControls();
    OutputChannel& Record(int k);
    CFilter* HighPass();
    CFilter* LowPass();
    // The pair's link byte; null on Center and SUB.
    u8* LinkFlag();
    bool Linked();
    int& PairView();
    void ClearSelection();
    void BindStrips(int view);
    void EnableControls(bool on);
    void ApplyModeControls();
    void ApplyChannelCaptions();
    void ShowPairControls(bool pair);

    std::shared_ptr<EqBandSets> sets_;
    std::unique_ptr<PageBinder> binder_;
    CFStatic* view_ = nullptr;
    std::array<CEQDlg*, kStrips> strips_{};
    CEQDlg* selected_ = nullptr;
    int channelTab_ = kFirstTab;
    // The side each pair edits; kept across tabs and scenes. Center and SUB have one view.
    std::array<int, 5> pairView_{8, 10, 11, 12, 14};
    Binding* hpfFreq_ = nullptr;
    Binding* lpfFreq_ = nullptr;
};

} // namespace kelvo
