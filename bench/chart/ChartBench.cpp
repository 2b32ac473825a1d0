// The chart on screen at 1600 x 1000 (and the repaints again at 1440 x 834,
// the view of the default window, whose axis font has digits of a fractional
// advance), each figure against the least work its job needs, measured in the
// same run:
// - a full repaint of the view (1,000, 10,000 and 1,000,000 points made in
//   memory, 100,000 read from a .lv5 file) against "what the pixels can
//   show": per channel one
//   polyline through each pixel column's lowest and highest point, the 11
//   horizontal grid lines and their 11 labels. BM_Repaint* draw the same
//   document again (the kept picture dropped, as on a new size);
//   BM_Changed* draw it after the document changed, reading every value
//   once as the floor does;
// - an exposure (the window uncovered) against one copy of an image of the
//   same size.
// The same repaints drawing every primitive (the reference path) are given
// too. The ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ChartDraw.h"
#include "ChartFloor.h"
#include "DocFile.h"
#include "Fonts.h"
#include "Lvm5View.h"
#include "PainterDC.h"
#include "Profile.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr QSize kDefaultView(1440, 834);

template <int N>
const CLvm5Doc& Made() {
    static CLvm5Doc doc;
    static const bool filled = (FillProfile(doc, N, 11), true);
    (void)filled;
    return doc;
}

const CLvm5Doc& InMemory() {
    return Made<10000>();
}

// 100,000 points written to a .lv5 file and read back as Open does.
const CLvm5Doc& FromFile() {
    static CLvm5Doc doc;
    static const bool read = [] {
        const fs::path path =
            fs::temp_directory_path() / ("lvm5-bench-chart-" + std::to_string(getpid()) + ".lv5");
        {
            CLvm5Doc written;
            FillProfile(written, 100000, 11);
            if (!WriteDocumentFile(written, path.string()).ok)
                std::abort();
        }
        if (!ReadDocumentFile(doc, path.string()).ok)
            std::abort();
        fs::remove(path);
        return true;
    }();
    (void)read;
    return doc;
}

// The real view on a widget of the benchmark's size (not shown: its paint is
// called onto an image as the widget's paint event calls it).
struct ViewOn {
    CLvm5View view;
    explicit ViewOn(const CLvm5Doc& doc, QSize size = {kWidth, kHeight}) {
        view.SetDocument(const_cast<CLvm5Doc*>(&doc));
        view.Create(nullptr);
        view.GetWidget()->resize(size);
    }
    ~ViewOn() { view.SetDocument(nullptr); }
};

void Repaint(benchmark::State& state, const CLvm5Doc& doc, bool changed,
             QSize size = {kWidth, kHeight}) {
    ViewOn on(doc, size);
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        on.view.PaintNow(&painter);
        on.view.WaitForChart();
    }
    for (auto _ : state) {
        if (changed)
            on.view.OnUpdate(nullptr, 0, nullptr);  // the document changed
        else
            on.view.OnDisplayChange();  // the kept picture dropped
        QPainter painter(&image);
        on.view.PaintNow(&painter);
        if (on.view.WaitForChart())  // drawn off the GUI thread
            on.view.PaintNow(&painter);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// What the pixels can show (ChartFloor.h), on an image of the same size.
void Floor(benchmark::State& state, const CLvm5Doc& doc, QSize size = {kWidth, kHeight}) {
    QImage image(size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        DrawChartFloor(painter, doc, size.width(), size.height());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void Exposure(benchmark::State& state) {
    ViewOn on(InMemory());
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        on.view.PaintNow(&painter);  // draws and keeps the chart
    }
    for (auto _ : state) {
        QPainter painter(&image);
        on.view.PaintNow(&painter);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void Copy(benchmark::State& state) {
    QImage source(kWidth, kHeight, QImage::Format_RGB32);
    source.fill(Qt::white);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.drawImage(QPointF(0, 0), source);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_Repaint1k(benchmark::State& s) {
    Repaint(s, Made<1000>(), false);
}
void BM_Changed1k(benchmark::State& s) {
    Repaint(s, Made<1000>(), true);
}
void BM_Changed1k_Baseline(benchmark::State& s) {
    Floor(s, Made<1000>());
}
void BM_Repaint1k_Baseline(benchmark::State& s) {
    Floor(s, Made<1000>());
}
void BM_Repaint1M(benchmark::State& s) {
    Repaint(s, Made<1000000>(), false);
}
void BM_Changed1M(benchmark::State& s) {
    Repaint(s, Made<1000000>(), true);
}
void BM_Changed1M_Baseline(benchmark::State& s) {
    Floor(s, Made<1000000>());
}
void BM_Repaint1M_Baseline(benchmark::State& s) {
    Floor(s, Made<1000000>());
}
void BM_Repaint10k(benchmark::State& s) {
    Repaint(s, InMemory(), false);
}
void BM_Changed10k(benchmark::State& s) {
    Repaint(s, InMemory(), true);
}
void BM_Changed10k_Baseline(benchmark::State& s) {
    Floor(s, InMemory());
}
void BM_Repaint10k_Baseline(benchmark::State& s) {
    Floor(s, InMemory());
}
void BM_Repaint100kFile(benchmark::State& s) {
    Repaint(s, FromFile(), false);
}
void BM_Changed100kFile(benchmark::State& s) {
    Repaint(s, FromFile(), true);
}
void BM_Changed100kFile_Baseline(benchmark::State& s) {
    Floor(s, FromFile());
}
void BM_Repaint100kFile_Baseline(benchmark::State& s) {
    Floor(s, FromFile());
}
void BM_Repaint10kAt1440x834(benchmark::State& s) {
    Repaint(s, InMemory(), false, kDefaultView);
}
void BM_Repaint10kAt1440x834_Baseline(benchmark::State& s) {
    Floor(s, InMemory(), kDefaultView);
}
void BM_Repaint100kFileAt1440x834(benchmark::State& s) {
    Repaint(s, FromFile(), false, kDefaultView);
}
void BM_Repaint100kFileAt1440x834_Baseline(benchmark::State& s) {
    Floor(s, FromFile(), kDefaultView);
}
void BM_Repaint1MAt1440x834(benchmark::State& s) {
    Repaint(s, Made<1000000>(), false, kDefaultView);
}
void BM_Repaint1MAt1440x834_Baseline(benchmark::State& s) {
    Floor(s, Made<1000000>(), kDefaultView);
}
// The same repaint drawing every primitive, as before any was spared.
void RepaintEvery(benchmark::State& state, const CLvm5Doc& doc) {
    CPainterDC::SetDrawEveryPrimitive(true);
    Repaint(state, doc, true);
    CPainterDC::SetDrawEveryPrimitive(false);
}
void BM_Repaint10kEvery(benchmark::State& s) {
    RepaintEvery(s, InMemory());
}
void BM_Repaint100kFileEvery(benchmark::State& s) {
    RepaintEvery(s, FromFile());
}
void BM_Exposure10k(benchmark::State& s) {
    Exposure(s);
}
void BM_Exposure10k_Baseline(benchmark::State& s) {
    Copy(s);
}
BENCHMARK(BM_Repaint1k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint1k_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint10k_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint100kFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint100kFile_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint1M_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint10kAt1440x834)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint10kAt1440x834_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint100kFileAt1440x834)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint100kFileAt1440x834_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint1MAt1440x834)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint1MAt1440x834_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Changed1k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Changed1k_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Changed10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Changed10k_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Changed100kFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Changed100kFile_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Changed1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Changed1M_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint10kEvery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint100kFileEvery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Exposure10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Exposure10k_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    lvm5::bench::RatioStyle style;
    style.labelWidth = 20;
    lvm5::bench::PrintRatioTable(reporter,
                                 "repaint: ratio to what the pixels can show (1600 x 1000)",
                                 {lvm5::bench::RealTimePair("BM_Repaint1k"),
                                  lvm5::bench::RealTimePair("BM_Repaint10k"),
                                  lvm5::bench::RealTimePair("BM_Repaint100kFile"),
                                  lvm5::bench::RealTimePair("BM_Repaint1M"),
                                  {"every primitive 10k", "BM_Repaint10kEvery/real_time",
                                   "BM_Repaint10k_Baseline/real_time"},
                                  {"every primitive 100k", "BM_Repaint100kFileEvery/real_time",
                                   "BM_Repaint100kFile_Baseline/real_time"}},
                                 style);
    lvm5::bench::PrintRatioTable(reporter, "repaint at 1440 x 834: ratio to the floor of that size",
                                 {lvm5::bench::RealTimePair("BM_Repaint10kAt1440x834"),
                                  lvm5::bench::RealTimePair("BM_Repaint100kFileAt1440x834"),
                                  lvm5::bench::RealTimePair("BM_Repaint1MAt1440x834")},
                                 style);
    lvm5::bench::PrintRatioTable(
        reporter, "first drawing after a document change: ratio to the same floor",
        {lvm5::bench::RealTimePair("BM_Changed1k"), lvm5::bench::RealTimePair("BM_Changed10k"),
         lvm5::bench::RealTimePair("BM_Changed100kFile"),
         lvm5::bench::RealTimePair("BM_Changed1M")},
        style);
    // How the cost grows with the points, where the floor's work hardly does.
    for (const char* kind : {"BM_Repaint", "BM_Changed"}) {
        const auto small = reporter.Time(std::string(kind) + "10k/real_time");
        const auto large = reporter.Time(std::string(kind) + "1M/real_time");
        if (small && large && *small > 0)
            std::printf("  growth %s 10k -> 1M: %.2fx (%.2f ms -> %.2f ms)\n", kind,
                        *large / *small, *small, *large);
    }
    lvm5::bench::PrintRatioTable(reporter, "exposure: ratio to one copy of an image of that size",
                                 {lvm5::bench::RealTimePair("BM_Exposure10k")}, style);
    return 0;
}
