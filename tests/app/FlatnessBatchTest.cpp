// lvm5 --flatness on job files from disk, without a display: every format,
// the closure limit from the settings, and the refusals.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AppTestUtil.h"
#include "Flatness.h"
#include "FlatnessTestData.h"
#include "JobFile.h"
#include "ProgramRun.h"

using namespace lvm5::flat;

namespace {

// A parse error is recorded but does not stop the test. The object is then empty, and a missing
// key reads as "", 0 or an empty array, so the checks after it fail without crashing.
QJsonObject ParseJson(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// A value that is not an array gives an empty vector, and an element that is not a number gives 0.
// A wrong shape therefore shows up as a mismatch in the caller's comparison.
std::vector<double> Numbers(const QJsonValue& array) {
    std::vector<double> v;
    for (const QJsonValue& x : array.toArray())
        v.push_back(x.toDouble());
    return v;
}

}  // namespace

TEST_F(AppTest, ProgramEvaluatesAFlatnessJobInEveryFormat) {
    Job job = test::MoodyJob();
    job.sampleName = "定盤 1";
    // The plate is larger than the 1625.6 x 1016 mm rectangle that the lines span.
    job.plateMm = {{1800, 1200}};
    const std::string file = (m_dir.path() + "/moody.lvf").toStdString();
    ASSERT_EQ(SaveJobFile(job, file), "");
    const QString path = QString::fromStdString(file);
    // Evaluated from the job in memory, not from the file, so the exact comparisons below also
    // prove that saving and loading change no reading.
    const Result want = Evaluate(job);

    // json: the numbers as the library computed them, to the last bit.
    const ProgramRun json =
        RunProgram({"--flatness", path, "--format", "json"}, m_dir.path(), false);
    ASSERT_EQ(json.status, 0) << json.err;
    // The warnings are part of the json, so stderr stays empty here, unlike with csv below.
    EXPECT_EQ(json.err, "");
    const QJsonObject root = ParseJson(json.out);
    EXPECT_EQ(root["file"].toString(), path);
    EXPECT_EQ(root["method"].toString(), "union-jack");
    EXPECT_EQ(root["channel"].toString(), "Pitching");
    EXPECT_TRUE(root["convention"].toString().contains("tan"));
    // Distinct points, fewer than the csv's 126 rows, because lines share stations. Each of 4
    // corners lies on 3 lines (8 repeats), each of 4 side middles on 2 (4 repeats) and the centre
    // on 4 (3 repeats): 126 - 15 = 111.
    EXPECT_EQ(root["stations"].toInt(), 111);
    EXPECT_EQ(Numbers(root["rectangle_mm"]), (std::vector<double>{1625.6, 1016}));
    EXPECT_EQ(root["closure_um"].toObject()["E-W"].toDouble(), want.moody->closureEW);
    EXPECT_EQ(root["closure_um"].toObject()["N-S"].toDouble(), want.moody->closureNS);
    const QJsonObject flatness = root["flatness_um"].toObject();
    EXPECT_EQ(flatness["moody"].toDouble(), want.moody->flatness);
    EXPECT_EQ(flatness["least_squares"].toDouble(), want.leastSquares.flatness);
    EXPECT_EQ(flatness["minimum_zone"].toDouble(), want.minimumZone.flatness);
    const QJsonObject mz = root["planes"].toObject()["minimum_zone"].toObject();
    // The slope is per mm in the library and per m in the output. Only the same multiplication
    // gives the same last bit, so the expected value is scaled and the output is not divided.
    EXPECT_EQ(mz["a_um_per_m"].toDouble(), want.minimumZone.plane.a * 1000);
    EXPECT_EQ(mz["c_um"].toDouble(), want.minimumZone.plane.c);
    const QJsonArray heights = root["heights"].toArray();
    // Stops here on a wrong count, since the next step indexes the array by line number.
    ASSERT_EQ(heights.size(), 8);
    const QJsonObject south = heights[kSeSw].toObject();
    EXPECT_EQ(south["line"].toString(), "SE-SW");
    EXPECT_EQ(Numbers(south["z_um"]), want.heights[kSeSw].z);
    EXPECT_EQ(Numbers(south["x_mm"]), want.heights[kSeSw].x);
    const QJsonObject grade = root["grade"].toObject();
    EXPECT_EQ(grade["asme_b89_3_7"].toString(), "AA");
    EXPECT_EQ(grade["iso_8512_2"].toInt(), 0);
    EXPECT_EQ(root["warnings"].toArray().size(), 2);  // the two diagonals
    const QJsonObject adjusted = root["adjusted"].toObject();
    EXPECT_EQ(adjusted["reference"].toString(), "autocollimator");
    // The count fits lines that each have a free zero: 118 readings, less 108 heights (111 less
    // the 3 of a plane), less 8 zeros, leaves 2.
    EXPECT_EQ(adjusted["redundancy"].toInt(), 2);
    EXPECT_EQ(adjusted["rms_residual_um"].toDouble(), want.adjusted->rmsResidualUm);
    // The library keeps the line as an index and the json gives its name, so the index is looked
    // up before comparing.
    EXPECT_EQ(adjusted["largest_residual"].toObject()["line"].toString().toStdString(),
              kUnionJackLines[want.adjusted->largest.line]);
    EXPECT_EQ(adjusted["heights"].toArray().size(), 8);
    EXPECT_EQ(adjusted["flatness_um"].toObject()["minimum_zone"].toDouble(),
              want.adjusted->minimumZone.flatness);

    // csv: one row per station of every line, UTF-8, LF.
    const ProgramRun csv = RunProgram({"--flatness", path, "--format", "csv"}, m_dir.path(), false);
    ASSERT_EQ(csv.status, 0) << csv.err;
    // A result of 0 from rfind with start 0 means that the output begins with this text. The NW
    // corner at x 0, y 1016 puts the origin at the SW corner.
    EXPECT_EQ(csv.out.rfind("line,station,x_mm,y_mm,z_um\nNW-SE,0,0.0000,1016.0000,1.5762\n", 0),
              0u)
        << csv.out;
    // Station 8 is the middle of the south side: 812.8 is half of 1625.6. The text format below
    // shows the same height rounded to 4.532.
    EXPECT_NE(csv.out.find("\nSE-SW,8,812.8000,0.0000,4.5317\n"), std::string::npos);
    // The header and 126 rows, which also requires a newline after the last row.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1 + 126);
    EXPECT_EQ(csv.out.find('\r'), std::string::npos);
    EXPECT_NE(csv.err.find("NW-SE"), std::string::npos);  // the warnings have no column

    // text, the default.
    const ProgramRun text = RunProgram({"--flatness", path}, m_dir.path(), false);
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* part :
         {"平面度測定", "定盤 1", "閉合誤差: E-W -0.345 um", "4.532", "NE-SE 点 4", "冗長度: 2",
          "ASME B89.3.7 AA", "規格の式", "正の読み値"})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
}

TEST_F(AppTest, ProgramFlatnessOfAGridAndTheClosureLimitSetting) {
    // 4 x 3 nodes at a pitch of 100 on a twisted surface, which rises to 1e-5 * 300 * 200 = 0.6 at
    // the far corner.
    Job grid = test::GridOn([](double x, double y) { return 1e-5 * x * y; }, 4, 3, 100, 100);
    // One spoiled reading, which the program must name as the suspect by line and index.
    grid.FindLine("R1")->readings[1] += 2;
    const std::string gridFile = (m_dir.path() + "/grid.lvf").toStdString();
    ASSERT_EQ(SaveJobFile(grid, gridFile), "");
    const ProgramRun r = RunProgram(
        {"--flatness", QString::fromStdString(gridFile), "--format", "json"}, m_dir.path(), false);
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonObject root = ParseJson(r.out);
    EXPECT_EQ(root["method"].toString(), "grid");
    // 4 x 3 nodes enclose 3 x 2 cells, written as 2 rows of 3.
    EXPECT_EQ(root["cells_um"].toArray().size(), 2);
    EXPECT_EQ(root["cells_um"].toArray()[0].toArray().size(), 3);
    EXPECT_EQ(root["suspect"].toObject()["line"].toString(), "R1");
    EXPECT_EQ(root["suspect"].toObject()["reading"].toInt(), 1);
    EXPECT_EQ(root["nodes"].toArray().size(), 12);
    // The key must be there with the value null: a missing key would read as undefined, for which
    // isNull() is false. The heights, in contrast, must be left out altogether.
    EXPECT_TRUE(root["grade"].isNull());
    EXPECT_FALSE(root.contains("heights"));

    // A closure limit below Moody's E-W closure flags the job: no grade.
    Job moody = test::MoodyJob();
    moody.plateMm = {{1800, 1200}};
    const std::string file = (m_dir.path() + "/moody.lvf").toStdString();
    ASSERT_EQ(SaveJobFile(moody, file), "");
    // The settings belong to the run's own folder, the one passed to RunProgram, so the user's
    // settings play no part.
    const QString folder = m_dir.path() + "/config/Local AppWizard-Generated Applications";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile ini(folder + "/lvm5.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Flatness]\nClosureLimitUm=0.3\n");
    // Closed before the program starts, so that the buffered text is on disk when it is read.
    ini.close();
    const ProgramRun flagged = RunProgram(
        {"--flatness", QString::fromStdString(file), "--format", "json"}, m_dir.path(), false);
    // A closure over the limit is a finding, not a failure: the status stays 0 and the figures are
    // still printed.
    ASSERT_EQ(flagged.status, 0) << flagged.err;
    const QJsonObject f = ParseJson(flagged.out);
    // The size of the closure counts, not its sign: -0.345 um exceeds 0.3 although it is the
    // smaller number.
    EXPECT_TRUE(f["closure_exceeded"].toBool());
    EXPECT_EQ(f["closure_limit_um"].toDouble(), 0.3);
    EXPECT_TRUE(f["grade"].isNull());
    EXPECT_TRUE(f["warnings"].toArray().last().toString().contains("閉合誤差が許容を超えています"));
}

TEST_F(AppTest, ProgramFlatnessFailuresSayWhyAndPrintNothing) {
    const QString dir = m_dir.path();
    Job partial = test::MoodyJob();
    // Without readings but with its count of 16, the line is planned and not yet measured. The
    // file saves and loads, and only the evaluation refuses it.
    partial.lines[6].readings.clear();
    partial.lines[6].count = 16;
    ASSERT_EQ(SaveJobFile(partial, (dir + "/partial.lvf").toStdString()), "");
    ASSERT_EQ(SaveJobFile(test::MoodyJob(), (dir + "/ok.lvf").toStdString()), "");
    QFile bad(dir + "/bad.lvf");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Valid json with the right header but no grid, so the refusal comes from the check of the
    // contents and not from the parser.
    bad.write("{\"format\": \"lvm5-flatness\", \"version\": 1, \"method\": \"grid\"}");
    bad.close();
    // Each case pairs a command line with a piece of the message it must give. /dev/zero never
    // ends, so it has to be refused for its kind and not read to the end.
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"--flatness", dir + "/missing.lvf"}, "missing.lvf"},
        {{"--flatness", dir + "/bad.lvf"}, "grid がありません"},
        {{"--flatness", dir + "/partial.lvf"}, "線 E-W はまだ測定されていません"},
        {{"--flatness", dir + "/ok.lvf", "--format", "xml"}, "xml"},
        {{"--flatness", dir}, "ﾌｫﾙﾀﾞ"},
        {{"--flatness", "/dev/zero"}, "通常のﾌｧｲﾙではない"},
        {{"--flatness"}, "--flatness"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = RunProgram(c.args, dir, false);
        const std::string args = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, 1) << args;
        // Nothing on stdout, so a caller that pipes the output never takes part of a result for a
        // whole one.
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << args << ": " << r.err;
    }
}
