#include "dsp/FilterSetFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include "dsp/BandPlacement.h"
#include "dsp/ChannelCurve.h"
#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/EditRecorder.h"

namespace kelvo {

namespace {

constexpr double kMinBandHz = 19.7;
constexpr double kMaxBandHz = 20600.0;
constexpr double kMinBandQ = 0.4;
constexpr double kMaxBandQ = 128.0;
constexpr double kMinGainDb = -24.0;
constexpr double kMaxGainDb = 12.0;

bool IsBandKind(FilterKind k)
{
    return k == FilterKind::Peaking || k == FilterKind::LowShelf || k == FilterKind::HighShelf;
}

u8 BandTypeOf(FilterKind k)
{
    return k == FilterKind::LowShelf ? BandLowShelf : k == FilterKind::HighShelf ? BandHighShelf : BandPeaking;
}

void Floor(DbArray& db)
{
    for (double& v : db)
        if (!(v >= kResponseFloorDb))
            v = kResponseFloorDb;
}

void AddInto(const DbArray& part, DbArray& sum)
{
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] += part[i];
}

double MaxAbs(const DbArray& db)
{
    DbArray zero{};
    return MaxDifference(db, zero);
}

// The nearest codes of a band filter, with what had to be clamped.
void Quantize(FitEntry& e)
{
    const TextFilter& f = e.filter;
    const double fc = std::clamp(f.fc, kMinBandHz, kMaxBandHz);
    const double q = std::clamp(f.q, kMinBandQ, kMaxBandQ);
    const double g = std::clamp(f.gainDb, kMinGainDb, kMaxGainDb);
    e.freqClamped = fc != f.fc;
    e.qClamped = q != f.q;
    e.gainClamped = g != f.gainDb;
    e.codes.Freq = static_cast<std::uint16_t>(FreqCodeFromHz(fc));
    e.codes.Q = static_cast<u8>(QCodeFromValue(q));
    e.codes.Gain = static_cast<u8>(std::clamp<long>(std::lround((g - kMinGainDb) / 0.2), 0, 180));
    e.codes.Type = BandTypeOf(f.kind);
}

// A crossover for an LP or HP: nearest frequency code, and of the 12 dB types the one
// whose Q is nearest (in ratio) to the filter's.
CrossoverFilter CrossoverFor(const TextFilter& f)
{
    struct TypeQ {
        int type;
        double q;
    };
    static constexpr TypeQ kTypes[] = {{2, 0.5773}, {3, 0.7071}, {4, 0.5}};
    CrossoverFilter x{};
    x.Kind = f.kind == FilterKind::HighPass ? 0 : 1;
    x.Freq = static_cast<std::uint16_t>(FreqCodeFromHz(std::clamp(f.fc, kMinBandHz, kMaxBandHz)));
    if (f.firstOrder) {
        x.Type = 1; // "6dB/ct"
        return x;
    }
    int best = 3;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const TypeQ& t : kTypes) {
        const double d = std::fabs(std::log(f.q / t.q));
        if (d < bestDistance) {
            bestDistance = d;
            best = t.type;
        }
    }
    x.Type = static_cast<u8>(best);
    return x;
}

} // namespace

double MaxDifference(const DbArray& a, const DbArray& b)
{
    double m = 0.0;
    for (int i = kDeviationFirstPoint; i <= kDeviationLastPoint; ++i) {
        const double d = std::fabs(a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)]);
        if (!(d <= m)) // NaN counts as infinitely far
            m = std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
    }
    return m;
}

void ExactResponse(const TextFilter& f, DbArray& db)
{
    db.fill(0.0);
    Coefficients c{};
    switch (f.kind) {
    case FilterKind::Peaking: DesignBiquad(ShapePeaking, f.fc, f.q, f.gainDb, c); break;
    case FilterKind::LowShelf: DesignBiquad(ShapeLowShelf, f.fc, f.q, f.gainDb, c); break;
    case FilterKind::HighShelf: DesignBiquad(ShapeHighShelf, f.fc, f.q, f.gainDb, c); break;
    case FilterKind::LowPass:
    case FilterKind::HighPass: {
        const int shape = f.kind == FilterKind::LowPass ? ShapeLowPass : ShapeHighPass;
        if (f.firstOrder)
            DesignFirstOrder(shape, f.fc, c);
        else
            DesignBiquad(shape, f.fc, f.q, 0.0, c);
        break;
    }
    case FilterKind::Graphic:
        for (int i = 0; i < kGridPoints; ++i)
            db[static_cast<std::size_t>(i)] = GraphicAt(f.points, FrequencyGrid[static_cast<std::size_t>(i)]);
        return;
    case FilterKind::AllPass: DesignBiquad(ShapeAllPass, f.fc, f.q, 0.0, c); break;
    case FilterKind::Notch: {
        // Cookbook notch: b = (1, -2 cos w0, 1), a = (1 + alpha, -2 cos w0, 1 - alpha).
        const double w0 = 2.0 * std::numbers::pi * f.fc / kDesignRate;
        const double cs = std::cos(w0);
        const double alpha = std::sin(w0) / (2.0 * f.q);
        const double a0 = 1.0 + alpha;
        c.b[0] = 1.0 / a0;
        c.b[1] = -2.0 * cs / a0;
        c.b[2] = 1.0 / a0;
        c.a[0] = 1.0;
        c.a[1] = -2.0 * cs / a0;
        c.a[2] = (1.0 - alpha) / a0;
        break;
    }
    case FilterKind::None:
    case FilterKind::Unknown: return;
    }
    ComplexArray h;
    EvaluateResponse(c, kGridK, h);
    ToDecibels(h, db);
    Floor(db);
}

FittedSet FitFilterSet(const std::vector<TextFilter>& filters, const EqBand* current, int bandCount,
                       bool hasCrossovers)
{
    FittedSet out;
    out.bandCount = std::max(bandCount, 0);
    out.entries.reserve(filters.size());
    std::vector<int> candidates; // entries that want a band
    DbArray part;
    DbArray bandTarget{}; // what the bands are to make: band filters and GraphicEQ curves
    for (const TextFilter& f : filters) {
        FitEntry e;
        e.filter = f;
        const int index = static_cast<int>(out.entries.size());
        if (!f.on || f.kind == FilterKind::None) {
            e.status = FitStatus::Off;
        } else if (f.kind == FilterKind::Unknown) {
            e.status = FitStatus::NotABand; // no design knows it: listed, not taken
        } else {
            ExactResponse(f, part);
            e.effectDb = MaxAbs(part);
            AddInto(part, out.exact);
            if (IsBandKind(f.kind)) {
                candidates.push_back(index);
                e.status = FitStatus::Applied;
                AddInto(part, bandTarget);
            } else if (f.kind == FilterKind::Graphic) {
                e.status = FitStatus::Target;
                AddInto(part, bandTarget);
            } else {
                CrossoverOffer& slot = f.kind == FilterKind::HighPass ? out.highPass : out.lowPass;
                const bool pass = f.kind == FilterKind::HighPass || f.kind == FilterKind::LowPass;
                if (pass && hasCrossovers && !slot.offered) {
                    slot.offered = true;
                    slot.entry = index;
                    slot.record = CrossoverFor(f);
                    DbArray x;
                    CrossoverResponse(slot.record, x);
                    slot.deviationDb = MaxDifference(part, x);
                    e.status = FitStatus::Crossover;
                    e.deviationDb = slot.deviationDb;
                } else {
                    e.status = FitStatus::NotABand;
                    e.deviationDb = e.effectDb;
                }
            }
        }
        out.entries.push_back(std::move(e));
    }

    // Every band filter on its nearest codes.
    std::vector<DbArray> quantized(out.entries.size());
    for (int k : candidates) {
        FitEntry& e = out.entries[static_cast<std::size_t>(k)];
        Quantize(e);
        e.nearest = e.codes;
        BandResponse(e.codes, quantized[static_cast<std::size_t>(k)]);
    }

    // More band filters than bands: leave out, one at a time, the filter whose absence
    // leaves the summed response closest to what the file asks (earlier ones kept on a tie).
    std::vector<int> kept = candidates;
    // A file of hundreds of filters is cut down by effect first: the summed search costs
    // the square of what it chooses from.
    constexpr std::size_t kSummedChoiceMax = 64;
    if (kept.size() > kSummedChoiceMax && static_cast<int>(kept.size()) > out.bandCount) {
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
            return out.entries[static_cast<std::size_t>(a)].effectDb > out.entries[static_cast<std::size_t>(b)].effectDb;
        });
        const std::size_t keep = std::max<std::size_t>(kSummedChoiceMax, static_cast<std::size_t>(out.bandCount));
        for (std::size_t i = keep; i < kept.size(); ++i) {
            FitEntry& e = out.entries[static_cast<std::size_t>(kept[i])];
            e.status = FitStatus::LeftOut;
            e.deviationDb = e.effectDb;
        }
        kept.resize(keep);
        std::sort(kept.begin(), kept.end());
    }
    if (static_cast<int>(kept.size()) > out.bandCount) {
        DbArray sum{};
        for (int k : kept)
            AddInto(quantized[static_cast<std::size_t>(k)], sum);
        while (static_cast<int>(kept.size()) > out.bandCount) {
            std::size_t drop = 0;
            double dropError = std::numeric_limits<double>::infinity();
            double dropRms = dropError;
            for (std::size_t j = kept.size(); j-- > 0;) {
                DbArray without = sum;
                const DbArray& q = quantized[static_cast<std::size_t>(kept[j])];
                for (std::size_t i = 0; i < without.size(); ++i)
                    without[i] -= q[i];
                const double err = MaxDifference(bandTarget, without);
                double sq = 0.0;
                for (int i = kDeviationFirstPoint; i <= kDeviationLastPoint; ++i) {
                    const double d = bandTarget[static_cast<std::size_t>(i)] - without[static_cast<std::size_t>(i)];
                    sq += d * d;
                }
                if (err < dropError - 1e-12 || (err <= dropError + 1e-12 && sq < dropRms)) {
                    dropError = err;
                    dropRms = sq;
                    drop = j;
                }
            }
            FitEntry& e = out.entries[static_cast<std::size_t>(kept[drop])];
            e.status = FitStatus::LeftOut;
            e.deviationDb = e.effectDb;
            const DbArray& q = quantized[static_cast<std::size_t>(kept[drop])];
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] -= q[i];
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(drop));
        }
    }

    // Numbered filters go to their own bands when every kept one has its own number in
    // range; otherwise they fill the bands in text order.
    std::vector<bool> taken(static_cast<std::size_t>(out.bandCount), false);
    bool numbered = true;
    for (int k : kept) {
        const int n = out.entries[static_cast<std::size_t>(k)].filter.number;
        if (n < 1 || n > out.bandCount || taken[static_cast<std::size_t>(n - 1)]) {
            numbered = false;
            break;
        }
        taken[static_cast<std::size_t>(n - 1)] = true;
    }

    out.bands.resize(static_cast<std::size_t>(out.bandCount));
    out.bandFromFile.assign(static_cast<std::size_t>(out.bandCount), false);
    for (int i = 0; i < out.bandCount; ++i) {
        out.bands[static_cast<std::size_t>(i)] = current ? current[i] : EqBand{};
        out.bands[static_cast<std::size_t>(i)].Type = BandBypass;
    }
    int next = 0;
    for (int k : kept) {
        FitEntry& e = out.entries[static_cast<std::size_t>(k)];
        e.band = numbered ? e.filter.number - 1 : next++;
        out.bands[static_cast<std::size_t>(e.band)] = e.codes;
        out.bandFromFile[static_cast<std::size_t>(e.band)] = true;
    }
    if (numbered) {
        // An OFF line of a free band's number describes a bypassed band: it keeps its values.
        for (const FitEntry& e : out.entries) {
            const int n = e.filter.number;
            if (e.status != FitStatus::Off || !IsBandKind(e.filter.kind) || n < 1 || n > out.bandCount ||
                out.bandFromFile[static_cast<std::size_t>(n - 1)])
                continue;
            FitEntry tmp = e;
            Quantize(tmp);
            tmp.codes.Type = BandBypass;
            out.bands[static_cast<std::size_t>(n - 1)] = tmp.codes;
            out.bandFromFile[static_cast<std::size_t>(n - 1)] = true;
        }
    }

    // Refine the kept bands' codes together, and place free bands where they help.
    {
        DbArray sum;
        SumOfBands(out.bands, sum);
        out.bandErrorBeforeDb = MaxDifference(bandTarget, sum);
        PlacementSpan span;
        span.first = kDeviationFirstPoint;
        span.last = kDeviationLastPoint;
        span.maxBoostDb = 1e9; // the file's own boosts are its business; the report names them
        std::vector<bool> movable(static_cast<std::size_t>(out.bandCount), false), free = movable;
        for (int k : kept)
            movable[static_cast<std::size_t>(out.entries[static_cast<std::size_t>(k)].band)] = true;
        for (int i = 0; i < out.bandCount; ++i)
            free[static_cast<std::size_t>(i)] = !out.bandFromFile[static_cast<std::size_t>(i)];
        const DbArray none{};
        // Exact already: nothing to refine (keeps an exported channel byte for byte).
        if (out.bandErrorBeforeDb > 1e-6) {
            const std::vector<EqBand> nearest = out.bands;
            std::vector<EqBand> bands = out.bands;
            RefineBands(bands, movable, bandTarget, none, span, FitMeasure::Largest, &nearest);
            DbArray refined;
            SumOfBands(bands, refined);
            if (MaxDifference(bandTarget, refined) > 0.01 && std::find(free.begin(), free.end(), true) != free.end()) {
                // Free bands go where they take most of the squared error; the whole is
                // then refined for the largest error again.
                std::vector<EqBand> more = bands;
                std::vector<bool> both = movable;
                PlaceBands(more, free, movable, bandTarget, none, span, FitMeasure::Rms, &nearest);
                std::vector<EqBand> origin = nearest;
                for (int i = 0; i < out.bandCount; ++i) {
                    const auto k = static_cast<std::size_t>(i);
                    both[k] = movable[k] || (free[k] && more[k].Type != BandBypass);
                    if (free[k])
                        origin[k] = more[k];
                }
                RefineBands(more, both, bandTarget, none, span, FitMeasure::Largest, &origin);
                DbArray placed;
                SumOfBands(more, placed);
                if (MaxDifference(bandTarget, placed) < MaxDifference(bandTarget, refined) - 0.01)
                    bands = more;
            }
            SumOfBands(bands, refined);
            // Codes move only for a gain worth the name.
            if (MaxDifference(bandTarget, refined) < out.bandErrorBeforeDb - 0.01) {
                for (int i = 0; i < out.bandCount; ++i)
                    if (free[static_cast<std::size_t>(i)] && bands[static_cast<std::size_t>(i)].Type != BandBypass)
                        out.addedBands.push_back(i);
                out.bands = bands;
            }
        }
        SumOfBands(out.bands, sum);
        out.bandErrorAfterDb = MaxDifference(bandTarget, sum);
    }
    for (int k : kept) {
        FitEntry& e = out.entries[static_cast<std::size_t>(k)];
        e.codes = out.bands[static_cast<std::size_t>(e.band)];
        ExactResponse(e.filter, part);
        DbArray q;
        BandResponse(e.codes, q);
        e.deviationDb = MaxDifference(part, q);
    }

    for (const EqBand& b : out.bands) {
        BandResponse(b, part);
        AddInto(part, out.fitted);
    }
    out.largestBoostDb = 0.0;
    for (int i = kDeviationFirstPoint; i <= kDeviationLastPoint; ++i)
        out.largestBoostDb = std::max(out.largestBoostDb, out.fitted[static_cast<std::size_t>(i)]);
    for (FitEntry& e : out.entries)
        if (e.status == FitStatus::Target) {
            DbArray g;
            ExactResponse(e.filter, g);
            e.deviationDb = MaxDifference(g, out.fitted);
        }
    out.fittedWithCrossovers = out.fitted;
    for (const CrossoverOffer* x : {&out.highPass, &out.lowPass})
        if (x->offered) {
            CrossoverResponse(x->record, part);
            AddInto(part, out.fittedWithCrossovers);
        }
    out.maxDeviationDb = MaxDifference(out.exact, out.fitted);
    out.maxDeviationWithCrossoversDb = MaxDifference(out.exact, out.fittedWithCrossovers);
    return out;
}

void WriteFittedSet(const FittedSet& fit, EqBand* bands, CrossoverFilter* highPass, CrossoverFilter* lowPass,
                    bool useCrossovers)
{
    for (int i = 0; i < fit.bandCount; ++i)
        bands[i] = fit.bands[static_cast<std::size_t>(i)];
    if (!useCrossovers)
        return;
    // The Kind byte belongs to the slot; only frequency and type change.
    if (fit.highPass.offered && highPass) {
        highPass->Freq = fit.highPass.record.Freq;
        highPass->Type = fit.highPass.record.Type;
    }
    if (fit.lowPass.offered && lowPass) {
        lowPass->Freq = fit.lowPass.record.Freq;
        lowPass->Type = fit.lowPass.record.Type;
    }
}

int EditedView(const ParamImage& img, int view)
{
    switch (view) {
    case 1: return img.MusicSync ? 0 : 1;
    case 3: return img.MicSync ? 2 : 3;
    case kFirstOutputView + OutMainR: return img.OutputSync[0] ? view - 1 : view;
    case kFirstOutputView + OutRearR: return img.OutputSync[2] ? view - 1 : view;
    case kFirstOutputView + OutSurroundR: return img.OutputSync[3] ? view - 1 : view;
    default: return view;
    }
}

int ApplyFilterSet(DeviceState& st, int view, const FittedSet& fit, bool useCrossovers)
{
    // The whole set is one step of the undo history, whichever page applied it.
    const EditScope edit(st, nullptr, "滤波器导入", "filter import");
    std::lock_guard lock(st.ImageLock);
    const int target = EditedView(st.Image, view);
    ViewFilters v;
    if (target == 7 || target >= kMusicLDynEqView || !ViewFilterSet(st.Image, target, v) || !v.bands ||
        v.count != fit.bandCount)
        return 0;
    // The view's records are those of st.Image; write through them.
    auto* bands = const_cast<EqBand*>(v.bands);
    auto* hp = const_cast<CrossoverFilter*>(v.highPass);
    auto* lp = const_cast<CrossoverFilter*>(v.lowPass);
    WriteFittedSet(fit, bands, hp, lp, useCrossovers);
    st.ReloadBandSet(target);
    return 1;
}

} // namespace kelvo
