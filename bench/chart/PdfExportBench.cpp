// The built program's --export-pdf of 100,000 and 1,000,000 points, in time
// and peak memory, against the same program's PDF of an empty document in
// the same run (what starting the program and writing a page costs); and its
// --report of the same files against the chart's figures.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "BenchSupport.h"
#include "DocFile.h"
#include "Lvm5Doc.h"
#include "Profile.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("lvm5-bench-pdf-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A .lv5 of n points (a profile with noise), made once.
std::string Input(int n) {
    const fs::path path = Dir() / ("in" + std::to_string(n) + ".lv5");
    if (!fs::exists(path)) {
        CLvm5Doc doc;
        FillProfile(doc, n, 5);
        if (!WriteDocumentFile(doc, path.string()).ok)
            std::abort();
    }
    return path.string();
}

// By point count: the peak resident memory of the last export and the size
// of the PDF, in MB.
std::map<std::pair<std::string, int>, double> g_peakMb;
std::map<std::pair<std::string, int>, double> g_sizeMb;

void Export(benchmark::State& state, int n, const char* option = "--export-pdf") {
    const std::string in = Input(n);
    const std::string out = (Dir() / ("out" + std::to_string(n) + option + ".pdf")).string();
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(LVM5_PROGRAM, LVM5_PROGRAM, option, out.c_str(), in.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the export failed");
            return;
        }
        g_peakMb[{option, n}] = double(usage.ru_maxrss) / 1024.0;
    }
    g_sizeMb[{option, n}] = double(fs::file_size(out)) / 1e6;
}

void ExportPdf100k(benchmark::State& s) {
    Export(s, 100000);
}
void ExportPdf1M(benchmark::State& s) {
    Export(s, 1000000);
}
void ExportPdfEmpty(benchmark::State& s) {
    Export(s, 0);
}
void ReportPdf1M(benchmark::State& s) {
    Export(s, 1000000, "--report");
}
void ReportPdfEmpty(benchmark::State& s) {
    Export(s, 0, "--report");
}
BENCHMARK(ExportPdfEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ExportPdf100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ExportPdf1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ReportPdfEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ReportPdf1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    const auto empty = reporter.Time("ExportPdfEmpty/iterations:5/real_time");
    std::printf("\n--export-pdf against the PDF of an empty document\n");
    const struct {
        const char* label;
        const char* run;
        int points;
    } figures[] = {{"100,000 points", "ExportPdf100k/iterations:3/real_time", 100000},
                   {"1,000,000 points", "ExportPdf1M/iterations:1/real_time", 1000000}};
    const std::string chart = "--export-pdf", report = "--report";
    for (const auto& f : figures) {
        const auto t = reporter.Time(f.run);
        if (!t || !empty || !g_peakMb.count({chart, f.points}) || !g_peakMb.count({chart, 0}))
            continue;
        std::printf(
            "  %-16s %7.0f ms (empty: %.0f ms), peak %.1f MB = %.1f MB above empty, "
            "PDF %.2f MB\n",
            f.label, *t, *empty, g_peakMb[{chart, f.points}],
            g_peakMb[{chart, f.points}] - g_peakMb[{chart, 0}], g_sizeMb[{chart, f.points}]);
    }
    // The one-page report draws four profiles of the same points (each at the
    // cost of its width), the tables and the verdicts: measured against the
    // chart's own PDF of the same file.
    const auto reportEmpty = reporter.Time("ReportPdfEmpty/iterations:5/real_time");
    const auto report1M = reporter.Time("ReportPdf1M/iterations:1/real_time");
    const auto chart1M = reporter.Time("ExportPdf1M/iterations:1/real_time");
    if (reportEmpty && report1M && chart1M && g_peakMb.count({report, 1000000})) {
        std::printf("\n--report against --export-pdf of the same file\n");
        std::printf(
            "  1,000,000 points %7.0f ms (the chart: %.0f ms, an empty report: %.0f ms), "
            "peak %.1f MB (the chart: %.1f MB), PDF %.3f MB (the chart: %.3f MB)\n",
            *report1M, *chart1M, *reportEmpty, g_peakMb[{report, 1000000}],
            g_peakMb[{chart, 1000000}], g_sizeMb[{report, 1000000}], g_sizeMb[{chart, 1000000}]);
    }
    fs::remove_all(Dir());
    return 0;
}
