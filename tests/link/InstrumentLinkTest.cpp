#include "InstrumentLink.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Lv5Sim.h"
#include "Pty.h"
#include "TestEnv.h"

using lvm5::test::Lv5Sim;
using lvm5::test::PtyPair;
using lvm5::test::ScopedEnv;
using lvm5::test::TempDir;

namespace {

TEST(ParseReplyField, ClassicAtofGrammar) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"+001234", 1234.0},
        {"-001234", -1234.0},
        {"-000000", 0.0},
        {" \t\n\v\f\r+12", 12.0},
        {"", 0.0},
        {"   ", 0.0},
        {"abc", 0.0},
        {"+-1", 0.0},
        {"1d3", 1000.0},
        {"1D-2", 0.01},
        {"2e+2", 200.0},
        {"1.5E1x", 15.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"7dx", 7.0},
        {"12+34", 12.0},
        {"12-34", 12.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.5e1", -5.0},
        {".", 0.0},
        {".e5", 0.0},
        {"-", 0.0},
        {"+", 0.0},
        {"0x1234", 0.0},
        {"inf", 0.0},
        {"-infinity", 0.0},
        {"nan", 0.0},
        {"0.1", 0.1},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"1e999", HUGE_VAL},
        {"1e-999", 0.0},
        {"000000000000000000000000000000000000000000000001.5", 1.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CInstrumentLink::ParseReplyField(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_TRUE(std::signbit(CInstrumentLink::ParseReplyField("-0")));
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
    EXPECT_EQ(CInstrumentLink::ParseReplyField("1.5"), 1.5);
    EXPECT_EQ(CInstrumentLink::ParseReplyField("1,5"), 1.0);
    EXPECT_EQ(CInstrumentLink::ParseReplyField("-.25d1"), -2.5);
}

class LinkOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        env.emplace("LVM5_COM1", pty.SlavePath());
        ASSERT_EQ(link.OpenLink(), 0);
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
    std::optional<ScopedEnv> env;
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
    ASSERT_TRUE(pty.Send("D+000001+000002+000003+000004999"));  // 32 bytes
    EXPECT_EQ(Query(), 0);
    ExpectValues(1.0f, 2.0f, 3.0f, 4999.0f);

    ASSERT_TRUE(pty.Send("D-000009+0"));  // 10 bytes
    EXPECT_EQ(Query(), 1);
    ExpectValues(1.0f, 2.0f, 3.0f, 4999.0f);

    ASSERT_TRUE(pty.Send("D+000005+000006+000007+000008"));  // 29 bytes, the least
    EXPECT_EQ(Query(), 0);
    ExpectValues(5.0f, 6.0f, 7.0f, 8.0f);
}

TEST_F(LinkOnPty, FieldsParseFromTheirOwnOffsets) {
    // Junk in one field neither shifts nor spoils the next.
    ASSERT_TRUE(pty.Send(" 12.5e1  abcdef 0x1234  -.5d1 \r\n"));
    EXPECT_EQ(Query(), 0);
    ExpectValues(125.0f, 0.0f, 0.0f, -5.0f);
    ASSERT_TRUE(pty.Send("D1234567890123456789012345678\r\n"));
    EXPECT_EQ(Query(), 0);
    ExpectValues(1234567890123456789012345678.0f, 890123456789012345678.0f, 56789012345678.0f,
                 2345678.0f);
}

TEST(InstrumentLink, AbsentPortYieldsNoRepliesAndSaysWhy) {
    TempDir dir;
    ScopedEnv env("LVM5_COM1", dir.File("ttyUSB0"));
    CInstrumentLink link;
    EXPECT_EQ(link.OpenLink(), 1);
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

TEST(InstrumentLink, EachQueryReadsTheAnswerToAnEarlierRequest) {
    TempDir dir;
    std::ofstream(dir.File("script")) << "1 1 1 1\n2 2 2 2\n3 3 3 3\n4 4 4 4\n";
    Lv5Sim sim;
    // A slow instrument and long pauses, so the order of events does not hang
    // on the machine's load.
    ASSERT_TRUE(sim.Start({"--delay", "250", "--script", dir.File("script")}));
    ScopedEnv env("LVM5_COM1", sim.SlavePath());
    CInstrumentLink link;
    ASSERT_EQ(link.OpenLink(), 0);

    // Presses of the measurement dialog: query, pause, query.
    const auto kPause = std::chrono::milliseconds(1000);
    float v[4] = {-1, -1, -1, -1};
    EXPECT_EQ(link.QueryValues(&v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ(v[0], -1.0f);
    std::this_thread::sleep_for(kPause);
    EXPECT_EQ(link.QueryValues(&v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(v[0], 1.0f);

    std::this_thread::sleep_for(kPause);  // the operator
    EXPECT_EQ(link.QueryValues(&v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(v[0], 2.0f);
    std::this_thread::sleep_for(kPause);
    EXPECT_EQ(link.QueryValues(&v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(v[0], 3.0f);
    EXPECT_EQ(v[3], 3.0f);
}

TEST(InstrumentLink, InstrumentVanishesAndComesBack) {
    TempDir dir;
    const std::string com1 = dir.File("com1");
    ScopedEnv env("LVM5_COM1", com1);
    std::ofstream(dir.File("script")) << "100 -200 300 -400\n";
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--link", com1, "--delay", "1", "--script", dir.File("script")}));

    CInstrumentLink link;
    ASSERT_EQ(link.OpenLink(), 0);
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
    EXPECT_EQ(link.ReopenLink(), 1);
    EXPECT_FALSE(link.DescribeFailure().empty());

    ASSERT_TRUE(sim.Restart());
    ASSERT_EQ(link.ReopenLink(), 0);
    EXPECT_FALSE(link.IsLost());
    EXPECT_EQ(link.DescribeFailure(), "");
    ASSERT_EQ(QueryUntilReading(link, w), 0);
    EXPECT_EQ(w[1], -200.0f);
    link.CloseLink();
}

}  // namespace
