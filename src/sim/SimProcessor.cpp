#include "sim/SimProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "model/ChangeTable.h"
#include "model/Frames.h"

namespace kelvo::sim {

namespace {

constexpr std::uint8_t kAccept = 0;
constexpr std::uint8_t kRefuse = 1;

// A reply frame: body is everything from offset 5 (the index byte) up to the checksum.
std::vector<std::uint8_t> Reply(std::uint8_t code, const std::uint8_t* body, std::size_t n)
{
    const std::size_t L = n + 2; // code, body, checksum
    std::vector<std::uint8_t> f(L + 4);
    f[0] = 0xFF;
    f[1] = 0x55;
    f[2] = static_cast<std::uint8_t>(L & 0xFF);
    f[3] = static_cast<std::uint8_t>(L >> 8);
    f[4] = code;
    std::memcpy(f.data() + 5, body, n);
    unsigned sum = 0;
    for (std::size_t i = 2; i < L + 3; ++i)
        sum += f[i];
    f[L + 3] = static_cast<std::uint8_t>(sum);
    return f;
}

std::vector<std::uint8_t> Ack(std::uint8_t code, std::uint8_t index) { return Reply(code, &index, 1); }

// A reply carrying an index byte and then a record.
template <typename T>
std::vector<std::uint8_t> IndexedReply(std::uint8_t code, std::uint8_t index, const T& record)
{
    std::vector<std::uint8_t> body(1 + sizeof(T));
    body[0] = index;
    std::memcpy(body.data() + 1, Bytes(record), sizeof(T));
    return Reply(code, body.data(), body.size());
}

bool FrameChecksumOk(const std::uint8_t* f, std::size_t L)
{
    unsigned sum = 0;
    for (std::size_t i = 2; i < L + 3; ++i)
        sum += f[i];
    return static_cast<std::uint8_t>(sum) == f[L + 3];
}

bool IsModeIndex(std::uint8_t i) { return i <= kStoredModeCount; }

} // namespace

std::vector<std::uint8_t> LineNoise(std::size_t n)
{
    std::vector<std::uint8_t> out;
    out.reserve(n);
    std::uint32_t x = 0x2545F491u;
    while (out.size() < n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const auto b = static_cast<std::uint8_t>(x >> 24);
        if (b != 0xFF && b != 0x55 && b != 0x03 && b != 0xCC)
            out.push_back(b);
    }
    return out;
}

SimProcessor::SimProcessor(SimMemory initial, SimFaults faults, SimTiming timing)
    : faults_(std::move(faults)), timing_(timing), memory_(std::move(initial))
{
    if (faults_.vanishAfter && *faults_.vanishAfter == 0)
        vanishAt_ = Micros{0};
    std::lock_guard lock(mem_);
    ActiveGroupLocked();
}

std::array<std::uint8_t, 12> SimProcessor::MeterBlock(std::uint8_t code, const SimMemory& mem, Micros at)
{
    // Programme material: each meter swings slowly with a faster flutter on top and now
    // and then a peak into the clip lamp; a muted output shows nothing. A code is half a
    // decibel, 200 the top of the scale.
    const double t = std::chrono::duration<double>(at).count();
    const int om = mem.Image.OutputMode;
    const int group = (om >= 1 && om <= kOutputGroups) ? om - 1 : 0;
    constexpr double kTau = 2 * std::numbers::pi;
    std::array<std::uint8_t, 12> block{};
    for (int i = 0; i < 12; ++i) {
        const double ph = 0.7 * i;
        const double env = 0.55 + 0.25 * std::sin(kTau * t / (2.3 + 0.17 * i) + ph) +
                           0.15 * std::sin(kTau * t / (0.61 + 0.05 * i) + 2 * ph);
        const double burst = std::pow(std::max(0.0, std::sin(kTau * t / (7.1 + 0.4 * i) + ph)), 12);
        int level = static_cast<int>(std::lround(110 + 90 * (env + 0.25 * burst)));
        level = std::clamp(level, 0, 200);
        const bool output = i >= 4;
        if (output && mem.Image.Outputs[group][i - 4].Mute)
            level = 0;
        if (code == code::MeterA)
            block[i] = static_cast<std::uint8_t>(level);
        else // limit lamp lights below 200: the limiter works on the loudest passages
            block[i] = static_cast<std::uint8_t>(level >= 194 ? 188 : 200);
    }
    return block;
}

void SimProcessor::Receive(const std::uint8_t* bytes, std::size_t n, Micros now)
{
    std::lock_guard lock(io_);
    AdvanceLocked(now);
    if (vanished_)
        return;
    if (n == 0)
        return;
    rx_.insert(rx_.end(), bytes, bytes + n);
    lastRx_ = now;
    ScanLocked(now, false);
}

std::size_t SimProcessor::Transmit(std::uint8_t* out, std::size_t max, Micros now)
{
    std::lock_guard lock(io_);
    AdvanceLocked(now);
    std::size_t count = 0;
    while (count < max && !tx_.empty() && tx_.front().due <= now) {
        out[count++] = tx_.front().byte;
        tx_.pop_front();
    }
    return count;
}

std::optional<Micros> SimProcessor::NextDue() const
{
    std::lock_guard lock(io_);
    std::optional<Micros> next;
    if (!tx_.empty())
        next = tx_.front().due;
    // A half-received frame is given up once the line has been quiet for the resync gap.
    if (!vanished_ && !rx_.empty()) {
        const Micros giveUp = lastRx_ + timing_.resyncGap + Micros{1};
        next = next ? std::min(*next, giveUp) : giveUp;
    }
    return next;
}

std::size_t SimProcessor::PendingBytes() const
{
    std::lock_guard lock(io_);
    return tx_.size();
}

std::size_t SimProcessor::DueCount(Micros now)
{
    std::lock_guard lock(io_);
    AdvanceLocked(now);
    std::size_t k = 0;
    while (k < tx_.size() && tx_[k].due <= now)
        ++k;
    return k;
}

bool SimProcessor::Present(Micros now)
{
    std::lock_guard lock(io_);
    AdvanceLocked(now);
    return !vanished_;
}

bool SimProcessor::Present() const
{
    std::lock_guard lock(io_);
    return !vanished_ && !(vanishAt_ && lastNow_ >= *vanishAt_);
}

SimMemory SimProcessor::Snapshot() const
{
    std::lock_guard lock(mem_);
    return memory_;
}

void SimProcessor::SetMemory(const SimMemory& mem)
{
    std::lock_guard lock(mem_);
    memory_ = mem;
    ActiveGroupLocked();
}

SimFaults SimProcessor::Faults() const
{
    std::lock_guard lock(io_);
    return faults_;
}

void SimProcessor::SetFaults(const SimFaults& faults)
{
    std::lock_guard lock(io_);
    faults_ = faults;
    lateCandidates_ = 0; // a late fault counts its frames from the moment it is set
    if (faults_.vanishAfter && framesSeen_ >= *faults_.vanishAfter && !vanishAt_)
        vanishAt_ = std::max(lastNow_, lineFree_);
}

SimStats SimProcessor::Stats() const
{
    std::lock_guard lock(io_);
    return stats_;
}

void SimProcessor::SetFrameObserver(FrameObserver observer)
{
    std::lock_guard lock(io_);
    observer_ = std::move(observer);
}

void SimProcessor::AdvanceLocked(Micros now)
{
    lastNow_ = std::max(lastNow_, now);
    if (vanishAt_ && lastNow_ >= *vanishAt_ && !vanished_) {
        vanished_ = true;
        stats_.bytesDropped += rx_.size();
        rx_.clear();
    }
    // A frame cannot span a pause in the line: whatever is left half-received after one
    // is rescanned (it may hide a good frame behind a false header) and then dropped.
    if (!vanished_ && !rx_.empty() && lastNow_ - lastRx_ > timing_.resyncGap)
        ScanLocked(lastNow_, true);
}

void SimProcessor::ScanLocked(Micros now, bool flushStale)
{
    auto drop = [&](std::size_t k) {
        stats_.bytesDropped += k;
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(k));
    };
    while (!rx_.empty()) {
        std::size_t i = 0;
        while (i < rx_.size() && !(rx_[i] == 0xFF && (i + 1 == rx_.size() || rx_[i + 1] == 0x55)))
            ++i;
        if (i > 0) {
            drop(i);
            continue;
        }
        if (rx_.size() < 4) {
            if (flushStale)
                drop(1);
            else
                break;
            continue;
        }
        const std::size_t L = rx_[2] | (rx_[3] << 8);
        if (L < 3 || L + 4 > kFrameArea) {
            drop(1); // a false header: hunt on from the next byte
            continue;
        }
        if (rx_.size() < L + 4) {
            if (flushStale)
                drop(1);
            else
                break;
            continue;
        }
        if (!FrameChecksumOk(rx_.data(), L)) {
            ++stats_.framesRejected;
            if (observer_)
                observer_(rx_.data(), L + 4, false, now);
            drop(1);
            continue;
        }
        const std::vector<std::uint8_t> frame(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(L + 4));
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(L + 4));
        HandleFrameLocked(frame.data(), frame.size(), now);
    }
}

void SimProcessor::HandleFrameLocked(const std::uint8_t* f, std::size_t n, Micros now)
{
    ++stats_.framesReceived;
    if (observer_)
        observer_(f, n, true, now);
    if (vanishAt_)
        return; // on its way out: hears nothing more
    ++framesSeen_;
    if (!faults_.silent && framesSeen_ > faults_.dropFirst) {
        const std::uint8_t c = f[4];
        const Micros late = LateDelayLocked(c);
        std::vector<std::uint8_t> reply = faults_.refuseCodes.test(c) ? Ack(c, kRefuse) : Answer(f, n, now);
        if (!reply.empty()) {
            if (faults_.badChecksumCodes.test(c))
                reply.back() = static_cast<std::uint8_t>(reply.back() + 1);
            QueueReplyLocked(std::move(reply), now, late);
        }
    }
    if (faults_.vanishAfter && framesSeen_ >= *faults_.vanishAfter)
        vanishAt_ = std::max(now, lineFree_);
}

Micros SimProcessor::LateDelayLocked(std::uint8_t code)
{
    const LateReplies& l = faults_.late;
    if (l.by <= Micros{0} || (l.codes.any() && !l.codes.test(code)))
        return Micros{0};
    const unsigned nth = ++lateCandidates_;
    if (nth < l.from)
        return Micros{0};
    const unsigned every = std::max(l.every, 1u);
    const unsigned step = nth - l.from;
    if (step % every != 0 || (l.count != 0 && step / every >= l.count))
        return Micros{0};
    return l.by;
}

void SimProcessor::QueueReplyLocked(std::vector<std::uint8_t> bytes, Micros now, Micros extra)
{
    std::vector<std::uint8_t> stream = faults_.garbage;
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    const std::size_t chunk = faults_.chunkSize > 0 ? faults_.chunkSize : stream.size();
    // The line carries one reply after the other: a held-back reply holds up those behind it.
    Micros start = std::max(now + timing_.processing + faults_.replyDelay + extra, lineFree_);
    for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
        const std::size_t len = std::min(chunk, stream.size() - pos);
        if (pos > 0)
            start += faults_.chunkPause;
        for (std::size_t j = 0; j < len; ++j)
            tx_.push_back({start + SimTiming::WireTime(j + 1), stream[pos + j]});
        start += SimTiming::WireTime(len);
    }
    lineFree_ = start;
    ++stats_.repliesQueued;
}

int SimProcessor::ActiveGroupLocked()
{
    const std::uint8_t m = memory_.Image.OutputMode;
    if (m >= 1 && m <= kOutputGroups)
        groupFallback_ = m;
    return groupFallback_;
}

std::vector<std::uint8_t> SimProcessor::Answer(const std::uint8_t* f, std::size_t n, Micros now)
{
    const std::uint8_t c = f[4];
    const std::uint8_t idx = f[5];
    const std::size_t L = n - 4;
    const std::uint8_t* data = f + 6;

    std::lock_guard lock(mem_);
    SimMemory& m = memory_;
    switch (c) {
    case code::MeterA:
    case code::MeterB: {
        const auto block = MeterBlock(c, m, now);
        return Reply(c, block.data(), block.size());
    }
    case code::StorePermission: {
        const std::uint8_t body[2] = {0, m.StorePermission};
        return Reply(c, body, sizeof body);
    }
    case code::Names: {
        if (!IsModeIndex(idx))
            return Ack(c, kRefuse);
        const ParamImage& img = idx == 0 ? m.Image : m.Stored[idx - 1];
        std::uint8_t body[1 + kModeNameSize];
        body[0] = idx;
        std::memcpy(body + 1, img.ModeName, kModeNameSize);
        return Reply(c, body, sizeof body);
    }
    case code::SystemBlock:
        // The system block starts at the index byte: its first byte is the current mode.
        return Reply(c, Bytes(m.System), sizeof(SystemBlock));
    case code::Image:
        if (!IsModeIndex(idx))
            return Ack(c, kRefuse);
        return IndexedReply(c, idx, idx == 0 ? m.Image : m.Stored[idx - 1]);
    case code::WriteSystem:
        if (L != 3 + sizeof(SystemBlock))
            return Ack(c, kRefuse);
        std::memcpy(Bytes(m.System), data, sizeof(SystemBlock));
        return Ack(c, kAccept);
    case code::WriteImage: {
        if (L != 3 + sizeof(ParamImage) || !IsModeIndex(idx))
            return Ack(c, kRefuse);
        ParamImage& target = idx == 0 ? m.Image : m.Stored[idx - 1];
        std::memcpy(Bytes(target), data, sizeof(ParamImage));
        ActiveGroupLocked();
        return Ack(c, kAccept);
    }
    case code::Recall:
        if (!IsModeIndex(idx))
            return Ack(c, kRefuse);
        if (idx != 0) {
            m.Image = m.Stored[idx - 1];
            m.System.CurrentMode = idx;
            ActiveGroupLocked();
        }
        return IndexedReply(c, idx, m.Image);
    case code::Store:
        // Mode 0 only renames the current settings.
        if (L != 3 + kModeNameSize || !IsModeIndex(idx))
            return Ack(c, kRefuse);
        std::memcpy(m.Image.ModeName, data, kModeNameSize);
        if (idx != 0) {
            m.Stored[idx - 1] = m.Image;
            m.System.CurrentMode = idx;
        }
        return Ack(c, kAccept);
    case code::SystemPassword:
    case code::PanelPassword: {
        // The old password starts at the index byte, the new one follows it.
        const bool system = c == code::SystemPassword;
        const std::size_t w = system ? sizeof m.System.SystemPassword : sizeof m.System.PanelPassword;
        if (L != 2 + 2 * w)
            return Ack(c, kRefuse);
        std::uint8_t* stored = system ? m.System.SystemPassword : m.System.PanelPassword;
        const std::uint8_t* oldPw = f + 5;
        if (std::memcmp(stored, oldPw, w) != 0)
            return Ack(c, kRefuse);
        std::memcpy(stored, oldPw + w, w);
        if (system)
            m.StorePermission = 1; // the system password unlocks storing
        return Ack(c, kAccept);
    }
    default:
        ApplyChangeFrame(f, n, m.Image, m.System, ActiveGroupLocked());
        ActiveGroupLocked();
        return Ack(c, kAccept);
    }
}

} // namespace kelvo::sim
