/*
 * Lays out the report from top to bottom by handing a y coordinate from block to block: title,
 * identity fields, pictures, then the tables, with signature boxes and footer measured up from the
 * bottom edge. MakeFlatnessReport gathers copies of what is needed, and DrawFlatnessPage draws
 * from that bundle alone. ResultTable cuts the rows from FlatnessSummary to the room left, so a
 * long evaluation does not run on to a second page.
 */
#include "FlatnessPage.h"

#include <QDateTime>
#include <algorithm>

#include "FlatnessDrawing.h"
#include "FlatnessSummary.h"
#include "Format.h"
#include "PageElements.h"

namespace lvm5::flat {

using namespace report;

namespace {

constexpr const char* kTitle = "平面度測定記録";
constexpr int kGap = 30;

// Uses the planned counts, so a Union Jack line not yet measured is listed as well.
std::string SetUpText(const Job& job) {
    std::string s;
    if (job.method == Method::Grid) {
        s = FormatC("格子 %d 列 × %d 行、間隔 X %.1f mm、Y %.1f mm", job.grid.columns,
                    job.grid.rows, job.grid.xStepMm, job.grid.yStepMm);
        return s;
    }
    s = "ユニオンジャック:";
    for (const Line& l : job.lines)
        s += FormatC(" %s %d×%.1f mm", l.name.c_str(), l.PlannedCount(), l.stepMm);
    return s;
}

// Text that does not parse as an ISO date is printed as it stands.
std::string MeasuredAtText(const std::string& iso) {
    const QDateTime t = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString() : iso;
}

// Rows of item and value in r; long values wrap into rows of their own; what
// does not fit ends with a pointer to the batch.
void ResultTable(CDC* dc, const CRect& r, const Rows& rows) {
    Table t;
    t.titles = {"項目", "値"};
    t.widths = {42, 58};
    t.aligns = {Align::Left, Align::Left};
    {
        // Wrapping has to measure with the size DrawTable is given below, so the two 7s belong
        // together.
        ScopedFont font(dc, 7);
        for (const auto& row : rows) {
            if (row.size() < 2)
                continue;
            // 58 is the value column's share in t.widths and must change with it; a table 885 wide
            // gives 513 - 20 = 493 units of text.
            const std::vector<std::string> lines =
                WrapText(dc, row[1], r.Width() * 58 / 100 - 20, 8);
            // These labels are written by FlatnessSummary; one renamed there loses its colour
            // here.
            const bool bad = row[0] == "警告" || row[0] == "評価";
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // Only the first line of a wrapped value carries the label.
                t.rows.push_back({i == 0 ? row[0] : "", lines[i]});
                t.colors.push_back({kInk, bad ? kFailColor : kInk});
                // The match is from the first character: "平面度 最小領域 (um)" turns bold, "調整後の平面度 最小領域
                // (um)" does not.
                t.bold.push_back(i == 0 &&
                                 (row[0].rfind("平面度", 0) == 0 || row[0].rfind("等級", 0) == 0));
            }
        }
    }
    // One row is taken off for the titles. With room for 10 and 12 lines to show, nine stay and
    // the tenth becomes the pointer.
    const int fit = std::max(1, (r.Height()) / TableRowHeight(7) - 1);
    if (static_cast<int>(t.rows.size()) > fit) {
        // Rows, colours and bold flags are matched by index, so all three are cut to the same
        // length.
        t.rows.resize(static_cast<std::size_t>(fit));
        t.colors.resize(t.rows.size());
        t.bold.resize(t.rows.size());
        t.rows.back() = {"", "… (全体は lvm5 --flatness で)"};
    }
    DrawTable(dc, r, t, 7);
}

}  // namespace

FlatnessReportData MakeFlatnessReport(const Job& job, const Result& result,
                                      const std::string& file) {
    FlatnessReportData d;
    d.job = job;
    d.result = result;
    d.file = file;
    // The clock is read once here, so repeated drawing of the same data shows the same time.
    d.printedAt =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    d.program = "lvm5 " LVM5_VERSION;
    return d;
}

void DrawFlatnessPage(CDC* dc, const CRect& r, const FlatnessReportData& d) {
    const Job& job = d.job;
    const Result& res = d.result;
    int y = DrawTitleRow(dc, r, kTitle, std::nullopt, kInk);
    std::string plate = "なし";
    if (job.plateMm)
        plate = FormatC("%.0f × %.0f mm", (*job.plateMm)[0], (*job.plateMm)[1]);
    const std::vector<Field> fields = {
        {"試料名", job.sampleName},
        {"測定日時", MeasuredAtText(job.measuredAt)},
        {"測定者", job.operatorName},
        {"定盤の寸法", plate},
        {"チャンネル",
         std::string(ChannelName(job.channel)) + (job.invertSign ? " (符号を反転)" : "")},
        {"基準", ReferenceName(job.reference)},
        {"配置", SetUpText(job), 2, 2},
        {"ファイル", d.file, 2, 1},
    };
    y = DrawFieldGrid(dc, {r.left, y + kGap / 2, r.right, r.bottom}, fields, 2);

    // Layout at the left, Moody's map at the right, the adjusted map and the
    // residuals under them.
    const int half = (r.Width() - kGap) / 2;
    const int pictureHeight = 520;
    y += kGap;
    DrawHeading(dc, {r.left, y, r.left + half, r.bottom}, "配置");
    // Both headings start at the same y, so this one's lower edge places both pictures.
    const int yMap = DrawHeading(dc, {r.left + half + kGap, y, r.right, r.bottom},
                                 res.moody ? "等角図 (Moody の方法)" : "等角図");
    draw::DrawLayout(dc, {r.left, yMap + 10, r.left + half, yMap + pictureHeight}, job, -1);
    draw::DrawIsoMap(dc, {r.left + half + kGap, yMap + 10, r.right, yMap + pictureHeight}, res,
                     draw::MapHeights::Moody, "");
    y = yMap + pictureHeight + kGap;
    // Without an adjustment this block takes no room and the results move up.
    if (res.Ok() && res.adjusted) {
        const int h = 400;
        DrawHeading(dc, {r.left, y, r.left + half, r.bottom}, "等角図 (最小二乗の調整)");
        const int y2 = DrawHeading(dc, {r.left + half + kGap, y, r.right, r.bottom}, "調整の残差");
        draw::DrawIsoMap(dc, {r.left, y2 + 10, r.left + half, y2 + h}, res,
                         draw::MapHeights::Adjusted, "");
        draw::DrawResiduals(dc, {r.left + half + kGap, y2 + 10, r.right, y2 + h}, res);
        y = y2 + h + kGap;
    }

    // The figures at the left, the adjustment and notes at the right.
    y = DrawHeading(dc, {r.left, y, r.right, r.bottom}, "結果");
    // Ends the notes 30 units above the signature boxes, whose top is 300 above the bottom edge.
    const int footerRoom = 330;
    const int bottom = r.bottom - footerRoom;
    // The signature boxes sit under the notes; the figures run to the footer.
    ResultTable(dc, {r.left, y, r.left + half, r.bottom - 70}, FigureRows(job, res));
    ResultTable(dc, {r.left + half + kGap, y, r.right, bottom}, NoteRows(res));
    DrawSignatureBoxes(dc, {r.left, r.bottom - 300, r.right, r.bottom - 60}, {"測定者", "承認者"});
    DrawFooter(dc, r, d.program + "  " + kTitle, "出力 " + d.printedAt, "1 / 1");
}

}  // namespace lvm5::flat
