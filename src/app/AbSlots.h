#pragma once
// A/B: two snapshots of the current settings for the run. Switching writes into the
// image only the bytes in which the other slot differs, so the sync engine sends just
// those fields; a switch is one undo step. Only "Copy to" fills a slot: edits made after
// a switch stay in the undo history, never silently in a slot.
#include <QString>

#include <array>
#include <optional>

#include "model/Records.h"

namespace kelvo {

struct DeviceState;
class UndoHistory;

class AbSlots {
public:
    enum : int { A = 0, B = 1 };

    AbSlots(DeviceState& st, UndoHistory& history) : st_(st), history_(history) {}

    // The current settings into the slot, which becomes the one shown.
    void CopyTo(int slot);
    // False when the slot is empty.
    bool SwitchTo(int slot);
    // To the other slot than the one shown (to A when none is).
    bool Toggle() { return SwitchTo(active_ == A ? B : A); }

    bool Filled(int slot) const { return slot >= A && slot <= B && slots_[static_cast<std::size_t>(slot)].has_value(); }
    // The slot shown now, -1 before the first copy.
    int Active() const { return active_; }
    // How many fields the last switch changed.
    int LastSwitchFields() const { return lastFields_; }

    static QString SlotName(int slot) { return slot == A ? QStringLiteral("A") : QStringLiteral("B"); }

private:
    DeviceState& st_;
    UndoHistory& history_;
    std::array<std::optional<ParamImage>, 2> slots_;
    int active_ = -1;
    int lastFields_ = 0;
};

} // namespace kelvo
