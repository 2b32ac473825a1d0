// lvm5 --compare on files from disk, without a display: every format, the
// kinds, and the refusals.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <memory>

#include "AppTestUtil.h"
#include "CompareReport.h"
#include "Comparison.h"
#include "DocFile.h"
#include "Lv5Record.h"
#include "ProgramRun.h"

using namespace lvm5::eval;

namespace {

using Channels = std::array<std::vector<float>, 4>;

// A name that is not in the report gives an empty object, so the lookups that follow yield empty
// arrays and zeros: a missing channel shows up as failed comparisons, not as a crash.
QJsonObject Channel(const QJsonObject& root, const char* name) {
    for (const QJsonValue& c : root["channels"].toArray())
        if (c.toObject()["name"].toString() == QLatin1String(name))
            return c.toObject();
    return {};
}

std::vector<double> Numbers(const QJsonValue& array) {
    std::vector<double> v;
    for (const QJsonValue& x : array.toArray())
        v.push_back(x.isNull() ? -12345.0 : x.toDouble());
    return v;
}

// Readings of 6 points: a shape with an offset and a tilt of the run's own;
// reversed when measured backward.
Channels RunReadings(double offset, double tilt, double wobble, bool backward) {
    // The readings are built in forward order and turned round last, so the wobble belongs to
    // point 2 of the track whichever way the run went. With offset 12, tilt 0.75 and wobble -0.25,
    // point 2 is -0.5 + 12 + 1.5 - 0.25 = 12.75, and a backward run stores it at index 3.
    const float shape[] = {0, 1.5f, -0.5f, 2, 0.25f, 1};
    const float angles[] = {2, -1, 3, 0.5f, -2, 1};
    Channels ch;
    for (std::size_t k = 0; k < 6; ++k) {
        const double x = static_cast<double>(k);
        ch[0].push_back(static_cast<float>(shape[k] + offset + tilt * x + (k == 2 ? wobble : 0)));
        ch[1].push_back(static_cast<float>(-shape[k] + offset));
        // The angles take a hundredth of the offset. The fourth channel takes none and is the same
        // in each run, apart from the order of a backward one.
        ch[2].push_back(angles[k] + static_cast<float>(offset / 100));
        ch[3].push_back(angles[5 - k]);
    }
    if (backward)
        for (auto& c : ch)
            std::reverse(c.begin(), c.end());
    return ch;
}

}  // namespace

// Expected reads the same files the program is given and calls the library directly, so the tests
// can hold the printed figures against computed ones. It leaves the step at RunInput's default,
// and the x positions compared below agree only while that default matches the program's 100 mm.
class CompareBatchTest : public AppTest {
  protected:
    // The comparison the program makes of these files, in process.
    Comparison Expected(CompareKind kind, const std::vector<std::pair<std::string, bool>>& files,
                        bool swap = false) {
        // The documents of an earlier call go here. Those read below live on in the fixture after
        // the return, until the next call or the end of the test.
        m_docs.clear();
        std::vector<RunInput> runs;
        for (const auto& [path, backward] : files) {
            // Each document has its own allocation, so it stays where it is when the vector grows.
            m_docs.push_back(std::make_unique<CLvm5Doc>());
            // EXPECT, not ASSERT: googletest's ASSERT macros return without a value and cannot
            // stand in a function that returns one.
            EXPECT_TRUE(ReadDocumentFile(*m_docs.back(), path).ok) << path;
            RunInput r;
            // The full path is the name, as in the program's own output. The CSV and text reports
            // are compared whole, so a shortened name here could make them differ.
            r.name = path;
            r.backward = backward;
            r.points = m_docs.back()->m_nDataCount;
            for (std::size_t c = 0; c < 4; ++c)
                r.channels[c] = ChannelReadings(*m_docs.back(), c);
            runs.push_back(r);
        }
        return Compare(kind, runs, swap);
    }
    std::vector<std::unique_ptr<CLvm5Doc>> m_docs;
};

TEST_F(CompareBatchTest, ThreeRunsInEveryFormat) {
    // The three wobbles 0, 0.5 and -0.25 span 0.75 at point 2. That is the range expected there,
    // with 0 at point 3, and both hold only if the line taken out of each run does not move with
    // the wobble, as a line through the two end points does not.
    const std::string a = MakeReadingsFile("a.lv5", RunReadings(5, 0.25, 0, false));
    const std::string b = MakeReadingsFile("b.lv5", RunReadings(-3, -0.5, 0.5, false));
    const std::string c = MakeReadingsFile("c.lv5", RunReadings(12, 0.75, -0.25, true));
    const QString qa = QString::fromStdString(a), qb = QString::fromStdString(b),
                  qc = QString::fromStdString(c);
    // The order is that of the command line, a, c, b, since the runs are compared by position.
    // There --backward marks the one file after it: c is backward and b, which follows, is forward
    // again.
    const Comparison want = Expected(CompareKind::Repeat, {{a, false}, {c, true}, {b, false}});

    const ProgramRun json = RunProgram({"--compare", qa, "--backward", qc, qb, "--format", "json"},
                                       m_dir.path(), false);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "");
    const QJsonObject root = ParseJsonObject(json.out);
    // No --kind was given, so this is the default.
    EXPECT_EQ(root["kind"].toString(), "repeat");
    EXPECT_EQ(root["points"].toInt(), 6);
    EXPECT_EQ(root["step_mm"].toDouble(), 100.0);
    const QJsonArray runs = root["runs"].toArray();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[1].toObject()["file"].toString(), qc);
    EXPECT_EQ(runs[1].toObject()["direction"].toString(), "backward");
    EXPECT_EQ(runs[2].toObject()["direction"].toString(), "forward");
    const QJsonObject h = Channel(root, "Horizontal");
    const ChannelComparison& wh = want.channels[0];
    // Shortest round-trip numbers: the very doubles computed.
    EXPECT_EQ(Numbers(h["x_mm"]), wh.x);
    EXPECT_EQ(Numbers(h["mean_um"]), wh.mean);
    EXPECT_EQ(Numbers(h["stddev_um"]), wh.stddev);
    EXPECT_EQ(Numbers(h["range_um"]), wh.range);
    EXPECT_EQ(Numbers(h["forward_mean_um"]), wh.forwardMean);
    EXPECT_EQ(Numbers(h["backward_mean_um"]), wh.backwardMean);
    EXPECT_EQ(Numbers(h["reversal_um"]), wh.reversal);
    // The offsets and tilts are gone: the wobble at point 2 is all that differs.
    EXPECT_NEAR(h["range_um"].toArray()[2].toDouble(), 0.75, 1e-6);
    EXPECT_NEAR(h["range_um"].toArray()[3].toDouble(), 0.0, 1e-6);
    // The methods are held by index: 0 is the end-point line, 1 least squares, 2 the minimum zone.
    // The JSON names them, so these three checks also tie each name to its index. Run 1 is c, the
    // backward one.
    EXPECT_EQ(h["runs"].toArray()[1].toObject()["error_um"].toObject()["minimum_zone"].toDouble(),
              wh.runResults[1].methods[2].error);
    EXPECT_EQ(h["error_stddev_um"].toObject()["end_point"].toDouble(), wh.errorStd[0]);
    EXPECT_EQ(h["mean_profile"].toObject()["least_squares"].toObject()["error_um"].toDouble(),
              wh.meanResult.methods[1].error);
    EXPECT_EQ(Channel(root, "Yawing")["x_mm"].toArray().size(), 7) << "6 angles, 7 heights";
    EXPECT_EQ(Numbers(Channel(root, "Pitching")["mean_um"]), want.channels[3].mean);

    const ProgramRun csv =
        RunProgram({"--compare", qa, "--backward", qc, qb, "--format", "csv"}, m_dir.path(), false);
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, FormatCompareCsv(want));
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the header. The last columns are one for each run, numbered from 1 in command-line
    // order.
    EXPECT_EQ(csv.out.rfind("channel,x_mm,mean_um,stddev_um,range_um,forward_mean_um,"
                            "backward_mean_um,reversal_um,run1_um,run2_um,run3_um\n",
                            0),
              0u)
        << csv.out;
    // One header line, six rows for each of the two displacement channels and seven for each of
    // the two angle channels: 27 lines, the last one ended too.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1 + 6 + 6 + 7 + 7);
    EXPECT_EQ(csv.out.find('\r'), std::string::npos);

    const ProgramRun text =
        RunProgram({"--compare", qa, "--backward", qc, qb}, m_dir.path(), false);
    ASSERT_EQ(text.status, 0) << text.err;
    // This would hold even if the formatter itself left something out, as both sides come from it.
    // The parts looked for below pin down what the text must say.
    EXPECT_EQ(text.out, FormatCompareText(want));
    for (const char* part : {"繰り返し測定", "後退", "標準偏差", "反転値", "c.lv5", "n − 1"})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
}

TEST_F(CompareBatchTest, ReversalsFromDisk) {
    // A level turned and walked back: -s + z from the far end.
    const std::vector<float> s = {4, -2, 6.5f, 1, -3}, zero(5, 2.5f);
    Channels fwd, back;
    // Half the difference of the two runs at a point is the slope and half the sum is the zero
    // offset. At point 0 the forward run reads 4 + 2.5 = 6.5 and the backward one, stored last, -4
    // + 2.5 = -1.5, which gives 4 and 2.5. These values are exact in binary, so the checks below
    // can ask for equality.
    for (std::size_t k = 0; k < 5; ++k) {
        fwd[0].push_back(0);
        fwd[1].push_back(0);
        fwd[2].push_back(s[k] + 2.5f);
        fwd[3].push_back(0);
        back[0].push_back(0);
        back[1].push_back(0);
        back[2].push_back(-s[4 - k] + 2.5f);
        back[3].push_back(0);
    }
    const QString f = QString::fromStdString(MakeReadingsFile("f.lv5", fwd));
    const QString b = QString::fromStdString(MakeReadingsFile("b.lv5", back));
    // The backward file comes first on purpose of the check: the mark, not the position, decides
    // which run is which. Taken by position, the slopes would come out with the wrong sign or
    // order.
    const ProgramRun level = RunProgram({"--compare", "--backward", b, f, "--kind",
                                         "level-reversal", "--step", "50", "--format", "json"},
                                        m_dir.path(), false);
    ASSERT_EQ(level.status, 0) << level.err;
    const QJsonObject root = ParseJsonObject(level.out);
    EXPECT_EQ(root["kind"].toString(), "level-reversal");
    EXPECT_EQ(root["step_mm"].toDouble(), 50.0);
    const QJsonObject yaw = Channel(root, "Yawing");
    const QJsonObject l = yaw["level_reversal"].toObject();
    EXPECT_EQ(Numbers(l["slope_sec"]), std::vector<double>(s.begin(), s.end()));
    EXPECT_EQ(Numbers(l["offset_sec"]), std::vector<double>(zero.begin(), zero.end()));
    EXPECT_EQ(l["offset_mean_sec"].toDouble(), 2.5);
    EXPECT_TRUE(l["note"].toString().contains("傾き"));
    EXPECT_EQ(yaw["separated"].toArray()[0].toObject()["key"].toString(), "heights");
    // A level reversal applies to angles. A displacement channel carries an error entry in its
    // place, and the command still ends with status 0.
    EXPECT_TRUE(Channel(root, "Horizontal").contains("error"));
    const ProgramRun levelText = RunProgram(
        {"--compare", f, "--backward", b, "--kind", "level-reversal"}, m_dir.path(), false);
    ASSERT_EQ(levelText.status, 0) << levelText.err;
    for (const char* part : {"零点の偏り", "2.5000 秒", kTextZeroOffsetNote, "um/m"})
        EXPECT_NE(levelText.out.find(part), std::string::npos) << part << "\n" << levelText.out;

    // A straightedge turned over: the sum and the difference, roles swapped on asking.
    Channels one, two;
    // Both profiles begin and end at 0, so taking out a line through the ends leaves them as they
    // are. At point 3 the first run reads -1 + 3 = 2 and the second, stored at index 1, -1 - 3 =
    // -4: half the sum is -1, the edge, and half the difference is 3, the slide.
    const float edge[] = {0, 1, 0.5f, -1, 0}, slide[] = {0, -2, 1, 3, 0};
    for (std::size_t k = 0; k < 5; ++k) {
        for (std::size_t c : {2, 3}) {
            one[c].push_back(0);
            two[c].push_back(0);
        }
        one[0].push_back(edge[k] + slide[k]);
        two[0].push_back(edge[4 - k] - slide[4 - k]);
        // The copies are made anew on each pass, and the one after the last point is complete.
        // Vertical, the channel read below, is this copy.
        one[1] = one[0];
        two[1] = two[0];
    }
    const QString m1 = QString::fromStdString(MakeReadingsFile("m1.lv5", one));
    const QString m2 = QString::fromStdString(MakeReadingsFile("m2.lv5", two));
    for (const bool swap : {false, true}) {
        QStringList args = {"--compare", m1,    "--backward", m2, "--kind", "straightedge-reversal",
                            "--format",  "json"};
        if (swap)
            args << "--swap-roles";
        const ProgramRun r = RunProgram(args, m_dir.path(), false);
        ASSERT_EQ(r.status, 0) << r.err;
        const QJsonArray sep = Channel(ParseJsonObject(r.out), "Vertical")["separated"].toArray();
        ASSERT_EQ(sep.size(), 2);
        // The half sum first, named for what was turned over.
        const QJsonObject sum = sep[0].toObject(), difference = sep[1].toObject();
        EXPECT_EQ(sum["key"].toString(), swap ? "slideway" : "straightedge");
        EXPECT_EQ(difference["key"].toString(), swap ? "straightedge" : "slideway");
        // Swapping the roles changes the names alone. The half sum and the half difference keep
        // their places and their numbers.
        EXPECT_EQ(Numbers(sum["profile_um"]), (std::vector<double>{0, 1, 0.5, -1, 0}));
        EXPECT_EQ(Numbers(difference["profile_um"]), (std::vector<double>{0, -2, 1, 3, 0}));
        EXPECT_EQ(ParseJsonObject(r.out)["swap_roles"].toBool(), swap);
    }
}

// The step length: --step, else the one each file's record keeps, else the
// setting; files whose records differ are refused.
TEST_F(CompareBatchTest, StepFromTheSwitchTheRecordOrTheSetting) {
    // The file is written, read back, given a record that holds the step and written again under
    // the same path, so its readings stay those of MakeFile.
    auto withRecordStep = [&](const std::string& name, double step) {
        const std::string path = MakeFile(name, 4);
        CLvm5Doc doc;
        EXPECT_TRUE(ReadDocumentFile(doc, path).ok);
        // The record has to be there before its step can be set through the arrow.
        doc.m_record = lvm5::Lv5Record{};
        doc.m_record->stepMm = step;
        EXPECT_TRUE(WriteDocumentFile(doc, path).ok);
        return QString::fromStdString(path);
    };
    const QString a = withRecordStep("a.lv5", 25), b = withRecordStep("b.lv5", 25),
                  c = withRecordStep("c.lv5", 40);
    const QString plain = QString::fromStdString(MakeFile("plain.lv5", 4));
    // The step is taken from the JSON report, so it is the one the comparison was printed with,
    // whichever source it came from.
    auto stepOf = [&](const QStringList& args) {
        const ProgramRun r =
            RunProgram(QStringList{"--compare", "--format", "json"} + args, m_dir.path(), false);
        EXPECT_EQ(r.status, 0) << r.err;
        return ParseJsonObject(r.out)["step_mm"].toDouble();
    };
    // 25 and not the setting's 100: the records come before the setting.
    EXPECT_EQ(stepOf({a, b}), 25.0);
    // The records say 25 and 40, which is refused further down without the switch. With --step
    // they no longer have to agree.
    EXPECT_EQ(stepOf({a, c, "--step", "12.5"}), 12.5);
    // The same file given twice counts as two runs.
    EXPECT_EQ(stepOf({plain, plain}), 100.0);
    const ProgramRun mixed = RunProgram({"--compare", a, c}, m_dir.path(), false);
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.out, "");
    for (const char* part : {"c.lv5", "40 mm", "25 mm"})
        EXPECT_NE(mixed.err.find(part), std::string::npos) << part << ": " << mixed.err;
}

TEST_F(CompareBatchTest, RefusalsSayWhyAndPrintNothing) {
    const QString a = QString::fromStdString(MakeFile("a.lv5", 4));
    const QString b = QString::fromStdString(MakeFile("b.lv5", 4));
    const QString five = QString::fromStdString(MakeFile("five.lv5", 5));
    const QString damaged = m_dir.path() + "/damaged.lv5";
    {
        // The inner block closes the file, which puts its bytes on disk before the program is
        // started on it.
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(48 + 10, '\x01'));
    }
    const QString missing = m_dir.path() + "/missing.lv5";
    // Each case gives the arguments and the pieces of text that must all appear in the error
    // output. Those with --backward last, or followed by another --backward, leave the switch
    // without a file to mark; the one with both files marked must be told its counts, 0 forward
    // and 2 backward.
    const struct {
        QStringList args;
        std::vector<std::string> says;
    } cases[] = {
        {{"--compare", a}, {kTextTooFewRuns}},
        {{"--compare"}, {kTextTooFewRuns}},
        {{"--compare", a, five}, {"five.lv5", "(5)", "(4)", "測定点数"}},
        {{"--compare", a, b, "--kind", "level-reversal"}, {kTextReversalRuns}},
        {{"--compare", "--backward", a, "--backward", b, "--kind", "straightedge-reversal"},
         {"前進 0、後退 2"}},
        {{"--compare", a, missing}, {"missing.lv5"}},
        {{"--compare", damaged, a}, {"damaged.lv5", "予期しないﾌｧｲﾙ形式です。"}},
        {{"--compare", a, m_dir.path()}, {m_dir.path().toStdString()}},
        {{"--compare", a, b, "--step", "0"}, {"ステップ長"}},
        {{"--compare", a, b, "--step"}, {"ステップ長"}},
        {{"--compare", a, b, "--kind", "twice"}, {"twice", "repeat"}},
        {{"--compare", a, b, "--format", "xml"}, {"xml"}},
        {{"--compare", a, b, "--backward"}, {"--backward"}},
        {{"--compare", a, "--backward", "--backward", b}, {"--backward"}},
        {{"--compare", a, b, "-x"}, {"-x"}},
    };
    // The checks do not stop the loop, and each carries the joined arguments, so one run of the
    // test names all the cases that fail.
    for (const auto& c : cases) {
        const ProgramRun r = RunProgram(c.args, m_dir.path(), false);
        const std::string args = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        for (const std::string& part : c.says)
            EXPECT_NE(r.err.find(part), std::string::npos) << args << ": " << r.err;
    }
}
