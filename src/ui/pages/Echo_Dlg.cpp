#include "ui/pages/Echo_Dlg.h"

#include <mutex>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/ImageOps.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/CEQDlg.h"

namespace kelvo {

CEffectEngineDlg::CEffectEngineDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent, CFStatic* view,
                                   int viewId)
    : CPage(st, ui, host, parent), sets_(SharedBandSets(st)), binder_(std::make_unique<PageBinder>(*this, st, ui)),
      view_(view), viewId_(viewId)
{
    resize(du::Size(715, 170));
    binder_->SetRecords([this] {
        return std::string(viewId_ == CEchoDlg::kViewEchoA ? "EchoA" : viewId_ == CEchoDlg::kViewEchoB ? "EchoB" : "Reverb");
    }, viewId == CEchoDlg::kViewEchoA || viewId == CEchoDlg::kViewEchoB ? "Echo?" : "Reverb");
    // Seven bands fill the seven strips, so the strip window never scrolls.
    strips_ = new StripWindow(*this, *binder_, *sets_, view_, viewId_, kBands, kBands, 0, {1, 143, 1, 1});
    strips_->Trackbar()->hide();
}

CEffectEngineDlg::~CEffectEngineDlg()
{
    // The controls go first: their last notifications still find the band sets.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

template <typename Record>
void CEffectEngineDlg::BuildCommon(const Layout& l, std::function<Record*()> record)
{
    DeviceState& st = state();
    PageBinder& b = *binder_;
    b.BandRowCaptions({l.rowCaptions[0], l.rowCaptions[1], l.rowCaptions[2], l.rowCaptions[3]}, {{{4, 17}, {4, 31}, {3, 117}, {3, 130}}});

    b.Button(l.eqReset, {34, 148}, "EQ重置", "EQ Reset");
    b.Button(l.eqPass, {113, 148}, nullptr, b.Field("{c}.EqBypass").captionEn.c_str());
    b.OnClick(l.eqReset, [this] { EqReset(); });
    b.Toggle(l.eqPass, PageField::Byte(st, [record] { return &record()->EqBypass; }).Then([this](int) {
        view_->Redraw(-1, false);
    }));

    // Crossovers change through their band objects, which recompute the curve.
    const auto crossover = [this, &st, record](CrossoverFilter Record::*filter, CrossoverPart part,
                                               CFilter* CEffectEngineDlg::*band, int index) {
        return CrossoverField(
            st, [record, filter] { return &(record()->*filter); }, [this, band] { return this->*band; }, part,
            [this, index] { view_->Redraw(index, false); });
    };
    b.FieldCaption(l.hpfCaption, {372, 66}, "{c}.Hpf.Type");
    b.FieldList(l.hpfType, {372, 78}, 64, "{c}.Hpf.Type");
    b.FreqEdit(l.hpfFreq, {437, 78});
    b.Slider(l.hpfSlider, {372, 92}, kFreqCodeMax);
    b.FieldCaption(l.lpfCaption, {372, 107}, "{c}.Lpf.Type");
    b.FieldList(l.lpfType, {372, 120}, 64, "{c}.Lpf.Type");
    b.FreqEdit(l.lpfFreq, {437, 120});
    b.Slider(l.lpfSlider, {372, 135}, kFreqCodeMax);
    hpfFreq_ = &b.SliderEdit(l.hpfSlider, l.hpfFreq,
                             crossover(&Record::Hpf, CrossoverPart::Freq, &CEffectEngineDlg::hpfBand_, kHighPassIndex));
    b.ListField(l.hpfType, crossover(&Record::Hpf, CrossoverPart::Type, &CEffectEngineDlg::hpfBand_, kHighPassIndex));
    lpfFreq_ = &b.SliderEdit(l.lpfSlider, l.lpfFreq,
                             crossover(&Record::Lpf, CrossoverPart::Freq, &CEffectEngineDlg::lpfBand_, kLowPassIndex));
    b.ListField(l.lpfType, crossover(&Record::Lpf, CrossoverPart::Type, &CEffectEngineDlg::lpfBand_, kLowPassIndex));

    const auto phase = [&b](int id, QPoint at) {
        b.Button(id, at, nullptr, "")->SetBitmaps(161, 161, 161, 160, 160, 160);
    };
    b.Row("{c}.WetLevel", {l.wetCaption, l.wetCaptionAt, l.wetSlider, l.wetSliderAt, l.wetValue, l.wetValueAt});
    phase(l.wetPhase, l.wetPhaseAt);
    b.Toggle(l.wetPhase, PageField::Byte(st, [record] { return &record()->WetPhase; }));
    b.Row("{c}.DryLevel", {l.dryCaption, l.dryCaptionAt, l.drySlider, l.drySliderAt, l.dryValue, l.dryValueAt});
    phase(l.dryPhase, l.dryPhaseAt);
    b.Toggle(l.dryPhase, PageField::Byte(st, [record] { return &record()->DryPhase; }));

    b.Describe("{c}.Hpf.Type", l.hpfCaption, {l.hpfType});
    b.Describe("{c}.Hpf.Freq", l.hpfCaption, {l.hpfFreq, l.hpfSlider});
    b.Describe("{c}.Lpf.Type", l.lpfCaption, {l.lpfType});
    b.Describe("{c}.Lpf.Freq", l.lpfCaption, {l.lpfFreq, l.lpfSlider});
    b.Describe("{c}.EqBypass", l.eqPass, {l.eqPass});
    // The phase buttons have no caption of their own.
    b.Describe("{c}.WetPhase", 0, {l.wetPhase});
    b.Describe("{c}.DryPhase", 0, {l.dryPhase});
}

template void CEffectEngineDlg::BuildCommon<EchoBlock>(const Layout&, std::function<EchoBlock*()>);
template void CEffectEngineDlg::BuildCommon<ReverbBlock>(const Layout&, std::function<ReverbBlock*()>);

void CEffectEngineDlg::LoadCommon()
{
    strips_->RefreshAll();
    CKTVEQ& set = sets_->Set(viewId_);
    hpfBand_ = set.GetHighPass();
    lpfBand_ = set.GetLowPass();
    binder_->LoadAll();
}

void CEffectEngineDlg::ShowEngine(int viewId)
{
    viewId_ = viewId;
    strips_->SetView(viewId);
}

void CEffectEngineDlg::EqReset()
{
    ::kelvo::EqReset(state(), viewId_);
    strips_->ClearSelection();
    strips_->RefreshAll();
    view_->SelectView(viewId_);
    view_->Redraw(-1, false);
}

void CEffectEngineDlg::RevealBand(int index)
{
    if (index == kHighPassIndex)
        hpfFreq_->Load();
    else if (index == kLowPassIndex)
        lpfFreq_->Load();
    else if (index >= 0 && index < kBands)
        strips_->RevealBand(index);
}

CEchoDlg::CEchoDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent, CFStatic* view, int viewId)
    : CEffectEngineDlg(st, ui, host, parent, view, viewId == kViewEchoB ? kViewEchoB : kViewEchoA)
{
    BuildCommon<EchoBlock>({{1398, 1399, 1400, 1401},
                            3500, IdWetValue, IdWetSlider, {372, 8}, {437, 10}, {372, 22}, IdWetPhase, {484, 22},
                            3503, IdDryValue, IdDrySlider, {373, 36}, {438, 38}, {373, 50}, IdDryPhase, {484, 50},
                            3507, IdHpfType, IdHpfFreq, IdHpfSlider,
                            3510, IdLpfType, IdLpfFreq, IdLpfSlider,
                            IdEqReset, IdEqPass},
                           [this] { return &Echo(); });

    PageBinder& b = *binder_;
    b.Row("{c}.PreDelay", {3513, {513, 8}, IdPreDelaySlider, {513, 22}, IdPreDelayValue, {578, 8}});
    b.Row("{c}.Delay", {3522, {513, 36}, IdDelaySlider, {513, 50}, IdDelayValue, {578, 36}});
    b.Row("{c}.Repeat", {3519, {513, 65}, IdRepeatSlider, {513, 78}, IdRepeatValue, {578, 65}});
    b.Row("{c}.RightPreDelay", {3516, {513, 92}, IdRightPreDelaySlider, {513, 106}, IdRightPreDelayValue, {578, 92}});
    b.Row("{c}.RightDelay", {3525, {513, 121}, IdRightDelaySlider, {513, 135}, IdRightDelayValue, {578, 121}});

    ApplyLanguage();
}

EchoBlock& CEchoDlg::Echo()
{
    return ViewId() == kViewEchoB ? state().Image.EchoB : state().Image.EchoA;
}

void CEchoDlg::SelectEcho(int viewId)
{
    if (viewId == kViewEchoA || viewId == kViewEchoB)
        ShowEngine(viewId);
}

void CEchoDlg::LoadFromImage()
{
    LoadCommon();
}

void CEchoDlg::ApplyLanguage()
{
    binder_->ApplyLanguage();
}

void CEchoDlg::ApplyMode()
{
    binder_->SetEnabled({IdDrySlider, IdDryValue, IdPreDelaySlider, IdPreDelayValue, IdRightPreDelaySlider,
                         IdRightPreDelayValue, IdRightDelaySlider, IdRightDelayValue},
                        ui().FullMode != 0);
}

} // namespace kelvo
