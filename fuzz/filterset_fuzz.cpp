// Arbitrary bytes as filter-set text: the parser, the fit onto channels of every band
// count, and the export of whatever bands came out, parsed again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/FilterSetFit.h"
#include "model/FilterSetText.h"

using namespace kelvo;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FilterSetText set;
    FilterTextError err;
    if (!ParseFilterSetText(text, set, err)) {
        Check(set.filters.empty() && !err.message.empty());
        return 0;
    }
    for (const TextFilter& f : set.filters) {
        Check(f.line >= 1);
        if (f.kind == FilterKind::Graphic)
            Check(!f.points.empty());
        else if (f.kind != FilterKind::None && f.kind != FilterKind::Unknown)
            Check(std::isfinite(f.fc) && std::isfinite(f.gainDb) && f.q >= kTextMinQ && f.q <= kTextMaxQ);
    }
    for (int count : {3, 7, 10}) {
        const std::vector<EqBand> current(static_cast<std::size_t>(count), EqBand{});
        const FittedSet fit = FitFilterSet(set.filters, current.data(), count, count != 3);
        Check(fit.bands.size() == static_cast<std::size_t>(count));
        Check(fit.entries.size() == set.filters.size());
        Check(fit.maxDeviationDb >= 0.0 && !std::isnan(fit.maxDeviationDb));
        Check(!(fit.bandErrorAfterDb > fit.bandErrorBeforeDb)); // refining never makes it worse
        for (const EqBand& b : fit.bands)
            Check(b.Freq <= 361 && b.Q <= 100 && b.Gain <= 180 && b.Type <= 3);
        int applied = 0;
        for (const FitEntry& e : fit.entries)
            applied += e.status == FitStatus::Applied;
        Check(applied <= count);

        // What the bands became exports and parses back to the same bands.
        const std::string again = FilterSetTextFromBands(fit.bands.data(), count, "x");
        FilterSetText back;
        Check(ParseFilterSetText(again, back, err));
        const FittedSet refit = FitFilterSet(back.filters, nullptr, count, false);
        for (int i = 0; i < count; ++i) {
            const EqBand& a = fit.bands[static_cast<std::size_t>(i)];
            const EqBand& b = refit.bands[static_cast<std::size_t>(i)];
            Check(a.Freq == b.Freq && a.Gain == b.Gain && a.Q == b.Q && a.Type == b.Type);
        }
    }
    return 0;
}
