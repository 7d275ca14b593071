#pragma once
// Command frames: FF 55, 16-bit length L, code, index, data, 8-bit sum of bytes 2..L+2.
// Every frame is built, sent and received inside a 4234-byte frame record whose tail
// holds the bookkeeping bytes of the link.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace kelvo {

constexpr std::size_t kFrameRecordSize = 4234;
constexpr std::size_t kFrameArea = 4206; // frame bytes must stay below this index
constexpr std::size_t kChunkSize = 31;   // bytes per USB write

using FrameRecord = std::array<std::uint8_t, kFrameRecordSize>;

// Bookkeeping indices of a frame record.
namespace rec {
constexpr std::size_t ChecksumCopy = 4206;    // computed, or received, checksum
constexpr std::size_t RxStarted = 4209;       // receive: a frame has started
constexpr std::size_t TxChunkPos = 4210;      // transmit: next byte to chunk (16-bit)
constexpr std::size_t TxLastChunk = 4212;     // transmit: last chunk taken (16-bit)
constexpr std::size_t RxRefused = 4214;       // receive: bad checksum or refusal
constexpr std::size_t TxWritten = 4215;       // transmit: whole frame written once
constexpr std::size_t HoldsBusy = 4219;       // the request holds TransferBusy
constexpr std::size_t Wait3000 = 4220;        // after writing, wait 3000 ms
constexpr std::size_t FailCount = 4224;       // USB: failures (tx); COM: resends (rx)
constexpr std::size_t PermissionQuery = 4225; // the frame is code 127
constexpr std::size_t ProgressSeq = 4226;     // bulk progress number, 0 = none
constexpr std::size_t RxCount = 4228;         // receive: bytes stored (16-bit)
constexpr std::size_t RxLength = 4230;        // receive: length field L (16-bit)
constexpr std::size_t Wait1000 = 4232;        // after writing, wait 1000 ms
constexpr std::size_t EmptyPolls = 4233;      // COM receive: empty polls while waiting
} // namespace rec

// Command codes.
namespace code {
constexpr std::uint8_t HeaderVolume = 1, Level = 2, EqBand = 3, Crossover = 4, Time16 = 5, Feedback = 6,
                       Compressor = 7, Mute = 8, MusicKey = 9, NoiseGate = 10, Phase = 11, MeterA = 12,
                       InputSelect = 13, DynEq = 17, Exciter = 18, InputLevel = 19, EqBypass = 20, MeterB = 24;
constexpr std::uint8_t StorePermission = 127, Names = 128, SystemBlock = 129, Image = 130, WriteSystem = 131,
                       WriteImage = 132, Recall = 133, Store = 134, LinkFlags = 135, MaxVolume = 137,
                       PhantomPower = 138, IrRemote = 139, SystemPassword = 140, PanelPassword = 141,
                       OutputMode = 142;
} // namespace code

inline std::uint16_t GetU16(const FrameRecord& r, std::size_t i)
{
    return static_cast<std::uint16_t>(r[i] | (r[i + 1] << 8));
}
inline void SetU16(FrameRecord& r, std::size_t i, std::uint16_t v)
{
    r[i] = static_cast<std::uint8_t>(v & 0xFF);
    r[i + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The length field L and the whole frame size L + 4.
inline std::uint16_t FrameL(const FrameRecord& r) { return GetU16(r, 2); }
inline std::size_t FrameSize(const FrameRecord& r) { return std::size_t{FrameL(r)} + 4; }

// Sums bytes 2..L+2 into byte L+3 and the checksum copy. Returns 1.
int ComputeChecksum(FrameRecord& r);
// True when the sum of bytes 2..L+2 equals the checksum copy at 4206.
bool VerifyChecksum(const FrameRecord& r);

// Writes L, code, index and n data bytes from offset 6, then the checksum. Bytes between
// the data and the checksum are left as they are (the record may be reused).
void BuildFrame(FrameRecord& r, std::uint16_t L, std::uint8_t code, std::uint8_t index,
                const std::uint8_t* data = nullptr, std::size_t n = 0);

// One heap frame record: zero-filled, header FF 55.
class CSendData {
public:
    CSendData();
    FrameRecord& Record() { return *record_; }
    const FrameRecord& Record() const { return *record_; }

private:
    std::unique_ptr<FrameRecord> record_;
};

// Request frames in insertion order; requests always go before change frames.
class CSendDataQueue {
public:
    void Append(std::unique_ptr<CSendData> d) { items_.push_back(std::move(d)); }
    bool IsEmpty() const { return items_.empty(); }
    std::size_t Count() const { return items_.size(); }
    void DropFirst()
    {
        if (!items_.empty())
            items_.pop_front();
    }
    void Clear() { items_.clear(); }
    // Copies the first record whole into rec and removes it; 0 when empty.
    int PopInto(FrameRecord& rec);
    CSendData& At(std::size_t i) { return *items_[i]; }
    const CSendData& At(std::size_t i) const { return *items_[i]; }

private:
    std::deque<std::unique_ptr<CSendData>> items_;
};

struct DeviceState;

// Zeroes the sync frame and the three link records, header FF 55 in both transmit records.
void ResetFrameRecords(DeviceState& st);

// Builds the request frames of codes 127..141 (135..139 queue nothing) and appends them to
// the queue. Callers hold ImageLock. Always returns 1.
int QueueRequest(DeviceState& st, int code, std::uint8_t argument);

} // namespace kelvo
