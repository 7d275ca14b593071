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
    const QStringList crossovers = CrossoverTypeItems();
    const QStringList digits = DigitItems();

    b.Caption(1394, {4, 17}, "类型", "Type");
    b.Caption(1395, {4, 31}, "增益(dB)", "Gain(dB)");
    b.Caption(1396, {3, 117}, "频率(Hz)", "Freq(Hz)");
    b.Caption(1397, {3, 130}, "Q值", "Q");

    b.Button(IdSync, {14, 158}, "同步", "SYNC");
    b.Button(IdMic1, {80, 158}, "话筒1", "Mic 1");
    b.Button(IdMic2, {145, 158}, "话筒2", "Mic 2");
    b.Button(IdEqReset, {245, 158}, "EQ 重置", "EQ Reset");
    b.Button(IdEqBypass, {313, 158}, nullptr, "EQ Bypass");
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
    b.Caption(3041, {374, 4}, "高通", "HPF");
    b.List(IdHpfType, {374, 17}, 64, crossovers);
    b.FreqEdit(IdHpfFreq, {443, 17});
    b.Slider(IdHpfSlider, {374, 31}, kFreqCodeMax);
    b.Caption(3043, {374, 51}, "低通", "LPF");
    b.List(IdLpfType, {374, 66}, 64, crossovers);
    b.FreqEdit(IdLpfFreq, {443, 66});
    b.Slider(IdLpfSlider, {374, 80}, kFreqCodeMax);
    b.ListField(IdHpfType, crossover(&MicChannel::Hpf, CrossoverPart::Type, &CMicDlg::hpfBand_, kHighPassIndex));
    hpfFreq_ = &b.SliderEdit(IdHpfSlider, IdHpfFreq,
                             crossover(&MicChannel::Hpf, CrossoverPart::Freq, &CMicDlg::hpfBand_, kHighPassIndex));
    b.ListField(IdLpfType, crossover(&MicChannel::Lpf, CrossoverPart::Type, &CMicDlg::lpfBand_, kLowPassIndex));
    lpfFreq_ = &b.SliderEdit(IdLpfSlider, IdLpfFreq,
                             crossover(&MicChannel::Lpf, CrossoverPart::Freq, &CMicDlg::lpfBand_, kLowPassIndex));

    b.Row({3044, {375, 95}, "话筒电平", "Mic Level", IdLevel, {373, 106}, IdLevelValue, {442, 95}, limit::MicLevel.max,
           fmt::Real(0.5, 10.0, "dB")},
          PageField::Byte(st, [this] { return &Channel().Level; }));
    b.Caption(3046, {377, 120}, "啸叫抑制", "Feedback");
    b.List(IdFeedback, {432, 118}, 48,
           {QStringLiteral("OFF"), QStringLiteral("FB.EX1"), QStringLiteral("FB.EX2"), QStringLiteral("FB.EX3"),
            QStringLiteral("FB.EX4")});
    b.ListField(IdFeedback, PageField::Byte(st, [this] { return &Channel().Feedback; }));

    b.Caption(3047, {489, 4}, "噪声门", "NoiseGate");
    b.Row({3048, {489, 19}, "启动电平", "Threshold", IdGateThreshold, {488, 31}, IdGateThresholdValue, {554, 19},
           limit::GateThreshold.max, fmt::IntegerOff(78, "dBV")},
          PageField::Byte(st, [this] { return &Channel().Gate.Threshold; }));
    b.Row({3050, {490, 43}, "启动时间", "Attack Time", IdGateAttack, {489, 55}, IdGateAttackValue, {554, 43},
           limit::Attack.max, fmt::Attack()},
          PageField::Byte(st, [this] { return &Channel().Gate.Attack; }));
    b.Row({3052, {490, 69}, "释放时间", "Release Time", IdGateRelease, {489, 80}, IdGateReleaseValue, {554, 69},
           limit::Release.max, fmt::Release()},
          PageField::Byte(st, [this] { return &Channel().Gate.Release; }));
    b.Caption(3054, {604, 2}, "压限器", "Limit");
    b.Row({3055, {605, 19}, "压限启动电平", "Limit Level", IdCompThreshold, {603, 31}, IdCompThresholdValue, {665, 19},
           limit::CompThreshold.max, fmt::Integer(22, "dBV")},
          PageField::Byte(st, [this] { return &Channel().Comp.Threshold; }));
    b.Row({3057, {605, 43}, "压限启动时间(Atk)", "Attack Time(Atk)", IdCompAttack, {603, 55}, IdCompAttackValue,
           {665, 43}, limit::Attack.max, fmt::Attack()},
          PageField::Byte(st, [this] { return &Channel().Comp.Attack; }));
    b.Row({3059, {605, 69}, "压限释放时间", "Release Time", IdCompRelease, {603, 80}, IdCompReleaseValue, {665, 69},
           limit::Release.max, fmt::Release()},
          PageField::Byte(st, [this] { return &Channel().Comp.Release; }));
    b.Row({3061, {605, 92}, "压缩比例", "Ratio", IdCompRatio, {603, 102}, IdCompRatioValue, {665, 93},
           limit::Ratio.max, fmt::Ratio()},
          PageField::Byte(st, [this] { return &Channel().Comp.Ratio; }));

    // Exciters; the treble one loads first.
    b.Caption(3063, {489, 114}, "低音激励", "Low Exciter");
    b.Caption(3064, {489, 126}, "频率", "Freq");
    b.FreqEdit(IdLowFreq, {558, 123});
    b.Slider(IdLowSlider, {489, 137}, kFreqCodeMax);
    b.Caption(IdLowHarmonicCaption, {489, 152}, "谐波量", "Harmonic");
    b.List(IdLowHarmonic, {546, 149}, 48, digits);
    b.Caption(3067, {489, 166}, "音品", "Timbre");
    b.List(IdLowTimbre, {546, 163}, 48, digits);
    b.Caption(3068, {605, 114}, "高音激励", "High Exciter");
    b.Caption(3069, {605, 126}, "频率", "Freq");
    b.FreqEdit(IdHighFreq, {672, 122});
    b.Slider(IdHighSlider, {603, 137}, kFreqCodeMax);
    b.Caption(IdHighHarmonicCaption, {605, 150}, "谐波量", "Harmonic");
    b.List(IdHighHarmonic, {660, 148}, 48, digits);
    b.Caption(3072, {605, 164}, "音品", "Timbre");
    b.List(IdHighTimbre, {660, 162}, 48, digits);

    b.SliderEdit(IdHighSlider, IdHighFreq, PageField::Word(st, [this] { return &Channel().HighExciter.Freq; }));
    b.ListField(IdHighHarmonic, PageField::Byte(st, [this] { return &Channel().HighExciter.Harmonic; }));
    b.ListField(IdHighTimbre, PageField::Byte(st, [this] { return &Channel().HighExciter.Timbre; }));
    b.SliderEdit(IdLowSlider, IdLowFreq, PageField::Word(st, [this] { return &Channel().LowExciter.Freq; }));
    b.ListField(IdLowHarmonic, PageField::Byte(st, [this] { return &Channel().LowExciter.Harmonic; }));
    b.ListField(IdLowTimbre, PageField::Byte(st, [this] { return &Channel().LowExciter.Timbre; }));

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
    const bool full = ui().FullMode != 0;
    binder_->SetText(IdLowHarmonicCaption, full ? "谐波量" : "低音激励等级", full ? "Harmonic" : "Low Exciter");
    binder_->SetText(IdHighHarmonicCaption, full ? "谐波量" : "高音激励等级", full ? "Harmonic" : "High Exciter");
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
