#pragma once
// Where the edits of the user reach the undo history. Every place that writes a field
// for a control (page bindings, band strips, curve drags, header volumes) opens an
// EditScope around the write; the history compares the images before and after and
// keeps what changed as one step. Writes made outside a scope (read-back, passwords,
// storing a mode) never become steps.
#include <cstdint>

namespace kelvo {

struct DeviceState;

class EditRecorder {
public:
    virtual ~EditRecorder() = default;
    // An edit starts. source: the control, so the moves of one drag make one step
    // (null never merges). zh/en: the step's name; null names it after the fields.
    // Scopes nest; only the outermost one counts.
    virtual void BeginEdit(const void* source, const char* zh, const char* en) = 0;
    virtual void EndEdit() = 0;
};

// Brackets one edit; does nothing while no recorder is attached to the state.
class EditScope {
public:
    explicit EditScope(DeviceState& st, const void* source = nullptr, const char* zh = nullptr,
                       const char* en = nullptr);
    ~EditScope();
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    EditRecorder* recorder_;
};

} // namespace kelvo
