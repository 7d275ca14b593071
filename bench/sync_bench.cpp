// SyncStep with nothing to send (the whole walk, then a poll) against a plain comparison of
// the same images and shadows; prints the ratio of the two, measured in this run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/SyncEngine.h"

using namespace kelvo;

namespace {

// Start-up defaults with shadows equal, except for bytes no change code carries (a mode
// name typed, the spare reverb copied): what the worker sees between edits.
void Prepare(DeviceState& st)
{
    ResetImage(st);
    SyncShadowsFromEdit(st, 1);
    std::memcpy(st.Image.ModeName, "Friday night", 12);
    st.Image.ReverbB.WetLevel = 40;
}

void BM_SyncStepNothingDiffers(benchmark::State& state)
{
    DeviceState st;
    Prepare(st);
    for (auto _ : state) {
        SyncStep(st);
        benchmark::DoNotOptimize(st.SyncFrame.data());
        benchmark::ClobberMemory();
    }
    if (st.SyncFrame[4] != code::MeterA && st.SyncFrame[4] != code::MeterB)
        state.SkipWithError("the images differed: not the case measured");
}
BENCHMARK(BM_SyncStepNothingDiffers);

// Both blocks compared whole against equal copies, so every byte is looked at.
void BM_MemcmpImagesAndSystem(benchmark::State& state)
{
    DeviceState st;
    Prepare(st);
    const ParamImage image = st.Image;
    const SystemBlock system = st.System;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&st.Image);
        benchmark::DoNotOptimize(&image);
        int d = std::memcmp(&st.Image, &image, sizeof(ParamImage));
        d |= std::memcmp(&st.System, &system, sizeof(SystemBlock));
        benchmark::DoNotOptimize(d);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcmpImagesAndSystem);

// Passes everything to the console and keeps each benchmark's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto step = reporter.times.find("BM_SyncStepNothingDiffers");
    const auto base = reporter.times.find("BM_MemcmpImagesAndSystem");
    if (step == reporter.times.end() || base == reporter.times.end() || base->second <= 0.0) {
        std::printf("SyncStep/memcmp time ratio: not measured (run both benchmarks)\n");
        return 0;
    }
    std::printf("SyncStep/memcmp time ratio: %.2f\n", step->second / base->second);
    return 0;
}
