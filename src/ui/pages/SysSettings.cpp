// The system page's settings group: maximum volumes, input gains, inputs, phantom power
// and the IR remote, each written into the system block as it changes.
#include "ui/pages/SysDlg.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/DeviceState.h"
#include "model/EditRecorder.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CEnglishEdit.h"
#include "ui/controls/DialogUnits.h"
#include "ui/pages/SysDlgParts.h"

namespace kelvo {

namespace {

constexpr int kSliderChannel = 142, kSliderChannelFilled = 155, kSliderThumb = 141;

// Where the slider of the settings group sits, and its caption, in dialog units.
struct SliderPlace {
    int caption; // id of the caption above the slider
    int x, y;    // the slider
    int maximum;
};
constexpr SliderPlace kSliders[8] = {
    {sys::EffectMaxCaption, 479, 199, limit::EffectVolume.max},
    {sys::MicMaxCaption, 479, 228, limit::MicVolume.max},
    {sys::MusicMaxCaption, 479, 257, limit::MusicVolume.max},
    {sys::GainCaptionBase, 599, 228, limit::InputGain.max},
    {sys::GainCaptionBase + 1, 599, 258, limit::InputGain.max},
    {sys::GainCaptionBase + 2, 599, 290, limit::InputGain.max},
    {sys::OptiGainCaption, 599, 317, limit::InputGain.max},
    {0, 479, 317, limit::MusicKey.max}, // the music key: shown on the music page, kept hidden here
};
constexpr int kSliderWidth = 105; // dialog units of the channel bitmap

} // namespace

void CSysDlg::BuildSettings()
{
    // Settings.
    AddLabel(sys::EffectMaxCaption, 479, 189);
    AddLabel(sys::MicMaxCaption, 479, 218);
    AddLabel(sys::MusicMaxCaption, 479, 247);
    AddLabel(sys::PhantomCaption, 481, 280);
    AddLabel(sys::IrCaption, 481, 297);
    AddLabel(sys::InputCaption, 600, 189);
    AddLabel(sys::SensitivityCaption, 600, 203);
    AddLabel(sys::GainCaptionBase, 599, 218);
    AddLabel(sys::GainCaptionBase + 1, 598, 248);
    AddLabel(sys::GainCaptionBase + 2, 599, 280);
    AddLabel(sys::OptiGainCaption, 599, 307);
    AddList(sys::PhantomList, du::Rect(545, 278, 45, 12), {"OFF", "ON"});
    AddList(sys::IrList, du::Rect(545, 295, 45, 12), {"Disable", "Enable"});
    AddList(sys::InputList, du::Rect(655, 187, 52, 12),
            {"Auto", "VOD", "BGM", "COAX", "OPTI", "HDMI1", "HDMI2", "HDMI3", "ARC"});
    AddList(sys::SensitivityList, du::Rect(655, 201, 52, 12), {"L", "H"});
    for (int k = 0; k < 8; ++k)
        AddSlider(k, kSliders[k].x, kSliders[k].y, kSliders[k].maximum);
    for (int k = 0; k < 3; ++k)
        values_[static_cast<std::size_t>(k)]->SetScaling(true, 1, 0, QString());
    for (int k = 3; k < 7; ++k) {
        values_[static_cast<std::size_t>(k)]->SetDisplayMode(CEditStatic::ModeReal);
        values_[static_cast<std::size_t>(k)]->SetRealScaling(true, 0.5, 10.0, QString());
    }
    values_[7]->SetScaling(true, 1, 7, QString());
    sliders_[7]->hide();
    values_[7]->hide();
}

void CSysDlg::AddSlider(int k, int x, int y, int maximum)
{
    const int id = sys::SliderBase + k;
    auto* slider = Add(id, new CBitmapSlider(this, id));
    slider->LoadChannelBitmaps(kSliderChannel, kSliderChannelFilled, false);
    slider->LoadThumbBitmaps(kSliderThumb, kSliderThumb, false);
    slider->SetMargins(0, 0, 0, 0);
    slider->SetRange(0, maximum);
    slider->move(du::Point(x, y));
    auto* value = Add(sys::ValueBase + k, new CEditStatic(this, sys::ValueBase + k));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->SetRange(0, maximum);
    // Right-aligned on the caption's line, ending where the slider ends.
    value->setGeometry(du::Rect(x + kSliderWidth - 26, y - 10, 26, 9));
    sliders_[static_cast<std::size_t>(k)] = slider;
    values_[static_cast<std::size_t>(k)] = value;
    connect(slider, &CBitmapSlider::sliderMoving, this, [this](int controlId, int) { OnSlider(controlId); });
    connect(slider, &CBitmapSlider::sliderMoved, this, [this](int controlId, int) { OnSlider(controlId); });
}

void CSysDlg::ApplyMode()
{
    const bool full = ui().FullMode != 0;
    for (int id : {sys::PhantomList, sys::IrList})
        SetEnabled(id, full);
    for (int k = 3; k < 7; ++k) {
        SetEnabled(sys::SliderBase + k, full);
        SetEnabled(sys::ValueBase + k, full);
    }
}

// ---- settings ---------------------------------------------------------------------

void CSysDlg::OnSlider(int id)
{
    const int k = id - sys::SliderBase;
    if (k < 0 || k > 7)
        return;
    // A lowered maximum pulls its header volume down in the same step.
    const EditScope edit(state(), sliders_[static_cast<std::size_t>(k)]);
    const int value = sliders_[static_cast<std::size_t>(k)]->GetPosition();
    values_[static_cast<std::size_t>(k)]->SetValue(value);
    const auto code = static_cast<std::uint8_t>(value);
    {
        std::lock_guard lock(state().ImageLock);
        SystemBlock& s = state().System;
        switch (id) {
        case sys::EffectMax: s.EffectMaxVolume = code; break;
        case sys::MicMax: s.MicMaxVolume = code; break;
        case sys::MusicMax: s.MusicMaxVolume = code; break;
        case sys::Key: SetMusicKey(s, code); break;
        default: s.InputGain[id - sys::GainBase] = code; break;
        }
    }
    // The header volume follows a lowered maximum at once.
    switch (id) {
    case sys::EffectMax: host().ClampEffectVolume(); break;
    case sys::MicMax: host().ClampMicVolume(); break;
    case sys::MusicMax: host().ClampMusicVolume(); break;
    default: break;
    }
}

void CSysDlg::OnList(int id)
{
    const int selection = ControlAs<QComboBox>(id)->currentIndex();
    if (selection < 0)
        return;
    const auto code = static_cast<std::uint8_t>(selection);
    const EditScope edit(state(), Control(id));
    std::lock_guard lock(state().ImageLock);
    SystemBlock& s = state().System;
    switch (id) {
    case sys::InputList: s.InputSelect = code; break;
    case sys::SensitivityList: SetAnalogSensitivity(s, code); break;
    case sys::PhantomList: s.PhantomPower = code; break;
    case sys::IrList: s.IrRemote = code; break;
    default: break;
    }
}

} // namespace kelvo
