// Verdicts against the record's tolerances, the local straightness against a
// computation of its own, and the verdicts in the evaluation's json and text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Annotate.h"
#include "DocumentBytes.h"
#include "EvaluateBatch.h"
#include "Lvm5Doc.h"
#include "TestEnv.h"
#include "Verdict.h"

using namespace lvm5::record;
using lvm5::eval::Method;

namespace {

// Channel 1 alone gets a tolerance, which lets a test see that the others stay without a verdict.
// The method number is also the index into ChannelVerdict::methods: 1 is least squares, 2 is
// minimum zone.
lvm5::Lv5Record VerticalTolerance(std::uint8_t method) {
    lvm5::Lv5Record r;
    r.method = method;
    r.tolerances[1].toleranceUm = 0.7;
    r.Text(lvm5::RecordText::Operator) = "山田 太郎";
    return r;
}

// The narrowest band along y of the points a..b, by trying every line
// through two of them: the best band has one edge through two points.
double BruteMinimumZone(const std::vector<double>& x, const std::vector<double>& y, std::size_t a,
                        std::size_t b) {
    // Needs a < b and distinct x; with a single point no pair exists and the result stays
    // infinite. For y = 0, 1, 0 at x = 0, 100, 200 the pairs give bands of 2, 1 and 2, so the
    // answer is 1, from the flat line through the outer points.
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = a; i <= b; ++i)
        for (std::size_t k = i + 1; k <= b; ++k) {
            const double m = (y[k] - y[i]) / (x[k] - x[i]);
            double hi = -best, lo = best;
            hi = -std::numeric_limits<double>::infinity();
            lo = std::numeric_limits<double>::infinity();
            for (std::size_t j = a; j <= b; ++j) {
                hi = std::max(hi, y[j] - m * x[j]);
                lo = std::min(lo, y[j] - m * x[j]);
            }
            best = std::min(best, hi - lo);
        }
    return best;
}

// The band about the least-squares line from the raw normal equations.
double BruteLeastSquares(const std::vector<double>& x, const std::vector<double>& y, std::size_t a,
                         std::size_t b) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t j = a; j <= b; ++j) {
        n += 1, sx += x[j], sy += y[j], sxx += x[j] * x[j], sxy += x[j] * y[j];
    }
    // The divisor is zero when the x values are all equal, so the range needs two different ones.
    // For y = 0, 1, 0 at x = 0, 100, 200 the sums are n 3, sx 300, sy 1, sxx 50000 and sxy 100,
    // which gives m = 0, c = 1/3 and a band from -1/3 to 2/3, 1 wide.
    const double m = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double c = (sy - m * sx) / n;
    double hi = -std::numeric_limits<double>::infinity(), lo = -hi;
    for (std::size_t j = a; j <= b; ++j) {
        hi = std::max(hi, y[j] - m * x[j] - c);
        lo = std::min(lo, y[j] - m * x[j] - c);
    }
    return hi - lo;
}

// Runs the batch evaluation into an unnamed temporary file and returns what it wrote. A step left
// out lets the step length in the file count.
std::string Evaluated(const std::string& path, const char* format,
                      const std::optional<std::string>& step = std::nullopt) {
    std::FILE* out = std::tmpfile();
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
    // function that returns a string.
    EXPECT_EQ(EvaluateBatch(path, step, 100.0, std::string(format), out, Annotate), 0);
    std::string text;
    // A stream open for both needs a repositioning between writing and reading; this also goes
    // back to the first byte.
    std::rewind(out);
    // c is an int so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(out);
    return text;
}

std::string Saved(CLvm5Doc& doc, const lvm5::test::TempDir& dir) {
    const std::string path = dir.File("example.lv5");
    lvm5::test::WriteWholeFile(path, testutil::StoreBytes(doc));
    return path;
}

}  // namespace

TEST(Verdict, WorkedExampleAgainstSevenTenths) {
    CLvm5Doc doc;
    testutil::MakeWorkedExample(doc);
    const auto ev = lvm5::eval::Evaluate(doc, 100.0);
    const Verdicts zone = JudgeAll(doc, ev, VerticalTolerance(2));
    // The tolerance of 0.7 lies between the two errors, 0.65 and 0.7036, so the same data passes
    // by one method and fails by the other.
    EXPECT_NEAR(ev.channels[1].result[Method::MinimumZone].error, 0.65, 1e-6);
    EXPECT_NEAR(ev.channels[1].result[Method::LeastSquares].error, 0.7036, 5e-5);
    const ChannelVerdict& v = zone.channels[1];
    EXPECT_EQ(v.methods[2], Verdict::Pass);
    EXPECT_EQ(v.methods[1], Verdict::Fail);
    EXPECT_EQ(v.Overall(Method::MinimumZone), Verdict::Pass);
    EXPECT_EQ(JudgeAll(doc, ev, VerticalTolerance(1)).channels[1].Overall(Method::LeastSquares),
              Verdict::Fail);
    // Channels without a tolerance get none.
    for (std::size_t c : {0u, 2u, 3u})
        EXPECT_EQ(zone.channels[c].Overall(Method::MinimumZone), Verdict::None) << c;
    // On the tolerance itself it passes.
    EXPECT_EQ(Judge(0.7, 0.7), Verdict::Pass);
    // nextafter gives the smallest double above 0.7, which shows that the limit is inclusive and
    // has no slack.
    EXPECT_EQ(Judge(std::nextafter(0.7, 1.0), 0.7), Verdict::Fail);
}

TEST(Verdict, LocalStraightnessAgainstItsOwnComputation) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    std::uniform_int_distribution<int> count(3, 40);
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t n = static_cast<std::size_t>(count(rng));
        const double step = trial % 2 ? 100.0 : 12.5 * (1 + trial % 7);
        std::vector<double> x(n), y(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = static_cast<double>(i) * step;
            y[i] = value(rng) + 0.01 * static_cast<double>(i);
        }
        // Segments of whole steps and between them (2.5 steps hold runs of 2 steps).
        const std::size_t maxSteps = n - 1;
        for (double steps :
             {2.0, 2.5, 3.0, static_cast<double>(maxSteps) / 2, static_cast<double>(maxSteps)}) {
            // A segment needs at least 2 steps, that is 3 points, because a line fits 2 points
            // exactly. With n = 3 only the 2-step lengths remain: 2.5 and 3 are too long and half
            // of 2 is too short.
            if (steps < 2 || steps > static_cast<double>(maxSteps))
                continue;
            const double length = steps * step;
            // Whole steps that fit into the length: 2.5 gives 2. The small addend keeps a value
            // rounded to just under a whole number from losing a step.
            const std::size_t m = static_cast<std::size_t>(std::floor(steps + 1e-9));
            double zone = 0, lsq = 0;
            // Slides a run of m + 1 points along the profile and keeps the worst band for each
            // method. Testing i + m < n avoids an unsigned subtraction and lets the last run end
            // on the last point.
            for (std::size_t i = 0; i + m < n; ++i) {
                zone = std::max(zone, BruteMinimumZone(x, y, i, i + m));
                lsq = std::max(lsq, BruteLeastSquares(x, y, i, i + m));
            }
            const auto gotZone = LocalStraightness(x, y, length, Method::MinimumZone);
            const auto gotLsq = LocalStraightness(x, y, length, Method::LeastSquares);
            ASSERT_TRUE(gotZone && gotLsq) << trial << " " << steps;
            ASSERT_NEAR(gotZone->errorUm, zone, 1e-9) << trial << " " << steps;
            ASSERT_NEAR(gotLsq->errorUm, lsq, 1e-9) << trial << " " << steps;
            // The reported run covers whole steps and not the length asked for: with 2.5 steps of
            // 100 mm it spans 200 mm, not 250.
            ASSERT_NEAR(gotZone->toMm - gotZone->fromMm, static_cast<double>(m) * step, 1e-9);
        }
        // The whole length is the whole profile's error.
        const auto whole = LocalStraightness(x, y, x.back(), Method::MinimumZone);
        ASSERT_TRUE(whole);
        ASSERT_NEAR(whole->errorUm, BruteMinimumZone(x, y, 0, n - 1), 1e-9);
    }
    const std::vector<double> x = {0, 100, 200}, y = {0, 1, 0};
    EXPECT_FALSE(LocalStraightness(x, y, 199, Method::MinimumZone)) << "runs of 2 points only";
    EXPECT_FALSE(LocalStraightness(x, y, 201, Method::MinimumZone)) << "longer than the profile";
}

TEST(Verdict, LocalVerdictsAndWhyNot) {
    CLvm5Doc doc;
    testutil::MakeWorkedExample(doc);
    const auto ev = lvm5::eval::Evaluate(doc, 100.0);
    lvm5::Lv5Record r = VerticalTolerance(2);
    struct Case {
        double length;
        double tolerance;
        Verdict verdict;
        const char* why;
    } cases[] = {
        {300, 0.35, Verdict::Pass, ""},  // runs of 4 points: 0.3 at most
        {300, 0.25, Verdict::Fail, ""},
        {199, 1.0, Verdict::None, kTextLocalTooShort},
        {901, 1.0, Verdict::None, kTextLocalTooLong},
        {900, 0.66, Verdict::Pass, ""},  // the whole length: 0.65
    };
    for (const Case& c : cases) {
        r.tolerances[1].localLengthMm = c.length;
        r.tolerances[1].localToleranceUm = c.tolerance;
        const ChannelVerdict v = JudgeAll(doc, ev, r).channels[1];
        ASSERT_TRUE(v.local) << c.length;
        EXPECT_EQ(v.local->verdict, c.verdict) << c.length << " " << c.tolerance;
        EXPECT_EQ(v.local->why, c.why) << c.length;
    }
    // The loop left 900 mm and 0.66 in r. With these values the local error of 0.3 exceeds 0.25,
    // while the whole length still passes with 0.65 against 0.7.
    r.tolerances[1].localLengthMm = 300;
    r.tolerances[1].localToleranceUm = 0.25;
    EXPECT_EQ(JudgeAll(doc, ev, r).channels[1].Overall(Method::MinimumZone), Verdict::Fail)
        << "a failing run fails the channel whose whole length passes";

    // A channel that cannot be evaluated gets no verdict, and says why.
    doc.m_pfYaw[4] = std::numeric_limits<float>::quiet_NaN();
    // Channel 2 gets a tolerance so that the missing verdict comes from the reading that is not a
    // number, and not from a lack of something to judge against. The document is evaluated again
    // because ev was computed before the change.
    r.tolerances[2].toleranceUm = 5;
    const ChannelVerdict yaw = JudgeAll(doc, lvm5::eval::Evaluate(doc, 100.0), r).channels[2];
    EXPECT_EQ(yaw.Overall(Method::MinimumZone), Verdict::None);
    EXPECT_EQ(yaw.why, lvm5::eval::kTextNotFinite);
}

TEST(Verdict, InTheEvaluationsJsonAndText) {
    lvm5::test::ScopedEnv tz("TZ", "JST-9");
    tzset();
    lvm5::test::TempDir dir;
    CLvm5Doc doc;
    testutil::MakeWorkedExample(doc);
    doc.m_record = VerticalTolerance(2);
    doc.m_record->stepMm = 100;
    doc.m_record->tolerances[1].localLengthMm = 300;
    doc.m_record->tolerances[1].localToleranceUm = 0.25;
    const std::string path = Saved(doc, dir);
    const std::string json = Evaluated(path, "json");
    // The fragments fix the key order and spacing of the output. Each is searched for anywhere in
    // the text, so the three verdict fragments show that pass, fail and null occur, not on which
    // channel.
    for (const char* part : {
             "\"sample_name\": \"主軸台 X軸\"",
             "\"measured_at\": \"2025-12-21T15:53:20+09:00\"",
             "\"record\": {\"operator\": \"山田 太郎\", \"instrument\": \"\", \"object\": \"\", "
             "\"remarks\": \"\", \"step_mm\": 100, \"reference\": \"minimum_zone\"",
             "{\"channel\": \"Vertical\", \"tolerance_um\": 0.7, \"local_length_mm\": 300, "
             "\"local_tolerance_um\": 0.25}",
             "\"verdict\": \"pass\"}",
             "\"verdict\": \"fail\"}",
             "\"verdict\": null}",
             "\"local\": {\"length_mm\": 300, \"tolerance_um\": 0.25, \"error_um\": 0.3",
         })
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    const std::string text = Evaluated(path, "text");
    for (const char* part :
         {"試料名: 主軸台 X軸", "測定日時: 2025-12-21 15:53:20", "測定者: 山田 太郎",
          "Vertical: 最小領域法 0.6500 um, 公差 0.7000 um: 合格", "局部 300 mm: 0.3000 um",
          "0.2500 um: 不合格"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // The CSV is as it was.
    const std::string csv = Evaluated(path, "csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "channel,method,error_um,slope_um_per_m,slope_sec,intercept_um,max_at_mm,min_at_mm");
    EXPECT_EQ(csv.find("pass"), std::string::npos);

    // The file's step length counts unless --step is given.
    doc.m_record->stepMm = 50;
    Saved(doc, dir);
    // Evaluated hands 100.0 to the batch call, so 50 can only come from the file. The comma closes
    // the number, so that 500 would not match.
    EXPECT_NE(Evaluated(path, "json").find("\"step_mm\": 50,"), std::string::npos);
    EXPECT_NE(Evaluated(path, "json", "100").find("\"step_mm\": 100,"), std::string::npos);

    // Without a record: null, and no verdicts.
    doc.m_record.reset();
    doc.m_timeMeasured.reset();
    Saved(doc, dir);
    const std::string plain = Evaluated(path, "json");
    EXPECT_NE(plain.find("\"record\": null"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\"measured_at\": null"), std::string::npos) << plain;
    // A date RFC 3339 cannot state (year 10000) is null too.
    doc.m_timeMeasured = 253402300800;
    Saved(doc, dir);
    const std::string far = Evaluated(path, "json");
    EXPECT_NE(far.find("\"measured_at\": null"), std::string::npos) << far;
    EXPECT_EQ(plain.find("\"pass\""), std::string::npos);
}

// In a POSIX TZ string the sign counts westward: JST-9 is nine hours ahead of UTC and NST+3:30 is
// three and a half behind, so 06:53:20 UTC reads 15:53:20 and 03:23:20. The Tokyo case has an old
// offset of 9:18:59; it is written as +09:19 and the clock time moves by the same second, from
// 03:58:59 to 03:59:00.
TEST(Verdict, DateWithTheLocalOffset) {
    struct Case {
        const char* tz;
        std::time_t t;
        const char* want;
    } cases[] = {
        {"UTC0", 0, "1970-01-01T00:00:00+00:00"},
        {"JST-9", 1766300000, "2025-12-21T15:53:20+09:00"},
        {"NST+3:30", 1766300000, "2025-12-21T03:23:20-03:30"},
        {"UTC0", -86400, "1969-12-31T00:00:00+00:00"},
        // Four-digit years only; an offset of whole minutes, the instant kept.
        {"UTC0", -62135596800, "0001-01-01T00:00:00+00:00"},
        {"UTC0", 253402300799, "9999-12-31T23:59:59+00:00"},
        {"UTC0", 253402300800, ""},
        {"UTC0", -62167219201, ""},
        {"UTC0", std::numeric_limits<std::time_t>::min() + 1, ""},
        {"Asia/Tokyo", -3000000000, "1874-12-08T03:59:00+09:19"},
    };
    for (const Case& c : cases) {
        lvm5::test::ScopedEnv tz("TZ", c.tz);
        tzset();
        EXPECT_EQ(lvm5::eval::Rfc3339Local(c.t), c.want) << c.tz;
    }
    // The last case's ScopedEnv has ended with the loop, so the zone is read again and does not
    // carry over into later tests.
    tzset();
}
