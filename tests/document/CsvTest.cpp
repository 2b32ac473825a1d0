/*
 * Checks the bytes of the CSV report, the number formatting behind its rows and the batch export,
 * mostly by writing to a scratch folder and reading the file back. A test that needs data calls
 * PrepareData, fills the channel arrays, sets m_nDataCount and then calls CalcStatistics, since
 * the header prints those results. The globals g_nDivisionCount and g_strSampleName are shared by
 * the tests, so code that sets the name clears it again. snprintf is the reference for the
 * formatting, and the failure tests also check that earlier files stay as they were.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <bit>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "BatchExport.h"
#include "Conditions.h"
#include "Cp932.h"
#include "CsvReport.h"
#include "DocFile.h"
#include "Lvm5Doc.h"
#include "TestUtil.h"

namespace {

using testutil::Slurp;

// Local dates in UTC for the length of a test.
class UtcZone {
  public:
    // The old value is copied before setenv, which may overwrite the memory getenv points into.
    // tzset makes the C library take up the new TZ.
    UtcZone() {
        const char* tz = std::getenv("TZ");
        m_had = tz != nullptr;
        if (tz)
            m_old = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // TZ is removed again if it was not set before, because an empty TZ does not mean the same as
    // a missing one. The second tzset puts the old zone into effect.
    ~UtcZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool m_had = false;
    std::string m_old;
};

constexpr std::time_t k5March2024 = 1709640000;  // 2024-03-05 12:00 UTC

// The result is dereferenced without a test, so this is only for text that CP932 can hold.
std::string Cp932(const char* utf8) {
    return *lvm5::cp932::FromUtf8(utf8);
}

// Fills doc with four points, one more than the three divisions. The sample name passes through
// the global and is cleared at the end, so the document holds its own by then; callers may still
// change it there. ASSERT_TRUE leaves only this function, which has to return void for that.
void MakeSmall(CLvm5Doc& doc) {
    g_nDivisionCount = 3;
    g_strSampleName = "ﾌﾞﾛｯｸ①髙";
    ASSERT_TRUE(doc.PrepareData());
    // One row per point, in the order horizontal, vertical, yaw, pitch. The third holds the
    // awkward values: -0.001 prints as -0.00, -9.999 rounds to -10.00 and 123456.78 is longer than
    // its eight-character field.
    const float rows[4][4] = {{5.5f, 0, 0, 0},
                              {-2.25f, 1, 2, 3},
                              {0, -0.001f, 123456.78f, -9.999f},
                              {1.5f, -0.25f, 12, -3}};
    for (int i = 0; i < 4; ++i) {
        doc.m_pfTimes[i] = static_cast<float>(i);
        doc.m_pfHorz[i] = rows[i][0];
        doc.m_pfVert[i] = rows[i][1];
        doc.m_pfYaw[i] = rows[i][2];
        doc.m_pfPitch[i] = rows[i][3];
    }
    doc.m_nDataCount = 4;
    // Comes after the data and the count, from which maximum and minimum are taken.
    doc.CalcStatistics();
    doc.m_timeMeasured = k5March2024;
    g_strSampleName.clear();
}

const std::string kRule = "------------------------------------------------------------";

TEST(CsvReport, SmallMeasurementByteExact) {
    UtcZone utc;
    testutil::ScratchDir dir;
    CLvm5Doc doc;
    MakeSmall(doc);
    const auto path = dir.path / "run1.csv";
    std::string error;
    ASSERT_TRUE(doc.WriteCsv(path.string(), &error)) << error;
    // Only the Japanese text needs converting, as these ASCII characters have the same bytes in
    // CP932. Maximum and minimum are padded to seven characters and the readings to eight; the
    // nine of 123456.78 widen the field rather than being cut.
    const std::string expected = Cp932("サンプリングデータ数,4\r\n") + kRule + "\r\n" +
                                 Cp932("サンプル名,ﾌﾞﾛｯｸ①髙\r\n") + Cp932("日付,24/03/05\r\n") +
                                 "Horizontal,Max,   5.50,Min,  -2.25\r\n"
                                 "Vertical,Max,   1.00,Min,  -0.25\r\n"
                                 "Yawing,Max,123456.78,Min,   0.00\r\n"
                                 "Pitching,Max,   3.00,Min, -10.00\r\n" +
                                 kRule +
                                 "\r\n"
                                 "Times,Horizontal,Vertical,Yawing,Pitching\r\n"
                                 "0,    5.50,    0.00,    0.00,    0.00\r\n"
                                 "1,   -2.25,    1.00,    2.00,    3.00\r\n"
                                 "2,    0.00,   -0.00,123456.78,  -10.00\r\n"
                                 "3,    1.50,   -0.25,   12.00,   -3.00\r\n";
    EXPECT_EQ(Slurp(path), expected);
}

TEST(CsvReport, EmptyMeasurementAndNeverMeasured) {
    UtcZone utc;
    testutil::ScratchDir dir;
    // With no point to replace them, maximum and minimum keep the values they start from, -10000
    // and FLT_MAX, and are printed in full.
    const std::string statLines =
        "Horizontal,Max,-10000.00,Min,340282346638528859811704183484516925440.00\r\n"
        "Vertical,Max,-10000.00,Min,340282346638528859811704183484516925440.00\r\n"
        "Yawing,Max,-10000.00,Min,340282346638528859811704183484516925440.00\r\n"
        "Pitching,Max,-10000.00,Min,340282346638528859811704183484516925440.00\r\n";
    const std::string tail = kRule + "\r\nTimes,Horizontal,Vertical,Yawing,Pitching\r\n";

    CLvm5Doc cancelled;  // a run cancelled before the first point
    g_nDivisionCount = 5;
    ASSERT_TRUE(cancelled.PrepareData());
    // Room is prepared for the points, but the count of zero decides: the report ends after the
    // column names.
    cancelled.m_nDataCount = 0;
    cancelled.CalcStatistics();
    cancelled.m_timeMeasured = k5March2024;
    ASSERT_TRUE(cancelled.WriteCsv((dir.path / "a.csv").string()));
    EXPECT_EQ(Slurp(dir.path / "a.csv"), Cp932("サンプリングデータ数,0\r\n") + kRule + "\r\n" +
                                             Cp932("サンプル名,\r\n日付,24/03/05\r\n") + statLines +
                                             tail);

    CLvm5Doc never;
    ASSERT_TRUE(never.WriteCsv((dir.path / "b.csv").string()));
    EXPECT_EQ(Slurp(dir.path / "b.csv"), Cp932("サンプリングデータ数,0\r\n") + kRule + "\r\n" +
                                             Cp932("サンプル名,\r\n日付,\r\n") + statLines + tail);
}

TEST(CsvReport, NameCp932CannotHoldLosesOnlyThatCharacter) {
    testutil::ScratchDir dir;
    CLvm5Doc doc;
    // The literal is split because a hex escape takes every hex digit that follows: \x9C directly
    // before b would be read as \x9Cb.
    doc.m_strSampleName =
        "a\xE3\x80\x9C"
        "b測";  // the wave dash has no CP932 form
    ASSERT_TRUE(doc.WriteCsv((dir.path / "n.csv").string()));
    // The search text includes both line ends, so the whole line is fixed: one question mark for
    // the three bytes, with the letters around it kept.
    EXPECT_NE(Slurp(dir.path / "n.csv").find(Cp932("\r\nサンプル名,a?b測\r\n")), std::string::npos);
}

// However a name got into the document, one that would split the name line
// or add rows is not written: the write fails with a message, and a report
// already there stays.
TEST(CsvReport, NameThatBreaksARowIsRefused) {
    testutil::ScratchDir dir;
    CLvm5Doc doc;
    MakeSmall(doc);
    const auto target = dir.path / "r.csv";
    ASSERT_TRUE(doc.WriteCsv(target.string()));
    const std::string before = Slurp(target);
    for (const char* name : {"X,INJECTED", "a\r\n0,1,2,3,4", "tab\there", "del\x7F", "\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        doc.m_strSampleName = name;
        std::string error;
        EXPECT_FALSE(doc.WriteCsv(target.string(), &error));
        EXPECT_EQ(error.rfind("CSVﾌｧｲﾙを保存できませんでした。\nサンプル名に", 0), 0u) << error;
        EXPECT_EQ(Slurp(target), before);
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"r.csv"});
}

// Rows formatted straight into the write buffer, across many of its blocks,
// are the bytes printf gives, the header once before them.
TEST(CsvReport, LongReportIsPrintfRowByRow) {
    constexpr int kPoints = 30000;
    CLvm5Doc doc;
    ASSERT_TRUE(doc.PrepareData(kPoints));
    std::mt19937 rng(99);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> small(-500.0f, 500.0f);
    for (int i = 0; i < kPoints; ++i) {
        doc.m_pfTimes[i] = float(i);
        // One index in seven takes random bits, which can be NaN, infinite or huge, so fields of
        // odd length are mixed in among readings within 500 of zero.
        float* const channels[] = {doc.m_pfHorz, doc.m_pfVert, doc.m_pfYaw, doc.m_pfPitch};
        for (float* c : channels)
            c[i] = i % 7 == 3 ? std::bit_cast<float>(bits(rng)) : small(rng);
    }
    // Set by hand so that the longest field, 39 digits before the point, and an infinity are there
    // whatever the seed gives.
    doc.m_pfPitch[5] = FLT_MAX;
    doc.m_pfYaw[6] = -std::numeric_limits<float>::infinity();
    doc.m_nDataCount = kPoints;
    doc.CalcStatistics();
    std::string expected = lvm5::cp932::FromUtf8(lvm5::csv::HeaderUtf8(doc)).value();
    char row[512];
    for (int i = 0; i < kPoints; ++i) {
        std::snprintf(row, sizeof row, "%.0f,%8.2f,%8.2f,%8.2f,%8.2f\r\n", double(doc.m_pfTimes[i]),
                      double(doc.m_pfHorz[i]), double(doc.m_pfVert[i]), double(doc.m_pfYaw[i]),
                      double(doc.m_pfPitch[i]));
        expected += row;
    }
    testutil::ScratchDir dir;
    ASSERT_TRUE(doc.WriteCsv((dir.path / "long.csv").string()));
    const std::string written = Slurp(dir.path / "long.csv");
    // 4 << 18 is 1048576 bytes; 30000 rows of about 43 bytes come to nearly 1.3 million.
    ASSERT_GT(written.size(), std::size_t{4} << 18) << "several blocks";
    EXPECT_TRUE(written == expected);
}

TEST(CsvReport, RowsAndHeaderLinesOfAMeasurement) {
    CLvm5Doc doc;
    g_nDivisionCount = 20;
    ASSERT_TRUE(doc.PrepareData());
    for (int i = 0; i < 21; ++i)
        doc.m_pfTimes[i] = static_cast<float>(i);
    doc.m_nDataCount = 21;
    doc.CalcStatistics();
    testutil::ScratchDir dir;
    ASSERT_TRUE(doc.WriteCsv((dir.path / "r.csv").string()));
    const std::string text = Slurp(dir.path / "r.csv");
    std::size_t lines = 0;
    for (std::size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2)
        ++lines;
    // Ten lines stand before the data: count, rule, name, date, four channels, rule and column
    // names. With the 21 points of 20 divisions that makes 31.
    EXPECT_EQ(lines, 31u);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_NE(text.find("\r\n20,    0.00,    0.00,    0.00,    0.00\r\n"), std::string::npos);
}

TEST(CsvReport, ReplacingAndFailing) {
    testutil::ScratchDir dir;
    CLvm5Doc doc;
    MakeSmall(doc);
    const auto target = dir.path / "r.csv";
    // Far longer than the report, so that a file overwritten without being shortened would keep
    // some of these marks.
    testutil::Put(target, std::string(100000, '#'));
    ASSERT_TRUE(doc.WriteCsv(target.string()));
    const std::string first = Slurp(target);
    EXPECT_EQ(first.find('#'), std::string::npos);  // replaced completely
    ASSERT_TRUE(doc.WriteCsv(target.string()));
    EXPECT_EQ(Slurp(target), first);

    std::filesystem::create_directories(dir.path / "folder.csv");
    // The failures differ in where the path breaks: its folder is absent, its last part is a
    // folder, or a part in the middle is a file.
    struct Case {
        const char* name;
        std::filesystem::path path;
        const char* cause;
    } cases[] = {
        {"missing folder", dir.path / "none" / "r.csv", "保存先のﾌｫﾙﾀﾞが見つかりません。"},
        {"target is a folder", dir.path / "folder.csv", "ﾌｫﾙﾀﾞです。"},
        {"under a regular file", target / "r.csv", "無効なﾊﾟｽです。"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(doc.WriteCsv(c.path.string(), &error)) << c.name;
        EXPECT_EQ(error.rfind("CSVﾌｧｲﾙを保存できませんでした。\n" + c.path.string(), 0), 0u)
            << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        EXPECT_FALSE(doc.WriteCsv(c.path.string())) << c.name;  // without a text wanted
    }
    EXPECT_EQ(Slurp(target), first);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder.csv", "r.csv"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path / "folder.csv"));
}

TEST(CsvReport, WriteFailingPartWayLeavesNothingBehind) {
    testutil::ScratchDir dir;
    CLvm5Doc doc;
    g_nDivisionCount = 0;
    // The point count is passed in and does not come from the global. 100000 rows take about 4 MB,
    // far beyond the 64 KB limit set below.
    ASSERT_TRUE(doc.PrepareData(100000));
    doc.m_nDataCount = 100000;
    doc.CalcStatistics();
    const auto target = dir.path / "r.csv";
    testutil::Put(target, "previous report");
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with EFBIG instead, so it has to be ignored before the limit is lowered.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    // Only the soft limit is lowered, since an ordinary process may raise that again but not a
    // lowered hard limit.
    limit.rlim_cur = 64 * 1024;  // the writes fail part-way, as on a full disk
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    // The result is kept and checked only after the limit is back, as the limit applies to every
    // file the process writes, test output included.
    const bool ok = doc.WriteCsv(target.string(), &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "CSVﾌｧｲﾙを保存できませんでした。\n" + target.string() +
                         " は大きすぎるため、保存できません。");
    EXPECT_EQ(Slurp(target), "previous report");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"r.csv"});
}

TEST(CsvReport, ReadOnlyFolderWhenNotRoot) {
    // Permission bits do not hold root back, so the write would succeed.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    testutil::ScratchDir dir;
    const auto ro = dir.path / "ro";
    std::filesystem::create_directories(ro);
    // The file has to be there before the folder loses its write permission. The folder gets it
    // back before the end, or its contents could not be deleted.
    testutil::Put(ro / "r.csv", "keep");
    ::chmod(ro.c_str(), 0555);
    CLvm5Doc doc;
    std::string error;
    EXPECT_FALSE(doc.WriteCsv((ro / "r.csv").string(), &error));
    EXPECT_NE(error.find("ｱｸｾｽが拒否されました。"), std::string::npos) << error;
    ::chmod(ro.c_str(), 0755);
    EXPECT_EQ(Slurp(ro / "r.csv"), "keep");
}

// The fast formatter must print what printf prints, padding included.
TEST(CsvReport, FixedFormattingMatchesPrintf) {
    // Rounding must follow the exact binary value: 2.675 is stored slightly below and prints as
    // 2.67, while 0.125 is an exact tie and goes to the even digit, 0.12. Negative zero keeps its
    // sign.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.125,
                                  -0.125,
                                  2.675,
                                  1.005,
                                  0.005,
                                  -0.005,
                                  0.5,
                                  1.5,
                                  2.5,
                                  1e20,
                                  -1e20,
                                  FLT_MAX,
                                  -FLT_MAX,
                                  FLT_MIN,
                                  1e-45,
                                  -10000.0,
                                  99999.995,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN()};
    std::mt19937 rng(12345);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 200000; ++i)  // floats of every magnitude, as the file holds them
        values.push_back(std::bit_cast<float>(bits(rng)));
    std::uniform_real_distribution<float> small(-1000.0f, 1000.0f);
    for (int i = 0; i < 200000; ++i)
        values.push_back(small(rng));
    for (int i = -4000; i <= 4000; ++i) {
        values.push_back(i / 1000.0 + 0.0005);  // near the halves of the second decimal
        values.push_back(i / 8.0);              // exact ties: 0.125, 0.375, ...
        values.push_back(std::nextafter(static_cast<float>(i / 200.0), 1e9f));
    }
    for (double big = 1; big < 1e38; big *= 3.7)  // every range of exponents
        values.push_back(static_cast<float>(big));
    // The widths match the report: none for the time, seven for maximum and minimum, eight for the
    // readings.
    struct Format {
        const char* fmt;
        int precision, width;
    } formats[] = {{"%.0f", 0, 0}, {"%7.2f", 2, 7}, {"%8.2f", 2, 8}};
    char expected[512];
    // Every mismatch is counted but only the first nine are printed, so a broken formatter does
    // not flood the log.
    int mismatches = 0;
    for (double v : values)
        for (const Format& f : formats) {
            std::snprintf(expected, sizeof expected, f.fmt, v);
            std::string got;
            lvm5::csv::AppendFixed(got, v, f.precision, f.width);
            if (got != expected && ++mismatches < 10)
                ADD_FAILURE() << f.fmt << " of " << v << ": " << got << " vs " << expected;
            const auto narrow = static_cast<float>(v);
            // A double that does not survive the trip through float, such as 2.675, is skipped
            // here. NaN never equals itself, so it needs its own test to stay in.
            if (static_cast<double>(narrow) != v && !std::isnan(v))
                continue;  // not a float: only the general path applies
            std::string fast;
            lvm5::csv::AppendFixedFloat(fast, narrow, f.precision, f.width);
            if (fast != expected && ++mismatches < 10)
                ADD_FAILURE() << f.fmt << " of float " << v << ": " << fast << " vs " << expected;
        }
    EXPECT_EQ(mismatches, 0);
}

// A row whose four readings all fit their fields takes a faster path than
// one that holds any other value. Each value in each position, between
// readings that fit and between ones that may not, gives printf's row.
TEST(CsvReport, RowsMatchPrintfWhateverTheirNeighbours) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Some values lie on either side of what a field of eight holds: 99999.99 and -9999.99 fill
    // it, 100000.00 and -10000.00 need nine characters.
    std::vector<float> values = {
        0.0f,         -0.0f,      0.125f,    -0.125f,    0.375f,      0.005f,      -0.005f,
        2.675f,       1e-45f,     -1e-45f,   FLT_MIN,    -FLT_MIN,    FLT_MAX,     -FLT_MAX,
        inf,          -inf,       nan,       -nan,       99999.99f,   99999.995f,  100000.0f,
        -9999.99f,    -9999.995f, -10000.0f, 167772.16f, -167772.16f, 21474836.0f, 21474838.0f,
        -21474838.0f, 1e10f,      -1e10f,    12345.678f};
    for (float v = 0.005f; v < 200000.0f; v *= 1.37f)  // every length of the field
        for (float s : {v, -v, std::nextafter(v, 0.0f), -std::nextafter(v, 1e9f)})
            values.push_back(s);
    std::mt19937 rng(4242);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> small(-20000.0f, 20000.0f);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::bit_cast<float>(bits(rng)));
        values.push_back(small(rng));
        values.push_back(static_cast<float>(static_cast<int>(small(rng)) / 8.0));  // ties
    }
    const std::size_t n = values.size();
    int mismatches = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (int lane = 0; lane < 4; ++lane)
            for (bool fitting : {true, false}) {
                float r[4];
                // The tested value goes into one place. The others get -0, -12.5, -25 or -37.5 by
                // position, which fit, or values taken 97 places further on per position, wrapping
                // round the list.
                for (int k = 0; k < 4; ++k)
                    r[k] = k == lane ? values[i]
                           : fitting ? -12.5f * float(k)
                                     : values[(i + 97 * k) % n];
                const float times = values[(i * 31) % n];
                char expected[512];
                std::snprintf(expected, sizeof expected, "%.0f,%8.2f,%8.2f,%8.2f,%8.2f\r\n",
                              double(times), double(r[0]), double(r[1]), double(r[2]),
                              double(r[3]));
                std::string got;
                lvm5::csv::AppendRow(got, times, r[0], r[1], r[2], r[3]);
                if (got != expected && ++mismatches < 10)
                    ADD_FAILURE() << got << " vs " << expected;
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(CsvBatch, ExportsWhatTheProgramWould) {
    UtcZone utc;
    testutil::ScratchDir dir;
    CLvm5Doc doc;
    MakeSmall(doc);
    const auto in = dir.path / "run1.lv5";
    ASSERT_TRUE(WriteDocumentFile(doc, in.string()).ok);

    testing::internal::CaptureStderr();
    EXPECT_EQ(ExportCsvBatch((dir.path / "out.csv").string(), in.string()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The same bytes as the file opened and written from the program.
    CLvm5Doc opened;
    ASSERT_TRUE(ReadDocumentFile(opened, in.string()).ok);
    ASSERT_TRUE(opened.WriteCsv((dir.path / "ref.csv").string()));
    const std::string csv = Slurp(dir.path / "out.csv");
    EXPECT_EQ(csv, Slurp(dir.path / "ref.csv"));
    EXPECT_NE(csv.find("\r\n2,    0.00,   -0.00,123456.78,  -10.00\r\n"), std::string::npos);

    // A relative input path is made absolute.
    const auto cwd = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is put back as soon as the export has
    // run.
    std::filesystem::current_path(dir.path);
    EXPECT_EQ(ExportCsvBatch("rel.csv", "run1.lv5"), 0);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::exists(dir.path / "rel.csv"));
}

TEST(CsvBatch, ReportsTheSampleAndDateTheFileWasMeasuredWith) {
    UtcZone utc;
    testutil::ScratchDir dir;
    CLvm5Doc doc;
    MakeSmall(doc);
    doc.m_strSampleName = "試料A-01";
    doc.m_timeMeasured = k5March2024;
    const auto in = dir.path / "run1.lv5";
    ASSERT_TRUE(WriteDocumentFile(doc, in.string()).ok);
    // A different global name shows that the report takes the name stored in the file. It is
    // cleared before the check, as later tests share it.
    g_strSampleName = "今の名前";
    EXPECT_EQ(ExportCsvBatch((dir.path / "out.csv").string(), in.string()), 0);
    g_strSampleName.clear();
    EXPECT_NE(Slurp(dir.path / "out.csv").find(Cp932("サンプル名,試料A-01\r\n日付,24/03/05\r\n")),
              std::string::npos);
}

TEST(CsvBatch, FailuresPrintTheMessageAndWriteNothing) {
    testutil::ScratchDir dir;
    testutil::Put(dir.path / "short.lv5", std::string(20, '\0'));
    CLvm5Doc doc;
    ASSERT_TRUE(WriteDocumentFile(doc, (dir.path / "ok.lv5").string()).ok);
    const std::string missing = (dir.path / "missing.lv5").string();
    struct Case {
        const char* name;
        std::string out, in, message;
    } cases[] = {
        {"missing input", (dir.path / "a.csv").string(), missing,
         missing + " が見つかりません。\n"},
        {"bad input", (dir.path / "a.csv").string(), (dir.path / "short.lv5").string(),
         "予期しないﾌｧｲﾙ形式です。\n"},
        {"unwritable output", (dir.path / "no" / "a.csv").string(), (dir.path / "ok.lv5").string(),
         "CSVﾌｧｲﾙを保存できませんでした。\n" + (dir.path / "no" / "a.csv").string() +
             " を作成できません。保存先のﾌｫﾙﾀﾞが見つかりません。\n"},
    };
    // The output path is passed first. Each failure returns 1 and prints its message to stderr,
    // ending in a line feed.
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ExportCsvBatch(c.out, c.in), 1) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
    }
    // The document's own message (no window to show it on) is the only one.
    CLvm5Doc::s_allocHook = [](int, std::uint64_t) { return false; };
    // The hook makes each allocation report failure, so the input is readable but the document
    // cannot get its arrays.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExportCsvBatch((dir.path / "a.csv").string(), (dir.path / "ok.lv5").string()), 1);
    // The hook is static and would fail the documents of later tests, so it is removed before the
    // checks.
    CLvm5Doc::s_allocHook = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "領域が確保できませんでした。\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"ok.lv5", "short.lv5"}));
}

}  // namespace
