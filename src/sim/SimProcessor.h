#pragma once
// The simulated processor: takes the bytes the console writes, assembles its frames and
// answers them the way the rack unit does, on a line that keeps 115200-baud wire time.
//
// The object is driven by the caller's clock: Receive() hands it bytes at a moment,
// Transmit() returns the reply bytes whose time has come. Nothing sleeps, so tests run
// on a fake clock and the pty server and the in-process channel on a steady one.
// All members are safe to call from several threads.
#include <array>
#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/SimMemory.h"

namespace kelvo::sim {

using Micros = std::chrono::microseconds;

// Replies held back longer than the console waits before writing a frame again, for some
// frames only: of the frames whose code is in `codes` (every code when none is), counted
// from 1 as they arrive (a frame written again counts again), the `from`-th and every
// `every`-th after it, `count` of them (0: no end).
struct LateReplies {
    Micros by{0};
    std::bitset<256> codes;
    unsigned from = 1;
    unsigned every = 1;
    unsigned count = 0;
};

// Each fault is independent of the others and off by default.
struct SimFaults {
    bool silent = false;                // receive, never answer, change nothing
    unsigned dropFirst = 0;             // ignore the first N frames completely
    std::bitset<256> badChecksumCodes;  // replies to these codes carry a wrong checksum
    std::bitset<256> refuseCodes;       // frames of these codes are refused (index 1), not applied
    Micros replyDelay{0};               // extra delay before every reply
    std::size_t chunkSize = 0;          // > 0: replies go out in chunks of this many bytes
    Micros chunkPause{0};               //   with this pause between the chunks
    std::vector<std::uint8_t> garbage;  // bytes sent before every reply
    std::optional<unsigned> vanishAfter; // gone (not present, deaf and mute) after N frames
    LateReplies late;                   // some replies after late.by
};

// Line noise for SimFaults::garbage: n deterministic bytes, none of which can be taken for
// the start of a frame by the console (no FF, 55, 03 or CC).
std::vector<std::uint8_t> LineNoise(std::size_t n);

struct SimTiming {
    Micros processing{2000};  // from the end of a request to the first reply byte
    Micros resyncGap{100000}; // silence after which a half-received frame is given up
    // One byte of 10 bits at 115200 baud, about 86.8 us; kept as a fraction so a long
    // reply adds up exactly.
    static constexpr std::int64_t kBitsPerByte = 10;
    static constexpr std::int64_t kBaud = 115200;
    static Micros WireTime(std::size_t bytes)
    {
        return Micros{static_cast<std::int64_t>(bytes) * kBitsPerByte * 1000000 / kBaud};
    }
};

struct SimStats {
    unsigned framesReceived = 0; // complete frames with a good checksum
    unsigned framesRejected = 0; // complete frames with a bad checksum or an impossible length
    std::size_t bytesDropped = 0; // bytes that belonged to no frame
    unsigned repliesQueued = 0;
};

// Seen for every complete frame, good or bad, under the simulator's lock: the observer
// must not call back into the simulator.
using FrameObserver = std::function<void(const std::uint8_t* frame, std::size_t n, bool good, Micros at)>;

class SimProcessor {
public:
    explicit SimProcessor(SimMemory initial = DefaultSimMemory(), SimFaults faults = {}, SimTiming timing = {});

    // Bytes written by the console at `now`; clocks passed in must not run backwards.
    void Receive(const std::uint8_t* bytes, std::size_t n, Micros now);
    // Copies at most max reply bytes whose wire time has come by `now` into out.
    std::size_t Transmit(std::uint8_t* out, std::size_t max, Micros now);
    // The next moment something happens on the line: a reply byte falls due, or a
    // half-received frame is given up (which may bring a reply or nothing). Nothing when
    // the simulator is idle. Calling Transmit then is always right.
    std::optional<Micros> NextDue() const;
    std::size_t PendingBytes() const;
    // How many reply bytes are due by `now` (what Transmit would return without a limit).
    std::size_t DueCount(Micros now);

    // False once the processor has vanished (SimFaults::vanishAfter).
    bool Present(Micros now);
    bool Present() const; // as of the last moment the simulator was given

    SimMemory Snapshot() const;
    void SetMemory(const SimMemory& mem);
    SimFaults Faults() const;
    void SetFaults(const SimFaults& faults);
    SimStats Stats() const;
    void SetFrameObserver(FrameObserver observer);

    // Meter replies at a moment: 12 levels (code 12) or 12 limit bytes (code 24).
    static std::array<std::uint8_t, 12> MeterBlock(std::uint8_t code, const SimMemory& mem, Micros at);

private:
    void AdvanceLocked(Micros now);
    void ScanLocked(Micros now, bool flushStale);
    void HandleFrameLocked(const std::uint8_t* f, std::size_t n, Micros now);
    std::vector<std::uint8_t> Answer(const std::uint8_t* f, std::size_t n, Micros now);
    void QueueReplyLocked(std::vector<std::uint8_t> bytes, Micros now, Micros extra);
    // The late fault's delay for a frame of this code (0 when it is not one of them).
    Micros LateDelayLocked(std::uint8_t code);
    int ActiveGroupLocked();

    // Protocol state: receive buffer, reply line, counters, faults.
    mutable std::mutex io_;
    SimFaults faults_;
    SimTiming timing_;
    SimStats stats_;
    FrameObserver observer_;
    std::vector<std::uint8_t> rx_;
    Micros lastRx_{0};
    Micros lastNow_{0};
    struct TxByte {
        Micros due;
        std::uint8_t byte;
    };
    std::deque<TxByte> tx_;
    Micros lineFree_{0}; // when the last queued byte has left
    unsigned framesSeen_ = 0;
    unsigned lateCandidates_ = 0; // frames the late fault has counted
    std::optional<Micros> vanishAt_;
    bool vanished_ = false;

    // The processor's memory, under its own lock (taken inside io_ when both are held).
    mutable std::mutex mem_;
    SimMemory memory_;
    std::uint8_t groupFallback_ = 1;
};

} // namespace kelvo::sim
