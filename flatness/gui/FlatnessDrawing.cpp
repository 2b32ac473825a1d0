/*
 * Draws a flatness job and its evaluated result on a device context: the layout of the lines, an
 * isometric wire map, a plan of the station heights and bars for the residuals. The layout needs
 * only the job: PlanOfLines turns it into end points in mm, and FitPlan scales them to the
 * rectangle. The other three drawings read a Result and leave early when it is not Ok. Nothing
 * drawn is remembered between calls, so the drawings can be made in any order.
 */
#include "FlatnessDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "Format.h"
#include "PageElements.h"

namespace lvm5::flat::draw {

using report::Align;
using report::ScopedFont;
using report::ScopedPen;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Position as a fraction of the plan: fx runs from west (0) to east (1), fy from south (0) to
// north (1).
struct NodeFraction {
    double fx, fy;
};

const std::map<std::string, NodeFraction>& UnionJackNodes() {
    static const std::map<std::string, NodeFraction> nodes = {
        {"SW", {0, 0}},  {"S", {0.5, 0}}, {"SE", {1, 0}},  {"E", {1, 0.5}},   {"NE", {1, 1}},
        {"N", {0.5, 1}}, {"NW", {0, 1}},  {"W", {0, 0.5}}, {"C", {0.5, 0.5}},
    };
    return nodes;
}

// PlannedCount is taken as a number of steps, so 8 steps of 100 mm span 800 mm. A missing line or
// a negative count gives 0, which the caller has to replace.
double Span(const Line* line) {
    return line ? line->stepMm * std::max(0, line->PlannedCount()) : 0.0;
}

// Plan (mm, y north) to the rectangle (y down), aspect kept.
struct PlanMap {
    // scale is device units per mm; ox and oy are the device position of the plan's south-west
    // corner. Y subtracts because device y grows downward.
    double scale = 1, ox = 0, oy = 0;
    int X(double x) const { return static_cast<int>(std::lround(ox + x * scale)); }
    int Y(double y) const { return static_cast<int>(std::lround(oy - y * scale)); }
};

// The smaller of the two ratios wins and the plan is centred on both axes. A plan of 800 x 400 mm
// in a 1000 x 600 rectangle with margin 50 gives min(900/800, 500/400) = 1.125, ox = 50 and oy =
// 525, so it fills y from 75 to 525.
PlanMap FitPlan(const CRect& r, double lengthMm, double widthMm, int margin) {
    PlanMap m;
    const double w = std::max(1, r.Width() - 2 * margin);
    const double h = std::max(1, r.Height() - 2 * margin);
    m.scale = std::min(w / std::max(lengthMm, 1e-9), h / std::max(widthMm, 1e-9));
    m.ox = r.left + (r.Width() - lengthMm * m.scale) / 2;
    m.oy = r.top + (r.Height() + widthMm * m.scale) / 2;
    return m;
}

void CentredText(CDC* dc, int x, int y, const std::string& text) {
    const CSize e = dc->GetTextExtent(text);
    dc->TextOut(x - e.cx / 2, y - e.cy / 2, text);
}

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// 1, 2 or 5 times a power of ten, about a fifth of span.
double NiceStep(double span) {
    // Written as a negation so that NaN is turned away together with zero and negative spans,
    // before the logarithm.
    if (!(span > 0))
        return 1;
    // A span of 12 gives raw 2.4 and p 1; 1 and 2 are too small, so the step is 5. A span of 3.5
    // gives raw 0.7 and p 0.1; even 5 * p falls short, so the step is 10 * p = 1.
    const double raw = span / 5;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0})
        if (f * p >= raw)
            return f * p;
    return 10 * p;
}

}  // namespace

// Returns one plan per job line in the order of job.lines; DrawLayout relies on this to use one
// index for both. lengthMm and widthMm are set on every path.
std::vector<LinePlan> PlanOfLines(const Job& job, double& lengthMm, double& widthMm) {
    std::vector<LinePlan> out;
    if (job.method == Method::Grid) {
        const GridSpec& g = job.grid;
        // The spacings lie between lines, so 5 columns span 4 steps.
        lengthMm = std::max(0, g.columns - 1) * g.xStepMm;
        widthMm = std::max(0, g.rows - 1) * g.yStepMm;
        for (const Line& l : job.lines) {
            LinePlan p{l.name, 0, 0, 0, 0, l.PlannedCount()};
            const int k = std::atoi(l.name.c_str() + 1);
            // An R line runs west to east at height k * yStepMm, any other south to north at k *
            // xStepMm. The index counts from 0: with a yStepMm of 100, R2 lies at y = 200.
            if (!l.name.empty() && l.name[0] == 'R') {
                p.y0 = p.y1 = k * g.yStepMm;
                p.x1 = lengthMm;
            } else {
                p.x0 = p.x1 = k * g.xStepMm;
                p.y1 = widthMm;
            }
            out.push_back(p);
        }
        return out;
    }
    lengthMm = Span(job.FindLine(kUnionJackLines[kNeNw]));
    widthMm = Span(job.FindLine(kUnionJackLines[kNeSe]));
    // A side without a planned span borrows the other one, so a half-specified job still draws as
    // a square. With neither known the plan becomes 1 x 1 mm, which keeps the node fractions
    // apart.
    if (!(lengthMm > 0))
        lengthMm = std::max(1.0, widthMm);
    if (!(widthMm > 0))
        widthMm = lengthMm;
    const auto& nodes = UnionJackNodes();
    for (const Line& l : job.lines) {
        LinePlan p{l.name, 0, 0, 0, 0, l.PlannedCount()};
        // The name gives the direction of travel, first node to second: on 800 x 600 mm, SW-NE
        // runs from (0, 0) to (800, 600). A name without a dash or with an unknown node keeps all
        // four coordinates at 0, but is still added so that the indices match.
        const auto dash = l.name.find('-');
        const auto a = nodes.find(l.name.substr(0, dash));
        const auto b =
            dash == std::string::npos ? nodes.end() : nodes.find(l.name.substr(dash + 1));
        if (a != nodes.end() && b != nodes.end()) {
            p.x0 = a->second.fx * lengthMm;
            p.y0 = a->second.fy * widthMm;
            p.x1 = b->second.fx * lengthMm;
            p.y1 = b->second.fy * widthMm;
        }
        out.push_back(p);
    }
    return out;
}

// The order of job.lines is the measuring order. The result is -1 when each line is measured, and
// also for a job without lines.
int NextLine(const Job& job) {
    for (std::size_t i = 0; i < job.lines.size(); ++i)
        if (!job.lines[i].Measured())
            return static_cast<int>(i);
    return -1;
}

std::string LineState(const Line& line) {
    return line.Measured() ? FormatC("%zu 点", line.readings.size()) : "未測定";
}

void DrawLayout(CDC* dc, const CRect& r, const Job& job, int selected) {
    double length = 0, width = 0;
    const std::vector<LinePlan> plans = PlanOfLines(job, length, width);
    ScopedFont font(dc, 7);
    const int th = font.Height();
    const int next = NextLine(job);
    // Room above for the caption, around for names and station numbers.
    CRect area = r;
    area.top += th * 2;
    double shownL = length, shownW = width, offX = 0, offY = 0;
    // The plate is shown only if it covers the measured area in both directions; otherwise the
    // area alone is fitted. The lines are centred on it: 800 mm of lines on a 1000 mm plate start
    // 100 mm in.
    if (job.plateMm && (*job.plateMm)[0] >= length && (*job.plateMm)[1] >= width) {
        shownL = (*job.plateMm)[0];
        shownW = (*job.plateMm)[1];
        offX = (shownL - length) / 2;
        offY = (shownW - width) / 2;
    }
    const PlanMap m = FitPlan(area, shownL, shownW, th * 5 / 2);
    // These take coordinates relative to the measured area and add the offset, while the plate
    // outline below uses m directly because it starts at the plate's own corner.
    auto X = [&](double x) { return m.X(x + offX); };
    auto Y = [&](double y) { return m.Y(y + offY); };
    {
        dc->SetTextColor(next >= 0 ? kNextLineColor : report::kInk);
        const std::string caption =
            next >= 0 ? "次に測定する線: " + job.lines[static_cast<std::size_t>(next)].name
                      : std::string("すべての線を測定しました");
        dc->TextOut(r.left, r.top, caption);
        dc->SetTextColor(report::kInk);
    }
    if (shownL != length || shownW != width) {
        ScopedPen pen(dc, PS_DASH, 1, kPlateColor);
        report::Box(dc, {m.X(0), m.Y(shownW), m.X(shownL), m.Y(0)});
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const LinePlan& p = plans[i];
        const Line& line = job.lines[i];
        // The next line's colour takes precedence over the selection, and the selection over the
        // measured state.
        const bool isNext = static_cast<int>(i) == next;
        const bool isSelected = static_cast<int>(i) == selected;
        const COLORREF color = isNext            ? kNextLineColor
                               : isSelected      ? kSelectedColor
                               : line.Measured() ? kMeasuredColor
                                                 : report::kInk;
        const int penWidth = isNext || isSelected ? 6 : 3;
        const int x0 = X(p.x0), y0 = Y(p.y0), x1 = X(p.x1), y1 = Y(p.y1);
        const double dx = x1 - x0, dy = y1 - y0;
        // At least 1, so that a line whose ends fall on the same pixel does not divide by zero.
        const double len = std::max(1.0, std::hypot(dx, dy));
        const double ux = dx / len, uy = dy / len;  // along, in device-down units
        // For travel to the right of the page (1, 0) this is (0, 1), which points down, since
        // device y grows downward.
        const double nx = -uy, ny = ux;             // to the left of travel on the page
        {
            ScopedPen pen(dc, PS_SOLID, penWidth, color);
            report::Line(dc, x0, y0, x1, y1);
            // The arrow head at the far end.
            const double head = th * 1.2;
            // Each stroke is the direction of travel turned by 25 degrees one way or the other and
            // then reversed, so it leads back from the end point.
            for (double side : {1.0, -1.0}) {
                const double a = side * 25.0 * kPi / 180.0;
                const double bx = -(ux * std::cos(a) - uy * std::sin(a));
                const double by = -(ux * std::sin(a) + uy * std::cos(a));
                report::Line(dc, x1, y1, Round(x1 + bx * head), Round(y1 + by * head));
            }
        }
        const int n = p.readings;
        if (n > 0) {
            // Ticks at every station; numbers as often as they fit.
            const double gap = len / n;
            const int labelWidth = dc->GetTextExtent(FormatC("%d", n)).cx + th / 2;
            // Finds the smallest interval at which the numbers fit, with 20 percent to spare: a
            // gap of 20 and a labelWidth of 30 need 36, so every second station is numbered. It
            // stops at n, where only the ends remain.
            int every = 1;
            while (every < n && gap * every < labelWidth * 1.2)
                ++every;
            ScopedPen pen(dc, PS_SOLID, 1, color);
            dc->SetTextColor(color);
            // n steps have n + 1 stations, hence the inclusive bound.
            for (int k = 0; k <= n; ++k) {
                const double sx = x0 + ux * gap * k, sy = y0 + uy * gap * k;
                report::Line(dc, Round(sx - nx * th / 3), Round(sy - ny * th / 3),
                             Round(sx + nx * th / 3), Round(sy + ny * th / 3));
                // The last station is numbered regardless of the interval, and a number too close
                // to it is dropped. With n = 9, every = 2, gap 20 and labelWidth 30, station 8 is
                // only 20 away and gives way to 9.
                const bool label = k == n || (k % every == 0 && (n - k) * gap >= labelWidth);
                if (label)
                    CentredText(dc, Round(sx - nx * th * 0.9), Round(sy - ny * th * 0.9),
                                FormatC("%d", k));
            }
        }
        // The name and state on the other side of the line, a quarter along.
        dc->SetTextColor(color);
        // Off the midpoint, because the lines through the centre node cross there and their names
        // would collide.
        const double f = 0.3;
        double lx = 0, ly = 0;
        // Grid names stand before the line's start, clear of the crossing lines. The sideways
        // distance is larger because the text is wider than it is high.
        if (job.method == Method::Grid) {
            lx = x0 - ux * th * 3.5;
            ly = y0 - uy * th * 1.8;
        } else {
            lx = x0 + dx * f - nx * th * 1.6;
            ly = y0 + dy * f - ny * th * 1.6;
        }
        CentredText(dc, Round(lx), Round(ly), p.name + " " + LineState(line));
        dc->SetTextColor(report::kInk);
    }
}

namespace {

// Three parallel vectors, one entry per station: positions in mm, heights in um.
struct Wire {
    std::vector<double> x, y, z;
};

// Adjusted heights are used only where they exist and match the line's station count; otherwise
// that line keeps its unadjusted heights, so z never gets out of step with h.z.
std::vector<Wire> WiresOf(const Result& result, MapHeights which) {
    std::vector<Wire> wires;
    for (std::size_t l = 0; l < result.heights.size(); ++l) {
        const LineHeights& h = result.heights[l];
        Wire w{h.x, h.y, h.z};
        if (which == MapHeights::Adjusted && result.adjusted &&
            l < result.adjusted->heights.size() && result.adjusted->heights[l].size() == h.z.size())
            w.z = result.adjusted->heights[l];
        wires.push_back(std::move(w));
    }
    return wires;
}

}  // namespace

void DrawIsoMap(CDC* dc, const CRect& r, const Result& result, MapHeights which,
                const std::string& caption) {
    ScopedFont font(dc, 7);
    const int th = font.Height();
    // The caption comes before the check, so a result that cannot be drawn still leaves its title.
    dc->TextOut(r.left, r.top, caption);
    if (!result.Ok() || result.heights.empty())
        return;
    const std::vector<Wire> wires = WiresOf(result, which);
    double zMin = std::numeric_limits<double>::infinity(), zMax = -zMin;
    for (const Wire& w : wires)
        for (double z : w.z) {
            zMin = std::min(zMin, z);
            zMax = std::max(zMax, z);
        }
    const double L = std::max(result.lengthMm, 1e-6), W = std::max(result.widthMm, 1e-6);
    const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    // Heights exaggerated to a third of the plate's drawn depth.
    const double range = zMax - zMin;
    // (L + W) * s is the drawn depth of the plate, and the full height range takes 0.45 of it. For
    // 1000 x 600 mm the depth is 800, so 12 um are drawn as 360 mm and k is 30. A perfectly flat
    // result gives 0, which also suppresses the scale bar.
    const double k = range > 0 ? (L + W) * s * 0.45 / range : 0.0;  // mm per um
    // x runs up to the right and y up to the left, each at 30 degrees, so the south-west corner is
    // in front.
    auto U = [&](double x, double y) { return (x - y) * c; };
    auto V = [&](double x, double y, double z) { return (x + y) * s + (z - zMin) * k; };
    // The extremes come from the north-west and south-east corners sideways, the front corner at
    // zMin below and the back corner at zMax above.
    double u0 = U(0, W), u1 = U(L, 0), v0 = 0, v1 = V(L, W, zMax);
    // The wide right margin is kept free for the height scale.
    CRect area{r.left + th, r.top + th * 2, r.right - th * 6, r.bottom - th};
    const double scale =
        std::min(area.Width() / std::max(u1 - u0, 1e-9), area.Height() / std::max(v1 - v0, 1e-9));
    const double ox = area.left + (area.Width() - (u1 - u0) * scale) / 2 - u0 * scale;
    const double oy = area.bottom - (area.Height() - (v1 - v0) * scale) / 2;
    auto PX = [&](double x, double y) { return Round(ox + U(x, y) * scale); };
    auto PY = [&](double x, double y, double z) { return Round(oy - V(x, y, z) * scale); };
    {
        // The plate at the lowest height, and the drops from the corners.
        ScopedPen pen(dc, PS_SOLID, 1, kPlateColor);
        const double cx[4] = {0, L, L, 0}, cy[4] = {0, 0, W, W};
        // Starting at the last corner lets the four strokes close the outline.
        dc->MoveTo(PX(cx[3], cy[3]), PY(cx[3], cy[3], zMin));
        for (int i = 0; i < 4; ++i)
            dc->LineTo(PX(cx[i], cy[i]), PY(cx[i], cy[i], zMin));
        for (const Wire& w : wires)
            for (std::size_t i : {std::size_t{0}, w.z.size() - 1})
                if (i < w.z.size())
                    report::Line(dc, PX(w.x[i], w.y[i]), PY(w.x[i], w.y[i], zMin),
                                 PX(w.x[i], w.y[i]), PY(w.x[i], w.y[i], w.z[i]));
    }
    {
        ScopedPen pen(dc, PS_SOLID, 3, kWireColor);
        for (const Wire& w : wires) {
            if (w.z.empty())
                continue;
            dc->MoveTo(PX(w.x[0], w.y[0]), PY(w.x[0], w.y[0], w.z[0]));
            for (std::size_t i = 1; i < w.z.size(); ++i)
                dc->LineTo(PX(w.x[i], w.y[i]), PY(w.x[i], w.y[i], w.z[i]));
        }
    }
    // The height scale at the right: a bar of a round number of um.
    if (k > 0) {
        // A range of 12 um gives a bar of 5 um.
        const double step = NiceStep(range) * (range / NiceStep(range) >= 2 ? 1 : 0.5);
        const int x = r.right - th * 4;
        const int yBottom = area.bottom;
        // Uses the same k and scale as the wires, so heights can be read off the map with the bar.
        const int yTop = Round(yBottom - step * k * scale);
        ScopedPen pen(dc, PS_SOLID, 2, report::kInk);
        report::Line(dc, x, yBottom, x, yTop);
        report::Line(dc, x - th / 3, yBottom, x + th / 3, yBottom);
        report::Line(dc, x - th / 3, yTop, x + th / 3, yTop);
        const std::string label = FormatC("%g um", step);
        dc->TextOut(x - th / 2 - dc->GetTextExtent(label).cx, (yTop + yBottom) / 2 - th / 2, label);
    }
    dc->TextOut(r.left, r.top + th + th / 4,
                FormatC("高さ 0〜%.2f um (最低点から)  長さ %.0f × %.0f mm", range, L, W));
}

void DrawPlanView(CDC* dc, const CRect& r, const Result& result) {
    ScopedFont font(dc, 6);
    const int th = font.Height();
    if (!result.Ok() || result.stations.empty())
        return;
    const double L = std::max(result.lengthMm, 1e-6), W = std::max(result.widthMm, 1e-6);
    const PlanMap m = FitPlan(r, L, W, th * 2);
    {
        ScopedPen pen(dc, PS_SOLID, 1, kPlateColor);
        for (const LineHeights& h : result.heights)
            if (!h.x.empty())
                report::Line(dc, m.X(h.x.front()), m.Y(h.y.front()), m.X(h.x.back()),
                             m.Y(h.y.back()));
    }
    double zMin = std::numeric_limits<double>::infinity(), zMax = -zMin;
    for (const Point3& p : result.stations) {
        zMin = std::min(zMin, p.z);
        zMax = std::max(zMax, p.z);
    }
    for (const Point3& p : result.stations) {
        // Exact comparison works because zMin and zMax are copies of these same values. Equal
        // extremes are all coloured, and on a flat result each station counts as largest, since
        // that is tested first.
        const COLORREF color = p.z == zMax   ? kLargestColor
                               : p.z == zMin ? kSelectedColor
                                             : report::kInk;
        dc->SetTextColor(color);
        CentredText(dc, m.X(p.x), m.Y(p.y), FormatC("%.2f", p.z));
    }
    dc->SetTextColor(report::kInk);
}

void DrawResiduals(CDC* dc, const CRect& r, const Result& result) {
    if (!result.Ok() || !result.adjusted)
        return;
    const AdjustedResult& a = *result.adjusted;
    ScopedFont font(dc, 6);
    const int th = font.Height();
    double most = 0;
    for (const auto& line : a.residuals)
        for (double v : line)
            most = std::max(most, std::fabs(v));
    // Residuals that are all zero would otherwise divide by zero below; the scale then reads 1.
    const double full = most > 0 ? most : 1.0;
    dc->TextOut(r.left, r.top, FormatC("残差 (um)  目盛 ±%.3f", full));
    const int rows = static_cast<int>(a.residuals.size());
    if (rows == 0)
        return;
    const int top = r.top + th + th / 2;
    // Rows never get lower than the text, so with many rows in a small rectangle the last ones run
    // past its bottom.
    const int rowHeight = std::max(th, (r.bottom - top) / rows);
    const int nameWidth = th * 5;
    for (int l = 0; l < rows; ++l) {
        const auto& res = a.residuals[static_cast<std::size_t>(l)];
        const int y0 = top + l * rowHeight;
        const int mid = y0 + rowHeight / 2;
        const int half = std::max(1, rowHeight / 2 - 2);
        // Row names go by position, so the residuals must be in the order of kUnionJackLines; rows
        // beyond it stay unnamed.
        dc->TextOut(r.left, mid - th / 2,
                    l < static_cast<int>(kUnionJackLineCount) ? kUnionJackLines[l] : "");
        const int x0 = r.left + nameWidth, x1 = r.right;
        {
            ScopedPen pen(dc, PS_SOLID, 1, kPlateColor);
            report::Line(dc, x0, mid, x1, mid);
        }
        const int n = static_cast<int>(res.size());
        if (n == 0)
            continue;
        // Each row divides its width by its own reading count, so bars of different rows need not
        // line up.
        const double pitch = static_cast<double>(x1 - x0) / n;
        // A bar is hatched with thin lines: a wide pen's caps would run
        // past the bar's ends into the next row.
        const int barWidth = std::clamp(Round(pitch * 0.6), 1, th);
        for (int k = 0; k < n; ++k) {
            const bool largest = l == a.largest.line && k == a.largest.reading;
            const int x = Round(x0 + pitch * (k + 0.5)) - barWidth / 2;
            // Keeps the sign: with full 0.8 and half 20, a residual of -0.4 gives -10 and hangs
            // below the middle line, a positive one stands above it. Residuals that round to 0
            // draw no bar, even the largest.
            const int h = Round(res[static_cast<std::size_t>(k)] / full * half);
            if (h == 0)
                continue;
            ScopedPen pen(dc, PS_SOLID, 1, largest ? kLargestColor : kWireColor);
            for (int dx = 0; dx <= barWidth; dx += 2)
                report::Line(dc, x + dx, mid, x + dx, mid - h);
        }
    }
}

}  // namespace lvm5::flat::draw
