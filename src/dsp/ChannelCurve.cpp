#include "dsp/ChannelCurve.h"

#include <cstddef>

namespace kelvo {

namespace {

template <typename Channel, std::size_t N>
ViewFilters FiltersOf(const Channel& ch, const EqBand (&eq)[N])
{
    ViewFilters v;
    v.bands = eq;
    v.count = static_cast<int>(N);
    v.highPass = &ch.Hpf;
    v.lowPass = &ch.Lpf;
    return v;
}

void AddInto(const DbArray& part, DbArray& sum)
{
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] += part[i];
}

} // namespace

int OutputGroupForViews(const ParamImage& img)
{
    if (img.OutputMode == 0)
        return 1;
    return img.OutputMode <= kOutputGroups ? img.OutputMode : 0;
}

int ViewFilterSet(const ParamImage& img, int view, ViewFilters& out)
{
    switch (view) {
    case 0: out = FiltersOf(img.MusicL, img.MusicL.Eq); return 1;
    case 1: out = FiltersOf(img.MusicR, img.MusicR.Eq); return 1;
    case 2: out = FiltersOf(img.Mic1, img.Mic1.Eq); return 1;
    case 3: out = FiltersOf(img.Mic2, img.Mic2.Eq); return 1;
    case 4: out = FiltersOf(img.EchoA, img.EchoA.Eq); return 1;
    case 5: out = FiltersOf(img.EchoB, img.EchoB.Eq); return 1;
    case 6: out = FiltersOf(img.Reverb, img.Reverb.Eq); return 1;
    case 7: out = FiltersOf(img.ReverbB, img.ReverbB.Eq); return 1;
    case 16:
    case 17: {
        const MusicChannel& ch = view == 16 ? img.MusicL : img.MusicR;
        ViewFilters v;
        v.dynBands = ch.DynEq;
        v.count = 3;
        out = v;
        return 1;
    }
    default:
        break;
    }
    if (view < kFirstOutputView || view >= kFirstOutputView + kOutputChannels)
        return 0;
    const int group = OutputGroupForViews(img);
    if (group == 0)
        return 0;
    const OutputChannel& ch = img.Outputs[group - 1][view - kFirstOutputView];
    out = FiltersOf(ch, ch.Eq);
    return 1;
}

int ViewResponse(const ParamImage& img, int view, DbArray& out)
{
    ViewFilters v;
    if (!ViewFilterSet(img, view, v))
        return 0;
    DbArray sum{};
    DbArray part;
    for (int i = 0; i < v.count; ++i) {
        BandResponse(v.bands ? v.bands[i] : EqBandOf(v.dynBands[i]), part);
        AddInto(part, sum);
    }
    for (const CrossoverFilter* x : {v.highPass, v.lowPass}) {
        if (!x)
            continue;
        CrossoverResponse(*x, part);
        AddInto(part, sum);
    }
    out = sum;
    return 1;
}

} // namespace kelvo
