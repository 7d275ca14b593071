// Cost of taking in a whole current-image reply (2719 bytes), against copying the same
// bytes and summing them once, measured in the same run. Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ReplyParser.h"

#include "BenchTimes.h"

using namespace kelvo;

namespace {

std::vector<std::uint8_t> ImageReply()
{
    std::vector<std::uint8_t> f{0xFF, 0x55, 0, 0, code::Image, 0};
    const std::uint16_t L = 3 + sizeof(ParamImage);
    f[2] = static_cast<std::uint8_t>(L & 0xFF);
    f[3] = static_cast<std::uint8_t>(L >> 8);
    for (std::size_t i = 0; i < sizeof(ParamImage); ++i)
        f.push_back(static_cast<std::uint8_t>(i * 13 + 1));
    unsigned sum = 0;
    for (std::size_t i = 2; i < f.size(); ++i)
        sum += f[i];
    f.push_back(static_cast<std::uint8_t>(sum));
    return f;
}

const std::vector<std::uint8_t>& Reply()
{
    static const std::vector<std::uint8_t> r = ImageReply();
    return r;
}

void BM_FeedImageReply(benchmark::State& state)
{
    auto st = std::make_unique<DeviceState>();
    st->LinkKind = LinkUsb;
    QueueRequest(*st, code::Image, 0);
    st->Queue.PopInto(st->UsbTx);
    // A reply counts only for the request in flight, and taking it clears that request:
    // put its code and index back before each reply, as the next request would.
    std::array<std::uint8_t, 8> head{};
    std::copy_n(st->UsbTx.begin(), head.size(), head.begin());
    const auto& reply = Reply();
    for (auto _ : state) {
        std::copy(head.begin(), head.end(), st->UsbTx.begin());
        const int r = FeedBytes(*st, LinkUsb, reply.data(), reply.size());
        benchmark::DoNotOptimize(r);
        if (r != 1) {
            state.SkipWithError("reply not accepted");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_FeedImageReply);

// What the reply needs at the least: its bytes moved once and its checksum computed.
void BM_CopyAndSumBaseline(benchmark::State& state)
{
    auto record = std::make_unique<FrameRecord>();
    const auto& reply = Reply();
    for (auto _ : state) {
        std::memcpy(record->data(), reply.data(), reply.size());
        benchmark::ClobberMemory();
        const std::uint8_t* p = record->data();
        unsigned sum = 0;
        for (std::size_t i = 2; i + 1 < reply.size(); ++i)
            sum += p[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_CopyAndSumBaseline);

} // namespace

int main(int argc, char** argv)
{
    kelvo::bench::TimeRecorder times;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    // Goal: taking in a reply costs at most twice moving and summing its bytes.
    kelvo::bench::PrintRatio(times, "FeedBytes(image reply)/copy+sum", "BM_FeedImageReply", "BM_CopyAndSumBaseline",
                             kelvo::bench::Goal::AtMost, 2.0);
    return 0;
}
