#pragma once
// What both links report of the bytes on the line, for frame logs.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kelvo {

// Outgoing frames as written, incoming bytes as read. Called on the worker thread; must
// not block.
using FrameTap = std::function<void(bool outgoing, const std::uint8_t* bytes, std::size_t n)>;

} // namespace kelvo
