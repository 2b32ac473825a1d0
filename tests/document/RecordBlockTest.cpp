// The inspection record's block after the trailer: written and read back,
// left out when damaged, and invisible to what reads the older layout.
#include <gtest/gtest.h>

#include <zlib.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Archive.h"
#include "Conditions.h"
#include "DocumentBytes.h"
#include "Lv5Record.h"
#include "Lv5Trailer.h"
#include "Lvm5Doc.h"
#include "TestUtil.h"

namespace {

using testutil::LoadBytes;
using testutil::StoreBytes;

using lvm5::Lv5Record;
using lvm5::RecordText;

std::string Repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// tolerances[2] keeps its default, so the record mixes a channel with an overall tolerance only
// (0), one with all three values (1), one with none (2) and one with just the local pair (3).
Lv5Record FullRecord() {
    Lv5Record r;
    r.Text(RecordText::Operator) = Repeat("検", 32);  // every text at its limit
    r.Text(RecordText::Instrument) = Repeat("Ｌ", 63) + "5";
    r.Text(RecordText::Object) = Repeat("🛠", 64);  // four bytes each
    r.Text(RecordText::Remarks) = Repeat("a\"\\ 備考", 26) + "末尾";
    r.stepMm = 12.5;
    r.method = 1;
    r.tolerances[0].toleranceUm = 1.5;
    r.tolerances[1] = {0.7, 300.0, 0.25};
    // Extremes that survive only if stored as doubles: as floats they would become 0 and infinity.
    r.tolerances[3].localLengthMm = 1e-300;
    r.tolerances[3].localToleranceUm = 1e300;
    return r;
}

// The block with its check made right again after a change.
std::string Resealed(std::string block) {
    // The check is the last four bytes and covers all before them, the magic included; the block
    // must hold at least those four.
    block.resize(block.size() - 4);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size())));
    return block + testutil::Bytes().I32(static_cast<std::int32_t>(crc)).s;
}

// Overwrites in place, so later offsets stay as they were. Resealing makes the check agree again,
// which leaves the changed field as the reason for the reader to refuse the block.
std::string With(std::string block, std::size_t at, const std::string& bytes) {
    block.replace(at, bytes.size(), bytes);
    return Resealed(block);
}

// Shifts the bits out low byte first, whatever the host's own order: 12.5 is 0x4029000000000000
// and gives six zero bytes, then 0x29 and 0x40.
std::string Double(double v) {
    std::string s;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        s += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return s;
}

}  // namespace

TEST(Lv5Record, WrittenAndReadBack) {
    const Lv5Record plain;  // no details, no tolerances
    for (const Lv5Record& record : {FullRecord(), plain}) {
        CLvm5Doc doc;
        testutil::MakeWorkedExample(doc);
        doc.m_record = record;
        const std::string bytes = StoreBytes(doc);
        CLvm5Doc back;
        LoadBytes(back, bytes);
        ASSERT_TRUE(back.m_record.has_value());
        EXPECT_EQ(*back.m_record, record);
        EXPECT_EQ(back.m_strSampleName, "主軸台 X軸");
        EXPECT_EQ(StoreBytes(back), bytes) << "saved again unchanged";

        // The older layout is untouched: the same points and trailer as a file
        // without a record, which earlier builds' trailer decoder still reads.
        CLvm5Doc without;
        testutil::MakeWorkedExample(without);
        const std::string old = StoreBytes(without);
        ASSERT_EQ(bytes.substr(0, old.size()), old);
        // The trailer starts at 208, after 48 bytes and ten points of 16. The view runs on to the
        // end of the file, so the decoder must also tolerate the block behind the trailer.
        const auto trailer = lvm5::DecodeLv5Trailer(std::string_view(bytes).substr(48 + 16 * 10));
        ASSERT_TRUE(trailer.has_value());
        EXPECT_EQ(trailer->sampleName, "主軸台 X軸");
        EXPECT_EQ(trailer->measured, std::optional<std::time_t>(1766300000));
    }
    // A document without a record writes none and reads none.
    CLvm5Doc doc;
    testutil::MakeWorkedExample(doc);
    CLvm5Doc back;
    // Loaded over a document that already holds a record: the load must clear it, which an empty
    // document could not show.
    back.m_record = FullRecord();
    LoadBytes(back, StoreBytes(doc));
    EXPECT_FALSE(back.m_record.has_value());
}

TEST(Lv5Record, DamagedBlockOpensWithoutIt) {
    CLvm5Doc doc;
    testutil::MakeWorkedExample(doc);
    doc.m_record = FullRecord();
    const std::string good = StoreBytes(doc);
    const std::size_t at = 48 + 16 * 10 + lvm5::Lv5TrailerSize(good.substr(48 + 16 * 10));
    const std::string front = good.substr(0, at), block = good.substr(at);
    // Shows that Resealed works out the same check as the writer. Otherwise the resealed blocks
    // below would be refused for their check alone and prove nothing about the changed field.
    ASSERT_EQ(Resealed(block), block);
    // Channel 0 starts at 19, after magic (4), version (2), length (4), step (8) and reference
    // line (1). A channel takes 25 bytes, one of flags and three doubles, so Vertical starts at 44
    // and its local tolerance at 61.
    constexpr std::size_t kChannel1 = 19 + 25;  // Vertical's flags
    // 19 + 4 * 25: the operator's two-byte length, with its characters from 121.
    const std::size_t texts = 119;
    struct Case {
        std::string name;
        std::string tail;
    };
    // Strings with zero bytes are given their size, or they would end at the first zero. The
    // 34-character operator takes 31 * 3 + 3 = 96 bytes, as many as the 32 characters it replaces,
    // so only the character count is wrong.
    std::vector<Case> cases = {
        {"wrong magic", With(block, 0, "LV5Q")},
        {"version 2", With(block, 4, std::string("\x02\x00", 2))},
        {"bad check", block.substr(0, block.size() - 1) + "\x01"},
        {"a byte changed", block.substr(0, 30) + "\x7f" + block.substr(31)},
        {"length short of the fixed part", With(block, 6, std::string("\x10\x00\x00\x00", 4))},
        {"length beyond the file", With(block, 6, std::string("\x00\x10\x00\x00", 4))},
        {"length beyond any block", With(block, 6, std::string("\x00\x00\x01\x00", 4))},
        {"step 0", With(block, 10, Double(0))},
        {"step NaN", With(block, 10, Double(std::nan("")))},
        {"unknown reference line", With(block, 18, "\x03")},
        {"tolerance 0", With(block, kChannel1 + 1, Double(0))},
        {"tolerance negative", With(block, kChannel1 + 1, Double(-0.7))},
        {"tolerance infinite",
         With(block, kChannel1 + 1, Double(std::numeric_limits<double>::infinity()))},
        {"local tolerance 0", With(block, kChannel1 + 17, Double(0))},
        {"text length past the end", With(block, texts, std::string("\xff\x7f", 2))},
        {"operator of 34 characters", With(block, texts + 2, Repeat("検", 31) + "aaa")},
        {"control character", With(block, texts + 2, "\x0a")},
        {"not UTF-8", With(block, texts + 2, "\xc0\xaf")},
        {"a surrogate", With(block, texts + 2, "\xed\xa0\x80")},
    };
    // Lengths 1, 8, 15 and so on, short of the whole block, so no tail is empty or complete.
    for (std::size_t cut = 1; cut < block.size(); cut += 7)
        cases.push_back({"cut after " + std::to_string(cut), block.substr(0, cut)});
    for (const Case& c : cases) {
        ASSERT_EQ(c.tail.size() > 0, true) << c.name;
        CLvm5Doc back;
        LoadBytes(back, front + c.tail);
        EXPECT_FALSE(back.m_record.has_value()) << c.name;
        EXPECT_EQ(back.m_strSampleName, "主軸台 X軸") << c.name;
        EXPECT_EQ(back.m_nDataCount, 10) << c.name;
        EXPECT_FLOAT_EQ(back.m_pfVert[9], 7.2f) << c.name;
    }

    // After a damaged trailer nothing is looked for, not even a good block.
    std::string badTrailer = good;
    badTrailer[48 + 16 * 10 + 20] ^= 1;
    CLvm5Doc back;
    LoadBytes(back, badTrailer);
    EXPECT_FALSE(back.m_record.has_value());

    // What a later version appends inside its length is skipped.
    std::string longer = block.substr(0, block.size() - 4) + "later fields" + "CRC!";
    // The length leaves out the 10 bytes up to its own end and the 4 of the check, hence 14. Here
    // it grows by the 12 added bytes, and With then writes the true check over the last four.
    const std::uint32_t length = static_cast<std::uint32_t>(longer.size() - 14);
    longer = With(longer, 6, testutil::Bytes().I32(static_cast<std::int32_t>(length)).s);
    CLvm5Doc later;
    LoadBytes(later, front + longer + "and bytes after it");
    ASSERT_TRUE(later.m_record.has_value());
    EXPECT_EQ(*later.m_record, FullRecord());
}

TEST(Lv5Record, TextsAndValuesARecordCanHold) {
    using lvm5::CheckRecordText;
    using P = lvm5::RecordTextProblem;
    // The limit counts characters, not bytes: 山田 太郎 is five characters in 13 bytes, so it passes
    // at 5 and fails at 4.
    struct Case {
        const char* text;
        std::size_t limit;
        P problem;
    } cases[] = {
        {"", 0, P::None},
        {"山田 太郎", 5, P::None},
        {"山田 太郎", 4, P::TooLong},
        {"a\tb", 10, P::ControlCharacter},
        {"line\nbreak", 10, P::ControlCharacter},
        {"\x7f", 10, P::ControlCharacter},
        {"\xc2\x85", 10, P::ControlCharacter},      // NEL
        {"\xe2\x80\xa8", 10, P::ControlCharacter},  // line separator
        {"\xff", 10, P::NotUtf8},
        {"\xe3\x81", 10, P::NotUtf8},          // cut
        {"\xf4\x90\x80\x80", 10, P::NotUtf8},  // beyond U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckRecordText(c.text, c.limit), c.problem) << c.text;

    Lv5Record r = FullRecord();
    EXPECT_TRUE(lvm5::IsValidRecord(r));
    // A local length needs its local tolerance beside it; channel 3 holds both and passed above.
    r.tolerances[2].localLengthMm = 100;  // without its tolerance
    EXPECT_FALSE(lvm5::IsValidRecord(r));
    EXPECT_EQ(lvm5::EncodeLv5Record(r), "") << "what could not be read back is not written";
}
