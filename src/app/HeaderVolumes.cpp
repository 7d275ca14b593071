// The header's three volumes, each bound to its system field by path: the field gives the
// caption, the slider's range and the value's text; bit 7 of the byte is the mute. A
// slider moved or a mute pressed writes the whole byte, held under the volume's maximum.
#include <mutex>

#include "app/KelvoDlg.h"
#include "model/ControlLimits.h"
#include "model/DeviceState.h"
#include "model/EditRecorder.h"
#include "model/FieldRegistry.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"

namespace kelvo {

namespace {

// In header order: music, microphone, effect (kHeaderMusic, kHeaderMic, kHeaderEffect).
constexpr const char* kVolumePaths[3] = {"System.MusicVolume", "System.MicVolume", "System.EffectVolume"};
constexpr int kMuteId[3] = {dlg::MuteMusic, dlg::MuteMic, dlg::MuteEffect};
constexpr int kLevelBits = 0xFF & ~limit::kMuteBit;

} // namespace

void CKelvoDlg::BindHeader()
{
    header_ = std::make_unique<PageBinder>(*captions_[0]->parentWidget(), st_, ui_, PageBinder::HostKeys::Leave);
    for (int k = 0; k < 3; ++k) {
        const FieldDef& f = header_->Field(kVolumePaths[k]);
        // The slider and label carry the level; the mute button the top bit.
        const int top = f.maxCode & kLevelBits;
        sliders_[k]->SetRange(f.minCode, top);
        values_[k]->SetDisplayMode(CEditStatic::ModeInteger);
        values_[k]->SetRange(f.minCode, top);
        values_[k]->SetFormatter([&f](int level) { return QString::fromStdString(FormatCode(f, level & kLevelBits)); });
        header_->Register(dlg::CaptionBase + k, captions_[k]);
        header_->Register(dlg::SliderBase + k, sliders_[k]);
        header_->Register(dlg::ValueBase + k, values_[k]);
        header_->Register(kMuteId[k], mutes_[k]);
        header_->Describe(kVolumePaths[k], dlg::CaptionBase + k, {dlg::SliderBase + k, dlg::ValueBase + k, kMuteId[k]});
    }
}

void CKelvoDlg::ApplyHeaderLanguage()
{
    for (int k = 0; k < 3; ++k) {
        const FieldDef& f = header_->Field(kVolumePaths[k]);
        const QString caption = ui_.Text(f.captionZh.c_str(), f.captionEn.c_str());
        captions_[k]->SetText(caption);
        sliders_[k]->setAccessibleName(caption);
        mutes_[k]->setAccessibleName(caption + ui_.Text(" 静音", " Mute"));
    }
}

void CKelvoDlg::LoadHeader()
{
    // The three bytes as one reading.
    std::lock_guard lock(st_.ImageLock);
    for (int k = 0; k < 3; ++k) {
        const int byte = VolumeField(k).Read();
        values_[k]->SetValue(byte & kLevelBits);
        sliders_[k]->SetPosition(byte & kLevelBits);
        mutes_[k]->SetChecked((byte & limit::kMuteBit) != 0);
    }
}

PageField CKelvoDlg::VolumeField(int k) const
{
    // The byte where the field says, as it stands: a level above the slider's range (read
    // from a processor or a file) still mutes and unmutes, as the range check of a field
    // write would refuse it.
    const std::uint32_t offset = header_->Field(kVolumePaths[k]).offset;
    DeviceState& st = st_;
    return PageField::Byte(st, [&st, offset] { return reinterpret_cast<u8*>(&st.System) + offset; });
}

int CKelvoDlg::MaxVolume(int k) const
{
    return header_->PathField(std::string(header_->Field(kVolumePaths[k]).boundBy)).Read();
}

void CKelvoDlg::OnHeaderSlider(int controlId)
{
    const int k = controlId - dlg::SliderBase;
    if (k < 0 || k > 2)
        return;
    const EditScope edit(st_, sliders_[k]);
    int value = sliders_[k]->GetPosition();
    {
        std::lock_guard lock(st_.ImageLock);
        const int maximum = MaxVolume(k);
        if (value > maximum) {
            value = maximum;
            sliders_[k]->SetPosition(value);
        }
        // The whole byte: a moved volume is no longer muted.
        VolumeField(k).Write(value);
    }
    values_[k]->SetValue(value);
    mutes_[k]->SetChecked(false);
}

void CKelvoDlg::ClampVolume(int k)
{
    int value = 0;
    {
        std::lock_guard lock(st_.ImageLock);
        const int maximum = MaxVolume(k);
        const PageField volume = VolumeField(k);
        if ((volume.Read() & kLevelBits) <= maximum)
            return;
        volume.Write(maximum);
        value = maximum;
    }
    values_[k]->SetValue(value);
    sliders_[k]->SetPosition(value);
    mutes_[k]->SetChecked(false);
}

void CKelvoDlg::ToggleMute(int controlId)
{
    const int k = controlId == dlg::MuteMusic ? kHeaderMusic
                  : controlId == dlg::MuteMic ? kHeaderMic
                  : controlId == dlg::MuteEffect ? kHeaderEffect
                                                 : -1;
    if (k < 0)
        return;
    const EditScope edit(st_, mutes_[k]);
    const bool checked = !mutes_[k]->IsChecked();
    mutes_[k]->SetChecked(checked);
    std::lock_guard lock(st_.ImageLock);
    const PageField volume = VolumeField(k);
    volume.Write((checked ? limit::kMuteBit : 0) | (volume.Read() & kLevelBits));
}

} // namespace kelvo
