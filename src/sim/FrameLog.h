#pragma once
// Received frames as log text. Passwords never reach a log: the password bytes of codes
// 140 and 141, and of the system block carried by code 131, are shown as "**", and so is
// the checksum of those frames (it would give away the sum of the password bytes).
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo::sim {

// Upper-case hex bytes separated by spaces, with the secret bytes masked.
std::string FrameToLogText(const std::uint8_t* frame, std::size_t n);

} // namespace kelvo::sim
