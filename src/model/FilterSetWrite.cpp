// The other direction: a channel's bands written as a filter-set text that the reader
// (and the measurement tools) take back.
#include <algorithm>
#include <cstdio>

#include "model/Codecs.h"
#include "model/FilterSetText.h"

namespace kelvo {

std::string FilterSetTextFromBands(const EqBand* bands, int count, std::string_view channel)
{
    std::string out = "Filter Settings file\n";
    char buf[160];
    for (int i = 0; i < count; ++i) {
        const EqBand& b = bands[i];
        const int fc = std::clamp<int>(b.Freq, 0, kFreqCodeMax);
        const int q = std::clamp<int>(b.Q, 0, kQCodeMax);
        const char* word = b.Type == 2 ? "LSC" : b.Type == 3 ? "HSC" : "PK";
        const bool on = b.Type >= 1 && b.Type <= 3;
        std::snprintf(buf, sizeof buf, "Filter %2d: %-3s %-3s Fc %g Hz Gain %.1f dB Q %g\n", i + 1, on ? "ON" : "OFF",
                      word, HzFromFreqCode(fc), GainDbFromCode(b.Gain), QFromCode(q));
        out += buf;
    }
    out += "Channel: ";
    out += channel;
    out += '\n';
    return out;
}

} // namespace kelvo
