// One instrument query (request out, reply read and parsed) on a
// pseudo-terminal, against a baseline in the same run: the same bytes moved by
// plain write and read calls and parsed by strtod. Both sides also pay for the
// instrument's end (the reply written on the master, the request read back).
#include <benchmark/benchmark.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "InstrumentLink.h"
#include "Pty.h"

namespace {

const std::string kReply = "D+012345-000678+000090-123456\r\n";

void Query(benchmark::State& state) {
    lvm5::test::PtyPair pty;
    ::setenv("LVM5_COM1", pty.SlavePath().c_str(), 1);
    CInstrumentLink link;
    if (!pty.Ok() || link.OpenLink() != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    float v[4];
    for (auto _ : state) {
        pty.Send(kReply);
        if (link.QueryValues(&v[0], &v[1], &v[2], &v[3]) != 0)
            state.SkipWithError("no reading");
        benchmark::DoNotOptimize(v);
        pty.Receive(3);
    }
}

void Query_Baseline(benchmark::State& state) {
    lvm5::test::PtyPair pty;
    if (!pty.Ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int fd = pty.Slave();
    char buf[33] = {};
    double v[4];
    for (auto _ : state) {
        pty.Send(kReply);
        if (::write(fd, "D\r\n", 3) != 3)
            state.SkipWithError("write");
        int waiting = 0;
        ::ioctl(fd, FIONREAD, &waiting);
        if (::read(fd, buf, 32) != 31)
            state.SkipWithError("read");
        for (int i = 0; i < 4; ++i)
            v[i] = std::strtod(buf + 1 + 7 * i, nullptr);
        benchmark::DoNotOptimize(v);
        pty.Receive(3);
    }
}

BENCHMARK(Query)->UseRealTime();
BENCHMARK(Query_Baseline)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto run = reporter.times.find("Query/real_time");
    const auto base = reporter.times.find("Query_Baseline/real_time");
    if (run != reporter.times.end() && base != reporter.times.end() && base->second > 0) {
        std::printf("\nratio to baseline: one query %.2fx (%.1f us vs %.1f us)\n",
                    run->second / base->second, run->second / 1e3, base->second / 1e3);
    }
    return 0;
}
