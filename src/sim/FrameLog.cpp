#include "sim/FrameLog.h"

#include <cstddef>

#include "model/Frames.h"
#include "model/Records.h"

namespace kelvo::sim {

namespace {

// Whether byte i of a frame of n bytes holds (or sums) a password.
bool Secret(std::uint8_t c, std::size_t i, std::size_t n)
{
    const bool checksum = i + 1 == n;
    switch (c) {
    case code::SystemPassword:
    case code::PanelPassword:
        return i >= 5; // old and new password, from the index byte on
    case code::WriteSystem: {
        constexpr std::size_t first = 6 + offsetof(SystemBlock, PanelPassword);
        constexpr std::size_t last = 6 + offsetof(SystemBlock, Reserved); // exclusive
        return checksum || (i >= first && i < last);
    }
    default:
        return false;
    }
}

} // namespace

std::string FrameToLogText(const std::uint8_t* frame, std::size_t n)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint8_t c = n > 4 ? frame[4] : 0;
    std::string out;
    out.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            out += ' ';
        if (n > 4 && Secret(c, i, n)) {
            out += "**";
        } else {
            out += kHex[frame[i] >> 4];
            out += kHex[frame[i] & 0x0F];
        }
    }
    return out;
}

} // namespace kelvo::sim
