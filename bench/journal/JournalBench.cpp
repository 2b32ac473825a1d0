// Journalling one point: the record appended and synced. The baseline is the
// least that job needs, one write of the record's 28 bytes and one fdatasync
// of the same file system, so the ratio is what the journal adds to it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "BenchSupport.h"
#include "JournalFormat.h"
#include "RunJournal.h"
#include "TestEnv.h"

namespace {

void StorePoint(benchmark::State& state) {
    lvm5::test::TempDir dir;
    lvm5::journal::CRunJournal journal;
    journal.SetFolder(dir.Path() + "/lvm5");
    if (!journal.Begin({9999, "bench", 0})) {
        state.SkipWithError("the journal could not be begun");
        return;
    }
    int k = 0;
    for (auto _ : state) {
        // A long run takes each point again once it has 10,000.
        if (!journal.Store({k % 10000, float(k), 1.5f, -2.25f, 3.0f, 0.5f})) {
            state.SkipWithError("a point was not journalled");
            break;
        }
        ++k;
    }
    journal.End();
}

void StorePoint_Baseline(benchmark::State& state) {
    lvm5::test::TempDir dir;
    const int fd =
        ::open((dir.Path() + "/raw").c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    const std::string record(lvm5::journal::kRecordBytes, 'x');
    for (auto _ : state) {
        if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()) ||
            ::fdatasync(fd) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    ::close(fd);
}

BENCHMARK(StorePoint)->UseRealTime()->MinTime(2.0);
BENCHMARK(StorePoint_Baseline)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    lvm5::bench::RatioStyle style;
    style.ratioDecimals = 3;
    style.timeDivisor = 1e3;  // ns to us
    style.unit = "us";
    lvm5::bench::PrintRatioLine(reporter,
                                {"one point journalled", "StorePoint/min_time:2.000/real_time",
                                 "StorePoint_Baseline/min_time:2.000/real_time"},
                                style);
    return 0;
}
