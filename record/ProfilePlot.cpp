/*
 * Plots one channel's deviations in a frame with round ticks, a reference line at zero, two zone
 * lines and marked extremes. LayoutProfile settles the geometry without drawing: the y range
 * first, then the label room it needs, then the frame and the x ticks. DrawProfile takes that
 * layout, maps values through PanelLayout::X and Y, and paints in layers, so later parts cover
 * earlier ones. The x values must ascend, because their ends are taken as the range and neighbours
 * are grouped by column.
 */
#include "ProfilePlot.h"

#include <algorithm>
#include <cmath>

#include "Format.h"
#include "PageElements.h"
#include "Report.h"

namespace lvm5::report {

namespace {

constexpr int kTitleBand = 100, kXLabelBand = 52, kRightRoom = 110;
constexpr int kMark = 16;          // the extremes' triangles, 1.6 mm
constexpr std::size_t kDots = 60;  // points up to this many are marked

// Unlike std::clamp, this is defined for hi below lo: it then returns hi, as for a label wider
// than the frame.
double Clamp(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

}  // namespace

// Picks the smallest round step that leaves no more than most - 1 intervals; 10 * power exceeds
// raw, so the loop finds one. For 0 to 10 with most 7, raw is 1.67 and power 1: step 1 makes 10
// intervals, too many, and step 2 makes 5.
Ticks NiceTicks(double lo, double hi, int most) {
    Ticks t;
    // Written as !(hi > lo) so that NaN ends up here too. The result is one tick at lo with the
    // default step of 1.
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || most < 2) {
        t.values = {lo};
        return t;
    }
    const double raw = (hi - lo) / (most - 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        t.step = f * power;
        if ((hi - lo) / t.step <= most - 1 + 1e-9)
            break;
    }
    // Multiplying k by the step avoids the error that repeated adding would gather, and the 1e-9
    // keeps a tick that rounding puts just outside an end.
    const double first = std::ceil(lo / t.step - 1e-9);
    for (double k = first; k * t.step <= hi + t.step * 1e-9; k += 1)
        t.values.push_back(std::fabs(k) < 0.5 ? 0.0 : k * t.step);
    // The fewest decimals that write the step exactly (0.25 needs two).
    while (t.decimals < 12) {
        const double scaled = t.step * std::pow(10.0, t.decimals);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled)
            break;
        ++t.decimals;
    }
    return t;
}

std::string TickLabel(double v, int decimals) {
    std::string s = FormatC("%.*f", decimals, v);
    if (s.find_first_not_of("-0.") == std::string::npos)
        s = FormatC("%.*f", decimals, 0.0);  // no "-0"
    return s;
}

int PanelLayout::X(double mm) const {
    return plot.left + static_cast<int>(std::lround((mm - x0) / (x1 - x0) * plot.Width()));
}

// Counted up from plot.bottom, because the page's y grows downwards and deviations grow upwards.
int PanelLayout::Y(double um) const {
    return plot.bottom - static_cast<int>(std::lround((um - y0) / (y1 - y0) * plot.Height()));
}

PanelLayout LayoutProfile(const CRect& r, const ProfilePanel& p) {
    PanelLayout l;
    if (!p.x.empty()) {
        l.x0 = p.x.front();
        l.x1 = p.x.back();
    }
    // A single point has no width; a range of 1 keeps X() from dividing by zero.
    if (!(l.x1 > l.x0))
        l.x1 = l.x0 + 1;
    // The zone and the reference line, with room for the marks and labels.
    const double hi = std::max(p.zoneHigh, 0.0), lo = std::min(p.zoneLow, 0.0);
    const double span = hi - lo > 0 ? hi - lo : 1.0;
    const double room = 0.22 * span;
    l.yTicks = NiceTicks(lo - room, hi + room, 7);
    // The range grows outwards to multiples of the step. For a zone of -2 to 3 the room is 1.1 and
    // the step 2, so -3.1 to 4.1 becomes -4 to 6. The ticks are then chosen again for the wider
    // range.
    l.y0 = std::floor((lo - room) / l.yTicks.step + 1e-9) * l.yTicks.step;
    l.y1 = std::ceil((hi + room) / l.yTicks.step - 1e-9) * l.yTicks.step;
    l.yTicks = NiceTicks(l.y0, l.y1, 9);
    const int labelHeight = PointsToTenths(p.labelPoints);
    // The y labels' room: the widest of them at about 0.55 em a character.
    std::size_t widest = 2;
    for (double v : l.yTicks.values)
        widest = std::max(widest, TickLabel(v, l.yTicks.decimals).size());
    // There is no device context to measure with here, so a character counts as 6/10 of the label
    // height: two at 8 points give 40 + 33 = 73.
    const int left = 40 + static_cast<int>(widest) * labelHeight * 6 / 10;
    l.plot = {r.left + left, r.top + kTitleBand, r.right - kRightRoom, r.bottom - kXLabelBand};
    const int most = std::clamp(l.plot.Width() / (labelHeight * 3), 2, 11);
    l.xTicks = NiceTicks(l.x0, l.x1, most);
    return l;
}

void DrawProfile(CDC* dc, const CRect& r, const ProfilePanel& p) {
    const PanelLayout l = LayoutProfile(r, p);
    const CRect& a = l.plot;
    {
        ScopedFont bold(dc, 9, true);
        dc->SetTextColor(kInk);
        dc->TextOut(r.left, r.top, p.title);
    }
    ScopedFont font(dc, p.labelPoints);
    Text(dc, r.left, r.right, r.top + 4, p.note, Align::Right);
    // Unequal lengths of x and deviation end here as well, since the code below indexes both with
    // the same i.
    if (!p.message.empty() || p.x.empty() || p.x.size() != p.deviation.size()) {
        {
            ScopedPen frame(dc, PS_SOLID, 3, kInk);
            Box(dc, a);
        }
        const std::vector<std::string> lines = WrapText(dc, p.message, a.Width() - 40, 3);
        for (std::size_t i = 0; i < lines.size(); ++i)
            Text(dc, a.left, a.right, a.top + a.Height() / 3 + static_cast<int>(i) * 40, lines[i],
                 Align::Center);
        return;
    }
    const int h = font.Height();
    // The grid at the ticks, and their labels.
    {
        ScopedPen grid(dc, PS_DOT, 1, kGridColor);
        for (double v : l.xTicks.values)
            if (l.X(v) > a.left && l.X(v) < a.right)
                Line(dc, l.X(v), a.top, l.X(v), a.bottom);
        for (double v : l.yTicks.values)
            if (l.Y(v) > a.top && l.Y(v) < a.bottom)
                Line(dc, a.left, l.Y(v), a.right, l.Y(v));
    }
    {
        ScopedPen tick(dc, PS_SOLID, 2, kInk);
        for (double v : l.xTicks.values) {
            Line(dc, l.X(v), a.bottom, l.X(v), a.bottom + 12);
            Text(dc, l.X(v) - 200, l.X(v) + 200, a.bottom + 16, TickLabel(v, l.xTicks.decimals),
                 Align::Center);
        }
        for (double v : l.yTicks.values) {
            Line(dc, a.left - 12, l.Y(v), a.left, l.Y(v));
            const std::string label = TickLabel(v, l.yTicks.decimals);
            Text(dc, r.left, a.left - 18, l.Y(v) - dc->GetTextExtent(label).cy / 2, label,
                 Align::Right);
        }
    }
    // The units: over the y labels, and after the x labels.
    const int cell = dc->GetTextExtent("偏差 (um)").cy;
    // A label at the frame's top reaches half a cell above it, so the unit sits a full cell
    // higher, with a gap of 6.
    dc->TextOut(r.left, a.top - cell - cell / 2 - 6, "偏差 (um)");
    Text(dc, a.right + 10, r.right, a.bottom + 16, "mm", Align::Right);

    // The reference line, then the zone's two lines.
    {
        ScopedPen ref(dc, PS_DASH, 2, kInk);
        Line(dc, a.left, l.Y(0), a.right, l.Y(0));
    }
    {
        ScopedPen zone(dc, PS_SOLID, 3, kZoneColor);
        Line(dc, a.left, l.Y(p.zoneHigh), a.right, l.Y(p.zoneHigh));
        Line(dc, a.left, l.Y(p.zoneLow), a.right, l.Y(p.zoneLow));
    }
    // The deviations: a polyline while the points are fewer than the
    // columns, else each column's extent joined to the next.
    const std::size_t n = p.x.size();
    {
        ScopedPen trace(dc, PS_SOLID, 3, kProfileColor);
        if (n <= static_cast<std::size_t>(std::max(1, a.Width()))) {
            dc->MoveTo(l.X(p.x[0]), l.Y(p.deviation[0]));
            for (std::size_t i = 1; i < n; ++i)
                dc->LineTo(l.X(p.x[i]), l.Y(p.deviation[i]));
            if (n <= kDots)
                for (std::size_t i = 0; i < n; ++i) {
                    const int x = l.X(p.x[i]), y = l.Y(p.deviation[i]);
                    Box(dc, {x - 6, y - 6, x + 6, y + 6});
                }
        } else {
            std::size_t i = 0;
            int lastLow = 0, lastHigh = 0;
            bool first = true;
            while (i < n) {
                const int column = l.X(p.x[i]);
                double low = p.deviation[i], high = low;
                for (++i; i < n && l.X(p.x[i]) == column; ++i) {
                    low = std::min(low, p.deviation[i]);
                    high = std::max(high, p.deviation[i]);
                }
                int top = l.Y(high), bottom = l.Y(low);
                if (!first) {
                    // Page y grows downwards, so lastLow is the greater number. If the previous
                    // column spanned 100 to 120 and this one spans 130 to 140, top becomes 120 and
                    // the trace has no gap. What is stored below is the column's own extent
                    // without the join, so a join does not spread onwards.
                    top = std::min(top, lastLow);
                    bottom = std::max(bottom, lastHigh);
                }
                Line(dc, column, bottom, column, top);
                lastLow = l.Y(low);
                lastHigh = l.Y(high);
                first = false;
            }
        }
    }
    // The extremes: a triangle pointing at each, and its value beside it.
    {
        ScopedPen mark(dc, PS_SOLID, 2, kZoneColor);
        dc->SetTextColor(kZoneColor);
        auto marked = [&](double at, double value, bool above) {
            const int x = l.X(at), y = l.Y(value);
            // For the maximum the base lies above the tip, so the triangle points down at the
            // trace, with 8 units between them.
            const int tip = above ? y - 8 : y + 8, base = above ? tip - kMark : tip + kMark;
            dc->MoveTo(x, tip);
            dc->LineTo(x - kMark / 2, base);
            dc->LineTo(x + kMark / 2, base);
            dc->LineTo(x, tip);
            const std::string text = (value > 0 ? "+" : "") + eval::Fixed4(value) + " um";
            const int w = dc->GetTextExtent(text).cx;
            // The value goes to the side with more room, right of the mark in the left half, and
            // is then pushed inside the frame.
            const int tx =
                static_cast<int>(Clamp(x < (a.left + a.right) / 2 ? x + kMark : x - kMark - w,
                                       a.left + 6, a.right - 6 - w));
            const int ty = above ? base - h / 2 - 6 : base - h / 2 + 6;
            dc->TextOut(tx, static_cast<int>(Clamp(ty, a.top + 4, a.bottom - h - 4)), text);
        };
        if (p.zoneHigh > p.zoneLow) {  // a flat profile has no extremes to show
            marked(p.maxAt, p.zoneHigh, true);
            marked(p.minAt, p.zoneLow, false);
        }
        dc->SetTextColor(kInk);
    }
    // Drawn last, so that the frame covers grid, zone lines and trace where they meet it.
    ScopedPen frame(dc, PS_SOLID, 3, kInk);
    Box(dc, a);
}

}  // namespace lvm5::report
