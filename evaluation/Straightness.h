#pragma once
// Straightness of one profile of points (x_i, y_i), x strictly increasing, x in
// mm and y in um, against three reference lines: through the end points, the
// least-squares line and the minimum-zone line. Deviations are measured along
// y, the direction of the readings, never perpendicular to a line: x and y are
// in different units. The straightness error of a line is the full band of
// ISO 230-1, the largest deviation less the smallest: for a line through the
// points, the largest positive deviation plus the magnitude of the largest
// negative one.
#include <cstddef>
#include <span>
#include <vector>

namespace lvm5::eval {

enum class Method { EndPoint, LeastSquares, MinimumZone };
inline constexpr Method kMethods[] = {Method::EndPoint, Method::LeastSquares, Method::MinimumZone};
inline constexpr std::size_t kMethodCount = 3;

// y = slope * x + intercept.
struct ReferenceLine {
    double slope = 0;      // um per mm
    double intercept = 0;  // um at x = 0
};

struct LineResult {
    ReferenceLine line;
    double maxDeviation = 0;  // um, largest y - line
    double minDeviation = 0;  // um, smallest y - line
    double maxAt = 0;         // mm, x of the first point with the largest deviation
    double minAt = 0;         // mm, x of the first point with the smallest deviation
    double error = 0;         // um, full band

    double SlopeUmPerM() const { return line.slope * 1000.0; }
    // The angle of the line, atan of its slope, in arc-seconds.
    double SlopeSec() const;
};

struct ProfileResult {
    LineResult methods[kMethodCount];
    const LineResult& operator[](Method m) const { return methods[static_cast<int>(m)]; }
};

using Values = std::span<const double>;

// Each needs at least 2 points, all finite, x strictly increasing.
ReferenceLine EndPointLine(Values x, Values y);
// Centred sums, so that large x offsets lose no digits.
ReferenceLine LeastSquaresLine(Values x, Values y);
// The centre line of the narrowest band along y: the slope m that makes
// max(y - m x) - min(y - m x) smallest. That function of m is convex and
// piecewise linear with its corners at the edge slopes of the upper and lower
// convex hulls, so a sweep over those edges finds it exactly. Of slopes giving
// the same band, the one nearest preferredSlope (the least-squares slope).
ReferenceLine MinimumZoneLine(Values x, Values y, double preferredSlope);

// The deviations, their extremes and the error against one line.
LineResult Deviate(Values x, Values y, const ReferenceLine& line);
// y_i - line(x_i) for every point.
std::vector<double> Deviations(Values x, Values y, const ReferenceLine& line);

// All three methods. The extremes of the deviations are found on the hulls
// that the minimum zone needs anyway.
ProfileResult EvaluateProfile(Values x, Values y);
// The same on the grid x_k = k step, the same numbers without an array of
// positions; readings as doubles or as the floats of a measurement.
ProfileResult EvaluateProfile(double step, Values y);
ProfileResult EvaluateProfile(double step, std::span<const float> y);

}  // namespace lvm5::eval
