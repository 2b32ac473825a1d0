// Repeat and reversal runs compared: known answers from runs made of known
// profiles, offsets, tilts and noise, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "CompareReport.h"
#include "Comparison.h"

using namespace lvm5::eval;

namespace {

constexpr std::size_t kPoints = 11;
constexpr double kStep = 100.0;

// A run of four channels as a file holds it: `points` readings each, in the
// order measured.
struct FakeRun {
    std::vector<float> ch[kChannelCount];
    bool backward = false;
    std::string name;

    // values in station order; a backward run stores them from the far end.
    void Set(std::size_t c, std::vector<double> values) {
        if (backward)
            std::reverse(values.begin(), values.end());
        ch[c].assign(values.begin(), values.end());
    }
    RunInput Input(double step = kStep) const {
        RunInput in;
        in.name = name;
        in.backward = backward;
        in.stepMm = step;
        in.points = static_cast<std::int64_t>(ch[0].size());
        for (std::size_t c = 0; c < kChannelCount; ++c)
            in.channels[c] = ch[c].data();
        return in;
    }
};

std::vector<RunInput> Inputs(const std::vector<FakeRun>& runs) {
    std::vector<RunInput> in;
    for (const FakeRun& r : runs)
        in.push_back(r.Input());
    return in;
}

std::vector<double> Grid(std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = static_cast<double>(k) * kStep;
    return x;
}

// y less the straight line through its first and last values, by hand.
std::vector<double> LessEndPoints(const std::vector<double>& y) {
    const std::size_t n = y.size();
    std::vector<double> d(n);
    for (std::size_t k = 0; k < n; ++k)
        d[k] =
            y[k] - (y[0] + (y[n - 1] - y[0]) * static_cast<double>(k) / static_cast<double>(n - 1));
    return d;
}

// A random multiple of 1/64 in [-range, range]: exact as a float, so that
// the answers can be had to the last digits.
double Sixtyfourths(std::mt19937& rng, int range) {
    return std::uniform_int_distribution<int>(-64 * range, 64 * range)(rng) / 64.0;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol,
                const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_NEAR(got[k], want[k], tol) << what << " at " << k;
}

FakeRun Plain(const char* name, bool backward, std::size_t n = kPoints) {
    FakeRun r;
    r.name = name;
    r.backward = backward;
    for (std::size_t c = 0; c < kChannelCount; ++c)
        r.Set(c, std::vector<double>(n, 0.0));
    return r;
}

}  // namespace

// Five runs (three forward, two backward) of one profile, each with its own
// offset, tilt and noise: the per-point figures against a computation by
// hand, and the offsets and tilts gone.
TEST(Comparison, RepeatRunsKnownAnswer) {
    std::mt19937 rng(22);
    std::vector<double> profile(kPoints);
    for (double& v : profile)
        v = Sixtyfourths(rng, 3);
    const bool backward[] = {false, true, false, true, false};
    std::vector<FakeRun> runs;
    std::vector<std::vector<double>> shapes;  // profile + noise, without offset and tilt
    for (std::size_t r = 0; r < 5; ++r) {
        FakeRun run = Plain("", backward[r]);
        run.name = "run" + std::to_string(r) + ".lv5";
        const double offset = Sixtyfourths(rng, 40), tiltPerStep = Sixtyfourths(rng, 2);
        std::vector<double> shape(kPoints), read(kPoints);
        for (std::size_t k = 0; k < kPoints; ++k) {
            shape[k] = profile[k] + Sixtyfourths(rng, 1) / 4;
            read[k] = shape[k] + offset + tiltPerStep * static_cast<double>(k);
        }
        run.Set(0, read);
        shapes.push_back(shape);
        runs.push_back(run);
    }
    const Comparison cmp = Compare(CompareKind::Repeat, Inputs(runs));
    const ChannelComparison& h = cmp.channels[0];
    ASSERT_TRUE(h.Evaluable()) << h.error;
    EXPECT_EQ(h.x, Grid(kPoints));
    ASSERT_EQ(h.profiles.size(), 5u);

    std::vector<std::vector<double>> rel;
    for (const auto& s : shapes)
        rel.push_back(LessEndPoints(s));
    for (std::size_t r = 0; r < 5; ++r)
        ExpectNear(h.profiles[r], rel[r], 1e-9, "each run without its offset and tilt");
    std::vector<double> mean(kPoints), sd(kPoints), range(kPoints), fwd(kPoints), bwd(kPoints);
    for (std::size_t k = 0; k < kPoints; ++k) {
        double sum = 0, lo = 1e300, hi = -1e300, fs = 0, bs = 0;
        for (std::size_t r = 0; r < 5; ++r) {
            sum += rel[r][k];
            lo = std::min(lo, rel[r][k]);
            hi = std::max(hi, rel[r][k]);
            (backward[r] ? bs : fs) += rel[r][k];
        }
        mean[k] = sum / 5;
        double sq = 0;
        for (std::size_t r = 0; r < 5; ++r)
            sq += (rel[r][k] - mean[k]) * (rel[r][k] - mean[k]);
        sd[k] = std::sqrt(sq / 4);
        range[k] = hi - lo;
        fwd[k] = fs / 3;
        bwd[k] = bs / 2;
    }
    ExpectNear(h.mean, mean, 1e-9, "mean");
    ExpectNear(h.stddev, sd, 1e-9, "standard deviation (n - 1)");
    ExpectNear(h.range, range, 1e-9, "range");
    ExpectNear(h.forwardMean, fwd, 1e-9, "forward mean");
    ExpectNear(h.backwardMean, bwd, 1e-9, "backward mean");
    for (std::size_t k = 0; k < kPoints; ++k)
        EXPECT_NEAR(h.reversal[k], fwd[k] - bwd[k], 1e-9) << k;
    EXPECT_GT(*std::max_element(sd.begin(), sd.end()), 0.01) << "the noise shows";

    // Each run's straightness is that of its shape; their mean and spread.
    for (std::size_t m = 0; m < kMethodCount; ++m) {
        double sum = 0;
        std::vector<double> e;
        for (std::size_t r = 0; r < 5; ++r) {
            e.push_back(EvaluateProfile(kStep, shapes[r]).methods[m].error);
            EXPECT_NEAR(h.runResults[r].methods[m].error, e.back(), 1e-9) << r << " " << m;
            sum += e.back();
        }
        double sq = 0;
        for (double v : e)
            sq += (v - sum / 5) * (v - sum / 5);
        EXPECT_NEAR(h.errorMean[m], sum / 5, 1e-9) << m;
        EXPECT_NEAR(h.errorStd[m], std::sqrt(sq / 4), 1e-9) << m;
        EXPECT_NEAR(h.meanResult.methods[m].error, EvaluateProfile(kStep, mean).methods[m].error,
                    1e-9)
            << m;
    }
    EXPECT_TRUE(h.separated.empty());
    EXPECT_FALSE(h.level);
}

// Without backward runs there is no backward mean and no reversal value; an
// angle channel's backward run is reordered before it is integrated, so the
// same angles walked back give the same heights.
TEST(Comparison, DirectionsAndAngleChannels) {
    const std::vector<double> angles = {3, -1.5, 2, 0.25, -4, 1, 1, -2, 0.5, 3};
    FakeRun f = Plain("f.lv5", false, angles.size()), b = Plain("b.lv5", true, angles.size());
    f.Set(2, angles);
    b.Set(2, angles);
    const Comparison both = Compare(CompareKind::Repeat, Inputs({f, b}));
    const ChannelComparison& yaw = both.channels[2];
    ASSERT_TRUE(yaw.Evaluable()) << yaw.error;
    EXPECT_EQ(yaw.x.size(), angles.size() + 1) << "n angles are n + 1 heights";
    EXPECT_EQ(yaw.profiles[0], yaw.profiles[1]);
    for (std::size_t k = 0; k < yaw.x.size(); ++k) {
        EXPECT_EQ(yaw.stddev[k], 0.0) << k;
        EXPECT_EQ(yaw.reversal[k], 0.0) << k;
    }
    const Profile p = MakeProfile(ChannelKind::Angle, f.ch[2].data(), angles.size(), kStep);
    EXPECT_NEAR(yaw.meanResult.methods[2].error, EvaluateProfile(p.x, p.y).methods[2].error, 1e-12);

    FakeRun f2 = f;
    f2.name = "f2.lv5";
    const Comparison forward = Compare(CompareKind::Repeat, Inputs({f, f2}));
    for (std::size_t k = 0; k < kPoints; ++k) {
        EXPECT_TRUE(std::isnan(forward.channels[2].backwardMean[k])) << k;
        EXPECT_TRUE(std::isnan(forward.channels[2].reversal[k])) << k;
        EXPECT_EQ(forward.channels[2].forwardMean[k], forward.channels[2].mean[k]) << k;
    }
    // ... and the outputs leave them out rather than print NaN.
    const std::string json = FormatCompareJson(forward);
    EXPECT_EQ(json.find("nan"), std::string::npos);
    EXPECT_NE(json.find("\"backward_mean_um\": [null, null"), std::string::npos);
    EXPECT_EQ(FormatCompareCsv(forward).find("nan"), std::string::npos);
}

// Level reversal: f = s + z, and the level turned and walked back reads
// -s + z, from the far end. The slopes and the offset come back exactly.
TEST(Comparison, LevelReversalSeparatesSlopeAndZeroOffset) {
    const std::vector<double> slopes = {4.5, -2.25, 6, 1.75, -3.5, 0.5, 2.75, -1, 5.25, -0.75};
    const double zero = 3.125;
    const std::size_t n = slopes.size();
    FakeRun f = Plain("fwd.lv5", false, n), b = Plain("back.lv5", true, n);
    std::vector<double> fr(n), br(n);
    for (std::size_t k = 0; k < n; ++k) {
        fr[k] = slopes[k] + zero;
        br[k] = -slopes[k] + zero;
    }
    for (std::size_t c : {2, 3}) {
        f.Set(c, fr);
        b.Set(c, br);
    }
    // The backward run listed first: the roles follow the marks, not the order.
    const Comparison cmp = Compare(CompareKind::LevelReversal, Inputs({b, f}));
    EXPECT_EQ(cmp.channels[0].error, kTextLevelNeedsAngle);
    EXPECT_EQ(cmp.channels[1].error, kTextLevelNeedsAngle);
    const ChannelComparison& pitch = cmp.channels[3];
    ASSERT_TRUE(pitch.Evaluable()) << pitch.error;
    ASSERT_TRUE(pitch.level);
    EXPECT_EQ(pitch.level->slopeSec, slopes);
    EXPECT_EQ(pitch.level->offsetSec, std::vector<double>(n, zero));
    EXPECT_EQ(pitch.level->offsetMeanSec, zero);
    EXPECT_EQ(pitch.level->offsetStdSec, 0.0);
    EXPECT_EQ(pitch.level->offsetRangeSec, 0.0);
    EXPECT_NEAR(pitch.level->offsetUmPerM, 1e6 * std::tan(zero / 206264.80624709636), 1e-9);

    // The heights from the slopes are those of the true slopes.
    const std::vector<float> trueSlopes(slopes.begin(), slopes.end());
    const Profile truth = MakeProfile(ChannelKind::Angle, trueSlopes.data(), n, kStep);
    const ProfileResult want = EvaluateProfile(truth.x, truth.y);
    ASSERT_EQ(pitch.separated.size(), 1u);
    EXPECT_STREQ(pitch.separated[0].key, "heights");
    ExpectNear(pitch.separated[0].y, LessEndPoints(truth.y), 1e-9, "heights");
    for (std::size_t m = 0; m < kMethodCount; ++m)
        EXPECT_NEAR(pitch.separated[0].result.methods[m].error, want.methods[m].error, 1e-9) << m;
    const double tilt = (truth.y.back() - truth.y.front()) / (truth.x.back() - truth.x.front());
    EXPECT_NEAR(pitch.level->tiltUmPerM, 1000 * tilt, 1e-9);

    // The forward run alone has the same end-point straightness: the offset
    // only tilts its line (by the offset), up to tan's curvature over one
    // step, well below 1e-7 um here.
    const ProfileResult& alone = pitch.runResults[1];
    EXPECT_NEAR(alone.methods[0].error, want.methods[0].error, 1e-7);
    const Profile forward = MakeProfile(ChannelKind::Angle, f.ch[3].data(), n, kStep);
    const double forwardTilt =
        1000 * (forward.y.back() - forward.y.front()) / (forward.x.back() - forward.x.front());
    EXPECT_NEAR(forwardTilt - pitch.level->tiltUmPerM, pitch.level->offsetUmPerM, 1e-6);

    // A zero offset that drifts shows as its spread.
    std::vector<double> drift = br;
    drift[0] += 1;
    b.Set(2, drift);
    const Comparison drifting = Compare(CompareKind::LevelReversal, Inputs({f, b}));
    const LevelResult& l = *drifting.channels[2].level;
    EXPECT_EQ(l.offsetRangeSec, 0.5);
    EXPECT_EQ(l.slopeSec[0], slopes[0] - 0.5);
    EXPECT_NEAR(l.offsetStdSec, 0.5 / std::sqrt(10.0), 1e-12);  // one of ten off by 0.5
}

// Straightedge reversal: M1 = S + P, M2 = S - P, each with its own set-up;
// both come back relative to their end-point lines, and the roles swap.
TEST(Comparison, StraightedgeReversalSeparatesStraightedgeAndSlideway) {
    std::mt19937 rng(7);
    std::vector<double> edge(kPoints), slide(kPoints), m1(kPoints), m2(kPoints);
    for (std::size_t k = 0; k < kPoints; ++k) {
        edge[k] = Sixtyfourths(rng, 2);
        slide[k] = Sixtyfourths(rng, 5);
        m1[k] = edge[k] + slide[k] + 12.5 + 0.75 * static_cast<double>(k);
        m2[k] = edge[k] - slide[k] - 30.25 - 1.125 * static_cast<double>(k);
    }
    FakeRun r1 = Plain("one.lv5", false), r2 = Plain("two.lv5", true);
    r1.Set(1, m1);
    r2.Set(1, m2);
    const Comparison cmp = Compare(CompareKind::StraightedgeReversal, Inputs({r1, r2}));
    EXPECT_EQ(cmp.channels[2].error, kTextStraightedgeNeedsLinear);
    const ChannelComparison& v = cmp.channels[1];
    ASSERT_TRUE(v.Evaluable()) << v.error;
    ASSERT_EQ(v.separated.size(), 2u);
    EXPECT_STREQ(v.separated[0].key, "straightedge");
    EXPECT_STREQ(v.separated[1].key, "slideway");
    ExpectNear(v.separated[0].y, LessEndPoints(edge), 1e-9, "straightedge");
    ExpectNear(v.separated[1].y, LessEndPoints(slide), 1e-9, "slideway");
    for (std::size_t m = 0; m < kMethodCount; ++m) {
        EXPECT_NEAR(v.separated[0].result.methods[m].error,
                    EvaluateProfile(kStep, edge).methods[m].error, 1e-9);
        EXPECT_NEAR(v.separated[1].result.methods[m].error,
                    EvaluateProfile(kStep, slide).methods[m].error, 1e-9);
    }

    const Comparison swapped = Compare(CompareKind::StraightedgeReversal, Inputs({r1, r2}), true);
    const ChannelComparison& s = swapped.channels[1];
    EXPECT_STREQ(s.separated[0].key, "slideway");
    EXPECT_STREQ(s.separated[1].key, "straightedge");
    EXPECT_EQ(s.separated[0].y, v.separated[0].y) << "the half sum, now named the slideway";
    EXPECT_NE(CompareConventionText(swapped.kind, true), CompareConventionText(cmp.kind, false));
    EXPECT_NE(FormatCompareCsv(swapped).find(",slideway_um,straightedge_um,"), std::string::npos);
}

TEST(Comparison, RunsThatCannotBeCompared) {
    FakeRun a = Plain("a.lv5", false), b = Plain("b.lv5", true), c = Plain("c.lv5", false);
    FakeRun shortRun = Plain("short.lv5", false, kPoints - 1);
    std::vector<RunInput> many(kMaxRuns + 1, a.Input());
    std::vector<RunInput> steps = {a.Input(), c.Input(50.0)};
    const struct {
        const char* name;
        CompareKind kind;
        std::vector<RunInput> runs;
        std::vector<const char*> says;  // empty: accepted
    } cases[] = {
        {"one run", CompareKind::Repeat, {a.Input()}, {kTextTooFewRuns}},
        {"65 runs", CompareKind::Repeat, many, {kTextTooManyRuns}},
        {"64 runs", CompareKind::Repeat, std::vector<RunInput>(kMaxRuns, a.Input()), {}},
        {"point counts",
         CompareKind::Repeat,
         {a.Input(), shortRun.Input()},
         {"short.lv5", "(10)", "a.lv5", "(11)"}},
        {"steps", CompareKind::Repeat, steps, {"c.lv5", "50 mm", "100 mm"}},
        {"all backward repeat", CompareKind::Repeat, {b.Input(), b.Input()}, {}},
        {"reversal of two forward",
         CompareKind::LevelReversal,
         {a.Input(), c.Input()},
         {kTextReversalRuns, "前進 2、後退 0"}},
        {"reversal of three",
         CompareKind::StraightedgeReversal,
         {a.Input(), b.Input(), c.Input()},
         {"前進 2、後退 1"}},
        {"reversal", CompareKind::StraightedgeReversal, {b.Input(), a.Input()}, {}},
    };
    for (const auto& t : cases) {
        const std::string why = CheckRuns(t.kind, t.runs);
        EXPECT_EQ(why.empty(), t.says.empty()) << t.name << ": " << why;
        for (const char* part : t.says)
            EXPECT_NE(why.find(part), std::string::npos) << t.name << ": " << why;
    }

    // A run that is not evaluable stops its channel only, and is named.
    FakeRun bad = Plain("bad.lv5", false);
    bad.ch[0][3] = std::numeric_limits<float>::quiet_NaN();
    const Comparison cmp = Compare(CompareKind::Repeat, Inputs({a, bad}));
    EXPECT_EQ(cmp.channels[0].error, std::string("bad.lv5: ") + kTextNotFinite);
    EXPECT_TRUE(cmp.channels[1].Evaluable());
    // Fewer than 2 points: every channel says so.
    const Comparison one =
        Compare(CompareKind::Repeat, Inputs({Plain("x", false, 1), Plain("y", false, 1)}));
    for (const ChannelComparison& ch : one.channels)
        EXPECT_NE(ch.error.find(kTextTooFewPoints), std::string::npos) << ch.error;
}
