/*
 * Checks the arithmetic that turns a measurement's bounds into a plot. FloorPowerOfTen picks a
 * power of ten for a tenth of the y span, CalcScale adds the two into a grid step and derives the
 * factors, and the position functions place points and grid lines with those factors. Positions
 * are in logical units: the plot is 550 wide from x 100 and 730 high from y 170. Rounded decimals
 * are compared within a tolerance, and exact float expressions stand where the rounding itself
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ChartScale.h"

namespace {

TEST(FloorPowerOfTen, Table) {
    struct Case {
        const char* name;
        float s;
        double expected;
    };
    const Case cases[] = {
        {"ten_to_the_ten", 1e10f, 1e9},
        {"ten_to_the_nine", 1e9f, 1e9},
        {"just_below_1e9", 9.9e8f, 1e8},
        {"one_exactly", 1.0f, 1.0},
        {"just_below_one", 0.999f, 0.1},
        {"two_point_one", 2.11f, 1.0},
        {"twelve", 12.345f, 10.0},
        // 0.01f lies below the loop's 0.010000000000000002.
        {"float_hundredth", 0.01f, 0.001},
        // 0.0010000000474974513 is above the loop's last power.
        {"float_thousandth", 0.001f, 0.001},
        {"half_thousandth", 0.0005f, 1e-4},
        {"zero", 0.0f, 1e-4},
        {"negative", -5.0f, 1e-4},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FloorPowerOfTen(c.s), c.expected) << c.name;
}

// EXPECT_EQ demands the exact double here; EXPECT_DOUBLE_EQ in the table lets a few units in the
// last place pass and would not tell a product from a literal.
TEST(FloorPowerOfTen, PowersAreLoopProducts) {
    // The powers below one are products of 0.1, not exact decimals.
    EXPECT_EQ(FloorPowerOfTen(0.05f), 0.010000000000000002);
    EXPECT_EQ(FloorPowerOfTen(0.0f), 0.00010000000000000003);
}

// A document of n points: x from 1 to n + 1 in steps of 1.
ChartScale ForPoints(int n, float min, float max) {
    // The end of the header lies one step past the last point, so 11 points give 12 - 1 - 1 = 10
    // intervals.
    return CalcScale(1.0f, float(n + 1), 1.0f, min, max);
}

// For eleven points the span is 21.1 and its tenth 2.11; the power 1 makes the step 3.11. The y
// factor is 730 / 31.1 = 23.47267 and the x factor 550 / 10 = 55.
TEST(CalcScale, WorkedExamples) {
    struct Case {
        const char* name;
        int n;
        float min, max;
        double step, yScale, xScale;
    };
    const Case cases[] = {
        {"eleven_points", 11, -12.4f, 8.7f, 3.11, 23.47267, 55.0},
        {"fifty_one_points", 51, 0.0f, 123.45f, 22.345, 3.26695, 11.0},
        {"four_equal_points", 4, 0.0f, 0.0f, 0.0001, 730000.0, 183.33333},
        {"twenty_one_points", 21, -0.35f, 0.42f, 0.087, 839.0804, 27.5},
    };
    for (const Case& c : cases) {
        const ChartScale sc = ForPoints(c.n, c.min, c.max);
        EXPECT_FLOAT_EQ(sc.m_fXRange, float(c.n - 1)) << c.name;
        EXPECT_NEAR(sc.m_fXScale, c.xScale, c.xScale * 1e-6) << c.name;
        EXPECT_FLOAT_EQ(sc.m_fXBase, 1.0f) << c.name;
        EXPECT_FLOAT_EQ(sc.m_fXGridFactor, 1.0f) << c.name;
        EXPECT_EQ(sc.m_fYMin, c.min) << c.name;
        EXPECT_NEAR(sc.m_fYStep, c.step, c.step * 1e-6) << c.name;
        // The range is ten steps, so this is the same relative tolerance of one in a million.
        EXPECT_NEAR(sc.m_fYRange, 10 * c.step, c.step * 1e-5) << c.name;
        EXPECT_NEAR(sc.m_fYScale, c.yScale, c.yScale * 1e-6) << c.name;
    }
}

TEST(CalcScale, YScaleComesFromTheDoubleStep) {
    // From the stored float step the top grid line of this example would
    // land at 899 instead of 900.
    const ChartScale sc = ForPoints(51, 0.0f, 123.45f);
    // The step before it is stored as a float: power 10 plus the tenth 12.345.
    const double t = 10.0 + double(float((123.45f - 0.0) * double(0.1f)));
    EXPECT_EQ(sc.m_fYScale, float(730.0 / (10.0 * t)));
    EXPECT_NE(sc.m_fYScale, float(730.0 / (10.0 * double(sc.m_fYStep))));
}

TEST(CalcScale, TenthSpanInDoublePrecision) {
    // A float subtraction would round the span first and give another tenth.
    const float min = -893.83f, max = 308.86f;
    const ChartScale sc = ForPoints(11, min, max);
    // The bounds are widened before they are subtracted; the EXPECT_NE below proves that these two
    // bounds really tell the two orders apart.
    const float s = float((double(max) - double(min)) * double(0.1f));
    EXPECT_EQ(sc.m_fYStep, float(FloorPowerOfTen(s) + double(s)));
    EXPECT_NE(float(double(max - min) * double(0.1f)), s);

    // Both bounds negative: s = 2.71901989 (0x402E0236), p = 1.
    const ChartScale negative = ForPoints(11, -41.1f, -13.9098f);
    // The step is 3.71901989, so ten of them fill the 730 units above y 170, and the top label is
    // -41.1 + 37.1902 = -3.9098.
    EXPECT_EQ(negative.m_fYStep, float(1.0 + double(0x1.5c08d8p+1f)));
    EXPECT_NEAR(negative.m_fYScale, 19.62883, 1e-4);
    int y = 0;
    ASSERT_TRUE(GridLineY(negative, 10, y));
    EXPECT_EQ(y, 900);
    EXPECT_NEAR(GridLabelValue(negative, 10), -3.9098, 1e-4);
}

// A span of 10 has the tenth 1, which is its own power, hence step 2. At 1e11 the power stays at
// 1e9, so the step is 1e10 + 1e9. Equal bounds leave the smallest power alone as the step, which
// keeps the y factor finite.
TEST(CalcScale, EdgeSpans) {
    struct Case {
        const char* name;
        float min, max;
        double step;
    };
    const Case cases[] = {
        {"equal_bounds", 5.0f, 5.0f, 1e-4},
        {"tenth_exactly_one", 0.0f, 10.0f, 2.0},
        {"tenth_a_float_thousandth", 0.0f, 0.01f, 0.002},
        {"tenth_half_a_thousandth", 0.0f, 0.005f, 0.0006},
        {"span_1e10", 0.0f, 1e10f, 2e9},
        {"span_1e11", 0.0f, 1e11f, 1.1e10},
    };
    for (const Case& c : cases) {
        const ChartScale sc = ForPoints(5, c.min, c.max);
        EXPECT_NEAR(sc.m_fYStep, c.step, c.step * 1e-6) << c.name;
    }
    const ChartScale equal = ForPoints(5, 5.0f, 5.0f);
    EXPECT_FLOAT_EQ(equal.m_fYRange, 0.001f);
    EXPECT_FLOAT_EQ(equal.m_fYScale, 730000.0f);
}

TEST(ChartPositions, TruncateTowardZero) {
    const ChartScale eleven = ForPoints(11, -12.4f, 8.7f);
    int y = 0;
    // 21.1 * 23.47267 = 495.27, cut to 495 and added to 170.
    ASSERT_TRUE(ValueY(eleven, 8.7f, y));
    EXPECT_EQ(y, 665);
    ASSERT_TRUE(ValueY(eleven, 0.0f, y));
    EXPECT_EQ(y, 461);
    ASSERT_TRUE(ValueY(eleven, -12.4f, y));
    EXPECT_EQ(y, 170);
    // Below the minimum a negative offset truncates up, toward zero.
    ASSERT_TRUE(ValueY(eleven, -12.4f - 1.0f / 23.47267f * 0.5f, y));
    EXPECT_EQ(y, 170);

    const ChartScale fiftyOne = ForPoints(51, 0.0f, 123.45f);
    ASSERT_TRUE(ValueY(fiftyOne, 123.45f, y));
    EXPECT_EQ(y, 573);
    ASSERT_TRUE(ValueY(fiftyOne, 50.0f, y));
    EXPECT_EQ(y, 333);

    // x of the first points, and of the grid lines at the same indices.
    const struct {
        // With four points the last x is 649 and not 650: the float factor lies just under 550 /
        // 3, so three intervals come to a little less than 550 and are cut to 549.
        int n;
        std::vector<int> xs;
    } xCases[] = {
        {4, {100, 283, 466, 649}},
        {21, {100, 127, 155, 182, 210}},
        {51, {100, 111, 122, 133}},
    };
    for (const auto& c : xCases) {
        const ChartScale sc = ForPoints(c.n, 0.0f, 0.0f);
        for (size_t i = 0; i < c.xs.size(); ++i) {
            int x = 0;
            ASSERT_TRUE(PointX(sc, int(i), x));
            EXPECT_EQ(x, c.xs[i]) << c.n << " points, i " << i;
            ASSERT_TRUE(GridLineX(sc, int(i), x));
            EXPECT_EQ(x, c.xs[i]) << c.n << " points, grid line " << i;
        }
    }
}

// One point has no x interval, so the factor is not finite and even index 0 has no position. The
// functions answer false instead of converting a value that an int cannot hold.
TEST(ChartPositions, ValuesThatDoNotFitAreRefused) {
    const ChartScale one = ForPoints(1, 2.0f, 2.0f);
    EXPECT_FALSE(std::isfinite(one.m_fXScale));
    int x = 0;
    EXPECT_FALSE(PointX(one, 0, x));
    EXPECT_FALSE(GridLineX(one, 0, x));

    const ChartScale sc = ForPoints(11, 0.0f, 1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    int y = 0;
    EXPECT_FALSE(ValueY(sc, inf, y));
    EXPECT_FALSE(ValueY(sc, -inf, y));
    EXPECT_FALSE(ValueY(sc, std::numeric_limits<float>::quiet_NaN(), y));
    EXPECT_FALSE(ValueY(sc, 1e30f, y));
    // Far outside the plot is still accepted as long as the int holds it: the step is 0.2 and the
    // factor 365, so y is about 36.5 million.
    EXPECT_TRUE(ValueY(sc, 1e5f, y));
    EXPECT_GT(y, 30000000);

    // A header of NaN and infinite floats still gives a scale.
    const ChartScale bad = CalcScale(std::numeric_limits<float>::quiet_NaN(), inf, 0.0f, -inf, inf);
    EXPECT_FALSE(PointX(bad, 1, x));
    EXPECT_FALSE(GridLineY(bad, 1, y));
}

}  // namespace
