#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dsp/FilterMath.h"

using namespace kelvo;

namespace {

struct Job {
    CrossoverFilter x;
    EqBand band;
};

Job JobFor(int t)
{
    Job j{};
    j.x.Kind = static_cast<u8>(t % 2);
    j.x.Freq = static_cast<std::uint16_t>(100 + 20 * t);
    j.x.Type = static_cast<u8>(1 + t);
    j.band.Freq = static_cast<std::uint16_t>(60 + 30 * t);
    j.band.Gain = static_cast<u8>(40 + 15 * t);
    j.band.Q = static_cast<u8>(5 * t);
    j.band.Type = static_cast<u8>(1 + t % 3);
    return j;
}

DbArray Evaluate(const Job& j)
{
    DbArray a, b;
    CrossoverResponse(j.x, a);
    BandResponse(j.band, b);
    for (int g = 0; g < kGridPoints; ++g)
        a[g] += b[g];
    return a;
}

} // namespace

// The only test in this program, so the grid tables are first built while eight threads
// race for them; no shared scratch state means each thread gets what one thread alone gets.
TEST(FilterMath, ConcurrentEvaluationsAreIndependent)
{
    constexpr int kThreads = 8;
    std::vector<DbArray> first(kThreads), last(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &first, &last] {
            const Job j = JobFor(t);
            first[t] = Evaluate(j);
            for (int rep = 0; rep < 200; ++rep)
                last[t] = Evaluate(j);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        const DbArray expected = Evaluate(JobFor(t));
        for (int g = 0; g < kGridPoints; ++g) {
            ASSERT_EQ(first[t][g], expected[g]) << "thread " << t << " grid " << g;
            ASSERT_EQ(last[t][g], expected[g]) << "thread " << t << " grid " << g;
        }
    }
}
