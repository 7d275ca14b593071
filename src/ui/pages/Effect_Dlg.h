#pragma once
// The effect page: the selector of echo A, echo B and the reverb, the sub-page of the
// selected engine above, and the curve view of all three below.
#include <memory>

#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"

namespace kelvo {

class CEchoDlg;
class CFStatic;
class CRevDlg;

class CEffectDlg : public CPage {
    Q_OBJECT
public:
    enum : int {
        IdEchoA = 1064,
        IdEchoB = 1065,
        IdReverb = 1066,
        IdCurve = 1297,
    };

    CEffectDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent);
    ~CEffectDlg() override;

    void LoadFromImage() override;
    void ApplyLanguage() override;
    void ApplyMode() override;

    // 4 echo A, 5 echo B, 6 the reverb; the selected engine again does nothing.
    void SelectEngine(int viewId);
    // A report of the curve view: viewId names the engine, index the band.
    void OnViewChanged(int viewId, int index);

    int EffectSelect() const { return effectSelect_; }
    CFStatic* CurveView() const { return view_; }
    CEchoDlg& Echo() { return *echo_; }
    CRevDlg& Reverb() { return *rev_; }
    PageBinder& Controls() { return *binder_; }

private:
    std::shared_ptr<EqBandSets> sets_;
    std::unique_ptr<PageBinder> binder_;
    CFStatic* view_ = nullptr;
    CEchoDlg* echo_ = nullptr;
    CRevDlg* rev_ = nullptr;
    int effectSelect_ = 4; // echo A
};

} // namespace kelvo
