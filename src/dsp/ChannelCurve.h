#pragma once
// The summed curve of one curve view: every band and crossover of the channel it shows.
#include "dsp/FilterMath.h"
#include "model/Records.h"

namespace kelvo {

constexpr int kViewCount = 18; // views 0..17
constexpr int kFirstOutputView = 8;
constexpr int kMusicLDynEqView = 16;

// The records behind one view. Either bands or dynBands is set; crossovers may be null.
struct ViewFilters {
    const EqBand* bands = nullptr;
    const DynEqBand* dynBands = nullptr;
    int count = 0;
    const CrossoverFilter* highPass = nullptr;
    const CrossoverFilter* lowPass = nullptr;
};

// Output group 1..3 the output views show: OutputMode, with 0 meaning group 1. 0 for a
// value above 3 (the view keeps whatever it showed before).
int OutputGroupForViews(const ParamImage& img);

// 1 and out filled with the records of view 0..17; 0 (out untouched) for a view outside
// that range, or an output view while OutputMode names no group.
int ViewFilterSet(const ParamImage& img, int view, ViewFilters& out);

// The view's summed response in dB (no clamping), bands in order, then H, then L.
// 0 with out untouched where ViewFilterSet fails.
int ViewResponse(const ParamImage& img, int view, DbArray& out);

} // namespace kelvo
