// The extended dialog's charts on a raster: the trace of the last seconds
// with its bands, the points chart with its axes, legend and marks; and the
// texts of the wait.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "ChannelColours.h"
#include "LiveChart.h"
#include "MeasureExDlg.h"
#include "SettleTrace.h"

namespace {

using lvm5::Values;

QImage Render(QWidget& w, QSize size) {
    w.resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Rows of column x whose pixel is near the colour.
std::vector<int> RowsOf(const QImage& image, int x, QColor colour, int tolerance = 40) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (Near(image.pixelColor(x, y), colour, tolerance))
            rows.push_back(y);
    return rows;
}

TEST(SettleTrace, StripScaleCentresOnTheLastDwellAndKeepsTheBandInView) {
    lvm5::CaptureOptions o;  // 0.05 um, 0.2 sec, 1000 ms
    std::deque<std::pair<std::int64_t, Values>> readings;
    // A swing of 1 um dying out to 2.0 um over 4 s; steady in the last second.
    for (std::int64_t t = 0; t <= 5000; t += 125) {
        const double swing = t < 4000 ? std::exp(-t / 1000.0) * std::cos(t / 100.0) : 0.0;
        readings.push_back({t, {float(2.0 + swing), 7.0f, 1.0f, 1.0f}});
    }
    const auto h = lvm5::StripScale(readings, lvm5::kHorizontal, 5000, o);
    EXPECT_NEAR(h.mean, 2.0, 1e-6);
    EXPECT_NEAR(h.half, 1.1, 1e-3);  // the swing's first peak, with a tenth more
    const auto v = lvm5::StripScale(readings, lvm5::kVertical, 5000, o);
    EXPECT_NEAR(v.mean, 7.0, 1e-6);
    EXPECT_DOUBLE_EQ(v.half, 1.5 * 0.05);  // a steady channel: the band with room
    const auto y = lvm5::StripScale(readings, lvm5::kYawing, 5000, o);
    EXPECT_DOUBLE_EQ(y.half, 1.5 * 0.2);
    // Nothing in the last dwell: centred on what there is.
    EXPECT_NEAR(lvm5::StripScale(readings, lvm5::kHorizontal, 9000, o).mean, 2.0, 0.1);
    EXPECT_EQ(lvm5::StripScale({}, lvm5::kHorizontal, 0, o).mean, 0.0);
}

// One strip per watched channel, its band around the mean of the last dwell,
// its trace leaving the band while it swings and inside it once settled.
TEST(SettleTrace, WatchedChannelsSwingIntoTheirBands) {
    lvm5::CaptureOptions o;
    o.watched = {true, false, false, true};
    CSettleTrace trace(nullptr);
    trace.SetOptions(o);
    for (std::int64_t t = 0; t <= 5000; t += 50) {
        const double swing = std::exp(-t / 700.0) * std::sin(t / 60.0);
        trace.AddReading(t,
                         {float(2.0 + swing), float(-3.0 + swing), 0.0f, float(5.0 + 3 * swing)});
    }
    EXPECT_EQ(trace.SpanMs(), 5000);
    EXPECT_EQ(trace.Readings().size(), 101u);
    const QImage image = Render(trace, {600, 300});
    const QColor blue = lvm5::ChannelColour(lvm5::kHorizontal);
    const QColor red = lvm5::ChannelColour(lvm5::kPitching);
    const QColor green = lvm5::ChannelColour(lvm5::kVertical);
    int blueEarly = 0, blueLate = 0, red0 = 0, greens = 0;
    for (int x = 0; x < image.width(); ++x) {
        const auto b = RowsOf(image, x, blue, 30);
        (x < image.width() / 3 ? blueEarly : blueLate) += static_cast<int>(b.size());
        red0 += static_cast<int>(RowsOf(image, x, red, 30).size());
        greens += static_cast<int>(RowsOf(image, x, green, 30).size());
    }
    EXPECT_GT(blueEarly, 0);
    EXPECT_GT(blueLate, 0);
    EXPECT_GT(red0, 0) << "Pitching is watched";
    EXPECT_EQ(greens, 0) << "Vertical is not";
    // In the top strip (Horizontal), at the right end the trace lies inside
    // the tinted band; early on it reaches outside it.
    const int xLate = image.width() - 12;
    const auto late = RowsOf(image, xLate, blue, 30);
    ASSERT_FALSE(late.empty());
    const int row = late.front();
    const QColor tint = image.pixelColor(xLate, row - 2);
    EXPECT_TRUE(tint != Qt::white && tint.blue() > tint.red()) << tint.name().toStdString();
    const QColor below = image.pixelColor(xLate, row + 2);
    EXPECT_TRUE(below != Qt::white && below.blue() > below.red()) << below.name().toStdString();
}

TEST(LiveChart, AxesLegendAndTheMarkOfAPointTakenBeforeItSettled) {
    CLiveChart chart(nullptr);
    const std::vector<Values> points = {{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5}};
    chart.SetPoints(points, {false, false, false}, 4);
    const QImage plain = Render(chart, {400, 240});
    chart.SetPoints(points, {false, true, false}, 4);
    const QImage marked = Render(chart, {400, 240});
    EXPECT_FALSE(plain == marked);
    // The mark's colour is in the legend of both, on the plot only when a
    // point is marked.
    const QColor mark(230, 110, 0);
    int plainMarks = 0, markedMarks = 0;
    const int legendBottom = 20;
    for (int x = 0; x < 400; ++x)
        for (int y = legendBottom; y < 240; ++y) {
            plainMarks += Near(plain.pixelColor(x, y), mark, 30);
            markedMarks += Near(marked.pixelColor(x, y), mark, 30);
        }
    EXPECT_EQ(plainMarks, 0);
    EXPECT_GT(markedMarks, 20);
    int legendMarks = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < legendBottom; ++y)
            legendMarks += Near(plain.pixelColor(x, y), mark, 30);
    EXPECT_GT(legendMarks, 0);
}

TEST(MeasureExTexts, WaitedTimeAndTheHintAfterTenSeconds) {
    EXPECT_EQ(lvm5::WaitedText(0), "待ち 0.0 秒。");
    EXPECT_EQ(lvm5::WaitedText(1649), "待ち 1.6 秒。");
    EXPECT_EQ(lvm5::WaitedText(9999), "待ち 9.9 秒。");
    EXPECT_EQ(lvm5::WaitedText(10000), "待ち 10.0 秒。整定しないときは「今すぐ取得」で取れます。");
    EXPECT_EQ(lvm5::StoredPointText(3, {1.5f, -0.25f, 7, 8}, {true, true, false, false}, false),
              "  3  H 1.50  V -0.25");
    EXPECT_EQ(lvm5::StoredPointText(12, {1.5f, -0.25f, 7, 8}, {false, false, true, true}, true),
              " 12  Y 7.00  P 8.00  未整定");
}

}  // namespace
