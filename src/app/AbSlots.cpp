#include "app/AbSlots.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/StepNames.h"
#include "app/UndoHistory.h"
#include "model/DeviceState.h"

namespace kelvo {

namespace {

// The mode's name and the sum byte are no settings: the processor is never sent them
// and a stored mode keeps its own name.
bool Compared(std::size_t at)
{
    return at >= offsetof(ParamImage, ModeName) + kModeNameSize && at != offsetof(ParamImage, ImageSum);
}

} // namespace

void AbSlots::CopyTo(int slot)
{
    if (slot != A && slot != B)
        return;
    std::lock_guard lock(st_.ImageLock);
    slots_[static_cast<std::size_t>(slot)] = st_.Image;
    active_ = slot;
}

bool AbSlots::SwitchTo(int slot)
{
    if (!Filled(slot))
        return false;
    const ParamImage target = *slots_[static_cast<std::size_t>(slot)];
    const char* zh = slot == A ? "切换到 A" : "切换到 B";
    const char* en = slot == A ? "Switch to A" : "Switch to B";
    std::vector<ChangedField> changed;
    history_.Record(zh, en, [this, &target, &changed] {
        std::lock_guard lock(st_.ImageLock);
        auto* image = reinterpret_cast<std::uint8_t*>(&st_.Image);
        const auto* want = reinterpret_cast<const std::uint8_t*>(&target);
        for (std::size_t i = 0; i < sizeof(ParamImage); ++i) {
            if (image[i] != want[i] && Compared(i)) {
                image[i] = want[i];
                changed.push_back({Area::Image, i, 1});
            }
        }
        st_.ReloadBandSet(BandSetObserver::kAll);
    });
    lastFields_ = static_cast<int>(ChangedFieldPaths(changed).size());
    active_ = slot;
    return true;
}

} // namespace kelvo
