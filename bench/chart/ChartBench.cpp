// One chart repaint on a 1600 x 1000 raster through the drawing surface,
// against the same lines and texts issued straight to QPainter in the same run:
// 10,000 points made in memory and 100,000 points read from a .lv5 file. The
// ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ChartDraw.h"
#include "DocFile.h"
#include "Lvm5Doc.h"
#include "PainterDC.h"
#include "RecordingDC.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

void Fill(CLvm5Doc& doc, int n) {
    doc.PrepareData(n);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.4f);
    for (int i = 0; i < n; ++i) {
        const float x = float(i) / float(n);
        doc.m_pfTimes[i] = float(i);
        doc.m_pfHorz[i] = 5.0f * std::sin(6.0f * x) + noise(rng);
        doc.m_pfVert[i] = 3.0f * std::cos(4.0f * x) + noise(rng);
        doc.m_pfYaw[i] = 8.0f * x - 4.0f + noise(rng);
        doc.m_pfPitch[i] = -2.0f + noise(rng);
    }
    doc.m_nDataCount = n;
    doc.CalcStatistics();
}

struct Pens {
    CPen frame{PS_SOLID, 1, RGB(0, 0, 255)};
    CPen grid{PS_DOT, 1, RGB(0, 0, 255)};
    CPen horz{PS_SOLID, 1, RGB(0, 0, 255)};
    CPen vert{PS_SOLID, 1, RGB(0, 255, 0)};
    CPen yaw{PS_SOLID, 1, RGB(255, 255, 0)};
    CPen pitch{PS_SOLID, 1, RGB(255, 0, 0)};
    ChartPens Get() { return {&frame, &grid, &horz, &vert, &yaw, &pitch}; }
};

// The chart as device-space QPainter calls, prepared ahead: the baseline.
struct DirectPaint {
    struct Item {
        bool text = false;
        int style = 0;  // index into pens or fonts
        QLine line;
        QPointF at;
        QString string;
    };
    std::vector<QPen> pens;
    std::vector<QFont> fonts;
    std::vector<QColor> colours;
    std::vector<Item> items;
    std::vector<int> textColour;

    explicit DirectPaint(const ChartData& data) {
        Pens p;
        ChartScale scale;
        CRecordingDC rec(false, kWidth, kHeight);
        DrawChart(&rec, data, scale, p.Get(), {kWidth, kHeight});
        auto devX = [](int x) { return int(std::lround(double(x) * kWidth / 1000)); };
        auto devY = [](int y) { return int(std::lround(kHeight - double(y) * kHeight / 1000)); };
        std::map<std::pair<int, COLORREF>, int> penIndex;
        std::map<std::pair<int, std::string>, int> fontIndex;
        for (const auto& s : rec.Segments()) {
            const auto key = std::make_pair(s.pen.style, s.pen.color);
            if (!penIndex.count(key)) {
                QPen q(CPainterDC::ToQColor(s.pen.color));
                q.setCosmetic(true);
                q.setStyle(s.pen.style == PS_DOT ? Qt::DotLine : Qt::SolidLine);
                penIndex[key] = int(pens.size());
                pens.push_back(q);
            }
            Item it;
            it.style = penIndex[key];
            it.line = QLine(devX(s.from.x), devY(s.from.y), devX(s.to.x), devY(s.to.y));
            items.push_back(it);
        }
        for (const auto& t : rec.Texts()) {
            const auto key = std::make_pair(t.font.height, t.font.face);
            if (!fontIndex.count(key)) {
                QFont f(CPainterDC::SubstituteFace(t.font.face));
                f.setPixelSize(int(std::lround(std::abs(t.font.height) * double(kHeight) / 1000)));
                fontIndex[key] = int(fonts.size());
                fonts.push_back(f);
            }
            Item it;
            it.text = true;
            it.style = fontIndex[key];
            const double ascent = QFontMetricsF(fonts[size_t(it.style)]).ascent();
            it.at = QPointF(devX(t.at.x), devY(t.at.y) + ascent);
            it.string = QString::fromStdString(t.text);
            textColour.push_back(int(colours.size()));
            colours.push_back(CPainterDC::ToQColor(t.color));
            items.push_back(it);
        }
    }

    void Paint(QPainter& painter) const {
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
        int pen = -1, font = -1;
        size_t text = 0;
        for (const Item& it : items) {
            if (it.text) {
                if (it.style != font) {
                    painter.setFont(fonts[size_t(it.style)]);
                    font = it.style;
                }
                painter.setPen(colours[size_t(textColour[text++])]);
                pen = -1;
                painter.drawText(it.at, it.string);
            } else {
                if (it.style != pen) {
                    painter.setPen(pens[size_t(it.style)]);
                    pen = it.style;
                }
                painter.drawLine(it.line);
            }
        }
    }
};

void Repaint(benchmark::State& state, const CLvm5Doc& doc) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const ChartData data = ChartDataOf(doc);
    Pens pens;
    ChartScale scale;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        CPainterDC dc(&painter, &image, false);
        DrawChart(&dc, data, scale, pens.Get(), {kWidth, kHeight});
        benchmark::DoNotOptimize(image.constBits());
    }
}

void Baseline(benchmark::State& state, const CLvm5Doc& doc) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const DirectPaint direct(ChartDataOf(doc));
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        direct.Paint(painter);
        benchmark::DoNotOptimize(image.constBits());
    }
}

const CLvm5Doc& InMemory() {
    static CLvm5Doc doc;
    static const bool filled = (Fill(doc, 10000), true);
    (void)filled;
    return doc;
}

// 100,000 points written to a .lv5 file and read back as Open does.
const CLvm5Doc& FromFile() {
    static CLvm5Doc doc;
    static const bool read = [] {
        const fs::path path =
            fs::temp_directory_path() / ("lvm5-bench-chart-" + std::to_string(getpid()) + ".lv5");
        {
            CLvm5Doc written;
            Fill(written, 100000);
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

void BM_Repaint10k(benchmark::State& s) {
    Repaint(s, InMemory());
}
void BM_Repaint10k_Baseline(benchmark::State& s) {
    Baseline(s, InMemory());
}
void BM_Repaint100kFile(benchmark::State& s) {
    Repaint(s, FromFile());
}
void BM_Repaint100kFile_Baseline(benchmark::State& s) {
    Baseline(s, FromFile());
}
BENCHMARK(BM_Repaint10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint10k_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint100kFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint100kFile_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    lvm5::bench::RatioReporter reporter;
    if (!lvm5::bench::RunBenchmarks(&argc, argv, reporter))
        return 1;
    lvm5::bench::RatioStyle style;
    style.labelWidth = 20;
    lvm5::bench::PrintRatioTable(reporter,
                                 "ratio to the same calls straight to QPainter (1600 x 1000)",
                                 {lvm5::bench::RealTimePair("BM_Repaint10k"),
                                  lvm5::bench::RealTimePair("BM_Repaint100kFile")},
                                 style);
    return 0;
}
