#include "model/ReplyParser.h"

#include <algorithm>
#include <cstring>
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

// Collects bytes into r; true when a frame completed (the rest of the batch is dropped).
// A length field no frame can have (shorter than a bare acknowledgement, or reaching past
// the frame area) drops the partial frame and the scan goes on with the next byte, exactly
// as it would if those bytes came in the next batch.
bool Assemble(FrameRecord& r, const std::uint8_t* bytes, std::size_t n)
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
            return true;
        }
    }
    SetU16(r, rec::RxCount, static_cast<std::uint16_t>(pos));
    return false;
}

void ApplyMeters(DeviceState& st, const FrameRecord& rx, std::size_t first, int which)
{
    std::copy_n(rx.begin() + kIndexAt, kMeterBytes, st.Meters.begin() + static_cast<std::ptrdiff_t>(first));
    // One reading at a time: the window re-arms after it has drawn this one.
    if (st.CurrentPage == kSystemPage && st.MeterPostArmed.exchange(false))
        st.Post(WM_METERS_READ, which);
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
    st.Post(WM_SYSTEM_READ);
}

void LoadCurrentImage(DeviceState& st, const FrameRecord& rx)
{
    std::memcpy(Bytes(st.Image), rx.data() + kDataAt, sizeof(ParamImage));
    SyncShadowsFromEdit(st, 0);
    st.Post(WM_IMAGE_READ);
}

// A stored mode goes where the request asked for it, whatever index the reply names.
void StoreMode(DeviceState& st, const FrameRecord& rx, const FrameRecord& tx)
{
    const int i = rx[kIndexAt];
    const int k = tx[kIndexAt];
    const bool placeable = k >= 1 && k <= kStoredModeCount;
    if (placeable)
        std::memcpy(Bytes(st.Bank.StoredModes[k - 1]), rx.data() + kDataAt, sizeof(ParamImage));
    if (i != k && st.Sink)
        st.Sink->ShowBox("11");
    if (placeable && i == kStoredModeCount)
        st.Post(WM_STORED_MODES_READ);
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

void ApplyReply(DeviceState& st, const FrameRecord& rx, const FrameRecord& tx)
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
        st.Post(WM_PERMISSION_READ);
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
            StoreMode(st, rx, tx);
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
    if (L == 3 && c == tx[kCodeAt]) {
        const std::uint8_t index = rx[kIndexAt];
        return index >= 1 && index <= 3 ? refuse() : 1;
    }
    if (L < MinLength(c))
        return refuse();
    ApplyReply(st, rx, tx);
    return 1;
}

int FeedBytes(DeviceState& st, int kind, const std::uint8_t* bytes, std::size_t n)
{
    if (!IsLink(kind) || kind != st.LinkKind)
        return 0;
    std::lock_guard lock(st.ImageLock);
    FrameRecord& rx = st.RxRecord(kind);
    const FrameRecord& tx = st.TxRecord(kind);
    // A refused reply stays complete until the link clears the record.
    if (rx[rec::RxRefused] || n == 0 || !Assemble(rx, bytes, n))
        return 0;
    if (!HandleReply(st, rx, tx))
        return 0;
    if (tx[rec::HoldsBusy])
        st.TransferBusy = 0;
    ResetParser(st, kind);
    return 1;
}

} // namespace kelvo
