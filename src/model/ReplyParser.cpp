#include "model/ReplyParser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "model/DeviceState.h"
#include "model/SyncEngine.h"

namespace kelvo {

namespace {

constexpr std::size_t kCodeAt = 4;
constexpr std::size_t kIndexAt = 5;
constexpr std::size_t kDataAt = 6;
constexpr std::size_t kMeterBytes = 12;
constexpr std::size_t kShortestFrame = 7; // L = 3: code, index, checksum

bool IsLink(int kind) { return kind == LinkCom || kind == LinkUsb; }

// Bytes kept before a frame has started; 0x55 and 0xCC open it.
bool IsHeaderByte(std::uint8_t b) { return b == 0xFF || b == 0x55 || b == 0x03 || b == 0xCC; }

// L a reply needs so that `count` bytes from frame offset `first` lie before its checksum.
constexpr std::size_t LengthFor(std::size_t first, std::size_t count) { return first + count - 3; }

// The shortest L each data reply may have; 0 for codes that carry nothing we use.
std::size_t MinLength(std::uint8_t c)
{
    switch (c) {
    case code::MeterA:
    case code::MeterB:
        return LengthFor(kIndexAt, kMeterBytes);
    case code::StorePermission:
        return LengthFor(kDataAt, 1);
    case code::Names:
        return LengthFor(kDataAt, kModeNameSize);
    case code::SystemBlock:
        return LengthFor(kIndexAt, sizeof(SystemBlock));
    case code::Image:
    case code::Recall:
        return LengthFor(kDataAt, sizeof(ParamImage));
    default:
        return 0;
    }
}

// Drops a partial frame that can never be stored. Only the frame bytes and the parser's
// own bookkeeping go; the link's counters in the same record (resends, idle polls) stay.
void DropPartial(FrameRecord& r, std::size_t pos)
{
    std::fill_n(r.begin(), std::min(pos, kFrameArea), std::uint8_t{0});
    for (std::size_t i : {rec::ChecksumCopy, rec::RxStarted, rec::RxRefused, rec::RxCount, rec::RxCount + 1,
                          rec::RxLength, rec::RxLength + 1})
        r[i] = 0;
}

// Collects bytes into r; true when a frame completed, with `used` the bytes of the batch
// taken up to its end. A length field no frame can have (shorter than a bare
// acknowledgement, or reaching past the frame area) drops the partial frame and the scan
// goes on with the next byte, exactly as it would if those bytes came in the next batch.
bool Assemble(FrameRecord& r, const std::uint8_t* bytes, std::size_t n, std::size_t& used)
{
    std::size_t pos = GetU16(r, rec::RxCount);
    if (pos > kFrameArea) {
        DropPartial(r, kFrameArea);
        pos = 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        if (!r[rec::RxStarted]) {
            if (!IsHeaderByte(b))
                continue;
            if (pos >= kFrameArea) { // a run of header bytes that never opened a frame
                DropPartial(r, pos);
                pos = 0;
            }
            r[pos++] = b;
            if (b == 0x55 || b == 0xCC) {
                r[rec::RxStarted] = 1;
                // Opened behind the length field: it can never be read, so look again.
                if (pos > 3) {
                    DropPartial(r, pos);
                    pos = 0;
                }
            }
            continue;
        }
        if (pos == 2)
            r[rec::RxLength] = b;
        else if (pos == 3)
            r[rec::RxLength + 1] = b;
        r[pos++] = b;
        if (pos < 4)
            continue;
        const std::size_t end = std::size_t{GetU16(r, rec::RxLength)} + 4;
        if (end < kShortestFrame || end > kFrameArea || pos > end) {
            DropPartial(r, pos);
            pos = 0;
            continue;
        }
        // The body has no markers: take as much of it as this batch holds in one copy.
        const std::size_t take = std::min(end - pos, n - i - 1);
        std::memcpy(r.data() + pos, bytes + i + 1, take);
        pos += take;
        i += take;
        if (pos == end) {
            r[rec::ChecksumCopy] = r[end - 1];
            SetU16(r, rec::RxCount, static_cast<std::uint16_t>(pos));
            used = i + 1;
            return true;
        }
    }
    SetU16(r, rec::RxCount, static_cast<std::uint16_t>(pos));
    used = n;
    return false;
}

// A reply answers a frame when it echoes its code and, for a name or an image, its index.
// An acknowledgement (L = 3) carries a status in the index byte, so only its code counts.
bool Answers(const FrameRecord& rx, std::uint8_t c, std::uint8_t index)
{
    if (rx[kCodeAt] != c)
        return false;
    if (GetU16(rx, rec::RxLength) == 3 || (c != code::Names && c != code::Image))
        return true;
    return rx[kIndexAt] == index;
}

// A complete frame that is no reply to the frame in flight: gone, and the scan goes on.
void DropComplete(FrameRecord& rx) { DropPartial(rx, GetU16(rx, rec::RxCount)); }

// Complete replies owed to the frame answered last are taken as arrived: they answer a
// write that has already been answered.
bool SwallowOwed(ReplyTrack& t, const FrameRecord& rx)
{
    if (t.owed == 0 || !VerifyChecksum(rx) || !Answers(rx, t.owedCode, t.owedIndex))
        return false;
    --t.owed;
    return true;
}

// The rest of a batch after an accepted reply, or bytes the link throws away unread: only
// the owed replies among them are counted.
void CountOwed(ReplyTrack& t, const std::uint8_t* bytes, std::size_t n)
{
    if (t.owed == 0 || n == 0)
        return;
    auto scratch = std::make_unique<FrameRecord>();
    scratch->fill(0);
    while (n > 0 && t.owed > 0) {
        std::size_t used = 0;
        if (!Assemble(*scratch, bytes, n, used))
            return;
        bytes += used;
        n -= used;
        SwallowOwed(t, *scratch);
        DropComplete(*scratch);
    }
}

void ApplyMeters(DeviceState& st, const FrameRecord& rx, std::size_t first, int which)
{
    std::copy_n(rx.begin() + kIndexAt, kMeterBytes, st.Meters.begin() + static_cast<std::ptrdiff_t>(first));
    // One reading at a time: the window re-arms after it has drawn this one.
    if (st.CurrentPage == kSystemPage && st.MeterPostArmed.exchange(false))
        st.Deliver(msg::WM_METERS_READ{which});
}

void ApplySystemBlock(DeviceState& st, const FrameRecord& rx)
{
    std::memcpy(Bytes(st.System), rx.data() + kIndexAt, sizeof(SystemBlock));
    st.SentSystem = st.System;
    // The system page's password entry starts from the password the processor holds.
    auto& pe = st.PasswordEntry;
    std::copy_n(st.System.SystemPassword, 4, pe.begin() + pwentry::OldSystem);
    std::fill_n(pe.begin() + pwentry::NewSystem, 4, std::uint8_t{' '});
    pe[pwentry::Terminator] = 0;
    st.Deliver(msg::WM_SYSTEM_READ{});
}

void LoadCurrentImage(DeviceState& st, const FrameRecord& rx)
{
    std::memcpy(Bytes(st.Image), rx.data() + kDataAt, sizeof(ParamImage));
    SyncShadowsFromEdit(st, 0);
    st.Deliver(msg::WM_IMAGE_READ{});
}

// Only the reply to the request for stored mode k gets here (HandleReply drops any other),
// so a stored mode is never filled from another mode's data.
void StoreMode(DeviceState& st, const FrameRecord& rx)
{
    const int k = rx[kIndexAt];
    if (k < 1 || k > kStoredModeCount)
        return;
    std::memcpy(Bytes(st.Bank.StoredModes[k - 1]), rx.data() + kDataAt, sizeof(ParamImage));
    if (k == kStoredModeCount)
        st.Deliver(msg::WM_STORED_MODES_READ{});
}

} // namespace

void ResetParser(DeviceState& st, int kind)
{
    if (!IsLink(kind))
        return;
    std::lock_guard lock(st.ImageLock);
    st.RxRecord(kind).fill(0);
    FrameRecord& tx = st.TxRecord(kind);
    std::fill(tx.begin() + 4, tx.end(), std::uint8_t{0});
}

void ApplyReply(DeviceState& st, const FrameRecord& rx)
{
    const std::uint8_t i = rx[kIndexAt];
    switch (rx[kCodeAt]) {
    case code::MeterA:
        ApplyMeters(st, rx, 0, code::MeterA);
        break;
    case code::MeterB:
        ApplyMeters(st, rx, kMeterBytes, code::MeterB);
        break;
    case code::StorePermission:
        st.StorePermission = rx[kDataAt];
        st.Deliver(msg::WM_PERMISSION_READ{});
        break;
    case code::Names:
        if (i == 0)
            std::memcpy(st.Image.ModeName, rx.data() + kDataAt, kModeNameSize);
        else if (i <= kStoredModeCount)
            std::memcpy(st.Bank.StoredModes[i - 1].ModeName, rx.data() + kDataAt, kModeNameSize);
        break;
    case code::SystemBlock:
        ApplySystemBlock(st, rx);
        break;
    case code::Image:
        if (i == 0)
            LoadCurrentImage(st, rx);
        else
            StoreMode(st, rx);
        break;
    case code::Recall:
        LoadCurrentImage(st, rx);
        break;
    default:
        break;
    }
}

int HandleReply(DeviceState& st, FrameRecord& rx, const FrameRecord& tx)
{
    auto refuse = [&rx] {
        rx[rec::RxRefused] = 1;
        return 0;
    };
    if (!VerifyChecksum(rx))
        return refuse();
    const std::size_t L = GetU16(rx, rec::RxLength);
    const std::uint8_t c = rx[kCodeAt];
    if (!Answers(rx, tx[kCodeAt], tx[kIndexAt])) {
        // It answers a frame already answered: never applied. A stored mode arriving
        // where another was asked for is the warning the console has always shown.
        if (c == code::Image && st.Sink)
            st.Sink->ShowBox("11");
        return -1;
    }
    if (L == 3) {
        const std::uint8_t index = rx[kIndexAt];
        return index >= 1 && index <= 3 ? refuse() : 1;
    }
    if (L < MinLength(c))
        return refuse();
    ApplyReply(st, rx);
    return 1;
}

int FeedBytes(DeviceState& st, int kind, const std::uint8_t* bytes, std::size_t n)
{
    if (!IsLink(kind) || kind != st.LinkKind)
        return 0;
    std::lock_guard lock(st.ImageLock);
    FrameRecord& rx = st.RxRecord(kind);
    const FrameRecord& tx = st.TxRecord(kind);
    ReplyTrack& track = st.Replies[static_cast<std::size_t>(kind)];
    // A refused reply stays complete until the link clears the record.
    while (n > 0 && !rx[rec::RxRefused]) {
        std::size_t used = 0;
        if (!Assemble(rx, bytes, n, used))
            return 0;
        bytes += used;
        n -= used;
        if (SwallowOwed(track, rx)) {
            DropComplete(rx);
            continue;
        }
        const int verdict = HandleReply(st, rx, tx);
        if (verdict < 0) {
            DropComplete(rx);
            continue;
        }
        if (verdict == 0)
            return 0;
        if (tx[rec::HoldsBusy])
            st.TransferBusy = 0;
        // The processor answers in order: what was owed before this frame will not come,
        // and every earlier write of this one may still bring a reply.
        track.owed = track.writes > 1 ? static_cast<std::uint8_t>(track.writes - 1) : 0;
        track.owedCode = tx[kCodeAt];
        track.owedIndex = tx[kIndexAt];
        track.writes = 0;
        ResetParser(st, kind);
        ++st.AcceptedReplies;
        CountOwed(track, bytes, n);
        return 1;
    }
    return 0;
}

void NoteFrameWritten(DeviceState& st, int kind)
{
    if (!IsLink(kind))
        return;
    std::lock_guard lock(st.ImageLock);
    ReplyTrack& t = st.Replies[static_cast<std::size_t>(kind)];
    if (t.writes < 255)
        ++t.writes;
}

void DiscardBytes(DeviceState& st, int kind, const std::uint8_t* bytes, std::size_t n)
{
    if (!IsLink(kind))
        return;
    std::lock_guard lock(st.ImageLock);
    CountOwed(st.Replies[static_cast<std::size_t>(kind)], bytes, n);
}

void ForgetReplies(DeviceState& st, int kind)
{
    if (!IsLink(kind))
        return;
    std::lock_guard lock(st.ImageLock);
    st.Replies[static_cast<std::size_t>(kind)] = ReplyTrack{};
}

} // namespace kelvo
