#pragma once
// The sub-pages of the effect page. An effect engine has seven EQ bands in strips, a
// high-pass and a low-pass, wet and dry levels with phase switches and its delays; the
// curve view belongs to the effect page, which forwards its reports here. The echo page
// serves echo A and echo B alike.
#include <QPoint>

#include <functional>
#include <memory>

#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"
#include "ui/pages/StripWindow.h"

namespace kelvo {

class CFStatic;
class CFilter;

// What the echo and the reverb pages share.
class CEffectEngineDlg : public CPage {
    Q_OBJECT
public:
    static constexpr int kBands = 7;
    static constexpr int kHighPassIndex = 7; // curve-view indexes of the crossovers
    static constexpr int kLowPassIndex = 8;

    ~CEffectEngineDlg() override;

    // A band index reported by the curve view: a band's strip takes the focus and its
    // number lights up; a crossover's edit box and slider follow its record.
    void RevealBand(int index);
    void EqReset();

    int ViewId() const { return viewId_; }
    CFStatic* CurveView() const { return view_; }
    StripWindow& Strips() { return *strips_; }
    PageBinder& Controls() { return *binder_; }

protected:
    // The controls every engine has, with the identifiers and places of one template.
    struct Layout {
        int rowCaptions[4];
        int wetCaption, wetValue, wetSlider;
        QPoint wetCaptionAt, wetValueAt, wetSliderAt;
        int wetPhase;
        QPoint wetPhaseAt;
        int dryCaption, dryValue, drySlider;
        QPoint dryCaptionAt, dryValueAt, drySliderAt;
        int dryPhase;
        QPoint dryPhaseAt;
        int hpfCaption, hpfType, hpfFreq, hpfSlider;
        int lpfCaption, lpfType, lpfFreq, lpfSlider;
        int eqReset, eqPass;
    };

    CEffectEngineDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent, CFStatic* view, int viewId);

    // Places and binds the shared controls to the engine record `record` returns.
    template <typename Record>
    void BuildCommon(const Layout& layout, std::function<Record*()> record);
    // Strips from their bands, crossover objects of the shown engine, then every control.
    void LoadCommon();
    // The strips show another engine; the selection is cleared.
    void ShowEngine(int viewId);

    std::shared_ptr<EqBandSets> sets_;
    std::unique_ptr<PageBinder> binder_;

private:
    CFStatic* view_;
    StripWindow* strips_ = nullptr;
    int viewId_;
    CFilter* hpfBand_ = nullptr;
    CFilter* lpfBand_ = nullptr;
    Binding* hpfFreq_ = nullptr;
    Binding* lpfFreq_ = nullptr;
};

class CEchoDlg : public CEffectEngineDlg {
    Q_OBJECT
public:
    enum : int {
        IdWetValue = 3501,
        IdWetSlider = 3600,
        IdWetPhase = 1064,
        IdDryValue = 3504,
        IdDrySlider = 3601,
        IdDryPhase = 1065,
        IdHpfType = 1025,
        IdHpfFreq = 3508,
        IdHpfSlider = 3602,
        IdLpfType = 3506,
        IdLpfFreq = 3511,
        IdLpfSlider = 3603,
        IdPreDelayValue = 3514,
        IdPreDelaySlider = 3604,
        IdDelayValue = 3523,
        IdDelaySlider = 3607,
        IdRepeatValue = 3520,
        IdRepeatSlider = 3606,
        IdRightPreDelayValue = 3517,
        IdRightPreDelaySlider = 3605,
        IdRightDelayValue = 3526,
        IdRightDelaySlider = 3608,
        IdEqReset = 3550,
        IdEqPass = 3551,
    };
    static constexpr int kViewEchoA = 4;
    static constexpr int kViewEchoB = 5;

    // view: the engine shown first, 4 (echo A) or 5 (echo B).
    CEchoDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent, CFStatic* view, int viewId = kViewEchoA);

    void LoadFromImage() override;
    void ApplyLanguage() override;
    void ApplyMode() override;

    // The strips and every control now edit echo A (4) or echo B (5).
    void SelectEcho(int viewId);

private:
    EchoBlock& Echo();
};

} // namespace kelvo
