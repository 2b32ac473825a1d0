#pragma once
// Which of the chart's repeated primitives can show. A long measurement puts
// thousands of points, grid lines and x numbers on one device column; on a
// surface that paints opaque pixels (CDC::SparesCovered) the drawing leaves
// out every primitive whose pixels later ones of the same pass all set, so
// the picture is that of drawing everything, at the cost of what can show.
// The decisions are made from the last primitive backwards, from positions
// alone: nothing left out is formatted, measured or stroked.
#include <cstdint>
#include <functional>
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

// The series' primitives that no later one covers on the logical plane,
// whatever surface the plane is mapped to: a marker stroke repeated later at
// the same point, a vertical segment inside the union of later vertical
// segments of its column, one without length repeated later. What is left out there is left out by
// the surface's own rules too, and the union of later pixels stays the same, so a drawing's device
// rules need only run over the rest. It depends on the values and the scale alone: made once, it
// serves every window size.
class CSeriesReduction {
  public:
    // Whether it was made for these values (by address), scale and count.
    bool Fits(const ChartData& data, const ChartScale& scale, int n) const;
    // Makes it, in up to `bands` ranges of whole columns at once (the same
    // result for any count). False, and empty, once abandoned() says so.
    bool Make(const ChartData& data, const ChartScale& scale, int n, int bands,
              const std::function<bool()>& abandoned);
    // In ascending order, with the mask bits of SeriesShows.
    const std::vector<SeriesShows::Point>& Points() const { return m_points; }
    // Each point's logical x and heights, and its previous point's (where
    // the mask has a segment), so that drawings need not work them out again.
    struct Place {
        int x, previousX;
        int y[4], previousY[4];
    };
    const std::vector<Place>& Places() const { return m_places; }
    // The bands Make uses for n points on this machine.
    static int BandsFor(int n);

  private:
    bool m_made = false;
    const float* m_values[4] = {};
    ChartScale m_scale;
    int m_n = 0;
    std::vector<SeriesShows::Point> m_points;
    std::vector<Place> m_places;
};

// False when the surface cannot tell or the pens differ in shape; then
// everything is drawn. Also false, with nothing to draw, once the drawing
// is abandoned (*abandoned is set then). The surface's rules run over the
// reduction's points: reduction's own when it fits, else it is made first
// (into *reduction when given, to be kept for later drawings).
bool PlanSeries(CDC* pDC, const ChartData& data, const ChartScale& scale, const ChartPens& pens,
                int n, SeriesShows& shows, bool* abandoned, CSeriesReduction* reduction = nullptr);
