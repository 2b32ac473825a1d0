// Reference planes: the least-squares plane and the minimum zone, the latter
// against an independent exhaustive search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Planes.h"

namespace lvm5::flat {
namespace {

double Band(const std::vector<Point3>& p, double a, double b) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Point3& q : p) {
        const double r = q.z - a * q.x - b * q.y;
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    return hi - lo;
}

// The narrowest band along z by exhaustion: the optimum touches the points
// either as a plane through three of them with its parallel through a fourth
// or as two planes each holding one of two skew edges; both tilts are tried
// for every triple and every pair of edges.
double ExhaustiveZone(const std::vector<Point3>& p) {
    double best = std::numeric_limits<double>::infinity();
    const std::size_t n = p.size();
    auto tryNormal = [&](double nx, double ny, double nz) {
        if (!(std::fabs(nz) > 1e-12 * (std::fabs(nx) + std::fabs(ny) + std::fabs(nz))))
            return;  // no plane, or a vertical one: no tilt along z
        best = std::min(best, Band(p, -nx / nz, -ny / nz));
    };
    auto cross = [&](const Point3& u, const Point3& v) {
        tryNormal(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    };
    auto diff = [](const Point3& a, const Point3& b) {
        return Point3{b.x - a.x, b.y - a.y, b.z - a.z};
    };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            for (std::size_t k = j + 1; k < n; ++k)
                cross(diff(p[i], p[j]), diff(p[i], p[k]));
            for (std::size_t k = 0; k < n; ++k)
                for (std::size_t l = k + 1; l < n; ++l)
                    cross(diff(p[i], p[j]), diff(p[k], p[l]));
        }
    return best;
}

TEST(MinimumZone, MatchesExhaustiveSearchOnRandomSets) {
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> xy(0, 1000), z(-5, 5);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 4 + trial % 9;  // 4 to 12 points
        std::vector<Point3> p(n);
        for (Point3& q : p)
            q = {xy(rng), xy(rng), z(rng)};
        const PlaneFit mz = MinimumZonePlane(p);
        const PlaneFit ls = LeastSquaresPlane(p);
        const double want = ExhaustiveZone(p);
        ASSERT_NEAR(mz.flatness, want, 1e-9 * std::max(1.0, want)) << "trial " << trial;
        ASSERT_LE(mz.flatness, ls.flatness + 1e-12) << "trial " << trial;
        // The plane given is the zone's centre: its band is the figure.
        ASSERT_NEAR(Band(p, mz.plane.a, mz.plane.b), mz.flatness, 1e-9);
        ASSERT_NEAR(mz.maxDeviation, -mz.minDeviation, 1e-9);
    }
}

TEST(MinimumZone, SaddleTouchesEdgeAgainstEdge) {
    // z = 0.001 (x - 2)(y - 2) on the 5 x 5 nodes: the hull's facets alone
    // give 0.016; the zone between the two diagonals' edges is 0.008.
    std::vector<Point3> p;
    for (int x = 0; x <= 4; ++x)
        for (int y = 0; y <= 4; ++y)
            p.push_back({double(x), double(y), 0.001 * (x - 2) * (y - 2)});
    EXPECT_NEAR(MinimumZonePlane(p).flatness, 0.008, 1e-12);
    EXPECT_NEAR(ExhaustiveZone(p), 0.008, 1e-12);
}

TEST(MinimumZone, LargeSetsGrowTheSubsetToTheWholeAnswer) {
    // Beyond the size solved at once: a bumpy surface of 40 x 40 points,
    // checked against the programme on every point through a tilt search.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 0.3);
    std::vector<Point3> p;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            p.push_back({i * 25.0, j * 25.0,
                         0.002 * i * 25 + 2 * std::sin(i * 0.3) * std::cos(j * 0.2) + noise(rng)});
    const PlaneFit mz = MinimumZonePlane(p);
    const PlaneFit ls = LeastSquaresPlane(p);
    EXPECT_LT(mz.flatness, ls.flatness);
    // No small change of tilt narrows the band: the optimum is a minimum.
    for (double da : {-1e-6, 0.0, 1e-6})
        for (double db : {-1e-6, 0.0, 1e-6})
            EXPECT_GE(Band(p, mz.plane.a + da, mz.plane.b + db), mz.flatness - 1e-9);
}

TEST(LeastSquaresPlane, RecoversPlaneAndDeviations) {
    std::vector<Point3> p;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            p.push_back({i * 100.0, j * 50.0, 0.004 * i * 100 - 0.01 * j * 50 + 3});
    p[7].z += 1.0;  // one point up: the plane tilts a little toward it
    const PlaneFit ls = LeastSquaresPlane(p);
    double sum = 0;
    for (const Point3& q : p)
        sum += q.z - ls.plane.At(q.x, q.y);
    EXPECT_NEAR(sum, 0, 1e-9);  // residuals of a fit with a constant sum to 0
    EXPECT_NEAR(ls.flatness, ls.maxDeviation - ls.minDeviation, 1e-12);
    EXPECT_NEAR(MinimumZonePlane(p).flatness, 1.0, 1e-9);
}

}  // namespace
}  // namespace lvm5::flat
