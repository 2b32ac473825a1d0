#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "Archive.h"
#include "Conditions.h"
#include "DocFile.h"
#include "Lvm5Doc.h"
#include "TestUtil.h"

namespace {

using testutil::Bytes;

std::string Store(CLvm5Doc& doc) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
    return std::string(file.Bytes().begin(), file.Bytes().end());
}

void Load(CLvm5Doc& doc, const std::string& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
}

void MakeThreePoints(CLvm5Doc& doc) {
    g_nDivisionCount = 2;
    ASSERT_TRUE(doc.PrepareData());
    const float h[] = {1.5f, -2.25f, 0.0f}, v[] = {10, 20, 30}, y[] = {-1, -2, -3},
                p[] = {0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        doc.m_pfTimes[i] = static_cast<float>(i);
        doc.m_pfHorz[i] = h[i];
        doc.m_pfVert[i] = v[i];
        doc.m_pfYaw[i] = y[i];
        doc.m_pfPitch[i] = p[i];
    }
    doc.m_nDataCount = 3;
    doc.CalcStatistics();
}

std::string ThreePointBytes() {
    return Bytes()
        .I32(3)
        .F32(1)
        .F32(4)
        .F32(1)
        .F32(-2.25f)
        .F32(1.5f)
        .F32(10)
        .F32(30)
        .F32(-3)
        .F32(-1)
        .F32(0.5f)
        .F32(0.5f)
        .F32(1.5f)
        .F32(-2.25f)
        .F32(0)
        .F32(10)
        .F32(20)
        .F32(30)
        .F32(-1)
        .F32(-2)
        .F32(-3)
        .F32(0.5f)
        .F32(0.5f)
        .F32(0.5f)
        .s;
}

std::string EmptyBytes() {
    Bytes b;
    b.I32(0).F32(1).F32(1).F32(1);
    for (int i = 0; i < 4; ++i)
        b.F32(FLT_MAX).F32(-10000.0f);
    return b.s;
}

TEST(Lv5File, WritesExactBytes) {
    CLvm5Doc empty;
    EXPECT_EQ(Store(empty), EmptyBytes());  // never measured: an empty measurement
    EXPECT_EQ(Store(empty).size(), 48u);
    CLvm5Doc three;
    MakeThreePoints(three);
    EXPECT_EQ(Store(three), ThreePointBytes());
    EXPECT_EQ(Store(three).size(), 96u);
}

TEST(Lv5File, RoundTripRecomputesAndRestamps) {
    CLvm5Doc doc;
    MakeThreePoints(doc);
    g_strSampleName = "読込時の名前";
    CLvm5Doc back;
    back.m_timeMeasured.reset();
    Load(back, Store(doc));
    EXPECT_EQ(back.m_nDataCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.m_pfTimes[i], static_cast<float>(i));
        EXPECT_EQ(back.m_pfHorz[i], doc.m_pfHorz[i]);
        EXPECT_EQ(back.m_pfVert[i], doc.m_pfVert[i]);
        EXPECT_EQ(back.m_pfYaw[i], doc.m_pfYaw[i]);
        EXPECT_EQ(back.m_pfPitch[i], doc.m_pfPitch[i]);
    }
    EXPECT_EQ(back.m_nCapacity, 13);
    EXPECT_EQ(back.m_fAllMin, doc.m_fAllMin);
    EXPECT_EQ(back.m_fAllMax, doc.m_fAllMax);
    EXPECT_EQ(back.m_fVertMax, 30);
    EXPECT_EQ(back.m_fXEnd, 4);
    EXPECT_EQ(back.m_strSampleName, "読込時の名前");
    EXPECT_TRUE(back.m_timeMeasured.has_value());
    EXPECT_EQ(Store(back), ThreePointBytes());
    g_strSampleName.clear();
}

TEST(Lv5File, EmptyFileReadsAsNoPoints) {
    CLvm5Doc doc;
    MakeThreePoints(doc);
    Load(doc, EmptyBytes());
    EXPECT_EQ(doc.m_nDataCount, 0);
    EXPECT_EQ(doc.m_fHorzMin, FLT_MAX);
    EXPECT_EQ(doc.m_fPitchMax, -10000.0f);
    EXPECT_EQ(doc.m_fXEnd, 1.0f);
    EXPECT_EQ(doc.m_nCapacity, 10);
}

TEST(Lv5File, HeaderStatisticsAndTrailingBytesAreIgnored) {
    std::string bytes = ThreePointBytes();
    const std::string junk = Bytes().F32(999).F32(-999).F32(7).s;
    bytes.replace(4, 12, junk);   // x start, end, step
    bytes.replace(16, 12, junk);  // horizontal min, max, vertical min
    bytes += "trailing bytes";
    CLvm5Doc doc;
    Load(doc, bytes);
    EXPECT_EQ(doc.m_nDataCount, 3);
    EXPECT_EQ(doc.m_fXStart, 1);
    EXPECT_EQ(doc.m_fXEnd, 4);
    EXPECT_EQ(doc.m_fHorzMin, -2.25f);
    EXPECT_EQ(doc.m_fHorzMax, 1.5f);
    EXPECT_EQ(doc.m_fVertMin, 10);
    EXPECT_EQ(doc.m_pfPitch[2], 0.5f);
}

TEST(Lv5File, CountBeyondTheDivisionCountIsReadWhole) {
    g_nDivisionCount = 2;
    Bytes b;
    b.I32(50);
    for (int i = 0; i < 11; ++i)
        b.F32(0);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 50; ++i)
            b.F32(static_cast<float>(c * 100 + i));
    CLvm5Doc doc;
    Load(doc, b.s);
    EXPECT_EQ(doc.m_nDataCount, 50);
    EXPECT_EQ(doc.m_nCapacity, 60);
    EXPECT_EQ(doc.m_pfPitch[49], 349);
    EXPECT_EQ(doc.m_fYawMin, 200);
    EXPECT_EQ(doc.m_pfTimes[49], 49);
    EXPECT_EQ(doc.m_pfTimes[50], 0);  // beyond the count: zero-filled
}

// Every failed read leaves the earlier measurement whole.
void ExpectThreePointsIntact(const CLvm5Doc& doc, const char* name) {
    EXPECT_EQ(doc.m_nDataCount, 3) << name;
    ASSERT_NE(doc.m_pfHorz, nullptr) << name;
    EXPECT_EQ(doc.m_nCapacity, 12) << name;
    EXPECT_EQ(doc.m_pfHorz[1], -2.25f) << name;
    EXPECT_EQ(doc.m_pfVert[2], 30) << name;
    EXPECT_EQ(doc.m_fHorzMin, -2.25f) << name;
    EXPECT_EQ(doc.m_fXEnd, 4) << name;
    EXPECT_EQ(doc.m_strSampleName, "測定前") << name;
}

TEST(Lv5File, FailedReadsReportTheFormatAndKeepTheDocument) {
    testutil::ScratchDir dir;
    const std::string full = ThreePointBytes();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"count only, cut", full.substr(0, 3)},
        {"header cut short", full.substr(0, 47)},
        {"arrays cut short", full.substr(0, 95)},
        {"one array missing", full.substr(0, 84)},
        {"negative count", Bytes().I32(-1).Raw(full.substr(4)).s},
        {"huge count in a short file", Bytes().I32(2147483647).Raw(full.substr(4)).s},
    };
    for (const Case& c : cases) {
        g_strSampleName = "測定前";
        CLvm5Doc doc;
        MakeThreePoints(doc);
        g_strSampleName = "後";
        int allocations = 0;
        CLvm5Doc::s_allocHook = [&](int, std::uint64_t) {
            ++allocations;
            return true;
        };
        testutil::RecordingPrompts prompts;
        const auto path = dir.path / "bad.lv5";
        testutil::Put(path, c.bytes);
        const OpenResult r = ReadDocumentFile(doc, path.string());
        CLvm5Doc::s_allocHook = nullptr;
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.readBegun) << c.name;
        EXPECT_EQ(r.message, "予期しないﾌｧｲﾙ形式です。") << c.name;
        EXPECT_EQ(allocations, 0) << c.name;  // refused before anything is allocated
        EXPECT_TRUE(prompts.boxes.empty()) << c.name;
        ExpectThreePointsIntact(doc, c.name);
    }
    g_strSampleName.clear();
}

TEST(Lv5File, AllocationFailureWarnsAndFailsTheOpen) {
    testutil::ScratchDir dir;
    g_strSampleName = "測定前";
    CLvm5Doc doc;
    MakeThreePoints(doc);
    const auto path = dir.path / "a.lv5";
    testutil::Put(path, ThreePointBytes());
    CLvm5Doc::s_allocHook = [](int index, std::uint64_t) { return index < 3; };
    testutil::RecordingPrompts prompts;
    const OpenResult r = ReadDocumentFile(doc, path.string());
    CLvm5Doc::s_allocHook = nullptr;
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.readBegun);
    EXPECT_TRUE(r.message.empty());  // the document has shown its own message
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "領域が確保できませんでした。");
    EXPECT_EQ(prompts.boxes[0].caption, "WARNING");
    EXPECT_EQ(prompts.boxes[0].type, static_cast<unsigned>(MB_OK | MB_ICONWARNING));
    ExpectThreePointsIntact(doc, "allocation");
    g_strSampleName.clear();
}

TEST(Lv5File, SaveAndOpenThroughTheFileSystem) {
    testutil::ScratchDir dir;
    CLvm5Doc doc;
    MakeThreePoints(doc);
    const auto path = dir.path / "run1.lv5";
    testutil::Put(path, "an older, longer file that is replaced completely");
    const SaveResult saved = WriteDocumentFile(doc, path.string());
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(testutil::Slurp(path), ThreePointBytes());
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"run1.lv5"});
    CLvm5Doc back;
    const OpenResult opened = ReadDocumentFile(back, path.string());
    ASSERT_TRUE(opened.ok) << opened.message;
    EXPECT_EQ(back.m_nDataCount, 3);
    EXPECT_EQ(back.m_pfYaw[2], -3);

    // A zero-byte file opens without touching the measurement.
    testutil::Put(dir.path / "zero.lv5", "");
    EXPECT_TRUE(ReadDocumentFile(back, (dir.path / "zero.lv5").string()).ok);
    EXPECT_EQ(back.m_nDataCount, 3);
}

}  // namespace
