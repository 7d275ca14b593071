// BandResponse on the precomputed grid tables against the same band evaluated with
// per-point trigonometry; prints the ratio of the two, measured in this run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dsp/FilterMath.h"
#include "model/Codecs.h"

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

// What BandResponse does, but with the trigonometry done per grid point.
void BandResponseDirect(const EqBand& band, DbArray& db, ComplexArray& h)
{
    Coefficients c{};
    DesignBiquad(band.Type + 2, HzFromFreqCode(band.Freq), QFromCode(band.Q), GainDbFromCode(band.Gain), c);
    EvaluateResponseDirect(c, kGridK, h);
    ToDecibels(h, db);
}

void BM_BandResponsePrecomputed(benchmark::State& state)
{
    const auto bands = Bands();
    DbArray db;
    ComplexArray h;
    std::size_t i = 0;
    for (auto _ : state) {
        BandResponse(bands[i++ % bands.size()], db, &h);
        benchmark::DoNotOptimize(db.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BandResponsePrecomputed);

void BM_BandResponseDirect(benchmark::State& state)
{
    const auto bands = Bands();
    DbArray db;
    ComplexArray h;
    std::size_t i = 0;
    for (auto _ : state) {
        BandResponseDirect(bands[i++ % bands.size()], db, h);
        benchmark::DoNotOptimize(db.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BandResponseDirect);

} // namespace

int main(int argc, char** argv)
{
    kelvo::bench::TimeRecorder times;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    if (const auto r = times.Ratio("BM_BandResponsePrecomputed", "BM_BandResponseDirect"))
        std::printf("precomputed/direct time ratio: %.3f\n", *r);
    else
        std::printf("precomputed/direct time ratio: not measured (run both benchmarks)\n");
    return 0;
}
