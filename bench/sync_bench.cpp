// SyncStep with nothing to send against a plain comparison of the same images and shadows.
// With no compared byte differing the step never walks its change table: it finds that out
// with one comparison and builds a poll, which is the true cost of this, the commonest
// case. Prints the ratio of the two medians, measured in this run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/SyncEngine.h"

#include "BenchTimes.h"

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

} // namespace

int main(int argc, char** argv)
{
    kelvo::bench::TimeRecorder times;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    // Goal: an idle step costs at most twice the plain comparison.
    kelvo::bench::PrintRatio(times, "idle SyncStep/memcmp", "BM_SyncStepNothingDiffers", "BM_MemcmpImagesAndSystem",
                             kelvo::bench::Goal::AtMost, 2.0);
    return 0;
}
