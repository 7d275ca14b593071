#pragma once
// Where each change frame's value lives in the images. One table serves both sides:
// the sync engine builds frames from it, the simulated processor applies them with it.
#include <cstddef>
#include <cstdint>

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

// The field that change frame (code, index) addresses when output group `group` (1..3) is
// active. False for polls, requests and codes or indices the table does not define.
bool LocateChange(std::uint8_t code, std::uint8_t index, int group, ChangeField& out);

// Writes the value a received change frame carries into the images (the processor's side).
// frame holds at least L + 4 bytes. Returns 1 when a field was written, 0 otherwise.
int ApplyChangeFrame(const std::uint8_t* frame, std::size_t n, ParamImage& img, SystemBlock& sys, int group);

} // namespace kelvo
