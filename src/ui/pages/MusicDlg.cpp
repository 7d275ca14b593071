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
    b.SetRecords([this] { return std::string(right_ ? "MusicR" : "MusicL"); }, "Music?");

    // Row captions of the strips.
    b.BandRowCaptions({1390, 1391, 1392, 1393}, {{{4, 17}, {4, 31}, {4, 117}, {4, 130}}});

    b.Button(IdSync, {14, 158}, "同步", "SYNC");
    b.Button(IdLeft, {80, 158}, "音乐左", "Music Left");
    b.Button(IdRight, {145, 158}, "音乐右", "Music Right");
    b.Button(IdEqReset, {245, 158}, "EQ 重置", "EQ Reset");
    b.Button(IdEqBypass, {313, 158}, nullptr, b.Field("{c}.EqBypass").captionEn.c_str());
    b.OnClick(IdSync, [this] { ToggleSync(); });
    b.OnClick(IdLeft, [this] { SelectChannel(0); });
    b.OnClick(IdRight, [this] { SelectChannel(1); });
    b.OnClick(IdEqReset, [this] { EqReset(); });

    // Crossover column. Controls are bound in the order the page loads them.
    // The key shares its byte with the analog sensitivity of the system page.
    b.Row("System.MusicKey", {1385, {371, 16}, IdKeySlider, {373, 27}, IdKeyValue, {453, 16}},
          PageField(
              [&st] {
                  std::lock_guard lock(st.ImageLock);
                  return int(MusicKey(st.System));
              },
              [&st](int code) {
                  std::lock_guard lock(st.ImageLock);
                  SetMusicKey(st.System, static_cast<u8>(code));
              }));
    b.FieldCaption(1070, {370, 43}, "{c}.MainHpf.Type");
    b.FieldList(IdMainHpfType, {373, 60}, 64, "{c}.MainHpf.Type");
    b.Slider(IdMainHpfSlider, {373, 74}, kFreqCodeMax);
    b.FreqEdit(IdMainHpfFreq, {442, 59});
    b.FieldCaption(1074, {375, 89}, "{c}.Hpf.Type");
    b.FieldList(IdHpfType, {373, 103}, 64, "{c}.Hpf.Type");
    b.Slider(IdHpfSlider, {373, 117}, kFreqCodeMax);
    b.FreqEdit(IdHpfFreq, {441, 102});
    b.FieldCaption(1077, {375, 134}, "{c}.Lpf.Type");
    b.FieldList(IdLpfType, {373, 150}, 64, "{c}.Lpf.Type");
    b.Slider(IdLpfSlider, {373, 164}, kFreqCodeMax);
    b.FreqEdit(IdLpfFreq, {441, 149});

    b.ListField(IdMainHpfType, b.PathField("{c}.MainHpf.Type"));
    // The main high-pass is no part of the curve.
    b.SliderEdit(IdMainHpfSlider, IdMainHpfFreq, b.PathField("{c}.MainHpf.Freq"));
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
    b.Row("MusicL.Gate.Threshold", {1045, {488, 16}, IdGateThreshold, {488, 27}, IdGateThresholdValue, {568, 16}});
    b.Row("MusicL.Gate.Attack", {1048, {488, 40}, IdGateAttack, {488, 50}, IdGateAttackValue, {568, 40}});
    b.Row("MusicL.Gate.Release", {1051, {488, 64}, IdGateRelease, {488, 74}, IdGateReleaseValue, {568, 64}});
    b.Caption(1032, {604, 4}, "音乐压限器", "Music Limit");
    b.Row("MusicL.Comp.Threshold", {1033, {604, 16}, IdCompThreshold, {604, 27}, IdCompThresholdValue, {684, 16}});
    b.Row("MusicL.Comp.Attack", {1034, {604, 40}, IdCompAttack, {604, 50}, IdCompAttackValue, {684, 40}});
    b.Row("MusicL.Comp.Release", {1035, {605, 64}, IdCompRelease, {604, 73}, IdCompReleaseValue, {684, 64}});
    b.Row("MusicL.Comp.Ratio", {1036, {604, 84}, IdCompRatio, {604, 94}, IdCompRatioValue, {684, 84}});

    // Exciters; the treble one loads first.
    b.Caption(1082, {498, 108}, "低音激励", "Low Exciter");
    b.FieldCaption(1056, {492, 122}, "{c}.LowExciter.Freq");
    b.Slider(IdLowSlider, {491, 135}, kFreqCodeMax);
    b.FreqEdit(IdLowFreq, {557, 121});
    b.FieldCaption(IdLowHarmonicCaption, {491, 149}, "{c}.LowExciter.Harmonic");
    b.FieldList(IdLowHarmonic, {548, 147}, 48, "{c}.LowExciter.Harmonic");
    b.FieldCaption(1059, {491, 163}, "{c}.LowExciter.Timbre");
    b.FieldList(IdLowTimbre, {548, 161}, 48, "{c}.LowExciter.Timbre");
    b.Caption(1083, {617, 108}, "高音激励", "High Exciter");
    b.FieldCaption(1062, {608, 122}, "{c}.HighExciter.Freq");
    b.Slider(IdHighSlider, {604, 135}, kFreqCodeMax);
    b.FreqEdit(IdHighFreq, {673, 121});
    b.FieldCaption(IdHighHarmonicCaption, {607, 149}, "{c}.HighExciter.Harmonic");
    b.FieldList(IdHighHarmonic, {661, 147}, 48, "{c}.HighExciter.Harmonic");
    b.FieldCaption(1060, {607, 163}, "{c}.HighExciter.Timbre");
    b.FieldList(IdHighTimbre, {661, 161}, 48, "{c}.HighExciter.Timbre");

    b.BindExciter("{c}.HighExciter", {1062, IdHighSlider, IdHighFreq, IdHighHarmonicCaption, IdHighHarmonic, 1060, IdHighTimbre});
    b.BindExciter("{c}.LowExciter", {1056, IdLowSlider, IdLowFreq, IdLowHarmonicCaption, IdLowHarmonic, 1059, IdLowTimbre});
    b.Describe("{c}.MainHpf.Type", 1070, {IdMainHpfType});
    b.Describe("{c}.MainHpf.Freq", 1070, {IdMainHpfFreq, IdMainHpfSlider});
    b.Describe("{c}.Hpf.Type", 1074, {IdHpfType});
    b.Describe("{c}.Hpf.Freq", 1074, {IdHpfFreq, IdHpfSlider});
    b.Describe("{c}.Lpf.Type", 1077, {IdLpfType});
    b.Describe("{c}.Lpf.Freq", 1077, {IdLpfFreq, IdLpfSlider});
    b.Describe("{c}.EqBypass", IdEqBypass, {IdEqBypass});
    b.Describe("MusicSync", IdSync, {IdSync});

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
    const FieldDef& h = binder_->Field("{c}.LowExciter.Harmonic");
    binder_->SetText(IdLowHarmonicCaption, full ? h.captionZh.c_str() : "低音激励等级", full ? h.captionEn.c_str() : "Low Exciter");
    binder_->SetText(IdHighHarmonicCaption, full ? h.captionZh.c_str() : "高音激励等级", full ? h.captionEn.c_str() : "High Exciter");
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
