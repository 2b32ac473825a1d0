/*
 * Fixes the byte layout of the document file and how reading reacts to files that differ from it.
 * A file is a 48-byte header, 16 bytes for each point, and a trailer with date and sample name.
 * MakeThreePoints builds a document and ThreePointBytes spells out its first 96 bytes, so the two
 * must change together. Without a valid trailer, reading falls back on the global sample name and
 * the current time, so tests set that name to a telltale value first and clear it at the end. A
 * failed read must leave the document as it was.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "Archive.h"
#include "Conditions.h"
#include "DocFile.h"
#include "DocumentBytes.h"
#include "Lvm5Doc.h"
#include "TestUtil.h"

namespace {

using testutil::LoadBytes;
using testutil::StoreBytes;

using testutil::Bytes;

// Division 2 gives 12 elements, which later tells these arrays from those of a read. PrepareData
// also copies the global sample name and stamps the current time, so a test that wants other
// values sets the global before this call or the fields after it.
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

// Count, x start, end and step, then minimum and maximum of each channel: 4 + 11 * 4 = 48 bytes.
// The values follow channel by channel, not point by point, in 3 * 16 = 48 more. Times are not
// stored.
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

// A header alone, with the start values of the search as its extremes, minimum before maximum.
std::string EmptyBytes() {
    Bytes b;
    b.I32(0).F32(1).F32(1).F32(1);
    for (int i = 0; i < 4; ++i)
        b.F32(FLT_MAX).F32(-10000.0f);
    return b.s;
}

// The trailer of a document never measured and without a sample name.
const std::string kNoDateTrailer = Bytes()
                                       .Raw("LV5X")
                                       .Raw(std::string("\x01\x00\x09\x00", 4))
                                       .I32(0)
                                       .I32(INT32_MIN)
                                       .Raw(std::string("\x00\x22\xe8\x53\xec", 5))
                                       .s;

TEST(Lv5File, WritesExactBytes) {
    // In the trailer of this document the date words 0 and INT32_MIN, low word first, form the
    // smallest 64-bit number, which stands for no date. The length 9 is 8 date bytes plus the
    // count byte of an empty name.
    CLvm5Doc empty;
    // Never measured: an empty measurement, then a trailer without date or name.
    EXPECT_EQ(StoreBytes(empty), EmptyBytes() + kNoDateTrailer);
    CLvm5Doc three;
    MakeThreePoints(three);
    three.m_timeMeasured = 1700000000;
    three.m_strSampleName = "試料A-01";
    const std::string bytes = StoreBytes(three);
    // The first 48 + 16 n bytes are what they always were.
    EXPECT_EQ(bytes.substr(0, 96), ThreePointBytes());
    const std::string name =
        "\x8e\x8e\x97\xbf"
        "A-01";  // 試料A-01 in code page 932
    // Length 0x11 is 17 = 9 + 8: two kanji of two bytes each and four ASCII characters make an
    // 8-byte name. With magic, version, length and check the trailer has 21 + 8 = 29 bytes.
    const std::string trailer = Bytes()
                                    .Raw("LV5X")
                                    .Raw(std::string("\x01\x00\x11\x00", 4))
                                    .I32(1700000000)
                                    .I32(0)
                                    .Raw(std::string(1, '\x08'))
                                    .Raw(name)
                                    .I32(static_cast<std::int32_t>(0xe59e4c0bu))
                                    .s;
    EXPECT_EQ(bytes.substr(96), trailer);
}

TEST(Lv5File, TrailerKeepsSampleNameAndDate) {
    // Time 0 is a real date and must not be confused with none. 4102444800 is above 2147483647 and
    // -86400 is below zero, so the date needs all 64 signed bits. Ten full-width digits fill 20
    // bytes, the longest name tried here that is kept.
    struct Case {
        const char* name;
        std::string sample;
        std::optional<std::time_t> measured;
    } cases[] = {
        {"kanji", "試料A-01", 1700000000},
        {"half-width katakana", "ｻﾝﾌﾟﾙ ｶﾞｲﾄﾞ", 1709640000},
        {"empty name", "", 0},
        {"twenty bytes", "１２３４５６７８９０", 1},
        {"before 1970", "old", -86400},
        {"never measured", "x", std::nullopt},
        {"NEC special characters", "①髙", 4102444800},
    };
    for (const Case& c : cases) {
        CLvm5Doc doc;
        MakeThreePoints(doc);
        doc.m_strSampleName = c.sample;
        doc.m_timeMeasured = c.measured;
        // Differs from every sample, so a name taken from here instead of from the trailer would
        // show.
        g_strSampleName = "読込時の名前";
        CLvm5Doc back;
        LoadBytes(back, StoreBytes(doc));
        EXPECT_EQ(back.m_strSampleName, c.sample) << c.name;
        EXPECT_EQ(back.m_timeMeasured, c.measured) << c.name;
        EXPECT_EQ(back.m_nDataCount, 3) << c.name;
        // Storing the loaded document again must give the same bytes, so nothing drifts over
        // repeated saves.
        EXPECT_EQ(StoreBytes(back), StoreBytes(doc)) << c.name;
    }
    g_strSampleName.clear();
}

TEST(Lv5File, NameThatCouldNotHaveBeenTypedIsWrittenEmpty) {
    CLvm5Doc doc;
    MakeThreePoints(doc);
    doc.m_timeMeasured = 1234;
    // A control character, a comma and 13 full-width characters (26 bytes) are among the names
    // refused.
    for (const char* bad : {"tab\there", "〜 wave dash", "長すぎるサンプル名の例です", "a,b"}) {
        doc.m_strSampleName = bad;
        CLvm5Doc back;
        g_strSampleName = "current";
        LoadBytes(back, StoreBytes(doc));
        // The trailer itself is valid, so its empty name wins over the global "current", and the
        // date survives.
        EXPECT_EQ(back.m_strSampleName, "") << bad;
        EXPECT_EQ(back.m_timeMeasured, std::optional<std::time_t>(1234)) << bad;
    }
    g_strSampleName.clear();
}

// A damaged trailer is ignored: the file opens as one without a trailer.
TEST(Lv5File, DamagedTrailerOpensAsWithoutOne) {
    CLvm5Doc doc;
    MakeThreePoints(doc);
    doc.m_timeMeasured = 1700000000;
    doc.m_strSampleName = "試料A-01";
    const std::string good = StoreBytes(doc);
    const std::string points = good.substr(0, 96);
    const std::string trailer = good.substr(96);
    // A trailer with its check made right again after a change.
    const auto resealed = [&](std::string t) {
        // Drops the old check and appends a CRC-32 of everything before it. Without this, a
        // changed field would be refused for its check alone and its own rule would go untested.
        t.resize(t.size() - 4);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(t.data()), static_cast<uInt>(t.size())));
        return t + Bytes().I32(static_cast<std::int32_t>(crc)).s;
    };
    // Overwrites in place without changing the length, so the other fields keep their offsets.
    const auto with = [&](std::size_t at, const std::string& bytes) {
        std::string t = trailer;
        t.replace(at, bytes.size(), bytes);
        return t;
    };
    struct Case {
        std::string name;
        std::string tail;
    };
    // Offsets in the trailer: magic 0, version 4, length 6, date 8, name length k 16, name 17,
    // check 17 + k. For "k of 21" the sizes agree, 0x1e = 30 = 9 + 21; the eight old name bytes,
    // the old check and nine of the added letters form the name. Offset 20 is the second byte of
    // the second kanji, and 21 is the A after it.
    std::vector<Case> cases = {
        {"no trailer", ""},
        {"wrong magic", resealed(with(0, "LV5Y"))},
        {"version 2", resealed(with(4, std::string("\x02\x00", 2)))},
        {"version 0", resealed(with(4, std::string("\x00\x00", 2)))},
        {"length not 9 + k", resealed(with(6, std::string("\x12\x00", 2)))},
        {"bad check", with(trailer.size() - 1, "\x5a")},
        {"name byte changed", with(17, "\x41")},
        {"k of 21", resealed(with(6, std::string("\x1e\x00", 2)).replace(16, 1, "\x15") +
                             std::string(13, 'a'))},
        {"control character", resealed(with(17, std::string("\x09", 1)))},
        {"comma", resealed(with(21, ","))},
        {"not code page 932", resealed(with(20, std::string("\xff", 1)))},
        {"unrelated bytes", "trailing bytes of some other writer"},
    };
    // Cuts of 1 to 28 bytes end the trailer inside every field; 0 bytes is the "no trailer" case.
    for (std::size_t cut = 1; cut < trailer.size(); ++cut)
        cases.push_back({"cut after " + std::to_string(cut) + " bytes", trailer.substr(0, cut)});
    // The check covers exactly bytes 0 to 16 + k: the resealed copy is valid.
    ASSERT_EQ(resealed(trailer), trailer);
    for (const Case& c : cases) {
        g_strSampleName = "読込時の名前";
        CLvm5Doc back;
        const std::time_t before = std::time(nullptr);
        LoadBytes(back, points + c.tail);
        EXPECT_EQ(back.m_strSampleName, "読込時の名前") << c.name;
        ASSERT_TRUE(back.m_timeMeasured.has_value()) << c.name;
        // The date in the trailer lies in the past, so a stamp from now on shows that none of it
        // was used.
        EXPECT_GE(*back.m_timeMeasured, before) << c.name;
        EXPECT_EQ(back.m_nDataCount, 3) << c.name;
        // The points come before the trailer and must be read whatever follows them.
        EXPECT_EQ(back.m_pfVert[2], 30) << c.name;
    }
    // Bytes after a valid trailer are ignored as before.
    CLvm5Doc back;
    // The length field tells where the trailer ends, so more bytes after it do not spoil it.
    LoadBytes(back, good + "more");
    EXPECT_EQ(back.m_strSampleName, "試料A-01");
    g_strSampleName.clear();
}

TEST(Lv5File, RoundTripRecomputesAndRestampsWithoutTrailer) {
    CLvm5Doc doc;
    MakeThreePoints(doc);
    g_strSampleName = "読込時の名前";
    CLvm5Doc back;
    // Makes sure that the stamp found below comes from loading.
    back.m_timeMeasured.reset();
    // The first 96 bytes are the file without its trailer.
    LoadBytes(back, StoreBytes(doc).substr(0, 96));
    EXPECT_EQ(back.m_nDataCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.m_pfTimes[i], static_cast<float>(i));
        EXPECT_EQ(back.m_pfHorz[i], doc.m_pfHorz[i]);
        EXPECT_EQ(back.m_pfVert[i], doc.m_pfVert[i]);
        EXPECT_EQ(back.m_pfYaw[i], doc.m_pfYaw[i]);
        EXPECT_EQ(back.m_pfPitch[i], doc.m_pfPitch[i]);
    }
    // Reading sizes the arrays by the count in the file, 3 + 10 = 13; the division count of 2
    // would give 12.
    EXPECT_EQ(back.m_nCapacity, 13);
    EXPECT_EQ(back.m_fAllMin, doc.m_fAllMin);
    EXPECT_EQ(back.m_fAllMax, doc.m_fAllMax);
    EXPECT_EQ(back.m_fVertMax, 30);
    EXPECT_EQ(back.m_fXEnd, 4);
    EXPECT_EQ(back.m_strSampleName, "読込時の名前");
    EXPECT_TRUE(back.m_timeMeasured.has_value());
    EXPECT_EQ(StoreBytes(back).substr(0, 96), ThreePointBytes());
    g_strSampleName.clear();
}

TEST(Lv5File, EmptyFileReadsAsNoPoints) {
    CLvm5Doc doc;
    MakeThreePoints(doc);
    // The document held three points before, so this also shows that reading an empty file clears
    // them.
    LoadBytes(doc, EmptyBytes());
    EXPECT_EQ(doc.m_nDataCount, 0);
    EXPECT_EQ(doc.m_fHorzMin, FLT_MAX);
    EXPECT_EQ(doc.m_fPitchMax, -10000.0f);
    EXPECT_EQ(doc.m_fXEnd, 1.0f);
    EXPECT_EQ(doc.m_nCapacity, 10);
}

TEST(Lv5File, HeaderStatisticsAndTrailingBytesAreIgnored) {
    std::string bytes = ThreePointBytes();
    const std::string junk = Bytes().F32(999).F32(-999).F32(7).s;
    // The count in bytes 0 to 3 stays right. Only values that reading computes anew from the
    // points are overwritten.
    bytes.replace(4, 12, junk);   // x start, end, step
    bytes.replace(16, 12, junk);  // horizontal min, max, vertical min
    bytes += "trailing bytes";
    CLvm5Doc doc;
    LoadBytes(doc, bytes);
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
    // The eleven header floats, left at 0 because reading does not use them.
    for (int i = 0; i < 11; ++i)
        b.F32(0);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 50; ++i)
            b.F32(static_cast<float>(c * 100 + i));
    // The values are c * 100 + i, so channel and index can be read from each: the last pitch is 3
    // * 100 + 49 = 349 and the smallest yaw is 200.
    CLvm5Doc doc;
    LoadBytes(doc, b.s);
    EXPECT_EQ(doc.m_nDataCount, 50);
    EXPECT_EQ(doc.m_nCapacity, 60);
    EXPECT_EQ(doc.m_pfPitch[49], 349);
    EXPECT_EQ(doc.m_fYawMin, 200);
    EXPECT_EQ(doc.m_pfTimes[49], 49);
    EXPECT_EQ(doc.m_pfTimes[50], 0);  // beyond the count: zero-filled
}

// Every failed read leaves the earlier measurement whole.
void ExpectThreePointsIntact(const CLvm5Doc& doc, const char* name) {
    // The capacity of 12 is the proof: arrays read from a file of three points would have 13
    // elements. The name matches only if the caller set the global to it before MakeThreePoints.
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
    // The cuts sit at the edges: 47 is one byte short of the header, 95 one short of the whole,
    // and 84 = 96 - 12 lacks the pitch array. The huge count asks for 16 * 2147483647 bytes of
    // points where 48 follow.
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
        // Changed after the document took its name, so a failed read that still stamped the
        // document would show.
        g_strSampleName = "後";
        int allocations = 0;
        // Installed after MakeThreePoints, so that only allocations made by the read are counted.
        CLvm5Doc::s_allocHook = [&](int, std::uint64_t) {
            ++allocations;
            return true;
        };
        testutil::RecordingPrompts prompts;
        const auto path = dir.path / "bad.lv5";
        testutil::Put(path, c.bytes);
        const OpenResult r = ReadDocumentFile(doc, path.string());
        // Removed before the checks, because the hook refers to a local of this round.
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
    // Three arrays succeed and the fourth fails, so the read stops with part of its memory
    // allocated.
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
    // Unlike a failed PrepareData, which releases the arrays and sets the count to 0, a failed
    // read must keep the old measurement.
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
    // Only the first 96 bytes are compared, since the trailer holds the time at which
    // MakeThreePoints ran.
    EXPECT_EQ(testutil::Slurp(path).substr(0, 96), ThreePointBytes());
    // Saving must leave no helper file behind in the directory.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"run1.lv5"});
    CLvm5Doc back;
    const OpenResult opened = ReadDocumentFile(back, path.string());
    ASSERT_TRUE(opened.ok) << opened.message;
    EXPECT_EQ(back.m_nDataCount, 3);
    EXPECT_EQ(back.m_pfYaw[2], -3);

    // A zero-byte file opens without touching the measurement.
    testutil::Put(dir.path / "zero.lv5", "");
    // Not the same as a file with a count of 0, which does clear the points: with no bytes at all
    // the open succeeds and the three points remain.
    EXPECT_TRUE(ReadDocumentFile(back, (dir.path / "zero.lv5").string()).ok);
    EXPECT_EQ(back.m_nDataCount, 3);
}

}  // namespace
