#include "InstrumentLink.h"
#include "Reading.h"

#include <termios.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Lv5Sim.h"
#include "Pty.h"
#include "TestEnv.h"

using lvm5::test::Lv5Sim;
using lvm5::test::PtyPair;
using lvm5::test::ScopedEnv;
using lvm5::test::TempDir;

namespace {

std::string_view Field(const char* text) {
    return std::string_view(text, CInstrumentLink::kFieldBytes);
}

TEST(ParseReplyField, WholeWellFormedNumbersOnly) {
    struct Case {
        std::string_view field;  // seven bytes
        std::optional<float> value;
    };
    const std::optional<float> none;
    const Case cases[] = {
        // The instrument's own fields and other forms a reply has held.
        {Field("+001234"), 1234.0f},
        {Field("-001234"), -1234.0f},
        {Field("-000000"), 0.0f},
        {Field("0000001"), 1.0f},
        {Field("1234567"), 1234567.0f},
        {Field(" -12.5 "), -12.5f},
        {Field("1.5D2\r\n"), 150.0f},
        {Field("1d3    "), 1000.0f},
        {Field("1D-2   "), 0.01f},
        {Field("\t+1e+02"), 100.0f},
        {Field(".5     "), 0.5f},
        {Field("5.     "), 5.0f},
        {Field("-.5e1  "), -5.0f},
        {Field("  12,, "), 12.0f},
        {Field("7\r\n    "), 7.0f},
        {Field("+1E+38 "), 1e38f},
        // Garbage: no digit, letters, NUL bytes, shifted or cut numbers.
        {Field("XXXXXXX"), none},
        {std::string_view("\0\0\0\0\0\0\0", 7), none},
        {Field("       "), none},
        {Field("+      "), none},
        {Field(".      "), none},
        {Field("+-1    "), none},
        {Field("001234+"), none},
        {Field("12+34  "), none},
        {Field("12-34  "), none},
        {Field("1,5    "), none},
        {Field("1e     "), none},
        {Field("1e+    "), none},
        {Field("7dx    "), none},
        {Field("1.5E1x "), none},
        {Field("0x1234 "), none},
        {Field("inf    "), none},
        {Field("nan    "), none},
        {Field("abcdef "), none},
        {Field("\nD+0012"), none},
        // Not finite as a float.
        {Field("+1E+39 "), none},
        {Field("1e9999 "), none},
    };
    for (const Case& c : cases) {
        const auto got = CInstrumentLink::ParseReplyField(c.field);
        EXPECT_EQ(got, c.value) << '"' << std::string(c.field) << '"';
    }
    EXPECT_TRUE(std::signbit(*CInstrumentLink::ParseReplyField(Field("-000000"))));
    // A parity error arrives as a NUL: wherever it falls, the field is no number.
    for (std::size_t at = 0; at < 7; ++at) {
        std::string f = "+123454";
        f[at] = '\0';
        EXPECT_EQ(CInstrumentLink::ParseReplyField(f), none) << at;
    }
}

TEST(ParseReplyField, IgnoresTheUserLocale) {
    // A locale with a decimal comma, built for the test when none is installed.
    TempDir dir;
    std::optional<ScopedEnv> locpath;
    struct Restore {
        std::string saved = std::setlocale(LC_NUMERIC, nullptr);
        ~Restore() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    } restore;
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 " + dir.File("de_DE.UTF-8") + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0)
            locpath.emplace("LOCPATH", dir.Path());
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            GTEST_SKIP() << "no locale with a decimal comma";
        }
    }
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5) << "the comma locale is not in force";
    EXPECT_EQ(CInstrumentLink::ParseReplyField(Field("1.5    ")), 1.5f);
    EXPECT_EQ(CInstrumentLink::ParseReplyField(Field("-.25d1 ")), -2.5f);
    EXPECT_EQ(CInstrumentLink::ParseReplyField(Field("1,5    ")), std::nullopt);
}

class LinkOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_EQ(link.OpenLink(pty.SlavePath()), 0);
        ASSERT_TRUE(link.IsSetUp());
    }
    int Query() { return link.QueryValues(&v[0], &v[1], &v[2], &v[3]); }
    void ExpectValues(float h, float ve, float y, float p) {
        EXPECT_EQ(v[0], h);
        EXPECT_EQ(v[1], ve);
        EXPECT_EQ(v[2], y);
        EXPECT_EQ(v[3], p);
    }

    PtyPair pty;
    CInstrumentLink link;
    float v[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
};

TEST_F(LinkOnPty, QueryWithNothingWaitingSendsAndLeavesValues) {
    EXPECT_EQ(Query(), 1);
    ExpectValues(-7.0f, -7.0f, -7.0f, -7.0f);
    EXPECT_EQ(pty.Receive(3), "D\r\n");
    EXPECT_EQ(pty.ReceiveAvailable(), "");
}

TEST_F(LinkOnPty, FullReplyYieldsFourReadings) {
    ASSERT_TRUE(pty.Send("X+001234-000567+000000-999999\r\n"));
    EXPECT_EQ(Query(), 0);
    ExpectValues(1234.0f, -567.0f, 0.0f, -999999.0f);
    EXPECT_EQ(pty.Queued(), 0);
}

TEST_F(LinkOnPty, AtMost32BytesAreTakenTheRestBeginsTheNextRead) {
    const std::string first = "D+000001+000002+000003+000004\r\n";
    ASSERT_TRUE(pty.Send(first + "D+000005"));  // 39 bytes
    ASSERT_TRUE(pty.Send("+"));                 // 40
    EXPECT_EQ(Query(), 0);
    ExpectValues(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(std::string(link.Reply(), 32), first + "D");
    EXPECT_EQ(link.Reply()[32], '\0');
    EXPECT_EQ(pty.Queued(), 8);
    // The eight left over are too few for a reading.
    EXPECT_EQ(Query(), 1);
    ExpectValues(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(std::string(link.Reply()), "+000005+");
}

TEST_F(LinkOnPty, ShortReplyNeverBorrowsFromAnEarlierOne) {
    // Bytes past the last field are not part of it.
    ASSERT_TRUE(pty.Send("D+000001+000002+000003+000004999"));  // 32 bytes
    EXPECT_EQ(Query(), 0);
    ExpectValues(1.0f, 2.0f, 3.0f, 4.0f);

    ASSERT_TRUE(pty.Send("D-000009+0"));  // 10 bytes
    EXPECT_EQ(Query(), 1);
    ExpectValues(1.0f, 2.0f, 3.0f, 4.0f);

    ASSERT_TRUE(pty.Send("D+000005+000006+000007+000008"));  // 29 bytes, the least
    EXPECT_EQ(Query(), 0);
    ExpectValues(5.0f, 6.0f, 7.0f, 8.0f);
}

struct ReplyCase {
    std::string name;
    std::string reply;
    int result;
    std::array<float, 4> values;  // when the result is a reading
};

// Garbled replies, and the accepted forms, as the instrument side sends them.
std::vector<ReplyCase> ReplyCases() {
    const std::string good = "D+123454-000567+000089-000012\r\n";
    const std::array<float, 4> goodValues = {123454.0f, -567.0f, 89.0f, -12.0f};
    const std::array<float, 4> none = {};
    std::vector<ReplyCase> cases = {
        {"instrument's own", good, CInstrumentLink::kReading, goodValues},
        {"blank padded",
         "X -12.5 1.5D2\r\n  +7   0000001\r\n",
         CInstrumentLink::kReading,
         {-12.5f, 150.0f, 7.0f, 1.0f}},
        // Each conversion ends with its field, however the next one begins.
        {"fields without separators",
         "D0000001000000200000030000004\r\n",
         CInstrumentLink::kReading,
         {1.0f, 2.0f, 3.0f, 4.0f}},
        {"letters", "D" + std::string(28, 'X'), CInstrumentLink::kUnreadable, none},
        {"31 NUL bytes", std::string(31, '\0'), CInstrumentLink::kUnreadable, none},
        {"sign dropped", "D123454-000567+000089-000012\r\n", CInstrumentLink::kUnreadable, none},
        {"one field blank", "D+123454       +000089-000012\r\n", CInstrumentLink::kUnreadable,
         none},
        {"too large for a float", "D+1E+39-000567+000089-000012\r\n", CInstrumentLink::kUnreadable,
         none},
    };
    // A parity error inside any field; the leading byte and the line end are
    // not part of a field.
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::string r = good;
        r[at] = '\0';
        const bool inField = at >= 1 && at < 29;
        cases.push_back({"parity NUL at " + std::to_string(at), r,
                         inField ? CInstrumentLink::kUnreadable : CInstrumentLink::kReading,
                         inField ? none : goodValues});
    }
    // Replies the instrument sent unasked, read from every offset but the first.
    const std::string stream = good + good + good;
    for (std::size_t cut = 1; cut < good.size(); ++cut)
        cases.push_back({"stream cut at " + std::to_string(cut), stream.substr(cut, 31),
                         CInstrumentLink::kUnreadable, none});
    return cases;
}

TEST_F(LinkOnPty, OnlyWellFormedRepliesAreReadings) {
    for (const ReplyCase& c : ReplyCases()) {
        SCOPED_TRACE(c.name);
        std::fill(std::begin(v), std::end(v), -7.0f);
        ASSERT_TRUE(pty.Send(c.reply));
        EXPECT_EQ(Query(), c.result);
        if (c.result == CInstrumentLink::kReading)
            ExpectValues(c.values[0], c.values[1], c.values[2], c.values[3]);
        else
            ExpectValues(-7.0f, -7.0f, -7.0f, -7.0f);
        // The pure parse agrees with the link.
        float parsed[4] = {};
        EXPECT_EQ(CInstrumentLink::ParseReply(c.reply.data(), c.reply.size(), parsed),
                  c.result == CInstrumentLink::kReading);
        EXPECT_EQ(pty.Queued(), 0);
        pty.Receive(3);
    }
}

TEST_F(LinkOnPty, StrayXoffFromTheLineStopsNoQuery) {
    // A Linux tty opens with output flow control on; set it as a driver may.
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &t), 0);
    t.c_iflag |= IXON;
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &t), 0);
    ASSERT_EQ(link.ReopenLink(pty.SlavePath()), 0);

    ASSERT_TRUE(pty.Send("\x13"));  // XOFF
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        Query();
        EXPECT_EQ(pty.Receive(3, 2000), "D\r\n") << i;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(InstrumentLink, AbsentPortYieldsNoRepliesAndSaysWhy) {
    TempDir dir;
    CInstrumentLink link;
    EXPECT_EQ(link.OpenLink(dir.File("ttyUSB0")), 1);
    EXPECT_FALSE(link.IsOpen());
    const std::string why = link.DescribeFailure();
    EXPECT_NE(why.find(dir.File("ttyUSB0")), std::string::npos) << why;
    EXPECT_NE(why.find("見つかりません"), std::string::npos) << why;
    float v[4] = {1, 2, 3, 4};
    EXPECT_EQ(link.QueryValues(&v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[3], 4.0f);
    link.CloseLink();
    link.CloseLink();
    EXPECT_EQ(link.Port(), nullptr);
}

// Queries until one yields a reading: each sends a request, so replies keep
// coming while the instrument is there.
int QueryUntilReading(CInstrumentLink& link, float* v, int attempts = 250) {
    for (int i = 0; i < attempts; ++i) {
        if (link.QueryValues(&v[0], &v[1], &v[2], &v[3]) == 0)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 1;
}

// Until the instrument's whole reply to the last request waits in the port's
// queue, as the operator's pause between presses lets it; false only when it
// never comes (the bound is for a failure, not part of the check).
bool WaitForReply(CInstrumentLink& link) {
    for (int i = 0; i < 3000; ++i) {
        if (link.Port()->BytesWaiting() >= CInstrumentLink::kMinReplyBytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(InstrumentLink, EachQueryReadsTheAnswerToAnEarlierRequest) {
    TempDir dir;
    std::ofstream(dir.File("script")) << "1 1 1 1\n2 2 2 2\n3 3 3 3\n4 4 4 4\n";
    Lv5Sim sim;
    // A slow instrument: a query that waited for its own answer would be
    // seen at once.
    ASSERT_TRUE(sim.Start({"--delay", "250", "--script", dir.File("script")}));
    CInstrumentLink link;
    ASSERT_EQ(link.OpenLink(sim.SlavePath()), 0);

    // Presses of the measurement dialog: query, pause, query.
    float v[4] = {-1, -1, -1, -1};
    EXPECT_EQ(link.QueryValues(&v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ(v[0], -1.0f);
    for (float expected : {1.0f, 2.0f, 3.0f}) {
        ASSERT_TRUE(WaitForReply(link)) << expected;
        EXPECT_EQ(link.QueryValues(&v[0], &v[1], &v[2], &v[3]), 0) << expected;
        EXPECT_EQ(v[0], expected);
        EXPECT_EQ(v[3], expected);
    }
}

TEST(InstrumentLink, InstrumentVanishesAndComesBack) {
    TempDir dir;
    const std::string com1 = dir.File("com1");
    std::ofstream(dir.File("script")) << "100 -200 300 -400\n";
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--link", com1, "--delay", "1", "--script", dir.File("script")}));

    CInstrumentLink link;
    ASSERT_EQ(link.OpenLink(com1), 0);
    float v[4] = {};
    ASSERT_EQ(QueryUntilReading(link, v), 0);
    EXPECT_EQ(v[0], 100.0f);
    EXPECT_EQ(v[3], -400.0f);

    sim.Kill();
    float w[4] = {9, 9, 9, 9};
    EXPECT_EQ(link.QueryValues(&w[0], &w[1], &w[2], &w[3]), 1);
    EXPECT_TRUE(link.IsLost());
    EXPECT_TRUE(link.TakeLossNotice());
    EXPECT_EQ(link.QueryValues(&w[0], &w[1], &w[2], &w[3]), 1);
    EXPECT_FALSE(link.TakeLossNotice());
    EXPECT_EQ(w[0], 9.0f);
    EXPECT_NE(link.DescribeFailure().find("切れました"), std::string::npos);

    // Gone for good: reopening fails with a reason.
    EXPECT_EQ(link.ReopenLink(com1), 1);
    EXPECT_FALSE(link.DescribeFailure().empty());

    ASSERT_TRUE(sim.Restart());
    ASSERT_EQ(link.ReopenLink(com1), 0);
    EXPECT_FALSE(link.IsLost());
    EXPECT_EQ(link.DescribeFailure(), "");
    ASSERT_EQ(QueryUntilReading(link, w), 0);
    EXPECT_EQ(w[1], -200.0f);
    link.CloseLink();
}

}  // namespace

TEST(Reading, SingleFloatFactorOneRounding) {
    EXPECT_EQ(static_cast<double>(lvm5::ScaleReading(123456.0f)), 1234.5599365234375);
    EXPECT_EQ(lvm5::ScaleReading(1234.0f), 12.34f);
    EXPECT_EQ(lvm5::FormatReading(lvm5::ScaleReading(1234.0f)), " 12.34");
    EXPECT_EQ(lvm5::FormatReading(lvm5::ScaleReading(-1234.0f)), "-12.34");
    EXPECT_EQ(lvm5::FormatReading(lvm5::ScaleReading(-0.0f)), " -0.00");
    EXPECT_EQ(lvm5::FormatReading(0.0f), "  0.00");
}
