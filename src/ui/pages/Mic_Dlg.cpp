#include "ui/pages/Mic_Dlg.h"

#include <mutex>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/ImageOps.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/CEQDlg.h"

namespace kelvo {

namespace {

constexpr int kHighPassIndex = 20;
constexpr int kLowPassIndex = 21;

} // namespace

CMicDlg::CMicDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent)
    : CPage(st, ui, host, parent), sets_(SharedBandSets(st)), binder_(std::make_unique<PageBinder>(*this, st, ui))
{
    view_ = new CFStatic(*sets_, this, IdCurve);
    view_->setGeometry(du::Rect(6, 176, 706, 164));
    view_->InitPlot();
    view_->LayoutSets(2);
    view_->SelectView(kViewMic1);
    binder_->Register(IdCurve, view_);
    connect(view_, &CFStatic::eqViewChanged, this, [this](int, int band) { RevealBand(band); });
    strips_ = new StripWindow(*this, *binder_, *sets_, view_, kViewMic1, kBands, kStrips, IdTrackbar, {1, 143, 366, 15});
    BuildControls();
}

CMicDlg::~CMicDlg()
{
    // The controls go first: their last notifications still find the band sets.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

MicChannel& CMicDlg::Channel()
{
    return second_ ? state().Image.Mic2 : state().Image.Mic1;
}

void CMicDlg::BuildControls()
{
    DeviceState& st = state();
    PageBinder& b = *binder_;
    b.SetRecords([this] { return std::string(second_ ? "Mic2" : "Mic1"); }, "Mic?");

    b.BandRowCaptions({1394, 1395, 1396, 1397}, {{{4, 17}, {4, 31}, {3, 117}, {3, 130}}});

    b.Button(IdSync, {14, 158}, "同步", "SYNC");
    b.Button(IdMic1, {80, 158}, "话筒1", "Mic 1");
    b.Button(IdMic2, {145, 158}, "话筒2", "Mic 2");
    b.Button(IdEqReset, {245, 158}, "EQ 重置", "EQ Reset");
    b.Button(IdEqBypass, {313, 158}, nullptr, b.Field("{c}.EqBypass").captionEn.c_str());
    b.OnClick(IdSync, [this] { ToggleSync(); });
    b.OnClick(IdMic1, [this] { SelectChannel(kViewMic1); });
    b.OnClick(IdMic2, [this] { SelectChannel(kViewMic2); });
    b.OnClick(IdEqReset, [this] { EqReset(); });
    b.Toggle(IdEqBypass, PageField::Byte(st, [this] { return &Channel().EqBypass; }).Then([this](int) {
        view_->Redraw(-1, false);
    }));

    const auto crossover = [this, &st](CrossoverFilter MicChannel::*filter, CrossoverPart part,
                                       CFilter* CMicDlg::*band, int index) {
        return CrossoverField(
            st, [this, filter] { return &(Channel().*filter); }, [this, band] { return this->*band; }, part,
            [this, index] { view_->Redraw(index, false); });
    };
    b.FieldCaption(3041, {374, 4}, "{c}.Hpf.Type");
    b.FieldList(IdHpfType, {374, 17}, 64, "{c}.Hpf.Type");
    b.FreqEdit(IdHpfFreq, {443, 17});
    b.Slider(IdHpfSlider, {374, 31}, kFreqCodeMax);
    b.FieldCaption(3043, {374, 51}, "{c}.Lpf.Type");
    b.FieldList(IdLpfType, {374, 66}, 64, "{c}.Lpf.Type");
    b.FreqEdit(IdLpfFreq, {443, 66});
    b.Slider(IdLpfSlider, {374, 80}, kFreqCodeMax);
    b.ListField(IdHpfType, crossover(&MicChannel::Hpf, CrossoverPart::Type, &CMicDlg::hpfBand_, kHighPassIndex));
    hpfFreq_ = &b.SliderEdit(IdHpfSlider, IdHpfFreq,
                             crossover(&MicChannel::Hpf, CrossoverPart::Freq, &CMicDlg::hpfBand_, kHighPassIndex));
    b.ListField(IdLpfType, crossover(&MicChannel::Lpf, CrossoverPart::Type, &CMicDlg::lpfBand_, kLowPassIndex));
    lpfFreq_ = &b.SliderEdit(IdLpfSlider, IdLpfFreq,
                             crossover(&MicChannel::Lpf, CrossoverPart::Freq, &CMicDlg::lpfBand_, kLowPassIndex));

    b.Row("{c}.Level", {3044, {375, 95}, IdLevel, {373, 106}, IdLevelValue, {442, 95}});
    b.FieldCaption(3046, {377, 120}, "{c}.Feedback");
    b.FieldList(IdFeedback, {432, 118}, 48, "{c}.Feedback");
    b.ListField(IdFeedback, b.PathField("{c}.Feedback"));
    b.Describe("{c}.Feedback", 3046, {IdFeedback});

    b.Caption(3047, {489, 4}, "噪声门", "NoiseGate");
    b.Row("{c}.Gate.Threshold", {3048, {489, 19}, IdGateThreshold, {488, 31}, IdGateThresholdValue, {554, 19}});
    b.Row("{c}.Gate.Attack", {3050, {490, 43}, IdGateAttack, {489, 55}, IdGateAttackValue, {554, 43}});
    b.Row("{c}.Gate.Release", {3052, {490, 69}, IdGateRelease, {489, 80}, IdGateReleaseValue, {554, 69}});
    b.Caption(3054, {604, 2}, "压限器", "Limit");
    b.Row("{c}.Comp.Threshold", {3055, {605, 19}, IdCompThreshold, {603, 31}, IdCompThresholdValue, {665, 19}});
    b.Row("{c}.Comp.Attack", {3057, {605, 43}, IdCompAttack, {603, 55}, IdCompAttackValue, {665, 43}});
    b.Row("{c}.Comp.Release", {3059, {605, 69}, IdCompRelease, {603, 80}, IdCompReleaseValue, {665, 69}});
    b.Row("{c}.Comp.Ratio", {3061, {605, 92}, IdCompRatio, {603, 102}, IdCompRatioValue, {665, 93}});

    // Exciters; the treble one loads first.
    b.Caption(3063, {489, 114}, "低音激励", "Low Exciter");
    b.FieldCaption(3064, {489, 126}, "{c}.LowExciter.Freq");
    b.FreqEdit(IdLowFreq, {558, 123});
    b.Slider(IdLowSlider, {489, 137}, kFreqCodeMax);
    b.FieldCaption(IdLowHarmonicCaption, {489, 152}, "{c}.LowExciter.Harmonic");
    b.FieldList(IdLowHarmonic, {546, 149}, 48, "{c}.LowExciter.Harmonic");
    b.FieldCaption(3067, {489, 166}, "{c}.LowExciter.Timbre");
    b.FieldList(IdLowTimbre, {546, 163}, 48, "{c}.LowExciter.Timbre");
    b.Caption(3068, {605, 114}, "高音激励", "High Exciter");
    b.FieldCaption(3069, {605, 126}, "{c}.HighExciter.Freq");
    b.FreqEdit(IdHighFreq, {672, 122});
    b.Slider(IdHighSlider, {603, 137}, kFreqCodeMax);
    b.FieldCaption(IdHighHarmonicCaption, {605, 150}, "{c}.HighExciter.Harmonic");
    b.FieldList(IdHighHarmonic, {660, 148}, 48, "{c}.HighExciter.Harmonic");
    b.FieldCaption(3072, {605, 164}, "{c}.HighExciter.Timbre");
    b.FieldList(IdHighTimbre, {660, 162}, 48, "{c}.HighExciter.Timbre");

    b.BindExciter("{c}.HighExciter", {3069, IdHighSlider, IdHighFreq, IdHighHarmonicCaption, IdHighHarmonic, 3072, IdHighTimbre});
    b.BindExciter("{c}.LowExciter", {3064, IdLowSlider, IdLowFreq, IdLowHarmonicCaption, IdLowHarmonic, 3067, IdLowTimbre});
    b.Describe("{c}.Hpf.Type", 3041, {IdHpfType});
    b.Describe("{c}.Hpf.Freq", 3041, {IdHpfFreq, IdHpfSlider});
    b.Describe("{c}.Lpf.Type", 3043, {IdLpfType});
    b.Describe("{c}.Lpf.Freq", 3043, {IdLpfFreq, IdLpfSlider});
    b.Describe("{c}.EqBypass", IdEqBypass, {IdEqBypass});
    b.Describe("MicSync", IdSync, {IdSync});

    ApplyLanguage();
}

void CMicDlg::LoadFromImage()
{
    DeviceState& st = state();
    u8 sync;
    {
        std::lock_guard lock(st.ImageLock);
        sync = st.Image.MicSync;
    }
    // A linked pair is edited through "Mic 1" only, also when the flag arrived with a
    // read-back or a preset while "Mic 2" was selected.
    if (sync && channelSelect_ == kViewMic2) {
        channelSelect_ = kViewMic1;
        strips_->SetView(kViewMic1);
    }
    strips_->RefreshAll();

    PageBinder& b = *binder_;
    b.Get<CBitButton>(IdSync)->SetChecked(sync != 0);
    auto* mic1 = b.Get<CBitButton>(IdMic1);
    auto* mic2 = b.Get<CBitButton>(IdMic2);
    mic1->SetChecked(!sync && channelSelect_ == kViewMic1);
    mic2->SetChecked(!sync && channelSelect_ == kViewMic2);
    mic1->setEnabled(!sync);
    mic2->setEnabled(!sync);
    second_ = channelSelect_ == kViewMic2;
    CKTVEQ& set = sets_->Set(channelSelect_);
    hpfBand_ = set.GetHighPass();
    lpfBand_ = set.GetLowPass();

    b.LoadAll();

    view_->SelectView(channelSelect_);
    view_->Redraw(-1, false);
}

void CMicDlg::SelectChannel(int view)
{
    PageBinder& b = *binder_;
    auto* mic1 = b.Get<CBitButton>(IdMic1);
    auto* mic2 = b.Get<CBitButton>(IdMic2);
    if (view == -1) {
        bool sync;
        {
            std::lock_guard lock(state().ImageLock);
            sync = state().Image.MicSync != 0;
        }
        if (sync) {
            if (channelSelect_ == kViewMic2) {
                channelSelect_ = kViewMic1;
                strips_->SetView(kViewMic1);
                LoadFromImage();
            }
            mic1->SetChecked(false);
            mic2->SetChecked(false);
            mic1->setEnabled(false);
            mic2->setEnabled(false);
            b.Get<CBitButton>(IdSync)->SetChecked(true);
        } else {
            // "Mic 2" becomes "Mic 1" on both sides of the link: the copy sends nothing.
            CopyMic1ToMic2(state(), 1);
            mic1->SetChecked(true);
            mic2->SetChecked(false);
            mic1->setEnabled(true);
            mic2->setEnabled(true);
            b.Get<CBitButton>(IdSync)->SetChecked(false);
        }
        return;
    }
    if (view == channelSelect_ || (view != kViewMic1 && view != kViewMic2))
        return;
    channelSelect_ = view;
    strips_->SetView(view);
    LoadFromImage();
}

void CMicDlg::ToggleSync()
{
    DeviceState& st = state();
    std::lock_guard lock(st.ImageLock);
    st.Image.MicSync = st.Image.MicSync ? 0 : 1;
    SelectChannel(-1);
}

void CMicDlg::EqReset()
{
    ::kelvo::EqReset(state(), channelSelect_);
    strips_->ShowBandWindow();
    view_->SelectView(channelSelect_);
    view_->Redraw(-1, false);
}

void CMicDlg::RevealBand(int index)
{
    if (index == kHighPassIndex)
        hpfFreq_->Load();
    else if (index == kLowPassIndex)
        lpfFreq_->Load();
    else
        strips_->RevealBand(index);
}

void CMicDlg::SetHarmonicCaptions()
{
    // Easy mode names the harmonic lists after their exciters.
    const bool full = ui().FullMode != 0;
    const FieldDef& h = binder_->Field("{c}.LowExciter.Harmonic");
    binder_->SetText(IdLowHarmonicCaption, full ? h.captionZh.c_str() : "低音激励等级", full ? h.captionEn.c_str() : "Low Exciter");
    binder_->SetText(IdHighHarmonicCaption, full ? h.captionZh.c_str() : "高音激励等级", full ? h.captionEn.c_str() : "High Exciter");
}

void CMicDlg::ApplyLanguage()
{
    binder_->ApplyLanguage();
    SetHarmonicCaptions();
}

void CMicDlg::ApplyMode()
{
    // Unlike the music page, the exciter frequency sliders stay usable.
    binder_->SetEnabled({IdSync, IdGateAttack, IdGateAttackValue, IdGateRelease, IdGateReleaseValue, IdCompThreshold,
                         IdCompThresholdValue, IdCompAttack, IdCompAttackValue, IdCompRelease, IdCompReleaseValue,
                         IdCompRatio, IdCompRatioValue, IdLowFreq, IdHighFreq, IdLowTimbre, IdHighTimbre},
                        ui().FullMode != 0);
    SetHarmonicCaptions();
}

} // namespace kelvo
