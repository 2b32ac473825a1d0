// The job file: what it keeps when rewritten, and what it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <functional>

#include "FlatnessTestData.h"
#include "JobFile.h"
#include "TestEnv.h"
#include "UnionJack.h"

namespace lvm5::flat {
namespace {

using lvm5::test::ReadWholeFile;
using lvm5::test::TempDir;
using lvm5::test::WriteWholeFile;

// Text that is not a JSON object gives an empty object instead of an error, so a broken save shows
// up as missing keys in the checks that follow.
QJsonObject Parse(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

std::string Text(const QJsonObject& o) {
    return QJsonDocument(o).toJson().toStdString();
}

// Saves a job, adds foreign keys to the file as plain JSON, loads it and saves what was loaded.
// The second save starts from the loaded job, so the foreign keys survive only if loading carried
// them along.
TEST(JobFile, RoundTripKeepsEverythingAndUnknownKeys) {
    TempDir dir;
    Job job = test::MoodyJob();
    job.invertSign = true;
    job.channel = Channel::Yawing;
    job.reference = Reference::Level;
    job.sampleName = "定盤 A-1";
    job.operatorName = "検査員";
    job.measuredAt = "2026-12-21T10:15:00+09:00";
    job.plateMm = {{1800, 1200}};
    // One point of four numbers for each reading; a points list of another length is refused on
    // loading, as PointsShort shows.
    job.lines[3].points.assign(job.lines[3].readings.size(), {0.5, -1.25, 3, 4.5});
    // The sum is 0.30000000000000004, which takes 17 significant digits; written with fewer it
    // would read back as a different double and fail the exact comparison below.
    job.lines[0].readings[0] = 0.1 + 0.2;  // a double that needs all its digits
    const std::string path = dir.File("job.lvf");
    ASSERT_EQ(SaveJobFile(job, path), "");

    // Keys another program (or a later version) added stay when rewritten.
    QJsonObject o = Parse(ReadWholeFile(path));
    o.insert("calibration", QJsonObject{{"lab", "X"}, {"no", 7}});
    // Qt's JSON containers hand out copies, so the changed line has to be put back into the array,
    // and the array into the object, before writing.
    QJsonArray lines = o.value("lines").toArray();
    QJsonObject first = lines[0].toObject();
    first.insert("temperature_c", 20.5);
    lines[0] = first;
    o.insert("lines", lines);
    WriteWholeFile(path, Text(o));

    Job read;
    ASSERT_EQ(LoadJobFile(path, read), "");
    EXPECT_EQ(read.method, Method::UnionJack);
    EXPECT_TRUE(read.invertSign);
    EXPECT_EQ(read.channel, Channel::Yawing);
    EXPECT_EQ(read.reference, Reference::Level);
    EXPECT_EQ(read.sampleName, job.sampleName);
    EXPECT_EQ(read.operatorName, job.operatorName);
    EXPECT_EQ(read.measuredAt, job.measuredAt);
    EXPECT_EQ(read.plateMm, job.plateMm);
    ASSERT_EQ(read.lines.size(), job.lines.size());
    for (std::size_t l = 0; l < job.lines.size(); ++l) {
        EXPECT_EQ(read.lines[l].name, job.lines[l].name);
        EXPECT_EQ(read.lines[l].stepMm, job.lines[l].stepMm);
        EXPECT_EQ(read.lines[l].readings, job.lines[l].readings);  // exactly
        EXPECT_EQ(read.lines[l].points, job.lines[l].points);
    }
    ASSERT_EQ(SaveJobFile(read, path), "");
    // o still holds the document as edited by hand, so it serves as the expected value for the
    // rewritten file.
    const QJsonObject again = Parse(ReadWholeFile(path));
    EXPECT_EQ(again.value("calibration"), o.value("calibration"));
    EXPECT_EQ(again.value("lines").toArray()[0].toObject().value("temperature_c").toDouble(), 20.5);
}

// Only the first line is measured; the others have nothing but their planned counts, which must
// survive the file so that measuring can go on after reopening.
TEST(JobFile, JobInProgressKeepsItsPlannedCounts) {
    TempDir dir;
    UnionJackSetup s;
    ASSERT_EQ(ProposeUnionJack(1000, 630, 25, 100, s), "");
    Job job = MakeUnionJackJob(s);
    job.lines[0].readings.assign(job.lines[0].count, 2.0);
    const std::string path = dir.File("partial.lvf");
    ASSERT_EQ(SaveJobFile(job, path), "");
    Job read;
    ASSERT_EQ(LoadJobFile(path, read), "");
    for (std::size_t l = 0; l < job.lines.size(); ++l)
        EXPECT_EQ(read.lines[l].PlannedCount(), job.lines[l].count);
    // The partial job loads without complaint, yet the check in this mode still reports that lines
    // are unmeasured. Loading and being ready to evaluate are separate conditions.
    EXPECT_NE(CheckJob(read, true).find("まだ測定されていません"), std::string::npos);

    Job grid = MakeGridJob({4, 3, 50, 60, {}});
    // Reuses both the path and the job object, so the Union Jack left in them has to be replaced
    // completely: 3 rows and 4 columns make 7 lines, not 8.
    ASSERT_EQ(SaveJobFile(grid, path), "");
    ASSERT_EQ(LoadJobFile(path, read), "");
    EXPECT_EQ(read.method, Method::Grid);
    EXPECT_EQ(read.grid.columns, 4);
    EXPECT_EQ(read.lines.size(), 7u);
}

// One way to spoil a valid job document. change edits the parsed JSON in place, and message is a
// fragment that the refusal must contain, so each case also pins down which rule refused it.
struct Hostile {
    const char* name;
    std::function<void(QJsonObject&)> change;
    const char* message;  // part of the refusal
};

QJsonObject LineAt(const QJsonObject& o, int k) {
    return o.value("lines").toArray()[k].toObject();
}

void SetLine(QJsonObject& o, int k, const QJsonObject& line) {
    QJsonArray lines = o.value("lines").toArray();
    lines[k] = line;
    o.insert("lines", lines);
}

// Takes a copy of line k, lets f edit it and stores it back; an edit to the copy alone would not
// reach the document.
void ChangeLine(QJsonObject& o, int k, const std::function<void(QJsonObject&)>& f) {
    QJsonObject line = LineAt(o, k);
    f(line);
    SetLine(o, k, line);
}

void SetReading(QJsonObject& o, int line, int k, const QJsonValue& v) {
    ChangeLine(o, line, [&](QJsonObject& l) {
        QJsonArray r = l.value("readings").toArray();
        r[k] = v;
        l.insert("readings", r);
    });
}

// A valid 4 by 3 grid document with spacings 50 and 60 mm: each row has 3 readings and each column
// 2. It is serialized without touching a file.
QJsonObject GridJob() {
    Job grid = test::GridOn([](double x, double y) { return 0.001 * x * y; }, 4, 3, 50, 60);
    return Parse(SerializeJob(grid));
}

// Each change is applied to the serialized Moody job, so line numbers follow the Union Jack order,
// for example 1 is NE-SW, 3 is NE-SE and 7 is N-S. The grid cases from GridOneColumn on first
// replace the whole document with GridJob(). A new case should break one rule where possible, or
// another refusal may come first and hide the one being tested. The right-angle reading is 90 *
// 3600 = 324000 arc-seconds.
const Hostile kHostile[] = {
    {"WrongFormat", [](QJsonObject& o) { o.insert("format", "lvm5"); }, "format"},
    {"NoFormat", [](QJsonObject& o) { o.remove("format"); }, "format がありません"},
    {"LaterVersion", [](QJsonObject& o) { o.insert("version", 2); }, "version 2"},
    {"VersionText", [](QJsonObject& o) { o.insert("version", "1"); }, "version は数値"},
    {"UnknownMethod", [](QJsonObject& o) { o.insert("method", "spiral"); }, "method"},
    {"ChannelNumber", [](QJsonObject& o) { o.insert("channel", 5); }, "channel は文字列"},
    {"UnknownChannel", [](QJsonObject& o) { o.insert("channel", "Vertical"); }, "channel"},
    {"SignText", [](QJsonObject& o) { o.insert("invert_sign", "yes"); }, "invert_sign"},
    {"UnknownReference", [](QJsonObject& o) { o.insert("reference", "laser"); }, "reference"},
    {"NameNumber", [](QJsonObject& o) { o.insert("sample_name", 3); }, "sample_name は文字列"},
    {"BadDate", [](QJsonObject& o) { o.insert("measured_at", "yesterday"); }, "measured_at"},
    {"PlateOneNumber", [](QJsonObject& o) { o.insert("plate_mm", QJsonArray{1000}); }, "plate_mm"},
    {"PlateNegative",
     [](QJsonObject& o) {
         o.insert("plate_mm", QJsonArray{1000, -5});
     },
     "plate_mm"},
    {"LinesObject", [](QJsonObject& o) { o.insert("lines", QJsonObject{}); }, "lines は配列"},
    {"LineNotObject",
     [](QJsonObject& o) {
         QJsonArray lines = o.value("lines").toArray();
         lines[2] = 7;
         o.insert("lines", lines);
     },
     "lines[2] はオブジェクト"},
    {"LineWithoutName",
     [](QJsonObject& o) { ChangeLine(o, 0, [](QJsonObject& l) { l.remove("name"); }); },
     "lines[0].name がありません"},
    {"MissingLine",
     [](QJsonObject& o) {
         QJsonArray lines = o.value("lines").toArray();
         // Index 7 is the last line, so the remaining seven keep their places and only the absence
         // of N-S is left to report.
         lines.removeAt(7);
         o.insert("lines", lines);
     },
     "線 N-S がありません"},
    {"LineTwice",
     [](QJsonObject& o) {
         QJsonArray lines = o.value("lines").toArray();
         lines.append(lines[1]);
         o.insert("lines", lines);
     },
     "線 NE-SW が 2 回以上"},
    {"ForeignLine",
     [](QJsonObject& o) { ChangeLine(o, 0, [](QJsonObject& l) { l.insert("name", "R0"); }); },
     "線 R0 はこの測定方法にない線"},
    {"StepZero",
     [](QJsonObject& o) { ChangeLine(o, 3, [](QJsonObject& l) { l.insert("step_mm", 0); }); },
     "線 NE-SE: 足の間隔"},
    {"StepText",
     [](QJsonObject& o) { ChangeLine(o, 3, [](QJsonObject& l) { l.insert("step_mm", "100"); }); },
     "step_mm は数値"},
    {"ReadingText", [](QJsonObject& o) { SetReading(o, 4, 3, "1.5"); }, "readings[3] は数値"},
    {"ReadingNull", [](QJsonObject& o) { SetReading(o, 4, 3, QJsonValue()); },
     "readings[3] は数値"},
    {"ReadingRightAngle", [](QJsonObject& o) { SetReading(o, 4, 3, 324000); }, "90 度"},
    {"OddCount",
     [](QJsonObject& o) {
         ChangeLine(o, 5, [](QJsonObject& l) {
             QJsonArray r = l.value("readings").toArray();
             // This line has ten readings; nine are left, an odd number.
             r.removeLast();
             l.insert("readings", r);
         });
     },
     "偶数"},
    {"CountDisagrees",
     [](QJsonObject& o) { ChangeLine(o, 5, [](QJsonObject& l) { l.insert("count", 12); }); },
     "予定数"},
    {"PointsShort",
     [](QJsonObject& o) {
         ChangeLine(o, 5, [](QJsonObject& l) {
             // The point itself is well formed, so the mismatch of one point against ten readings
             // is what gets reported.
             l.insert("points", QJsonArray{QJsonArray{1, 2, 3, 4}});
         });
     },
     "測定点 (points) が 1 個"},
    {"PointOfThree",
     [](QJsonObject& o) {
         ChangeLine(o, 5, [](QJsonObject& l) {
             // The list is also too short for ten readings, but the expected message is about the
             // point's shape, so the shape must be checked before the number of points.
             l.insert("points", QJsonArray{QJsonArray{1, 2, 3}});
         });
     },
     "points[0] は 4 つの数値"},
    {"GridMissing", [](QJsonObject& o) { o.insert("method", "grid"); }, "grid がありません"},
    {"GridOneColumn",
     [](QJsonObject& o) {
         o = GridJob();
         QJsonObject g = o.value("grid").toObject();
         g.insert("columns", 1);
         o.insert("grid", g);
     },
     "grid.columns は 2 から"},
    {"GridFractionalRows",
     [](QJsonObject& o) {
         o = GridJob();
         QJsonObject g = o.value("grid").toObject();
         // 2.5 is above the lower limit of 2, so it is refused for its fraction, with the same
         // message as a number out of range.
         g.insert("rows", 2.5);
         o.insert("grid", g);
     },
     "grid.rows は 2 から"},
    {"GridHuge",
     [](QJsonObject& o) {
         o = GridJob();
         QJsonObject g = o.value("grid").toObject();
         // Together with the columns this asks for 10^10 nodes, more than a 32-bit int can hold;
         // the refusal must come without building such a grid.
         g.insert("rows", 100000);
         g.insert("columns", 100000);
         o.insert("grid", g);
     },
     "多すぎます"},
    {"GridRowTooShort",
     [](QJsonObject& o) {
         o = GridJob();
         ChangeLine(o, 1, [](QJsonObject& l) {
             l.remove("count");  // as by hand: the grid alone says how many
             l.insert("readings", QJsonArray{1, 2});
         });
     },
     "線 R1: 読み値は 3 個"},
    {"GridStepDisagrees",
     [](QJsonObject& o) {
         o = GridJob();
         // The grid says 50 mm for its rows; a line's own step has to agree with it.
         ChangeLine(o, 0, [](QJsonObject& l) { l.insert("step_mm", 51); });
     },
     "格子の間隔と違います"},
};

class HostileJob : public ::testing::TestWithParam<Hostile> {};

// Runs the spoiled document through a real file. The target job is filled beforehand, so a load
// that fails halfway and has already written into it would be noticed by the changed sample name.
TEST_P(HostileJob, RefusedNamingWhatIsWrong) {
    TempDir dir;
    const std::string path = dir.File("hostile.lvf");
    QJsonObject o = Parse(SerializeJob(test::MoodyJob()));
    GetParam().change(o);
    WriteWholeFile(path, Text(o));
    Job job = test::MoodyJob();
    job.sampleName = "kept";
    const std::string why = LoadJobFile(path, job);
    EXPECT_NE(why.find(GetParam().message), std::string::npos) << why;
    // rfind with position 0 matches only at the start, so this demands that the message begins
    // with the path.
    EXPECT_EQ(why.rfind(path, 0), 0u) << why;  // the file is named
    EXPECT_EQ(job.sampleName, "kept");         // nothing replaced
}

// The name becomes part of the test's name, so it must be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostileJob, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// Inputs that fail before any rule about jobs applies. The array is valid JSON and is refused for
// not being an object; 1e999 exceeds the range of a double; the 5000 nested brackets balance, so
// their depth is the reason for refusal.
TEST(JobFile, MalformedBytesAndFilesThatAreNoJobs) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "JSON として読めません"},
        {"cut", "{\"format\": \"lvm5-flatness\", \"version\": 1", "JSON として読めません"},
        {"array", "[1, 2]", "オブジェクト"},
        {"notUtf8", "{\"format\": \"\xff\xfe\"}", "JSON として読めません"},
        {"garbage", "{} x", "JSON として読めません"},
        {"hugeNumber", "{\"format\": \"lvm5-flatness\", \"version\": 1e999, \"method\": \"grid\"}",
         "JSON として読めません"},
        {"deep", std::string(5000, '[') + std::string(5000, ']'), "JSON として読めません"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".lvf");
        WriteWholeFile(path, c.bytes);
        Job job;
        const std::string why = LoadJobFile(path, job);
        EXPECT_NE(why.find(c.message), std::string::npos) << c.name << ": " << why;
    }

    // Over 64 MB: refused before anything is read (a sparse file).
    const std::string big = dir.File("big.lvf");
    WriteWholeFile(big, "{}");
    // Extends the two-byte file to one byte over the limit. The added part is a hole that takes up
    // no disk space, which keeps the test quick.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxJobFileBytes) + 1), 0);
    Job job;
    EXPECT_NE(LoadJobFile(big, job).find("64 MB"), std::string::npos);

    // Regular files only, refused without blocking.
    const std::string fifo = dir.File("fifo.lvf");
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait forever and
    // hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero has no end, and /proc/self/status reports size 0 although it has content, so a
    // reported size alone does not tell what can be read. Every refusal must name its path.
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.Path(),
                                    std::string("/proc/self/status"), dir.File("absent.lvf")}) {
        const std::string why = LoadJobFile(path, job);
        EXPECT_NE(why, "") << path;
        EXPECT_NE(why.find(path), std::string::npos) << why;
    }
}

// Takes away write permission on the folder, not on the file. No new file can then be created or
// renamed into it, while the old file could still be overwritten in place; the save must report
// failure and leave the old bytes alone.
TEST(JobFile, FailedSaveKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = dir.File("job.lvf");
    ASSERT_EQ(SaveJobFile(test::MoodyJob(), path), "");
    const std::string before = ReadWholeFile(path);
    ::chmod(dir.Path().c_str(), 0500);
    Job changed = test::MoodyJob();
    changed.sampleName = "new";
    // The result is kept and the permissions are restored before anything is checked, so the
    // folder can be cleaned up afterwards even if a check fails.
    const std::string why = SaveJobFile(changed, path);
    ::chmod(dir.Path().c_str(), 0700);
    // Root is not bound by permission bits, so its save may succeed; failure is demanded of other
    // users only.
    if (::geteuid() != 0) {
        EXPECT_NE(why, "");
    }
    // The old content is compared only after a refused save, since a successful one rightly
    // replaces it.
    if (!why.empty()) {
        EXPECT_EQ(ReadWholeFile(path), before);
    }
    // Writing to /dev/full fails as on a full disk, and the path below has no folder to hold the
    // file; both must be reported to the caller.
    EXPECT_NE(SaveJobFile(changed, "/dev/full"), "");
    EXPECT_NE(SaveJobFile(changed, dir.File("no/such/folder.lvf")), "");
}

}  // namespace
}  // namespace lvm5::flat
