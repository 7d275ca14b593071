// kelvo-sim --tcp HOST:PORT: whatever the text, an address that parses written back in its
// own form ("[v6]:PORT" for IPv6) parses to the same host and port.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "sim/TcpServer.h"

using kelvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1024)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string host, error;
    std::uint16_t port = 0;
    if (!kelvo::sim::ParseHostPort(text, host, port, error)) {
        Check(!error.empty(), "a refused address says why");
        return 0;
    }
    const std::string again = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    std::string host2;
    std::uint16_t port2 = 0;
    Check(kelvo::sim::ParseHostPort(again, host2, port2, error), "the address written back parses");
    Check(host2 == host && port2 == port, "to the same host and port");
    return 0;
}
