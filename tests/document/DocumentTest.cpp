/*
 * Checks a document in memory: how PrepareData sizes, clears and stamps the arrays, what
 * CalcStatistics derives from them, and what OnNewDocument leaves alone. Fill runs the steps in
 * the order the class needs: division count, PrepareData, points and count, then CalcStatistics.
 * The last test compares the statistics bit for bit with a plain scan, and again after a store and
 * a load. The sample name and the allocation hook are shared by all documents, so a test that
 * changes one of them puts it back.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <limits>
#include <random>
#include <vector>

#include "Archive.h"
#include "Conditions.h"
#include "Lvm5Doc.h"
#include "TestUtil.h"

namespace {

// The maximum search starts here and the minimum search at FLT_MAX, so a channel without any
// larger value reports -10000 as its maximum.
constexpr float kFloor = -10000.0f;
constexpr float kFltMax = FLT_MAX;

// Fills a document as a measurement does: PrepareData, then the points.
void Fill(CLvm5Doc& doc, const std::vector<std::vector<float>>& points,
          std::uint16_t division = 0) {
    // A division of 0 stands for the number of points. PrepareData adds 10 spare elements to the
    // division count, so a test may pass a division smaller than its number of points.
    g_nDivisionCount = division ? division : static_cast<std::uint16_t>(points.size());
    ASSERT_TRUE(doc.PrepareData());
    // PrepareData does not reset the count, so a document filled a second time would otherwise
    // append after its old points.
    doc.m_nDataCount = 0;
    for (const auto& p : points) {
        const int i = doc.m_nDataCount++;
        doc.m_pfTimes[i] = static_cast<float>(i);
        doc.m_pfHorz[i] = p[0];
        doc.m_pfVert[i] = p[1];
        doc.m_pfYaw[i] = p[2];
        doc.m_pfPitch[i] = p[3];
    }
    // Must come last: it looks only at the first m_nDataCount elements.
    doc.CalcStatistics();
}

// With no points the extremes keep their start values, and the x axis ends at count + 1 = 1, where
// it also starts.
void ExpectEmptyStatistics(const CLvm5Doc& doc) {
    for (float v : {doc.m_fHorzMax, doc.m_fVertMax, doc.m_fYawMax, doc.m_fPitchMax, doc.m_fAllMax})
        EXPECT_EQ(v, kFloor);
    for (float v : {doc.m_fHorzMin, doc.m_fVertMin, doc.m_fYawMin, doc.m_fPitchMin, doc.m_fAllMin})
        EXPECT_EQ(v, kFltMax);
    EXPECT_EQ(doc.m_fXStart, 1.0f);
    EXPECT_EQ(doc.m_fXStep, 1.0f);
    EXPECT_EQ(doc.m_fXEnd, 1.0f);
}

// Nothing is prepared here, so the empty statistics must come from the constructor and the array
// pointers are still null.
TEST(Lvm5Doc, NeverMeasuredDocumentHasEmptyStatisticsAndNoDate) {
    CLvm5Doc doc;
    EXPECT_EQ(doc.m_nDataCount, 0);
    EXPECT_EQ(doc.m_pfTimes, nullptr);
    EXPECT_EQ(doc.m_pfPitch, nullptr);
    EXPECT_TRUE(doc.m_strSampleName.empty());
    EXPECT_FALSE(doc.m_timeMeasured.has_value());
    ExpectEmptyStatistics(doc);
}

TEST(Lvm5Doc, StatisticsOfEmptyMeasurement) {
    CLvm5Doc doc;
    Fill(doc, {});
    ExpectEmptyStatistics(doc);
    doc.m_nDataCount = -3;  // a count below zero is no points
    doc.CalcStatistics();
    EXPECT_EQ(doc.m_fHorzMax, kFloor);
    EXPECT_EQ(doc.m_fAllMin, kFltMax);
}

TEST(Lvm5Doc, StatisticsCases) {
    // The all-channel values span the four columns: in "one point" the minimum -2 is vertical and
    // the maximum 3 is yaw. In "all below the floor" even -10000.5 does not exceed the start
    // value, so the maximum stays -10000, while the minimum follows the data down to -99999.
    struct Case {
        const char* name;
        std::vector<std::vector<float>> points;
        float horzMin, horzMax, allMin, allMax;
    } cases[] = {
        {"one point", {{1.5f, -2.0f, 3.0f, 0.25f}}, 1.5f, 1.5f, -2.0f, 3.0f},
        {"equal values", {{4, 4, 4, 4}, {4, 4, 4, 4}, {4, 4, 4, 4}}, 4, 4, 4, 4},
        {"all below the floor",
         {{-20000, -10001, -15000, -30000}, {-10000.5f, -12000, -11000, -99999}},
         -20000,
         kFloor,
         -99999,
         kFloor},
        {"mixed",
         {{-12.4f, 1, 2, 3}, {8.7f, -1, 0, 0}, {0, 0, 9.5f, -7}},
         -12.4f,
         8.7f,
         -12.4f,
         9.5f},
    };
    for (const Case& c : cases) {
        CLvm5Doc doc;
        Fill(doc, c.points);
        EXPECT_EQ(doc.m_fHorzMin, c.horzMin) << c.name;
        EXPECT_EQ(doc.m_fHorzMax, c.horzMax) << c.name;
        EXPECT_EQ(doc.m_fAllMin, c.allMin) << c.name;
        EXPECT_EQ(doc.m_fAllMax, c.allMax) << c.name;
        // The x axis counts from 1 and ends one past the last point: three points give 4.
        EXPECT_EQ(doc.m_fXEnd, static_cast<float>(c.points.size() + 1)) << c.name;
    }
}

// Each column has its own power of ten, so a mix-up of channels shows at once. Channels 1 to 4 are
// horizontal, vertical, yaw and pitch.
TEST(Lvm5Doc, ChannelsAndTheirNumbers) {
    CLvm5Doc doc;
    Fill(doc, {{1, 10, 100, 1000}, {-1, -10, -100, -1000}});
    EXPECT_EQ(doc.GetChannelMax(1), 1);
    EXPECT_EQ(doc.GetChannelMax(2), 10);
    EXPECT_EQ(doc.GetChannelMax(3), 100);
    EXPECT_EQ(doc.GetChannelMax(4), 1000);
    EXPECT_EQ(doc.GetChannelMin(4), -1000);
    EXPECT_EQ(doc.m_fVertMin, -10);
    EXPECT_EQ(doc.m_fYawMax, 100);
    EXPECT_EQ(doc.m_fPitchMin, -1000);
    // Numbers outside 1 to 4 give the fixed range -1 to 1. The last one is what -1 becomes as an
    // unsigned argument.
    for (unsigned other : {0u, 5u, 4294967295u}) {
        EXPECT_EQ(doc.GetChannelMin(other), -1) << other;
        EXPECT_EQ(doc.GetChannelMax(other), 1) << other;
    }
}

TEST(Lvm5Doc, ValuesBeyondTheCountAreIgnored) {
    CLvm5Doc doc;
    // Division 10 gives 20 elements, so indexes 2 and 5 written below lie inside the arrays but
    // past the count of 2.
    Fill(doc, {{1, 1, 1, 1}, {2, 2, 2, 2}}, 10);
    doc.m_pfHorz[2] = 500;
    doc.m_pfVert[5] = -500;
    doc.CalcStatistics();
    EXPECT_EQ(doc.m_fHorzMax, 2);
    EXPECT_EQ(doc.m_fVertMin, 1);
    EXPECT_EQ(doc.m_fAllMax, 2);
}

TEST(Lvm5Doc, ElevenPointMeasurement) {
    CLvm5Doc doc;
    std::vector<std::vector<float>> points(11, {0, 0, 0, 0});
    // One point more than the division count still fits, because 10 + 10 = 20 elements are
    // allocated.
    Fill(doc, points, 10);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(doc.m_pfTimes[i], static_cast<float>(i));
    EXPECT_EQ(doc.m_fXEnd, 12.0f);
    EXPECT_EQ(doc.m_fXStart, 1.0f);
    EXPECT_EQ(doc.m_fXStep, 1.0f);
}

TEST(Lvm5Doc, PrepareDataSizesZeroFillsAndStamps) {
    CLvm5Doc doc;
    g_nDivisionCount = 10;
    g_strSampleName = "試料A";
    // Taken before the call, as a lower bound for the stamp that PrepareData sets.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(doc.PrepareData());
    EXPECT_EQ(doc.m_nCapacity, 20);
    for (float* a : {doc.m_pfTimes, doc.m_pfHorz, doc.m_pfVert, doc.m_pfYaw, doc.m_pfPitch})
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(a[i], 0.0f);
    EXPECT_EQ(doc.m_strSampleName, "試料A");
    ASSERT_TRUE(doc.m_timeMeasured.has_value());
    EXPECT_GE(*doc.m_timeMeasured, before);
    EXPECT_EQ(doc.m_nDataCount, 0);

    doc.m_nDataCount = 7;  // PrepareData leaves the count to the caller
    g_nDivisionCount = 2;
    ASSERT_TRUE(doc.PrepareData());
    // The size follows the new division count, 2 + 10 = 12, and may shrink below an earlier one.
    EXPECT_EQ(doc.m_nCapacity, 12);
    EXPECT_EQ(doc.m_nDataCount, 7);
    // An explicit argument takes the place of the global count: 0 + 10 = 10, although the global
    // is still 2.
    ASSERT_TRUE(doc.PrepareData(0));
    EXPECT_EQ(doc.m_nCapacity, 10);
    // Both globals outlive the test and would reach the next document that is prepared.
    g_strSampleName.clear();
    g_nDivisionCount = 0;
}

TEST(Lvm5Doc, AllocationFailureReleasesEveryArray) {
    CLvm5Doc doc;
    g_strSampleName = "old";
    Fill(doc, {{1, 2, 3, 4}});
    for (int failing = 0; failing < 5; ++failing) {
        // Each round needs full arrays again, since the failed call of the round before has
        // released them. The name is "old" at this point, so the document takes that one.
        ASSERT_TRUE(doc.PrepareData(5));
        doc.m_nDataCount = 1;
        doc.m_timeMeasured = 1234;  // a stamp the failed call must keep
        // The hook gets the index of the array, 0 to 4, and false makes that allocation fail. Each
        // array thus fails once, with the earlier ones already allocated.
        CLvm5Doc::s_allocHook = [failing](int index, std::uint64_t) { return index != failing; };
        g_strSampleName = "new";
        EXPECT_FALSE(doc.PrepareData(5)) << failing;
        // The hook is static and would also act on the documents of later tests.
        CLvm5Doc::s_allocHook = nullptr;
        for (float* a : {doc.m_pfTimes, doc.m_pfHorz, doc.m_pfVert, doc.m_pfYaw, doc.m_pfPitch})
            EXPECT_EQ(a, nullptr) << failing;
        EXPECT_EQ(doc.m_nCapacity, 0);
        EXPECT_EQ(doc.m_nDataCount, 0);
        EXPECT_EQ(doc.m_strSampleName, "old");  // stamp and name keep their values
        EXPECT_EQ(doc.m_timeMeasured, std::optional<std::time_t>(1234));
        g_strSampleName = "old";
    }
    g_strSampleName.clear();
}

TEST(Lvm5Doc, LargestCountIsSizedIn64Bits) {
    CLvm5Doc doc;
    std::uint64_t asked = 0;
    // Records the requested size and refuses, so the 8 GB are never really allocated.
    CLvm5Doc::s_allocHook = [&](int, std::uint64_t bytes) {
        asked = bytes;
        return false;
    };
    EXPECT_FALSE(doc.PrepareData(2147483647));
    CLvm5Doc::s_allocHook = nullptr;
    // 2147483647 + 10 elements of 4 bytes are 8589934628 bytes; in 32 bits the sum alone would
    // already overflow.
    EXPECT_EQ(asked, 2147483657ull * 4);
    // The hook is gone, so PrepareData itself must refuse this count, to which 10 cannot be added
    // even in 64 bits.
    EXPECT_FALSE(doc.PrepareData(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(doc.m_pfHorz, nullptr);
    doc.m_nDataCount = 2147483647;
    doc.CalcStatistics();  // no arrays: nothing is read
    // 2147483647 + 1 is a power of two and therefore exact as a float.
    EXPECT_EQ(doc.m_fXEnd, 2147483648.0f);
    doc.m_nDataCount = 0;
}

TEST(Lvm5Doc, NewDocumentKeepsTheMeasurement) {
    CLvm5Doc doc;
    Fill(doc, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    doc.SetPathName("/tmp/x.lv5");
    doc.SetModifiedFlag();
    // Kept to show that the array itself survives, not just a copy of its values.
    const float* horz = doc.m_pfHorz;
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_nDataCount, 2);
    EXPECT_EQ(doc.m_pfHorz, horz);
    EXPECT_EQ(doc.m_pfHorz[1], 5);
    EXPECT_EQ(doc.m_fPitchMax, 8);
}

}  // namespace

namespace {

// The scan in order, one element at a time, as the statistics are defined.
float InOrder(const float* v, int n, float start, bool max) {
    float r = start;
    // The comparison is strict. Of two equal zeros the first one stays, so -0.0 followed by 0.0
    // gives -0.0, and a NaN is never taken because every comparison with it is false.
    for (int i = 0; i < n; ++i)
        if (max ? v[i] > r : v[i] < r)
            r = v[i];
    return r;
}

// Comparing floats would call 0.0 and -0.0 equal; their bits differ in the sign.
std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

TEST(Lvm5Doc, StatisticsEqualTheInOrderScanBitForBit) {
    // Signed zeros (which of 0.0 and -0.0 comes first decides), NaN (never
    // taken), values beyond the floor, and lengths around the block sizes.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> pick(0, 9);
    std::normal_distribution<float> normal(0.0f, 50.0f);
    for (int n : {1, 15, 16, 17, 31, 32, 33, 64, 100, 1000, 70001}) {
        for (int variant = 0; variant < 4; ++variant) {
            CLvm5Doc doc;
            ASSERT_TRUE(doc.PrepareData(n));
            for (float* a : {doc.m_pfHorz, doc.m_pfVert, doc.m_pfYaw, doc.m_pfPitch})
                for (int i = 0; i < n; ++i) {
                    // k is 0 to 9 and sets the shares: in variant 0 three tenths each of -0.0 and
                    // 0.0, two tenths nonzero products and two tenths NaN.
                    const int k = pick(rng);
                    switch (variant) {
                        case 0:  // zeros of both signs, the rest negative or positive
                            a[i] = k < 3   ? -0.0f
                                   : k < 6 ? 0.0f
                                   : k < 8 ? -normal(rng) * normal(rng)
                                           : nan;
                            break;
                        case 1:  // nothing above zero; zero the largest
                            // The other values are -1 or less, so when a zero occurs the maximum
                            // is a zero, and its sign is that of the first one.
                            a[i] = k < 2 ? (k ? 0.0f : -0.0f) : -std::fabs(normal(rng)) - 1;
                            break;
                        case 2:  // below the floor with NaN
                            // The maximum must stay at -10000 here. With NaN alone, possible at n
                            // = 1, the minimum stays FLT_MAX too.
                            a[i] = k < 2 ? nan : -20000.0f - std::fabs(normal(rng));
                            break;
                        default:
                            a[i] = normal(rng);
                    }
                }
            doc.m_nDataCount = n;
            doc.CalcStatistics();
            const float* arrays[] = {doc.m_pfHorz, doc.m_pfVert, doc.m_pfYaw, doc.m_pfPitch};
            const float mins[] = {doc.m_fHorzMin, doc.m_fVertMin, doc.m_fYawMin, doc.m_fPitchMin};
            const float maxs[] = {doc.m_fHorzMax, doc.m_fVertMax, doc.m_fYawMax, doc.m_fPitchMax};
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(Bits(mins[c]), Bits(InOrder(arrays[c], n, FLT_MAX, false)))
                    << n << " " << variant << " " << c;
                EXPECT_EQ(Bits(maxs[c]), Bits(InOrder(arrays[c], n, -10000.0f, true)))
                    << n << " " << variant << " " << c;
                // Channel numbers start at 1 and the local arrays at 0.
                EXPECT_EQ(Bits(doc.GetChannelMin(c + 1)), Bits(mins[c]));
                EXPECT_EQ(Bits(doc.GetChannelMax(c + 1)), Bits(maxs[c]));
            }

            // Reading computes them while it reads: the same bits.
            CMemFile file;
            {
                // The inner block ends the archive before the bytes of the file are used.
                CArchive ar(&file, CArchive::store);
                doc.Serialize(ar);
            }
            CMemFile in(file.Bytes());
            CArchive ar(&in, CArchive::load);
            CLvm5Doc back;
            back.Serialize(ar);
            for (auto [a, b] : {std::pair{back.m_fHorzMin, doc.m_fHorzMin},
                                {back.m_fHorzMax, doc.m_fHorzMax},
                                {back.m_fVertMin, doc.m_fVertMin},
                                {back.m_fVertMax, doc.m_fVertMax},
                                {back.m_fYawMin, doc.m_fYawMin},
                                {back.m_fYawMax, doc.m_fYawMax},
                                {back.m_fPitchMin, doc.m_fPitchMin},
                                {back.m_fPitchMax, doc.m_fPitchMax},
                                {back.m_fAllMin, doc.m_fAllMin},
                                {back.m_fAllMax, doc.m_fAllMax}})
                EXPECT_EQ(Bits(a), Bits(b)) << n << " " << variant;
            // The file holds no times, and this test never filled them in doc, so loading must
            // have numbered the points itself.
            EXPECT_EQ(back.m_pfTimes[n - 1], static_cast<float>(n - 1));
        }
    }
}

}  // namespace
