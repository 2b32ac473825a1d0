/*
 * Turns an Evaluation into a text report, CSV, JSON or table rows, each built up in a string and
 * returned. The three report forms take the numbers of a line from NumbersOf, whose order their
 * headings and keys must match. Text, CSV and table round to four decimals, while JSON keeps the
 * shortest digits that read back exactly. A channel that cannot be evaluated shows its reason in
 * place of numbers, except in the CSV, where its fields stay empty. The optional notes add file
 * data and verdicts to the text and JSON forms.
 */
#include "Report.h"

#include <cmath>
#include <ctime>

#include "Cp932.h"
#include "Format.h"

namespace lvm5::eval {

const char* const kConventionText =
    "真直度は基準直線からの偏差の最大値 (正) と最小値 (負) の大きさの和 (ISO 230-1 の全幅) です。"
    "偏差は読み値の方向 (y) に測ります。位置 x は k × ステップ長 L (mm) です。"
    "Yawing と Pitching は角度 (秒) を高さ (um) に積分します: h_0 = 0, "
    "h_(k+1) = h_k + 1000 L tan(θ_k) (L: mm)。n 個の読み値から x = 0, L, ..., n L の "
    "n + 1 点になります。";

namespace {

const char* KindKey(ChannelKind k) {
    return k == ChannelKind::Angle ? "angle" : "linear";
}

// The numbers of one line, in the order of the CSV columns.
struct Numbers {
    double v[6];
};

// This order is shared by the column titles in FormatText, the header line in FormatCsv and the
// keys in AppendMethodsJson. Changing it here alone would put numbers under the wrong names
// without any error.
Numbers NumbersOf(const LineResult& r) {
    return {{r.error, r.SlopeUmPerM(), r.SlopeSec(), r.line.intercept, r.maxAt, r.minAt}};
}

void JsonString(std::string& out, std::string_view s) {
    AppendJsonString(out, s);
}

std::string JsonNumber(const std::optional<double>& v) {
    return v ? ShortestNumber(*v) : std::string("null");
}

const char* const kRecordKeys[kRecordTextCount] = {"operator", "instrument", "object", "remarks"};
const char* const kRecordLabels[kRecordTextCount] = {"測定者", "測定器", "被測定物", "備考"};

std::string RecordJson(const Lv5Record& r) {
    std::string out = "{";
    for (std::size_t t = 0; t < kRecordTextCount; ++t) {
        JsonString(out, kRecordKeys[t]);
        out += ": ";
        JsonString(out, r.texts[t]);
        out += ", ";
    }
    out += "\"step_mm\": " + ShortestNumber(r.stepMm);
    out += ", \"reference\": ";
    // A method number outside the table falls back to index 2, "minimum_zone", which keeps the
    // lookup within bounds.
    JsonString(out, kMethodKeys[r.method < kMethodCount ? r.method : 2]);
    out += ", \"tolerances\": [";
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        const ChannelTolerance& tol = r.tolerances[c];
        out += c ? ", {\"channel\": " : "{\"channel\": ";
        JsonString(out, kChannels[c].name);
        out += ", \"tolerance_um\": " + JsonNumber(tol.toleranceUm);
        out += ", \"local_length_mm\": " + JsonNumber(tol.localLengthMm);
        out += ", \"local_tolerance_um\": " + JsonNumber(tol.localToleranceUm) + "}";
    }
    out += "]}";
    return out;
}

}  // namespace

// Display columns of UTF-8 text in a terminal: ASCII one, the rest two.
std::size_t DisplayWidth(std::string_view s) {
    std::size_t w = 0;
    // Steps from character to character by the length its first byte announces, so a character of
    // several bytes is counted once.
    for (std::size_t i = 0; i < s.size(); i += Utf8SequenceLength(static_cast<unsigned char>(s[i])))
        w += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : 2;
    return w;
}

void PadRight(std::string& out, std::string_view s, std::size_t width) {
    // Text that already fills the width is added uncut and gets no blank after it, so the next
    // column would follow directly.
    out += s;
    for (std::size_t w = DisplayWidth(s); w < width; ++w)
        out += ' ';
}

void PadLeft(std::string& out, std::string_view s, std::size_t width) {
    // Blanks are counted from display columns, not bytes: the title "傾き(秒)" has 11 bytes but 8
    // columns, so a width of 14 puts 6 blanks before it.
    for (std::size_t w = DisplayWidth(s); w < width; ++w)
        out += ' ';
    out += s;
}

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t len = Utf8SequenceLength(c);
        // Refuses a sequence cut short by the end of the text, and a byte of 0x80 or more that
        // starts no longer sequence. The loop below runs only while valid holds, so it never reads
        // past the end.
        bool valid = i + len <= s.size() && (c < 0x80 || len > 1);
        for (std::size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            out += "\\ufffd";  // a file name need not be UTF-8; the output must be
            // Moves on by one byte only, so that an intact character right after a broken lead
            // byte is still kept.
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            AppendFormatC(out, "\\u%04x", c);
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    out += '"';
}

std::string LocalTimeText(std::time_t t, const char* format) {
    std::tm local{};
    char buf[64];
    // strftime returns 0 when the result does not fit the buffer, so a text of 64 bytes or more
    // comes back empty, as does a time that cannot be converted.
    if (!localtime_r(&t, &local) || !std::strftime(buf, sizeof buf, format, &local))
        return {};
    return buf;
}

std::string Rfc3339Local(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    // RFC 3339 states the offset in whole minutes (a zone's old local mean
    // time has seconds): rounded, with the local time moved to match, so the
    // instant stays exact.
    const long offset = std::lround(static_cast<double>(local.tm_gmtoff) / 60.0);
    // For example, an offset of 33539 s rounds to 559 minutes, or 33540 s. The clock time is then
    // taken 1 s later and printed with +09:19, which names the same instant.
    if (offset * 60 != local.tm_gmtoff) {
        // localtime_r took t, so t lies within years an int counts: no overflow.
        const std::time_t shifted = t + static_cast<std::time_t>(offset * 60);
        if (!gmtime_r(&shifted, &local))
            return {};
    }
    // Four-digit years only.
    const long long year = static_cast<long long>(local.tm_year) + 1900;
    if (year < 0 || year > 9999)
        return {};
    // The sign is printed on its own, so hours and minutes are split from the magnitude: -210
    // minutes gives -03:30.
    const long mag = offset < 0 ? -offset : offset;
    return FormatC("%04lld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", year, local.tm_mon + 1,
                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                   mag / 60, mag % 60);
}

std::string JsonValue(double v) {
    // JSON has no notation for infinity or NaN, so such a value is written as null and the
    // document stays readable.
    return std::isfinite(v) ? ShortestNumber(v) : std::string("null");
}

void AppendMethodsJson(std::string& out, const ProfileResult& result, std::string_view indent,
                       const std::string (*verdicts)[kMethodCount]) {
    const char* keys[] = {"error_um",     "slope_um_per_m", "slope_sec",
                          "intercept_um", "max_at_mm",      "min_at_mm"};
    out += '{';
    for (std::size_t m = 0; m < kMethodCount; ++m) {
        out += m ? "," : "";
        out += '\n';
        out += indent;
        JsonString(out, kMethodKeys[m]);
        out += ": {";
        const Numbers n = NumbersOf(result.methods[m]);
        for (std::size_t k = 0; k < 6; ++k) {
            if (k)
                out += ", ";
            JsonString(out, keys[k]);
            out += ": " + JsonValue(n.v[k]);
        }
        // A null pointer leaves the verdict member out altogether, whereas an empty text keeps the
        // member and gives it the value null.
        if (verdicts) {
            const std::string& v = (*verdicts)[m];
            out += ", \"verdict\": ";
            if (v.empty())
                out += "null";
            else
                JsonString(out, v);
        }
        out += '}';
    }
    out += '}';
}

std::string Tsv(const std::vector<std::string>& titles,
                const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i)
                out += '\t';
            // Cells go in as they are, without quoting, so they must hold no tab or line break,
            // which would shift the columns or split the row.
            out += cells[i];
        }
        out += '\n';
    };
    line(titles);
    for (const auto& row : rows)
        line(row);
    return out;
}

// Names must match exactly, in lower case. On an unknown name format is left untouched, so a
// default set by the caller survives.
bool ParseFormat(std::string_view name, Format& format) {
    if (name == "text")
        format = Format::Text;
    else if (name == "csv")
        format = Format::Csv;
    else if (name == "json")
        format = Format::Json;
    else
        return false;
    return true;
}

std::string Fixed4(double v) {
    std::string s = FormatC("%.4f", v);
    // A small negative value such as -0.00003 rounds to "-0.0000"; the sign is dropped so that it
    // reads as plain zero. A value of -0.00006 gives "-0.0001" and keeps its sign.
    if (s == "-0.0000")
        s.erase(0, 1);
    return s;
}

std::string FormatText(const Evaluation& ev, std::string_view file, const Annotations* notes) {
    std::string out;
    out += "真直度評価\n";
    out += "ファイル: ";
    out += file;
    out += '\n';
    // Without a date the date line still appears with nothing after the colon, but without a
    // record its lines are left out entirely.
    if (notes) {
        out += "試料名: " + notes->sampleName + '\n';
        out += "測定日時: " +
               (notes->measured ? LocalTimeText(*notes->measured, "%Y-%m-%d %H:%M:%S") : "") + '\n';
        if (notes->record)
            for (std::size_t t = 0; t < kRecordTextCount; ++t)
                out += std::string(kRecordLabels[t]) + ": " + notes->record->texts[t] + '\n';
    }
    AppendFormatC(out, "測定点数: %lld\n", static_cast<long long>(ev.points));
    out += "ステップ長: " + Fixed4(ev.stepMm) + " mm\n";
    out += "評価の規約: ";
    out += kConventionText;
    out += "\n\n";
    const char* titles[] = {"真直度(um)", "傾き(um/m)",   "傾き(秒)",
                            "切片(um)",   "最大位置(mm)", "最小位置(mm)"};
    constexpr std::size_t kName = 12, kMethod = 12, kNumber = 14;
    PadRight(out, "チャンネル", kName);
    PadRight(out, "評価方法", kMethod);
    for (const char* t : titles)
        PadLeft(out, t, kNumber);
    out += '\n';
    for (const ChannelResult& ch : ev.channels) {
        // The reason takes the place of the method and number columns on a single line, where an
        // evaluated channel has one line per method.
        if (!ch.Evaluable()) {
            PadRight(out, ch.info->name, kName);
            out += ch.error;
            out += '\n';
            continue;
        }
        for (std::size_t m = 0; m < kMethodCount; ++m) {
            PadRight(out, ch.info->name, kName);
            PadRight(out, kMethodNames[m], kMethod);
            for (double v : NumbersOf(ch.result.methods[m]).v)
                PadLeft(out, Fixed4(v), kNumber);
            out += '\n';
        }
    }
    // The texts are joined without separators, so each must bring its own line ends. The heading
    // appears only if at least one channel has a text.
    if (notes) {
        std::string verdicts;
        for (const std::string& lines : notes->channelText)
            verdicts += lines;
        if (!verdicts.empty())
            out += "\n判定\n" + verdicts;
    }
    return out;
}

std::string FormatCsv(const Evaluation& ev) {
    std::string out =
        "channel,method,error_um,slope_um_per_m,slope_sec,intercept_um,max_at_mm,min_at_mm\n";
    for (const ChannelResult& ch : ev.channels) {
        for (std::size_t m = 0; m < kMethodCount; ++m) {
            out += ch.info->name;
            out += ',';
            out += kMethodKeys[m];
            if (ch.Evaluable()) {
                for (double v : NumbersOf(ch.result.methods[m]).v)
                    out += ',' + Fixed4(v);
            } else {
                // Six commas make six empty fields after channel and method, so the row keeps the
                // eight columns of the header and there is still one row per method.
                out += ",,,,,,";
            }
            out += '\n';
        }
    }
    return out;
}

std::string FormatJson(const Evaluation& ev, std::string_view file, const Annotations* notes) {
    std::string out = "{\n  \"file\": ";
    JsonString(out, file);
    // Without notes these members are missing from the output. With notes measured_at and record
    // are present in any case, as null when there is nothing to state.
    if (notes) {
        out += ",\n  \"sample_name\": ";
        JsonString(out, notes->sampleName);
        out += ",\n  \"measured_at\": ";
        const std::string measured = notes->measured ? Rfc3339Local(*notes->measured) : "";
        if (!measured.empty())
            JsonString(out, measured);
        else
            out += "null";  // none, or a date RFC 3339 cannot state
        out += ",\n  \"record\": " + (notes->record ? RecordJson(*notes->record) : "null");
    }
    out += ",\n  \"points\": " + std::to_string(ev.points);
    out += ",\n  \"step_mm\": " + ShortestNumber(ev.stepMm);
    out += ",\n  \"convention\": ";
    JsonString(out, kConventionText);
    out += ",\n  \"channels\": [";
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        const ChannelResult& ch = ev.channels[c];
        out += c ? ",\n    {" : "\n    {";
        out += "\"name\": ";
        JsonString(out, ch.info->name);
        out += ", \"unit\": ";
        JsonString(out, ch.info->unit);
        out += ", \"kind\": ";
        JsonString(out, KindKey(ch.info->kind));
        // Inserted as it stands in the middle of the object, so a text that is not empty must
        // start with a comma and hold complete, already escaped members.
        if (notes)
            out += notes->channelJson[c];
        // Such a channel has an "error" member instead of "methods", and its object has to be
        // closed here because the rest of the loop is skipped.
        if (!ch.Evaluable()) {
            out += ", \"error\": ";
            JsonString(out, ch.error);
            out += '}';
            continue;
        }
        out += ", \"methods\": ";
        // The verdicts are passed as a pointer to this channel's row, one text per method in the
        // same order as the results.
        AppendMethodsJson(out, ch.result, "      ", notes ? &notes->verdicts[c] : nullptr);
        out += '}';
    }
    out += "\n  ]\n}\n";
    return out;
}

std::vector<std::string> TableTitles() {
    return {"チャンネル", "評価方法",      "真直度 (um)",  "傾き (um/m)",
            "傾き (秒)",  "最大位置 (mm)", "最小位置 (mm)"};
}

// Rows follow TableTitles, which has no column for the intercept, unlike the reports above.
std::vector<std::vector<std::string>> TableRows(const Evaluation& ev) {
    std::vector<std::vector<std::string>> rows;
    for (const ChannelResult& ch : ev.channels) {
        if (!ch.Evaluable()) {
            // This row has only three cells, with the reason in the straightness column, so code
            // that shows the rows must go by their own length and not by the number of titles.
            rows.push_back({ch.info->name, "", ch.error});
            continue;
        }
        for (std::size_t m = 0; m < kMethodCount; ++m) {
            const LineResult& r = ch.result.methods[m];
            rows.push_back({ch.info->name, kMethodNames[m], Fixed4(r.error),
                            Fixed4(r.SlopeUmPerM()), Fixed4(r.SlopeSec()), Fixed4(r.maxAt),
                            Fixed4(r.minAt)});
        }
    }
    return rows;
}

std::string TableTsv(const Evaluation& ev) {
    return Tsv(TableTitles(), TableRows(ev));
}

}  // namespace lvm5::eval
