/*
 * Turns an evaluation into rows of text. FigureRows and NoteRows each build one half, and
 * ResultRows joins them in that order; AdjustedRows supplies the start of the notes. For a failed
 * evaluation the notes are empty and the figures end with the reason, so the optional parts of the
 * result are read only after Ok(). ReadingRows does the same for one line's readings, and ToTsv
 * flattens any such rows for copying.
 */
#include "FlatnessSummary.h"

#include <charconv>
#include <cmath>

#include "Format.h"

namespace lvm5::flat {

namespace {

std::string Um(double v) {
    return FormatC("%.3f", v);
}

// The slopes are held per mm and shown per metre: a = 0.0025 prints as 2.5000 um/m. The offset c
// is not scaled.
std::string PlaneText(const Plane& p) {
    return FormatC("a = %.4f um/m, b = %.4f um/m, c = %.3f um", p.a * 1000, p.b * 1000, p.c);
}

}  // namespace

Rows AdjustedRows(const Result& r) {
    Rows rows;
    if (!r.Ok() || !r.adjusted)
        return rows;
    const AdjustedResult& a = *r.adjusted;
    rows.push_back({"調整の基準", ReferenceName(a.reference)});
    rows.push_back({"冗長度", std::to_string(a.redundancy)});
    rows.push_back({"残差の二乗平均平方根 (um)", Um(a.rmsResidualUm)});
    // The index is checked before it picks a name from kUnionJackLines; out of range, such as -1,
    // the row is left out.
    if (a.largest.line >= 0 && a.largest.line < static_cast<int>(kUnionJackLineCount))
        rows.push_back(
            {"最大の残差", FormatC("%s 読み値 %d: %.3f um", kUnionJackLines[a.largest.line],
                                   a.largest.reading, a.largest.um)});
    rows.push_back({"調整後の平面度 最小二乗 (um)", Um(a.leastSquares.flatness)});
    rows.push_back({"調整後の平面度 最小領域 (um)", Um(a.minimumZone.flatness)});
    // With a redundancy of 2 or less, a note on how to read the residuals is added.
    if (a.redundancy <= 2)
        rows.push_back({"残差について", kRedundancyNoteText});
    return rows;
}

Rows ResultRows(const Job& job, const Result& r) {
    Rows rows = FigureRows(job, r);
    // The rows are moved out of a temporary list that lives until the loop ends.
    for (auto& row : NoteRows(r))
        rows.push_back(std::move(row));
    return rows;
}

Rows NoteRows(const Result& r) {
    Rows rows = AdjustedRows(r);
    // AdjustedRows is empty for a failed result too, so nothing at all is returned here and the
    // reason appears only among the figures.
    if (!r.Ok())
        return rows;
    for (const std::string& w : r.warnings)
        rows.push_back({"警告", w});
    rows.push_back({"符号と積分", r.convention});
    return rows;
}

Rows FigureRows(const Job& job, const Result& r) {
    Rows rows;
    rows.push_back({"方式", job.method == Method::UnionJack ? "ユニオンジャック" : "格子"});
    rows.push_back({"チャンネル", std::string(ChannelName(job.channel)) +
                                      (job.invertSign ? " (符号を反転)" : "")});
    // Method and channel are shown even for a failed job; everything below needs a valid result.
    if (!r.Ok()) {
        rows.push_back({"評価", r.error});
        return rows;
    }
    rows.push_back({"範囲 (mm)", FormatC("%.1f × %.1f", r.lengthMm, r.widthMm)});
    rows.push_back({"測定点", std::to_string(r.stations.size())});
    // Closure errors and the Moody flatness exist only when that evaluation was made, so other
    // results skip the four rows.
    if (r.moody) {
        rows.push_back({"閉合誤差 E-W (um)", Um(r.moody->closureEW)});
        rows.push_back({"閉合誤差 N-S (um)", Um(r.moody->closureNS)});
        rows.push_back({"閉合誤差の許容 (um)", Um(r.closureLimitUm)});
        rows.push_back({"平面度 Moody の平面 (um)", Um(r.moody->flatness)});
    }
    rows.push_back({"平面度 最小二乗平面 (um)", Um(r.leastSquares.flatness)});
    rows.push_back({"平面度 最小領域 (um)", Um(r.minimumZone.flatness)});
    rows.push_back({"最小二乗平面", PlaneText(r.leastSquares.plane)});
    rows.push_back({"最小領域の中央平面", PlaneText(r.minimumZone.plane)});
    if (r.grid && r.grid->suspect)
        rows.push_back(
            {"疑わしい読み値", FormatC("%s 読み値 %d (%.3f um)", r.grid->suspect->line.c_str(),
                                       r.grid->suspect->reading, r.grid->suspect->um)});
    if (r.grade) {
        const Grade& g = *r.grade;
        rows.push_back({"等級 ASME B89.3.7",
                        (g.asme ? *g.asme : std::string("等級外")) +
                            FormatC(" (AA %.2f / A %.2f / B %.2f um)", g.asmeToleranceUm[0],
                                    g.asmeToleranceUm[1], g.asmeToleranceUm[2])});
        rows.push_back(
            {"等級 ISO 8512-2 / JIS B 7513",
             (g.iso ? FormatC("%d 級", *g.iso) : std::string("等級外")) +
                 FormatC(" (0 級 %.1f / 1 級 %.0f / 2 級 %.0f / 3 級 %.0f um)", g.isoToleranceUm[0],
                         g.isoToleranceUm[1], g.isoToleranceUm[2], g.isoToleranceUm[3])});
        rows.push_back({"等級の根拠", kGradeBasisText});
    } else {
        // A missing grade has two explanations, and an exceeded closure limit is named ahead of a
        // missing plate size.
        rows.push_back({"等級", r.closureExceeded ? "閉合誤差が許容を超えているため判定しません"
                                                  : "定盤の寸法がないため判定しません"});
    }
    return rows;
}

std::vector<std::string> ReadingTitles() {
    return {"読み値", "角度 (秒)", "高さの差 (um)", "高さ (um)"};
}

// Reading k lies between heights k and k + 1, so n readings need n + 1 heights. Heights 0, 1.2,
// 0.9 give steps 1.200 and -0.300 with heights 1.200 and 0.900. Where the heights run short, the
// step is 0.000 and the height blank.
Rows ReadingRows(const Job& job, const Line& line) {
    Rows rows;
    const std::vector<double> h = IntegrateLine(line, job.invertSign);
    for (std::size_t k = 0; k < line.readings.size(); ++k) {
        const double step = k + 1 < h.size() ? h[k + 1] - h[k] : 0.0;
        rows.push_back({std::to_string(k), FormatC("%.2f", line.readings[k]), Um(step),
                        k + 1 < h.size() ? Um(h[k + 1]) : ""});
    }
    return rows;
}

std::string ToTsv(const std::vector<std::string>& titles, const Rows& rows) {
    std::string out;
    auto add = [&out](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i)
                out += '\t';
            // A tab or newline inside a cell would split it into two cells or rows, so each
            // becomes a space.
            for (char c : cells[i])
                out += c == '\t' || c == '\n' ? ' ' : c;
        }
        out += '\n';
    };
    if (!titles.empty())
        add(titles);
    for (const auto& r : rows)
        add(r);
    return out;
}

// Writes the value with 6 significant digits and parses that text back as a double, so digits
// beyond the sixth are rounded away: 1234.567 comes back as 1234.57. The parse stops at res.ptr,
// so the buffer needs no terminator.
double ReadingFromFloat(float value) {
    char buf[64];
    // A float holds 6 significant digits for sure: 145 * 0.01f reads 1.45, not 1.4499999.
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, static_cast<double>(value),
                                   std::chars_format::general, 6);
    double out = value;
    std::from_chars(buf, res.ptr, out);
    return out;
}

}  // namespace lvm5::flat
