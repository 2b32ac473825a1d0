#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ChartCover.h"

bool operator==(const SeriesShows::Point& a, const SeriesShows::Point& b) {
    return a.index == b.index && a.mask == b.mask;
}

namespace {

// A plane where point i lies at x 100 + trunc(i * xScale) and value v at
// y 170 + trunc(v).
ChartScale Plane(float xScale) {
    ChartScale s;
    s.m_fXScale = xScale;
    s.m_fXBase = 1;
    s.m_fYMin = 0;
    s.m_fYScale = 1;
    return s;
}

std::vector<SeriesShows::Point> Reduced(const ChartData& data, const ChartScale& scale, int n,
                                        int bands) {
    CSeriesReduction r;
    EXPECT_TRUE(r.Make(data, scale, n, bands, [] { return false; }));
    EXPECT_TRUE(r.Fits(data, scale, n));
    return r.Points();
}

constexpr std::uint16_t kBoth0 = StrokeBit(0, 0) | StrokeBit(0, 1);
constexpr std::uint16_t kBoth2 = StrokeBit(2, 0) | StrokeBit(2, 1);
constexpr std::uint16_t kBoth3 = StrokeBit(3, 0) | StrokeBit(3, 1);

// One column: a segment inside the union of later ones of its column is left
// out, a marker stroke repeated later at the same point too, whatever the
// channel; intervals that only touch leave the row between them open (on a
// window taller than the plane a device row lies there).
TEST(SeriesReduction, LeavesOutWhatLaterPrimitivesCoverInTheColumn) {
    struct Case {
        const char* name;
        std::vector<float> horz, yaw, pitch;
        std::vector<SeriesShows::Point> expected;
    };
    const std::vector<Case> cases = {
        {"one channel",
         {0, 50, 10, 40, 0},
         {},
         {},
         {{1, kBoth0}, {2, kBoth0 | SegmentBit(0)}, {3, kBoth0}, {4, kBoth0 | SegmentBit(0)}}},
        {"touching",
         {10, 11},
         {11, 20},
         {0, 10},
         {{0, kBoth3},
          {1, kBoth0 | kBoth2 | kBoth3 | SegmentBit(0) | SegmentBit(2) | SegmentBit(3)}}},
        {"overlapping",
         {10, 11},
         {10, 20},
         {0, 10},
         {{0, kBoth3}, {1, kBoth0 | kBoth2 | kBoth3 | SegmentBit(2) | SegmentBit(3)}}},
    };
    for (const Case& c : cases) {
        ChartData data;
        const int n = int(c.horz.size());
        data.m_nDataCount = n;
        data.m_pfHorz = c.horz.data();
        data.m_pfYaw = c.yaw.empty() ? nullptr : c.yaw.data();
        data.m_pfPitch = c.pitch.empty() ? nullptr : c.pitch.data();
        EXPECT_EQ(Reduced(data, Plane(1e-4f), n, 1), c.expected) << c.name;
    }
}

// Bands of whole columns reduce exactly as one pass does, and a reduction
// fits only the values, scale and count it was made for.
TEST(SeriesReduction, BandsGiveTheResultOfOnePass) {
    const int n = 200000;
    std::vector<float> values[4];
    for (int c = 0; c < 4; ++c) {
        values[c].resize(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            const unsigned h = unsigned(i) * 2654435761u + unsigned(c) * 40503u;
            values[c][std::size_t(i)] =
                c == 3   ? 300.0f  // constant
                : c == 2 ? float((i / 5000) % 7) * 60.0f
                         : 400.0f + 80.0f * std::sin(float(i) * 1e-4f) + float((h >> 8) % 60);
        }
    }
    ChartData data;
    data.m_nDataCount = n;
    data.m_pfHorz = values[0].data();
    data.m_pfVert = values[1].data();
    data.m_pfYaw = values[2].data();
    data.m_pfPitch = values[3].data();
    for (const float xScale : {550.0f / float(n), 0.5f, 3e-6f}) {
        const ChartScale scale = Plane(xScale);
        const auto one = Reduced(data, scale, n, 1);
        // Points of one column: at most one left per height and channel.
        if (xScale < 1e-5f) {
            EXPECT_LT(one.size(), std::size_t(4 * 1024)) << xScale;
        }
        for (const int bands : {2, 3, 8})
            EXPECT_TRUE(Reduced(data, scale, n, bands) == one) << xScale << " " << bands;
    }
    CSeriesReduction r;
    ASSERT_TRUE(r.Make(data, Plane(1e-3f), n, 4, [] { return false; }));
    EXPECT_FALSE(r.Fits(data, Plane(2e-3f), n));
    EXPECT_FALSE(r.Fits(data, Plane(1e-3f), n - 1));
    ChartData other = data;
    other.m_pfYaw = values[0].data();
    EXPECT_FALSE(r.Fits(other, Plane(1e-3f), n));
    EXPECT_FALSE(r.Make(data, Plane(1e-3f), n, 4, [] { return true; }));
    EXPECT_TRUE(r.Points().empty());
    EXPECT_FALSE(r.Fits(data, Plane(1e-3f), n)) << "an abandoned reduction fits nothing";
}

}  // namespace
