#pragma once
// Assembles replies in a link's receive record, checks them and applies data replies.
#include <cstddef>
#include <cstdint>

#include "model/Frames.h"

namespace kelvo {

struct DeviceState;

// Called by the link threads with kind 1 (COM) or 2 (USB) while holding ImageLock.
// 1 when the bytes completed an accepted reply, 0 otherwise.
int FeedBytes(DeviceState& st, int kind, const std::uint8_t* bytes, std::size_t n);
// 1 accept, 0 refuse (R[4214] set). tx is the frame just sent.
int HandleReply(DeviceState& st, FrameRecord& rx, const FrameRecord& tx);
void ApplyReply(DeviceState& st, const FrameRecord& rx, const FrameRecord& tx);
// Clears the receive record and the transmit record from index 4 on.
void ResetParser(DeviceState& st, int kind);

} // namespace kelvo
