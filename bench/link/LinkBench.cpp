// One instrument query (request out, reply read and parsed) on a
// pseudo-terminal, against a baseline in the same run: the same bytes moved by
// plain write and read calls and parsed by strtod. Both sides also pay for the
// instrument's end (the reply written on the master, the request read back).
#include <benchmark/benchmark.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "InstrumentLink.h"
#include "Pty.h"

namespace {

const std::string kReply = "D+012345-000678+000090-123456\r\n";

void Query(benchmark::State& state) {
    lvm5::test::PtyPair pty;
    CInstrumentLink link;
    if (!pty.Ok() || link.OpenLink(pty.SlavePath()) != 0) {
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

}  // namespace

int main(int argc, char** argv) {
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    lvm5::bench::RatioStyle style;
    style.timeDivisor = 1e3;  // ns to us
    style.timeDecimals = 1;
    style.unit = "us";
    lvm5::bench::PrintRatioLine(
        reporter, {"one query", "Query/real_time", "Query_Baseline/real_time"}, style);
    return 0;
}
