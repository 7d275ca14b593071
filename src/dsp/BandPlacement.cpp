#include "dsp/BandPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/Codecs.h"

namespace kelvo {

namespace {

constexpr int kGainCodeMax = 180;
constexpr int kZeroGainCode = 120;
constexpr int kRefineRadius = 3; // codes a refined band may move from where it started

int GainCodeLimit(double maxBoostDb)
{
    const double code = std::floor((std::min(maxBoostDb, 12.0) + 24.0) / 0.2 + 1e-9);
    return std::clamp(static_cast<int>(code), kZeroGainCode, kGainCodeMax);
}

struct Score {
    double first = std::numeric_limits<double>::infinity();
    double second = std::numeric_limits<double>::infinity();
    // The first figure never grows, so a search cannot trade the two back and forth.
    bool Better(const Score& o) const
    {
        constexpr double eps = 1e-7;
        if (first < o.first - eps)
            return true;
        return first <= o.first && second < o.second - eps;
    }
};

class Evaluator {
public:
    Evaluator(const DbArray& want, const DbArray& fixed, const PlacementSpan& span, FitMeasure m)
        : want_(want), fixed_(fixed), span_(span), measure_(m)
    {
    }
    Score Of(const DbArray& bandsSum) const
    {
        double worst = 0.0, sq = 0.0, boost = -1e300;
        for (int i = span_.first; i <= span_.last; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const double e = want_[k] - (bandsSum[k] + fixed_[k]);
            worst = std::max(worst, std::fabs(e));
            sq += e * e;
            boost = std::max(boost, bandsSum[k]);
        }
        if (boost > span_.maxBoostDb + 1e-9)
            return {};
        const double rms = std::sqrt(sq / std::max(1, span_.last - span_.first + 1));
        return measure_ == FitMeasure::Largest ? Score{worst, rms} : Score{rms, worst};
    }

private:
    const DbArray& want_;
    const DbArray& fixed_;
    PlacementSpan span_;
    FitMeasure measure_;
};

void Add(DbArray& sum, const DbArray& part, double sign)
{
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] += sign * part[i];
}

bool Valid(const EqBand& b, int gainMax)
{
    return b.Freq <= kFreqCodeMax && b.Q <= kQCodeMax && b.Gain <= gainMax && b.Type >= 1 && b.Type <= 3;
}

// One band's coordinate search with the others held: tries steps on each code in turn.
// origin: when given, no code moves further than radius from it.
bool ImproveBand(std::vector<EqBand>& bands, std::size_t k, DbArray& sum, Score& best, const Evaluator& ev,
                 int gainMax, const std::vector<int>& steps, bool tryTypes, const EqBand* origin = nullptr, int radius = 0)
{
    bool any = false;
    DbArray mine, other;
    BandResponse(bands[k], mine);
    for (int round = 0, again = 1; again && round < 64; ++round) {
        again = 0;
        for (int field = 0; field < (tryTypes ? 4 : 3); ++field) {
            const std::vector<int> deltas = field == 3 ? std::vector<int>{1, 2} : steps;
            for (int d : deltas) {
                for (int sign : {+1, -1}) {
                    EqBand c = bands[k];
                    switch (field) {
                    case 0: c.Freq = static_cast<std::uint16_t>(static_cast<int>(c.Freq) + sign * d); break;
                    case 1: c.Q = static_cast<u8>(c.Q + sign * d); break;
                    case 2: c.Gain = static_cast<u8>(c.Gain + sign * d); break;
                    default:
                        if (sign < 0)
                            continue;
                        c.Type = static_cast<u8>((c.Type - 1 + d) % 3 + 1);
                        break;
                    }
                    if (field == 0 && (static_cast<int>(bands[k].Freq) + sign * d < 0))
                        continue;
                    if (field == 1 && (static_cast<int>(bands[k].Q) + sign * d < 0))
                        continue;
                    if (field == 2 && (static_cast<int>(bands[k].Gain) + sign * d < 0))
                        continue;
                    if (!Valid(c, gainMax))
                        continue;
                    if (origin && (std::abs(static_cast<int>(c.Freq) - static_cast<int>(origin->Freq)) > radius ||
                                   std::abs(c.Q - origin->Q) > radius || std::abs(c.Gain - origin->Gain) > radius))
                        continue;
                    BandResponse(c, other);
                    DbArray trial = sum;
                    Add(trial, mine, -1.0);
                    Add(trial, other, +1.0);
                    const Score s = ev.Of(trial);
                    if (s.Better(best)) {
                        best = s;
                        sum = trial;
                        bands[k] = c;
                        mine = other;
                        again = 1;
                        any = true;
                    }
                }
            }
        }
    }
    return any;
}

} // namespace

FitError ErrorOver(const DbArray& want, const DbArray& sum, const PlacementSpan& span)
{
    FitError e;
    double sq = 0.0;
    for (int i = span.first; i <= span.last; ++i) {
        const double d = want[static_cast<std::size_t>(i)] - sum[static_cast<std::size_t>(i)];
        e.maxDb = std::max(e.maxDb, std::fabs(d));
        sq += d * d;
    }
    e.rmsDb = std::sqrt(sq / std::max(1, span.last - span.first + 1));
    return e;
}

void SumOfBands(const std::vector<EqBand>& bands, DbArray& sum)
{
    sum.fill(0.0);
    DbArray part;
    for (const EqBand& b : bands) {
        BandResponse(b, part);
        Add(sum, part, 1.0);
    }
}

void RefineBands(std::vector<EqBand>& bands, const std::vector<bool>& movable, const DbArray& want,
                 const DbArray& fixed, const PlacementSpan& span, FitMeasure measure, const std::vector<EqBand>* originIn)
{
    const Evaluator ev(want, fixed, span, measure);
    const int gainMax = GainCodeLimit(span.maxBoostDb);
    DbArray sum;
    SumOfBands(bands, sum);
    Score best = ev.Of(sum);
    const std::vector<int> steps = {3, 2, 1};
    const std::vector<EqBand> origin = originIn && originIn->size() == bands.size() ? *originIn : bands;
    for (int pass = 0; pass < 40; ++pass) {
        bool any = false;
        for (std::size_t k = 0; k < bands.size(); ++k)
            if (k < movable.size() && movable[k] && bands[k].Type >= 1 && bands[k].Type <= 3 && Valid(bands[k], kGainCodeMax))
                any |= ImproveBand(bands, k, sum, best, ev, std::max<int>(gainMax, bands[k].Gain), steps, false, &origin[k],
                                   kRefineRadius);
        if (!any)
            break;
    }
}

void PlaceBands(std::vector<EqBand>& bands, const std::vector<bool>& free, std::vector<bool> movable,
                const DbArray& want, const DbArray& fixed, const PlacementSpan& span, FitMeasure measure,
                const std::vector<EqBand>* originIn)
{
    std::vector<EqBand> origin = originIn && originIn->size() == bands.size() ? *originIn : bands;
    const Evaluator ev(want, fixed, span, measure);
    const int gainMax = GainCodeLimit(span.maxBoostDb);
    movable.resize(bands.size(), false);
    DbArray sum;
    SumOfBands(bands, sum);
    Score best = ev.Of(sum);
    const int firstCode = std::max(0, span.first - kGridCodeOffset);
    const int lastCode = std::min(kFreqCodeMax, span.last - kGridCodeOffset);
    if (firstCode > lastCode)
        return;
    for (std::size_t k = 0; k < bands.size(); ++k) {
        if (k >= free.size() || !free[k])
            continue;
        // Where the error is largest, a peak (or at the span's ends also a shelf) of that size.
        int at = span.first;
        double worst = -1.0;
        for (int i = span.first; i <= span.last; ++i) {
            const auto p = static_cast<std::size_t>(i);
            const double e = std::fabs(want[p] - sum[p] - fixed[p]);
            if (e > worst) {
                worst = e;
                at = i;
            }
        }
        const double need = want[static_cast<std::size_t>(at)] - sum[static_cast<std::size_t>(at)] -
                            fixed[static_cast<std::size_t>(at)];
        // The half-size width around it gives the first Q.
        int lo = at, hi = at;
        auto residual = [&](int i) {
            const auto p = static_cast<std::size_t>(i);
            return want[p] - sum[p] - fixed[p];
        };
        while (lo > span.first && residual(lo - 1) * need > 0.5 * need * need)
            --lo;
        while (hi < span.last && residual(hi + 1) * need > 0.5 * need * need)
            ++hi;
        const double octaves = std::max(1.0, static_cast<double>(hi - lo)) / 36.0;
        EqBand seed{};
        seed.Type = BandPeaking;
        seed.Freq = static_cast<std::uint16_t>(std::clamp(at - kGridCodeOffset, firstCode, lastCode));
        seed.Q = static_cast<u8>(QCodeFromValue(std::clamp(std::sqrt(std::pow(2.0, octaves)) / (std::pow(2.0, octaves) - 1.0), 0.4, 128.0)));
        seed.Gain = static_cast<u8>(std::clamp(static_cast<int>(std::lround((need + 24.0) / 0.2)), 0, gainMax));

        std::vector<EqBand> tries = {seed};
        if (at - span.first < 12 || span.last - at < 12) {
            EqBand shelf = seed;
            shelf.Type = at - span.first < 12 ? BandLowShelf : BandHighShelf;
            shelf.Q = static_cast<u8>(QCodeFromValue(0.7));
            tries.push_back(shelf);
        }
        const EqBand before = bands[k];
        std::vector<EqBand> chosen = bands;
        DbArray chosenSum = sum;
        Score chosenScore = best;
        for (const EqBand& t : tries) {
            std::vector<EqBand> trial = bands;
            trial[k] = t;
            DbArray trialSum;
            SumOfBands(trial, trialSum);
            Score s = ev.Of(trialSum);
            ImproveBand(trial, k, trialSum, s, ev, gainMax, {16, 8, 4, 2, 1}, false);
            if (s.Better(chosenScore)) {
                chosen = trial;
                chosenSum = trialSum;
                chosenScore = s;
            }
        }
        if (chosenScore.Better(best)) {
            bands = chosen;
            sum = chosenSum;
            best = chosenScore;
            movable[k] = true;
            origin[k] = bands[k];
        } else {
            bands[k] = before;
        }
    }
    RefineBands(bands, movable, want, fixed, span, measure, &origin);
}

} // namespace kelvo
