#pragma once
// Fits a filter set read from text onto the bands of one channel: each filter to the
// nearest codes, with the largest deviation in dB between the filter designed at its exact
// values and the band the codes make, over the grid points from 20 Hz to 20 kHz.
//
// Nothing is dropped without a word: OFF and unused filters are listed, filters the bands
// cannot be (LP/HP/NO/AP) are reported, one LP and one HP are offered to the channel's
// crossovers, gains outside -24..+12 dB are clamped and said so, and when the file holds
// more ON filters than the channel has bands those whose absence costs least in the summed
// response are left out. The kept bands' codes are then refined together, and free bands
// placed where they reduce the error further (a GraphicEQ curve is fitted that way).
#include <string>
#include <vector>

#include "dsp/FilterMath.h"
#include "model/FilterSetText.h"
#include "model/Records.h"

namespace kelvo {

struct DeviceState;

enum class FitStatus : std::uint8_t {
    Applied,   // became a band
    LeftOut,   // more ON filters than bands: leaving this one out cost least
    Crossover, // LP/HP offered to the channel's crossover
    NotABand,  // a type the bands cannot do, and no crossover takes it
    Off,       // OFF in the file, or an unused ("None") slot
    Target,    // a GraphicEQ curve: fitted with the free bands
};

struct FitEntry {
    TextFilter filter;
    FitStatus status = FitStatus::Off;
    int band = -1; // Applied: index into the channel's bands
    EqBand codes{};   // Applied: what the band gets, after the joint refinement
    EqBand nearest{}; // band filters: the nearest codes, before it
    bool freqClamped = false;
    bool qClamped = false;
    bool gainClamped = false;
    // Largest |exact - applied| in dB between 20 Hz and 20 kHz: for a band its
    // quantisation, for a crossover offer against that crossover, for a filter not
    // applied its whole effect. 0 for OFF.
    double deviationDb = 0.0;
    double effectDb = 0.0; // largest |dB| of the exact filter over the same points
};

struct CrossoverOffer {
    bool offered = false;
    int entry = -1; // index into FittedSet::entries
    CrossoverFilter record{}; // Kind 0 high-pass, 1 low-pass
    double deviationDb = 0.0;
};

struct FittedSet {
    int bandCount = 0;
    // The channel's bands after the import; bands no filter takes are "BY" (a band an
    // OFF line of the same number describes keeps that line's values, so an exported
    // channel comes back byte for byte).
    std::vector<EqBand> bands;
    std::vector<bool> bandFromFile; // bands whose bytes came from a line of the file
    std::vector<FitEntry> entries;  // one per filter line, in text order
    CrossoverOffer highPass, lowPass;
    bool hasPreamp = false;
    double preampDb = 0.0;

    // Sums over the grid: every ON filter at its exact values, the bands as fitted, and
    // the same with the crossover offers taken.
    DbArray exact{};
    DbArray fitted{};
    DbArray fittedWithCrossovers{};
    double maxDeviationDb = 0.0;                // exact vs fitted, 20 Hz .. 20 kHz
    double maxDeviationWithCrossoversDb = 0.0;  // exact vs fitted with the offers taken
    // What the bands are to make (band filters and GraphicEQ curves, as the file says),
    // its largest error with each filter on its nearest codes and after the joint
    // refinement and free bands.
    double bandErrorBeforeDb = 0.0;
    double bandErrorAfterDb = 0.0;
    std::vector<int> addedBands; // free bands the refinement placed
    double largestBoostDb = 0.0; // of the fitted bands' sum, 20 Hz .. 20 kHz
};

// A fitted curve that boosts by more than this wants headroom in front of it.
constexpr double kHeadroomWarnDb = 6.0;

// The grid points the deviation is taken over.
constexpr int kDeviationFirstPoint = kGridCodeOffset + 1;   // 20.1 Hz
constexpr int kDeviationLastPoint = kGridCodeOffset + 359;  // 19800 Hz
// A notch's depth counts as this many dB at most.
constexpr double kResponseFloorDb = -150.0;

// The exact response of one filter (not None) at its values.
void ExactResponse(const TextFilter& f, DbArray& db);
// max |a - b| over the deviation points.
double MaxDifference(const DbArray& a, const DbArray& b);

// current: the channel's bands now (bands no filter takes keep their values with type "BY").
// hasCrossovers: the channel has a high-pass and a low-pass crossover.
FittedSet FitFilterSet(const std::vector<TextFilter>& filters, const EqBand* current, int bandCount,
                       bool hasCrossovers);

// Writes a fitted set into a channel's records. useCrossovers: also the crossover offers.
void WriteFittedSet(const FittedSet& fit, EqBand* bands, CrossoverFilter* highPass, CrossoverFilter* lowPass,
                    bool useCrossovers);

// The records of a channel by curve view (0..7 and the output views of the active group):
// a linked pair is written through its left side, as the pages edit it. Under ImageLock;
// the sync engine then sends what changed. 0 for a view without bands or a set whose band
// count does not fit. One undo step.
int ApplyFilterSet(DeviceState& st, int view, const FittedSet& fit, bool useCrossovers);

// The view a linked pair is edited through (the left side), else view.
int EditedView(const ParamImage& img, int view);

} // namespace kelvo
