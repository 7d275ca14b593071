#include "ui/pages/Echo_Dlg.h"

#include <mutex>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/ImageOps.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/CEQDlg.h"

namespace kelvo {

PageField ScaledWord(DeviceState& st, std::function<U16*()> at, int factor)
{
    const PageField word = PageField::Word(st, std::move(at));
    return PageField([word, factor] { return word.Read() / factor; }, [word, factor](int code) { word.Write(code * factor); });
}

CEffectEngineDlg::CEffectEngineDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent, CFStatic* view,
                                   int viewId)
    : CPage(st, ui, host, parent), sets_(SharedBandSets(st)), binder_(std::make_unique<PageBinder>(*this, st, ui)),
      view_(view), viewId_(viewId)
{
    resize(du::Size(715, 170));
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
    const QStringList crossovers = CrossoverTypeItems();

    b.Caption(l.rowCaptions[0], {4, 17}, "类型", "Type");
    b.Caption(l.rowCaptions[1], {4, 31}, "增益(dB)", "Gain(dB)");
    b.Caption(l.rowCaptions[2], {3, 117}, "频率(Hz)", "Freq(Hz)");
    b.Caption(l.rowCaptions[3], {3, 130}, "Q值", "Q");

    b.Button(l.eqReset, {34, 148}, "EQ重置", "EQ Reset");
    b.Button(l.eqPass, {113, 148}, nullptr, "EQ pass");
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
    b.Caption(l.hpfCaption, {372, 66}, l.hpfZh, l.hpfEn);
    b.List(l.hpfType, {372, 78}, 64, crossovers);
    b.FreqEdit(l.hpfFreq, {437, 78});
    b.Slider(l.hpfSlider, {372, 92}, kFreqCodeMax);
    b.Caption(l.lpfCaption, {372, 107}, l.lpfZh, l.lpfEn);
    b.List(l.lpfType, {372, 120}, 64, crossovers);
    b.FreqEdit(l.lpfFreq, {437, 120});
    b.Slider(l.lpfSlider, {372, 135}, kFreqCodeMax);
    hpfFreq_ = &b.SliderEdit(l.hpfSlider, l.hpfFreq,
                             crossover(&Record::Hpf, CrossoverPart::Freq, &CEffectEngineDlg::hpfBand_, kHighPassIndex));
    b.ListField(l.hpfType, crossover(&Record::Hpf, CrossoverPart::Type, &CEffectEngineDlg::hpfBand_, kHighPassIndex));
    lpfFreq_ = &b.SliderEdit(l.lpfSlider, l.lpfFreq,
                             crossover(&Record::Lpf, CrossoverPart::Freq, &CEffectEngineDlg::lpfBand_, kLowPassIndex));
    b.ListField(l.lpfType, crossover(&Record::Lpf, CrossoverPart::Type, &CEffectEngineDlg::lpfBand_, kLowPassIndex));

    const ValueFormat percent = fmt::Integer(0, "%");
    const auto phase = [&b](int id, QPoint at) {
        b.Button(id, at, nullptr, "")->SetBitmaps(161, 161, 161, 160, 160, 160);
    };
    b.Row({l.wetCaption, l.wetCaptionAt, l.wetZh, l.wetEn, l.wetSlider, l.wetSliderAt, l.wetValue, l.wetValueAt,
           limit::EffectLevel.max, percent},
          PageField::Byte(st, [record] { return &record()->WetLevel; }));
    phase(l.wetPhase, l.wetPhaseAt);
    b.Toggle(l.wetPhase, PageField::Byte(st, [record] { return &record()->WetPhase; }));
    b.Row({l.dryCaption, l.dryCaptionAt, l.dryZh, l.dryEn, l.drySlider, l.drySliderAt, l.dryValue, l.dryValueAt,
           limit::EffectLevel.max, percent},
          PageField::Byte(st, [record] { return &record()->DryLevel; }));
    phase(l.dryPhase, l.dryPhaseAt);
    b.Toggle(l.dryPhase, PageField::Byte(st, [record] { return &record()->DryPhase; }));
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
                            3500, IdWetValue, IdWetSlider, {372, 8}, {437, 10}, {372, 22}, "回声音量", "Echo Wet Volume",
                            IdWetPhase, {484, 22},
                            3503, IdDryValue, IdDrySlider, {373, 36}, {438, 38}, {373, 50}, "回声直达声",
                            "Echo Dry Volume", IdDryPhase, {484, 50},
                            3507, IdHpfType, IdHpfFreq, IdHpfSlider, "回声高通", "Echo HPF",
                            3510, IdLpfType, IdLpfFreq, IdLpfSlider, "回声低通", "Echo LPF",
                            IdEqReset, IdEqPass},
                           [this] { return &Echo(); });

    DeviceState& s = state();
    PageBinder& b = *binder_;
    b.Row({3513, {513, 8}, "回声预延时", "Echo PreDelay", IdPreDelaySlider, {513, 22}, IdPreDelayValue, {578, 8},
           limit::EchoPreDelay.Positions(), fmt::Integer(0, "ms")},
          ScaledWord(s, [this] { return &Echo().PreDelay; }, limit::EchoPreDelay.step));
    b.Row({3522, {513, 36}, "回声延时", "Echo Delay", IdDelaySlider, {513, 50}, IdDelayValue, {578, 36},
           limit::EchoDelay.Positions(), ValueFormat{CEditStatic::ModeInteger, 2, 0, 0, 0, "ms"}},
          ScaledWord(s, [this] { return &Echo().Delay; }, limit::EchoDelay.step));
    b.Row({3519, {513, 65}, "回声重复比例", "Echo Repeat", IdRepeatSlider, {513, 78}, IdRepeatValue, {578, 65},
           limit::EchoRepeat.max, fmt::Integer(0, "%")},
          PageField::Byte(s, [this] { return &Echo().Repeat; }));
    b.Row({3516, {513, 92}, "右通道预延时", "Echo Right PreDelay", IdRightPreDelaySlider, {513, 106},
           IdRightPreDelayValue, {578, 92}, limit::EchoRightPreDelay.max, fmt::Integer(0, "%")},
          PageField::Word(s, [this] { return &Echo().RightPreDelay; }));
    b.Row({3525, {513, 121}, "右通道延时", "Echo Right Delay", IdRightDelaySlider, {513, 135}, IdRightDelayValue,
           {578, 121}, limit::EchoRightDelay.max, fmt::Integer(50, "%")},
          PageField::Word(s, [this] { return &Echo().RightDelay; }));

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
