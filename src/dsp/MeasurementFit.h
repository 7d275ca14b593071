#pragma once
// A channel's bands fitted straight from a measured response: the measurement (smoothed,
// level-aligned to the target over the range) and the target on the grid, then the
// processor's own bands placed on their codes to bring the result to the target.
#include <string>
#include <utility>
#include <vector>

#include "dsp/BandPlacement.h"
#include "dsp/FilterMath.h"
#include "model/Records.h"

namespace kelvo {

struct MeasurementFitRequest {
    std::vector<std::pair<double, double>> measured; // (Hz, dB), already smoothed
    std::vector<std::pair<double, double>> target;   // empty: flat
    double minHz = 40.0;
    double maxHz = 16000.0;
    double maxBoostDb = 6.0;
    int bands = 0;                // how many bands to place (the first ones of the channel)
    std::vector<EqBand> current;  // the channel's bands now; the others keep their values as "BY"
};

struct MeasurementFitResult {
    bool ok = false;
    std::string error;
    PlacementSpan span;
    double levelOffsetDb = 0.0; // taken off the measurement to meet the target's level
    DbArray measured{};   // level-aligned, 0 outside the span
    DbArray target{};
    DbArray correction{}; // the fitted bands' sum
    DbArray predicted{};  // measured + correction
    FitError before, after; // against the target, within the span
    std::vector<EqBand> bands;
};

MeasurementFitResult FitMeasurement(const MeasurementFitRequest& request);

} // namespace kelvo
