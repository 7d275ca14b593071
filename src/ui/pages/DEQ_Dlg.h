#pragma once
// The dynamic EQ page: three bands per music channel, each with its filter (type,
// frequency, gain on a fader, Q) and its dynamics (threshold, attack, release, ratio),
// over the selected channel's three-band curve view. Shares the music link flag.
#include <array>
#include <memory>

#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"

namespace kelvo {

class CFStatic;
class CFilter;

class CDeqDlg : public CPage {
    Q_OBJECT
public:
    enum : int {
        IdSync = 1064,
        IdLeft = 1065,
        IdRight = 1066,
        IdEqReset = 1067,
        IdBypass = 1068,
        IdCurve = 1308,
        // Band i adds i to these.
        IdNumber = 2020,
        IdFreq = 2030,
        IdType = 2040,
        IdGain = 2050,
        IdQ = 2060,
        IdFader = 2070,
        IdThresholdCaption = 2080,
        IdThresholdValue = 2090,
        IdThreshold = 2100,
        IdAttackCaption = 2110,
        IdAttackValue = 2120,
        IdAttack = 2130,
        IdReleaseCaption = 2140,
        IdReleaseValue = 2150,
        IdRelease = 2160,
        IdRatioCaption = 2170,
        IdRatioValue = 2180,
        IdRatio = 2190,
    };
    static constexpr int kViewLeft = 16;
    static constexpr int kViewRight = 17;
    static constexpr int kBands = 3;

    CDeqDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent);
    ~CDeqDlg() override;

    void LoadFromImage() override;
    void ApplyLanguage() override;
    void ApplyMode() override;

    // view 16 (left), 17 (right), or -1 after the SYNC flag was toggled.
    void SelectChannel(int view);
    void ToggleSync();
    void EqReset();
    // The curve view changed band i: its column follows.
    void RefreshBand(int band);

    int ChannelSelect() const { return channelSelect_; }
    CFStatic* CurveView() const { return view_; }
    PageBinder& Controls() { return *binder_; }
    CFilter* Band(int i) const;

private:
    MusicChannel& Channel();
    void BuildColumn(int i, int x);
    void ShowChannelButtons(bool sync);

    std::shared_ptr<EqBandSets> sets_;
    std::unique_ptr<PageBinder> binder_;
    CFStatic* view_ = nullptr;
    int channelSelect_ = kViewLeft;
    bool right_ = false; // channelRecord is MusicR
    // The filter controls of each column, to reload from the band object.
    std::array<std::array<Binding*, 4>, kBands> filterBindings_{};
};

} // namespace kelvo
