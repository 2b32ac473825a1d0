// The report as a PDF through the checked writer: its texts as pdftotext
// reads them, a failed write that leaves the previous file, and the batch
// form's refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DocumentBytes.h"
#include "Lvm5Doc.h"
#include "ReportBatch.h"
#include "ReportView.h"
#include "TestEnv.h"

using namespace lvm5::report;
using lvm5::test::PdfText;

namespace {

// The worked example with a record: 0.7 um on Vertical, 0.35 um over 300 mm.
void MakeExample(CLvm5Doc& doc) {
    testutil::MakeWorkedExample(doc);
    lvm5::Lv5Record r;
    r.tolerances[1].toleranceUm = 0.7;
    r.tolerances[1].localLengthMm = 300;
    r.tolerances[1].localToleranceUm = 0.35;
    r.Text(lvm5::RecordText::Operator) = "山田 太郎";
    r.Text(lvm5::RecordText::Instrument) = "LV-5 S/N 12345";
    r.Text(lvm5::RecordText::Object) = "MC-500 X軸";
    r.Text(lvm5::RecordText::Remarks) = "年次点検";
    doc.m_record = r;
}

// Writing again to the same path replaces the file, so a test can change the document and call
// this a second time.
std::string SaveFile(CLvm5Doc& doc, const std::string& path) {
    lvm5::test::WriteWholeFile(path, testutil::StoreBytes(doc));
    return path;
}

}  // namespace

TEST(ReportPdf, TextsOfThePage) {
    // The expected 15:53 is local time in a zone nine hours ahead of UTC, so the zone is fixed
    // before the report is made; tzset makes the C library take up the new TZ.
    lvm5::test::ScopedEnv tz("TZ", "JST-9");
    tzset();
    lvm5::test::TempDir dir;
    CLvm5Doc doc;
    MakeExample(doc);
    const std::string in = SaveFile(doc, dir.File("ex.lv5"));
    const std::string out = dir.File("report.pdf");
    ASSERT_EQ(ReportBatch(out, in, std::nullopt, 100.0), 0);
    const std::string text = PdfText(out);
    // Stops here on empty text, so a missing tool is reported once and not as a failure for each
    // string below.
    ASSERT_FALSE(text.empty()) << "pdftotext (poppler-utils) is needed";
    for (const char* s :
         {"真直度測定記録", "主軸台 X軸", "2025-12-21 15:53", "山田 太郎", "LV-5 S/N 12345",
          "MC-500 X軸",     "年次点検",   "ex.lv5",           "100 mm",    "最小領域法",
          "0.6500",         "0.7036",     "0.7000",           "0.3000",    "0.3500",
          "合格",           "測定者",     "承認者",           "lvm5 1.0",  "偏差 (um)"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // 合格 is also the tail of 不合格, so finding it above does not by itself show a pass; the absence
    // of the longer word does.
    EXPECT_EQ(text.find("不合格"), std::string::npos) << "minimum zone passes";

    // By least squares, the line the verdict uses fails (--step keeps the rest).
    doc.m_record->method = 1;
    SaveFile(doc, in);
    // The record allows 0.7: minimum zone gives 0.6500 and passes, least squares gives 0.7036 and
    // fails.
    ASSERT_EQ(ReportBatch(out, in, std::string("100"), 50.0), 0);
    EXPECT_NE(PdfText(out).find("不合格"), std::string::npos);
}

TEST(ReportPdf, FailuresWriteNothing) {
    lvm5::test::TempDir dir;
    CLvm5Doc doc;
    MakeExample(doc);
    const std::string in = SaveFile(doc, dir.File("ex.lv5"));
    const std::string out = dir.File("report.pdf");
    // Known bytes in the target make a truncation or a partial write by the refused calls show up
    // in the comparison below.
    lvm5::test::WriteWholeFile(out, "previous");
    EXPECT_EQ(ReportBatch(out, in, std::string("0"), 100.0), 1) << "a bad step";
    EXPECT_EQ(ReportBatch(out, in, std::string("1,5"), 100.0), 1);
    EXPECT_EQ(ReportBatch(in, in, std::nullopt, 100.0), 1) << "onto its own input";
    EXPECT_EQ(ReportBatch(out, dir.File("missing.lv5"), std::nullopt, 100.0), 1);
    EXPECT_EQ(lvm5::test::ReadWholeFile(out), "previous");
    std::string error;
    const ReportData data = MakeReport(doc, in, *doc.m_record, 0);
    EXPECT_FALSE(SaveReportPdf(data, dir.File("no/such/folder/r.pdf"), &error));
    EXPECT_FALSE(error.empty());
    // /dev/full can be opened but refuses data with ENOSPC, so this failure comes while writing,
    // unlike the missing folder above.
    EXPECT_FALSE(SaveReportPdf(data, "/dev/full", &error)) << "a full disk";
    EXPECT_TRUE(SaveReportPdf(data, out, &error)) << error;
    // rfind with position 0 can match only at the very start, so this checks the file's first
    // bytes.
    EXPECT_EQ(lvm5::test::ReadWholeFile(out).rfind("%PDF", 0), 0u);
}
