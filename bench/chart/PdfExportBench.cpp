// The built program's --export-pdf at 1,000 to 1,000,000 points against its
// floor, each a child process in the same run: a program that reads the same
// file and writes, with QPdfWriter to a real file as the export writes it, a
// PDF of the same picture's content drawn per printer column (per channel one
// polyline through each device column's minimum and maximum, the frame, the
// grid, 11 + 11 numbers and the legend's texts). Also the export's peak memory
// against an empty document's, and --report of the same file against the
// chart's PDF.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPrinter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "DocFile.h"
#include "Lvm5Doc.h"
#include "Profile.h"

namespace {

namespace fs = std::filesystem;

// Set up on the first call and kept for the process. The process id in the name keeps two runs at
// once apart, and main removes the folder with all inputs and PDFs at the end.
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
    // The name depends on n alone, so export, floor and report of one size read the same file. Run
    // calls this before its timed loop, so filling and writing the document never counts in a
    // figure.
    if (!fs::exists(path)) {
        CLvm5Doc doc;
        FillProfile(doc, n, 5);
        if (!WriteDocumentFile(doc, path.string()).ok)
            std::abort();
    }
    return path.string();
}

// The floor's page: what the chart's PDF holds, drawn per device column.
int WriteFloorPdf(const char* outPath, const char* inPath) {
    // QGuiApplication keeps references to argc and argv, so both are locals declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "floor";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    CLvm5Doc doc;
    if (!ReadDocumentFile(doc, fs::absolute(inPath).string()).ok)
        return 1;
    // The PDF grows under a temporary name beside the target and is renamed only when complete.
    // Any failure before that returns 1, which Run sees as a failed child.
    const std::string temp = std::string(outPath) + ".part";
    QFile file(QString::fromStdString(temp));
    // Unbuffered, so QFile holds back no bytes of its own when fsync is called on the descriptor
    // below.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    {
        // Nothing is drawn on this printer; it only supplies the landscape page layout and the
        // high resolution that the writer takes over.
        QPrinter settings(QPrinter::HighResolution);
        settings.setOutputFormat(QPrinter::PdfFormat);
        settings.setPageOrientation(QPageLayout::Landscape);
        QPdfWriter writer(&file);
        writer.setPageLayout(settings.pageLayout());
        writer.setResolution(settings.resolution());
        QPainter p(&writer);
        const double w = writer.width();
        const double h = writer.height();
        // The plot takes 10 % to 65 % of the page's width and 10 % to 85 % of its height; the
        // strip to its right is for the legend.
        const double left = 0.1 * w, right = 0.65 * w, top = 0.1 * h, bottom = 0.85 * h;
        QPen frame(Qt::blue);
        // At least 1, because Qt draws a pen of width 0 as a cosmetic hairline. A page 13,000
        // units wide gives 13.
        frame.setWidth(std::max(1, int(w / 1000)));
        QPen grid(frame);
        grid.setStyle(Qt::DotLine);
        p.setPen(frame);
        p.drawRect(QRectF(left, top, right - left, bottom - top));
        QFont axis("IPAGothic");
        axis.setPixelSize(int(std::lround(12 * h / 1000)));
        p.setFont(axis);
        // Eleven lines each way, the first and last lying on the frame. The count under each
        // vertical line is a tenth of the points further: with 1,000 points, k = 3 gives 300.
        for (int k = 0; k <= 10; ++k) {
            const double x = left + (right - left) * k / 10;
            const double y = top + (bottom - top) * k / 10;
            p.setPen(grid);
            p.drawLine(QPointF(x, top), QPointF(x, bottom));
            p.drawLine(QPointF(left, y), QPointF(right, y));
            p.setPen(Qt::black);
            p.drawText(QPointF(x, bottom + axis.pixelSize()),
                       QString::number(k * doc.m_nDataCount / 10));
            p.drawText(QPointF(left - 8 * axis.pixelSize(), y),
                       QString::asprintf("%9.0f", double(doc.m_fAllMax - k)));
        }
        QFont caption("IPAPGothic");
        caption.setPixelSize(int(std::lround(30 * h / 1000)));
        p.setFont(caption);
        const QString texts[] = {"測　定　回　数",  "プラニクス測定結果", "測", "定", "値",
                                 "[ｻﾝﾌﾟﾙ名] sample"};
        // ty is the baseline and moves down one font size before each text, through both loops. At
        // h = 1000 the 6 texts and 12 value lines take 30 each, from 100 down to 640, clear of the
        // last line at 850.
        double ty = top;
        for (const QString& t : texts)
            p.drawText(QPointF(right + 20, ty += caption.pixelSize()), t);
        for (int c = 0; c < 4; ++c)
            for (int line = 0; line < 3; ++line)
                p.drawText(QPointF(right + 20, ty += caption.pixelSize()),
                           QString::asprintf("　　　　[ Max　] % 8.2f[mm/m]", 1.25 * c + line));
        caption.setPixelSize(int(std::lround(20 * h / 1000)));
        p.setFont(caption);
        p.drawText(QPointF(right + 20, bottom), "PLANIX LV-5 MERIDANE CO.,LTD.");

        // Per channel one polyline through each column's minimum and maximum.
        const int n = doc.m_nDataCount;
        const int columns = std::max(1, int(right - left));
        const float* values[4] = {doc.m_pfHorz, doc.m_pfVert, doc.m_pfYaw, doc.m_pfPitch};
        const QColor colours[4] = {Qt::blue, Qt::green, Qt::yellow, Qt::red};
        // Keeps yOf from dividing by zero when all values are equal.
        const double span = std::max(1e-9, double(doc.m_fAllMax - doc.m_fAllMin));
        std::vector<float> lo(static_cast<std::size_t>(columns)), hi(lo);
        std::vector<QPointF> line;
        for (int c = 0; c < 4 && n > 0; ++c) {
            // Infinities mark a column without values. A NaN changes neither bound, since its
            // comparisons in min and max are false, so a column of NaNs counts as empty too.
            std::fill(lo.begin(), lo.end(), std::numeric_limits<float>::infinity());
            std::fill(hi.begin(), hi.end(), -std::numeric_limits<float>::infinity());
            for (int i = 0; i < n; ++i) {
                // Spreads the points so that the first falls in column 0 and the last in columns -
                // 1: with n = 1000 and 501 columns, i = 999 gives 999 * 500 / 999 = 500. The
                // product needs 64 bits, as a million points times a few thousand columns exceeds
                // an int. A single point goes to column 0, avoiding a division by zero.
                const int col = n > 1 ? int(std::int64_t(i) * (columns - 1) / (n - 1)) : 0;
                lo[size_t(col)] = std::min(lo[size_t(col)], values[c][i]);
                hi[size_t(col)] = std::max(hi[size_t(col)], values[c][i]);
            }
            line.clear();
            // The lowest value lands on the bottom edge and the highest on the top; with a range
            // of 0 to 10, 2.5 lies a quarter of the way up.
            auto yOf = [&](float v) {
                return bottom - (bottom - top) * (v - doc.m_fAllMin) / span;
            };
            // An empty column still has lo above hi and is skipped, so the line runs straight on
            // to the next filled one. This is the normal case when there are fewer points than
            // columns.
            for (int col = 0; col < columns; ++col)
                if (lo[size_t(col)] <= hi[size_t(col)]) {
                    line.emplace_back(left + col, yOf(lo[size_t(col)]));
                    // A column with one distinct value adds one vertex instead of two equal ones.
                    if (hi[size_t(col)] != lo[size_t(col)])
                        line.emplace_back(left + col, yOf(hi[size_t(col)]));
                }
            QPen pen(colours[c]);
            pen.setWidth(frame.width());
            p.setPen(pen);
            p.drawPolyline(line.data(), int(line.size()));
        }
        // Ending the painter finishes the PDF, so it has to come before the sync; the block then
        // destroys the writer while the file is still open.
        if (!p.end())
            return 1;
    }
    // The wait for the disk falls inside the child's life and so inside the time that Run takes.
    if (::fsync(file.handle()) != 0)
        return 1;
    file.close();
    // On POSIX, rename replaces the PDF of the previous iteration in one step.
    return std::rename(temp.c_str(), outPath) == 0 ? 0 : 1;
}

// Wall times of each run by (what, points), in ms; peak memory of the last
// export and the size of its PDF, in MB.
std::map<std::pair<std::string, int>, std::vector<double>> g_ms;
std::map<std::pair<std::string, int>, double> g_peakMb;
std::map<std::pair<std::string, int>, double> g_sizeMb;

// Runs `program option out in` as a child, timing it.
void Run(benchmark::State& state, const char* program, const char* option, int n) {
    const std::string in = Input(n);
    // The option is part of the name, as in out1000--floor.pdf, so the kinds of run do not
    // overwrite each other's PDF and their sizes can be compared.
    const std::string out = (Dir() / ("out" + std::to_string(n) + option + ".pdf")).string();
    for (auto _ : state) {
        // The clock covers fork, program start, the work and the exit, for export and floor alike.
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            // Set after the fork, so only the child's environment changes.
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(program, program, option, out.c_str(), in.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and the output buffers
            // copied from the parent; the parent sees 127 and reports a failure.
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        // The test of pid comes first because wait4 with -1 would wait for any child. Unlike
        // getrusage for children, wait4 gives the usage of this one child, so an earlier, larger
        // run cannot hide its peak.
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child failed");
            // Leaves before the file size is read below, since a failed child may have written no
            // PDF and file_size would throw.
            return;
        }
        g_ms[{option, n}].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        // Linux gives ru_maxrss in units of 1024 bytes: 204,800 becomes 200.
        g_peakMb[{option, n}] = double(usage.ru_maxrss) / 1024.0;
    }
    g_sizeMb[{option, n}] = double(fs::file_size(out)) / 1e6;
}

void ExportPdf(benchmark::State& s) {
    Run(s, LVM5_PROGRAM, "--export-pdf", int(s.range(0)));
}
void FloorPdf(benchmark::State& s) {
    // After the fork this path names the benchmark's own binary, so the child starts it anew and
    // main turns to WriteFloorPdf.
    Run(s, "/proc/self/exe", "--floor", int(s.range(0)));
}
void ReportPdf(benchmark::State& s) {
    Run(s, LVM5_PROGRAM, "--report", int(s.range(0)));
}
// Export and floor alternate per size, so a change in the machine's load
// falls on both.
BENCHMARK(ExportPdf)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// The fixed iteration count keeps the library from choosing its own, so each size starts only a
// few processes.
BENCHMARK(FloorPdf)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ExportPdf)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(FloorPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ExportPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(FloorPdf)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ExportPdf)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FloorPdf)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ExportPdf)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReportPdf)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReportPdf)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Gives nothing when no run succeeded or a filter left the benchmark out. Sorts a copy; for an
// even count it takes the upper of the two middle values, 30 from 10, 20, 30, 40.
std::optional<double> Median(const std::string& what, int n) {
    auto found = g_ms.find({what, n});
    if (found == g_ms.end() || found->second.empty())
        return std::nullopt;
    std::vector<double> v = found->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the benchmark library sees the arguments: this is the child started by
    // FloorPdf, with program, option, output and input making four.
    if (argc == 4 && std::string(argv[1]) == "--floor")
        return WriteFloorPdf(argv[2], argv[3]);
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    const std::string chart = "--export-pdf", floor = "--floor", report = "--report";
    std::printf("\n--export-pdf against its floor (medians; each a process of its own)\n");
    for (const int n : {1000, 10000, 100000, 1000000}) {
        const auto t = Median(chart, n);
        const auto f = Median(floor, n);
        if (!t || !f)
            continue;
        std::printf("  %8d points %6.2fx  (%.0f ms vs %.0f ms), PDF %.2f MB (floor %.2f MB)\n", n,
                    *t / *f, *t, *f, g_sizeMb[{chart, n}], g_sizeMb[{floor, n}]);
    }
    // The empty document's peak stands for what the program needs anyway, so the difference is
    // what the points add. It is present whenever the median is, as Run stores both in the same
    // iteration.
    if (const auto empty = Median(chart, 0); empty && g_peakMb.count({chart, 1000000}))
        std::printf(
            "  empty document %.0f ms; peak at 1,000,000 points %.1f MB = %.1f MB above "
            "empty\n",
            *empty, g_peakMb[{chart, 1000000}], g_peakMb[{chart, 1000000}] - g_peakMb[{chart, 0}]);
    // The one-page report draws four profiles of the same points (each at the
    // cost of its width), the tables and the verdicts: measured against the
    // chart's own PDF of the same file.
    const auto reportEmpty = Median(report, 0);
    const auto report1M = Median(report, 1000000);
    const auto chart1M = Median(chart, 1000000);
    // Printed only if all three benchmarks ran, so a filtered run leaves this part out.
    if (reportEmpty && report1M && chart1M && g_peakMb.count({report, 1000000})) {
        std::printf("\n--report against --export-pdf of the same file\n");
        std::printf(
            "  1,000,000 points %7.0f ms (the chart: %.0f ms, an empty report: %.0f ms), "
            "peak %.1f MB (the chart: %.1f MB), PDF %.3f MB (the chart: %.3f MB)\n",
            *report1M, *chart1M, *reportEmpty, g_peakMb[{report, 1000000}],
            g_peakMb[{chart, 1000000}], g_sizeMb[{report, 1000000}], g_sizeMb[{chart, 1000000}]);
    }
    // Last, once no child needs the inputs any more; the sizes printed above were already read in
    // Run.
    fs::remove_all(Dir());
    return 0;
}
