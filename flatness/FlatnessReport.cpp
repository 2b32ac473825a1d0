/*
 * Writes an evaluated job as JSON, CSV or Japanese text, each built up in one string and returned.
 * FormatJson sends its values through JsonWriter, which keeps track of the commas, and helpers
 * write the shapes that recur: planes, heights and residuals. What appears depends on which
 * optional parts of the Result are set, not on the job's method: moody and adjusted bring the
 * Union Jack sections, grid the cells and nodes. Residuals and adjusted heights carry no line
 * names of their own, so they must be in the order of Result::heights.
 */
#include "FlatnessReport.h"

#include "Evaluation.h"
#include "Format.h"
#include "Report.h"

namespace lvm5::flat {

using eval::AppendJsonString;
using eval::Fixed4;
using eval::ShortestNumber;

namespace {

// Writes JSON in order, with the commas between values.
class JsonWriter {
  public:
    // The text so far. Writing to it directly bypasses the comma state, which only suits text
    // after the last bracket.
    std::string out;

    // Clears the flag after the colon, so that the value which follows gets no comma of its own.
    void Key(const char* key) {
        Separate();
        AppendJsonString(out, key);
        out += ": ";
        m_comma = false;
    }
    // A line break before the next key or value (after its comma).
    void Newline(const char* indent) {
        // The comma goes before the line break, and clearing the flag keeps Separate from writing
        // a second one after it.
        if (m_comma)
            out += ',';
        out += '\n';
        out += indent;
        m_comma = false;
    }
    void Number(double v) { Value(ShortestNumber(v)); }
    void Int(long long v) { Value(std::to_string(v)); }
    void Bool(bool v) { Value(v ? "true" : "false"); }
    void Null() { Value("null"); }
    void String(std::string_view s) {
        Separate();
        AppendJsonString(out, s);
        m_comma = true;
    }
    // The flag carries the commas through the loop: 1, 2, 3 becomes [1, 2, 3], and an empty vector
    // becomes [].
    void Numbers(const std::vector<double>& v) {
        Begin('[');
        for (double x : v)
            Number(x);
        End(']');
    }
    // Nothing precedes the first element inside a bracket, so the flag is cleared. The caller must
    // pair each Begin with the matching End; nothing checks the nesting.
    void Begin(char bracket) {
        Separate();
        out += bracket;
        m_comma = false;
    }
    // A closed object or array counts as a finished value, so whatever follows it at the outer
    // level is set off by a comma.
    void End(char bracket) {
        out += bracket;
        m_comma = true;
    }

  private:
    // Takes text that is already valid JSON, such as a number, true or null, and writes it
    // unquoted; strings must go through String to be escaped.
    void Value(std::string_view text) {
        Separate();
        out += text;
        m_comma = true;
    }
    void Separate() {
        if (m_comma)
            out += ", ";
        m_comma = false;
    }
    // True when a value has just been finished at the current level, so that the next key or value
    // needs a comma first.
    bool m_comma = false;
};

// The slopes are held in um per mm, as x and y are in mm and z in um; times 1000 they are um per
// m, so 0.002 is written as 2. The offset c is already in um.
void PlaneJson(JsonWriter& w, const PlaneFit& f) {
    w.Begin('{');
    w.Key("a_um_per_m");
    w.Number(f.plane.a * 1000);
    w.Key("b_um_per_m");
    w.Number(f.plane.b * 1000);
    w.Key("c_um");
    w.Number(f.plane.c);
    w.End('}');
}

// Given z, its heights replace those of the lines while names and coordinates stay. It then needs
// one entry per line, in the same order and with as many stations.
void HeightsJson(JsonWriter& w, const std::vector<LineHeights>& lines,
                 const std::vector<std::vector<double>>* z = nullptr) {
    w.Begin('[');
    for (std::size_t l = 0; l < lines.size(); ++l) {
        w.Newline("    ");
        w.Begin('{');
        w.Key("line");
        w.String(lines[l].line);
        w.Key("x_mm");
        w.Numbers(lines[l].x);
        w.Key("y_mm");
        w.Numbers(lines[l].y);
        w.Key("z_um");
        w.Numbers(z ? (*z)[l] : lines[l].z);
        w.End('}');
    }
    w.End(']');
}

// The loop runs over the residuals and takes the names from lines, which must therefore be at
// least as long and in the same order.
void ResidualsJson(JsonWriter& w, const std::vector<LineHeights>& lines,
                   const std::vector<std::vector<double>>& residuals) {
    w.Begin('[');
    for (std::size_t l = 0; l < residuals.size(); ++l) {
        w.Begin('{');
        w.Key("line");
        w.String(lines[l].line);
        w.Key("um");
        w.Numbers(residuals[l]);
        w.End('}');
    }
    w.End(']');
}

std::string Signed3(double v) {
    std::string s = FormatC("%.3f", v);
    if (s == "-0.000")
        s.erase(0, 1);
    return s;
}

// "+ 1.250" or "- 1.250", for the terms after the first.
std::string Term(double v) {
    const std::string s = Signed3(v);
    return s[0] == '-' ? "- " + s.substr(1) : "+ " + s;
}

}  // namespace

std::string FormatJson(const Job& job, const Result& r, std::string_view file) {
    JsonWriter w;
    w.Begin('{');
    // Puts each top-level key on a line of its own; keys inside nested objects use w.Key and stay
    // on their parent's line.
    auto key = [&](const char* k) {
        w.Newline("  ");
        w.Key(k);
    };
    key("file");
    w.String(file);
    key("method");
    w.String(MethodKey(job.method));
    key("channel");
    w.String(ChannelName(job.channel));
    key("invert_sign");
    w.Bool(job.invertSign);
    key("convention");
    w.String(r.convention);
    // An empty string means the job does not state the item; it is written as null so that the key
    // is present either way.
    for (auto [k, v] :
         {std::pair{"sample_name", &job.sampleName}, std::pair{"operator", &job.operatorName},
          std::pair{"measured_at", &job.measuredAt}}) {
        key(k);
        if (v->empty())
            w.Null();
        else
            w.String(*v);
    }
    key("stations");
    w.Int(static_cast<long long>(r.stations.size()));
    key("rectangle_mm");
    w.Numbers({r.lengthMm, r.widthMm});
    if (r.moody) {
        key("closure_um");
        w.Begin('{');
        w.Key("E-W");
        w.Number(r.moody->closureEW);
        w.Key("N-S");
        w.Number(r.moody->closureNS);
        w.End('}');
        key("closure_limit_um");
        w.Number(r.closureLimitUm);
        key("closure_exceeded");
        w.Bool(r.closureExceeded);
        // Both extremes have the same shape, so one loop writes them. The line is stored as an
        // index into kUnionJackLines, the station as its number along that line.
        for (auto [k, line, station] :
             {std::tuple{"lowest", r.moody->lowestLine, r.moody->lowestStation},
              std::tuple{"highest", r.moody->highestLine, r.moody->highestStation}}) {
            key(k);
            w.Begin('{');
            w.Key("line");
            w.String(kUnionJackLines[line]);
            w.Key("station");
            w.Int(station);
            w.End('}');
        }
    }
    if (r.grid) {
        key("cells_um");
        w.Begin('[');
        // One inner array per row of cells, from the south, each running from west to east.
        for (const auto& row : r.grid->cells)
            w.Numbers(row);
        w.End(']');
        key("suspect");
        // A grid result has this key in any case, null when no reading stands out, so a reader
        // need not test for its presence.
        if (r.grid->suspect) {
            w.Begin('{');
            w.Key("line");
            w.String(r.grid->suspect->line);
            w.Key("reading");
            w.Int(r.grid->suspect->reading);
            w.Key("um");
            w.Number(r.grid->suspect->um);
            w.End('}');
        } else {
            w.Null();
        }
        key("residuals");
        ResidualsJson(w, r.heights, r.grid->residuals);
    }
    key("flatness_um");
    w.Begin('{');
    if (r.moody) {
        w.Key("moody");
        w.Number(r.moody->flatness);
    }
    w.Key("least_squares");
    w.Number(r.leastSquares.flatness);
    w.Key("minimum_zone");
    w.Number(r.minimumZone.flatness);
    w.End('}');
    key("planes");
    w.Begin('{');
    w.Key("least_squares");
    PlaneJson(w, r.leastSquares);
    w.Key("minimum_zone");
    PlaneJson(w, r.minimumZone);
    w.End('}');
    // A grid is written as its nodes, each once. A Union Jack is written line by line, so a
    // station shared by several lines appears in each of them.
    if (r.grid) {
        key("nodes");
        w.Begin('[');
        for (const Point3& p : r.stations) {
            w.Begin('{');
            w.Key("x_mm");
            w.Number(p.x);
            w.Key("y_mm");
            w.Number(p.y);
            w.Key("z_um");
            w.Number(p.z);
            w.End('}');
        }
        w.End(']');
    } else {
        key("heights");
        HeightsJson(w, r.heights);
    }
    if (r.adjusted) {
        const AdjustedResult& a = *r.adjusted;
        key("adjusted");
        w.Begin('{');
        w.Key("reference");
        w.String(ReferenceKey(a.reference));
        w.Key("redundancy");
        w.Int(a.redundancy);
        w.Key("rms_residual_um");
        w.Number(a.rmsResidualUm);
        w.Key("largest_residual");
        w.Begin('{');
        w.Key("line");
        w.String(kUnionJackLines[a.largest.line]);
        w.Key("reading");
        w.Int(a.largest.reading);
        w.Key("um");
        w.Number(a.largest.um);
        w.End('}');
        w.Key("flatness_um");
        w.Begin('{');
        w.Key("least_squares");
        w.Number(a.leastSquares.flatness);
        w.Key("minimum_zone");
        w.Number(a.minimumZone.flatness);
        w.End('}');
        w.Key("residuals");
        // The adjusted result holds only numbers per line; names and, for the heights below, the x
        // and y positions come from r.heights.
        ResidualsJson(w, r.heights, a.residuals);
        // The same limit decides in FormatText whether the note is printed; keep the two alike.
        if (a.redundancy <= 2) {
            w.Key("note");
            w.String(kRedundancyNoteText);
        }
        w.Key("heights");
        HeightsJson(w, r.heights, &a.heights);
        w.End('}');
    }
    key("grade");
    if (r.grade) {
        const Grade& g = *r.grade;
        w.Begin('{');
        w.Key("diagonal_mm");
        w.Number(g.diagonalMm);
        w.Key("asme_b89_3_7");
        // Null inside a grade means the plate meets none of that standard's grades; a null for the
        // whole grade means that no grading was made.
        if (g.asme)
            w.String(*g.asme);
        else
            w.Null();
        w.Key("iso_8512_2");
        if (g.iso)
            w.Int(*g.iso);
        else
            w.Null();
        w.Key("basis");
        w.String("formula");
        w.Key("tolerances_um");
        w.Begin('{');
        // Tolerances of both standards share one object: the three ASME grades under their names,
        // then the four ISO grades under "0" to "3".
        for (int k = 0; k < 3; ++k) {
            w.Key(kAsmeGrades[k]);
            w.Number(g.asmeToleranceUm[k]);
        }
        for (int k = 0; k < 4; ++k) {
            const std::string name = std::to_string(k);
            w.Key(name.c_str());
            w.Number(g.isoToleranceUm[k]);
        }
        w.End('}');
        w.End('}');
    } else {
        w.Null();
    }
    key("warnings");
    w.Begin('[');
    for (const std::string& s : r.warnings)
        w.String(s);
    w.End(']');
    // Written past the comma logic, since nothing follows the closing brace.
    w.out += "\n}\n";
    return w.out;
}

// Line names such as NE-SW or R0 hold no comma or quote, so they are written unquoted. Stations
// count from 0, and x and y must be at least as long as z.
std::string FormatCsv(const Result& r) {
    std::string out = "line,station,x_mm,y_mm,z_um\n";
    for (const LineHeights& l : r.heights)
        for (std::size_t k = 0; k < l.z.size(); ++k) {
            out += l.line;
            AppendFormatC(out, ",%zu,", k);
            out += Fixed4(l.x[k]) + ',' + Fixed4(l.y[k]) + ',' + Fixed4(l.z[k]) + '\n';
        }
    return out;
}

std::string FormatText(const Job& job, const Result& r, std::string_view file) {
    std::string out = "平面度測定\n";
    out += "ファイル: ";
    out += file;
    out += '\n';
    // Items the job does not state are left out here, where the JSON has null.
    if (!job.sampleName.empty())
        out += "サンプル名: " + job.sampleName + '\n';
    if (!job.operatorName.empty())
        out += "測定者: " + job.operatorName + '\n';
    if (!job.measuredAt.empty())
        out += "測定日時: " + job.measuredAt + '\n';
    out +=
        job.method == Method::Grid ? "測定方法: 格子\n" : "測定方法: ユニオンジャック (Moody 法)\n";
    out += "符号の規約: " + r.convention + '\n';
    AppendFormatC(out, "長方形: %.1f mm × %.1f mm, 測定点 %zu\n", r.lengthMm, r.widthMm,
                  r.stations.size());
    if (r.moody) {
        const MoodyResult& m = *r.moody;
        out += "閉合誤差: E-W " + Signed3(m.closureEW) + " um, N-S " + Signed3(m.closureNS) +
               " um (許容 " + FormatC("%g", r.closureLimitUm) + " um)\n";
        AppendFormatC(out, "最低点: %s 点 %d, 最高点: %s 点 %d\n", kUnionJackLines[m.lowestLine],
                      m.lowestStation, kUnionJackLines[m.highestLine], m.highestStation);
    }
    out += "\n平面度 (um)\n";
    if (r.moody)
        out += "  Moody 法の基準面:   " + Signed3(r.moody->flatness) + '\n';
    out += "  最小二乗平面:       " + Signed3(r.leastSquares.flatness) + '\n';
    out += "  最小領域法:         " + Signed3(r.minimumZone.flatness) + '\n';
    // The slopes are scaled to um per m, so x and y in the printed equation are in metres. With a
    // = 0.002, b = -0.0015 and c = 0.4 it reads z = 2.000 x - 1.500 y + 0.400; only the terms
    // after the first need Term's spaced sign.
    for (auto [name, f] : {std::pair{"最小二乗平面", &r.leastSquares},
                           std::pair{"最小領域法の中央面", &r.minimumZone}})
        out += std::string("  ") + name + ": z = " + Signed3(f->plane.a * 1000) + " x " +
               Term(f->plane.b * 1000) + " y " + Term(f->plane.c) + " (x, y: m; z: um)\n";
    if (r.adjusted) {
        const AdjustedResult& a = *r.adjusted;
        out += "\n最小二乗調整 (全 8 線, 基準: ";
        out += ReferenceName(a.reference);
        out += ")\n";
        AppendFormatC(out, "  冗長度: %d, 残差の二乗平均平方根: %s um\n", a.redundancy,
                      Signed3(a.rmsResidualUm).c_str());
        AppendFormatC(out, "  最大の残差: %s 読み値 %d: %s um\n", kUnionJackLines[a.largest.line],
                      a.largest.reading, Signed3(a.largest.um).c_str());
        out += "  平面度: 最小二乗平面 " + Signed3(a.leastSquares.flatness) + " um, 最小領域法 " +
               Signed3(a.minimumZone.flatness) + " um\n";
        if (a.redundancy <= 2)
            out += std::string("  ") + kRedundancyNoteText + '\n';
    }
    if (r.grid) {
        out += "\nセルの閉合誤差 (um, 南の行から, 各行は西から)\n";
        // The space here and the one before each number indent the row by two.
        for (const auto& row : r.grid->cells) {
            out += ' ';
            for (double m : row)
                out += ' ' + Signed3(m);
            out += '\n';
        }
        if (r.grid->suspect)
            AppendFormatC(out, "疑わしい読み値: %s 読み値 %d (%s um)\n",
                          r.grid->suspect->line.c_str(), r.grid->suspect->reading,
                          Signed3(r.grid->suspect->um).c_str());
    }
    out += "\n等級: ";
    if (r.grade) {
        const Grade& g = *r.grade;
        // The tests on asme and iso ask whether a grade was reached, not its value, so ISO grade 0
        // prints as a grade. The temporary string behind c_str() lives until the call has
        // returned. Only the tightest tolerance of each standard is shown; the JSON has them all.
        AppendFormatC(
            out, "対角線 %.1f mm; ASME B89.3.7 %s (AA %.2f um); ISO 8512-2 %s (0 級 %.1f um)\n",
            g.diagonalMm, g.asme ? g.asme->c_str() : "等級外", g.asmeToleranceUm[0],
            g.iso ? (std::to_string(*g.iso) + " 級").c_str() : "等級外", g.isoToleranceUm[0]);
        out += std::string("  ") + kGradeBasisText + '\n';
    } else {
        // Gives one reason only: an exceeded closure comes before a missing plate size when both
        // apply.
        out += r.closureExceeded ? "なし (閉合誤差が許容を超えています)\n"
                                 : "なし (定盤の寸法が指定されていません)\n";
    }
    if (!r.warnings.empty()) {
        out += "\n警告\n";
        for (const std::string& s : r.warnings)
            out += "  " + s + '\n';
    }
    out += "\n高さ (um, 線ごとに点 0 から)\n";
    // Prints heights alone, for both methods; the positions of the stations are in the CSV.
    for (std::size_t l = 0; l < r.heights.size(); ++l) {
        out += "  " + r.heights[l].line + ':';
        for (double z : r.heights[l].z)
            out += ' ' + Signed3(z);
        out += '\n';
    }
    return out;
}

}  // namespace lvm5::flat
