#pragma once
// The console's side of an exchange with the simulator on a fake clock: frames built by
// the console's own code go in, the reply comes out whole and goes to the console's parser.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ReplyParser.h"
#include "model/SyncEngine.h"
#include "sim/SimProcessor.h"

namespace kelvo::sim::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline Bytes FrameBytes(const FrameRecord& r) { return Bytes(r.begin(), r.begin() + FrameSize(r)); }

// A frame with the checksum worked out: body is everything from offset 5 on.
inline Bytes MakeFrame(std::uint8_t code, const Bytes& body)
{
    const std::size_t L = body.size() + 2;
    Bytes f{0xFF, 0x55, static_cast<std::uint8_t>(L & 0xFF), static_cast<std::uint8_t>(L >> 8), code};
    f.insert(f.end(), body.begin(), body.end());
    unsigned sum = 0;
    for (std::size_t i = 2; i < f.size(); ++i)
        sum += f[i];
    f.push_back(static_cast<std::uint8_t>(sum));
    return f;
}

template <typename T>
Bytes RecordBytes(const T& r)
{
    const auto* p = kelvo::Bytes(r);
    return Bytes(p, p + sizeof(T));
}

struct Bench {
    explicit Bench(SimFaults faults = {}, SimMemory mem = DefaultSimMemory()) : sim(std::move(mem), std::move(faults))
    {
        st->LinkKind = LinkCom;
    }

    // Sends the bytes now and collects everything the simulator sends within `wait`.
    Bytes Send(const Bytes& frame, Micros wait = 5s)
    {
        sim.Receive(frame.data(), frame.size(), now);
        return Collect(wait);
    }
    Bytes Collect(Micros wait)
    {
        Bytes out;
        firstByteAt.reset();
        const Micros end = now + wait;
        std::uint8_t buf[512];
        for (;;) {
            const auto due = sim.NextDue();
            if (!due || *due > end)
                break;
            now = std::max(now, *due);
            const std::size_t n = sim.Transmit(buf, sizeof buf, now);
            if (n > 0 && !firstByteAt)
                firstByteAt = now;
            out.insert(out.end(), buf, buf + n);
        }
        now = end;
        return out;
    }

    // The console's COM-link exchange: the next queued request (or, with the queue empty,
    // the next SyncStep frame) goes out from the transmit record and the reply is fed to
    // FeedBytes. Returns FeedBytes' verdict.
    int Exchange()
    {
        std::lock_guard lock(st->ImageLock);
        FrameRecord& tx = st->TxRecord(LinkCom);
        if (!st->Queue.PopInto(tx))
            SyncStep(*st);
        lastSent = FrameBytes(tx);
        lastReply = Send(lastSent);
        return FeedBytes(*st, LinkCom, lastReply.data(), lastReply.size());
    }
    // Exchanges until the queue is empty; false at the first unaccepted reply.
    bool DrainQueue()
    {
        while (!st->Queue.IsEmpty())
            if (Exchange() != 1)
                return false;
        return true;
    }
    // Exchanges change frames until the engine polls; the number of change frames sent.
    int SyncUntilPoll(int limit = 1000)
    {
        for (int i = 0; i < limit; ++i) {
            if (Exchange() != 1)
                return -1;
            const std::uint8_t c = lastSent[4];
            if (c == code::MeterA || c == code::MeterB)
                return i;
        }
        return -1;
    }
    // What the console does on a new link: shadows aligned, then the whole read-back.
    bool ReadBack()
    {
        std::lock_guard lock(st->ImageLock);
        SyncShadowsFromEdit(*st, 1);
        QueueRequest(*st, code::StorePermission, 0);
        if (!DrainQueue())
            return false;
        QueueRequest(*st, code::Names, 0);
        QueueRequest(*st, code::SystemBlock, 0);
        QueueRequest(*st, code::Image, 0);
        return DrainQueue();
    }

    std::unique_ptr<DeviceState> st = std::make_unique<DeviceState>();
    SimProcessor sim;
    Micros now{1000000};
    Bytes lastSent, lastReply;
    std::optional<Micros> firstByteAt; // of the last Collect
};

} // namespace kelvo::sim::test
