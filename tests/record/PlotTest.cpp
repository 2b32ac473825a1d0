// The deviation plot drawn on a raster: the zone's lines where the mapping
// puts them, its grid, every point of a short profile, the extent of every pixel column
// of a long one, and the reason in place of a plot.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "DeviationPlot.h"

namespace {

bool Red(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80;
}
bool Blue(QRgb c) {
    return qBlue(c) > 100 && qRed(c) < 80 && qGreen(c) < 80;
}

// Whether a blue pixel lies within r of (x, y).
bool BlueNear(const QImage& img, double x, double y, int r = 2) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int px = static_cast<int>(std::lround(x)) + dx;
            const int py = static_cast<int>(std::lround(y)) + dy;
            if (img.rect().contains(px, py) && Blue(img.pixel(px, py)))
                return true;
        }
    return false;
}

QImage Paint(const PlotData& data, QSize size = {800, 300}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QPainter p(&img);
    PaintDeviations(p, img.rect(), data);
    return img;
}

}  // namespace

TEST(DeviationPlot, ZoneLinesAndEveryPoint) {
    PlotData d;
    d.x = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
    d.deviation = {-0.125, 0.3, 0.1, 0.325, -0.05, -0.1, -0.325, -0.2, -0.15, 0.325};
    d.zoneHigh = 0.325;
    d.zoneLow = -0.325;
    d.caption = "Horizontal";
    const QImage img = Paint(d);
    const PlotMapping map(img.rect(), d);
    const QRect area = map.Area();
    for (double v : {d.zoneHigh, d.zoneLow}) {
        const int row = static_cast<int>(std::floor(map.Y(v)));
        int red = 0;
        for (int x = area.left() + 1; x < area.right(); ++x)
            red += Red(img.pixel(x, row)) || Red(img.pixel(x, row + 1));
        EXPECT_GT(red, area.width() * 8 / 10) << v;
    }
    for (std::size_t i = 0; i < d.x.size(); ++i)
        EXPECT_TRUE(BlueNear(img, map.X(d.x[i]), map.Y(d.deviation[i]))) << i;
    // The grid: dotted lines down the frame at round positions (every 100 mm here).
    for (double mm : {100.0, 400.0, 800.0}) {
        const int column = static_cast<int>(std::lround(map.X(mm)));
        int grid = 0;
        for (int y = area.top() + 1; y < area.bottom(); ++y)
            grid += qGray(img.pixel(column, y)) > 150 && qGray(img.pixel(column, y)) < 230;
        EXPECT_GT(grid, area.height() / 4) << mm;
    }
    // Outside the frame only the labels: no trace leaves it.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!area.adjusted(-3, -3, 3, 3).contains(x, y)) {
                ASSERT_FALSE(Blue(img.pixel(x, y))) << x << "," << y;
            }
}

TEST(DeviationPlot, LongProfileShowsEachColumnsExtent) {
    PlotData d;
    const std::size_t n = 1000000;
    d.x.resize(n);
    d.deviation.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        d.x[i] = 0.1 * static_cast<double>(i);
        // Three slow waves with a fast ripple on them.
        d.deviation[i] = std::sin(6 * std::numbers::pi * static_cast<double>(i) / n) +
                         0.2 * std::sin(static_cast<double>(i));
    }
    d.zoneHigh = 1.2;
    d.zoneLow = -1.2;
    const QImage img = Paint(d);
    const PlotMapping map(img.rect(), d);
    const QRect area = map.Area();
    // The columns at a wave's crest and trough reach the ripple's extremes.
    for (double t : {1.0 / 12, 3.0 / 12, 5.0 / 12, 7.0 / 12}) {
        const double x = t * d.x.back();
        const double peak = std::sin(6 * std::numbers::pi * t);
        EXPECT_TRUE(BlueNear(img, map.X(x), map.Y(peak + 0.2 * (peak > 0 ? 1 : -1)), 3)) << t;
        EXPECT_TRUE(BlueNear(img, map.X(x), map.Y(peak - 0.2 * (peak > 0 ? 1 : -1)), 3)) << t;
    }
    // And the trace is unbroken from one side to the other.
    for (int x = area.left() + 2; x < area.right() - 2; ++x) {
        bool any = false;
        for (int y = area.top(); y <= area.bottom() && !any; ++y)
            any = Blue(img.pixel(x, y));
        ASSERT_TRUE(any) << "column " << x;
    }
}

TEST(DeviationPlot, AReasonInPlaceOfAPlot) {
    PlotData d;
    d.caption = "Vertical";
    d.message = "評価できません。";
    const QImage img = Paint(d);
    const QRect area = PlotMapping(img.rect(), d).Area();
    int dark = 0;
    for (int y = area.top() + 2; y < area.bottom() - 1; ++y)
        for (int x = area.left() + 2; x < area.right() - 1; ++x) {
            ASSERT_FALSE(Red(img.pixel(x, y)) || Blue(img.pixel(x, y)));
            dark += qGray(img.pixel(x, y)) < 100;
        }
    EXPECT_GT(dark, 20) << "the reason is written";
}
