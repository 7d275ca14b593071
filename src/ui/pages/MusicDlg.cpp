#include "ui/pages/MusicDlg.h"

#include <mutex>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/ImageOps.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/CEQDlg.h"

namespace kelvo {

namespace {

constexpr int kViewLeft = 0;
constexpr int kHighPassIndex = 15;
constexpr int kLowPassIndex = 16;

} // namespace

CMusicDlg::CMusicDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent)
    : CPage(st, ui, host, parent), sets_(SharedBandSets(st)), binder_(std::make_unique<PageBinder>(*this, st, ui))
{
    view_ = new CFStatic(*sets_, this, IdCurve);
    view_->setGeometry(du::Rect(6, 176, 706, 167));
    view_->InitPlot();
    view_->SetControlId(IdCurve);
    view_->LayoutSets(0);
    view_->SelectView(kViewLeft);
    binder_->Register(IdCurve, view_);
    connect(view_, &CFStatic::eqViewChanged, this, [this](int, int band) { RevealBand(band); });

    strips_ = new StripWindow(*this, *binder_, *sets_, view_, kViewLeft, kBands, kStrips, IdTrackbar, {1, 143, 367, 15});

    BuildControls();
}

CMusicDlg::~CMusicDlg()
{
    // The controls go first: their last notifications still find the band sets.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

MusicChannel& CMusicDlg::Channel()
{
    return right_ ? state().Image.MusicR : state().Image.MusicL;
}

void CMusicDlg::BuildControls()
{
    DeviceState& st = state();
    PageBinder& b = *binder_;
    const QStringList crossovers = CrossoverTypeItems();
    const QStringList digits = DigitItems();

    // Row captions of the strips.
    b.Caption(1390, {4, 17}, "类型", "Type");
    b.Caption(1391, {4, 31}, "增益(dB)", "Gain(dB)");
    b.Caption(1392, {4, 117}, "频率(Hz)", "Freq(Hz)");
    b.Caption(1393, {4, 130}, "Q值", "Q");

    b.Button(IdSync, {14, 158}, "同步", "SYNC");
    b.Button(IdLeft, {80, 158}, "音乐左", "Music Left");
    b.Button(IdRight, {145, 158}, "音乐右", "Music Right");
    b.Button(IdEqReset, {245, 158}, "EQ 重置", "EQ Reset");
    b.Button(IdEqBypass, {313, 158}, nullptr, "EQ Bypass");
    b.OnClick(IdSync, [this] { ToggleSync(); });
    b.OnClick(IdLeft, [this] { SelectChannel(0); });
    b.OnClick(IdRight, [this] { SelectChannel(1); });
    b.OnClick(IdEqReset, [this] { EqReset(); });

    // Crossover column. Controls are bound in the order the page loads them.
    b.Caption(1385, {371, 16}, "音乐变调", "Key Control");
    b.Slider(IdKeySlider, {373, 27}, limit::MusicKey.max);
    b.Value(IdKeyValue, {453, 16}, fmt::Integer(7, ""), 14, 25);
    b.Caption(1070, {370, 43}, "主通道音乐高通", "MainMusic HPF");
    b.List(IdMainHpfType, {373, 60}, 64, crossovers);
    b.Slider(IdMainHpfSlider, {373, 74}, kFreqCodeMax);
    b.FreqEdit(IdMainHpfFreq, {442, 59});
    b.Caption(1074, {375, 89}, "高通", "HPF");
    b.List(IdHpfType, {373, 103}, 64, crossovers);
    b.Slider(IdHpfSlider, {373, 117}, kFreqCodeMax);
    b.FreqEdit(IdHpfFreq, {441, 102});
    b.Caption(1077, {375, 134}, "低通", "LPF");
    b.List(IdLpfType, {373, 150}, 64, crossovers);
    b.Slider(IdLpfSlider, {373, 164}, kFreqCodeMax);
    b.FreqEdit(IdLpfFreq, {441, 149});

    b.ListField(IdMainHpfType, PageField::Byte(st, [this] { return &Channel().MainHpf.Type; }));
    // The main high-pass is no part of the curve.
    b.SliderEdit(IdMainHpfSlider, IdMainHpfFreq, PageField::Word(st, [this] { return &Channel().MainHpf.Freq; }));
    b.Toggle(IdEqBypass, PageField::Byte(st, [this] { return &Channel().EqBypass; }).Then([this](int) {
        view_->Redraw(-1, false);
    }));

    const auto crossover = [this, &st](CrossoverFilter MusicChannel::*filter, CrossoverPart part, CFilter* CMusicDlg::*band,
                                       int index) {
        return CrossoverField(
            st, [this, filter] { return &(Channel().*filter); }, [this, band] { return this->*band; }, part,
            [this, index] { view_->Redraw(index, false); });
    };
    b.ListField(IdHpfType, crossover(&MusicChannel::Hpf, CrossoverPart::Type, &CMusicDlg::hpfBand_, kHighPassIndex));
    hpfFreq_ = &b.SliderEdit(IdHpfSlider, IdHpfFreq,
                             crossover(&MusicChannel::Hpf, CrossoverPart::Freq, &CMusicDlg::hpfBand_, kHighPassIndex));
    b.ListField(IdLpfType, crossover(&MusicChannel::Lpf, CrossoverPart::Type, &CMusicDlg::lpfBand_, kLowPassIndex));
    lpfFreq_ = &b.SliderEdit(IdLpfSlider, IdLpfFreq,
                             crossover(&MusicChannel::Lpf, CrossoverPart::Freq, &CMusicDlg::lpfBand_, kLowPassIndex));

    // Noise gate and compressor: one set for both channels, kept in MusicL.
    b.Caption(1044, {488, 4}, "噪声门", "NoiseGate");
    b.Row({1045, {488, 16}, "启动电平", "Threshold", IdGateThreshold, {488, 27}, IdGateThresholdValue, {568, 16},
           limit::GateThreshold.max, fmt::IntegerOff(78, "dBV")},
          PageField::Byte(st, [this] { return &Dynamics().Gate.Threshold; }));
    b.Row({1048, {488, 40}, "启动时间", "Attack Time", IdGateAttack, {488, 50}, IdGateAttackValue, {568, 40},
           limit::Attack.max, fmt::Attack()},
          PageField::Byte(st, [this] { return &Dynamics().Gate.Attack; }));
    b.Row({1051, {488, 64}, "释放时间", "Release Time", IdGateRelease, {488, 74}, IdGateReleaseValue, {568, 64},
           limit::Release.max, fmt::Release()},
          PageField::Byte(st, [this] { return &Dynamics().Gate.Release; }));
    b.Caption(1032, {604, 4}, "音乐压限器", "Music Limit");
    b.Row({1033, {604, 16}, "压限启动电平", "Limit Level", IdCompThreshold, {604, 27}, IdCompThresholdValue, {684, 16},
           limit::CompThreshold.max, fmt::Integer(22, "dBV")},
          PageField::Byte(st, [this] { return &Dynamics().Comp.Threshold; }));
    b.Row({1034, {604, 40}, "压限启动时间(Atk)", "Attack Time(Atk)", IdCompAttack, {604, 50}, IdCompAttackValue,
           {684, 40}, limit::Attack.max, fmt::Attack()},
          PageField::Byte(st, [this] { return &Dynamics().Comp.Attack; }));
    b.Row({1035, {605, 64}, "压限释放时间", "Release Time", IdCompRelease, {604, 73}, IdCompReleaseValue, {684, 64},
           limit::Release.max, fmt::Release()},
          PageField::Byte(st, [this] { return &Dynamics().Comp.Release; }));
    b.Row({1036, {604, 84}, "压缩比例", "Ratio", IdCompRatio, {604, 94}, IdCompRatioValue, {684, 84},
           limit::Ratio.max, fmt::Ratio()},
          PageField::Byte(st, [this] { return &Dynamics().Comp.Ratio; }));

    // Exciters; the treble one loads first.
    b.Caption(1082, {498, 108}, "低音激励", "Low Exciter");
    b.Caption(1056, {492, 122}, "频率", "Freq");
    b.Slider(IdLowSlider, {491, 135}, kFreqCodeMax);
    b.FreqEdit(IdLowFreq, {557, 121});
    b.Caption(IdLowHarmonicCaption, {491, 149}, "谐波量", "Harmonic");
    b.List(IdLowHarmonic, {548, 147}, 48, digits);
    b.Caption(1059, {491, 163}, "音品", "Timbre");
    b.List(IdLowTimbre, {548, 161}, 48, digits);
    b.Caption(1083, {617, 108}, "高音激励", "High Exciter");
    b.Caption(1062, {608, 122}, "频率", "Freq");
    b.Slider(IdHighSlider, {604, 135}, kFreqCodeMax);
    b.FreqEdit(IdHighFreq, {673, 121});
    b.Caption(IdHighHarmonicCaption, {607, 149}, "谐波量", "Harmonic");
    b.List(IdHighHarmonic, {661, 147}, 48, digits);
    b.Caption(1060, {607, 163}, "音品", "Timbre");
    b.List(IdHighTimbre, {661, 161}, 48, digits);

    b.SliderEdit(IdHighSlider, IdHighFreq, PageField::Word(st, [this] { return &Channel().HighExciter.Freq; }));
    b.ListField(IdHighHarmonic, PageField::Byte(st, [this] { return &Channel().HighExciter.Harmonic; }));
    b.ListField(IdHighTimbre, PageField::Byte(st, [this] { return &Channel().HighExciter.Timbre; }));
    b.SliderEdit(IdLowSlider, IdLowFreq, PageField::Word(st, [this] { return &Channel().LowExciter.Freq; }));
    b.ListField(IdLowHarmonic, PageField::Byte(st, [this] { return &Channel().LowExciter.Harmonic; }));
    b.ListField(IdLowTimbre, PageField::Byte(st, [this] { return &Channel().LowExciter.Timbre; }));

    // The key shares its byte with the analog sensitivity of the system page.
    b.SliderValue(IdKeySlider, IdKeyValue,
                  PageField(
                      [&st] {
                          std::lock_guard lock(st.ImageLock);
                          return int(MusicKey(st.System));
                      },
                      [&st](int code) {
                          std::lock_guard lock(st.ImageLock);
                          SetMusicKey(st.System, static_cast<u8>(code));
                      }));

    ApplyLanguage();
}

void CMusicDlg::LoadFromImage()
{
    DeviceState& st = state();
    u8 sync;
    {
        std::lock_guard lock(st.ImageLock);
        sync = st.Image.MusicSync;
    }
    // A linked pair is edited through the left channel only, also when the flag arrived
    // with a read-back or a preset while the right one was selected.
    if (sync && channelSelect_ == 1) {
        channelSelect_ = 0;
        strips_->SetView(kViewLeft);
    }
    strips_->RefreshAll();

    PageBinder& b = *binder_;
    b.Get<CBitButton>(IdSync)->SetChecked(sync != 0);
    auto* left = b.Get<CBitButton>(IdLeft);
    auto* right = b.Get<CBitButton>(IdRight);
    left->SetChecked(!sync && channelSelect_ == 0);
    right->SetChecked(!sync && channelSelect_ == 1);
    left->setEnabled(!sync);
    right->setEnabled(!sync);
    right_ = channelSelect_ == 1;
    CKTVEQ& set = sets_->Set(channelSelect_);
    hpfBand_ = set.GetHighPass();
    lpfBand_ = set.GetLowPass();

    b.LoadAll();

    view_->SelectView(channelSelect_);
    view_->Redraw(-1, false);
}

void CMusicDlg::SelectChannel(int c)
{
    PageBinder& b = *binder_;
    auto* left = b.Get<CBitButton>(IdLeft);
    auto* right = b.Get<CBitButton>(IdRight);
    if (c == -1) {
        bool sync;
        {
            std::lock_guard lock(state().ImageLock);
            sync = state().Image.MusicSync != 0;
        }
        if (sync) {
            if (channelSelect_ == 1) {
                channelSelect_ = 0;
                strips_->SetView(kViewLeft);
                LoadFromImage();
            }
            left->SetChecked(false);
            right->SetChecked(false);
            left->setEnabled(false);
            right->setEnabled(false);
            b.Get<CBitButton>(IdSync)->SetChecked(true);
        } else {
            // The right channel becomes the left one on both sides of the link, so the
            // copy itself sends nothing; the page already shows the left channel.
            CopyMusicLeftToRight(state(), 1);
            left->SetChecked(true);
            right->SetChecked(false);
            left->setEnabled(true);
            right->setEnabled(true);
            b.Get<CBitButton>(IdSync)->SetChecked(false);
        }
        return;
    }
    if (c == channelSelect_ || (c != 0 && c != 1))
        return;
    channelSelect_ = c;
    strips_->SetView(c);
    LoadFromImage();
}

void CMusicDlg::ToggleSync()
{
    DeviceState& st = state();
    std::lock_guard lock(st.ImageLock);
    st.Image.MusicSync = st.Image.MusicSync ? 0 : 1;
    SelectChannel(-1);
}

void CMusicDlg::EqReset()
{
    ::kelvo::EqReset(state(), channelSelect_);
    strips_->ShowBandWindow();
    view_->SelectView(channelSelect_);
    view_->Redraw(-1, false);
}

void CMusicDlg::RevealBand(int index)
{
    if (index == kHighPassIndex) {
        hpfFreq_->Load();
        return;
    }
    if (index == kLowPassIndex) {
        lpfFreq_->Load();
        return;
    }
    strips_->RevealBand(index);
}

void CMusicDlg::SetHarmonicCaptions()
{
    const bool full = ui().FullMode != 0;
    binder_->SetText(IdLowHarmonicCaption, full ? "谐波量" : "低音激励等级", full ? "Harmonic" : "Low Exciter");
    binder_->SetText(IdHighHarmonicCaption, full ? "谐波量" : "高音激励等级", full ? "Harmonic" : "High Exciter");
}

void CMusicDlg::ApplyLanguage()
{
    binder_->ApplyLanguage();
    SetHarmonicCaptions();
}

void CMusicDlg::ApplyMode()
{
    binder_->SetEnabled({IdSync, IdMainHpfSlider, IdMainHpfType, IdMainHpfFreq, IdGateAttack, IdGateAttackValue,
                         IdGateRelease, IdGateReleaseValue, IdCompThreshold, IdCompThresholdValue, IdCompAttack,
                         IdCompAttackValue, IdCompRelease, IdCompReleaseValue, IdCompRatio, IdCompRatioValue,
                         IdLowFreq, IdLowSlider, IdHighFreq, IdHighSlider, IdLowTimbre, IdHighTimbre},
                        ui().FullMode != 0);
    SetHarmonicCaptions();
}

} // namespace kelvo
