#pragma once
// One-fault settings of the simulated processor, for the fault tables of both links.
#include <cstddef>
#include <cstdint>

#include "sim/SimProcessor.h"

namespace kelvo::test {

inline sim::SimFaults Silent()
{
    sim::SimFaults f;
    f.silent = true;
    return f;
}
inline sim::SimFaults Refuse(std::uint8_t c)
{
    sim::SimFaults f;
    f.refuseCodes.set(c);
    return f;
}
inline sim::SimFaults Corrupt(std::uint8_t c)
{
    sim::SimFaults f;
    f.badChecksumCodes.set(c);
    return f;
}
inline sim::SimFaults Split(std::size_t chunk, sim::Micros pause)
{
    sim::SimFaults f;
    f.chunkSize = chunk;
    f.chunkPause = pause;
    return f;
}
inline sim::SimFaults Garbage(std::size_t bytes)
{
    sim::SimFaults f;
    f.garbage = sim::LineNoise(bytes);
    return f;
}
inline sim::SimFaults Late(sim::Micros delay)
{
    sim::SimFaults f;
    f.replyDelay = delay;
    return f;
}
// Replies to `count` frames of one code held back by `by`, from the `from`-th such frame on.
inline sim::SimFaults LateFor(std::uint8_t c, sim::Micros by, unsigned count, unsigned from = 1)
{
    sim::SimFaults f;
    f.late.by = by;
    f.late.codes.set(c);
    f.late.count = count;
    f.late.from = from;
    return f;
}

} // namespace kelvo::test
