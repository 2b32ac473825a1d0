/*
 * Draws two one-page records, one for repeated runs of a channel and one for the squareness or
 * parallelism of two lines. A Make function first bundles the result with its print time and
 * program name, and the matching Draw function then works down the page, passing the y returned by
 * each element on to the next. Both measure their tables before drawing the profiles, which get
 * the height left over, and both end in Finish for the signature boxes and footer.
 */
#include "ComparePage.h"

#include <algorithm>

#include "CompareReport.h"
#include "PageElements.h"
#include "ProfilePlot.h"
#include "Report.h"
#include "TwoLinesReport.h"

namespace lvm5::report {

namespace {

constexpr int kGap = 30;  // between sections, 3 mm
constexpr int kSignHeight = 170, kFooter = 60;
constexpr std::size_t kMostPointRows = 26;  // more points leave the table to the text forms
constexpr COLORREF kBandColor = RGB(120, 150, 230);

std::string Program() {
    return "lvm5 " LVM5_VERSION;
}

// The deviations of a profile from its end-point line, with that line's zone.
ProfilePanel Panel(const std::string& title, const std::vector<double>& x,
                   const std::vector<double>& y, const eval::ProfileResult& result) {
    // The end-point line supplies the zone and its extremes; the minimum zone error appears only
    // in the note. The y values are plotted as given, so callers must pass deviations and not raw
    // heights.
    const eval::LineResult& e = result[eval::Method::EndPoint];
    ProfilePanel p;
    p.title = title;
    p.note = "両端点基準  真直度 " + eval::Fixed4(e.error) + " um  (最小領域法 " +
             eval::Fixed4(result[eval::Method::MinimumZone].error) + " um)";
    p.x = x;
    p.deviation = y;
    p.zoneHigh = e.maxDeviation;
    p.zoneLow = e.minDeviation;
    p.maxAt = e.maxAt;
    p.minAt = e.minAt;
    return p;
}

// A polyline through the panel's mapping.
void Polyline(CDC* dc, const PanelLayout& l, const std::vector<double>& x,
              const std::vector<double>& y) {
    // Writing k + 1 < size keeps an empty profile from wrapping the unsigned count; one point
    // draws nothing. y needs at least as many values as x.
    for (std::size_t k = 0; k + 1 < x.size(); ++k) {
        dc->MoveTo(l.X(x[k]), l.Y(y[k]));
        dc->LineTo(l.X(x[k + 1]), l.Y(y[k + 1]));
    }
}

Table TableOf(const std::vector<std::string>& titles,
              const std::vector<std::vector<std::string>>& rows, int firstWidth) {
    Table t;
    t.titles = titles;
    t.rows = rows;
    for (std::size_t c = 0; c < titles.size(); ++c) {
        // The first column holds labels, so it is left-aligned with its own width; the others hold
        // figures, right-aligned at width 10.
        t.widths.push_back(c == 0 ? firstWidth : 10);
        t.aligns.push_back(c == 0 ? Align::Left : Align::Right);
    }
    return t;
}

int Finish(CDC* dc, const CRect& r, int y, const std::string& title, const std::string& printed,
           const std::string& program) {
    // The boxes rest just above the footer unless the content reaches lower, in which case they
    // follow it by kGap. With the bottom at 2800 and y at 2000 they span 2570 to 2740, leaving 60
    // for the footer.
    const int signTop = std::max(y + kGap, r.bottom - kFooter - kSignHeight);
    DrawSignatureBoxes(dc, {r.left, signTop, r.right, signTop + kSignHeight}, {"測定者", "承認者"});
    DrawFooter(dc, r, program + "  " + title, "出力 " + printed, "1 / 1");
    return r.bottom;
}

}  // namespace

ComparePageData MakeComparePage(eval::Comparison cmp, std::size_t channel, std::time_t printed) {
    ComparePageData d;
    d.cmp = std::move(cmp);
    // A channel past the end becomes the last one, so DrawComparePage can index with it unchecked.
    d.channel = std::min<std::size_t>(channel, eval::kChannelCount - 1);
    d.printedAt = eval::LocalTimeText(printed, "%Y-%m-%d %H:%M");
    d.program = Program();
    return d;
}

void DrawComparePage(CDC* dc, const CRect& r, const ComparePageData& d) {
    const eval::Comparison& cmp = d.cmp;
    const eval::ChannelComparison& ch = cmp.channels[d.channel];
    const std::string title = "繰り返し測定の比較記録";
    int y = DrawTitleRow(dc, r, title, std::nullopt, kInk);
    std::size_t backward = 0;
    std::string files;
    for (std::size_t i = 0; i < cmp.runs.size(); ++i) {
        // The flag adds as 0 or 1, and the forward count is later the total less this. Two runs a
        // and b, the second backward, list as "1 前進 a  2 後退 b".
        backward += cmp.runs[i].backward;
        files += (i ? "  " : "") + std::to_string(i + 1) +
                 (cmp.runs[i].backward ? " 後退 " : " 前進 ") + cmp.runs[i].name;
    }
    const std::vector<Field> fields = {
        {"種類", eval::CompareKindName(cmp.kind)},
        {"チャンネル", ch.info->name},
        {"測定", std::to_string(cmp.runs.size()) + " (前進 " +
                     std::to_string(cmp.runs.size() - backward) + "、後退 " +
                     std::to_string(backward) + ")"},
        {"ステップ長", eval::Fixed4(cmp.stepMm) + " mm  (" + std::to_string(cmp.points) + " 点)"},
        {"ファイル", files, 2, 3},
        {"規約", eval::CompareConventionText(cmp.kind, cmp.swapRoles), 2, 6},
    };
    y = DrawFieldGrid(dc, {r.left, y + kGap, r.right, r.bottom}, fields, 2);
    // A channel that cannot be evaluated shows its error instead of profiles and tables, but the
    // page still gets its signatures and footer.
    if (!ch.Evaluable()) {
        y = DrawHeading(dc, {r.left, y + kGap, r.right, r.bottom}, ch.info->name);
        ScopedFont font(dc, 9);
        Text(dc, r.left, r.right, y + 10, ch.error, Align::Left);
        Finish(dc, r, y + 60, title, d.printedAt, d.program);
        return;
    }

    // The mean with its band, then what a reversal separates.
    const Table summary = TableOf(eval::SummaryTitles(), eval::SummaryRows(cmp, d.channel), 24);
    const bool points = ch.x.size() <= kMostPointRows;
    std::vector<std::string> pointTitles = eval::PointTableTitles(cmp);
    // At most seven columns go on the page. Each row is then resized to the title count, which
    // cuts long rows and pads short ones with empty cells, so rows and titles stay in step.
    pointTitles.resize(std::min<std::size_t>(pointTitles.size(), 7));
    std::vector<std::vector<std::string>> pointRows = eval::PointTableRows(cmp, d.channel);
    for (auto& row : pointRows)
        row.resize(pointTitles.size());
    const Table pointTable = TableOf(pointTitles, pointRows, 10);
    // The height of everything under the profiles, summed before any of it is drawn. It must
    // mirror the drawing order further down: a section added there without its share here would
    // push the signatures down.
    const int below = kGap + HeadingHeight() + TableHeight(summary) +
                      (points ? kGap + HeadingHeight() + TableHeight(pointTable) : 0) + kGap +
                      kSignHeight + kFooter;
    y = DrawHeading(dc, {r.left, y + kGap, r.right, r.bottom},
                    "偏差プロファイル (各測定の両端点基準、平均と ±2σ)");
    const std::size_t panels = 1 + ch.separated.size();
    // The profiles take what the tables leave, but never less than 300 in total, so tall tables
    // cannot make the panel height zero or negative. With y at 900, bottom at 2000 and one
    // separated profile, two panels get 550 each, of which 530 is drawn and 20 is the gap.
    const int bottom = std::max(y + 300, r.bottom - below);
    const int height = (bottom - y) / static_cast<int>(panels);
    {
        const CRect pr{r.left, y, r.right, y + height - 20};
        const ProfilePanel mean =
            Panel(std::string(ch.info->name) + "  平均", ch.x, ch.mean, ch.meanResult);
        DrawProfile(dc, pr, mean);
        // The band needs the same rectangle and panel that DrawProfile was given; a different one
        // would map it to another scale than the mean curve.
        const PanelLayout l = LayoutProfile(pr, mean);
        std::vector<double> lo(ch.mean.size()), hi(ch.mean.size());
        for (std::size_t k = 0; k < ch.mean.size(); ++k) {
            // The band is two standard deviations either side of the mean at each point: a mean of
            // 1.5 with a deviation of 0.2 gives 1.1 and 1.9.
            lo[k] = ch.mean[k] - 2 * ch.stddev[k];
            hi[k] = ch.mean[k] + 2 * ch.stddev[k];
        }
        // The dotted pen lives only to the end of this block, before the separated profiles are
        // drawn.
        ScopedPen pen(dc, PS_DOT, 1, kBandColor);
        Polyline(dc, l, ch.x, lo);
        Polyline(dc, l, ch.x, hi);
    }
    for (std::size_t s = 0; s < ch.separated.size(); ++s) {
        // Slot 0 belongs to the mean, so the first separated profile starts one height lower.
        const int top = y + static_cast<int>(s + 1) * height;
        DrawProfile(dc, {r.left, top, r.right, top + height - 20},
                    Panel(std::string(ch.info->name) + "  " + ch.separated[s].name, ch.x,
                          ch.separated[s].y, ch.separated[s].result));
    }
    // Continue from the planned bottom, not the last panel's edge, so the rounding of the height
    // division does not shift the tables.
    y = bottom;
    y = DrawHeading(dc, {r.left, y + kGap, r.right, r.bottom}, "真直度 (um)");
    y = DrawTable(dc, {r.left, y, r.right, r.bottom}, summary);
    if (points) {
        y = DrawHeading(dc, {r.left, y + kGap, r.right, r.bottom}, "点ごとの値 (um)");
        y = DrawTable(dc, {r.left, y, r.right, r.bottom}, pointTable, 7);
    }
    Finish(dc, r, y, title, d.printedAt, d.program);
}

TwoLinesPageData MakeTwoLinesPage(const eval::TwoLineResult& result, std::string file1,
                                  std::string file2, std::time_t printed) {
    TwoLinesPageData d;
    d.result = result;
    d.file1 = std::move(file1);
    d.file2 = std::move(file2);
    d.printedAt = eval::LocalTimeText(printed, "%Y-%m-%d %H:%M");
    d.program = Program();
    return d;
}

void DrawTwoLinesPage(CDC* dc, const CRect& r, const TwoLinesPageData& d) {
    const eval::TwoLineResult& t = d.result;
    // The kind only changes the wording here (title, line names and last heading); the layout is
    // the same for both.
    const bool square = t.kind == eval::TwoLineKind::Squareness;
    const std::string title = square ? "直角度測定記録" : "平行度測定記録";
    int y = DrawTitleRow(dc, r, title, std::nullopt, kInk);
    const char* names[2] = {square ? "軸 1" : "線 1", square ? "軸 2" : "線 2"};
    const std::string* files[2] = {&d.file1, &d.file2};
    std::vector<Field> fields = {
        {"チャンネル", eval::kChannels[t.channel].name},
        {"基準直線", eval::kMethodNames[static_cast<int>(t.method)]},
    };
    for (int i = 0; i < 2; ++i)
        fields.push_back({names[i],
                          *files[i] + "  (ステップ長 " + eval::Fixed4(t.stepMm[i]) + " mm、長さ " +
                              eval::Fixed4(t.lengthMm[i]) + " mm)",
                          2, 2});
    fields.push_back({"規約", eval::TwoLineConvention(t.kind), 2, 4});
    y = DrawFieldGrid(dc, {r.left, y + kGap, r.right, r.bottom}, fields, 2);

    Table figures;
    figures.titles = {"項目", "値"};
    figures.widths = {3, 2};
    figures.aligns = {Align::Left, Align::Right};
    // The rows have to be in place before the height below is computed, since TableHeight measures
    // this table.
    for (const auto& [label, value] : eval::TwoLineFigures(t))
        figures.rows.push_back({label, value});
    const int below = kGap + HeadingHeight() + TableHeight(figures) + kGap + kSignHeight + kFooter;
    y = DrawHeading(dc, {r.left, y + kGap, r.right, r.bottom},
                    "偏差プロファイル (基準直線からの偏差)");
    const int bottom = std::max(y + 300, r.bottom - below);
    const int height = (bottom - y) / 2;
    for (int i = 0; i < 2; ++i) {
        // One reference line per profile supplies the slope, the straightness and the zone, so the
        // title, note and plot of a panel agree.
        const eval::LineResult& line = t.Line(static_cast<std::size_t>(i));
        ProfilePanel p;
        p.title = std::string(names[i]) + "  θ" + std::to_string(i + 1) + " = " +
                  eval::Fixed4(line.SlopeSec()) + " 秒 (" + eval::Fixed4(line.SlopeUmPerM()) +
                  " um/m)";
        p.note = "真直度 " + eval::Fixed4(line.error) + " um";
        p.x = t.profiles[i].x;
        // These profiles are stored as measured, so the reference line is subtracted here, unlike
        // in Panel. The zone limits below come from the same line and would not fit deviations
        // from another.
        p.deviation = eval::Deviations(t.profiles[i].x, t.profiles[i].y, line.line);
        p.zoneHigh = line.maxDeviation;
        p.zoneLow = line.minDeviation;
        p.maxAt = line.maxAt;
        p.minAt = line.minAt;
        const int top = y + i * height;
        DrawProfile(dc, {r.left, top, r.right, top + height - 20}, p);
    }
    // Starts from the planned bottom for the same reason as on the comparison page: halving an odd
    // height loses a unit.
    y = DrawHeading(dc, {r.left, bottom + kGap, r.right, r.bottom}, square ? "直角度" : "平行度");
    y = DrawTable(dc, {r.left, y, r.right, r.bottom}, figures, 9);
    Finish(dc, r, y, title, d.printedAt, d.program);
}

}  // namespace lvm5::report
