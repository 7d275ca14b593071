#pragma once
#include <cstdint>

namespace kelvo {

// A 16-bit little-endian field inside a packed record: two bytes, alignment 1,
// so records need no packing pragmas and no unaligned loads.
struct U16 {
    std::uint8_t lo;
    std::uint8_t hi;

    U16() = default;
    constexpr U16(std::uint16_t v) : lo(static_cast<std::uint8_t>(v & 0xFF)), hi(static_cast<std::uint8_t>(v >> 8)) {}
    constexpr operator std::uint16_t() const { return static_cast<std::uint16_t>(lo | (hi << 8)); }
    constexpr U16& operator=(std::uint16_t v)
    {
        lo = static_cast<std::uint8_t>(v & 0xFF);
        hi = static_cast<std::uint8_t>(v >> 8);
        return *this;
    }
};
static_assert(sizeof(U16) == 2 && alignof(U16) == 1);

} // namespace kelvo
