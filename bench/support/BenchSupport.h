#pragma once
// What every benchmark program shares: Google Benchmark's console output plus
// the time of each run, and the lines that give a figure as a ratio to its
// baseline, both measured in the same run of the program.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lvm5::bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Real time per iteration of the named run, in the run's own unit; none
    // when it did not run (filtered out or failed).
    std::optional<double> Time(const std::string& runName) const;
    // CPU time of the benchmark's thread per iteration, likewise.
    std::optional<double> CpuTime(const std::string& runName) const;

  private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_cpuTimes;
};

// A figure and its baseline, by the names Google Benchmark gives their runs.
struct RatioPair {
    std::string label;
    std::string run;
    std::string baseline;
    bool cpu = false;  // CPU times instead of real times
};

// The usual naming: NAME/real_time against NAME_Baseline/real_time.
RatioPair RealTimePair(const std::string& name);
// The same runs compared by their CPU time.
RatioPair CpuTimePair(const std::string& name);

struct RatioStyle {
    int labelWidth = 9;
    int ratioDecimals = 2;
    double timeDivisor = 1;  // from the runs' unit to the one shown
    int timeDecimals = 2;
    const char* unit = "ms";
};

// A blank line, the heading, then "  LABEL  R.RRx  (T ms vs B ms)" for each
// pair whose two runs both ran.
void PrintRatioTable(const RatioReporter& reporter, const std::string& heading,
                     const std::vector<RatioPair>& pairs, const RatioStyle& style = {});

// One figure on one line after a blank one: "ratio to baseline: LABEL R.RRx
// (T ms vs B ms)"; nothing when either run is missing.
void PrintRatioLine(const RatioReporter& reporter, const RatioPair& pair,
                    const RatioStyle& style = {});

// Google Benchmark's start, runs and end, reported through reporter. False
// (after the library's message) on an argument it does not know.
bool RunBenchmarks(int* argc, char** argv, RatioReporter& reporter);

}  // namespace lvm5::bench
