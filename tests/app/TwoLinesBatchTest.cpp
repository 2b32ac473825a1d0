// lvm5 --squareness and --parallelism on files from disk, without a display:
// both formats, the options, and the refusals.
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "AppTestUtil.h"
#include "DocFile.h"
#include "ProgramRun.h"
#include "TwoLines.h"
#include "TwoLinesReport.h"

using namespace lvm5::eval;

namespace {}  // namespace

// Each test runs the program as a subprocess on files written by SetUp() and compares its output
// with Expected(), which evaluates the same files in process. Both sides use the same library, so
// figures are compared exactly; a few hand-worked values check the library's own result.
class TwoLinesBatchTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // Horizontal 0.8 um per 100 mm (8 um/m), Vertical -1.8 (-18 um/m) and the other way.
        const std::vector<float> zero(11, 0.0f);
        // The first set of readings is channel 0, Horizontal, and the second channel 1, Vertical.
        // Horizontal thus rises 0.8 per step here and falls 1.8 per step in y.lv5; Vertical rises
        // 0.5 and 1.2.
        m_axis1 = MakeReadingsFile(
            "x.lv5", {SlopedReadings(11, 0.8f, 2), SlopedReadings(11, 0.5f, 0), zero, zero});
        m_axis2 = MakeReadingsFile(
            "y.lv5", {SlopedReadings(11, -1.8f, -4), SlopedReadings(11, 1.2f, 3), zero, zero});
        // Six points make five steps, half the length of the eleven-point files, so the two lines
        // of the parallelism test differ in length.
        m_short =
            MakeReadingsFile("short.lv5", {SlopedReadings(6, 1.2f, 1), SlopedReadings(6, 0.1f, 0),
                                           SlopedReadings(6, 0, 0), SlopedReadings(6, 0, 0)});
    }
    // The evaluation the program makes of two files, in process.
    TwoLineOutcome Expected(TwoLineKind kind, const std::string& a, const std::string& b,
                            std::size_t channel, Method method, double e, double step1 = 100,
                            double step2 = 100) {
        // EXPECT and not ASSERT, since a GoogleTest ASSERT can return only from a void function.
        // After a failed read the evaluation still runs and the comparison in the caller is likely
        // to fail as well.
        EXPECT_TRUE(ReadDocumentFile(m_docs[0], a).ok);
        EXPECT_TRUE(ReadDocumentFile(m_docs[1], b).ok);
        // The default step of 100 mm is what the program uses when no step option is given, so
        // callers leave it out in the same cases.
        const LineInput l1{a, step1, m_docs[0].m_nDataCount, ChannelReadings(m_docs[0], channel)};
        const LineInput l2{b, step2, m_docs[1].m_nDataCount, ChannelReadings(m_docs[1], channel)};
        return EvaluateTwoLines(kind, channel, method, l1, l2, e);
    }
    std::string m_axis1, m_axis2, m_short;
    // Filled anew by each call of Expected().
    CLvm5Doc m_docs[2];
};

TEST_F(TwoLinesBatchTest, SquarenessInBothFormats) {
    const QString a = QString::fromStdString(m_axis1), b = QString::fromStdString(m_axis2);
    // No --channel and no --step options: the checks below expect Horizontal and 100 mm.
    const ProgramRun json = RunProgram({"--squareness", a, b, "--square-error", "1.5", "--format",
                                        "json", "--method", "end-point"},
                                       m_dir.path(), false);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "");
    const QJsonObject o = ParseJsonObject(json.out);
    // QJsonObject returns its keys sorted, so the list is alphabetical. It is compared whole: a
    // key added to the output fails here until it is listed.
    EXPECT_EQ(o.keys(), (QStringList{"channel", "convention", "kind", "method", "square_error_sec",
                                     "squareness_sec", "theta1_sec", "theta2_sec"}));
    EXPECT_EQ(o["kind"].toString(), "squareness");
    EXPECT_EQ(o["channel"].toString(), "Horizontal");
    EXPECT_EQ(o["method"].toString(), "end-point");
    EXPECT_TRUE(o["convention"].toString().contains("90°"));
    const TwoLineResult want =
        Expected(TwoLineKind::Squareness, m_axis1, m_axis2, 0, Method::EndPoint, 1.5).result;
    // Exact equality of doubles: the JSON has to carry enough digits to give back the same value.
    EXPECT_EQ(o["theta1_sec"].toDouble(), want.theta1Sec);
    EXPECT_EQ(o["theta2_sec"].toDouble(), want.theta2Sec);
    EXPECT_EQ(o["square_error_sec"].toDouble(), 1.5);
    EXPECT_EQ(o["squareness_sec"].toDouble(), want.squarenessSec);
    // 8 um/m is 0.000008 rad; times 206265 seconds of arc per radian that is 1.6501. Likewise -18
    // um/m gives -3.7128.
    EXPECT_NEAR(want.theta1Sec, 1.6501, 1e-4);  // 8 um/m, end points on the line
    EXPECT_NEAR(want.theta2Sec, -3.7128, 1e-4);

    // Vertical, the default least squares, other steps; and the text for a person.
    const ProgramRun text = RunProgram(
        {"--squareness", a, b, "--channel", "Vertical", "--step1", "50", "--step2", "200"},
        m_dir.path(), false);
    ASSERT_EQ(text.status, 0) << text.err;
    // Mirrors the command line: channel 1 is Vertical, least squares and a square error of 0 are
    // the defaults, and the steps are 50 and 200.
    const TwoLineResult v =
        Expected(TwoLineKind::Squareness, m_axis1, m_axis2, 1, Method::LeastSquares, 0, 50, 200)
            .result;
    // Both sides come from the same formatter, so equality alone would not notice a word lost from
    // it. The loop after it looks for the words themselves.
    EXPECT_EQ(text.out, FormatTwoLinesText(v, m_axis1, m_axis2));
    for (const char* part : {"直角度", "軸 2", "最小二乗法", "Vertical", "50.0000 mm", "規約"})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
}

TEST_F(TwoLinesBatchTest, ParallelismInBothFormats) {
    const QString a = QString::fromStdString(m_axis1), s = QString::fromStdString(m_short);
    const ProgramRun json =
        RunProgram({"--parallelism", a, s, "--method", "minimum-zone", "--format", "json"},
                   m_dir.path(), false);
    ASSERT_EQ(json.status, 0) << json.err;
    const QJsonObject o = ParseJsonObject(json.out);
    EXPECT_EQ(o.keys(),
              (QStringList{"channel", "convention", "deviation_um", "kind", "length_mm", "method",
                           "parallelism_sec", "parallelism_um_per_m", "theta1_sec", "theta2_sec"}));
    // The first line has 11 points and the second 6, both at 100 mm.
    const TwoLineResult want =
        Expected(TwoLineKind::Parallelism, m_axis1, m_short, 0, Method::MinimumZone, 0).result;
    EXPECT_EQ(o["parallelism_sec"].toDouble(), want.parallelismSec);
    EXPECT_EQ(o["parallelism_um_per_m"].toDouble(), want.parallelismUmPerM);
    EXPECT_EQ(o["deviation_um"].toDouble(), want.deviationUm);
    // Five steps of 100 mm, against 1000 mm for the first line.
    EXPECT_EQ(o["length_mm"].toDouble(), 500.0) << "the shorter line's length";
    // The tolerance leaves room for the float readings and the fitted line; the exact check
    // against the program's figure is above.
    EXPECT_NEAR(want.parallelismUmPerM, 4.0, 0.1);  // 12 um/m against 8 um/m

    const ProgramRun text = RunProgram({"--parallelism", a, s}, m_dir.path(), false);
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* part : {"平行度", "線 1", "um/m", "共通の長さ", "500.0000"})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
}

TEST_F(TwoLinesBatchTest, RefusalsSayWhyAndPrintNothing) {
    const QString a = QString::fromStdString(m_axis1), b = QString::fromStdString(m_axis2);
    // A single point, too few for a line.
    const QString one = QString::fromStdString(MakeFile("one.lv5", 1));
    const QString nan = QString::fromStdString(MakeEvaluationFile("nan.lv5"));  // Vertical NaN
    const QString missing = m_dir.path() + "/missing.lv5";
    // Each row is a command line and the fragments its error text must contain: the option or file
    // at fault, and in many rows the value that was given or the values allowed. The rows cover a
    // wrong number of files, unusable data, bad option values and options that do not go with the
    // chosen kind.
    const struct {
        QStringList args;
        std::vector<std::string> says;
    } cases[] = {
        {{"--squareness", a}, {"2 つ"}},
        {{"--parallelism", a, b, b}, {"2 つ"}},
        {{"--squareness", a, missing}, {"missing.lv5"}},
        {{"--squareness", a, one}, {"one.lv5", kTextTooFewPoints}},
        {{"--squareness", nan, a, "--channel", "Vertical"}, {"nan.lv5", kTextNotFinite}},
        {{"--squareness", a, b, "--channel", "Yawing"}, {"Horizontal", "Yawing"}},
        {{"--squareness", a, b, "--method", "best"}, {"least-squares", "best"}},
        {{"--squareness", a, b, "--step1", "0"}, {"ステップ長"}},
        {{"--squareness", a, b, "--step2", "-1"}, {"ステップ長", "-1"}},
        {{"--squareness", a, b, "--step2"}, {"ステップ長"}},
        {{"--squareness", a, b, "--square-error", "abc"}, {"直角定規", "abc"}},
        {{"--squareness", a, b, "--square-error", "inf"}, {"直角定規"}},
        {{"--parallelism", a, b, "--square-error", "1"}, {"--square-error"}},
        {{"--squareness", a, b, "--format", "csv"}, {"text, json"}},
        {{"--squareness", a, b, "--parallelism"}, {"--parallelism"}},
        {{"--squareness", a, b, "--kind", "repeat"}, {"--kind"}},
    };
    for (const auto& c : cases) {
        const ProgramRun r = RunProgram(c.args, m_dir.path(), false);
        const std::string args = c.args.join(' ').toStdString();
        // RunProgram gives -1 for a crash or a timeout, so 1 shows that the program itself
        // refused.
        EXPECT_EQ(r.status, 1) << args;
        // Standard output stays empty, so a script reading it never takes part of a result for a
        // whole one.
        EXPECT_EQ(r.out, "") << args;
        for (const std::string& part : c.says)
            EXPECT_NE(r.err.find(part), std::string::npos) << args << ": " << r.err;
    }
}
