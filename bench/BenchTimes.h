#pragma once
// Runs the registered benchmarks and keeps each one's real time per iteration, so a bench
// can print ratios against a baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::bench {

class TimeRecorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                ns_[r.benchmark_name()] = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    // Nanoseconds per iteration, when the benchmark ran.
    std::optional<double> Ns(const std::string& name) const
    {
        const auto it = ns_.find(name);
        return it == ns_.end() ? std::nullopt : std::optional<double>(it->second);
    }
    // a's time over b's, when both ran and b took any time.
    std::optional<double> Ratio(const std::string& a, const std::string& b) const
    {
        const auto ta = Ns(a), tb = Ns(b);
        if (!ta || !tb || *tb <= 0.0)
            return std::nullopt;
        return *ta / *tb;
    }

private:
    std::map<std::string, double> ns_;
};

// Initialise, run and shut down; false when the command line had arguments it does not know.
inline bool RunBenchmarks(int& argc, char** argv, TimeRecorder& times)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    return true;
}

} // namespace kelvo::bench
