// The drawing paths of the filter math (power on the precomputed grid tables, a vectorised
// logarithm) against the direct formula (per-point trigonometry, complex division,
// 20 log10 of the magnitude): one band, one crossover, and a whole channel's summed curve.
// Prints each fast/direct time ratio from the medians measured in this run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dsp/ChannelCurve.h"
#include "dsp/FilterMath.h"
#include "model/ImageOps.h"

#include "BenchTimes.h"

using namespace kelvo;

namespace {

// A spread of bands so neither path is measured on one lucky set of numbers.
std::vector<EqBand> Bands()
{
    std::vector<EqBand> v;
    for (int i = 0; i < 64; ++i) {
        EqBand b{};
        b.Freq = static_cast<std::uint16_t>((i * 47) % 362);
        b.Gain = static_cast<u8>((i * 29) % 241);
        b.Q = static_cast<u8>((i * 13) % 101);
        b.Type = static_cast<u8>(1 + i % 3);
        v.push_back(b);
    }
    return v;
}

std::vector<CrossoverFilter> Crossovers()
{
    std::vector<CrossoverFilter> v;
    for (int i = 0; i < 48; ++i) {
        CrossoverFilter x{};
        x.Type = static_cast<u8>(1 + i % 12);
        x.Kind = static_cast<u8>(i % 2);
        x.Freq = static_cast<std::uint16_t>((i * 53) % 362);
        v.push_back(x);
    }
    return v;
}

template <typename Item, typename Fn>
void Loop(benchmark::State& state, const std::vector<Item>& items, Fn fn)
{
    DbArray db;
    std::size_t i = 0;
    for (auto _ : state) {
        fn(items[i++ % items.size()], db);
        benchmark::DoNotOptimize(db.data());
        benchmark::ClobberMemory();
    }
}

void BM_BandResponse(benchmark::State& state) { Loop(state, Bands(), [](const EqBand& b, DbArray& db) { BandResponse(b, db); }); }
BENCHMARK(BM_BandResponse);
// The same on the plain x86-64 build of the loops, whatever the machine could do.
void BM_BandResponsePortable(benchmark::State& state)
{
    const BandMath was = ActiveBandMath();
    UseBandMath(BandMath::Portable);
    Loop(state, Bands(), [](const EqBand& b, DbArray& db) { BandResponse(b, db); });
    UseBandMath(was);
}
BENCHMARK(BM_BandResponsePortable);
void BM_BandResponseDirect(benchmark::State& state) { Loop(state, Bands(), BandResponseDirect); }
BENCHMARK(BM_BandResponseDirect);
void BM_CrossoverResponse(benchmark::State& state) { Loop(state, Crossovers(), CrossoverResponse); }
BENCHMARK(BM_CrossoverResponse);
void BM_CrossoverResponseDirect(benchmark::State& state) { Loop(state, Crossovers(), CrossoverResponseDirect); }
BENCHMARK(BM_CrossoverResponseDirect);

// An output channel with ten bands and both crossovers in use, as the output pages draw it.
ParamImage BusyImage()
{
    ParamImage img{};
    const auto bands = Bands();
    OutputChannel& ch = img.Outputs[0][0];
    for (int i = 0; i < 10; ++i)
        ch.Eq[i] = bands[static_cast<std::size_t>(i * 5)];
    ch.Hpf = Crossovers()[8];
    ch.Hpf.Kind = 0;
    ch.Lpf = Crossovers()[11];
    ch.Lpf.Kind = 1;
    img.OutputMode = 1;
    return img;
}

void BM_ChannelSum(benchmark::State& state)
{
    const ParamImage img = BusyImage();
    DbArray db;
    for (auto _ : state) {
        ViewResponse(img, kFirstOutputView, db);
        benchmark::DoNotOptimize(db.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ChannelSum);

void BM_ChannelSumDirect(benchmark::State& state)
{
    const ParamImage img = BusyImage();
    ViewFilters v;
    ViewFilterSet(img, kFirstOutputView, v);
    DbArray sum, part;
    for (auto _ : state) {
        sum.fill(0.0);
        for (int i = 0; i < v.count; ++i) {
            BandResponseDirect(v.bands[i], part);
            for (int g = 0; g < kGridPoints; ++g)
                sum[g] += part[g];
        }
        for (const CrossoverFilter* x : {v.highPass, v.lowPass}) {
            CrossoverResponseDirect(*x, part);
            for (int g = 0; g < kGridPoints; ++g)
                sum[g] += part[g];
        }
        benchmark::DoNotOptimize(sum.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ChannelSumDirect);

} // namespace

int main(int argc, char** argv)
{
    using kelvo::bench::Goal;
    kelvo::bench::TimeRecorder times;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    // Goals: at least 10 times the direct formula's speed on the path this machine takes,
    // 7 times on the portable build of the loops.
    const bool wide = ActiveBandMath() == BandMath::Wide;
    const std::string band = std::string("band fast/direct (") + (wide ? "AVX2+FMA" : "portable") + " path)";
    kelvo::bench::PrintRatio(times, band.c_str(), "BM_BandResponse", "BM_BandResponseDirect", Goal::AtMost, 0.1);
    kelvo::bench::PrintRatio(times, "band fast/direct (portable path)", "BM_BandResponsePortable",
                             "BM_BandResponseDirect", Goal::AtMost, 1.0 / 7.0);
    kelvo::bench::PrintRatio(times, "crossover fast/direct", "BM_CrossoverResponse", "BM_CrossoverResponseDirect",
                             Goal::AtMost, 0.1);
    kelvo::bench::PrintRatio(times, "channel sum fast/direct", "BM_ChannelSum", "BM_ChannelSumDirect", Goal::AtMost, 0.1);
    return 0;
}
