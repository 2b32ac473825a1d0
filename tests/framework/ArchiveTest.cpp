/*
 * Checks the byte layout, buffering and end-of-file behaviour of CArchive over files held in
 * memory. Expected images are written out as byte lists, and a counting file shows how many calls
 * reach the storage below the archive. Where a test stores data, the storing archive is closed or
 * destroyed before the bytes are examined, because small items may still wait in its buffer.
 * Loading then runs through a second archive on a file made from those bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Archive.h"

namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// A file that counts the calls made on it, to prove that blocks move in one call.
class CountingFile : public CMemFile {
  public:
    using CMemFile::CMemFile;
    std::size_t Read(void* buffer, std::size_t count) override {
        ++reads;
        return CMemFile::Read(buffer, count);
    }
    void Write(const void* buffer, std::size_t count) override {
        ++writes;
        CMemFile::Write(buffer, count);
    }
    int reads = 0;
    int writes = 0;
};

TEST(Archive, WritesLittleEndianIntsAndFloats) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << std::int32_t{1} << std::int32_t{-2} << std::int32_t{0x12345678} << 1.0f << -2.5f
           << std::numeric_limits<float>::max();
        ar.Close();
    }
    // The low byte comes first: -2 is FFFFFFFE in two's complement, so FE leads, and 1.0f has the
    // bits 3F800000, stored as 00 00 80 3F.
    EXPECT_EQ(file.Bytes(),
              Bytes({0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12,
                     0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0, 0xFF, 0xFF, 0x7F, 0x7F}));
}

TEST(Archive, ReadsWhatItWroteIncludingSpecialFloats) {
    CMemFile file;
    const float values[] = {0.0f,
                            -0.0f,
                            1e-45f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            -123.456f};
    {
        CArchive ar(&file, CArchive::store);
        // The smallest int is written as a difference because 2147483648 does not fit an int
        // literal.
        ar << std::int32_t{-2147483647 - 1};
        for (float v : values)
            ar << v;
    }  // the destructor flushes
    CMemFile in(file.Bytes());
    CArchive ar(&in, CArchive::load);
    std::int32_t n = 0;
    ar >> n;
    EXPECT_EQ(n, -2147483647 - 1);
    for (float expected : values) {
        float v = 0;
        ar >> v;
        std::uint32_t a, b;
        // The bits are compared, not the values: NaN is unequal even to itself, and -0.0f equals
        // 0.0f, so a lost sign would pass unseen.
        std::memcpy(&a, &v, 4);
        std::memcpy(&b, &expected, 4);
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(ar.GetRemaining(), 0u);
}

TEST(Archive, EndOfFileInsideAValueThrows) {
    // Six bytes hold one whole int and half a float, so the second extraction runs out in the
    // middle of its value.
    CMemFile in(Bytes({1, 0, 0, 0, 0x00, 0x00}));
    CArchive ar(&in, CArchive::load);
    std::int32_t n = 0;
    ar >> n;
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ar.GetRemaining(), 2u);
    float f = 0;
    try {
        ar >> f;
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    CMemFile empty;
    CArchive ar2(&empty, CArchive::load);
    EXPECT_THROW(ar2 >> n, CArchiveException);
}

TEST(Archive, RawBlocksMoveInOneCall) {
    std::vector<float> values(100000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) * 0.5f;
    CountingFile out;
    {
        CArchive ar(&out, CArchive::store);
        ar << std::int32_t{7};
        ar.WriteFloats(values.data(), values.size());
        ar.Close();
    }
    EXPECT_LE(out.writes, 2);  // the pending int, then the block
    ASSERT_EQ(out.Bytes().size(), 4 + values.size() * 4);

    CountingFile in(out.Bytes());
    CArchive ar(&in, CArchive::load);
    std::int32_t n = 0;
    ar >> n;
    EXPECT_EQ(ar.GetRemaining(), values.size() * 4);
    std::vector<float> back(values.size());
    // Counting starts after the int, whose extraction may already have filled the buffer from the
    // file.
    const int readsBefore = in.reads;
    EXPECT_EQ(ar.ReadFloats(back.data(), back.size()), back.size());
    EXPECT_LE(in.reads - readsBefore, 1);
    EXPECT_EQ(back, values);
    EXPECT_EQ(ar.GetRemaining(), 0u);
}

TEST(Archive, ShortBlockReturnsWhatTheFileHolds) {
    // 2 whole floats and half of a third: the archive reads 2 and stops.
    CMemFile in(Bytes({0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0}));
    CArchive ar(&in, CArchive::load);
    // The 9s are markers: the third must survive, since the half float may not be delivered.
    float v[3] = {9, 9, 9};
    EXPECT_EQ(ar.ReadFloats(v, 3), 2u);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], 9.0f);
}

TEST(Archive, MixedSmallAndLargeReadsKeepTheirOrder) {
    // Small reads fill the archive's buffer; a later large read must take the
    // buffered bytes first.
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    CMemFile in(bytes);
    // With a 16-byte buffer, the first read of 3 can leave 13 bytes waiting. A large read that
    // went straight to the file would then start at 16 instead of 3.
    CArchive ar(&in, CArchive::load, 16);
    std::uint8_t a[3];
    ASSERT_EQ(ar.Read(a, 3), 3u);
    std::vector<std::uint8_t> rest(297);
    ASSERT_EQ(ar.Read(rest.data(), rest.size()), rest.size());
    EXPECT_EQ(rest.front(), 3);
    EXPECT_EQ(rest.back(), 299 & 0xFF);
    EXPECT_EQ(ar.GetRemaining(), 0u);
}

}  // namespace
