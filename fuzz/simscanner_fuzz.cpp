// The simulator's side of the line: arbitrary bytes from a console, cut into writes at
// arbitrary moments.
//
// Input: batches, each a length byte, a pause byte (units of 100 us before the batch)
// and that many bytes. Whatever comes in, what the simulator sends back is nothing but
// well-formed frames with their checksums, and it falls silent once it has answered.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "sim/SimProcessor.h"

using namespace kelvo;
using kelvo::fuzz::Check;
using Micros = std::chrono::microseconds;

namespace {

void Drain(sim::SimProcessor& p, Micros now, std::vector<std::uint8_t>& out)
{
    std::uint8_t buf[512];
    while (const std::size_t n = p.Transmit(buf, sizeof buf, now))
        out.insert(out.end(), buf, buf + n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 60000)
        return 0;
    sim::SimProcessor p;
    std::vector<std::uint8_t> sent;
    Micros now{0};
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t len = std::min<std::size_t>(data[at], size - at - 2);
        now += Micros(100) * data[at + 1];
        at += 2;
        Drain(p, now, sent);
        p.Receive(data + at, len, now);
        at += len;
    }
    // Let everything fall due, a second at a time: replies take their wire time.
    for (int i = 0;; ++i) {
        const auto due = p.NextDue();
        if (!due)
            break;
        Check(i < 1000, "the simulator falls silent");
        now = std::max(now, *due) + Micros(1000000);
        Drain(p, now, sent);
    }

    for (std::size_t i = 0; i < sent.size();) {
        Check(sent.size() - i >= 7 && sent[i] == 0xFF && sent[i + 1] == 0x55, "a reply starts with its header");
        const std::size_t n = std::size_t(sent[i + 2] | (sent[i + 3] << 8)) + 4;
        Check(n >= 7 && i + n <= sent.size(), "a reply is as long as it says");
        unsigned sum = 0;
        for (std::size_t k = i + 2; k + 1 < i + n; ++k)
            sum += sent[k];
        Check((sum & 0xFF) == sent[i + n - 1], "a reply's checksum is right");
        i += n;
    }
    return 0;
}
