// The system page's settings group: maximum volumes, input gains, inputs, phantom power
// and the IR remote, each bound to its system field by path. The field gives a slider
// its range, a label its text, a list its items and a caption its words.
#include "ui/pages/SysDlg.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>

#include "model/DeviceState.h"
#include "model/EditRecorder.h"
#include "model/FieldRegistry.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/pages/PageBinding.h"

namespace kelvo {

namespace {

constexpr int kSliderChannel = 142, kSliderChannelFilled = 155, kSliderThumb = 141;

// Where the slider of the settings group sits, and its caption, in dialog units.
struct SliderPlace {
    int caption; // id of the caption above the slider
    int x, y;    // the slider
    const char* path;
};
constexpr SliderPlace kSliders[8] = {
    {sys::EffectMaxCaption, 479, 199, "System.EffectMaxVolume"},
    {sys::MicMaxCaption, 479, 228, "System.MicMaxVolume"},
    {sys::MusicMaxCaption, 479, 257, "System.MusicMaxVolume"},
    {sys::GainCaptionBase, 599, 228, "System.InputGain[0]"},
    {sys::GainCaptionBase + 1, 599, 258, "System.InputGain[1]"},
    {sys::GainCaptionBase + 2, 599, 290, "System.InputGain[2]"},
    {sys::OptiGainCaption, 599, 317, "System.InputGain[3]"},
    {0, 479, 317, "System.MusicKey"}, // shown on the music page, kept hidden here
};
constexpr int kSliderWidth = 105; // dialog units of the channel bitmap

struct ListPlace {
    int id;
    int caption;
    int x, y, width;
    const char* path;
};
constexpr ListPlace kLists[4] = {
    {sys::PhantomList, sys::PhantomCaption, 545, 278, 45, "System.PhantomPower"},
    {sys::IrList, sys::IrCaption, 545, 295, 45, "System.IrRemote"},
    {sys::InputList, sys::InputCaption, 655, 187, 52, "System.InputSelect"},
    {sys::SensitivityList, sys::SensitivityCaption, 655, 201, 52, "System.AnalogSensitivity"},
};

const char* ListPath(int id)
{
    for (const ListPlace& l : kLists)
        if (l.id == id)
            return l.path;
    return nullptr;
}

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
    for (const ListPlace& l : kLists) {
        const FieldDef& f = binder_->Field(l.path);
        QStringList items;
        for (int code = f.minCode; code <= f.maxCode; ++code)
            items << QString::fromStdString(FormatCode(f, code));
        AddList(l.id, du::Rect(l.x, l.y, l.width, 12), items);
        BindCaption(l.caption, l.path);
        binder_->Describe(l.path, l.caption, {l.id});
    }
    for (int k = 0; k < 8; ++k)
        AddSlider(k, kSliders[k].x, kSliders[k].y, kSliders[k].path);
    sliders_[7]->hide();
    values_[7]->hide();
}

void CSysDlg::AddSlider(int k, int x, int y, const char* path)
{
    const FieldDef& f = binder_->Field(path);
    const int id = sys::SliderBase + k;
    auto* slider = Add(id, new CBitmapSlider(this, id));
    slider->LoadChannelBitmaps(kSliderChannel, kSliderChannelFilled, false);
    slider->LoadThumbBitmaps(kSliderThumb, kSliderThumb, false);
    slider->SetMargins(0, 0, 0, 0);
    slider->SetRange(f.minCode, f.maxCode);
    slider->move(du::Point(x, y));
    auto* value = Add(sys::ValueBase + k, new CEditStatic(this, sys::ValueBase + k));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->SetRange(f.minCode, f.maxCode);
    // The kind of value (tooltips go by it); the field gives the text.
    value->SetDisplayMode(f.display.rule == ShowRule::Real ? CEditStatic::ModeReal : CEditStatic::ModeInteger);
    value->SetFormatter([&f](int code) { return QString::fromStdString(FormatCode(f, code)); });
    // Right-aligned on the caption's line, ending where the slider ends.
    value->setGeometry(du::Rect(x + kSliderWidth - 26, y - 10, 26, 9));
    sliders_[static_cast<std::size_t>(k)] = slider;
    values_[static_cast<std::size_t>(k)] = value;
    fields_[static_cast<std::size_t>(k)] = binder_->PathField(path);
    const int caption = kSliders[k].caption;
    if (caption)
        BindCaption(caption, path);
    binder_->Describe(path, caption, {id, sys::ValueBase + k});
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

void CSysDlg::LoadSettings()
{
    // One reading of the block, then the controls.
    std::array<int, 8> positions{};
    std::array<int, std::size(kLists)> indices{};
    {
        std::lock_guard lock(state().ImageLock);
        for (std::size_t k = 0; k < positions.size(); ++k)
            positions[k] = fields_[k]->Read();
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = binder_->PathField(kLists[i].path).Read() - binder_->Field(kLists[i].path).minCode;
    }
    loading_ = true;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        sliders_[k]->SetPosition(positions[k]);
        values_[k]->SetValue(positions[k]);
    }
    // A code the list does not have shows no entry rather than a wrong one.
    for (std::size_t i = 0; i < indices.size(); ++i) {
        auto* list = ControlAs<QComboBox>(kLists[i].id);
        list->setCurrentIndex(indices[i] >= 0 && indices[i] < list->count() ? indices[i] : -1);
    }
    loading_ = false;
}

void CSysDlg::OnSlider(int id)
{
    const int k = id - sys::SliderBase;
    if (k < 0 || k > 7)
        return;
    // A lowered maximum pulls its header volume down in the same step.
    const EditScope edit(state(), sliders_[static_cast<std::size_t>(k)]);
    const int value = sliders_[static_cast<std::size_t>(k)]->GetPosition();
    values_[static_cast<std::size_t>(k)]->SetValue(value);
    fields_[static_cast<std::size_t>(k)]->Write(value);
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
    const char* path = ListPath(id);
    const int selection = ControlAs<QComboBox>(id)->currentIndex();
    if (!path || selection < 0)
        return;
    const EditScope edit(state(), Control(id));
    binder_->PathField(path).Write(binder_->Field(path).minCode + selection);
}

} // namespace kelvo
