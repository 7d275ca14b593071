// The Telnet side of the network line over any server stream: whatever it receives, and
// wherever the reads split it, the data and the answers are the same, the data is never
// longer than what came in, every answer is a three-byte negotiation, and no server gets
// more answers out of it than its bound allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/TelnetCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kelvo::telnet;
    if (size < 1)
        return 0;
    const std::size_t piece = 1 + data[0] % 7; // the first byte picks the read size
    data += 1;
    size -= 1;

    Session whole, split;
    whole.Greeting();
    split.Greeting();
    std::vector<std::uint8_t> d1, r1, d2, r2;
    whole.Feed(data, size, d1, r1);
    for (std::size_t i = 0; i < size; i += piece)
        split.Feed(data + i, piece < size - i ? piece : size - i, d2, r2);
    if (d1 != d2 || r1 != r2 || d1.size() > size || r1.size() % 3 != 0)
        std::abort();
    if (whole.Overrun() != split.Overrun() || r1.size() / 3 > Session::kMaxNegotiations)
        std::abort();
    for (std::size_t i = 0; i < r1.size(); i += 3)
        if (r1[i] != IAC || r1[i + 1] < WILL)
            std::abort();
    for (std::uint8_t c = SetBaudRate; c <= SetStopSize; ++c)
        if (whole.Confirmed(c) != split.Confirmed(c))
            std::abort();
    return 0;
}
