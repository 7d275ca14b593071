#include "ui/pages/MainDlg.h"

#include <algorithm>

#include <mutex>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/ImageOps.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CEQDlg.h"
#include "ui/eq/CFStatic.h"

namespace kelvo {

namespace {

// Strips sit at 60 + 53 i, 5 pixels, beside the row captions.
constexpr int kStripX = 60;
constexpr int kStripPitch = 53;
constexpr int kStripY = 5;
constexpr int kDelayMax = limit::OutputDelay.max; // 0.1 ms steps, 150 ms
constexpr int kLevelMax = limit::MixLevel.max;    // percent

struct TabChannels {
    int left;      // record of the left or single channel
    bool pair;
    int syncIndex; // OutputSync[] of the pair
    // Captions: side buttons and limiter title (mutes and delays are their fields' captions).
    const char* leftZh;
    const char* leftEn;
    const char* rightZh;
    const char* rightEn;
    const char* limitZh;
    const char* limitEn;
};

constexpr TabChannels kTabs[] = {
    {OutMainL, true, 0, "主左", "Main L", "主右", "Main R", "主输出压限", "Main Limit"},
    {OutCenter, false, -1, nullptr, nullptr, nullptr, nullptr, "中置压限", "Center Limit"},
    {OutSub, false, -1, nullptr, nullptr, nullptr, nullptr, "超低压限", "SUB Limit"},
    {OutRearL, true, 2, "后左", "Rear L", "后右", "Rear R", "后置输出压限", "Rear Limit"},
    {OutSurroundL, true, 3, "环绕左", "Surround L", "环绕右", "Surround R", "环绕输出压限", "Surround Limit"},
};

const TabChannels& Tab(int tab) { return kTabs[tab - CMainDlg::kFirstTab]; }

// Everything the scene buttons leave alone; "Auto" disables all of it.
std::vector<int> OutputSettingIds()
{
    std::vector<int> ids;
    for (int id = CMainDlg::IdSync; id <= CMainDlg::IdMute2; ++id)
        ids.push_back(id);
    for (int s = 0; s < CMainDlg::kSources; ++s)
        ids.push_back(CMainDlg::IdPhase + s);
    for (int id = CMainDlg::IdLevelSlider; id <= CMainDlg::IdLpfSlider; ++id)
        ids.push_back(id);
    for (int id : {CMainDlg::IdHpfType, CMainDlg::IdLpfType, CMainDlg::IdHpfFreq, CMainDlg::IdLpfFreq})
        ids.push_back(id);
    return ids;
}

// Only "Full Mode" offers the pair link and the limiter.
const std::vector<int> kFullModeIds = {
    CMainDlg::IdSync,           CMainDlg::IdLimitThreshold,      CMainDlg::IdLimitAttack,
    CMainDlg::IdLimitRelease,   CMainDlg::IdLimitRatio,          CMainDlg::IdLimitThresholdValue,
    CMainDlg::IdLimitAttackValue, CMainDlg::IdLimitReleaseValue, CMainDlg::IdLimitRatioValue,
};

// The controls a single channel has no use for.
constexpr int kPairOnlyIds[] = {CMainDlg::IdSync,          CMainDlg::IdLeft,   CMainDlg::IdRight,
                                CMainDlg::IdMute2,         CMainDlg::IdDelay2Caption, CMainDlg::IdDelay2,
                                CMainDlg::IdDelay2Value,   CMainDlg::IdDistance2};

} // namespace

CMainDlg::CMainDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent)
    : CPage(st, ui, host, parent), sets_(SharedBandSets(st)), binder_(std::make_unique<PageBinder>(*this, st, ui))
{
    view_ = new CFStatic(*sets_, this, IdCurve);
    view_->setGeometry(du::Rect(6, 176, 706, 167));
    view_->InitPlot();
    view_->LayoutSets(4);
    view_->SelectView(kFirstView);
    binder_->Register(IdCurve, view_);
    connect(view_, &CFStatic::eqViewChanged, this, [this](int, int band) { RevealBand(band); });

    for (int i = 0; i < kStrips; ++i) {
        auto* strip = new CEQDlg(*sets_, this);
        strip->SetCurveView(view_);
        strip->move(kStripX + kStripPitch * i, kStripY);
        strip->NumberLabel()->SetTextColour(PageBinder::StripNumberColour());
        strip->show();
        strip->SetView(kFirstView, false);
        strip->SetBand(i);
        connect(strip, &CEQDlg::eqBandChanged, this, &CMainDlg::HighlightBand);
        strips_[static_cast<std::size_t>(i)] = strip;
    }
    BuildControls();
}

CMainDlg::~CMainDlg()
{
    // The controls go first: their last notifications still find the band sets.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

bool CMainDlg::PairTab() const
{
    return Tab(channelTab_).pair;
}

int CMainDlg::CurrentView() const
{
    return PairTab() ? pairView_[static_cast<std::size_t>(channelTab_ - kFirstTab)] : kFirstView + Tab(channelTab_).left;
}

int& CMainDlg::PairView()
{
    return pairView_[static_cast<std::size_t>(channelTab_ - kFirstTab)];
}

int CMainDlg::LeftRecord() const
{
    return Tab(channelTab_).left;
}

int CMainDlg::RightRecord() const
{
    return PairTab() ? Tab(channelTab_).left + 1 : -1;
}

OutputChannel& CMainDlg::Record(int k)
{
    // Resolved at each use, so an edit always lands in the group the sync engine compares.
    return state().Image.Outputs[ActiveOutputGroup(state()) - 1][k];
}

CFilter* CMainDlg::HighPass()
{
    CKTVEQ* set = sets_->ForView(CurrentView());
    return set ? set->GetHighPass() : nullptr;
}

CFilter* CMainDlg::LowPass()
{
    CKTVEQ* set = sets_->ForView(CurrentView());
    return set ? set->GetLowPass() : nullptr;
}

u8* CMainDlg::LinkFlag()
{
    const int index = Tab(channelTab_).syncIndex;
    return index < 0 ? nullptr : &state().Image.OutputSync[index];
}

bool CMainDlg::Linked()
{
    std::lock_guard lock(state().ImageLock);
    const u8* flag = LinkFlag();
    return flag && *flag != 0;
}

void CMainDlg::BuildControls()
{
    DeviceState& st = state();
    PageBinder& b = *binder_;
    const auto record = [this](int k) {
        return "Outputs[" + std::to_string(ActiveOutputGroup(state()) - 1) + "][" + std::to_string(k) + "]";
    };
    b.SetRecords([this, record] { return record(CurrentRecord()); }, "Outputs[*][*]");
    b.SetRecord("l", [this, record] { return record(LeftRecord()); }, "Outputs[*][*]");
    b.SetRecord("r", [this, record] { return record(RightRecord() < 0 ? LeftRecord() : RightRecord()); }, "Outputs[*][*]");
    b.SetRecord("s", [this] { return "OutputSync[" + std::to_string(std::max(0, Tab(channelTab_).syncIndex)) + "]"; },
                "OutputSync[*]");

    b.BandRowCaptions({1406, 1407, 1408, 1409}, {{{4, 17}, {4, 31}, {3, 117}, {3, 130}}});

    // Source mixes of the edited channel, each with its phase.
    struct MixRow {
        int caption;
        QPoint at;
    };
    const MixRow mixes[kSources] = {{1252, {348, 6}}, {1255, {347, 33}}, {1258, {348, 62}}, {1261, {348, 89}}, {1264, {347, 118}}};
    const int mixSliderY[kSources] = {18, 46, 74, 102, 130};
    for (int s = 0; s < kSources; ++s) {
        const MixRow& m = mixes[s];
        const std::string mix = "{c}.Mix[" + std::to_string(s) + "]";
        b.Row(mix + ".Level", {m.caption, m.at, IdLevelSlider + s, {m.at.x(), mixSliderY[s]}, LevelValueId(s),
                               {m.at.x() + 77, m.at.y()}});
        CBitButton* phase = b.Button(IdPhase + s, {456, mixSliderY[s]}, nullptr, "");
        phase->SetBitmaps(161, 161, 161, 160, 160, 160);
        phase->SetDisabledBitmaps(161, 160);
        b.Toggle(IdPhase + s, b.PathField(mix + ".Phase"));
        b.Describe(mix + ".Phase", 0, {IdPhase + s});
    }

    // Mutes and the limiter always belong to the left (or single) record.
    b.Button(IdMute1, {482, 5}, nullptr, "Button7");
    b.Button(IdMute2, {540, 5}, nullptr, "Button8");
    b.Toggle(IdMute1, PageField::Byte(st, [this] { return &Record(LeftRecord()).Mute; }));
    b.Toggle(IdMute2, PageField(
                          [this, &st] {
                              std::lock_guard lock(st.ImageLock);
                              return RightRecord() < 0 ? 0 : int(Record(RightRecord()).Mute);
                          },
                          [this, &st](int code) {
                              std::lock_guard lock(st.ImageLock);
                              if (RightRecord() >= 0)
                                  Record(RightRecord()).Mute = static_cast<u8>(code);
                          }));

    b.Caption(IdLimitTitle, {486, 26}, nullptr, "Static");
    b.Row("{l}.Limiter.Threshold", {1268, {485, 39}, IdLimitThreshold, {485, 53}, IdLimitThresholdValue, {562, 39}});
    b.Row("{l}.Limiter.Attack", {1271, {485, 67}, IdLimitAttack, {485, 79}, IdLimitAttackValue, {562, 67}});
    b.Row("{l}.Limiter.Release", {1274, {485, 93}, IdLimitRelease, {485, 104}, IdLimitReleaseValue, {562, 93}});
    b.Row("{l}.Limiter.Ratio", {1277, {485, 119}, IdLimitRatio, {485, 130}, IdLimitRatioValue, {562, 119}});
    b.Describe("{l}.Mute", IdMute1, {IdMute1});
    b.Describe("{r}.Mute", IdMute2, {IdMute2});
    b.Describe("{l}.Delay", IdDelay1Caption, {IdDelay1});
    b.Describe("{r}.Delay", IdDelay2Caption, {IdDelay2});

    // Delays of both sides, in milliseconds and as metres of sound travel.
    const ValueFormat ms = fmt::Real(0.1, 0, "ms");
    const ValueFormat metres{CEditStatic::ModeDistance, 1, 0, 0, 0, ""};
    b.Caption(IdDelay1Caption, {603, 6}, nullptr, "Static");
    b.Slider(IdDelay1, {603, 18}, kDelayMax);
    // The values reach the page's edge, clear of the distances beside them.
    b.Value(IdDelay1Value, {680, 6}, ms, kDelayMax, 34);
    CEditStatic* distance1 = b.Value(IdDistance1, {643, 6}, metres, kDelayMax, 36);
    b.Caption(IdDelay2Caption, {603, 33}, nullptr, "Static");
    b.Slider(IdDelay2, {603, 46}, kDelayMax);
    b.Value(IdDelay2Value, {680, 33}, ms, kDelayMax, 34);
    CEditStatic* distance2 = b.Value(IdDistance2, {643, 33}, metres, kDelayMax, 36);
    for (CEditStatic* d : {distance1, distance2}) {
        d->SetRange(0, 0); // the distance of any code, unclamped
        d->SetFitCodes(0, kDelayMax);
    }
    b.SliderValue(IdDelay1, IdDelay1Value,
                  PageField::Word(st, [this] { return &Record(LeftRecord()).Delay; }).Then([distance1](int code) {
                      distance1->SetValue(code);
                  }));
    b.SliderValue(IdDelay2, IdDelay2Value,
                  PageField(
                      [this, &st] {
                          std::lock_guard lock(st.ImageLock);
                          return RightRecord() < 0 ? 0 : int(static_cast<std::uint16_t>(Record(RightRecord()).Delay));
                      },
                      [this, &st](int code) {
                          std::lock_guard lock(st.ImageLock);
                          if (RightRecord() >= 0)
                              Record(RightRecord()).Delay = static_cast<std::uint16_t>(code);
                      })
                      .Then([distance2](int code) { distance2->SetValue(code); }));

    // Crossovers of the edited channel, through its band objects.
    b.FieldCaption(IdHpfCaption, {602, 63}, "{c}.Hpf.Type");
    b.FieldList(IdHpfType, {602, 75}, 64, "{c}.Hpf.Type");
    b.FreqEdit(IdHpfFreq, {671, 75});
    b.Slider(IdHpfSlider, {603, 90}, kFreqCodeMax);
    b.FieldCaption(IdLpfCaption, {603, 104}, "{c}.Lpf.Type");
    b.FieldList(IdLpfType, {603, 115}, 64, "{c}.Lpf.Type");
    b.FreqEdit(IdLpfFreq, {671, 115});
    b.Slider(IdLpfSlider, {603, 130}, kFreqCodeMax);
    const auto crossover = [this, &st](CrossoverFilter OutputChannel::*filter, CrossoverPart part, bool high) {
        const int index = high ? kHighPassIndex : kLowPassIndex;
        return CrossoverField(
            st, [this, filter] { return &(Record(CurrentRecord()).*filter); },
            [this, high] { return high ? HighPass() : LowPass(); }, part, [this, index] { view_->Redraw(index, false); });
    };
    b.ListField(IdHpfType, crossover(&OutputChannel::Hpf, CrossoverPart::Type, true));
    hpfFreq_ = &b.SliderEdit(IdHpfSlider, IdHpfFreq, crossover(&OutputChannel::Hpf, CrossoverPart::Freq, true));
    b.ListField(IdLpfType, crossover(&OutputChannel::Lpf, CrossoverPart::Type, false));
    lpfFreq_ = &b.SliderEdit(IdLpfSlider, IdLpfFreq, crossover(&OutputChannel::Lpf, CrossoverPart::Freq, false));

    // The button row under the strips.
    b.Button(IdSync, {14, 158}, "同步", "SYNC");
    b.Button(IdLeft, {78, 158}, nullptr, "Button7");
    b.Button(IdRight, {145, 158}, nullptr, "Button8");
    b.Button(IdEqReset, {245, 158}, "EQ重置", "EQ Reset");
    b.Button(IdEqPass, {313, 158}, nullptr, b.Field("{c}.EqBypass").captionEn.c_str());
    const char* const scenes[4][2] = {{"自动", "Auto"}, {"唱歌", "Sing"}, {"热舞", "Disco"}, {"解码", "Decode"}};
    for (int m = 0; m < 4; ++m) {
        b.Button(IdSceneAuto + m, {446 + 65 * m, 158}, scenes[m][0], scenes[m][1]);
        b.OnClick(IdSceneAuto + m, [this, m] { SelectScene(m); });
    }
    for (int id = IdSync; id <= IdSceneAuto + 3; ++id)
        b.Get<CBitButton>(id)->SetDisabledBitmaps(152, 154);
    b.OnClick(IdSync, [this] { ToggleSync(); });
    b.OnClick(IdLeft, [this] { SelectSide(kFirstView + LeftRecord()); });
    b.OnClick(IdRight, [this] { SelectSide(kFirstView + LeftRecord() + 1); });
    b.OnClick(IdEqReset, [this] { EqReset(); });
    b.Describe("{c}.Hpf.Type", IdHpfCaption, {IdHpfType});
    b.Describe("{c}.Hpf.Freq", IdHpfCaption, {IdHpfFreq, IdHpfSlider});
    b.Describe("{c}.Lpf.Type", IdLpfCaption, {IdLpfType});
    b.Describe("{c}.Lpf.Freq", IdLpfCaption, {IdLpfFreq, IdLpfSlider});
    b.Describe("{c}.EqBypass", IdEqPass, {IdEqPass});
    b.Describe("{s}", IdSync, {IdSync});
    b.Describe("OutputMode", 0, {IdSceneAuto, IdSceneAuto + 1, IdSceneAuto + 2, IdSceneAuto + 3});
    b.Toggle(IdEqPass, PageField::Byte(st, [this] { return &Record(CurrentRecord()).EqBypass; }).Then([this](int) {
        view_->Redraw(-1, false);
    }));

    {
        std::lock_guard lock(st.ImageLock);
        b.Get<CBitButton>(IdSceneAuto + 1)->SetChecked(st.Image.OutputMode != 0);
    }
    ApplyLanguage();
}

void CMainDlg::ShowPairControls(bool pair)
{
    for (int id : kPairOnlyIds)
        binder_->Control(id)->setVisible(pair);
}

void CMainDlg::BindStrips(int view)
{
    for (CEQDlg* strip : strips_)
        strip->SetView(view, true);
}

void CMainDlg::ShowChannel(int tab)
{
    if (tab < kFirstTab || tab > kLastTab)
        return;
    channelTab_ = tab;
    ClearSelection();
    ShowPairControls(PairTab());
    view_->SelectView(CurrentView());
    BindStrips(CurrentView());
}

void CMainDlg::ClearSelection()
{
    if (selected_)
        selected_->NumberLabel()->SetTextColour(PageBinder::StripNumberColour());
    selected_ = nullptr;
}

void CMainDlg::HighlightBand(int band)
{
    if (band < 0 || band >= kStrips)
        return;
    CEQDlg* strip = strips_[static_cast<std::size_t>(band)];
    if (selected_ == strip)
        return;
    ClearSelection();
    selected_ = strip;
    strip->NumberLabel()->SetTextColour(PageBinder::StripHighlightColour());
}

void CMainDlg::RevealBand(int index)
{
    // The drag already changed the code through the band object; the page follows.
    if (index == kHighPassIndex) {
        hpfFreq_->Load();
    } else if (index == kLowPassIndex) {
        lpfFreq_->Load();
    } else if (index >= 0 && index < kStrips) {
        CEQDlg* strip = strips_[static_cast<std::size_t>(index)];
        // Every step of a drag reports the same band: once selected and focused, values only.
        if (strip == selected_ && strip->GainEdit()->hasFocus()) {
            strip->RefreshFromBand();
            return;
        }
        strip->RefreshAndFocusGain();
        HighlightBand(index);
    }
}

void CMainDlg::EnableControls(bool on)
{
    binder_->SetEnabled(OutputSettingIds(), on);
    for (CEQDlg* strip : strips_)
        strip->SetEnabled(on);
}

void CMainDlg::ApplyModeControls()
{
    binder_->SetEnabled(kFullModeIds, ui().FullMode != 0);
}

void CMainDlg::LoadFromImage()
{
    DeviceState& st = state();
    ClearSelection();
    int scene;
    {
        std::lock_guard lock(st.ImageLock);
        scene = st.Image.OutputMode;
    }
    const bool pair = PairTab();
    const bool linked = Linked();

    // "Auto" leaves the output settings to the processor.
    EnableControls(scene != 0);
    for (int m = 0; m < 4; ++m)
        binder_->Get<CBitButton>(IdSceneAuto + m)->SetChecked(m == scene);

    // A linked pair is edited through its left side, however the flag arrived.
    if (pair && linked && PairView() != kFirstView + LeftRecord())
        PairView() = kFirstView + LeftRecord();
    const bool right = pair && CurrentView() != kFirstView + LeftRecord();
    auto* left = binder_->Get<CBitButton>(IdLeft);
    auto* rightButton = binder_->Get<CBitButton>(IdRight);
    const bool sides = pair && !linked && scene != 0;
    left->setEnabled(sides);
    rightButton->setEnabled(sides);
    left->SetChecked(pair && !linked && !right);
    rightButton->SetChecked(pair && right);
    binder_->Get<CBitButton>(IdSync)->SetChecked(linked);

    // The strips take the band objects of the group shown now, which a scene or a
    // read-back may have changed.
    BindStrips(CurrentView());
    view_->SelectView(CurrentView());
    binder_->LoadAll();
    for (auto [value, distance] : {std::pair{IdDelay1Value, IdDistance1}, std::pair{IdDelay2Value, IdDistance2}})
        binder_->Get<CEditStatic>(distance)->SetValue(binder_->Get<CEditStatic>(value)->Code());
    ApplyChannelCaptions();
    // The page re-enables controls itself after a scene or SYNC click; the mode's limits
    // must hold then too, not only after the window's next ApplyMode.
    ApplyModeControls();
    view_->Redraw(-1, false);
}

void CMainDlg::SelectScene(int scene)
{
    if (scene < 0 || scene > 3)
        return;
    DeviceState& st = state();
    {
        std::lock_guard lock(st.ImageLock);
        if (st.Image.OutputMode == scene)
            return;
        // The sync engine sends the new group as code 142.
        st.Image.OutputMode = static_cast<u8>(scene);
    }
    ClearSelection();
    BindStrips(CurrentView());
    if (PairTab())
        binder_->Control(IdMute2)->show();
    view_->SelectView(CurrentView());
    LoadFromImage();
}

void CMainDlg::SelectSide(int view)
{
    // The side buttons are disabled while the pair is linked; a click that still arrives
    // must not undo the link without its copy.
    if (!PairTab() || Linked())
        return;
    const int leftView = kFirstView + LeftRecord();
    if ((view != leftView && view != leftView + 1) || view == PairView())
        return;
    PairView() = view;
    ClearSelection();
    BindStrips(view);
    LoadFromImage();
}

void CMainDlg::ToggleSync()
{
    if (!PairTab()) {
        LoadFromImage();
        return;
    }
    DeviceState& st = state();
    std::lock_guard lock(st.ImageLock);
    u8& flag = *LinkFlag();
    flag = flag ? 0 : 1;
    const int leftView = kFirstView + LeftRecord();
    if (flag) {
        if (PairView() != leftView) {
            PairView() = leftView;
            ClearSelection();
            BindStrips(leftView);
        }
    } else {
        // Both sides of the link get the copy, so it sends nothing itself.
        CopyOutputLeftToRight(st, leftView + 1);
    }
    LoadFromImage();
}

void CMainDlg::EqReset()
{
    ::kelvo::EqReset(state(), CurrentView());
    ClearSelection();
    for (int i = 0; i < kStrips; ++i) {
        strips_[static_cast<std::size_t>(i)]->SetBand(i);
        strips_[static_cast<std::size_t>(i)]->RefreshFromBand();
    }
    view_->SelectView(CurrentView());
    view_->Redraw(-1, false);
}

void CMainDlg::ApplyChannelCaptions()
{
    const TabChannels& t = Tab(channelTab_);
    PageBinder& b = *binder_;
    if (t.pair) {
        b.SetText(IdLeft, t.leftZh, t.leftEn);
        b.SetText(IdRight, t.rightZh, t.rightEn);
        const FieldDef& mute = b.Field("{r}.Mute");
        const FieldDef& delay = b.Field("{r}.Delay");
        b.SetText(IdMute2, mute.captionZh.c_str(), mute.captionEn.c_str());
        b.SetText(IdDelay2Caption, delay.captionZh.c_str(), delay.captionEn.c_str());
    }
    const FieldDef& mute = b.Field("{l}.Mute");
    const FieldDef& delay = b.Field("{l}.Delay");
    b.SetText(IdMute1, mute.captionZh.c_str(), mute.captionEn.c_str());
    b.SetText(IdLimitTitle, t.limitZh, t.limitEn);
    b.SetText(IdDelay1Caption, delay.captionZh.c_str(), delay.captionEn.c_str());
}

void CMainDlg::ApplyLanguage()
{
    binder_->ApplyLanguage();
    ApplyChannelCaptions();
}

void CMainDlg::ApplyMode()
{
    ApplyModeControls();
}

} // namespace kelvo
