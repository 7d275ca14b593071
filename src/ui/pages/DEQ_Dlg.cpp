#include "ui/pages/DEQ_Dlg.h"

#include <mutex>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/ImageOps.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CFStatic.h"

namespace kelvo {

namespace {

constexpr int kColumnX[CDeqDlg::kBands] = {13, 258, 496};
constexpr int kGainMin = limit::DynEqGain.min; // -12 dB: the dynamic bands go no lower
constexpr int kGainMax = limit::DynEqGain.max;

} // namespace

CDeqDlg::CDeqDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent)
    : CPage(st, ui, host, parent), sets_(SharedBandSets(st)), binder_(std::make_unique<PageBinder>(*this, st, ui))
{
    view_ = new CFStatic(*sets_, this, IdCurve);
    view_->setGeometry(du::Rect(6, 176, 706, 164));
    view_->InitPlot();
    view_->LayoutSets(1);
    view_->SelectView(kViewLeft);
    binder_->Register(IdCurve, view_);
    connect(view_, &CFStatic::eqViewChanged, this, [this](int, int band) { RefreshBand(band); });

    PageBinder& b = *binder_;
    b.SetRecords([this] { return std::string(right_ ? "MusicR" : "MusicL"); }, "Music?");
    b.Button(IdSync, {14, 156}, "同步", "SYNC");
    b.Button(IdLeft, {80, 156}, "音乐左", "Music Left");
    b.Button(IdRight, {145, 156}, "音乐右", "Music Right");
    b.Button(IdEqReset, {245, 156}, "EQ 重置", "EQ Reset");
    b.Button(IdBypass, {313, 156}, nullptr, "Bypass")->hide(); // no bypass for the dynamic bands
    b.OnClick(IdSync, [this] { ToggleSync(); });
    b.Describe("MusicSync", IdSync, {IdSync});
    b.OnClick(IdLeft, [this] { SelectChannel(kViewLeft); });
    b.OnClick(IdRight, [this] { SelectChannel(kViewRight); });
    b.OnClick(IdEqReset, [this] { EqReset(); });

    for (int i = 0; i < kBands; ++i)
        BuildColumn(i, kColumnX[i]);
    ApplyLanguage();
}

CDeqDlg::~CDeqDlg()
{
    // The controls go first: their last notifications still find the band sets.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

MusicChannel& CDeqDlg::Channel()
{
    return right_ ? state().Image.MusicR : state().Image.MusicL;
}

CFilter* CDeqDlg::Band(int i) const
{
    CKTVEQ* set = sets_->ForView(channelSelect_);
    return set && i >= 0 && i < set->GetSize() ? set->GetAt(i) : nullptr;
}

void CDeqDlg::BuildColumn(int i, int x)
{
    DeviceState& st = state();
    PageBinder& b = *binder_;

    CFontStatic* number = b.Caption(IdNumber + i, {x, 2}, nullptr, "");
    number->SetText(QString::number(i + 1));
    number->adjustSize();

    // Filter half: captions, the four boxes and the gain fader.
    const std::string band = "{c}.DynEq[" + std::to_string(i) + "]";
    b.FieldCaption(2200 + i, {x, 18}, band + ".Type");
    b.FieldCaption(2210 + i, {x, 40}, band + ".Freq");
    b.FieldCaption(2220 + i, {x, 62}, band + ".Gain");
    b.FieldCaption(2230 + i, {x, 84}, band + ".Q");
    b.FieldList(IdType + i, {x + 40, 16}, 36, band + ".Type");
    b.Edit(IdFreq + i, {x + 40, 38}, CNumEdit::KindFrequency, 0, kFreqCodeMax);
    b.Edit(IdGain + i, {x + 40, 60}, CNumEdit::KindLinear, kGainMin, kGainMax, 0.2, 24);
    b.Edit(IdQ + i, {x + 40, 82}, CNumEdit::KindQ, 0, kQCodeMax);
    b.Fader(IdFader + i, {x + 80, 14}, kGainMin, kGainMax, 35);

    // Each filter edit goes through band i's object, which keeps the curve in step.
    const auto filter = [this, &st, i](u8 DynEqBand::*byteField, void (CFilter::*set)(int)) {
        return PageField(
            [this, &st, i, byteField] {
                std::lock_guard lock(st.ImageLock);
                const DynEqBand& d = Channel().DynEq[i];
                return byteField ? int(d.*byteField) : int(static_cast<std::uint16_t>(d.Freq));
            },
            [this, i, set](int code) {
                if (CFilter* object = Band(i)) {
                    (object->*set)(code);
                    view_->Redraw(i, false);
                }
            });
    };
    filterBindings_[std::size_t(i)] = {
        &b.ListField(IdType + i, filter(&DynEqBand::Type, &CFilter::SetType)),
        &b.EditField(IdFreq + i, filter(nullptr, &CFilter::SetFreqCode)),
        &b.FaderEdit(IdFader + i, IdGain + i, filter(&DynEqBand::Gain, &CFilter::SetGainCode)),
        &b.EditField(IdQ + i, filter(&DynEqBand::Q, &CFilter::SetQCode)),
    };

    // Dynamics half.
    const int dx = x + 110;
    b.Row(band + ".Threshold", {IdThresholdCaption + i, {dx, 14}, IdThreshold + i, {dx, 25}, IdThresholdValue + i, {dx + 72, 14}});
    b.Row(band + ".Attack", {IdAttackCaption + i, {dx, 40}, IdAttack + i, {dx, 51}, IdAttackValue + i, {dx + 72, 40}});
    b.Row(band + ".Release", {IdReleaseCaption + i, {dx, 66}, IdRelease + i, {dx, 77}, IdReleaseValue + i, {dx + 72, 66}});
    b.Row(band + ".Ratio", {IdRatioCaption + i, {dx, 92}, IdRatio + i, {dx, 103}, IdRatioValue + i, {dx + 72, 92}});
    b.Describe(band + ".Type", 2200 + i, {IdType + i});
    b.Describe(band + ".Freq", 2210 + i, {IdFreq + i});
    b.Describe(band + ".Gain", 2220 + i, {IdGain + i, IdFader + i});
    b.Describe(band + ".Q", 2230 + i, {IdQ + i});
}

void CDeqDlg::ShowChannelButtons(bool sync)
{
    auto* left = binder_->Get<CBitButton>(IdLeft);
    auto* right = binder_->Get<CBitButton>(IdRight);
    left->SetChecked(!sync && channelSelect_ == kViewLeft);
    right->SetChecked(!sync && channelSelect_ == kViewRight);
    // Linked channels are edited through the left one; "Easy Mode" locks them anyway.
    const bool usable = !sync && ui().FullMode != 0;
    left->setEnabled(usable);
    right->setEnabled(usable);
    binder_->Get<CBitButton>(IdSync)->SetChecked(sync);
}

void CDeqDlg::LoadFromImage()
{
    DeviceState& st = state();
    bool sync;
    {
        std::lock_guard lock(st.ImageLock);
        sync = st.Image.MusicSync != 0;
    }
    if (sync)
        channelSelect_ = kViewLeft;
    right_ = channelSelect_ == kViewRight;
    ShowChannelButtons(sync);
    view_->SelectView(channelSelect_);
    binder_->LoadAll();
    view_->Redraw(-1, false);
}

void CDeqDlg::SelectChannel(int view)
{
    if (view == -1) {
        bool sync;
        {
            std::lock_guard lock(state().ImageLock);
            sync = state().Image.MusicSync != 0;
        }
        if (sync) {
            if (channelSelect_ == kViewRight) {
                channelSelect_ = kViewLeft;
                LoadFromImage();
            }
        } else {
            // The right channel becomes the left one on both sides of the link.
            CopyMusicLeftToRight(state(), 1);
        }
        ShowChannelButtons(sync);
        return;
    }
    if (view == channelSelect_ || (view != kViewLeft && view != kViewRight))
        return;
    channelSelect_ = view;
    LoadFromImage();
}

void CDeqDlg::ToggleSync()
{
    DeviceState& st = state();
    std::lock_guard lock(st.ImageLock);
    st.Image.MusicSync = st.Image.MusicSync ? 0 : 1;
    SelectChannel(-1);
}

void CDeqDlg::EqReset()
{
    ::kelvo::EqReset(state(), channelSelect_);
    for (int i = 0; i < kBands; ++i)
        RefreshBand(i);
    view_->SelectView(channelSelect_);
    view_->Redraw(-1, false);
}

void CDeqDlg::RefreshBand(int band)
{
    if (band < 0 || band >= kBands)
        return;
    for (Binding* binding : filterBindings_[std::size_t(band)])
        binding->Load();
}

void CDeqDlg::ApplyLanguage()
{
    binder_->ApplyLanguage();
}

void CDeqDlg::ApplyMode()
{
    // "Easy Mode" leaves nothing on this page to change.
    const bool full = ui().FullMode != 0;
    std::vector<int> ids = {IdCurve, IdSync, IdLeft, IdRight, IdEqReset, IdBypass};
    for (int i = 0; i < kBands; ++i) {
        for (int id : {IdFreq, IdType, IdGain, IdQ, IdFader, IdThreshold, IdThresholdValue, IdAttack, IdAttackValue,
                       IdRelease, IdReleaseValue, IdRatio, IdRatioValue})
            ids.push_back(id + i);
    }
    binder_->SetEnabled(ids, full);
    bool sync;
    {
        std::lock_guard lock(state().ImageLock);
        sync = state().Image.MusicSync != 0;
    }
    ShowChannelButtons(sync);
}

} // namespace kelvo
