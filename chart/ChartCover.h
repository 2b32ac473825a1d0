#pragma once
// Which of the chart's repeated primitives can show. A long measurement puts
// thousands of points, grid lines and x numbers on one device column; on a
// surface that paints opaque pixels (CDC::SparesCovered) the drawing leaves
// out every primitive whose pixels later ones of the same pass all set, so
// the picture is that of drawing everything, at the cost of what can show.
// The decisions are made from the last primitive backwards, from positions
// alone: nothing left out is formatted, measured or stroked.
#include <cstdint>
#include <vector>

#include "ChartDraw.h"

// The x loop's vertical grid lines and numbers that show, by point index in
// ascending order.
struct XAxisShows {
    std::vector<int> lines;
    std::vector<int> labels;
};

// False when the surface cannot tell (everything is drawn then). The axis
// font and the grid pen are selected; n is the loop's count of points.
bool PlanXAxis(CDC* pDC, const ChartScale& scale, int n, XAxisShows& shows);

// The series' primitives that show: per point (ascending) a mask of its
// marker strokes (bits 2c and 2c + 1 for channel c's first and second
// stroke) and of its joining segments (bit 8 + c).
struct SeriesShows {
    struct Point {
        int index;
        std::uint16_t mask;
    };
    std::vector<Point> points;
};

constexpr std::uint16_t StrokeBit(int channel, int stroke) {
    return std::uint16_t(1u << (2 * channel + stroke));
}
constexpr std::uint16_t SegmentBit(int channel) {
    return std::uint16_t(1u << (8 + channel));
}

// False when the surface cannot tell or the pens differ in shape; then
// everything is drawn. Also false, with nothing to draw, once the drawing
// is abandoned (*abandoned is set then).
bool PlanSeries(CDC* pDC, const ChartData& data, const ChartScale& scale, const ChartPens& pens,
                int n, SeriesShows& shows, bool* abandoned);
