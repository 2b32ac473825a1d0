/*
 * Keeps the times of finished benchmark runs while the console output goes on as usual, then
 * prints runs as ratios to their baselines. RunBenchmarks has to come first: the library hands
 * finished runs to ReportRuns, which fills two maps keyed by run name. The table and line printers
 * look up both runs of a pair there through FigureOf, and print nothing for a pair that yields no
 * figure.
 */
#include "BenchSupport.h"

#include <cstdio>

namespace lvm5::bench {
namespace {

struct Figure {
    double ratio, run, baseline;
};

std::optional<Figure> FigureOf(const RatioReporter& reporter, const RatioPair& pair,
                               const RatioStyle& style) {
    const auto run = pair.cpu ? reporter.CpuTime(pair.run) : reporter.Time(pair.run);
    const auto base = pair.cpu ? reporter.CpuTime(pair.baseline) : reporter.Time(pair.baseline);
    // A baseline of zero cannot be divided by, so it counts as missing.
    if (!run || !base || *base <= 0)
        return std::nullopt;
    // The ratio is taken before timeDivisor applies, so the divisor changes only the times shown:
    // 3000 against 1500 with a divisor of 1000 gives 2, 3 and 1.5.
    return Figure{*run / *base, *run / style.timeDivisor, *base / style.timeDivisor};
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
        if (r.error_occurred)
            continue;
        // With repetitions, the median of them stands for the run.
        if (r.run_type == Run::RT_Iteration ||
            (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")) {
            // run_name carries no aggregate suffix, so the median has the same key as its
            // repetitions and, reported after them, replaces their times.
            m_times[r.run_name.str()] = r.GetAdjustedRealTime();
            m_cpuTimes[r.run_name.str()] = r.GetAdjustedCPUTime();
        }
    }
}

std::optional<double> RatioReporter::Time(const std::string& runName) const {
    const auto it = m_times.find(runName);
    if (it == m_times.end())
        return std::nullopt;
    return it->second;
}

std::optional<double> RatioReporter::CpuTime(const std::string& runName) const {
    const auto it = m_cpuTimes.find(runName);
    if (it == m_cpuTimes.end())
        return std::nullopt;
    return it->second;
}

RatioPair RealTimePair(const std::string& name) {
    return {name, name + "/real_time", name + "_Baseline/real_time"};
}

RatioPair CpuTimePair(const std::string& name) {
    // Only the label and the flag change: a run named for real time has its CPU time recorded too.
    RatioPair pair = RealTimePair(name);
    pair.label += " (CPU)";
    pair.cpu = true;
    return pair;
}

void PrintRatioTable(const RatioReporter& reporter, const std::string& heading,
                     const std::vector<RatioPair>& pairs, const RatioStyle& style) {
    std::printf("\n%s\n", heading.c_str());
    for (const RatioPair& pair : pairs)
        if (const auto f = FigureOf(reporter, pair, style))
            std::printf("  %-*s %6.*fx  (%.*f %s vs %.*f %s)\n", style.labelWidth,
                        pair.label.c_str(), style.ratioDecimals, f->ratio, style.timeDecimals,
                        f->run, style.unit, style.timeDecimals, f->baseline, style.unit);
}

void PrintRatioLine(const RatioReporter& reporter, const RatioPair& pair, const RatioStyle& style) {
    if (const auto f = FigureOf(reporter, pair, style))
        std::printf("\nratio to baseline: %s %.*fx (%.*f %s vs %.*f %s)\n", pair.label.c_str(),
                    style.ratioDecimals, f->ratio, style.timeDecimals, f->run, style.unit,
                    style.timeDecimals, f->baseline, style.unit);
}

bool RunBenchmarks(int* argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(argc, argv);
    // Initialize takes the flags it knows out of argv, so what remains here is unknown.
    if (benchmark::ReportUnrecognizedArguments(*argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

}  // namespace lvm5::bench
