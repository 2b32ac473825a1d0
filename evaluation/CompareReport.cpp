/*
 * Turns a finished Comparison into text, CSV, JSON and the string tables of the dialog, without
 * computing any statistics of its own. The point tables of the text, the CSV and the dialog take
 * their rows from PointCells, while their headings are built separately, so the column order has
 * to agree in several places. JSON walks the same vectors but writes them whole, per channel. A
 * channel that could not be evaluated carries only its reason, and each writer tests for that
 * before touching the channel's vectors.
 */
#include "CompareReport.h"

#include <cmath>

#include "Format.h"
#include "Report.h"

namespace lvm5::eval {

const char* const kTextZeroOffsetNote =
    "一定の零点の偏りは真直度を変えず、線の絶対的な傾きだけを変えます。";

namespace {

const char* Direction(bool backward) {
    return backward ? "後退" : "前進";
}

const char* DirectionKey(bool backward) {
    return backward ? "backward" : "forward";
}

// The file's own name, for the tables.
std::string BaseName(const std::string& path) {
    // Only '/' counts as a separator: "/data/a.txt" gives "a.txt", and a path without one is
    // returned whole.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The index r counts from zero but is shown from one, so run 0, a forward run of "/data/a.txt",
// reads "1 前進 a.txt".
std::string RunLabelText(const Comparison& cmp, std::size_t r) {
    return FormatC("%zu %s ", r + 1, Direction(cmp.runs[r].backward)) + BaseName(cmp.runs[r].name);
}

// Fixed4, or empty for a value that does not exist.
std::string Cell(double v) {
    // NaN marks a missing value, such as a backward mean without backward runs. The empty string
    // lets each output choose its own sign for it: the text prints "-", the CSV leaves the field
    // empty.
    return std::isfinite(v) ? Fixed4(v) : std::string();
}

// The names of the separated profiles of a kind, in their order.
std::vector<std::string> SeparatedTitles(const Comparison& cmp) {
    // The order must match PointCells, which puts the separated profiles first and then slope and
    // offset. For a straightedge reversal the half sum comes first, and swapRoles decides which of
    // the two parts that is.
    switch (cmp.kind) {
        case CompareKind::LevelReversal:
            return {"勾配からの高さ (um)", "勾配 (秒)", "零点 (秒)"};
        case CompareKind::StraightedgeReversal:
            if (cmp.swapRoles)
                return {"案内面 (um)", "直定規 (um)"};
            return {"直定規 (um)", "案内面 (um)"};
        case CompareKind::Repeat:
            break;
    }
    return {};
}

// Ties an output key to the vector it is read from, so that the CSV header, the JSON keys and the
// cells cannot drift apart.
struct Column {
    const char* key;
    const std::vector<double> ChannelComparison::*values;
};
// The headings in PointTableTitles are a separate list in this same order; a column added or moved
// here needs the same change there.
constexpr Column kPointColumns[] = {
    {"mean_um", &ChannelComparison::mean},
    {"stddev_um", &ChannelComparison::stddev},
    {"range_um", &ChannelComparison::range},
    {"forward_mean_um", &ChannelComparison::forwardMean},
    {"backward_mean_um", &ChannelComparison::backwardMean},
    {"reversal_um", &ChannelComparison::reversal},
};

// The cells of point k after its position: the statistics, the separation,
// each run; formatted by cell.
template <class CellOf>
std::vector<std::string> PointCells(const ChannelComparison& ch, std::size_t k, CellOf cell) {
    // Expects an evaluated channel, whose vectors hold one entry per position in ch.x. A level
    // reversal of two runs gives 12 cells: the position, 6 statistics, the heights, slope and
    // offset, and 2 runs, which matches its 7 + 3 + 2 titles.
    std::vector<std::string> cells;
    cells.push_back(cell(ch.x[k]));
    for (const Column& c : kPointColumns)
        cells.push_back(cell((ch.*c.values)[k]));
    for (const SeparatedProfile& s : ch.separated)
        cells.push_back(cell(s.y[k]));
    if (ch.level) {
        // A slope belongs to an interval, so there can be fewer slopes than positions. Positions
        // beyond the last slope get empty cells rather than none, which keeps the run columns
        // after them in place.
        const bool step = k < ch.level->slopeSec.size();
        cells.push_back(step ? cell(ch.level->slopeSec[k]) : std::string());
        cells.push_back(step ? cell(ch.level->offsetSec[k]) : std::string());
    }
    // The runs come last because their number varies; the columns before them depend only on the
    // kind.
    for (const std::vector<double>& p : ch.profiles)
        cells.push_back(cell(p[k]));
    return cells;
}

void JsonArray(std::string& out, const std::vector<double>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The separator is written before each element but the first, so an empty vector gives a
        // valid "[]".
        if (i)
            out += ", ";
        out += JsonValue(v[i]);
    }
    out += ']';
}

// Writes one object member per method, pairing kMethodKeys[m] with errors[m]; the caller's array
// must therefore be in method order.
void JsonErrors(std::string& out, const double (&errors)[kMethodCount]) {
    out += '{';
    for (std::size_t m = 0; m < kMethodCount; ++m) {
        if (m)
            out += ", ";
        AppendJsonString(out, kMethodKeys[m]);
        out += ": " + JsonValue(errors[m]);
    }
    out += '}';
}

// Copies out the error of each method, in method order, and leaves the writing to the array
// overload, so that both sources give the same layout.
void JsonErrors(std::string& out, const ProfileResult& r) {
    double e[kMethodCount];
    for (std::size_t m = 0; m < kMethodCount; ++m)
        e[m] = r.methods[m].error;
    JsonErrors(out, e);
}

// The level reversal's figures, one per line, for a person.
std::vector<std::string> LevelLines(const LevelResult& l) {
    // The same offset is given in seconds and in um/m. The tilt is that of the integrated heights
    // before their end-point line was removed, so it appears in no profile of the table.
    return {
        "零点の偏り: 平均 " + Fixed4(l.offsetMeanSec) + " 秒 (" + Fixed4(l.offsetUmPerM) +
            " um/m)、標準偏差 " + Fixed4(l.offsetStdSec) + " 秒、範囲 " + Fixed4(l.offsetRangeSec) +
            " 秒",
        "線の絶対的な傾き (両端点): " + Fixed4(l.tiltSec) + " 秒 (" + Fixed4(l.tiltUmPerM) +
            " um/m)",
        kTextZeroOffsetNote,
    };
}

void AppendRow(std::string& out, const std::string& label, const double (&v)[kMethodCount]) {
    // The widths 36 and 14 are repeated in the heading row of FormatCompareText; changing one side
    // alone breaks the alignment.
    constexpr std::size_t kLabel = 36, kNumber = 14;
    PadRight(out, label, kLabel);
    for (double x : v)
        PadLeft(out, Cell(x), kNumber);
    out += '\n';
}

void AppendRow(std::string& out, const std::string& label, const ProfileResult& r) {
    double e[kMethodCount];
    // Takes just the straightness value of each method; the fitted lines in the result are not
    // shown in this table.
    for (std::size_t m = 0; m < kMethodCount; ++m)
        e[m] = r.methods[m].error;
    AppendRow(out, label, e);
}

}  // namespace

std::string CompareConventionText(CompareKind kind, bool swapRoles) {
    // Both the text and the JSON output carry this wording, so it has to follow the arithmetic of
    // the comparison. The first part holds for all kinds; the switch adds what a reversal
    // separates.
    std::string t =
        "後退の測定は終点側から測ったものとして、点を前進の順に並べ直します。"
        "各測定のプロファイル (変位はそのまま、角度は高さに積分) をそれぞれの両端点を結ぶ直線からの"
        "偏差にしてから (据え付けのずれと傾きを除く)、点ごとに平均、標準偏差 (n − 1)、範囲、"
        "前進の平均、後退の平均、反転値 (前進の平均 − 後退の平均) を求めます。"
        "真直度は基準直線からの偏差の全幅です。";
    switch (kind) {
        case CompareKind::LevelReversal:
            t += "水準器の反転: 後退の測定は水準器を 180° 回して戻ったもので、各区間の勾配は "
                 "(f − b) / 2、零点の偏りは (f + b) / 2 です (b は前進の順に並べた後退の読み値)。";
            t += kTextZeroOffsetNote;
            break;
        case CompareKind::StraightedgeReversal:
            t += "直定規の反転: 後退の測定は直定規を裏返し、検出器をその反対側に移したもので、"
                 "両端点の直線を除いた M1 (前進) と M2 (後退) から、裏返したものが (M1 + M2) / 2、"
                 "もう一方が (M1 − M2) / 2 です。";
            // The formulas stay the same whichever part was turned over; only the names given to
            // the half sum and the half difference change places.
            t += swapRoles ? "ここでは直定規でなく被測定物を裏返したものとして、(M1 + M2) / 2 "
                             "を案内面、(M1 − M2) / 2 を直定規とします。"
                           : "ここでは (M1 + M2) / 2 を直定規、(M1 − M2) / 2 を案内面とします。";
            break;
        case CompareKind::Repeat:
            break;
    }
    return t;
}

std::vector<std::string> PointTableTitles(const Comparison& cmp) {
    // Seven fixed titles, one for the position and one for each entry of kPointColumns, then those
    // of the separation and one per run, in the order in which PointCells fills a row.
    std::vector<std::string> t = {"位置 (mm)",     "平均 (um)",     "標準偏差 (um)", "範囲 (um)",
                                  "前進平均 (um)", "後退平均 (um)", "反転値 (um)"};
    for (const std::string& s : SeparatedTitles(cmp))
        t.push_back(s);
    for (std::size_t r = 0; r < cmp.runs.size(); ++r)
        t.push_back(FormatC("測定 %zu (um)", r + 1));
    return t;
}

std::vector<std::vector<std::string>> PointTableRows(const Comparison& cmp, std::size_t channel) {
    std::vector<std::vector<std::string>> rows;
    const ChannelComparison& ch = cmp.channels[channel];
    // A failed channel has no points to list, so its table is empty; the reason is shown by
    // SummaryRows instead.
    if (!ch.Evaluable())
        return rows;
    for (std::size_t k = 0; k < ch.x.size(); ++k)
        rows.push_back(PointCells(ch, k, Cell));
    return rows;
}

std::vector<std::string> SummaryTitles() {
    // The first title heads the label column; the method names follow in the order in which
    // SummaryRows fills its values.
    std::vector<std::string> t = {"真直度 (um)"};
    for (const char* m : kMethodNames)
        t.push_back(m);
    return t;
}

std::vector<std::vector<std::string>> SummaryRows(const Comparison& cmp, std::size_t channel) {
    std::vector<std::vector<std::string>> rows;
    const ChannelComparison& ch = cmp.channels[channel];
    if (!ch.Evaluable()) {
        // The reason takes the place of the statistics as a row with a single cell, so a reader of
        // these rows must not expect as many cells as there are titles.
        rows.push_back({ch.error});
        return rows;
    }
    // Builds a full row: the label, then one cell per method, left empty where the value does not
    // exist.
    auto add = [&rows](std::string label, const double(&v)[kMethodCount]) {
        std::vector<std::string> row = {std::move(label)};
        for (double x : v)
            row.push_back(Cell(x));
        rows.push_back(std::move(row));
    };
    auto addResult = [&add](std::string label, const ProfileResult& r) {
        double e[kMethodCount];
        for (std::size_t m = 0; m < kMethodCount; ++m)
            e[m] = r.methods[m].error;
        add(std::move(label), e);
    };
    // Results were stored in the order of the runs, so index r finds both the numbers here and the
    // name and direction in cmp.runs.
    for (std::size_t r = 0; r < ch.runResults.size(); ++r)
        addResult(RunLabelText(cmp, r), ch.runResults[r]);
    add("各測定の平均", ch.errorMean);
    add("各測定の標準偏差", ch.errorStd);
    addResult("平均プロファイル", ch.meanResult);
    for (const SeparatedProfile& s : ch.separated)
        addResult(s.name, s.result);
    // The level figures are sentences rather than numbers per method, so each becomes a row of one
    // cell, like the error row above.
    if (ch.level)
        for (std::string& line : LevelLines(*ch.level))
            rows.push_back({std::move(line)});
    return rows;
}

std::string CompareTsv(const Comparison& cmp, std::size_t channel) {
    const ChannelComparison& ch = cmp.channels[channel];
    // The first line names the channel and the kind, since the copied tables hold neither.
    std::string out = std::string(ch.info->name) + '\t' + CompareKindName(cmp.kind) + '\n';
    out += Tsv(SummaryTitles(), SummaryRows(cmp, channel));
    // For a failed channel the output ends after the summary, which already holds the reason;
    // otherwise a blank line parts the two tables.
    if (ch.Evaluable()) {
        out += '\n';
        out += Tsv(PointTableTitles(cmp), PointTableRows(cmp, channel));
    }
    return out;
}

std::string FormatCompareText(const Comparison& cmp) {
    std::string out = "繰り返し測定の比較: ";
    out += CompareKindName(cmp.kind);
    out += '\n';
    std::size_t backward = 0;
    // Adds each flag as 0 or 1, which counts the backward runs; the forward ones are the rest.
    // Three runs with one backward print as 3, 2 and 1.
    for (const RunLabel& r : cmp.runs)
        backward += r.backward;
    AppendFormatC(out, "測定: %zu (前進 %zu、後退 %zu)\n", cmp.runs.size(),
                  cmp.runs.size() - backward, backward);
    for (std::size_t r = 0; r < cmp.runs.size(); ++r)
        AppendFormatC(out, "  %2zu %s  %s\n", r + 1, Direction(cmp.runs[r].backward),
                      cmp.runs[r].name.c_str());
    AppendFormatC(out, "測定点数: %lld\n", static_cast<long long>(cmp.points));
    out += "ステップ長: " + Fixed4(cmp.stepMm) + " mm\n";
    out += "比較の規約: " + CompareConventionText(cmp.kind, cmp.swapRoles) + "\n";
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        const ChannelComparison& ch = cmp.channels[c];
        out += "\n== ";
        out += ch.info->name;
        out += " ==\n";
        if (!ch.Evaluable()) {
            out += ch.error + '\n';
            // Goes on with the next channel: in a reversal some channels cannot apply, and the
            // others still have results to show.
            continue;
        }
        // Angle readings are not heights, so the note tells the reader why the figures below are
        // nevertheless in um.
        if (ch.info->kind == ChannelKind::Angle)
            out += "(角度を高さ (um) に積分)\n";
        // Uses the label and number widths of AppendRow, so that the method names stand over their
        // columns.
        PadRight(out, "真直度 (um)", 36);
        for (const char* m : kMethodNames)
            PadLeft(out, m, 14);
        out += '\n';
        for (std::size_t r = 0; r < ch.runResults.size(); ++r)
            AppendRow(out, RunLabelText(cmp, r), ch.runResults[r]);
        AppendRow(out, "各測定の平均", ch.errorMean);
        AppendRow(out, "各測定の標準偏差", ch.errorStd);
        AppendRow(out, "平均プロファイル", ch.meanResult);
        for (const SeparatedProfile& s : ch.separated)
            AppendRow(out, s.name, s.result);
        if (ch.level)
            for (const std::string& line : LevelLines(*ch.level))
                out += line + '\n';
        out += '\n';
        const std::vector<std::string> titles = PointTableTitles(cmp);
        for (const std::string& t : titles)
            PadLeft(out, t, 16);
        out += '\n';
        for (std::size_t k = 0; k < ch.x.size(); ++k) {
            // An empty cell would vanish among the padding and make a row hard to read against its
            // headings, so a missing value is printed as "-".
            for (const std::string& cell : PointCells(ch, k, Cell))
                PadLeft(out, cell.empty() ? "-" : cell, 16);
            out += '\n';
        }
    }
    return out;
}

std::string FormatCompareCsv(const Comparison& cmp) {
    std::string out = "channel,x_mm";
    // The fixed columns take their names from the table that PointCells reads; the separation and
    // run names added below must follow the order of its remaining cells.
    for (const Column& c : kPointColumns) {
        out += ',';
        out += c.key;
    }
    switch (cmp.kind) {
        case CompareKind::LevelReversal:
            // Three names because a level reversal adds three cells to each row: the separated
            // heights, then slope and offset.
            out += ",heights_um,slope_sec,offset_sec";
            break;
        case CompareKind::StraightedgeReversal:
            // StraightedgeReversal stores the half sum first under the name of the part turned
            // over, so the two names swap together with the roles.
            out += cmp.swapRoles ? ",slideway_um,straightedge_um" : ",straightedge_um,slideway_um";
            break;
        case CompareKind::Repeat:
            break;
    }
    // Numbered from one in the order of cmp.runs. The file names do not appear in the CSV, so the
    // numbers refer to the order in which the files were given.
    for (std::size_t r = 0; r < cmp.runs.size(); ++r)
        AppendFormatC(out, ",run%zu_um", r + 1);
    out += '\n';
    for (const ChannelComparison& ch : cmp.channels) {
        // A failed channel leaves no row at all, so with no channel evaluated the output is just
        // the header.
        if (!ch.Evaluable())
            continue;
        for (std::size_t k = 0; k < ch.x.size(); ++k) {
            out += ch.info->name;
            // Each cell brings its own leading comma after the channel name, so missing values
            // leave adjacent commas and the column count stays constant.
            for (const std::string& cell : PointCells(ch, k, Cell))
                out += ',' + cell;
            out += '\n';
        }
    }
    return out;
}

std::string FormatCompareJson(const Comparison& cmp) {
    std::string out = "{\n  \"kind\": ";
    AppendJsonString(out, CompareKindKey(cmp.kind));
    // Written only where the choice has a meaning; Compare clears the flag for the other kinds.
    if (cmp.kind == CompareKind::StraightedgeReversal)
        out += std::string(",\n  \"swap_roles\": ") + (cmp.swapRoles ? "true" : "false");
    out += ",\n  \"points\": " + std::to_string(cmp.points);
    out += ",\n  \"step_mm\": " + JsonValue(cmp.stepMm);
    out += ",\n  \"convention\": ";
    AppendJsonString(out, CompareConventionText(cmp.kind, cmp.swapRoles));
    out += ",\n  \"runs\": [";
    for (std::size_t r = 0; r < cmp.runs.size(); ++r) {
        out += r ? ", {\"file\": " : "{\"file\": ";
        AppendJsonString(out, cmp.runs[r].name);
        out += ", \"direction\": ";
        AppendJsonString(out, DirectionKey(cmp.runs[r].backward));
        out += '}';
    }
    // Each channel gets an entry, failed or not, so a channel's place in the array does not depend
    // on the others.
    out += "],\n  \"channels\": [";
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        const ChannelComparison& ch = cmp.channels[c];
        out += c ? ",\n    {" : "\n    {";
        out += "\"name\": ";
        AppendJsonString(out, ch.info->name);
        out += ", \"unit\": ";
        AppendJsonString(out, ch.info->unit);
        // A failed channel's object ends here with name, unit and error; a reader has to look for
        // "error" before it expects any of the arrays.
        if (!ch.Evaluable()) {
            out += ", \"error\": ";
            AppendJsonString(out, ch.error);
            out += '}';
            continue;
        }
        out += ",\n     \"x_mm\": ";
        JsonArray(out, ch.x);
        // The same table as for the CSV gives keys and vectors, but here each statistic is one
        // array over all positions instead of a column of rows.
        for (const Column& col : kPointColumns) {
            out += ",\n     \"";
            out += col.key;
            out += "\": ";
            JsonArray(out, ch.*col.values);
        }
        out += ",\n     \"runs\": [";
        // profiles and runResults run in parallel with the top-level "runs" list, which holds the
        // file and direction of entry r.
        for (std::size_t r = 0; r < ch.profiles.size(); ++r) {
            out += r ? ",\n       {\"profile_um\": " : "\n       {\"profile_um\": ";
            JsonArray(out, ch.profiles[r]);
            out += ", \"error_um\": ";
            JsonErrors(out, ch.runResults[r]);
            out += '}';
        }
        out += "],\n     \"error_mean_um\": ";
        JsonErrors(out, ch.errorMean);
        out += ",\n     \"error_stddev_um\": ";
        JsonErrors(out, ch.errorStd);
        out += ",\n     \"mean_profile\": ";
        AppendMethodsJson(out, ch.meanResult, "       ");
        // A repeat comparison separates nothing, so the key is absent there rather than an empty
        // array.
        if (!ch.separated.empty()) {
            out += ",\n     \"separated\": [";
            for (std::size_t s = 0; s < ch.separated.size(); ++s) {
                const SeparatedProfile& sp = ch.separated[s];
                out += s ? ",\n       {\"key\": " : "\n       {\"key\": ";
                AppendJsonString(out, sp.key);
                out += ", \"name\": ";
                AppendJsonString(out, sp.name);
                out += ", \"profile_um\": ";
                JsonArray(out, sp.y);
                out += ", \"methods\": ";
                AppendMethodsJson(out, sp.result, "         ");
                out += '}';
            }
            out += ']';
        }
        // Present only after a level reversal. The slope and offset arrays are one entry per
        // reading and can be shorter than x_mm.
        if (ch.level) {
            const LevelResult& l = *ch.level;
            out += ",\n     \"level_reversal\": {\"slope_sec\": ";
            JsonArray(out, l.slopeSec);
            out += ", \"offset_sec\": ";
            JsonArray(out, l.offsetSec);
            out += ",\n       \"offset_mean_sec\": " + JsonValue(l.offsetMeanSec);
            out += ", \"offset_stddev_sec\": " + JsonValue(l.offsetStdSec);
            out += ", \"offset_range_sec\": " + JsonValue(l.offsetRangeSec);
            out += ", \"offset_um_per_m\": " + JsonValue(l.offsetUmPerM);
            out += ",\n       \"tilt_sec\": " + JsonValue(l.tiltSec);
            out += ", \"tilt_um_per_m\": " + JsonValue(l.tiltUmPerM);
            out += ", \"note\": ";
            AppendJsonString(out, kTextZeroOffsetNote);
            out += '}';
        }
        out += '}';
    }
    out += "\n  ]\n}\n";
    return out;
}

}  // namespace lvm5::eval
