// The report page on the recording surface: the profile's zone lines,
// extremes and ticks where the figures put them, the type large enough, a
// long profile drawn at the cost of its width, and the page's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DocumentBytes.h"
#include "Lvm5Doc.h"
#include "RecordingDC.h"
#include "ReportPage.h"

using namespace lvm5::report;

namespace {

// Sets a limit at index 1 alone, the index whose panel the geometry test reads. At 0.7 um it lies
// between the worked example's two widths, 0.6500 and 0.7036, so switching the method flips the
// verdict.
lvm5::Lv5Record Record(std::uint8_t method) {
    lvm5::Lv5Record r;
    r.method = method;
    r.tolerances[1].toleranceUm = 0.7;
    r.Text(lvm5::RecordText::Operator) = "山田 太郎";
    r.Text(lvm5::RecordText::Instrument) = "LV-5 S/N 12345";
    r.Text(lvm5::RecordText::Object) = "MC-500 X軸";
    r.Text(lvm5::RecordText::Remarks) = "年次点検";
    return r;
}

// Compares whole strings: a value drawn in one call together with its caption or unit does not
// match the bare value.
bool Has(const std::vector<CRecordingDC::Text>& texts, const std::string& s) {
    return std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.text == s; });
}

// Coordinates must match to the unit, in either drawing direction. Of the pen, just the colour is
// compared, so a line of the wrong width or style still passes here.
bool HasSegment(const std::vector<CRecordingDC::Segment>& segs, CPoint a, CPoint b,
                COLORREF color) {
    return std::any_of(segs.begin(), segs.end(), [&](const auto& s) {
        return s.pen.color == color && ((s.from == a && s.to == b) || (s.from == b && s.to == a));
    });
}

}  // namespace

TEST(ReportPage, TicksAtRoundValues) {
    // Each expected step is at least (hi - lo) / (most - 1), taken up to a round number: 900 / 5 =
    // 180 gives 200, and 0.91 / 4 = 0.2275 gives 0.25. Values stay inside the range, so with a
    // step of 200 the last tick is 800, short of 900.
    struct Case {
        double lo, hi;
        int most;
        double step;
        std::vector<double> values;
        int decimals;
    } cases[] = {
        {0, 900, 10, 100, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900}, 0},
        {0, 900, 6, 200, {0, 200, 400, 600, 800}, 0},
        {-0.4, 0.4, 9, 0.1, {-0.4, -0.3, -0.2, -0.1, 0, 0.1, 0.2, 0.3, 0.4}, 1},
        {-0.6, 0.6, 7, 0.2, {-0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6}, 1},
        {0.013, 0.051, 5, 0.01, {0.02, 0.03, 0.04, 0.05}, 2},
        {-1.5, 1.5, 7, 0.5, {-1.5, -1, -0.5, 0, 0.5, 1, 1.5}, 1},
        {0, 1e5, 6, 20000, {0, 20000, 40000, 60000, 80000, 100000}, 0},
        {-0.455, 0.455, 5, 0.25, {-0.25, 0, 0.25}, 2},
    };
    for (const Case& c : cases) {
        const Ticks t = NiceTicks(c.lo, c.hi, c.most);
        EXPECT_DOUBLE_EQ(t.step, c.step) << c.lo << " " << c.hi;
        // The sizes must agree before the loop below indexes both lists.
        ASSERT_EQ(t.values.size(), c.values.size()) << c.lo << " " << c.hi;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(t.values[i], c.values[i], 1e-12 * c.step) << c.lo << " " << i;
        EXPECT_EQ(t.decimals, c.decimals) << c.lo;
    }
    // A tick reckoned from steps can land a hair below zero, and plain formatting to one decimal
    // would keep its sign as "-0.0".
    EXPECT_EQ(TickLabel(-1e-17, 1), "0.0") << "no negative zero";
    EXPECT_EQ(TickLabel(-0.25, 2), "-0.25");
}

TEST(ReportPage, ProfileGeometryFollowsTheFigures) {
    CLvm5Doc doc;
    testutil::MakeWorkedExample(doc);
    const ReportData data = MakeReport(doc, "/data/ex.lv5", Record(2), 0);
    const ProfilePanel& p = data.panels[1];
    EXPECT_NEAR(p.zoneHigh - p.zoneLow, 0.65, 1e-6);
    const CRect r{100, 200, 1000, 620};
    CRecordingDC dc(true);
    DrawProfile(&dc, r, p);
    // The layout is worked out again from the same rectangle and panel, so the checks below hold
    // as long as it depends on nothing else that DrawProfile sets.
    const PanelLayout l = LayoutProfile(r, p);
    const auto segs = dc.Segments();
    const auto texts = dc.Texts();
    const CRect& a = l.plot;
    // The zone's two lines across the frame, at the largest and smallest
    // deviation; the reference line dashed at 0.
    for (double v : {p.zoneHigh, p.zoneLow})
        EXPECT_TRUE(HasSegment(segs, {a.left, l.Y(v)}, {a.right, l.Y(v)}, kZoneColor)) << v;
    EXPECT_TRUE(std::any_of(segs.begin(), segs.end(), [&](const auto& s) {
        return s.pen.style == PS_DASH && s.from.y == l.Y(0) && s.to.y == l.Y(0);
    }));
    // Checks the mapping itself, since the other checks take l.Y on trust. Zero lies -y0 / (y1 -
    // y0) of the way up the frame: with an axis from -0.4 to 0.4 that is half its height. y grows
    // downwards, hence the subtraction from the bottom.
    EXPECT_EQ(l.Y(0), a.bottom - static_cast<int>(std::lround(-l.y0 / (l.y1 - l.y0) * a.Height())));
    // The trace through every deviation.
    for (std::size_t i = 1; i < p.x.size(); ++i)
        EXPECT_TRUE(HasSegment(segs, {l.X(p.x[i - 1]), l.Y(p.deviation[i - 1])},
                               {l.X(p.x[i]), l.Y(p.deviation[i])}, kProfileColor))
            << i;
    // The extremes: a triangle's tip just above the highest point (900 mm),
    // just below the lowest (600 mm), each with its value.
    EXPECT_DOUBLE_EQ(p.maxAt, 900);
    EXPECT_DOUBLE_EQ(p.minAt, 600);
    const int xMax = l.X(900), xMin = l.X(600);
    // Matches a segment's start point alone, so the outline has to begin at the tip. Minus 8 is
    // upwards here, and the lowest point's marker below uses plus 8.
    EXPECT_TRUE(std::any_of(segs.begin(), segs.end(), [&](const auto& s) {
        return s.from == CPoint{xMax, l.Y(p.zoneHigh) - 8};
    }));
    EXPECT_TRUE(std::any_of(segs.begin(), segs.end(), [&](const auto& s) {
        return s.from == CPoint{xMin, l.Y(p.zoneLow) + 8};
    }));
    // The sign is written out for positive values too, with four decimals.
    EXPECT_TRUE(Has(texts, "+0.3250 um"));
    EXPECT_TRUE(Has(texts, "-0.3250 um"));
    // x ticks every 100 or 200 mm with their labels, y ticks at tenths of um.
    ASSERT_GE(l.xTicks.values.size(), 5u);
    for (double v : l.xTicks.values) {
        EXPECT_TRUE(HasSegment(segs, {l.X(v), a.bottom}, {l.X(v), a.bottom + 12}, kInk)) << v;
        EXPECT_TRUE(Has(texts, TickLabel(v, l.xTicks.decimals))) << v;
    }
    for (double v : l.yTicks.values)
        EXPECT_TRUE(Has(texts, TickLabel(v, l.yTicks.decimals))) << v;
    EXPECT_TRUE(Has(texts, "偏差 (um)"));
    EXPECT_TRUE(Has(texts, "mm"));
    // The axis has to enclose the zone, or its two lines would fall outside the frame.
    EXPECT_LE(l.y0, p.zoneLow);
    EXPECT_GE(l.y1, p.zoneHigh);
    // Every text of the panel at 8 pt or more (character height in 0.1 mm).
    for (const auto& t : texts)
        EXPECT_GE(-t.font.height, PointsToTenths(8)) << t.text;
    // Nothing is drawn outside the panel.
    for (const auto& s : segs)
        for (CPoint q : {s.from, s.to}) {
            EXPECT_TRUE(q.x >= r.left && q.x <= r.right && q.y >= r.top && q.y <= r.bottom)
                << q.x << "," << q.y;
        }
}

TEST(ReportPage, LongProfileCostsItsWidth) {
    ProfilePanel p;
    const std::size_t n = 1000000;
    p.x.resize(n);
    p.deviation.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        p.x[i] = 0.1 * static_cast<double>(i);
        // The sine runs over 10 rad, more than one full wave, so it reaches both +1 and -1. The
        // alternating 0.1 takes the extremes to about 1.1 either way. With a million samples over
        // at most 900 columns, each column gets over a thousand samples and so both signs of the
        // ripple.
        p.deviation[i] = std::sin(static_cast<double>(i) * 1e-5) + (i % 2 ? 0.1 : -0.1);
    }
    p.zoneHigh = 1.1;
    p.zoneLow = -1.1;
    const CRect r{0, 0, 900, 420};
    CRecordingDC dc(true);
    DrawProfile(&dc, r, p);
    const PanelLayout l = LayoutProfile(r, p);
    std::size_t trace = 0;
    // Started at the opposite edges so that the first trace segment replaces both; the smaller y
    // is the higher point.
    int top = l.plot.bottom, bottom = l.plot.top;
    for (const auto& s : dc.Segments())
        if (s.pen.color == kProfileColor) {
            ++trace;
            top = std::min({top, s.from.y, s.to.y});
            bottom = std::max({bottom, s.from.y, s.to.y});
        }
    // About one segment a column, where joining every sample would take 999999.
    EXPECT_LE(trace, static_cast<std::size_t>(l.plot.Width()) + 1);
    EXPECT_GE(trace, static_cast<std::size_t>(l.plot.Width()) - 1) << "every column";
    // The ripple's extremes reach the zone's lines.
    EXPECT_LE(top, l.Y(1.05));
    // 1.05 lies beyond the sine's own peak of 1, so a trace that thinned out the samples and lost
    // the ripple would stop short of it.
    EXPECT_GE(bottom, l.Y(-1.05));
}

TEST(ReportPage, PageHoldsTheRecordFiguresAndVerdicts) {
    CLvm5Doc doc;
    testutil::MakeWorkedExample(doc);
    for (std::uint8_t method : {2, 1}) {
        const ReportData data = MakeReport(doc, "/data/ex.lv5", Record(method), 0);
        CRecordingDC dc(true);
        DrawReportPage(&dc, {0, 0, 1800, 2730}, data);
        const auto texts = dc.Texts();
        // Both widths, 0.7036 and 0.6500, are expected under either method: the method decides
        // which one is judged, not which is printed.
        for (const char* s :
             {"真直度測定記録", "主軸台 X軸", "山田 太郎", "LV-5 S/N 12345", "MC-500 X軸",
              "年次点検", "/data/ex.lv5", "測定者", "承認者", "0.7000", "0.7036", "0.6500"})
            EXPECT_TRUE(Has(texts, s)) << s;
        COLORREF color = 0;
        // Minimum zone 0.650 passes 0.7 um; least squares 0.7036 does not.
        EXPECT_EQ(OverallVerdict(data, &color), method == 2 ? "合格" : "不合格");
        EXPECT_TRUE(Has(texts, method == 2 ? "合格" : "不合格"));
        EXPECT_EQ(color, method == 2 ? kPassColor : kFailColor);
        // Everything within the page, and the objects put back and released.
        for (const auto& s : dc.Segments())
            for (CPoint q : {s.from, s.to})
                ASSERT_TRUE(q.x >= 0 && q.x <= 1800 && q.y >= 0 && q.y <= 2730)
                    << q.x << "," << q.y;
        // GDI does not delete a pen or font that is still selected into a device context, so the
        // defaults have to be selected again before the page's own objects are released.
        EXPECT_EQ(dc.SelectedPen(), dc.DefaultPen());
        EXPECT_EQ(dc.SelectedFont(), dc.DefaultFont());
        for (const auto& c : dc.Calls())
            EXPECT_FALSE(c.deletedWhileSelected);
    }
    // Without tolerances: no overall verdict.
    lvm5::Lv5Record none = Record(2);
    none.tolerances[1] = {};
    // An empty result, not a pass, so a record without a limit cannot be taken for one that met
    // it.
    EXPECT_FALSE(OverallVerdict(MakeReport(doc, "", none, 0)).has_value());
}

TEST(ReportPage, RecordTextsAtTheirLimitsShownWhole) {
    CLvm5Doc doc;
    testutil::MakeWorkedExample(doc);
    lvm5::Lv5Record r = Record(2);
    // Full-width characters, the widest, up to each limit.
    const char* const wide[] = {"測", "器", "物", "備"};
    // The limit is applied as a count of characters, not bytes. A different character for each
    // text keeps one text's run from standing in for another's; wide needs an entry for every
    // record text.
    for (std::size_t t = 0; t < lvm5::kRecordTextCount; ++t) {
        r.texts[t].clear();
        for (std::size_t i = 0; i < lvm5::kRecordTextLimits[t]; ++i)
            r.texts[t] += wide[t];
    }
    CRecordingDC dc(true);
    DrawReportPage(&dc, {0, 0, 1800, 2730}, MakeReport(doc, "/data/ex.lv5", r, 0));
    // Each text's lines are drawn one after another.
    std::string drawn;
    for (const auto& t : dc.Texts()) {
        EXPECT_FALSE(t.text.ends_with("…")) << "cut: " << t.text;
        drawn += t.text;
    }
    // A wrapped text is found whole only if its lines join up again with nothing dropped, added or
    // drawn in between.
    for (const std::string& text : r.texts)
        EXPECT_NE(drawn.find(text), std::string::npos) << text;
    // Texts that wrap make their rows taller, and the ruled lines must still end within the page.
    for (const auto& s : dc.Segments())
        for (CPoint q : {s.from, s.to})
            ASSERT_TRUE(q.x >= 0 && q.x <= 1800 && q.y >= 0 && q.y <= 2730) << q.x << "," << q.y;
}
