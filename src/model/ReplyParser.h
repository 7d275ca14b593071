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
// link clears it. A complete reply that is not the answer to the frame in flight (another
// code, or another index for 128 and 130), or that is owed to an earlier write of the
// frame answered last, is dropped unapplied and the scan goes on with the next byte.
// Sink calls are made under ImageLock and must not block.
int FeedBytes(DeviceState& st, int kind, const std::uint8_t* bytes, std::size_t n);
// 1 accept, 0 refuse (rx[4214] set), -1 not the answer to tx, the frame in flight (left
// unapplied; a code-130 reply shows the box "11"). A data reply too short to carry the
// bytes its code is applied from is refused like a damaged one.
int HandleReply(DeviceState& st, FrameRecord& rx, const FrameRecord& tx);
// Applies a data reply by its code; unknown codes are ignored.
void ApplyReply(DeviceState& st, const FrameRecord& rx);
// The link wrote the frame in flight once more, whole. Each write beyond the first owes
// a reply that is swallowed after the frame has been answered.
void NoteFrameWritten(DeviceState& st, int kind);
// Bytes the link throws away unread (clearing its input): owed replies among them are
// counted as arrived, so they are not waited for in the next exchange.
void DiscardBytes(DeviceState& st, int kind, const std::uint8_t* bytes, std::size_t n);
// A new link: nothing is written and nothing owed.
void ForgetReplies(DeviceState& st, int kind);
// Clears the receive record and the transmit record from index 4 on.
void ResetParser(DeviceState& st, int kind);

} // namespace kelvo
