// The bridge's report layer: any input report of any length unpacks to a count that lies
// within it, and any payload the layer accepts packs into a report that unpacks to it.
#include <algorithm>
#include <cstdint>

#include "FuzzCheck.h"
#include "link/HidBridge.h"

using namespace kelvo::hidreport;
using kelvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int n = UnpackInput(data, size);
    Check(n >= -1 && n <= static_cast<int>(kPayload), "a count of at most 31");
    Check(n < 0 || static_cast<std::size_t>(n) + 1 <= size, "the count's bytes were received");

    OutputReport out{};
    const bool packed = PackOutput(data, size, out);
    Check(packed == (size <= kPayload), "up to 31 bytes fit one report");
    if (packed) {
        Check(out[0] == kReportId, "the report ID leads");
        const int back = UnpackInput(out.data() + 1, kReportSize);
        Check(back == static_cast<int>(size), "the count comes back");
        Check(std::equal(data, data + size, out.data() + 2), "the bytes come back");
    }
    return 0;
}
