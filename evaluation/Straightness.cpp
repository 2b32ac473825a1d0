#include "Straightness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace lvm5::eval {

namespace {

constexpr double kSecondsPerRadian = 180.0 * 3600.0 / std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Positions on a grid x_k = k step, computed where they are needed, so that a
// long measurement needs no array of them.
struct Grid {
    double step;
    std::size_t n;
    double operator[](std::size_t k) const { return static_cast<double>(k) * step; }
    std::size_t size() const { return n; }
};

// The methods below take positions X (Values or Grid) and readings Y (double
// or float values); what they compute is the same for each.

template <class X, class Y>
double Slope(const X& x, const Y& y, std::size_t a, std::size_t b) {
    return (static_cast<double>(y[b]) - static_cast<double>(y[a])) / (x[b] - x[a]);
}

template <class X, class Y>
ReferenceLine EndPoint(const X& x, const Y& y) {
    ReferenceLine line;
    line.slope = Slope(x, y, 0, x.size() - 1);
    line.intercept = static_cast<double>(y[0]) - line.slope * x[0];
    return line;
}

template <class X, class Y>
ReferenceLine LeastSquares(const X& x, const Y& y) {
    // Four partial sums each: the additions do not wait on one another.
    const std::size_t n = x.size();
    double sx0 = 0, sx1 = 0, sx2 = 0, sx3 = 0, sy0 = 0, sy1 = 0, sy2 = 0, sy3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        sx0 += x[i];
        sx1 += x[i + 1];
        sx2 += x[i + 2];
        sx3 += x[i + 3];
        sy0 += static_cast<double>(y[i]);
        sy1 += static_cast<double>(y[i + 1]);
        sy2 += static_cast<double>(y[i + 2]);
        sy3 += static_cast<double>(y[i + 3]);
    }
    for (; i < n; ++i) {
        sx0 += x[i];
        sy0 += static_cast<double>(y[i]);
    }
    const double mx = ((sx0 + sx1) + (sx2 + sx3)) / static_cast<double>(n);
    const double my = ((sy0 + sy1) + (sy2 + sy3)) / static_cast<double>(n);
    double xx0 = 0, xx1 = 0, xx2 = 0, xx3 = 0, xy0 = 0, xy1 = 0, xy2 = 0, xy3 = 0;
    auto dx = [&](std::size_t k) { return x[k] - mx; };
    auto dy = [&](std::size_t k) { return static_cast<double>(y[k]) - my; };
    for (i = 0; i + 4 <= n; i += 4) {
        const double d0 = dx(i), d1 = dx(i + 1), d2 = dx(i + 2), d3 = dx(i + 3);
        xx0 += d0 * d0;
        xx1 += d1 * d1;
        xx2 += d2 * d2;
        xx3 += d3 * d3;
        xy0 += d0 * dy(i);
        xy1 += d1 * dy(i + 1);
        xy2 += d2 * dy(i + 2);
        xy3 += d3 * dy(i + 3);
    }
    for (; i < n; ++i) {
        xx0 += dx(i) * dx(i);
        xy0 += dx(i) * dy(i);
    }
    ReferenceLine line;
    line.slope = ((xy0 + xy1) + (xy2 + xy3)) / ((xx0 + xx1) + (xx2 + xx3));
    line.intercept = my - line.slope * mx;
    return line;
}

// A vertex of a hull chain and the slope of the edge that arrives at it.
struct Vertex {
    std::size_t index;
    double slopeIn;
};

// The upper and lower convex hulls of points sorted by x, each a chain from
// the first point to the last whose edge slopes strictly decrease (upper) or
// increase (lower).
struct Hulls {
    std::vector<Vertex> upper, lower;
};

// Adds point k to a chain, dropping the vertices it makes non-convex. Built on
// the computed slopes themselves, so the order holds exactly for the sweep.
template <class X, class Y>
void Extend(const X& x, const Y& y, bool upper, std::vector<Vertex>& hull, std::size_t k) {
    if (hull.empty()) {
        hull.push_back({k, 0});
        return;
    }
    double s = Slope(x, y, hull.back().index, k);
    while (hull.size() >= 2 && (upper ? hull.back().slopeIn <= s : hull.back().slopeIn >= s)) {
        hull.pop_back();
        s = Slope(x, y, hull.back().index, k);
    }
    hull.push_back({k, s});
}

// Most points of a measured profile lie inside both hulls; they are sorted
// out first, block by block. With r = y - s x for any slope s, a point with a
// higher r somewhere to its left and another to its right lies strictly below
// the segment joining them, so it is no vertex of the upper hull; likewise for
// the lower. What is left is the points at least as high as all before them in
// their block or all after them (or as low), and the hulls of those are the
// hulls of the whole profile. Each block takes its own chord's slope for s, so
// that even a strongly curved profile is nearly level within a block and
// leaves few points. The extremes of short runs within the block come first
// (in independent partial maxima, which need no point-by-point chain); only a
// run whose extreme is itself a record is looked at point by point.
constexpr std::size_t kBlock = 4096;
constexpr std::size_t kRun = 64;

// The points of run [from, to) of r that are records: at least as high
// (upper) or as low as everything before them, down to the limit `before` of
// the earlier runs, or as everything after them, down to `after`. Appended in
// order of index.
template <bool kUpper>
void RunRecords(const double* r, std::size_t from, std::size_t to, double before, double after,
                std::size_t* out, std::size_t& count) {
    auto higher = [](double a, double b) { return kUpper ? a >= b : a <= b; };
    auto most = [](double a, double b) { return kUpper ? std::max(a, b) : std::min(a, b); };
    bool record[kRun];
    double limit = before;
    for (std::size_t i = from; i < to; ++i) {
        record[i - from] = higher(r[i], limit);
        limit = most(limit, r[i]);
    }
    limit = after;
    for (std::size_t i = to; i-- > from;) {
        record[i - from] = record[i - from] || higher(r[i], limit);
        limit = most(limit, r[i]);
    }
    for (std::size_t i = from; i < to; ++i) {
        out[count] = i;
        count += record[i - from];
    }
}

template <class X, class Y>
Hulls BuildHulls(const X& x, const Y& y) {
    const std::size_t n = x.size();
    const std::size_t size = std::min(n, kBlock);
    const std::size_t runs = (size + kRun - 1) / kRun;
    std::vector<double> r(size), runHi(runs), runLo(runs), afterHi(runs), afterLo(runs);
    std::vector<std::size_t> upper(size), lower(size);
    Hulls h;
    for (std::size_t begin = 0; begin < n; begin += kBlock) {
        const std::size_t len = std::min(kBlock, n - begin);
        const std::size_t count = (len + kRun - 1) / kRun;
        const double shear = len >= 2 ? Slope(x, y, begin, begin + len - 1) : 0.0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t from = k * kRun, to = std::min(len, from + kRun);
            double hi[4] = {-kInf, -kInf, -kInf, -kInf}, lo[4] = {kInf, kInf, kInf, kInf};
            for (std::size_t i = from; i < to; ++i) {
                const double v = static_cast<double>(y[begin + i]) - shear * x[begin + i];
                r[i] = v;
                hi[i % 4] = std::max(hi[i % 4], v);
                lo[i % 4] = std::min(lo[i % 4], v);
            }
            runHi[k] = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
            runLo[k] = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
        }
        double hi = -kInf, lo = kInf;
        for (std::size_t k = count; k-- > 0;) {
            afterHi[k] = hi;
            afterLo[k] = lo;
            hi = std::max(hi, runHi[k]);
            lo = std::min(lo, runLo[k]);
        }
        std::size_t nu = 0, nl = 0;
        hi = -kInf;
        lo = kInf;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t from = k * kRun, to = std::min(len, from + kRun);
            if (runHi[k] >= hi || runHi[k] >= afterHi[k])
                RunRecords<true>(r.data(), from, to, hi, afterHi[k], upper.data(), nu);
            if (runLo[k] <= lo || runLo[k] <= afterLo[k])
                RunRecords<false>(r.data(), from, to, lo, afterLo[k], lower.data(), nl);
            hi = std::max(hi, runHi[k]);
            lo = std::min(lo, runLo[k]);
        }
        for (std::size_t i = 0; i < nu; ++i)
            Extend(x, y, true, h.upper, begin + upper[i]);
        for (std::size_t i = 0; i < nl; ++i)
            Extend(x, y, false, h.lower, begin + lower[i]);
    }
    return h;
}

// The minimum zone from the hulls: slope and intercept of its centre line.
template <class X, class Y>
ReferenceLine SweepZone(const X& x, const Y& y, const Hulls& h, double preferredSlope) {
    const std::vector<Vertex>& upper = h.upper;
    const std::vector<Vertex>& lower = h.lower;
    auto yd = [&y](std::size_t i) { return static_cast<double>(y[i]); };
    // Sweep the slope m upwards over the corners. For m below every corner the
    // highest point of y - m x is the last point (upper chain's end) and the
    // lowest the first (lower chain's start); each corner passed moves one of
    // them one vertex along its chain. At a corner both neighbouring vertices
    // give the same value, so the band is evaluated with either.
    std::size_t a = upper.size() - 1;  // upper vertex holding the maximum
    std::size_t b = 0;                 // lower vertex holding the minimum
    double bestZone = kInf;
    double bestSlope = preferredSlope;
    std::size_t bestA = a, bestB = b;
    while (a > 0 || b + 1 < lower.size()) {
        const bool takeUpper =
            a > 0 && (b + 1 >= lower.size() || upper[a].slopeIn <= lower[b + 1].slopeIn);
        const double m = takeUpper ? upper[a].slopeIn : lower[b + 1].slopeIn;
        const std::size_t iu = upper[a].index, il = lower[b].index;
        const double zone = (yd(iu) - yd(il)) - m * (x[iu] - x[il]);
        if (zone < bestZone || (zone == bestZone && std::abs(m - preferredSlope) <
                                                        std::abs(bestSlope - preferredSlope))) {
            bestZone = zone;
            bestSlope = m;
            bestA = a;
            bestB = b;
        }
        if (takeUpper)
            --a;
        else
            ++b;
    }
    ReferenceLine line;
    line.slope = bestSlope;
    const std::size_t iu = upper[bestA].index, il = lower[bestB].index;
    line.intercept = 0.5 * ((yd(iu) - bestSlope * x[iu]) + (yd(il) - bestSlope * x[il]));
    return line;
}

template <class X, class Y>
double Deviation(const X& x, const Y& y, const ReferenceLine& line, std::size_t i) {
    return static_cast<double>(y[i]) - (line.slope * x[i] + line.intercept);
}

template <class X>
LineResult Finish(const X& x, const ReferenceLine& line, double maxDev, std::size_t maxIndex,
                  double minDev, std::size_t minIndex) {
    LineResult r;
    r.line = line;
    r.maxDeviation = maxDev;
    r.minDeviation = minDev;
    r.maxAt = x[maxIndex];
    r.minAt = x[minIndex];
    // The full band: the largest positive deviation plus the magnitude of the
    // largest negative one for a line through the points (all three are), and
    // still the width of the band for a line wholly on one side of them.
    r.error = maxDev - minDev;
    return r;
}

// The extremes of the deviations from a line lie at hull vertices: the
// largest at the upper hull, the smallest at the lower. Left to right, the
// first of equal extremes stays.
template <class X, class Y>
LineResult DeviateOnHulls(const X& x, const Y& y, const Hulls& h, const ReferenceLine& line) {
    double maxDev = -kInf, minDev = kInf;
    std::size_t maxIndex = 0, minIndex = 0;
    for (const Vertex& v : h.upper)
        if (const double d = Deviation(x, y, line, v.index); d > maxDev) {
            maxDev = d;
            maxIndex = v.index;
        }
    for (const Vertex& v : h.lower)
        if (const double d = Deviation(x, y, line, v.index); d < minDev) {
            minDev = d;
            minIndex = v.index;
        }
    return Finish(x, line, maxDev, maxIndex, minDev, minIndex);
}

template <class X, class Y>
ProfileResult Evaluate(const X& x, const Y& y) {
    const ReferenceLine ls = LeastSquares(x, y);
    const Hulls hulls = BuildHulls(x, y);
    ProfileResult r;
    r.methods[0] = DeviateOnHulls(x, y, hulls, EndPoint(x, y));
    r.methods[1] = DeviateOnHulls(x, y, hulls, ls);
    r.methods[2] = DeviateOnHulls(x, y, hulls, SweepZone(x, y, hulls, ls.slope));
    return r;
}

}  // namespace

double LineResult::SlopeSec() const {
    return std::atan(line.slope * 1e-3) * kSecondsPerRadian;
}

ReferenceLine EndPointLine(Values x, Values y) {
    return EndPoint(x, y);
}

ReferenceLine LeastSquaresLine(Values x, Values y) {
    return LeastSquares(x, y);
}

ReferenceLine MinimumZoneLine(Values x, Values y, double preferredSlope) {
    return SweepZone(x, y, BuildHulls(x, y), preferredSlope);
}

LineResult Deviate(Values x, Values y, const ReferenceLine& line) {
    double maxDev = -kInf, minDev = kInf;
    std::size_t maxIndex = 0, minIndex = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = Deviation(x, y, line, i);
        if (d > maxDev) {
            maxDev = d;
            maxIndex = i;
        }
        if (d < minDev) {
            minDev = d;
            minIndex = i;
        }
    }
    return Finish(x, line, maxDev, maxIndex, minDev, minIndex);
}

std::vector<double> Deviations(Values x, Values y, const ReferenceLine& line) {
    std::vector<double> d(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        d[i] = Deviation(x, y, line, i);
    return d;
}

ProfileResult EvaluateProfile(Values x, Values y) {
    return Evaluate(x, y);
}

ProfileResult EvaluateProfile(double step, Values y) {
    return Evaluate(Grid{step, y.size()}, y);
}

ProfileResult EvaluateProfile(double step, std::span<const float> y) {
    return Evaluate(Grid{step, y.size()}, y);
}

}  // namespace lvm5::eval
