// The comparison plot drawn on a raster: the band of 2 sigma around the mean,
// the mean over it, each run and separated curve where the mapping puts them,
// the grid step, and the reason in place of a plot.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "ComparePlot.h"

namespace {

// Whether a pixel near (x, y) has about this colour.
bool Near(const QImage& img, double x, double y, const QColor& colour, int r = 2) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const QPoint p(static_cast<int>(std::lround(x)) + dx,
                           static_cast<int>(std::lround(y)) + dy);
            if (!img.rect().contains(p))
                continue;
            const QColor c = img.pixelColor(p);
            if (std::abs(c.red() - colour.red()) < 40 &&
                std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                return true;
        }
    return false;
}

QImage Paint(const ComparePlotData& data) {
    QImage img(800, 300, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QPainter p(&img);
    PaintComparison(p, img.rect(), data);
    return img;
}

}  // namespace

TEST(ComparePlot, BandMeanRunsAndSeparatedCurves) {
    ComparePlotData d;
    d.x = {0, 100, 200, 300, 400};
    d.mean = {0, 2, 3, 2, 0};
    d.bandLow = {0, 1, 1, 1, 0};
    d.bandHigh = {0, 3, 5, 3, 0};
    d.runs = {{0, 1.5, 2, 2.5, 0}, {0, 2.5, 4, 1.5, 0}};
    d.separated = {{"直定規", {0, -1, -1.5, -1, 0}}, {"案内面", {0, 0.5, 0.5, 0.5, 0}}};
    const QImage img = Paint(d);
    const CompareMapping map(img.rect(), d);
    EXPECT_LE(map.Low(), -1.5);
    EXPECT_GE(map.High(), 5.0);
    // At 200 mm: the mean over the band, the band between its edges.
    EXPECT_TRUE(Near(img, map.X(200), map.Y(3), kCompareMeanColour));
    EXPECT_TRUE(Near(img, map.X(200), map.Y(4.5), kCompareBandColour, 0));
    EXPECT_TRUE(Near(img, map.X(200), map.Y(1.5), kCompareBandColour, 0));
    EXPECT_FALSE(Near(img, map.X(200), map.Y(5.5), kCompareBandColour, 0)) << "above the band";
    EXPECT_TRUE(Near(img, map.X(300), map.Y(2.5), kCompareRunColour));
    EXPECT_TRUE(Near(img, map.X(200), map.Y(-1.5), kCompareSeparatedColours[0]));
    EXPECT_TRUE(Near(img, map.X(200), map.Y(0.5), kCompareSeparatedColours[1]));

    // The reason instead: no curve, no band.
    d.message = "比較できません";
    const QImage none = Paint(d);
    EXPECT_FALSE(Near(none, map.X(200), map.Y(3), kCompareMeanColour, 4));
    EXPECT_FALSE(Near(none, map.X(200), map.Y(4.5), kCompareBandColour, 4));
}

TEST(ComparePlot, GridSteps) {
    const struct {
        double low, high, step;
    } cases[] = {{0, 1000, 200}, {-1.2, 5.3, 2}, {0, 0.04, 0.01}, {3, 3, 1}, {0, 1100, 500}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GridStep(c.low, c.high), c.step) << c.low << ".." << c.high;
}
