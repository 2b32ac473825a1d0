// Every file the program writes (Save, the CSV report, the PDF) on real
// failing targets, and the batch exports given what is no measurement file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QPrinter>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BatchExport.h"
#include "DocFile.h"
#include "ExportPdf.h"
#include "FileFaults.h"
#include "Lvm5Doc.h"
#include "Lvm5View.h"
#include "Print.h"
#include "TestEnv.h"

namespace {

namespace fs = std::filesystem;
using lvm5::test::TempDir;

// The ASSERT here ends only this helper, not the calling test. The values repeat with different
// periods, so the columns do not run in step: at i = 100 the horizontal is 3 * 0.37 = 1.11, the
// vertical 11 * -0.21 = -2.31 and the pitch 2 - 3 = -1.
void Fill(CLvm5Doc& doc, int n) {
    ASSERT_TRUE(doc.PrepareData(n));
    for (int i = 0; i < n; ++i) {
        doc.m_pfTimes[i] = float(i);
        doc.m_pfHorz[i] = float(i % 97) * 0.37f;
        doc.m_pfVert[i] = float(i % 89) * -0.21f;
        doc.m_pfYaw[i] = float(i % 13);
        doc.m_pfPitch[i] = float(i % 7) - 3.0f;
    }
    doc.m_nDataCount = n;
    doc.CalcStatistics();
}

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string, so a vanished file also fails a comparison with its old text.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Directory iteration has no set order, so the names are sorted to compare with a literal list.
// Comparing the whole list also shows up any partial or temporary file left behind.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Writer {
    const char* name;
    // The message shown for a failure; empty on success.
    std::function<std::string(CLvm5Doc&, const std::string&)> write;
};

const Writer kWriters[] = {
    {"Save",
     [](CLvm5Doc& doc, const std::string& path) {
         const SaveResult r = WriteDocumentFile(doc, path);
         // The added space keeps a failure from passing for success: even an empty message comes
         // back as " ", not "". Callers therefore search the text for the expected message instead
         // of comparing it whole.
         return r.ok ? std::string() : r.message + " ";
     }},
    {"CSV",
     [](CLvm5Doc& doc, const std::string& path) {
         std::string error;
         return doc.WriteCsv(path, &error) ? std::string() : error + " ";
     }},
    {"PDF",
     [](CLvm5Doc& doc, const std::string& path) {
         CLvm5View view;
         view.SetDocument(&doc);
         QPrinter printer(QPrinter::HighResolution);
         printer.setPageOrientation(QPageLayout::Landscape);
         std::string error;
         const bool ok = PrintToPdfFile(&view, printer, path, &error);
         // The document belongs to the caller and goes on to be used after this local view is
         // gone, so the two are parted first.
         view.SetDocument(nullptr);
         return ok ? std::string() : error + " ";
     }},
};

TEST(FileFaults, EveryWriterReportsAFailedWriteAndKeepsThePreviousFile) {
    CLvm5Doc doc;
    Fill(doc, 20000);  // each file far more than a pipe holds
    TempDir dir;
    std::string skipped;
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        // What each writes when all is well, for the sizes below.
        ASSERT_EQ(w.write(doc, dir.File("ok")), "");
        // 256 * 1024 is 262144 bytes.
        ASSERT_GT(fs::file_size(dir.File("ok")), 256u * 1024u);

        // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the error arises
        // while writing, not on opening.
        const std::string full = FileErrorText(CFileException::diskFull, ENOSPC, "/dev/full", true);
        EXPECT_NE(w.write(doc, "/dev/full").find(full), std::string::npos);

        // EPIPE arises only once the read end is gone. Output larger than the pipe's buffer cannot
        // be written in full before that, and each writer gets a fresh pipe.
        lvm5::test::ClosingPipe pipe;
        ASSERT_TRUE(pipe.Ok());
        const std::string closed = FileErrorText(CFileException::hardIO, EPIPE, pipe.Path(), true);
        EXPECT_NE(w.write(doc, pipe.Path()).find(closed), std::string::npos);

        lvm5::test::SmallFileSystem small;
        if (!small.Ok()) {
            // GTEST_SKIP would return at once, so the reason is kept and the remaining writers
            // still meet the other two targets.
            skipped = small.SkipReason();
            continue;
        }
        const std::string target = small.File("previous.out");
        // The temporary stream closes at the end of the statement, so the old text is on the file
        // system before the space is used up.
        std::ofstream(target) << "previous";
        ASSERT_TRUE(small.Fill(8192));
        const std::string text = w.write(doc, target);
        EXPECT_NE(text.find(FileErrorText(CFileException::diskFull, ENOSPC, target, true)),
                  std::string::npos)
            << text;
        EXPECT_EQ(Slurp(target), "previous");
        EXPECT_EQ(Entries(small.Path()), (std::vector<std::string>{"filler", "previous.out"}));
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the full file system was not tried: " << skipped;
}

TEST(FileFaults, BatchExportsOnAFullDiskExitOneAndKeepThePreviousFile) {
    lvm5::test::SmallFileSystem small;
    if (!small.Ok())
        GTEST_SKIP() << small.SkipReason();
    TempDir dir;
    {
        // The input lies outside the small file system, so lack of space there can only hit the
        // outputs.
        CLvm5Doc doc;
        Fill(doc, 20000);
        ASSERT_TRUE(WriteDocumentFile(doc, dir.File("m.lv5")).ok);
    }
    std::ofstream(small.File("out.csv")) << "previous csv";
    std::ofstream(small.File("out.pdf")) << "previous pdf";
    ASSERT_TRUE(small.Fill(8192));
    // One capture spans both exports; the target path in each expected message tells them apart.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExportCsvBatch(small.File("out.csv"), dir.File("m.lv5")), 1);
    EXPECT_EQ(ExportPdfBatch(small.File("out.pdf"), dir.File("m.lv5")), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        said.find(FileErrorText(CFileException::diskFull, ENOSPC, small.File("out.csv"), true)),
        std::string::npos)
        << said;
    EXPECT_NE(
        said.find(FileErrorText(CFileException::diskFull, ENOSPC, small.File("out.pdf"), true)),
        std::string::npos)
        << said;
    EXPECT_EQ(Slurp(small.File("out.csv")), "previous csv");
    EXPECT_EQ(Slurp(small.File("out.pdf")), "previous pdf");
    EXPECT_EQ(Entries(small.Path()), (std::vector<std::string>{"filler", "out.csv", "out.pdf"}));
}

struct Export {
    const char* name;
    // The output path comes first, then the input; the result is the exit code.
    int (*run)(const std::string& out, const std::string& in);
};
const Export kExports[] = {{"--export-csv", ExportCsvBatch}, {"--export-pdf", ExportPdfBatch}};

TEST(FileFaults, BatchExportsRefuseWhatIsNoMeasurementFile) {
    TempDir dir;
    // A plain blocking open of a FIFO for reading waits for a writer, and none exists here.
    // /dev/zero and /dev/urandom never reach an end, so an export that tried to read them whole
    // would hang.
    ASSERT_EQ(::mkfifo(dir.File("fifo.lv5").c_str(), 0600), 0);
    lvm5::test::BoundSocket socket(dir.File("socket.lv5"));
    ASSERT_TRUE(socket.Ok());
    fs::create_directories(dir.File("folder.lv5"));
    const std::string inputs[] = {dir.File("fifo.lv5"), "/dev/zero", "/dev/urandom",
                                  dir.File("folder.lv5"), dir.File("socket.lv5")};
    std::ofstream(dir.File("out")) << "previous";
    for (const Export& e : kExports)
        for (const std::string& in : inputs) {
            SCOPED_TRACE(std::string(e.name) + " " + in);
            testing::internal::CaptureStderr();
            EXPECT_EQ(e.run(dir.File("out"), in), 1);
            const std::string said = testing::internal::GetCapturedStderr();
            // Searching backwards from position 0 can match only at the start, so the message must
            // begin with the input path and a space, such as "/dev/zero ".
            EXPECT_EQ(said.rfind(in + " ", 0), 0u) << said;
            EXPECT_EQ(Slurp(dir.File("out")), "previous");
        }
}

TEST(FileFaults, BatchExportsRefuseToWriteOverTheirOwnInput) {
    TempDir dir;
    {
        CLvm5Doc doc;
        Fill(doc, 11);
        ASSERT_TRUE(WriteDocumentFile(doc, dir.File("m.lv5")).ok);
    }
    const std::string stored = Slurp(dir.File("m.lv5"));
    fs::create_hard_link(dir.File("m.lv5"), dir.File("hard.lv5"));
    // A relative link target is resolved from the link's own folder, so this leads to the m.lv5
    // beside it. Neither link has the same path text as the input, so comparing names alone would
    // not catch them.
    fs::create_symlink("m.lv5", dir.File("soft.lv5"));
    for (const Export& e : kExports)
        for (const char* out : {"m.lv5", "hard.lv5", "soft.lv5"}) {
            SCOPED_TRACE(std::string(e.name) + " " + out);
            testing::internal::CaptureStderr();
            EXPECT_EQ(e.run(dir.File(out), dir.File("m.lv5")), 1);
            // The match is exact, so nothing else may appear on stderr.
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      SameAsInputText(dir.File(out)) + "\n");
            // All three names lead to the same data, so truncating or writing in place through one
            // of them would show here.
            EXPECT_EQ(Slurp(dir.File("m.lv5")), stored);
        }
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"hard.lv5", "m.lv5", "soft.lv5"}));
}

}  // namespace
