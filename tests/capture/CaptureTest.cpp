// The options as the settings file keeps them, and the settling rule.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <ostream>

#include "CaptureOptions.h"
#include "SettleCapture.h"
#include "TestEnv.h"

namespace lvm5 {
namespace {

using Store = std::map<std::string, std::string>;

// Checks two things without a dialog, a settings file or a real clock: how the capture options
// turn into text and back, and when a point counts as settled. The options go through callbacks
// into a map, so a test can plant any text or inspect what was written. The settling tests hand
// CSettleCapture readings stamped in milliseconds, then ask about a moment of their choosing, so
// results do not depend on the machine's speed. Arming comes before the readings meant for a
// point, because it discards what was collected earlier. Evaluate applies the waiting rule, while
// TakeNow summarises what is there and says whether the rule would have agreed.
CaptureOptions ReadFrom(const Store& store) {
    return ReadCaptureOptions([&](const std::string& entry, const std::string& def) {
        auto it = store.find(entry);
        return it == store.end() ? def : it->second;
    });
}

TEST(CaptureOptionsTest, DefaultsWhenNothingIsStored) {
    const CaptureOptions o = ReadFrom({});
    EXPECT_FALSE(o.bExtended);
    // The flags stand in channel order: Horizontal, Vertical, Yawing, Pitching.
    EXPECT_EQ(o.watched, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(o.windowUm, 0.05);
    EXPECT_EQ(o.windowSec, 0.2);
    EXPECT_EQ(o.dwellMs, 1000);
    EXPECT_TRUE(o.bAverage);
}

TEST(CaptureOptionsTest, WrittenTextsAndReadBack) {
    CaptureOptions o;
    o.bExtended = true;
    o.watched = {false, true, false, true};
    o.windowUm = 0.125;
    o.windowSec = 1.5;
    o.dwellMs = 2500;
    o.bAverage = false;
    Store store;
    WriteCaptureOptions(o, [&](const std::string& e, const std::string& v) { store[e] = v; });
    // The whole map is compared, so an entry too many fails as surely as a missing or misspelt
    // one.
    EXPECT_EQ(store, (Store{{"Extended", "1"},
                            {"Watched", "Vertical,Pitching"},
                            {"WindowUm", "0.125"},
                            {"WindowSec", "1.5"},
                            {"DwellMs", "2500"},
                            {"Average", "0"}}));
    EXPECT_EQ(ReadFrom(store), o);

    // Written over the same store, so the earlier texts must be replaced. 0.05 and 0.2 have no
    // exact binary form; the short text is expected, not a long run of digits.
    WriteCaptureOptions(CaptureOptions{},
                        [&](const std::string& e, const std::string& v) { store[e] = v; });
    EXPECT_EQ(store["Watched"], "Horizontal,Vertical");
    EXPECT_EQ(store["WindowUm"], "0.05");
    EXPECT_EQ(store["WindowSec"], "0.2");
}

// `name` becomes part of the test's name, where gtest accepts only letters, digits and underscores
// and wants no duplicates.
struct BadValue {
    const char* name;
    const char* entry;
    const char* text;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of BadValue;
// otherwise a failure does not show the entry and its text.
void PrintTo(const BadValue& b, std::ostream* os) {
    *os << b.name << " (" << b.entry << "=\"" << b.text << "\")";
}

class CaptureOptionsBadValue : public ::testing::TestWithParam<BadValue> {};

// A value the program cannot use is read as its default; the others stay.
TEST_P(CaptureOptionsBadValue, ReadsAsDefault) {
    // Each text here means something other than the default, so an entry that wrongly fell back
    // along with the bad one would show.
    Store store{{"Extended", "1"},  {"Watched", "Yawing"}, {"WindowUm", "0.5"},
                {"WindowSec", "2"}, {"DwellMs", "3000"},   {"Average", "0"}};
    store[GetParam().entry] = GetParam().text;
    CaptureOptions expected;
    expected.bExtended = true;
    expected.watched = {false, false, true, false};
    expected.windowUm = 0.5;
    expected.windowSec = 2;
    expected.dwellMs = 3000;
    expected.bAverage = false;
    // Only the spoilt entry goes back to its default. With DwellMs="600000", for example, dwellMs
    // is expected to be 1000 while windowUm stays 0.5 and windowSec stays 2.
    const CaptureOptions def;
    const std::string entry = GetParam().entry;
    if (entry == "Extended")
        expected.bExtended = def.bExtended;
    if (entry == "Watched")
        expected.watched = def.watched;
    if (entry == "WindowUm")
        expected.windowUm = def.windowUm;
    if (entry == "WindowSec")
        expected.windowSec = def.windowSec;
    if (entry == "DwellMs")
        expected.dwellMs = def.dwellMs;
    if (entry == "Average")
        expected.bAverage = def.bAverage;
    EXPECT_EQ(ReadFrom(store), expected);
}

// One bad part spoils the whole entry: "Horizontal,Roll" must give the default pair, not
// Horizontal alone, and "1000ms" must not be cut down to its leading number.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptureOptionsBadValue,
    ::testing::Values(
        BadValue{"FlagWord", "Extended", "yes"}, BadValue{"FlagTwo", "Average", "2"},
        BadValue{"UnknownChannel", "Watched", "Horizontal,Roll"},
        BadValue{"LowerCaseName", "Watched", "horizontal"}, BadValue{"NoChannel", "Watched", " "},
        BadValue{"DecimalComma", "WindowUm", "0,05"}, BadValue{"Negative", "WindowUm", "-0.05"},
        BadValue{"Zero", "WindowSec", "0"}, BadValue{"Exponent", "WindowSec", "2e-1"},
        BadValue{"Hexadecimal", "WindowSec", "0x1p-2"}, BadValue{"Infinite", "WindowUm", "inf"},
        BadValue{"NotANumber", "WindowUm", "nan"}, BadValue{"TrailingText", "DwellMs", "1000ms"},
        BadValue{"Fraction", "DwellMs", "1000.5"}, BadValue{"DwellTooShort", "DwellMs", "50"},
        BadValue{"DwellTooLong", "DwellMs", "600000"}, BadValue{"Empty", "DwellMs", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureOptionsTest, WatchedNamesAndNumbers) {
    // Spaces around a name and the order of the names do not matter when reading; writing uses
    // channel order.
    EXPECT_EQ(ParseWatched(" Pitching , Horizontal "),
              (std::array<bool, 4>{true, false, false, true}));
    // The parsers return an optional, so these check that there is no value at all, as distinct
    // from a list with nothing watched or a number that is zero.
    EXPECT_FALSE(ParseWatched(""));
    EXPECT_FALSE(ParseWatched("Horizontal,"));
    EXPECT_EQ(FormatWatched({true, true, true, true}), "Horizontal,Vertical,Yawing,Pitching");
    EXPECT_EQ(ParseOptionNumber(" 0.05 "), 0.05);
    EXPECT_EQ(ParseOptionNumber(".5"), 0.5);
    EXPECT_FALSE(ParseOptionNumber("+1"));
    EXPECT_FALSE(ParseOptionNumber("1 2"));
}

// The C library's printf and strtod follow the locale. Under a decimal comma they would write
// "0,125" and stop reading "0.05" at the point, giving 0, so a settings file would change meaning
// with the user's language.
TEST(CaptureOptionsTest, NumbersKeepTheirPointUnderADecimalCommaLocale) {
    test::ScopedCommaLocale comma;
    if (!comma.Ok())
        GTEST_SKIP() << "no de_DE locale can be had";
    CaptureOptions o;
    o.windowUm = 0.125;
    o.windowSec = 1.5;
    Store store;
    WriteCaptureOptions(o, [&](const std::string& e, const std::string& v) { store[e] = v; });
    EXPECT_EQ(store["WindowUm"], "0.125");
    EXPECT_EQ(store["WindowSec"], "1.5");
    EXPECT_EQ(ReadFrom(store), o);
    EXPECT_EQ(ParseOptionNumber("0.05"), 0.05);
    EXPECT_FALSE(ParseOptionNumber("0,05"));
}

// ---- the settling rule

Values At(float h, float v = 0, float y = 0, float p = 0) {
    return {h, v, y, p};
}

class SettleTest : public ::testing::Test {
  protected:
    // Readings every 125 ms from `start`, query times start, start+125, ...
    void Feed(std::int64_t start, const std::vector<Values>& readings) {
        // Reading i is stamped start + 125 * i. Eight readings therefore span 875 ms, and a ninth
        // lands exactly one default dwell after the first.
        std::int64_t t = start;
        for (const Values& v : readings) {
            m_cap.AddReading(t, v);
            t += 125;
        }
    }
    CSettleCapture m_cap;  // default options: H and V watched, 0.05 um, 1000 ms
};

TEST_F(SettleTest, WaitsAWholeDwellAfterArmingThenTakesTheMean) {
    m_cap.Arm(1000);
    // An answer to a query sent before the press is not this point's.
    m_cap.AddReading(990, At(50.0f));
    Feed(1000, {At(1.00f, 2.00f), At(1.02f, 2.01f), At(0.98f, 1.99f), At(1.01f, 2.03f),
                At(0.99f, 2.00f), At(1.00f, 1.98f), At(1.03f, 2.02f), At(0.97f, 2.00f)});
    SettleState s = m_cap.Evaluate(1900);
    EXPECT_EQ(s.wait, SettleState::Wait::Dwell);
    // Armed at 1000 with a dwell of 1000 ms, the wait ends at 2000, which is 100 ms after 1900.
    EXPECT_EQ(s.remainingMs, 100);
    EXPECT_FALSE(s.result);

    s = m_cap.Evaluate(2000);
    ASSERT_EQ(s.wait, SettleState::Wait::Settled);
    ASSERT_TRUE(s.result);
    // 1000 ms back from 2000: the reading of 1000 has left the dwell.
    EXPECT_EQ(s.result->count, 7);
    // The readings of 1125 to 1875. Neither the first 1.00 nor the 50.0 from before arming may
    // take part.
    const float h[] = {1.02f, 0.98f, 1.01f, 0.99f, 1.00f, 1.03f, 0.97f};
    double sum = 0, sq = 0;
    for (float x : h)
        sum += x;
    const double mean = sum / 7;
    for (float x : h)
        sq += (x - mean) * (x - mean);
    EXPECT_EQ(s.result->values[kHorizontal], static_cast<float>(mean));
    // The spread is the sample standard deviation: seven readings, divided by six.
    EXPECT_DOUBLE_EQ(s.result->stddev[kHorizontal], std::sqrt(sq / 6));
    EXPECT_EQ(s.result->values[kYawing], 0.0f);
}

TEST_F(SettleTest, ASwingInTheDwellKeepsItWaitingUntilItHasPassed) {
    m_cap.Arm(0);
    // A swing of 0.5 um decaying to the settled 10.00, then steady.
    Feed(0, {At(10.50f), At(9.60f), At(10.30f), At(9.80f), At(10.10f), At(9.97f), At(10.01f),
             At(10.00f), At(10.00f), At(10.02f), At(9.99f), At(10.00f), At(10.01f), At(10.00f),
             At(10.00f), At(10.00f)});
    // The 9.60 read at 125 is still within the dwell, far more than 0.05 from the mean. Vertical
    // stays at 0 throughout, so only Horizontal is reported outside.
    SettleState s = m_cap.Evaluate(1000);
    EXPECT_EQ(s.wait, SettleState::Wait::Unsettled);
    EXPECT_TRUE(s.outside[kHorizontal]);
    EXPECT_FALSE(s.outside[kVertical]);
    // At 1600 the dwell holds the readings from 625 on: 10.10 leaves at 1500.
    s = m_cap.Evaluate(1500);
    // From 625 on the mean is 10.00 and the farthest reading is 9.97, a deviation of 0.03 against
    // a window of 0.05.
    EXPECT_EQ(s.wait, SettleState::Wait::Settled);
    ASSERT_TRUE(s.result);
    EXPECT_NEAR(s.result->values[kHorizontal], 10.0, 0.05);
}

TEST_F(SettleTest, DeviationOfExactlyTheWindowIsInside) {
    m_cap.Arm(0);
    // At 1000 the dwell holds the readings of 125 .. 1000: four of each, mean 1.05.
    Feed(0, {At(1.00f), At(1.10f), At(1.00f), At(1.10f), At(1.00f), At(1.10f), At(1.00f), At(1.10f),
             At(1.00f)});
    // 1.10f is slightly above 1.10, so its deviation comes out near 0.050000012 and a bare
    // comparison with 0.05 would reject it; the rule has to allow for float rounding. The reading
    // of 0 must also be gone: with it the mean would be 1.044 and 1.10 would lie 0.056 away.
    EXPECT_EQ(m_cap.Evaluate(1000).wait, SettleState::Wait::Settled);
    CSettleCapture tight(CaptureOptions{.windowUm = 0.04});
    tight.Arm(0);
    for (int i = 0; i < 9; ++i)
        tight.AddReading(i * 125, At(i % 2 ? 1.10f : 1.00f));
    EXPECT_EQ(tight.Evaluate(1000).wait, SettleState::Wait::Unsettled);
}

TEST_F(SettleTest, UnwatchedChannelsAndTheirOwnWindows) {
    // Yawing swings but only H and V are watched; then Yawing watched alone
    // with its window in seconds.
    std::vector<Values> r;
    for (int i = 0; i < 8; ++i)
        r.push_back(At(3.0f, 4.0f, i % 2 ? 5.0f : 5.3f, 0.0f));
    m_cap.Arm(0);
    Feed(0, r);
    EXPECT_EQ(m_cap.Evaluate(1000).wait, SettleState::Wait::Settled);

    CaptureOptions yaw;
    yaw.watched = {false, false, true, false};
    CSettleCapture c(yaw);
    c.Arm(0);
    for (int i = 0; i < 8; ++i)
        c.AddReading(i * 125, r[static_cast<std::size_t>(i)]);
    EXPECT_EQ(c.Evaluate(1000).wait, SettleState::Wait::Settled);  // +/-0.15 within 0.2 sec
    yaw.windowSec = 0.1;
    // New options apply to the readings already held: the next answer is Unsettled, not a fresh
    // dwell or too few readings.
    c.SetOptions(yaw);
    // Seven readings are in the dwell, four of 5.0 and three of 5.3. Their mean is about 5.13, and
    // 5.3 lies 0.17 from it: inside 0.2 but outside 0.1.
    EXPECT_EQ(c.Evaluate(1000).wait, SettleState::Wait::Unsettled);
}

TEST_F(SettleTest, NeverOnFewerThanThreeReadings) {
    m_cap.Arm(0);
    m_cap.AddReading(700, At(1.0f));
    m_cap.AddReading(900, At(1.0f));
    // The dwell since arming is long over, and the two readings agree perfectly; the count alone
    // holds the point back.
    SettleState s = m_cap.Evaluate(1500);
    EXPECT_EQ(s.wait, SettleState::Wait::TooFew);
    EXPECT_EQ(s.count, 2);
    m_cap.AddReading(1500, At(1.0f));
    s = m_cap.Evaluate(1500);
    EXPECT_EQ(s.wait, SettleState::Wait::Settled);
    EXPECT_EQ(s.result->count, 3);
    EXPECT_EQ(s.result->stddev[kHorizontal], 0.0);
    // Readings older than the dwell have gone: two left, not enough again.
    EXPECT_EQ(m_cap.Evaluate(1701).wait, SettleState::Wait::TooFew);
}

TEST_F(SettleTest, LastReadingWhenNotAveraging) {
    CSettleCapture last(CaptureOptions{.bAverage = false});
    last.Arm(0);
    for (int i = 0; i < 8; ++i)
        last.AddReading(i * 125, At(2.00f + 0.01f * static_cast<float>(i % 3), 7.5f));
    const SettleState s = last.Evaluate(1000);
    ASSERT_TRUE(s.result);
    // 7 % 3 is 1, hence one step of 0.01. The expected value is built with the same float
    // arithmetic, so exact equality holds.
    EXPECT_EQ(s.result->values[kHorizontal], 2.00f + 0.01f);  // i = 7
    // Without averaging only the stored value changes; count and spread still describe the whole
    // dwell.
    EXPECT_EQ(s.result->count, 7);
    EXPECT_GT(s.result->stddev[kHorizontal], 0.0);
}

TEST_F(SettleTest, TakeNowUsesWhatTheDwellHolds) {
    EXPECT_FALSE(m_cap.TakeNow(0));
    m_cap.Arm(0);
    EXPECT_FALSE(m_cap.TakeNow(100));
    m_cap.AddReading(0, At(1.0f));
    m_cap.AddReading(125, At(3.0f));
    // Neither the full dwell nor the three readings that Evaluate insists on are needed here.
    const auto r = m_cap.TakeNow(200);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->count, 2);
    EXPECT_EQ(r->values[kHorizontal], 2.0f);
    // 1 and 3 lie 1 either side of the mean 2: the squares sum to 2, divided by n - 1 = 1.
    EXPECT_DOUBLE_EQ(r->stddev[kHorizontal], std::sqrt(2.0));
    // Not armed: the last dwell of readings, whenever they came.
    m_cap.Disarm();
    m_cap.AddReading(150, At(5.0f));
    // The dwell reaches back to 50, so the readings of 125 and 150 count and that of 0 does not.
    // The one of 125 has survived both the earlier TakeNow and Disarm.
    EXPECT_EQ(m_cap.TakeNow(1050)->count, 2);
}

// A point taken at once is settled only when the rule would have taken it
// then; otherwise it is marked.
TEST_F(SettleTest, TakeNowSaysWhetherTheReadingHadSettled) {
    constexpr std::int64_t kNow = 1000;
    const struct {
        const char* name;
        // Empty means the case never arms.
        std::optional<std::int64_t> armedAt;
        std::vector<Values> readings;  // the last at kNow
        bool settled;
    } cases[] = {
        {"armed, within the first dwell", 100, std::vector<Values>(7, At(1.0f)), false},
        {"armed, swinging", 0, {At(1.0f), At(1.2f), At(1.0f), At(1.2f)}, false},
        {"armed, too few", 0, {At(1.0f), At(1.0f)}, false},
        {"armed, settled", 0, std::vector<Values>(8, At(1.0f)), true},
        {"unarmed, steady dwell", std::nullopt, std::vector<Values>(8, At(1.0f)), true},
        {"unarmed, swinging", std::nullopt, {At(1.0f), At(1.2f), At(1.0f)}, false},
        {"unarmed, too few", std::nullopt, {At(1.0f)}, false},
        {"unwatched channel swings",
         std::nullopt,
         {At(1.0f, 0, 1.0f), At(1.0f, 0, 9.0f), At(1.0f, 0, 1.0f)},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share m_cap and the same stretch of time. Unarmed cases have no Arm to clear
        // the previous readings, which would otherwise be counted as their own.
        m_cap.Reset();
        if (c.armedAt)
            m_cap.Arm(*c.armedAt);
        // Counts back from kNow so that the last reading falls on it: seven readings start at 250,
        // eight at 125. A ninth would start at 0, already outside the dwell, and break the count
        // check below.
        Feed(kNow - 125 * static_cast<std::int64_t>(c.readings.size() - 1), c.readings);
        const auto r = m_cap.TakeNow(kNow);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->count, static_cast<int>(c.readings.size()));
        EXPECT_EQ(r->settled, c.settled);
    }
}

TEST_F(SettleTest, ArmingAgainStartsAFreshDwell) {
    m_cap.Arm(0);
    Feed(0, std::vector<Values>(9, At(1.0f)));
    EXPECT_EQ(m_cap.Evaluate(1000).wait, SettleState::Wait::Settled);
    m_cap.Arm(1000);
    // The reading stamped 1000 came in before this Arm, so it is dropped although its time equals
    // the arming time.
    EXPECT_EQ(m_cap.Evaluate(1000).count, 0);
    // 999 ms after arming, one short of the dwell. With no readings held the answer is still
    // Dwell, so the time is judged before the count.
    EXPECT_EQ(m_cap.Evaluate(1999).wait, SettleState::Wait::Dwell);
}

}  // namespace
}  // namespace lvm5
