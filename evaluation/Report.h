#pragma once
// The evaluation written out: for a person (text, and the dialog's table), and
// for programs (CSV, JSON). Numbers by the C rules whatever the locale.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Evaluation.h"
#include "Lv5Record.h"

namespace lvm5::eval {

enum class Format { Text, Csv, Json };
// "text", "csv", "json"; false for anything else.
bool ParseFormat(std::string_view name, Format& format);

// The convention in words: the full band, deviations along y, the positions
// and the integration of the angle channels.
extern const char* const kConventionText;

// What the written evaluation says of the measurement beside the numbers:
// its name and date, its record, and the verdicts that a caller judged.
struct Annotations {
    std::string sampleName;
    std::optional<std::time_t> measured;
    std::optional<Lv5Record> record;
    // Per channel and line: "pass", "fail", or empty for none.
    std::string verdicts[kChannelCount][kMethodCount];
    // Per channel: a JSON member list to add to its object (", \"local\": ..."),
    // and text lines on its verdict for a person.
    std::string channelJson[kChannelCount];
    std::string channelText[kChannelCount];
};

// The date in local time by a strftime format; empty when it cannot be had.
std::string LocalTimeText(std::time_t t, const char* format);
// The date as RFC 3339 in local time with its offset
// ("2026-12-21T14:05:09+09:00"); empty when it cannot be stated (a year
// outside 0000 to 9999).
std::string Rfc3339Local(std::time_t t);

// A table for a person, in Japanese, numbers with 4 decimals.
std::string FormatText(const Evaluation& ev, std::string_view file,
                       const Annotations* notes = nullptr);
// Header and one row per channel and method, numbers with 4 decimals; a
// channel that is not evaluable has its rows' numbers empty. LF line ends.
std::string FormatCsv(const Evaluation& ev);
// One object; numbers in shortest round-trip form.
std::string FormatJson(const Evaluation& ev, std::string_view file,
                       const Annotations* notes = nullptr);
// s as a JSON string, quotes included, appended to out.
void AppendJsonString(std::string& out, std::string_view s);

// The dialog's table: column titles, then one row per channel and method; a
// channel that is not evaluable has one row with the reason after its name.
std::vector<std::string> TableTitles();
std::vector<std::vector<std::string>> TableRows(const Evaluation& ev);
// Titles and rows, tab-separated, LF line ends (for the clipboard).
std::string TableTsv(const Evaluation& ev);

// v with 4 decimals ("-0.0000" written as "0.0000").
std::string Fixed4(double v);

// ---- pieces the other reports share
// Display columns of UTF-8 text in a terminal: ASCII one, the rest two.
std::size_t DisplayWidth(std::string_view s);
// s padded with blanks to width display columns, after it or before it.
void PadRight(std::string& out, std::string_view s, std::size_t width);
void PadLeft(std::string& out, std::string_view s, std::size_t width);
// The shortest round-trip form; null for what is not finite.
std::string JsonValue(double v);
// {"end_point": {"error_um": ..., ...}, ...}, each method on a line of its
// own after indent; with verdicts, each method's "verdict" (null when empty).
void AppendMethodsJson(std::string& out, const ProfileResult& result, std::string_view indent,
                       const std::string (*verdicts)[kMethodCount] = nullptr);
// Titles and rows, tab-separated, LF line ends.
std::string Tsv(const std::vector<std::string>& titles,
                const std::vector<std::vector<std::string>>& rows);

}  // namespace lvm5::eval
