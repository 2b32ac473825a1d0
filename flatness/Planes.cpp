#include "Planes.h"

#include <ClpSimplex.hpp>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace lvm5::flat {

namespace {

// The points moved to their centre and scaled to about 1, so that the
// programme's tolerances mean the same for every plate and every height.
struct Scaled {
    double xc = 0, yc = 0, zc = 0;
    double s = 1, sz = 1;
    std::vector<double> x, y, z;
};

Scaled Scale(std::span<const Point3> points) {
    Scaled d;
    double xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin, zmin = points[0].z,
           zmax = zmin;
    for (const Point3& p : points) {
        xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
        zmin = std::min(zmin, p.z), zmax = std::max(zmax, p.z);
    }
    d.xc = (xmin + xmax) / 2, d.yc = (ymin + ymax) / 2, d.zc = (zmin + zmax) / 2;
    const double span = std::max(xmax - xmin, ymax - ymin) / 2;
    d.s = span > 0 ? span : 1;
    d.sz = zmax > zmin ? (zmax - zmin) / 2 : 1;
    d.x.resize(points.size()), d.y.resize(points.size()), d.z.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        d.x[i] = (points[i].x - d.xc) / d.s;
        d.y[i] = (points[i].y - d.yc) / d.s;
        d.z[i] = (points[i].z - d.zc) / d.sz;
    }
    return d;
}

// The narrowest zone of a growing subset of the points: min w subject to
// 0 <= z_i - (a x_i + b y_i + c) <= w. Points are added as rows to one model,
// so each solve starts from the last optimal basis (the dual simplex only
// repairs the new rows) instead of from scratch.
class ZoneModel {
  public:
    explicit ZoneModel(const Scaled& d) : m_d(d) {
        const double inf = COIN_DBL_MAX;
        const double colLower[] = {-inf, -inf, -inf, 0.0};
        const double colUpper[] = {inf, inf, inf, inf};
        const double objective[] = {0, 0, 0, 1};
        const CoinBigIndex start[] = {0, 0, 0, 0, 0};
        m_model.setLogLevel(0);
        m_model.loadProblem(4, 0, start, nullptr, nullptr, colLower, colUpper, objective, nullptr,
                            nullptr);
        m_model.setPrimalTolerance(1e-10);
        m_model.setDualTolerance(1e-10);
    }

    // Row 2k: lower contact of point k (a x + b y + c <= z), row 2k + 1: upper
    // (a x + b y + c + w >= z).
    void Add(std::span<const std::size_t> points) {
        const double inf = COIN_DBL_MAX;
        const int rows = static_cast<int>(2 * points.size());
        std::vector<CoinBigIndex> starts(rows + 1);
        std::vector<int> columns;
        std::vector<double> values, lower(rows), upper(rows);
        columns.reserve(7 * points.size());
        values.reserve(7 * points.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            const std::size_t i = points[k];
            for (int r = 0; r < 2; ++r) {
                starts[2 * k + r] = static_cast<CoinBigIndex>(columns.size());
                for (int c = 0; c < (r ? 4 : 3); ++c)
                    columns.push_back(c);
                values.insert(values.end(), {m_d.x[i], m_d.y[i], 1.0});
                if (r)
                    values.push_back(1.0);
            }
            lower[2 * k] = -inf, upper[2 * k] = m_d.z[i];
            lower[2 * k + 1] = m_d.z[i], upper[2 * k + 1] = inf;
        }
        starts[rows] = static_cast<CoinBigIndex>(columns.size());
        m_model.addRows(rows, lower.data(), upper.data(), starts.data(), columns.data(),
                        values.data());
    }

    // The optimal tilt; false when the solver fails.
    bool Solve(double& a, double& b) {
        m_model.dual();
        if (!m_model.isProvenOptimal())
            m_model.primal();
        if (!m_model.isProvenOptimal())
            return false;
        const double* u = m_model.primalColumnSolution();
        a = u[0], b = u[1];
        return std::isfinite(a) && std::isfinite(b);
    }

  private:
    const Scaled& m_d;
    ClpSimplex m_model;
};

}  // namespace

PlaneFit Deviate(std::span<const Point3> points, const Plane& plane, bool centred) {
    PlaneFit f;
    f.plane = plane;
    if (points.empty())
        return f;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Point3& p : points) {
        const double r = p.z - plane.At(p.x, p.y);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    if (centred) {
        const double mid = lo + (hi - lo) / 2;
        f.plane.c += mid;
        lo -= mid, hi -= mid;
    }
    f.minDeviation = lo;
    f.maxDeviation = hi;
    f.flatness = hi - lo;
    return f;
}

PlaneFit LeastSquaresPlane(std::span<const Point3> points) {
    if (points.empty())
        return {};
    const double n = static_cast<double>(points.size());
    double xm = 0, ym = 0, zm = 0;
    for (const Point3& p : points)
        xm += p.x, ym += p.y, zm += p.z;
    xm /= n, ym /= n, zm /= n;
    double sxx = 0, sxy = 0, syy = 0, sxz = 0, syz = 0;
    for (const Point3& p : points) {
        const double dx = p.x - xm, dy = p.y - ym, dz = p.z - zm;
        sxx += dx * dx, sxy += dx * dy, syy += dy * dy, sxz += dx * dz, syz += dy * dz;
    }
    double a = 0, b = 0;
    const double det = sxx * syy - sxy * sxy;
    if (det > 1e-12 * (sxx * syy)) {
        a = (sxz * syy - syz * sxy) / det;
        b = (syz * sxx - sxz * sxy) / det;
    } else if (sxx >= syy && sxx > 0) {
        a = sxz / sxx;  // all on one line in plan: the tilt along it alone
    } else if (syy > 0) {
        b = syz / syy;
    }
    return Deviate(points, {a, b, zm - a * xm - b * ym}, false);
}

PlaneFit MinimumZonePlane(std::span<const Point3> points) {
    if (points.size() < 4)  // a plane holds any three points
        return Deviate(points, LeastSquaresPlane(points).plane, true);
    const Scaled d = Scale(points);
    const std::size_t n = points.size();
    // The narrowest zone of all points is that of its contact points; start
    // with the extremes about the least-squares plane and add what lies
    // outside until nothing does.
    std::vector<std::size_t> subset;
    constexpr std::size_t kAllAtOnce = 64;
    constexpr std::size_t kBatch = 16;
    if (n <= kAllAtOnce) {
        subset.resize(n);
        std::iota(subset.begin(), subset.end(), 0);
    } else {
        const Plane ls = LeastSquaresPlane(points).plane;
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        auto dev = [&](std::size_t i) { return points[i].z - ls.At(points[i].x, points[i].y); };
        std::vector<double> r(n);
        for (std::size_t i = 0; i < n; ++i)
            r[i] = dev(i);
        std::partial_sort(order.begin(), order.begin() + kBatch, order.end(),
                          [&](std::size_t p, std::size_t q) { return r[p] > r[q]; });
        subset.assign(order.begin(), order.begin() + kBatch);
        std::partial_sort(order.begin(), order.begin() + kBatch, order.end(),
                          [&](std::size_t p, std::size_t q) { return r[p] < r[q]; });
        subset.insert(subset.end(), order.begin(), order.begin() + kBatch);
    }
    std::vector<char> in(n, 0);
    for (std::size_t i : subset)
        in[i] = 1;
    std::vector<double> r(n);
    ZoneModel model(d);
    model.Add(subset);
    for (;;) {
        double a = 0, b = 0;
        if (!model.Solve(a, b))
            return Deviate(points, LeastSquaresPlane(points).plane, true);
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (std::size_t k : subset) {
            const double v = d.z[k] - a * d.x[k] - b * d.y[k];
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        // Points outside the subset's zone, the farthest first.
        const double tol = 1e-9;
        std::vector<std::size_t> above, below;
        for (std::size_t i = 0; i < n; ++i) {
            r[i] = d.z[i] - a * d.x[i] - b * d.y[i];
            if (in[i])
                continue;
            if (r[i] > hi + tol)
                above.push_back(i);
            else if (r[i] < lo - tol)
                below.push_back(i);
        }
        if (above.empty() && below.empty()) {
            // Back to mm and um.
            const Plane p{a * d.sz / d.s, b * d.sz / d.s, 0};
            return Deviate(points, p, true);
        }
        const std::size_t before = subset.size();
        for (auto* side : {&above, &below}) {
            const bool up = side == &above;
            const std::size_t take = std::min(kBatch, side->size());
            std::partial_sort(
                side->begin(), side->begin() + take, side->end(),
                [&](std::size_t p, std::size_t q) { return up ? r[p] > r[q] : r[p] < r[q]; });
            for (std::size_t k = 0; k < take; ++k) {
                subset.push_back((*side)[k]);
                in[(*side)[k]] = 1;
            }
        }
        model.Add(std::span(subset).subspan(before));
    }
}

}  // namespace lvm5::flat
