/*
 * Turns a TwoLineResult into text, JSON or tab-separated rows. Text and rows are both built from
 * the label and value pairs of Heading and TwoLineFigures, so a figure added there appears in
 * both. The JSON is written straight from the result under its own keys and needs a separate
 * change. In each form r.kind decides whether the squareness or the parallelism figures appear.
 */
#include "TwoLinesReport.h"

#include "Report.h"

#include <algorithm>

namespace lvm5::eval {

namespace {

// "軸 1" / "線 1".
std::string LineLabel(TwoLineKind kind, int i) {
    return std::string(kind == TwoLineKind::Squareness ? "軸 " : "線 ") + std::to_string(i);
}

// Starts with a comma, so another member must already stand in the object. The key is written
// without escaping and has to be a plain literal.
void Member(std::string& out, const char* key, double v) {
    out += ",\n  \"";
    out += key;
    out += "\": " + JsonValue(v);
}

// The lines described: kind, files, channel, reference line.
std::vector<std::pair<std::string, std::string>> Heading(const TwoLineResult& r,
                                                         const std::string& file1,
                                                         const std::string& file2) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.push_back({"種類", TwoLineKindName(r.kind)});
    const std::string* files[2] = {&file1, &file2};
    for (int i = 0; i < 2; ++i)
        rows.push_back({LineLabel(r.kind, i + 1), *files[i] + " (ステップ長 " +
                                                      Fixed4(r.stepMm[i]) + " mm、長さ " +
                                                      Fixed4(r.lengthMm[i]) + " mm)"});
    rows.push_back({"チャンネル", kChannels[r.channel].name});
    rows.push_back({"基準直線", kMethodNames[static_cast<int>(r.method)]});
    return rows;
}

}  // namespace

std::string SquarenessSense(double squarenessSec) {
    // Tests the unrounded value, so 0.00001 is called greater than 90° although its figure prints
    // as 0.0000.
    if (squarenessSec > 0)
        return "両軸のなす角は 90° より大きい";
    if (squarenessSec < 0)
        return "両軸のなす角は 90° より小さい";
    return "両軸は直角";
}

std::vector<std::pair<std::string, std::string>> TwoLineFigures(const TwoLineResult& r) {
    std::vector<std::pair<std::string, std::string>> f = {
        {"θ1 (秒)", Fixed4(r.theta1Sec)},
        {"θ2 (秒)", Fixed4(r.theta2Sec)},
    };
    if (r.kind == TwoLineKind::Squareness) {
        f.push_back({"直角定規の誤差 e (秒)", Fixed4(r.squareErrorSec)});
        f.push_back({"直角度誤差 θ2 − θ1 + e (秒)", Fixed4(r.squarenessSec)});
        f.push_back({"向き", SquarenessSense(r.squarenessSec)});
    } else {
        f.push_back({"平行度 θ2 − θ1 (秒)", Fixed4(r.parallelismSec)});
        f.push_back({"平行度 (um/m)", Fixed4(r.parallelismUmPerM)});
        f.push_back({"共通の長さ (mm)", Fixed4(r.commonLengthMm)});
        f.push_back({"共通の長さでの偏差 (um)", Fixed4(r.deviationUm)});
    }
    return f;
}

std::string FormatTwoLinesText(const TwoLineResult& r, const std::string& file1,
                               const std::string& file2) {
    std::string out;
    const auto heading = Heading(r, file1, file2);
    const auto figures = TwoLineFigures(r);
    // Labels in one column, wide enough that none runs into its value.
    std::size_t width = 30;
    // Takes the widest label of both tables plus two columns of space: a label 34 wide gives 36,
    // while shorter ones leave the minimum of 30.
    for (const auto* rows : {&heading, &figures})
        for (const auto& row : *rows)
            width = std::max(width, DisplayWidth(row.first) + 2);
    for (const auto* rows : {&heading, &figures}) {
        for (const auto& [label, value] : *rows) {
            PadRight(out, label, width);
            out += value + '\n';
        }
        // Comparing addresses tells which table was just written, so the convention and a blank
        // line come once, between heading and figures.
        if (rows == &heading)
            out += std::string("規約: ") + TwoLineConvention(r.kind) + "\n\n";
    }
    return out;
}

// The first member is written by hand without a comma, and each later one brings its own. The file
// names and each line's step length are not part of the object.
std::string FormatTwoLinesJson(const TwoLineResult& r) {
    std::string out = "{\n  \"kind\": ";
    AppendJsonString(out, TwoLineKindKey(r.kind));
    out += ",\n  \"channel\": ";
    AppendJsonString(out, kChannels[r.channel].name);
    out += ",\n  \"method\": ";
    AppendJsonString(out, MethodArgument(r.method));
    out += ",\n  \"convention\": ";
    AppendJsonString(out, TwoLineConvention(r.kind));
    Member(out, "theta1_sec", r.theta1Sec);
    Member(out, "theta2_sec", r.theta2Sec);
    // Only the keys of the evaluated kind are present, so a reader should look at "kind" before
    // asking for the others.
    if (r.kind == TwoLineKind::Squareness) {
        Member(out, "square_error_sec", r.squareErrorSec);
        Member(out, "squareness_sec", r.squarenessSec);
    } else {
        Member(out, "parallelism_sec", r.parallelismSec);
        Member(out, "parallelism_um_per_m", r.parallelismUmPerM);
        Member(out, "deviation_um", r.deviationUm);
        Member(out, "length_mm", r.commonLengthMm);
    }
    out += "\n}\n";
    return out;
}

std::string TwoLinesTsv(const TwoLineResult& r, const std::string& file1,
                        const std::string& file2) {
    std::string out;
    auto heading = Heading(r, file1, file2);
    // Here the convention is an ordinary row, not a separate paragraph as in the text, which keeps
    // every line in the label, tab, value form.
    heading.push_back({"規約", TwoLineConvention(r.kind)});
    for (const auto& [label, value] : heading)
        out += label + '\t' + value + '\n';
    for (const auto& [label, value] : TwoLineFigures(r))
        out += label + '\t' + value + '\n';
    return out;
}

}  // namespace lvm5::eval
