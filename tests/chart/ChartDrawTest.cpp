/*
 * Checks the chart drawing by replaying it into a recording device context and comparing the
 * recorded calls, line segments and texts with exact logical coordinates. Doc builds the input,
 * Draw runs one pass and returns copies of the records as a Pass, and the small helpers pick grid
 * lines and labels out of it. The plot area is x 100 to 650 and y 150 to 900, with y growing
 * upwards. Several helpers lean on drawing order, such as the frame pen being call 5 and the y
 * labels being the last eleven axis texts, so a change of order breaks tests that seem unrelated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "ChartDraw.h"
#include "Format.h"
#include "RecordingDC.h"

namespace {

using Op = CRecordingDC::Op;

// A document of the given channel values (the other channels repeat Horizontal
// unless given) with the x extent and statistics a measurement gives.
struct Doc {
    // The data member points into these vectors, so they must not be resized once the constructor
    // has run. The first one is declared ahead of the others because their initialisers copy from
    // it.
    std::vector<float> horz, vert, yaw, pitch;
    ChartData data;

    explicit Doc(std::vector<float> h, std::vector<float> v = {}, std::vector<float> y = {},
                 std::vector<float> p = {})
        : horz(std::move(h)),
          vert(v.empty() ? horz : std::move(v)),
          yaw(y.empty() ? horz : std::move(y)),
          pitch(p.empty() ? horz : std::move(p)) {
        const int n = int(horz.size());
        data.m_nDataCount = n;
        // With a step of 1 the extent from 1 to n + 1 stands for n points: two values give 1 to 3.
        data.m_fXStart = 1;
        data.m_fXEnd = float(n + 1);
        data.m_fXStep = 1;
        data.m_pfHorz = horz.data();
        data.m_pfVert = vert.data();
        data.m_pfYaw = yaw.data();
        data.m_pfPitch = pitch.data();
        // A NaN fails both comparisons and leaves the bounds alone, so an empty or all-NaN channel
        // keeps -10000 as its maximum and FLT_MAX as its minimum. An infinity does get through and
        // becomes a bound.
        auto bounds = [](const std::vector<float>& a, float& max, float& min) {
            max = -10000.0f;
            min = FLT_MAX;
            for (float v : a) {
                if (v > max)
                    max = v;
                if (v < min)
                    min = v;
            }
        };
        bounds(horz, data.m_fHorzMax, data.m_fHorzMin);
        bounds(vert, data.m_fVertMax, data.m_fVertMin);
        bounds(yaw, data.m_fYawMax, data.m_fYawMin);
        bounds(pitch, data.m_fPitchMax, data.m_fPitchMin);
        data.m_fAllMax =
            std::max({data.m_fHorzMax, data.m_fVertMax, data.m_fYawMax, data.m_fPitchMax});
        data.m_fAllMin =
            std::min({data.m_fHorzMin, data.m_fVertMin, data.m_fYawMin, data.m_fPitchMin});
    }
};

// Values spread evenly from min to max, both included.
std::vector<float> Ramp(int n, float min, float max) {
    // The count must be at least 1, since back() is called on the result below. For a count of 1
    // the single value ends up as max, not min.
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = n == 1 ? min : min + (max - min) * float(i) / float(n - 1);
    // Set outright, so that rounding in the interpolation cannot leave the last value beside max.
    v.back() = max;
    return v;
}

// The frame pen and the first channel's pen have the same style, width and colour, so tests tell
// their strokes apart by pen object. Pens() hands out pointers into this object, which must
// therefore outlive the drawing call.
struct View {
    CPen frame{PS_SOLID, 1, RGB(0, 0, 255)};
    CPen grid{PS_DOT, 1, RGB(0, 0, 255)};
    CPen horz{PS_SOLID, 1, RGB(0, 0, 255)};
    CPen vert{PS_SOLID, 1, RGB(0, 255, 0)};
    CPen yaw{PS_SOLID, 1, RGB(255, 255, 0)};
    CPen pitch{PS_SOLID, 1, RGB(255, 0, 0)};
    ChartScale scale;
    ChartPens Pens() { return {&frame, &grid, &horz, &vert, &yaw, &pitch}; }
};

// Holds copies, so it can be examined after the device context and the pens of the pass are gone.
// The tests only compare the recorded object pointers and never follow them.
struct Pass {
    std::vector<CRecordingDC::Call> calls;
    std::vector<CRecordingDC::Segment> segments;
    std::vector<CRecordingDC::Text> texts;
    bool penPutBack = false;
    bool fontPutBack = false;
};

Pass Draw(const ChartData& data, bool printing = false, CSize client = {800, 600}) {
    // Declared before the device context so that the pens are destroyed after it, as one of them
    // could still be selected there.
    View view;
    CRecordingDC dc(printing, 4000, 3000);
    DrawChart(&dc, data, view.scale, view.Pens(), client);
    Pass pass{dc.Calls(), dc.Segments(), dc.Texts()};
    pass.penPutBack = dc.SelectedPen() == dc.DefaultPen();
    pass.fontPutBack = dc.SelectedFont() == dc.DefaultFont();
    return pass;
}

bool IsGrid(const CRecordingDC::Segment& s) {
    return s.pen.style == PS_DOT;
}

// Also checks that each vertical grid line spans the full height of the plot area, so a test that
// calls this gets that check along with the x positions, which come in drawing order.
std::vector<int> VerticalGridX(const Pass& p) {
    std::vector<int> xs;
    for (const auto& s : p.segments)
        if (IsGrid(s) && s.from.x == s.to.x) {
            EXPECT_EQ(s.from.y, 150);
            EXPECT_EQ(s.to.y, 900);
            xs.push_back(s.from.x);
        }
    return xs;
}

std::vector<int> HorizontalGridY(const Pass& p) {
    std::vector<int> ys;
    for (const auto& s : p.segments)
        if (IsGrid(s) && s.from.y == s.to.y) {
            EXPECT_EQ(s.from.x, 100);
            EXPECT_EQ(s.to.x, 650);
            ys.push_back(s.from.y);
        }
    return ys;
}

// Texts drawn in the axis-number font.
std::vector<CRecordingDC::Text> AxisTexts(const Pass& p) {
    std::vector<CRecordingDC::Text> out;
    for (const auto& t : p.texts)
        if (t.font.face == "ＭＳ ゴシック")
            out.push_back(t);
    return out;
}

// The y labels are the last eleven axis texts, the x labels the others.
std::vector<CRecordingDC::Text> XLabels(const Pass& p) {
    // Needs at least eleven axis texts, otherwise the size subtraction wraps around. A document
    // without points draws none and must not be passed here.
    auto all = AxisTexts(p);
    all.resize(all.size() - 11);
    return all;
}
std::vector<CRecordingDC::Text> YLabels(const Pass& p) {
    auto all = AxisTexts(p);
    return {all.end() - 11, all.end()};
}

// The same lines with the same pens, in the same order.
void ExpectSameSegments(const Pass& a, const Pass& b) {
    // A failed ASSERT leaves only this helper, not the calling test; it is here to keep the loop
    // from indexing past the shorter list.
    ASSERT_EQ(a.segments.size(), b.segments.size());
    for (size_t i = 0; i < a.segments.size(); ++i) {
        EXPECT_EQ(a.segments[i].from, b.segments[i].from) << i;
        EXPECT_EQ(a.segments[i].to, b.segments[i].to) << i;
        EXPECT_EQ(a.segments[i].pen, b.segments[i].pen) << i;
    }
}

// Strips leading blanks only. The text must hold something other than blanks, because substr
// throws when the search finds nothing.
std::string Trim(const std::string& s) {
    return s.substr(s.find_first_not_of(' '));
}

// The coordinates expected further down rest on this metric: a half-width character is half the
// font height wide, a full-width one the whole height, and the sign of the height does not matter.
// At height 12, eight half-width characters and one full-width one give 8 * 6 + 12 = 60.
TEST(RecordingDC, FixedTextMetric) {
    const struct {
        const char* text;
        int height;
        CSize extent;
    } cases[] = {
        {"", -20, {0, 20}},        {"      -12", -20, {90, 20}},
        {"ｻﾝﾌﾟﾙ", -20, {50, 20}},  // half-width katakana
        {"測　定", -30, {90, 30}}, {"[ｻﾝﾌﾟﾙ名] ", 12, {6 * 8 + 12, 12}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRecordingDC::Extent(c.text, c.height), c.extent) << c.text;
}

// Not even the mapping mode is set when there are no points.
TEST(ChartDraw, EmptyDocumentDrawsNothing) {
    Doc doc({});
    EXPECT_TRUE(Draw(doc.data).calls.empty());
}

TEST(ChartDraw, MappingFrameAndFonts) {
    Doc doc(Ramp(11, -12.4f, 8.7f));
    const Pass p = Draw(doc.data, false, {800, 600});
    ASSERT_GE(p.calls.size(), 11u);
    EXPECT_EQ(p.calls[0].op, Op::MapMode);
    EXPECT_EQ(p.calls[0].x, MM_ANISOTROPIC);
    EXPECT_EQ(p.calls[1].op, Op::WindowExt);
    EXPECT_EQ(CPoint(p.calls[1].x, p.calls[1].y), CPoint(1000, 1000));
    EXPECT_EQ(p.calls[2].op, Op::ViewportExt);
    // The negative height together with the origin at the bottom edge makes y grow upwards. On
    // this 800 by 600 client, the logical point (100, 150) lands on device x 80 and y 600 - 90 =
    // 510.
    EXPECT_EQ(CPoint(p.calls[2].x, p.calls[2].y), CPoint(800, -600));
    EXPECT_EQ(p.calls[3].op, Op::ViewportOrg);
    EXPECT_EQ(CPoint(p.calls[3].x, p.calls[3].y), CPoint(0, 600));

    const auto& font = p.calls[4].font;
    EXPECT_EQ(p.calls[4].op, Op::SelectFont);
    EXPECT_EQ(font.height, -20);
    EXPECT_EQ(font.weight, FW_NORMAL);
    EXPECT_EQ(font.charSet, ANSI_CHARSET);
    EXPECT_EQ(font.outPrecision, OUT_TT_PRECIS);
    EXPECT_EQ(font.quality, DEFAULT_QUALITY);
    EXPECT_EQ(font.pitchAndFamily, DEFAULT_PITCH);
    EXPECT_EQ(font.face, "ＭＳ ゴシック");

    EXPECT_EQ(p.calls[5].op, Op::SelectPen);
    EXPECT_EQ(p.calls[5].pen.style, PS_SOLID);
    const CPoint path[] = {{650, 150}, {100, 150}, {100, 900}, {650, 900}, {650, 150}};
    EXPECT_EQ(p.calls[6].op, Op::MoveTo);
    // The frame is one move and four lines that end where they began, in calls 6 to 10, which puts
    // the switch to the grid pen at call 11.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p.calls[size_t(6 + k)].op, k == 0 ? Op::MoveTo : Op::LineTo);
        EXPECT_EQ(CPoint(p.calls[size_t(6 + k)].x, p.calls[size_t(6 + k)].y), path[k]);
    }
    EXPECT_EQ(p.calls[11].op, Op::SelectPen);
    EXPECT_EQ(p.calls[11].pen.style, PS_DOT);

    // Printing maps the printable area of the device, whatever the client.
    const Pass printed = Draw(doc.data, true, {800, 600});
    EXPECT_EQ(CPoint(printed.calls[2].x, printed.calls[2].y), CPoint(4000, -3000));
    EXPECT_EQ(CPoint(printed.calls[3].x, printed.calls[3].y), CPoint(0, 3000));
    EXPECT_EQ(printed.calls[4].font.height, -12);
}

TEST(ChartDraw, ElevenPoints) {
    Doc doc(Ramp(11, -12.4f, 8.7f));
    const Pass p = Draw(doc.data);
    // Eleven points lie 550 / 10 = 55 apart. The first and the last have no grid line, as they
    // fall on the frame's own sides.
    EXPECT_EQ(VerticalGridX(p), (std::vector<int>{155, 210, 265, 320, 375, 430, 485, 540, 595}));
    EXPECT_EQ(HorizontalGridY(p),
              (std::vector<int>{170, 242, 315, 388, 461, 534, 607, 680, 753, 826}));

    const auto xl = XLabels(p);
    ASSERT_EQ(xl.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(xl[size_t(i)].text, std::to_string(i));
        const int w = i < 10 ? 10 : 20;  // half-width digits of |h|/2 = 10
        // Each number is centred under its point: number 10 is 20 wide and its point is at 650, so
        // it starts at 640. Its top lies 5, a quarter of the font height, below the plot area.
        EXPECT_EQ(xl[size_t(i)].at, CPoint(100 + 55 * i - w / 2, 145)) << i;
    }

    const auto yl = YLabels(p);
    const int ys[] = {170, 242, 315, 388, 461, 534, 607, 680, 753, 826, 899};
    const char* labels[] = {"-12", "-9", "-6", "-3", "0", "3", "6", "9", "12", "16", "19"};
    for (int j = 0; j <= 10; ++j) {
        EXPECT_EQ(yl[size_t(j)].text.size(), 9u);  // padded blanks kept
        EXPECT_EQ(Trim(yl[size_t(j)].text), labels[j]) << j;
        // Nine characters of width 10 make 90, so every label ends at x 96, just left of the
        // frame. Adding half the font height centres the text on its line, because y grows upwards
        // and the position is the top of the text.
        EXPECT_EQ(yl[size_t(j)].at, CPoint(96 - 90, ys[j] + 10)) << j;
        EXPECT_EQ(yl[size_t(j)].color, 0u);
    }
}

TEST(ChartDraw, FiftyOneFourAndTwentyOnePoints) {
    {
        Doc doc(Ramp(51, 0.0f, 123.45f));
        const Pass p = Draw(doc.data);
        std::vector<int> expected;
        for (int j = 0; j < 10; ++j)
            expected.push_back(170 + 73 * j);
        EXPECT_EQ(HorizontalGridY(p), expected);
        const auto yl = YLabels(p);
        // There are eleven labels but only ten horizontal lines; the last label sits at the top
        // edge of the plot area.
        EXPECT_EQ(yl[10].at.y, 900 + 10);
        const char* labels[] = {"0",   "22",  "45",  "67",  "89", "112",
                                "134", "156", "179", "201", "223"};
        for (int j = 0; j <= 10; ++j)
            EXPECT_EQ(Trim(yl[size_t(j)].text), labels[j]) << j;
        const auto xl = XLabels(p);
        ASSERT_EQ(xl.size(), 51u);
        // Adding half the label's width gives back the centre. Point 1 of 51 lies at 100 + 550 /
        // 50 = 111.
        EXPECT_EQ(xl[1].at.x + 5, 111);
        EXPECT_EQ(xl[50].at.x + 10, 650);
    }
    {
        Doc doc({0.0f, 0.0f, 0.0f, 0.0f});
        const Pass p = Draw(doc.data);
        // Positions are truncated, not rounded: two thirds of 550 gives 466.67 and so 466. The
        // last point comes out just under 650 for the same reason and is drawn at 649.
        EXPECT_EQ(VerticalGridX(p), (std::vector<int>{283, 466, 649}));
        EXPECT_EQ(HorizontalGridY(p),
                  (std::vector<int>{170, 242, 315, 388, 461, 534, 607, 680, 753, 826}));
        for (const auto& t : YLabels(p))
            EXPECT_EQ(Trim(t.text), "0");
    }
    {
        Doc doc(Ramp(21, -0.35f, 0.42f));
        const Pass p = Draw(doc.data);
        const auto vx = VerticalGridX(p);
        ASSERT_EQ(vx.size(), 19u);  // all but 0 and 10, the right edge included
        EXPECT_EQ((std::vector<int>(vx.begin(), vx.begin() + 4)),
                  (std::vector<int>{127, 155, 182, 210}));
        EXPECT_EQ(vx.back(), 650);
        // Point 10 is left out by its index, not by its position: here it lies in the middle, at
        // 100 + 10 * 27.5 = 375, and still gets no line, though its number is drawn.
        EXPECT_EQ(std::count(vx.begin(), vx.end(), 375), 0);
        const auto xl = XLabels(p);
        EXPECT_EQ(xl[10].text, "10");
        EXPECT_EQ(xl[10].at.x, 375 - 10);
        const auto yl = YLabels(p);
        // A small negative value rounds to zero but keeps its sign, hence "-0" on the lines below
        // zero.
        for (int j = 0; j <= 10; ++j)
            EXPECT_EQ(Trim(yl[size_t(j)].text), j < 5 ? "-0" : j < 10 ? "0" : "1") << j;
    }
}

TEST(ChartDraw, VerticalLinesByPointCount) {
    struct Case {
        int n;
        std::vector<int> xs;
    };
    // With 2 or 5 points the last one gets a line on the right edge, at 650. With 11 points the
    // last one has index 10, which never gets a line, so the list stops at 595.
    const Case cases[] = {
        {2, {650}},
        {5, {237, 375, 512, 650}},
        {11, {155, 210, 265, 320, 375, 430, 485, 540, 595}},
    };
    for (const Case& c : cases) {
        Doc doc(Ramp(c.n, 0.0f, 1.0f));
        EXPECT_EQ(VerticalGridX(Draw(doc.data)), c.xs) << c.n;
    }
}

TEST(ChartDraw, MarkersThenSegments) {
    Doc doc({0.0f, 10.0f}, {10.0f, 0.0f}, {2.0f, 4.0f}, {6.0f, 8.0f});
    const Pass p = Draw(doc.data);
    std::vector<CRecordingDC::Segment> series;
    // What remains after dropping the dotted grid and the strokes of the frame pen, which call 5
    // selects, is the four channels. Comparing colours would not do, since the first channel is as
    // blue as the frame.
    for (const auto& s : p.segments)
        if (!IsGrid(s) && s.pen.object != p.calls[5].pen.object)
            series.push_back(s);
    // Each point has two strokes for each of four channels, 8 in all, and one connecting line per
    // channel follows.
    ASSERT_EQ(series.size(), 8u + 8u + 4u);

    // The same extent and overall bounds as Doc computes for these values, so ValueY here gives
    // the y positions that the drawing must have used.
    ChartScale sc = CalcScale(1, 3, 1, 0, 10);
    auto y = [&](float v) {
        int out = 0;
        EXPECT_TRUE(ValueY(sc, v, out));
        return out;
    };
    const COLORREF colours[] = {RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 255, 0), RGB(255, 0, 0)};
    const float values[2][4] = {{0, 10, 2, 6}, {10, 0, 4, 8}};
    const int xs[2] = {100, 650};
    size_t k = 0;
    for (int i = 0; i < 2; ++i) {
        for (int c = 0; c < 4; ++c) {
            const int px = xs[i];
            const int py = y(values[i][c]);
            const auto& a = series[k++];
            const auto& b = series[k++];
            EXPECT_EQ(a.pen.color, colours[c]);
            EXPECT_EQ(b.pen.color, colours[c]);
            EXPECT_EQ(a.from, CPoint(px - 4, py + 5));
            // Three channels are marked with a diagonal cross. The second channel's first stroke
            // runs level along the top of the marker instead, while its second stroke is the same
            // diagonal as the others'.
            EXPECT_EQ(a.to, c == 1 ? CPoint(px + 4, py + 5) : CPoint(px + 4, py - 5));
            EXPECT_EQ(b.from, CPoint(px - 4, py - 5));
            EXPECT_EQ(b.to, CPoint(px + 4, py + 5));
        }
    }
    // The connecting lines come only after the markers of all points, again in channel order.
    for (int c = 0; c < 4; ++c) {
        const auto& s = series[k++];
        EXPECT_EQ(s.pen.color, colours[c]);
        EXPECT_EQ(s.from, CPoint(100, y(values[0][c])));
        EXPECT_EQ(s.to, CPoint(650, y(values[1][c])));
    }
}

// With a span of zero the values go to the lowest grid line, at y 170. Markers reach 5 to either
// side, which gives the limits 165 and 175. Three points with 8 strokes and two gaps with 4 lines
// make 32.
TEST(ChartDraw, EqualValuesLieOnTheBottomLine) {
    Doc doc({3.5f, 3.5f, 3.5f});
    const Pass p = Draw(doc.data);
    int strokes = 0;
    for (const auto& s : p.segments) {
        if (IsGrid(s) || s.pen.object == p.calls[5].pen.object)
            continue;
        ++strokes;
        EXPECT_GE(std::min(s.from.y, s.to.y), 165);
        EXPECT_LE(std::max(s.from.y, s.to.y), 175);
    }
    EXPECT_EQ(strokes, 3 * 8 + 2 * 4);
}

// A single point leaves no interval to scale x by, so vertical grid, x numbers and markers all
// drop out, while the frame, the horizontal grid, the y labels and the legend stay. The legend's
// 19 texts are two captions, three stacked characters, 13 lines and the footer.
TEST(ChartDraw, OnePointDrawsNoXDependentPart) {
    Doc doc({1.25f});
    const Pass p = Draw(doc.data);
    EXPECT_TRUE(VerticalGridX(p).empty());
    EXPECT_EQ(HorizontalGridY(p).size(), 10u);
    EXPECT_EQ(AxisTexts(p).size(), 11u);  // y labels only
    // Frame and horizontal grid only: no marker strokes.
    EXPECT_EQ(p.segments.size(), 4u + 10u);
    EXPECT_EQ(p.texts.size(), 11u + 2 + 3 + 13 + 1);
}

TEST(ChartDraw, ValuesThatDoNotFitAreSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Doc doc({0.0f, 1.0f, 2.0f}, {0.0f, nan, 2.0f}, {0.0f, inf, 2.0f}, {0.0f, 1e30f, 2.0f});
    // Set by hand because Doc would have taken the infinity as the overall maximum; with a scale
    // of 0 to 2 the other values still fit and only the odd ones are skipped.
    doc.data.m_fAllMin = 0.0f;
    doc.data.m_fAllMax = 2.0f;
    const Pass p = Draw(doc.data);
    int strokes = 0;
    for (const auto& s : p.segments)
        if (!IsGrid(s) && s.pen.object != p.calls[5].pen.object)
            ++strokes;
    // Horizontal: 3 markers and 2 segments; the others: 2 markers, no segment.
    EXPECT_EQ(strokes, 3 * 2 + 2 + 3 * (2 * 2));
}

TEST(ChartDraw, HeaderBoundNeverPassesTheArrays) {
    Doc doc(Ramp(5, 0.0f, 1.0f));
    doc.data.m_fXEnd = 1e9f;  // the header claims far more points than held
    const Pass p = Draw(doc.data);
    EXPECT_EQ(XLabels(p).size(), 5u);

    doc.data.m_fXEnd = std::numeric_limits<float>::infinity();
    // An endless extent or a step of zero gives no usable point count: only the eleven y labels
    // remain. The end of 6 used with the zero step is the right one for five points, so the step
    // alone is at fault there.
    EXPECT_EQ(AxisTexts(Draw(doc.data)).size(), 11u);
    doc.data.m_fXStep = 0.0f;
    doc.data.m_fXEnd = 6.0f;
    EXPECT_EQ(AxisTexts(Draw(doc.data)).size(), 11u);
}

TEST(ChartDraw, Legend) {
    Doc doc({3.25f, -12.4f}, {1.0f, 2.0f}, {0.5f, -0.5f}, {100.0f, -100.0f});
    doc.data.m_strSampleName = "試料A";
    const Pass p = Draw(doc.data);
    std::vector<CRecordingDC::Text> texts;
    for (const auto& t : p.texts)
        if (t.font.face == "標準ゴシック")
            texts.push_back(t);
    ASSERT_EQ(texts.size(), 2u + 3 + 13 + 1);
    for (const auto& t : texts) {
        EXPECT_EQ(t.color, RGB(0, 0, 0x80)) << t.text;
        // The footer is recognised by its address, which works because the loop variable is a
        // reference into the vector.
        EXPECT_EQ(t.font.height, &t == &texts.back() ? -20 : -30);
        EXPECT_EQ(t.font.weight, FW_MEDIUM);
        EXPECT_EQ(t.font.charSet, SHIFTJIS_CHARSET);
        EXPECT_EQ(t.font.quality, PROOF_QUALITY);
        EXPECT_EQ(t.font.pitchAndFamily, VARIABLE_PITCH);
    }
    // "Ｘ" is 30 by 30 in the caption font: wX 30, hX 30, u 15.
    EXPECT_EQ(texts[0].text, "測　定　回　数");
    // Centred on x 375, the middle of the plot area: seven full-width characters of 30 make 210,
    // half of which is 105. The other caption has nine, so 135. They start two character heights
    // beyond the plot area's lower and upper edge.
    EXPECT_EQ(texts[0].at, CPoint(375 - 105, 150 - 60));
    EXPECT_EQ(texts[1].text, "プラニクス測定結果");
    EXPECT_EQ(texts[1].at, CPoint(375 - 135, 900 + 60));
    EXPECT_EQ(texts[2].text, "測");
    EXPECT_EQ(texts[2].at, CPoint(33, 720));
    EXPECT_EQ(texts[3].text, "定");
    EXPECT_EQ(texts[3].at, CPoint(33, 585));
    EXPECT_EQ(texts[4].text, "値");
    EXPECT_EQ(texts[4].at, CPoint(33, 405));

    struct Line {
        int k;
        const char* text;
    };
    // The k of a line counts steps of 15 down from y 900, so k = 7 lies at 900 - 105 = 795. Lines
    // within a channel's block are 3 steps apart and blocks begin 4 after the last line. Values
    // fill nine characters with two decimals.
    const Line lines[] = {
        {0, "[ｻﾝﾌﾟﾙ名] 試料A"},
        {4, "［　Horizontal(Blue)　]"},
        {7, "　　　　[ Max　]     3.25[um]"},
        {10, "　　　　[ Min　]   -12.40[um]"},
        {14, "［　Vertical　(Green)]"},
        {17, "　　　　[ Max　]     2.00[um]"},
        {20, "　　　　[ Min　]     1.00[um]"},
        {24, "［　Yawing　(Yellow)]"},
        {27, "　　　　[ Max　]     0.50[sec]"},
        {30, "　　　　[ Min　]    -0.50[sec]"},
        {34, "［　Pitching(Red)　]"},
        {37, "　　　　[ Max　]   100.00[sec]"},
        {40, "　　　　[ Min　]  -100.00[sec]"},
    };
    for (size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(texts[5 + i].text, lines[i].text);
        EXPECT_EQ(texts[5 + i].at, CPoint(680, 900 - 15 * lines[i].k)) << lines[i].text;
    }
    EXPECT_EQ(texts.back().text, "PLANIX LV-5 MERIDANE CO.,LTD.");
    EXPECT_EQ(texts.back().at, CPoint(630, 900 - 58 * 15));

    doc.data.m_strSampleName.clear();
    // A NaN channel keeps its initial minimum; the space flag still applies.
    doc.data.m_fHorzMin = FLT_MAX;
    // The sample line is drawn even without a name, and a number wider than its nine characters is
    // printed in full, not cut.
    const Pass empty = Draw(doc.data);
    std::vector<std::string> all;
    for (const auto& t : empty.texts)
        all.push_back(t.text);
    EXPECT_NE(std::find(all.begin(), all.end(), "[ｻﾝﾌﾟﾙ名] "), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(),
                        "　　　　[ Min　]  340282346638528859811704183484516925440.00[um]"),
              all.end());
}

TEST(ChartDraw, ScreenAndPrintingDifferOnlyInAxisHeightAndColour) {
    Doc doc(Ramp(11, -12.4f, 8.7f), Ramp(11, 1.0f, 2.0f));
    // The client is given the size of the recording device's printable area, so both passes use
    // the same viewport.
    const Pass screen = Draw(doc.data, false, {4000, 3000});
    const Pass printed = Draw(doc.data, true, {4000, 3000});
    ExpectSameSegments(screen, printed);
    ASSERT_EQ(screen.texts.size(), printed.texts.size());
    for (size_t i = 0; i < screen.texts.size(); ++i) {
        const auto& s = screen.texts[i];
        const auto& q = printed.texts[i];
        EXPECT_EQ(s.text, q.text);
        EXPECT_EQ(q.color, 0u);
        // Positions are left out for the axis numbers, since the smaller printed font shifts them;
        // the legend must agree in position and font and differ in colour alone.
        if (s.font.face == "ＭＳ ゴシック") {
            EXPECT_EQ(s.font.height, -20);
            EXPECT_EQ(q.font.height, -12);
            EXPECT_EQ(s.color, 0u);
        } else {
            EXPECT_EQ(s.at, q.at);
            EXPECT_EQ(s.font, q.font);
            EXPECT_EQ(s.color, RGB(0, 0, 0x80));
        }
    }
    // The printed axis labels use the same rules with the smaller metric.
    const auto yl = YLabels(printed);
    // At height 12 a digit is 6 wide: nine of them make 54, and half the height is 6.
    EXPECT_EQ(yl[0].at, CPoint(96 - 54, 170 + 6));
    EXPECT_EQ(XLabels(printed)[1].at, CPoint(155 - 3, 150 - 3));
}

// The y labels with decimals, an option: below a step of 1 each label takes
// the fewest decimals (at most 4) that put it within 5 % of a step of its
// line's value, right-aligned where the default one is, never "-0"; from a
// step of 1 on, and with the option off, the pass is the default one.
TEST(ChartDraw, YLabelDecimalsOnlyWhereTheStepIsBelowOne) {
    // The step of the 0.5 span is 0.06, so a label may be off by 0.003. The value 0.06 needs two
    // decimals, as 0.1 would be off by 0.04, while 0.3 is exact with one.
    struct Case {
        const char* name;
        float min, max;
        std::vector<std::string> off, on;
    } cases[] = {
        {"span 2",
         -1.0f,
         1.0f,
         {"-1", "-1", "-0", "-0", "0", "1", "1", "1", "1", "2", "2"},
         {"-1", "-0.7", "-0.4", "-0.1", "0.2", "0.5", "0.8", "1.1", "1.4", "1.7", "2"}},
        {"span 0.5",
         0.0f,
         0.5f,
         {"0", "0", "0", "0", "0", "0", "0", "0", "0", "1", "1"},
         {"0", "0.06", "0.12", "0.18", "0.24", "0.3", "0.36", "0.42", "0.48", "0.54", "0.6"}},
        {"span 0.05",
         -0.02f,
         0.03f,
         {"-0", "-0", "-0", "-0", "0", "0", "0", "0", "0", "0", "0"},
         {"-0.02", "-0.014", "-0.008", "-0.002", "0.004", "0.01", "0.016", "0.022", "0.028",
          "0.034", "0.04"}},
        {"span 20",
         -10.0f,
         10.0f,
         {"-10", "-7", "-4", "-1", "2", "5", "8", "11", "14", "17", "20"},
         {"-10", "-7", "-4", "-1", "2", "5", "8", "11", "14", "17", "20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool printing : {false, true}) {
            Doc doc(Ramp(11, c.min, c.max));
            const Pass off = Draw(doc.data, printing);
            doc.data.m_bYLabelDecimals = true;
            const Pass on = Draw(doc.data, printing);
            const auto offLabels = YLabels(off), onLabels = YLabels(on);
            for (int j = 0; j <= 10; ++j) {
                const auto& a = offLabels[size_t(j)];
                const auto& b = onLabels[size_t(j)];
                EXPECT_EQ(Trim(a.text), c.off[size_t(j)]) << j;
                EXPECT_EQ(Trim(b.text), c.on[size_t(j)]) << j;
                // Nine is a minimum width: longer labels widen the text, and the right edge
                // checked next still has to stay at 96.
                EXPECT_EQ(b.text.size(), std::max<size_t>(9, Trim(b.text).size())) << j;
                const CSize extent = CRecordingDC::Extent(b.text, b.font.height);
                EXPECT_EQ(b.at.x + extent.cx, 96) << j;
                EXPECT_EQ(b.at.y, a.at.y) << j;
            }
            // Everything else is the default pass.
            ExpectSameSegments(on, off);
            ASSERT_EQ(on.texts.size(), off.texts.size());
            const size_t firstY = AxisTexts(off).size() - 11;
            size_t axis = 0;
            for (size_t i = 0; i < on.texts.size(); ++i) {
                // The counter advances only on axis texts, because && skips it for the others, so
                // it reaches firstY at the first y label.
                const bool yLabel = off.texts[i].font.face == "ＭＳ ゴシック" && axis++ >= firstY;
                // The span of 20 has a step of 3, so there the option must change nothing and its
                // y labels are compared too.
                if (!yLabel || c.max - c.min >= 10.0f) {
                    EXPECT_EQ(on.texts[i].text, off.texts[i].text) << i;
                    EXPECT_EQ(on.texts[i].at, off.texts[i].at) << i;
                }
            }
        }
    }
}

// The rule itself, label by label, on awkward values.
TEST(ChartDraw, YLabelTextTakesTheFewestDecimalsThatFit) {
    const struct {
        double value;
        float step;
        const char* text;
    } cases[] = {
        {0.41, 0.556f, "      0.4"},      // the default "0" lies 0.41 off its line
        {-0.002, 0.087f, "        0"},    // rounds to zero: no sign
        {0.00004, 0.0001f, "   0.0000"},  // 4 decimals at most, though they do not fit
        {-0.00004, 0.0001f, "   0.0000"},
        {123456.789, 0.5f, " 123456.8"},
        {-12.4, 0.9999f, "    -12.4"},
        {-12.4, 1.0f, "      -12"},  // a step of 1: the default
        {1e20, 0.5f, "100000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(YLabelText(c.value, c.step, true), c.text) << c.value << " " << c.step;
        EXPECT_EQ(YLabelText(c.value, c.step, false), lvm5::FormatC("%9.0f", c.value));
    }
}

TEST(ChartDraw, PensAndFontsPutBackBeforeRelease) {
    Doc doc(Ramp(3, 0.0f, 1.0f));
    const Pass p = Draw(doc.data);
    EXPECT_TRUE(p.penPutBack);
    EXPECT_TRUE(p.fontPutBack);
    std::vector<const CGdiObject*> deleted;
    for (const auto& c : p.calls)
        if (c.op == Op::DeleteObject) {
            // An object must be out of the device context before it is deleted, so each font has
            // to be replaced first.
            EXPECT_FALSE(c.deletedWhileSelected);
            deleted.push_back(c.object);
        }
    const CFont* axis = nullptr;
    const CFont* caption = nullptr;
    const CFont* footer = nullptr;
    for (const auto& c : p.calls)
        if (c.op == Op::SelectFont) {
            // The axis and footer fonts share the height of -20, so the face has to separate them.
            if (c.font.height == -20 && c.font.face == "ＭＳ ゴシック")
                axis = c.font.object;
            else if (c.font.height == -30)
                caption = c.font.object;
            else if (c.font.height == -20)
                footer = c.font.object;
        }
    // The fonts go in the reverse of the order in which they came into use. The list is compared
    // whole, so it also shows that the drawing deletes none of the caller's pens.
    EXPECT_EQ(deleted, (std::vector<const CGdiObject*>{footer, caption, axis}));
    // The last calls put back the axis font, then the original pen and font.
    const auto& last = p.calls;
    EXPECT_EQ(last[last.size() - 3].op, Op::SelectPen);
    EXPECT_EQ(last[last.size() - 2].op, Op::SelectFont);
}

}  // namespace
