// The header's three volumes: a slider moved or a mute pressed writes the system block's
// volume byte (bit 7 the mute), held under the volume's maximum.
#include <mutex>

#include "app/KelvoDlg.h"
#include "model/DeviceState.h"
#include "model/EditRecorder.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"

namespace kelvo {

std::uint8_t& CKelvoDlg::VolumeByte(int k)
{
    return k == kHeaderMusic ? st_.System.MusicVolume : k == kHeaderMic ? st_.System.MicVolume : st_.System.EffectVolume;
}

std::uint8_t CKelvoDlg::MaxVolume(int k) const
{
    return k == kHeaderMusic ? st_.System.MusicMaxVolume
                             : k == kHeaderMic ? st_.System.MicMaxVolume : st_.System.EffectMaxVolume;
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
        VolumeByte(k) = static_cast<std::uint8_t>(value);
    }
    values_[k]->SetValue(value);
    mutes_[k]->SetChecked(false);
}

void CKelvoDlg::ClampVolume(int k)
{
    std::uint8_t value = 0;
    {
        std::lock_guard lock(st_.ImageLock);
        const std::uint8_t maximum = MaxVolume(k);
        if ((VolumeByte(k) & 0x7F) <= maximum)
            return;
        VolumeByte(k) = maximum;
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
    VolumeByte(k) = static_cast<std::uint8_t>((checked ? 0x80 : 0) | (VolumeByte(k) & 0x7F));
}

} // namespace kelvo
