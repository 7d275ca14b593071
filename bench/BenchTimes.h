#pragma once
// Runs the registered benchmarks and keeps each one's real time per iteration, so a bench
// can print ratios against a baseline measured in the same run. With repetitions a time is
// the median of them (the reported median when only aggregates are shown), never just the
// last repetition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::bench {

class TimeRecorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const std::string name = r.run_name.str();
            const double ns = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Iteration)
                samples_[name].push_back(ns);
            else if (r.aggregate_name == "median")
                medians_[name] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Median nanoseconds per iteration over the repetitions, when the benchmark ran.
    std::optional<double> Ns(const std::string& name) const
    {
        if (const auto m = medians_.find(name); m != medians_.end())
            return m->second;
        const auto it = samples_.find(name);
        if (it == samples_.end() || it->second.empty())
            return std::nullopt;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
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
    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

// One line a bench prints for its ratio, which scripts/bench gathers into its table:
// "ratio NAME: measured=NAME_NS baseline=BASE_NS ratio=R goal<=G met|missed".
// A goal of "at most g" (lower is better) compares ratio <= g; "at least" compares >=.
enum class Goal { AtMost, AtLeast };
inline void PrintRatio(const TimeRecorder& t, const char* label, const std::string& measured,
                       const std::string& baseline, Goal kind, double goal)
{
    const auto a = t.Ns(measured), b = t.Ns(baseline);
    if (!a || !b || *b <= 0.0) {
        std::printf("ratio %s: not measured (run %s and %s)\n", label, measured.c_str(), baseline.c_str());
        return;
    }
    const double r = *a / *b;
    const bool met = kind == Goal::AtMost ? r <= goal : r >= goal;
    std::printf("ratio %s: measured=%.1fns baseline=%.1fns ratio=%.4f goal%s%.4g %s\n", label, *a, *b, r,
                kind == Goal::AtMost ? "<=" : ">=", goal, met ? "met" : "missed");
}
// The same line for a time against a fixed budget (a 60 Hz frame, say).
inline void PrintBudget(const TimeRecorder& t, const char* label, const std::string& measured, double budgetNs,
                        double goal)
{
    const auto a = t.Ns(measured);
    if (!a) {
        std::printf("ratio %s: not measured (run %s)\n", label, measured.c_str());
        return;
    }
    const double r = *a / budgetNs;
    std::printf("ratio %s: measured=%.1fns baseline=%.1fns ratio=%.4f goal<=%.4g %s\n", label, *a, budgetNs, r, goal,
                r <= goal ? "met" : "missed");
}

// The same line for a figure that is not a time (pixels, paints a second) against its
// floor or peer; "at most goal" of the ratio.
inline void PrintFigure(const char* label, double measured, double baseline, double goal)
{
    const double r = measured / baseline;
    std::printf("ratio %s: measured=%.1f baseline=%.1f ratio=%.4f goal<=%.4g %s\n", label, measured, baseline, r, goal,
                r <= goal ? "met" : "missed");
}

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
