#pragma once
// Reference planes of a set of points (x, y in mm, z in um): the
// least-squares plane and the minimum zone, both with deviations along z.
#include <span>

namespace lvm5::flat {

// z = a x + b y + c; a and b in um per mm, c in um.
struct Plane {
    double a = 0;
    double b = 0;
    double c = 0;
    double At(double x, double y) const { return a * x + b * y + c; }
};

struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

// A reference plane and the deviations z - plane of the points from it.
struct PlaneFit {
    Plane plane;              // the least-squares plane, or the minimum zone's centre plane
    double minDeviation = 0;  // um
    double maxDeviation = 0;
    double flatness = 0;  // the full band: largest deviation less the smallest
};

// Fewer than 3 points, or all on one line in plan, leave the tilt 0 along
// what the points do not span.
PlaneFit LeastSquaresPlane(std::span<const Point3> points);
// The two parallel planes, along z, closest together that enclose every
// point: min w subject to 0 <= z_i - (a x_i + b y_i + c) <= w, a linear
// programme solved with COIN-OR CLP. Large sets are solved on a growing
// subset of the points until no point lies outside.
PlaneFit MinimumZonePlane(std::span<const Point3> points);
// The deviations from a plane of tilt a, b through c; centred: c moved to
// the middle of the band.
PlaneFit Deviate(std::span<const Point3> points, const Plane& plane, bool centred);

}  // namespace lvm5::flat
