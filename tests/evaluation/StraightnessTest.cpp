// The reference lines and the straightness error of one profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Straightness.h"

using namespace lvm5::eval;

namespace {

// The worked example of a laser straightness manual: x = 0 .. 0.9 m.
const std::vector<double> kExampleX = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
const std::vector<double> kExampleY = {-0.3, 0.9, 1.5, 2.5, 2.9, 3.6, 4.2, 5.1, 5.9, 7.2};

double Band(const std::vector<double>& x, const std::vector<double>& y, double m) {
    double hi = -std::numeric_limits<double>::infinity();
    double lo = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < x.size(); ++i) {
        hi = std::max(hi, y[i] - m * x[i]);
        lo = std::min(lo, y[i] - m * x[i]);
    }
    return hi - lo;
}

// The narrowest band over the slopes of all point pairs: the optimum lies at
// one of them.
double BruteForceZone(const std::vector<double>& x, const std::vector<double>& y) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = i + 1; j < x.size(); ++j)
            best = std::min(best, Band(x, y, (y[j] - y[i]) / (x[j] - x[i])));
    return best;
}

struct RandomProfile {
    std::vector<double> x, y;
};

// Increasing x with uneven gaps; y smooth, noisy or on a coarse grid (many
// collinear points and equal values).
RandomProfile MakeRandom(std::mt19937& rng, std::size_t n, int shape) {
    std::uniform_real_distribution<double> gap(0.5, 150.0), noise(-5.0, 5.0);
    std::uniform_int_distribution<int> coarse(-2, 2);
    RandomProfile p;
    double x = std::uniform_real_distribution<double>(-1000, 1000)(rng);
    for (std::size_t i = 0; i < n; ++i) {
        x += gap(rng);
        p.x.push_back(x);
        switch (shape) {
            case 0:
                p.y.push_back(noise(rng));
                break;
            case 1:
                p.y.push_back(coarse(rng));
                break;
            default:
                p.y.push_back(3e-3 * x + 1e-6 * x * x + 0.1 * noise(rng));
                break;
        }
    }
    return p;
}

// The narrowest band over the edge slopes of both hulls of all points, the
// hulls by the textbook monotone chain.
double HullZone(const std::vector<double>& x, const std::vector<double>& y) {
    auto chain = [&](double sign) {
        std::vector<std::size_t> h;
        for (std::size_t k = 0; k < x.size(); ++k) {
            while (h.size() >= 2) {
                const std::size_t a = h[h.size() - 2], b = h.back();
                const double cross = (x[b] - x[a]) * (y[k] - y[a]) - (y[b] - y[a]) * (x[k] - x[a]);
                if (sign * cross < 0)
                    break;
                h.pop_back();
            }
            h.push_back(k);
        }
        return h;
    };
    double best = std::numeric_limits<double>::infinity();
    for (double sign : {1.0, -1.0}) {
        const std::vector<std::size_t> h = chain(sign);
        for (std::size_t k = 1; k < h.size(); ++k)
            best = std::min(best, Band(x, y, (y[h[k]] - y[h[k - 1]]) / (x[h[k]] - x[h[k - 1]])));
    }
    return best;
}

}  // namespace

TEST(Straightness, WorkedExampleByTheThreeMethods) {
    const ProfileResult r = EvaluateProfile(kExampleX, kExampleY);
    const LineResult& ep = r[Method::EndPoint];
    EXPECT_NEAR(ep.SlopeUmPerM(), 8.3333, 5e-5);
    EXPECT_NEAR(ep.line.intercept, -0.3, 1e-12);
    EXPECT_NEAR(ep.error, 0.8667, 5e-5);

    const LineResult& ls = r[Method::LeastSquares];
    EXPECT_NEAR(ls.SlopeUmPerM(), 7.6545, 5e-5);
    EXPECT_NEAR(ls.SlopeSec(), 1.579, 5e-4);
    EXPECT_NEAR(ls.line.intercept, -0.0945, 5e-5);
    EXPECT_NEAR(ls.error, 0.7036, 5e-5);
    // Largest deviation at 0.9 m (+0.4055), smallest at 0.6 m (-0.2982).
    EXPECT_EQ(ls.maxAt, 900);
    EXPECT_EQ(ls.minAt, 600);

    const LineResult& mz = r[Method::MinimumZone];
    EXPECT_NEAR(mz.error, 0.650, 5e-4);
    EXPECT_NEAR(mz.SlopeUmPerM(), 7.833, 5e-4);
    // The reference is the zone's centre line.
    EXPECT_NEAR(mz.maxDeviation, -mz.minDeviation, 1e-12);
    EXPECT_NEAR(mz.error, Band(kExampleX, kExampleY, mz.line.slope), 1e-12);
}

TEST(Straightness, MinimumZoneEqualsBruteForceOnSmallProfiles) {
    std::mt19937 rng(20261221);
    for (int shape = 0; shape < 3; ++shape) {
        for (int trial = 0; trial < 300; ++trial) {
            const std::size_t n = 2 + trial % 9;
            const RandomProfile p = MakeRandom(rng, n, shape);
            const ProfileResult r = EvaluateProfile(p.x, p.y);
            const double brute = BruteForceZone(p.x, p.y);
            ASSERT_NEAR(r[Method::MinimumZone].error, brute, 1e-9 * (1 + brute))
                << "shape " << shape << " trial " << trial << " n " << n;
        }
    }
}

TEST(Straightness, MinimumZoneNeverWiderThanTheOtherLines) {
    std::mt19937 rng(7);
    int lsWiderThanEp = 0, epWiderThanLs = 0;
    for (int shape = 0; shape < 3; ++shape) {
        for (int trial = 0; trial < 200; ++trial) {
            const RandomProfile p = MakeRandom(rng, 2 + trial * 5, shape);
            const ProfileResult r = EvaluateProfile(p.x, p.y);
            const double mz = r[Method::MinimumZone].error;
            const double ls = r[Method::LeastSquares].error;
            const double ep = r[Method::EndPoint].error;
            const double tol = 1e-9 * (1 + ep + ls);
            ASSERT_LE(mz, ls + tol) << shape << " " << trial;
            ASSERT_LE(mz, ep + tol) << shape << " " << trial;
            lsWiderThanEp += ls > ep + tol;
            epWiderThanLs += ep > ls + tol;
        }
    }
    // Neither of the other two is always the narrower.
    EXPECT_GT(lsWiderThanEp, 0);
    EXPECT_GT(epWiderThanLs, 0);
}

TEST(Straightness, DegenerateProfiles) {
    // Two points: every line passes through both.
    const std::vector<double> x2 = {0, 100}, y2 = {1.5, -2.5};
    const ProfileResult two = EvaluateProfile(x2, y2);
    for (const LineResult& l : two.methods) {
        EXPECT_NEAR(l.error, 0, 1e-12);
        EXPECT_DOUBLE_EQ(l.line.slope, -0.04);
    }

    // Collinear points, far from the origin: the line itself, error 0.
    std::vector<double> x, y;
    for (int i = 0; i < 50; ++i) {
        x.push_back(1e6 + 100.0 * i);
        y.push_back(2.0 - 0.25 * i);
    }
    const ProfileResult line = EvaluateProfile(x, y);
    for (const LineResult& l : line.methods) {
        EXPECT_NEAR(l.error, 0, 1e-9);
        EXPECT_NEAR(l.SlopeUmPerM(), -2.5, 1e-9);
    }

    // A flat profile with one spike: the zone is the spike's height, level.
    std::vector<double> flat(11, 0.0);
    flat[4] = 3.0;
    std::vector<double> xf;
    for (int i = 0; i < 11; ++i)
        xf.push_back(10.0 * i);
    const LineResult mz = EvaluateProfile(xf, flat)[Method::MinimumZone];
    EXPECT_DOUBLE_EQ(mz.error, 3.0);
    EXPECT_DOUBLE_EQ(mz.line.slope, 0.0);
    EXPECT_EQ(mz.maxAt, 40);
    EXPECT_EQ(mz.minAt, 0) << "the first of equal extremes";
}

TEST(Straightness, DeviationsAgainstALine) {
    const ReferenceLine line = EndPointLine(kExampleX, kExampleY);
    const std::vector<double> d = Deviations(kExampleX, kExampleY, line);
    ASSERT_EQ(d.size(), kExampleX.size());
    EXPECT_DOUBLE_EQ(d.front(), 0);
    EXPECT_NEAR(d.back(), 0, 1e-12);
    const LineResult r = Deviate(kExampleX, kExampleY, line);
    EXPECT_DOUBLE_EQ(r.maxDeviation, *std::max_element(d.begin(), d.end()));
    EXPECT_DOUBLE_EQ(r.minDeviation, *std::min_element(d.begin(), d.end()));
    EXPECT_DOUBLE_EQ(r.error, r.maxDeviation - r.minDeviation);

    // A line wholly below or above the points: every deviation has one sign,
    // and the error is still the full band, whatever the offset.
    for (double offset : {-10.0, 10.0}) {
        const ReferenceLine shifted{line.slope, line.intercept + offset};
        const LineResult s = Deviate(kExampleX, kExampleY, shifted);
        EXPECT_NEAR(s.maxDeviation, r.maxDeviation - offset, 1e-12) << offset;
        EXPECT_NEAR(s.minDeviation, r.minDeviation - offset, 1e-12) << offset;
        EXPECT_NEAR(s.error, r.error, 1e-12) << "offset " << offset;
    }
}

TEST(Straightness, LongProfilesOfEveryShape) {
    // Longer than several of the blocks in which points inside the hulls are
    // sorted out, in shapes that leave few or very many points on the hulls.
    const std::size_t n = 3 * 4096 + 17;
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.5);
    const char* names[] = {"noisy line",
                           "valley with a random walk",
                           "smooth valley",
                           "steps",
                           "hill with a random walk",
                           "smooth hill",
                           "bump behind a spike",
                           "dip behind a pit"};
    for (int shape = 0; shape < 8; ++shape) {
        std::vector<double> x(n), y(n);
        double walk = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / n;
            x[i] = static_cast<double>(i) * 0.5;
            walk += 0.01 * noise(rng);
            y[i] = shape == 0   ? 2.0 * t + noise(rng)
                   : shape == 1 ? 300.0 * (t - 0.5) * (t - 0.5) + walk
                   : shape == 2 ? -40.0 * t * (1 - t)
                   : shape == 3 ? std::floor(8 * t) + 0.25 * ((i / 7) % 3)
                   : shape == 4 ? -300.0 * (t - 0.5) * (t - 0.5) + walk
                   : shape == 5 ? 40.0 * t * (1 - t)
                                : 0.0;
        }
        if (shape >= 6) {
            // Level through the first block but for a spike early in it and a
            // lower bump later, then falling away: the bump is the end-point
            // line's largest deviation, and only the points after it show
            // that it is on the hull.
            const double sign = shape == 6 ? 1 : -1;
            for (std::size_t i = 4096; i < n; ++i)
                y[i] = -sign * 0.006 * (x[i] - x[4095]);
            y[10] = sign * 10;
            y[3000] = sign * 5;
        }
        const ProfileResult r = EvaluateProfile(x, y);
        if (shape == 6) {
            EXPECT_EQ(r[Method::EndPoint].maxAt, x[3000]);
        }
        if (shape == 7) {
            EXPECT_EQ(r[Method::EndPoint].minAt, x[3000]);
        }
        const double zone = HullZone(x, y);
        EXPECT_NEAR(r[Method::MinimumZone].error, zone, 1e-9 * (1 + zone)) << names[shape];
        for (const LineResult& l : r.methods) {
            const LineResult all = Deviate(x, y, l.line);
            EXPECT_NEAR(l.maxDeviation, all.maxDeviation, 1e-9) << names[shape];
            EXPECT_NEAR(l.minDeviation, all.minDeviation, 1e-9) << names[shape];
        }
        // The same numbers without an array of positions.
        const ProfileResult grid = EvaluateProfile(0.5, y);
        for (std::size_t m = 0; m < kMethodCount; ++m) {
            EXPECT_EQ(grid.methods[m].error, r.methods[m].error) << names[shape];
            EXPECT_EQ(grid.methods[m].line.slope, r.methods[m].line.slope) << names[shape];
            EXPECT_EQ(grid.methods[m].maxAt, r.methods[m].maxAt) << names[shape];
        }
    }
}
