/*
 * Builds a measurement's printed record and lays it out on one page. MakeReport evaluates the
 * document, judges the result and prepares a plot panel per channel, so that drawing needs nothing
 * but the finished ReportData. DrawReportPage then stacks title, fields, plots, two tables and
 * signature boxes, handing a running y from one piece to the next. The plots get the height left
 * over once the parts below them are added up. The method in d.verdicts picks the reference line
 * used for plots, verdicts and highlighted rows alike.
 */
#include "ReportPage.h"

#include <algorithm>
#include <cmath>

#include "Format.h"
#include "Lvm5Doc.h"
#include "Report.h"

namespace lvm5::report {

using eval::ChannelKind;
using eval::Method;
using record::Verdict;

namespace {

constexpr const char* kTitle = "真直度測定記録";
constexpr int kGap = 30;  // between sections, 3 mm
// Lines a record text may take: 64 full-width characters in a half-width
// field, 160 across the page, with room for wrapping at spaces.
constexpr int kTextLines = 4;

std::string LocalTime(std::time_t t) {
    return eval::LocalTimeText(t, "%Y-%m-%d %H:%M");
}

std::string Mm(double v) {
    return FormatC("%.1f", v);
}

std::string Length(double v) {
    return eval::ShortestNumber(v);
}

// A verdict that is neither pass nor fail stays in the plain text colour.
COLORREF ColorOf(Verdict v) {
    return v == Verdict::Pass ? kPassColor : v == Verdict::Fail ? kFailColor : kInk;
}

const char* KindText(ChannelKind k) {
    return k == ChannelKind::Angle ? "角度 (秒) を高さに積分" : "変位";
}

// The measured length of a channel: n readings span n - 1 steps, n angles n.
double MeasuredLength(const ReportData& d, std::size_t c) {
    // With 11 points and a step of 100 mm, a displacement channel measures 1000 mm and an angle
    // channel 1100 mm. Without points, n - 1 would be negative, so the result is held at zero.
    const double n = static_cast<double>(std::max<std::int64_t>(0, d.ev.points));
    const bool angle = d.ev.channels[c].info->kind == ChannelKind::Angle;
    return std::max(0.0, (angle ? n : n - 1)) * d.ev.stepMm;
}

// An evaluable channel takes one row per method, with its name only in the first; the method used
// for judging is bold and starred. bold gets one entry with each row, because DrawTable matches
// the two by index.
Table ResultsTable(const ReportData& d) {
    Table t;
    t.titles = {"チャンネル", "基準直線",      "真直度 (um)",  "傾き (um/m)",
                "傾き (秒)",  "最大位置 (mm)", "最小位置 (mm)"};
    t.widths = {16, 16, 14, 14, 14, 14, 14};
    t.aligns = {Align::Left,  Align::Left,  Align::Right, Align::Right,
                Align::Right, Align::Right, Align::Right};
    for (const eval::ChannelResult& ch : d.ev.channels) {
        if (!ch.Evaluable()) {
            // Two cells in a table of seven columns: DrawTable lets the second run to the right
            // edge, which gives the error text its room.
            t.rows.push_back({ch.info->name, "評価できません: " + ch.error});
            t.bold.push_back(false);
            continue;
        }
        for (std::size_t m = 0; m < eval::kMethodCount; ++m) {
            const eval::LineResult& r = ch.result.methods[m];
            const bool chosen = static_cast<Method>(m) == d.verdicts.method;
            t.rows.push_back({m == 0 ? ch.info->name : "",
                              std::string(eval::kMethodNames[m]) + (chosen ? " *" : ""),
                              eval::Fixed4(r.error), eval::Fixed4(r.SlopeUmPerM()),
                              eval::Fixed4(r.SlopeSec()), Mm(r.maxAt), Mm(r.minAt)});
            t.bold.push_back(chosen);
        }
    }
    return t;
}

// A row has 8 cells when complete, 6 when the local error has no result, and 2 when the channel
// has none, so that the reason comes last and runs to the right edge. colors grows along with
// rows, and an empty entry leaves its row in kInk.
Table VerdictTable(const ReportData& d) {
    Table t;
    t.titles = {"チャンネル",      "真直度 (um)",
                "公差 (um)",       "判定",
                "局部の長さ (mm)", "局部真直度 (um) [区間 mm]",
                "局部公差 (um)",   "判定"};
    t.widths = {15, 13, 11, 10, 14, 24, 12, 10};
    t.aligns = {Align::Left,  Align::Right, Align::Right, Align::Center,
                Align::Right, Align::Right, Align::Right, Align::Center};
    const int m = static_cast<int>(d.verdicts.method);
    for (std::size_t c = 0; c < eval::kChannelCount; ++c) {
        const eval::ChannelResult& ch = d.ev.channels[c];
        const record::ChannelVerdict& v = d.verdicts.channels[c];
        if (!ch.Evaluable()) {
            t.rows.push_back({ch.info->name, "判定なし: " + ch.error});
            t.colors.push_back({});
            continue;
        }
        std::vector<std::string> row = {ch.info->name, eval::Fixed4(ch.result.methods[m].error),
                                        v.toleranceUm ? eval::Fixed4(*v.toleranceUm) : "—",
                                        v.toleranceUm ? record::VerdictText(v.methods[m]) : "—"};
        // Indexes 3 and 7 are the two verdict columns; a new column before them would shift both.
        std::vector<COLORREF> colors(8, kInk);
        colors[3] = ColorOf(v.methods[m]);
        if (!v.local) {
            row.insert(row.end(), {"—", "—", "—", "—"});
        } else if (!v.local->result) {
            row.push_back(Length(v.local->lengthMm));
            row.push_back("判定なし: " + v.local->why);
        } else {
            const record::LocalError& e = *v.local->result;
            row.insert(row.end(),
                       {Length(v.local->lengthMm),
                        eval::Fixed4(e.errorUm) + "  [" + Mm(e.fromMm) + " - " + Mm(e.toMm) + "]",
                        eval::Fixed4(v.local->toleranceUm), record::VerdictText(v.local->verdict)});
            colors[7] = ColorOf(v.local->verdict);
        }
        t.rows.push_back(std::move(row));
        t.colors.push_back(std::move(colors));
    }
    return t;
}

}  // namespace

ReportData MakeReport(const CLvm5Doc& doc, const std::string& file, const Lv5Record& record,
                      std::time_t printed) {
    ReportData d;
    d.sampleName = doc.m_strSampleName;
    d.measuredAt = doc.m_timeMeasured ? LocalTime(*doc.m_timeMeasured) : "";
    d.file = file;
    d.printedAt = LocalTime(printed);
    d.program = "lvm5 " LVM5_VERSION;
    d.record = record;
    // The evaluation comes before JudgeAll, which reads d.ev, and the panels below need the method
    // that JudgeAll leaves in d.verdicts.
    d.ev = eval::Evaluate(doc, record.stepMm);
    d.verdicts = record::JudgeAll(doc, d.ev, record);
    const int m = static_cast<int>(d.verdicts.method);
    // Held at zero before the cast, because a negative count would turn into a huge unsigned one.
    const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(0, d.ev.points));
    for (std::size_t c = 0; c < eval::kChannelCount; ++c) {
        const eval::ChannelResult& ch = d.ev.channels[c];
        ProfilePanel& p = d.panels[c];
        p.title = std::string(ch.info->name) + "  " + KindText(ch.info->kind);
        if (!ch.Evaluable()) {
            p.message = ch.error;
            continue;
        }
        const eval::LineResult& line = ch.result.methods[m];
        eval::Profile profile =
            eval::MakeProfile(ch.info->kind, eval::ChannelReadings(doc, c), n, d.ev.stepMm);
        // Must come before the move on the next line, as Deviations still reads profile.x.
        p.deviation = eval::Deviations(profile.x, profile.y, line.line);
        p.x = std::move(profile.x);
        p.zoneHigh = line.maxDeviation;
        p.zoneLow = line.minDeviation;
        p.maxAt = line.maxAt;
        p.minAt = line.minAt;
        p.note = std::string("真直度 ") + eval::Fixed4(line.error) + " um";
    }
    return d;
}

// Sums up the channels that have a tolerance or a local check and skips the others. One failure
// decides the whole; after that, a missing judgement outranks a pass. So a channel that passes
// beside one that has a tolerance but could not be evaluated gives 判定不能, not 合格. Without a channel
// to judge the result is empty, and DrawTitleRow draws no box.
std::optional<std::string> OverallVerdict(const ReportData& d, COLORREF* color) {
    bool fail = false, pass = false, unjudged = false;
    for (std::size_t c = 0; c < eval::kChannelCount; ++c) {
        const record::ChannelVerdict& v = d.verdicts.channels[c];
        const bool wanted = v.toleranceUm || v.local;
        if (!wanted)
            continue;
        const Verdict whole = v.methods[static_cast<int>(d.verdicts.method)];
        const Verdict part = v.local ? v.local->verdict : Verdict::None;
        fail |= whole == Verdict::Fail || part == Verdict::Fail;
        pass |= whole == Verdict::Pass || part == Verdict::Pass;
        unjudged |= !d.ev.channels[c].Evaluable() || (v.toleranceUm && whole == Verdict::None) ||
                    (v.local && part == Verdict::None);
    }
    // Stands in when the caller passes no colour pointer. With an empty result the caller's colour
    // stays untouched, so it should be set beforehand.
    COLORREF ignored;
    COLORREF& out = color ? *color : ignored;
    if (fail) {
        out = kFailColor;
        return "不合格";
    }
    if (unjudged) {
        out = kInk;
        return "判定不能";
    }
    if (pass) {
        out = kPassColor;
        return "合格";
    }
    return std::nullopt;
}

void DrawReportPage(CDC* dc, const CRect& r, const ReportData& d) {
    COLORREF verdictColor = kInk;
    const std::optional<std::string> overall = OverallVerdict(d, &verdictColor);
    int y = DrawTitleRow(dc, r, kTitle, overall, verdictColor);

    // The identity of the measurement and the record's details.
    const std::int64_t points = d.ev.points;
    std::string step = Length(d.ev.stepMm) + " mm  (" + std::to_string(points) + " 点、測定長 " +
                       Length(MeasuredLength(d, 0)) + " mm)";
    const Method method = d.verdicts.method;
    // The grid has two pairs to a row: the first six fields fill three rows, and the last four,
    // with span 2, take a row each.
    const std::vector<Field> fields = {
        {"試料名", d.sampleName},
        {"測定日時", d.measuredAt},
        // The record's texts whole, each within its limit in as many lines as it needs.
        {"被測定物", d.record.Text(RecordText::Object), 1, kTextLines},
        {"測定者", d.record.Text(RecordText::Operator), 1, kTextLines},
        {"測定器", d.record.Text(RecordText::Instrument), 1, kTextLines},
        {"ステップ長", step},
        {"ファイル", d.file, 2, 2},
        {"基準直線",
         std::string(eval::kMethodNames[static_cast<int>(method)]) +
             " (判定とグラフの直線)。偏差 = 測定値 − 基準直線 (正は上) を読み値の方向 y に測り、"
             "真直度 = 最大偏差 − 最小偏差 (ISO 230-1 の全幅)",
         2, 2},
        {"チャンネル",
         "Horizontal, Vertical: 変位 (um)、x = k L。Yawing, Pitching: 角度 (秒) を高さに積分 "
         "h(k+1) = h(k) + 1000 L tan θ(k)、x = 0 … n L",
         2, 2},
        {"備考", d.record.Text(RecordText::Remarks), 2, kTextLines},
    };
    y = DrawFieldGrid(dc, {r.left, y + kGap, r.right, r.bottom}, fields, 2);

    // The fixed parts below the profiles, from the bottom up.
    const Table results = ResultsTable(d);
    const Table verdicts = VerdictTable(d);
    constexpr int kSignHeight = 170, kFooter = 60;
    // Must add up the same pieces, with the same gaps, as are drawn below the plots; a new section
    // there needs its height here. With twelve result rows and four verdict rows it is 95 + 525 +
    // 95 + 205 + 30 + 170 + 60 = 1180.
    const int below = kGap + HeadingHeight() + TableHeight(results) + kGap + HeadingHeight() +
                      TableHeight(verdicts) + kGap + kSignHeight + kFooter;

    // The profiles, two by two in what is left.
    y = DrawHeading(dc, {r.left, y + kGap, r.right, r.bottom},
                    std::string("偏差プロファイル (基準直線: ") +
                        eval::kMethodNames[static_cast<int>(method)] + ")");
    // The minimum of 400 keeps the panels' height positive when long texts have stretched the
    // field grid. Channels then fill the area row by row, c % 2 giving the column and c / 2 the
    // row.
    const int panelsBottom = std::max(y + 400, r.bottom - below);
    const int halfHeight = (panelsBottom - y) / 2;
    const int halfWidth = (r.Width() - kGap) / 2;
    for (std::size_t c = 0; c < eval::kChannelCount; ++c) {
        const int left = r.left + static_cast<int>(c % 2) * (halfWidth + kGap);
        const int top = y + static_cast<int>(c / 2) * halfHeight;
        DrawProfile(dc, {left, top, left + halfWidth, top + halfHeight - 20}, d.panels[c]);
    }
    y = panelsBottom;

    y = DrawHeading(dc, {r.left, y + kGap, r.right, r.bottom}, "評価結果 (* 判定に用いる基準直線)");
    y = DrawTable(dc, {r.left, y, r.right, r.bottom}, results);
    y = DrawHeading(
        dc, {r.left, y + kGap, r.right, r.bottom},
        "判定 (判定の基準直線: " + std::string(eval::kMethodNames[static_cast<int>(method)]) + ")");
    y = DrawTable(dc, {r.left, y, r.right, r.bottom}, verdicts);

    // Remarks on the verdict at the left, the boxes to sign at the right.
    const int signTop = std::max(y + kGap, r.bottom - kFooter - kSignHeight);
    {
        ScopedFont font(dc, 7.5);
        dc->SetTextColor(kRuleGrey);
        // The width leaves out two signature boxes of 400 and a gap of 60. The 400 repeats kWidth
        // in DrawSignatureBoxes and the 2 its number of roles, so they have to change together.
        const std::vector<std::string> notes = WrapText(
            dc,
            "判定は真直度が公差以下で合格。局部真直度は、指定の長さに収まる連続した測定点ごとに同じ"
            "種類の基準直線を当てはめた真直度の最大値。公差のないチャンネルは判定しません。",
            r.Width() - 2 * 400 - 60, 4);
        for (std::size_t i = 0; i < notes.size(); ++i)
            dc->TextOut(r.left, signTop + 10 + static_cast<int>(i) * 34, notes[i]);
        dc->SetTextColor(kInk);
    }
    // If the plots took exactly the height left over, both values compared for signTop are equal;
    // if they were held at their minimum, the tables end lower and y + kGap wins, which keeps the
    // boxes clear of the tables.
    DrawSignatureBoxes(dc, {r.left, signTop, r.right, signTop + kSignHeight}, {"測定者", "承認者"});
    DrawFooter(dc, r, d.program + "  " + kTitle, "出力 " + d.printedAt, "1 / 1");
}

// The mapping has to be set before the page is drawn, as DrawReportPage takes its rectangle and
// sizes in tenths of a millimetre.
void DrawReport(CDC* dc, const ReportData& data) {
    const CRect area = MapTenthsOfMm(dc);
    DrawReportPage(dc, area, data);
}

}  // namespace lvm5::report
