// The channels of a measurement as profiles, and the evaluation's reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "Evaluation.h"
#include "Report.h"
#include "TestEnv.h"

using namespace lvm5::eval;

namespace {

// Ten readings whose least-squares line can be had by hand: with x as the index, 63.15 / 82.5 =
// 0.76545 um per step, which is 7.6545 um/m at 100 mm.
const std::vector<float> kExample = {-0.3f, 0.9f, 1.5f, 2.5f, 2.9f, 3.6f, 4.2f, 5.1f, 5.9f, 7.2f};

// Four channels of n readings each; Horizontal the worked example when n is 10.
struct Readings {
    // For other sizes Horizontal is a straight ramp. Vertical repeats 0, 1, 2, Yawing climbs from
    // -2 sec and Pitching holds 1 sec, so a test can tell the channels apart. With n of 0 all four
    // stay empty.
    explicit Readings(std::size_t n) : h(n), v(n), yaw(n), pitch(n) {
        for (std::size_t i = 0; i < n; ++i) {
            h[i] = n == kExample.size() ? kExample[i] : static_cast<float>(i);
            v[i] = static_cast<float>(i % 3);
            yaw[i] = static_cast<float>(i) - 2.0f;
            pitch[i] = 1.0f;
        }
    }
    Evaluation Evaluate(double step) const {
        // This order fixes the indices the tests use: 0 Horizontal, 1 Vertical, 2 Yawing, 3
        // Pitching.
        const float* const channels[] = {h.data(), v.data(), yaw.data(), pitch.data()};
        return lvm5::eval::Evaluate(channels, static_cast<std::int64_t>(h.size()), step);
    }
    std::vector<float> h, v, yaw, pitch;
};

}  // namespace

TEST(Evaluation, AngleIntegrationByHand) {
    // L = 100 mm: one sec over one step rises 1e5 tan(pi / 648000) um.
    const float theta[] = {10.0f, -20.0f, 5.0f};
    const Profile p = MakeProfile(ChannelKind::Angle, theta, 3, 100.0);
    ASSERT_TRUE(p.error.empty()) << p.error;
    const std::vector<double> x = {0, 100, 200, 300};
    EXPECT_EQ(p.x, x) << "n readings give n + 1 heights";
    ASSERT_EQ(p.y.size(), 4u);
    EXPECT_EQ(p.y[0], 0.0);
    // The steps rise by about 4.848, -9.696 and 2.424 um, and each height is their running sum.
    // Taking the angle itself for its tangent would be off by 3.8e-9 in the first height, which
    // the 1e-11 tolerance catches.
    EXPECT_NEAR(p.y[1], 4.848136814894, 1e-11);
    EXPECT_NEAR(p.y[2], -4.848136837684, 1e-11);
    EXPECT_NEAR(p.y[3], -2.424068431662, 1e-11);

    // The linear channels are the readings at k L.
    const float h[] = {1.5f, -2.25f};
    const Profile lin = MakeProfile(ChannelKind::Linear, h, 2, 12.5);
    EXPECT_EQ(lin.x, (std::vector<double>{0, 12.5}));
    // These readings are exact as floats, so they can be compared without a tolerance.
    EXPECT_EQ(lin.y, (std::vector<double>{1.5, -2.25}));

    // Readings of a level's range: each step's rise as the library's tan gives it.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> angle(-2000.0f, 2000.0f);
    std::vector<float> many(500);
    for (float& a : many)
        a = angle(rng);
    const Profile m = MakeProfile(ChannelKind::Angle, many.data(), many.size(), 100.0);
    for (std::size_t k = 0; k < many.size(); ++k) {
        const double rise = 1e5 * std::tan(many[k] * std::numbers::pi / 648000.0);
        // The difference of two accumulated heights loses digits as the heights grow, so the
        // tolerance grows with them; the + 1 keeps it above zero near height 0.
        ASSERT_NEAR(m.y[k + 1] - m.y[k], rise, 1e-12 * (std::abs(m.y[k]) + 1)) << k;
    }

    // A steep angle: tan, not the angle itself, and still exact to the digit.
    const float steep[] = {162000.0f, 0.0f};  // 45 degrees
    const Profile s = MakeProfile(ChannelKind::Angle, steep, 2, 1.0);
    // tan 45 degrees is 1, so a step of 1 mm rises 1000 um; the angle in radians would give about
    // 785.
    EXPECT_NEAR(s.y[1], 1000.0, 1e-9);
}

TEST(Evaluation, ChannelsOfAMeasurement) {
    const Evaluation ev = Readings(10).Evaluate(100.0);
    EXPECT_EQ(ev.points, 10);
    for (const ChannelResult& ch : ev.channels)
        EXPECT_TRUE(ch.Evaluable()) << ch.info->name << ": " << ch.error;
    const ProfileResult& h = ev.channels[0].result;
    EXPECT_NEAR(h[Method::LeastSquares].SlopeUmPerM(), 7.6545, 5e-5);
    EXPECT_NEAR(h[Method::MinimumZone].error, 0.650, 5e-4);
    EXPECT_EQ(ev.channels[2].info->kind, ChannelKind::Angle);
    // Pitching holds 1 sec everywhere: a straight incline of 11 heights, the
    // last at 1000 mm.
    const LineResult& pitch = ev.channels[3].result[Method::EndPoint];
    EXPECT_NEAR(pitch.SlopeSec(), 1.0, 1e-9);
    EXPECT_NEAR(pitch.error, 0, 1e-9);
}

TEST(Evaluation, WhatCannotBeEvaluatedIsSaidPerChannel) {
    const struct {
        const char* name;
        std::size_t points;
        double step;
        int channel;  // which channel gets the value, -1 none
        // 324000 sec is 90 degrees, where the tangent has no finite value. 323999.97f is the next
        // float below it, 1/32 sec less, and must still be accepted.
        float value;
        std::array<const char*, 4> reasons;  // per channel, nullptr: evaluable
    } cases[] = {
        {"no points",
         0,
         100,
         -1,
         0,
         {kTextTooFewPoints, kTextTooFewPoints, kTextTooFewPoints, kTextTooFewPoints}},
        {"one point",
         1,
         100,
         -1,
         0,
         {kTextTooFewPoints, kTextTooFewPoints, kTextTooFewPoints, kTextTooFewPoints}},
        {"NaN in Vertical",
         5,
         100,
         1,
         std::numeric_limits<float>::quiet_NaN(),
         {nullptr, kTextNotFinite, nullptr, nullptr}},
        {"infinity in Yawing",
         5,
         100,
         2,
         std::numeric_limits<float>::infinity(),
         {nullptr, nullptr, kTextNotFinite, nullptr}},
        {"90 degrees in Pitching",
         5,
         100,
         3,
         324000.0f,
         {nullptr, nullptr, nullptr, kTextAngleTooLarge}},
        {"-90 degrees in Yawing",
         5,
         100,
         2,
         -324000.0f,
         {nullptr, nullptr, kTextAngleTooLarge, nullptr}},
        {"just under 90 degrees", 5, 100, 3, 323999.97f, {nullptr, nullptr, nullptr, nullptr}},
        {"FLT_MAX in Horizontal",
         5,
         100,
         0,
         std::numeric_limits<float>::max(),
         {nullptr, nullptr, nullptr, nullptr}},
        {"a step longer than 100 m",
         5,
         1e308,
         -1,
         0,
         {kTextBadStep, kTextBadStep, kTextBadStep, kTextBadStep}},
        {"step 0", 5, 0, -1, 0, {kTextBadStep, kTextBadStep, kTextBadStep, kTextBadStep}},
    };
    for (const auto& c : cases) {
        Readings r(c.points);
        // In the order Evaluate passes them, so c.channel picks the same channel here and in the
        // result. The value goes to the third reading, so a case that names a channel needs at
        // least three points.
        std::vector<float>* channels[] = {&r.h, &r.v, &r.yaw, &r.pitch};
        if (c.channel >= 0)
            (*channels[c.channel])[2] = c.value;
        const Evaluation ev = r.Evaluate(c.step);
        for (std::size_t k = 0; k < kChannelCount; ++k) {
            const ChannelResult& ch = ev.channels[k];
            // An evaluable channel has an empty error, so this also checks that one bad reading
            // leaves the other channels alone.
            EXPECT_EQ(ch.error, c.reasons[k] ? c.reasons[k] : "") << c.name << ", channel " << k;
        }
        // Whatever is written holds no number that is not one.
        for (const std::string& out : {FormatJson(ev, "f"), FormatCsv(ev), FormatText(ev, "f")}) {
            // Searches the whole output, so a label or file name containing these letters would
            // fail it too; the file name is therefore just "f".
            EXPECT_EQ(out.find("nan"), std::string::npos) << c.name << "\n" << out;
            EXPECT_EQ(out.find("inf"), std::string::npos) << c.name << "\n" << out;
        }
    }
}

TEST(Evaluation, TwoPointsGiveErrorZero) {
    const Evaluation ev = Readings(2).Evaluate(100.0);
    // Linear channels only: two readings are two points, which a line meets exactly. Two angles
    // make three heights, and Yawing's -2 and -1 sec do not lie on one line.
    for (std::size_t k : {0u, 1u})
        for (const LineResult& l : ev.channels[k].result.methods)
            EXPECT_NEAR(l.error, 0, 1e-12);
}

TEST(Evaluation, StepLengthText) {
    const struct {
        const char* text;
        double value;  // 0: refused; so is a step over 100 m, a typing error
    } cases[] = {
        {"100", 100},       {" 12.5\t", 12.5}, {"1e3", 1000}, {"+5", 5},  {".5", 0.5},
        {"0", 0},           {"-1", 0},         {"abc", 0},    {"", 0},    {"1,5", 0},
        {"inf", 0},         {"nan", 0},        {"1e400", 0},  {"5mm", 0}, {"0x10", 0},
        {"1e-400", 0},      {"  ", 0},         {"+-5", 0},    {"1 2", 0}, {"-0", 0},
        {"100000", 100000}, {"100000.5", 0},   {"1e300", 0},
    };
    // Blanks around the number are accepted, blanks inside it are not. Exactly 100000 mm still
    // passes, while values too large or too small for a double are refused, not turned into
    // infinity or 0.
    for (const auto& c : cases) {
        const std::optional<double> v = ParseStepLength(c.text);
        if (c.value == 0)
            EXPECT_FALSE(v) << '"' << c.text << '"';
        else
            EXPECT_EQ(v.value_or(-1), c.value) << '"' << c.text << '"';
    }
    // The evaluation keeps the same limit itself, for steps that did not come through
    // ParseStepLength.
    for (const double step : {1e300, 100000.5})
        for (const ChannelResult& ch : Readings(5).Evaluate(step).channels)
            EXPECT_EQ(ch.error, kTextBadStep) << step;
    // Neither padded with zeros nor cut to four places as in the tables.
    EXPECT_EQ(ShortestNumber(100.0), "100");
    EXPECT_EQ(ShortestNumber(0.1), "0.1");
    EXPECT_EQ(ShortestNumber(7.654545454545455), "7.654545454545455");
}

TEST(Evaluation, CsvTable) {
    Readings r(10);
    // One NaN makes Yawing unevaluable, which gives the table its rows with empty fields.
    r.yaw[3] = std::numeric_limits<float>::quiet_NaN();
    const std::string csv = FormatCsv(r.Evaluate(100.0));
    EXPECT_EQ(csv.find('\r'), std::string::npos);
    EXPECT_EQ(csv.rfind("channel,method,error_um,slope_um_per_m,slope_sec,intercept_um,"
                        "max_at_mm,min_at_mm\n",
                        0),
              0u);
    // The end-point line by hand: (7.2 + 0.3) / 9 = 0.8333 um per 100 mm, or 8.3333 um/m and
    // 1.7189 sec, starting from the first reading, -0.3.
    EXPECT_NE(csv.find("\nHorizontal,end_point,0.8667,8.3333,1.7189,-0.3000,"), std::string::npos)
        << csv;
    // The largest deviation, 0.4055 at 900 mm, and the smallest, -0.2982 at 600 mm, are 0.7036
    // apart. The line breaks at both ends pin the whole row.
    EXPECT_NE(
        csv.find("\nHorizontal,least_squares,0.7036,7.6545,1.5789,-0.0945,900.0000,600.0000\n"),
        std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\nYawing,minimum_zone,,,,,,\n"), std::string::npos) << csv;
    // One heading and 4 channels by 3 methods: the channel that cannot be evaluated keeps its
    // three rows.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 13);
}

TEST(Evaluation, TextAndTableForAPerson) {
    const Evaluation ev = Readings(10).Evaluate(100.0);
    const std::string text = FormatText(ev, "/data/a.lv5");
    for (const char* part : {"/data/a.lv5", "測定点数: 10", "ステップ長: 100.0000 mm", "ISO 230-1",
                             "tan", "最小領域法", "0.7036", "7.6545"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    const std::string tsv = TableTsv(ev);
    EXPECT_EQ(tsv.rfind("チャンネル\t評価方法\t真直度 (um)\t", 0), 0u) << tsv;
    // Unlike the CSV row, this one goes from the slope in sec straight to the positions, without
    // the intercept.
    EXPECT_NE(tsv.find("\nHorizontal\t最小二乗法\t0.7036\t7.6545\t1.5789\t900.0000\t600.0000\n"),
              std::string::npos)
        << tsv;
    EXPECT_EQ(TableRows(ev).size(), 12u);
    // A negative value that rounds to zero loses its sign; one that rounds to -0.0001 keeps it.
    EXPECT_EQ(Fixed4(-1e-9), "0.0000");
    EXPECT_EQ(Fixed4(-0.00005001), "-0.0001");
}

TEST(Evaluation, JsonEscapesTheFileName) {
    const Evaluation ev = Readings(3).Evaluate(2.5);
    // The name holds a quote, a backslash, a line break and a byte that is not UTF-8. The first
    // three come out escaped, the last as the replacement character U+FFFD.
    const std::string json = FormatJson(ev, "dir/\"a\"\\b\n\xff.lv5");
    EXPECT_NE(json.find(R"("file": "dir/\"a\"\\b\u000a\ufffd.lv5")"), std::string::npos) << json;
    EXPECT_NE(json.find("\"step_mm\": 2.5,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"points\": 3,"), std::string::npos) << json;
}

TEST(Evaluation, NumbersByTheCRulesUnderACommaLocale) {
    lvm5::test::ScopedCommaLocale comma;
    if (!comma.Ok())
        GTEST_SKIP() << "no locale with a decimal comma can be had here";
    char native[16];
    std::snprintf(native, sizeof native, "%.1f", 1.5);
    // Without a comma in force here, the checks below would pass even if the formatting followed
    // the locale.
    ASSERT_STREQ(native, "1,5") << "the comma locale is not in force";

    // A step of 12.5 mm is an eighth of 100, so the slope is eight times 7.6545 and the extremes
    // lie at 9 * 12.5 = 112.5 and 6 * 12.5 = 75 mm. Error and intercept do not depend on the step.
    const Evaluation ev = Readings(10).Evaluate(12.5);
    const std::string csv = FormatCsv(ev);
    EXPECT_NE(
        csv.find("\nHorizontal,least_squares,0.7036,61.2364,12.6309,-0.0945,112.5000,75.0000\n"),
        std::string::npos)
        << csv;
    const std::string text = FormatText(ev, "a.lv5");
    for (const char* part : {"ステップ長: 12.5000 mm", "0.7036", "61.2364"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(text.find("0,7036"), std::string::npos) << text;
    const std::string json = FormatJson(ev, "a.lv5");
    EXPECT_NE(json.find("\"step_mm\": 12.5,"), std::string::npos) << json;
    // Row 1 is Horizontal by least squares, and column 3 its slope in um/m.
    EXPECT_EQ(TableRows(ev)[1][3], "61.2364");
    EXPECT_EQ(ParseStepLength("12.5"), 12.5);
    EXPECT_FALSE(ParseStepLength("12,5"));
    EXPECT_EQ(ShortestNumber(0.1), "0.1");
}
