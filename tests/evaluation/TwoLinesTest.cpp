// Squareness and parallelism from two lines of known slopes, against an
// independent computation of each reference line; the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "TwoLines.h"
#include "TwoLinesReport.h"

using namespace lvm5::eval;

namespace {

constexpr double kSecPerRad = 206264.80624709636;

// n readings of slope um/m over steps of step mm, with an offset and noise
// in multiples of 1/64 um (exact as floats).
std::vector<float> Line(double umPerM, std::size_t n, double step, double offset, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-16, 16);
    std::vector<float> y(n);
    for (std::size_t k = 0; k < n; ++k)
        y[k] = static_cast<float>(offset + umPerM * 1e-3 * step * static_cast<double>(k) +
                                  noise(rng) / 64.0);
    return y;
}

// The slope (um/mm) of each reference line, computed another way: the end
// points; the normal equations; the minimum zone by trying the slope of every
// pair of points (the narrowest band has a side through two of them), the
// nearest to least squares among equal bands.
struct Slopes {
    double endPoint, leastSquares, minimumZone;
};
Slopes Independent(const std::vector<float>& yf, double step) {
    const std::size_t n = yf.size();
    std::vector<double> x(n), y(yf.begin(), yf.end());
    for (std::size_t k = 0; k < n; ++k)
        x[k] = step * static_cast<double>(k);
    Slopes s{};
    s.endPoint = (y[n - 1] - y[0]) / (x[n - 1] - x[0]);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < n; ++k) {
        sx += x[k];
        sy += y[k];
        sxx += x[k] * x[k];
        sxy += x[k] * y[k];
    }
    const double dn = static_cast<double>(n);
    s.leastSquares = (dn * sxy - sx * sy) / (dn * sxx - sx * sx);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const double m = (y[j] - y[i]) / (x[j] - x[i]);
            double hi = -1e300, lo = 1e300;
            for (std::size_t k = 0; k < n; ++k) {
                hi = std::max(hi, y[k] - m * x[k]);
                lo = std::min(lo, y[k] - m * x[k]);
            }
            const double band = hi - lo;
            if (band < best - 1e-12 ||
                (band < best + 1e-12 &&
                 std::abs(m - s.leastSquares) < std::abs(s.minimumZone - s.leastSquares))) {
                best = std::min(best, band);
                s.minimumZone = m;
            }
        }
    return s;
}

double Sec(double umPerMm) {
    return std::atan(umPerMm * 1e-3) * kSecPerRad;
}

LineInput Input(const char* name, const std::vector<float>& y, double step) {
    return {name, step, static_cast<std::int64_t>(y.size()), y.data()};
}

}  // namespace

// Axis 1 at 8 um/m, axis 2 at -18 um/m, noise added: theta of each by each
// reference line, the squareness, and the square's error added to it.
TEST(TwoLines, SquarenessOfKnownSlopes) {
    const std::vector<float> axis1 = Line(8, 21, 50, 3.5, 1), axis2 = Line(-18, 16, 40, -7, 2);
    const Slopes s1 = Independent(axis1, 50), s2 = Independent(axis2, 40);
    const double want1[] = {Sec(s1.endPoint), Sec(s1.leastSquares), Sec(s1.minimumZone)};
    const double want2[] = {Sec(s2.endPoint), Sec(s2.leastSquares), Sec(s2.minimumZone)};
    for (std::size_t m = 0; m < kMethodCount; ++m) {
        for (const double e : {0.0, 2.5, -1.25}) {
            const TwoLineOutcome o =
                EvaluateTwoLines(TwoLineKind::Squareness, 1, static_cast<Method>(m),
                                 Input("x.lv5", axis1, 50), Input("y.lv5", axis2, 40), e);
            ASSERT_TRUE(o.error.empty()) << o.error;
            EXPECT_NEAR(o.result.theta1Sec, want1[m], 1e-9) << m;
            EXPECT_NEAR(o.result.theta2Sec, want2[m], 1e-9) << m;
            EXPECT_NEAR(o.result.squarenessSec, want2[m] - want1[m] + e, 1e-9) << m << " " << e;
            EXPECT_EQ(o.result.squareErrorSec, e);
        }
    }
    // Near the slopes they were made with: 8 um/m is 1.6501 sec, -18 um/m -3.7128 sec.
    const TwoLineOutcome ls = EvaluateTwoLines(TwoLineKind::Squareness, 0, Method::LeastSquares,
                                               Input("x", axis1, 50), Input("y", axis2, 40));
    EXPECT_NEAR(ls.result.theta1Sec, Sec(8e-3), 0.3);
    EXPECT_NEAR(ls.result.theta2Sec, Sec(-18e-3), 0.3);
    EXPECT_LT(ls.result.squarenessSec, 0);
    EXPECT_EQ(SquarenessSense(ls.result.squarenessSec), "両軸のなす角は 90° より小さい");

    // The convention in words, in every output.
    const std::string json = FormatTwoLinesJson(ls.result);
    const std::string text = FormatTwoLinesText(ls.result, "x", "y");
    for (const std::string* out : {&json, &text})
        for (const char* part :
             {"軸 1 の正の偏差は軸 2 の正の向き", "90° より大きく", "θ2 − θ1 + e"})
            EXPECT_NE(out->find(part), std::string::npos) << part << "\n" << *out;
    // Every figure stands apart from its label, however long the label.
    const TwoLineOutcome par = EvaluateTwoLines(TwoLineKind::Parallelism, 0, Method::LeastSquares,
                                                Input("x", axis1, 50), Input("y", axis2, 40));
    for (const TwoLineResult* r : {&ls.result, &par.result})
        for (const auto& [label, value] : TwoLineFigures(*r)) {
            const std::string t = FormatTwoLinesText(*r, "x", "y");
            EXPECT_NE(t.find(label + " "), std::string::npos) << label << "\n" << t;
        }
}

// Two lines at 5 and 12 um/m: the angle between them, as um/m and over the
// common length, the shorter of the two.
TEST(TwoLines, ParallelismOverTheCommonLength) {
    const struct {
        const char* name;
        std::size_t n2;
        double step2, common;
    } cases[] = {{"equal lengths", 11, 100, 1000},
                 {"line 2 shorter", 6, 100, 500},
                 {"other step, line 1 shorter", 9, 150, 1000}};
    const std::vector<float> line1 = Line(5, 11, 100, 0, 3);
    for (const auto& c : cases) {
        const std::vector<float> line2 = Line(12, c.n2, c.step2, 40, 4);
        const TwoLineOutcome o =
            EvaluateTwoLines(TwoLineKind::Parallelism, 0, Method::MinimumZone,
                             Input("a", line1, 100), Input("b", line2, c.step2));
        ASSERT_TRUE(o.error.empty()) << c.name << ": " << o.error;
        const double theta =
            Sec(Independent(line2, c.step2).minimumZone) - Sec(Independent(line1, 100).minimumZone);
        EXPECT_NEAR(o.result.parallelismSec, theta, 1e-9) << c.name;
        EXPECT_NEAR(o.result.parallelismUmPerM, 1e6 * std::tan(theta / kSecPerRad), 1e-9) << c.name;
        EXPECT_EQ(o.result.commonLengthMm, c.common) << c.name;
        EXPECT_NEAR(o.result.deviationUm, o.result.parallelismUmPerM * c.common / 1000, 1e-12);
        EXPECT_NEAR(o.result.parallelismUmPerM, 7, 1.5) << c.name;
    }
}

TEST(TwoLines, LinesThatCannotBeEvaluated) {
    const std::vector<float> good = Line(1, 5, 100, 0, 5), one = {1.0f}, none;
    std::vector<float> nan = good;
    nan[2] = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::size_t channel;
        LineInput a, b;
        double e;
        std::vector<std::string> says;
    } cases[] = {
        {"one point",
         0,
         Input("a.lv5", good, 100),
         Input("b.lv5", one, 100),
         0,
         {"b.lv5", kTextTooFewPoints}},
        {"no points", 0, Input("a.lv5", none, 100), Input("b.lv5", good, 100), 0, {"a.lv5"}},
        {"NaN",
         1,
         Input("a.lv5", nan, 100),
         Input("b.lv5", good, 100),
         0,
         {"a.lv5", kTextNotFinite}},
        {"angle channel",
         2,
         Input("a", good, 100),
         Input("b", good, 100),
         0,
         {kTextNotLinearChannel}},
        {"bad step", 0, Input("a", good, 0), Input("b", good, 100), 0, {kTextBadStep}},
        {"infinite square error",
         0,
         Input("a", good, 100),
         Input("b", good, 100),
         std::numeric_limits<double>::infinity(),
         {kTextBadSquareError}},
        // A square is a right angle give or take seconds: 90 degrees or more is no square.
        {"square error of 90 degrees",
         0,
         Input("a", good, 100),
         Input("b", good, 100),
         -324000,
         {kTextBadSquareError}},
    };
    for (const auto& c : cases) {
        const TwoLineOutcome o = EvaluateTwoLines(TwoLineKind::Squareness, c.channel,
                                                  Method::LeastSquares, c.a, c.b, c.e);
        EXPECT_FALSE(o.error.empty()) << c.name;
        for (const std::string& part : c.says)
            EXPECT_NE(o.error.find(part), std::string::npos) << c.name << ": " << o.error;
    }
    EXPECT_EQ(ParseSeconds(" -2.5 "), -2.5);
    EXPECT_EQ(ParseSeconds("0"), 0.0);
    EXPECT_EQ(ParseSeconds("323999.5"), 323999.5);
    for (const char* bad : {"", "inf", "nan", "1,5", "2 s", "1e999", "1e308", "324000"})
        EXPECT_FALSE(ParseSeconds(bad)) << bad;
    EXPECT_EQ(ParseLinearChannel("vertical"), 1u);
    EXPECT_FALSE(ParseLinearChannel("Yawing"));
}
