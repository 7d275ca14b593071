#pragma once
// Places the processor's own bands, on their codes, so that their summed response comes
// as close as it can to a wanted curve over a span of the grid. The search works on codes
// throughout (frequency, Q, gain and type): what it returns the processor runs as it is.
#include <utility>
#include <vector>

#include "dsp/FilterMath.h"
#include "model/Records.h"

namespace kelvo {

// How two candidate sums are compared: the largest error first (ties on the RMS), or the
// RMS first (ties on the largest).
enum class FitMeasure { Largest, Rms };

struct PlacementSpan {
    int first = 0; // grid points, inclusive
    int last = kGridPoints - 1;
    double maxBoostDb = 12.0; // neither a band nor the summed bands boost above this
};

struct FitError {
    double rmsDb = 0.0;
    double maxDb = 0.0;
};

// want - sum over the span.
FitError ErrorOver(const DbArray& want, const DbArray& sum, const PlacementSpan& span);

// The summed response of the bands.
void SumOfBands(const std::vector<EqBand>& bands, DbArray& sum);

// Coordinate search over neighbouring codes (frequency, Q and gain, each within 3 codes of
// where it started, or of origin when given) of the movable bands, keeping every change
// that improves the measure, until none does. fixed: what the other filters add. Never
// returns worse bands.
void RefineBands(std::vector<EqBand>& bands, const std::vector<bool>& movable, const DbArray& want,
                 const DbArray& fixed, const PlacementSpan& span, FitMeasure measure,
                 const std::vector<EqBand>* origin = nullptr);

// Fills the free bands one at a time where the remaining error is largest, each placed by
// a coarse-to-fine search on its codes and kept only when it improves the measure, then
// refines all movable bands together. free: the bands that may be placed (they start as
// "BY"); movable: the bands the refinement may change (free ones included).
// origin: as for RefineBands, for the bands already placed.
void PlaceBands(std::vector<EqBand>& bands, const std::vector<bool>& free, std::vector<bool> movable,
                const DbArray& want, const DbArray& fixed, const PlacementSpan& span, FitMeasure measure,
                const std::vector<EqBand>* origin = nullptr);

} // namespace kelvo
