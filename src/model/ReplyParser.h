#pragma once
// Assembles replies in a link's receive record, checks them and applies data replies.
#include <cstddef>
#include <cstdint>

#include "model/Frames.h"

namespace kelvo {

struct DeviceState;

// Called by the link threads with kind 1 (COM) or 2 (USB); takes ImageLock itself (it is
// recursive, so a caller already holding it is fine). Bytes of a kind other than
// st.LinkKind are ignored. 1 when the bytes completed an accepted reply, 0 otherwise
// (incomplete, refused, bad checksum). A refused record drops further bytes until the
// link clears it. Sink calls are made under ImageLock and must not block.
int FeedBytes(DeviceState& st, int kind, const std::uint8_t* bytes, std::size_t n);
// 1 accept, 0 refuse (rx[4214] set). tx is the frame just sent. A data reply too short to
// carry the bytes its code is applied from is refused like a damaged one.
int HandleReply(DeviceState& st, FrameRecord& rx, const FrameRecord& tx);
// Applies a data reply by its code; unknown codes are ignored.
void ApplyReply(DeviceState& st, const FrameRecord& rx, const FrameRecord& tx);
// Clears the receive record and the transmit record from index 4 on.
void ResetParser(DeviceState& st, int kind);

} // namespace kelvo
