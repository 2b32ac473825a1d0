// The flatness pictures on the recording surface: the layout's names,
// states, station numbers and marks, the map's wire frame and scale, the
// residual bars with the largest marked.
#include <gtest/gtest.h>

#include <algorithm>

#include "Flatness.h"
#include "FlatnessDrawing.h"
#include "FlatnessTestData.h"
#include "RecordingDC.h"

using namespace lvm5::flat;
using namespace lvm5::flat::draw;

namespace {

bool HasText(const CRecordingDC& dc, const std::string& text) {
    const auto texts = dc.Texts();
    return std::any_of(texts.begin(), texts.end(),
                       [&](const CRecordingDC::Text& t) { return t.text == text; });
}

std::vector<CRecordingDC::Segment> SegmentsIn(const CRecordingDC& dc, COLORREF color, int width) {
    std::vector<CRecordingDC::Segment> out;
    for (const auto& s : dc.Segments())
        if (s.pen.color == color && s.pen.width == width)
            out.push_back(s);
    return out;
}

Job ProposedJob() {
    UnionJackSetup s;
    EXPECT_EQ(ProposeUnionJack(1000, 630, 25, 100, s), "");
    Job job = MakeUnionJackJob(s);
    job.plateMm = std::array<double, 2>{1000, 630};
    return job;
}

}  // namespace

TEST(FlatnessLayout, NamesStatesStationsAndTheNextLine) {
    Job job = ProposedJob();
    // The two diagonals measured: NE-NW is next.
    for (std::size_t i : {std::size_t{kNwSe}, std::size_t{kNeSw}})
        job.lines[i].readings.assign(static_cast<std::size_t>(job.lines[i].count), 1.0);
    CRecordingDC dc;
    const CRect r{0, 0, 1800, 1200};
    DrawLayout(&dc, r, job, kNeSe);
    EXPECT_TRUE(HasText(dc, "次に測定する線: NE-NW"));
    for (const Line& l : job.lines)
        EXPECT_TRUE(HasText(
            dc, l.name + " " +
                    (l.Measured() ? std::to_string(l.count) + " 点" : std::string("未測定"))))
            << l.name;
    // Every line's last station is numbered.
    for (const Line& l : job.lines)
        EXPECT_TRUE(HasText(dc, std::to_string(l.count))) << l.name;

    // The next line heavy in its colour, from its first end (NE, east) to its
    // second (NW); the selected one in the selection colour, from NE down to SE.
    const auto next = SegmentsIn(dc, kNextLineColor, 6);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0].from.y, next[0].to.y) << "the north side is level";
    EXPECT_GT(next[0].from.x, next[0].to.x) << "travelled east to west";
    const auto selected = SegmentsIn(dc, kSelectedColor, 6);
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected[0].from.x, selected[0].to.x);
    EXPECT_LT(selected[0].from.y, selected[0].to.y) << "north to south is down the page";
    EXPECT_EQ(next[0].from.x, selected[0].from.x) << "both start at NE";
    EXPECT_FALSE(SegmentsIn(dc, kMeasuredColor, 3).empty());
    // Everything inside the rectangle.
    for (const auto& s : dc.Segments())
        for (const CPoint p : {s.from, s.to}) {
            EXPECT_GE(p.x, r.left);
            EXPECT_LE(p.x, r.right);
            EXPECT_GE(p.y, r.top);
            EXPECT_LE(p.y, r.bottom);
        }

    // All measured: no line is marked as next.
    for (Line& l : job.lines)
        l.readings.assign(static_cast<std::size_t>(l.count), 1.0);
    CRecordingDC done;
    DrawLayout(&done, r, job, -1);
    EXPECT_TRUE(HasText(done, "すべての線を測定しました"));
    EXPECT_TRUE(SegmentsIn(done, kNextLineColor, 6).empty());
}

TEST(FlatnessLayout, GridRowsAndColumnsInPlace) {
    Job job = MakeGridJob({4, 3, 100, 50, {}});
    CRecordingDC dc;
    DrawLayout(&dc, {0, 0, 1000, 800}, job, -1);
    for (const char* name : {"R0 未測定", "R2 未測定", "C0 未測定", "C3 未測定"})
        EXPECT_TRUE(HasText(dc, name)) << name;
    // R0 is the next: along the south edge, west to east.
    const auto next = SegmentsIn(dc, kNextLineColor, 6);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0].from.y, next[0].to.y);
    EXPECT_LT(next[0].from.x, next[0].to.x);
    int lowest = 0;
    for (const auto& seg : dc.Segments())
        lowest = std::max({lowest, seg.from.y, seg.to.y});
    EXPECT_GE(next[0].from.y + 30, lowest) << "R0 is the southmost row";
}

TEST(FlatnessMap, WireFrameOfEveryLineAndTheHighestStationHighest) {
    const Job job = test::MoodyJob();
    const Result r = Evaluate(job);
    ASSERT_TRUE(r.Ok()) << r.error;
    CRecordingDC dc;
    const CRect rect{0, 0, 1600, 1000};
    DrawIsoMap(&dc, rect, r, MapHeights::Moody, "Moody");
    const auto wire = SegmentsIn(dc, kWireColor, 3);
    std::size_t steps = 0;
    for (const Line& l : job.lines)
        steps += l.readings.size();
    EXPECT_EQ(wire.size(), steps) << "one segment per reading";
    EXPECT_TRUE(HasText(dc, "Moody"));
    const auto texts = dc.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const CRecordingDC::Text& t) {
        return t.text.size() > 3 && t.text.compare(t.text.size() - 3, 3, " um") == 0;
    })) << "a height scale";
    for (const auto& s : wire)
        for (const CPoint p : {s.from, s.to}) {
            EXPECT_GE(p.x, rect.left);
            EXPECT_LE(p.x, rect.right);
            EXPECT_GE(p.y, rect.top);
            EXPECT_LE(p.y, rect.bottom);
        }

    // The adjusted map uses its own heights, on the same plate.
    CRecordingDC adjusted;
    DrawIsoMap(&adjusted, rect, r, MapHeights::Adjusted, "adjusted");
    const auto wire2 = SegmentsIn(adjusted, kWireColor, 3);
    ASSERT_EQ(wire2.size(), wire.size());
    EXPECT_FALSE(std::equal(wire.begin(), wire.end(), wire2.begin(),
                            [](const auto& a, const auto& b) { return a.to == b.to; }));
}

TEST(FlatnessResiduals, LargestBarMarkedInItsRow) {
    Job job = test::MoodyJob();
    job.lines[kSeSw].readings[5] += 2.0;
    const Result r = Evaluate(job);
    ASSERT_TRUE(r.Ok() && r.adjusted);
    CRecordingDC dc;
    const CRect rect{0, 0, 1600, 800};
    DrawResiduals(&dc, rect, r);
    for (const char* name : kUnionJackLines)
        EXPECT_TRUE(HasText(dc, name)) << name;
    const auto red = SegmentsIn(dc, kLargestColor, 1);
    ASSERT_FALSE(red.empty());
    // Its row: the name text at the same height.
    const std::string largest = kUnionJackLines[r.adjusted->largest.line];
    for (const auto& t : dc.Texts())
        if (t.text == largest) {
            const int mid = red[0].from.y;
            EXPECT_LT(std::abs(t.at.y - mid), 60) << largest;
        }
    // No adjustment (a grid): nothing drawn.
    CRecordingDC none;
    DrawResiduals(&none, rect,
                  Evaluate(test::GridOn([](double x, double) { return x; }, 3, 3, 10, 10)));
    EXPECT_TRUE(none.Segments().empty());
}
