#pragma once
// Where each change frame's value lives in the images. One table serves both sides:
// the sync engine walks it to build frames, the simulated processor applies frames with it,
// so the two directions cannot disagree.
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/Frames.h"

namespace kelvo {

struct ParamImage;
struct SystemBlock;

enum class Area : std::uint8_t { Image, System };
enum class Nibble : std::uint8_t { Whole, Low, High };

struct ChangeField {
    Area area = Area::Image;
    std::uint16_t offset = 0;     // byte offset in ParamImage or SystemBlock
    std::uint8_t width = 0;       // bytes of the field
    std::uint8_t frameOffset = 6; // where the value sits in the frame (5 = the index byte)
    Nibble nibble = Nibble::Whole;
};

// Bytes a frame carries that are derived from the value rather than copied.
enum class FrameExtra : std::uint8_t {
    None,
    GateFlag,    // code 10: data byte 3 is 1 when Threshold != 0
    ExciterFlag, // code 18: data byte 0 is 1 when Harmonic or Timbre != 0
};

constexpr std::uint8_t kAnyKind = 0xFF;

// One change the engine can send: code, index, frame length and the field it carries.
struct ChangeSlot {
    std::uint8_t code = 0;
    std::uint8_t index = 0; // meaningless when the value travels in the index byte
    std::uint8_t L = 0;
    ChangeField field;      // for output-channel fields: the offset within group 1
    bool perGroup = false;  // output-channel field: moves with the active output group
    std::uint8_t kind = kAnyKind; // code 4, indices 0..14: Kind byte of the record (0 Hpf, 1 Lpf)
    FrameExtra extra = FrameExtra::None;

    constexpr bool ValueInIndex() const { return field.frameOffset == 5; }
};

// Every change slot, in the order the sync engine examines them.
std::span<const ChangeSlot> ChangeSlots();

constexpr std::size_t kOutputGroupBytes = 608; // one group of eight output channels

// The slot's field for output group `group` (1..3). False when the field belongs to an
// output channel and the group is out of range.
constexpr bool ResolveField(const ChangeSlot& slot, int group, ChangeField& out)
{
    out = slot.field;
    if (!slot.perGroup)
        return true;
    if (group < 1 || group > 3)
        return false;
    out.offset = static_cast<std::uint16_t>(out.offset + kOutputGroupBytes * static_cast<std::size_t>(group - 1));
    return true;
}

// Bits of a field's byte that belong to it (the halves of SystemBlock byte 9 share one).
constexpr std::uint8_t NibbleMask(Nibble n)
{
    return n == Nibble::Low ? 0x0F : n == Nibble::High ? 0xF0 : 0xFF;
}

// Builds the change frame of `slot` in `r` from the edit copies: L, code, index, data and
// checksum. Data bytes the code leaves undefined are written as zeros.
void BuildChangeFrame(const ChangeSlot& slot, const ChangeField& field, const ParamImage& img,
                      const SystemBlock& sys, FrameRecord& r);

// The field that change frame (code, index) addresses when output group `group` (1..3) is
// active. `kind` is the frame's Kind byte (first data byte) and only matters for code 4
// indices 0..14, which carry either the Hpf or the Lpf record. False for polls, requests
// and codes or indices the table does not define.
bool LocateChange(std::uint8_t code, std::uint8_t index, int group, ChangeField& out, std::uint8_t kind = 0);

// Writes the value a received change frame carries into the images (the processor's side).
// frame holds at least L + 4 bytes. Returns 1 when a field was written, 0 otherwise
// (short or malformed frame, bad checksum, unknown code or index, value that does not fit).
int ApplyChangeFrame(const std::uint8_t* frame, std::size_t n, ParamImage& img, SystemBlock& sys, int group);

} // namespace kelvo
