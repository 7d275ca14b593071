#include "dsp/MeasurementFit.h"

#include <algorithm>
#include <cmath>

#include "model/FilterSetText.h"
#include "model/MeasurementText.h"

namespace kelvo {

MeasurementFitResult FitMeasurement(const MeasurementFitRequest& r)
{
    MeasurementFitResult out;
    out.bands = r.current;
    for (EqBand& b : out.bands)
        b.Type = BandBypass;
    if (!(r.minHz > 0.0) || !(r.maxHz > r.minHz)) {
        out.error = "the range is empty";
        return out;
    }
    if (r.bands < 1 || r.bands > static_cast<int>(r.current.size())) {
        out.error = "the channel has " + std::to_string(r.current.size()) + " bands";
        return out;
    }
    int first = -1, last = -1;
    for (int i = 0; i < kGridPoints; ++i) {
        const double f = FrequencyGrid[static_cast<std::size_t>(i)];
        if (f >= r.minHz && f <= r.maxHz) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0 || last - first < 4) {
        out.error = "the range holds too few points of the grid";
        return out;
    }
    out.span.first = first;
    out.span.last = last;
    out.span.maxBoostDb = r.maxBoostDb;
    double offset = 0.0;
    for (int i = first; i <= last; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double f = FrequencyGrid[k];
        double m = 0.0;
        if (!MeasurementAt(r.measured, f, m)) {
            out.error = "the measurement does not cover " + std::to_string(static_cast<int>(std::lround(f))) + " Hz of the range";
            return out;
        }
        out.measured[k] = m;
        out.target[k] = r.target.empty() ? 0.0 : GraphicAt(r.target, f);
        offset += m - out.target[k];
    }
    out.levelOffsetDb = offset / (last - first + 1);
    DbArray want{};
    for (int i = first; i <= last; ++i) {
        const auto k = static_cast<std::size_t>(i);
        out.measured[k] -= out.levelOffsetDb;
        want[k] = out.target[k] - out.measured[k];
    }
    const DbArray zero{};
    out.before = ErrorOver(want, zero, out.span);

    std::vector<EqBand> bands(out.bands.begin(), out.bands.begin() + r.bands);
    std::vector<bool> free(bands.size(), true);
    PlaceBands(bands, free, std::vector<bool>(bands.size(), false), want, zero, out.span, FitMeasure::Rms);
    std::copy(bands.begin(), bands.end(), out.bands.begin());
    SumOfBands(bands, out.correction);
    for (int i = 0; i < kGridPoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        out.predicted[k] = i >= first && i <= last ? out.measured[k] + out.correction[k] : 0.0;
    }
    out.after = ErrorOver(want, out.correction, out.span);
    out.ok = true;
    return out;
}

} // namespace kelvo
