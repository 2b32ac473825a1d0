#pragma once
// The evaluation written out: for a person (text, and the dialog's table), and
// for programs (CSV, JSON). Numbers by the C rules whatever the locale.
#include <string>
#include <string_view>
#include <vector>

#include "Evaluation.h"

namespace lvm5::eval {

enum class Format { Text, Csv, Json };
// "text", "csv", "json"; false for anything else.
bool ParseFormat(std::string_view name, Format& format);

// The convention in words: the full band, deviations along y, the positions
// and the integration of the angle channels.
extern const char* const kConventionText;

// A table for a person, in Japanese, numbers with 4 decimals.
std::string FormatText(const Evaluation& ev, std::string_view file);
// Header and one row per channel and method, numbers with 4 decimals; a
// channel that is not evaluable has its rows' numbers empty. LF line ends.
std::string FormatCsv(const Evaluation& ev);
// One object; numbers in shortest round-trip form.
std::string FormatJson(const Evaluation& ev, std::string_view file);

// The dialog's table: column titles, then one row per channel and method; a
// channel that is not evaluable has one row with the reason after its name.
std::vector<std::string> TableTitles();
std::vector<std::vector<std::string>> TableRows(const Evaluation& ev);
// Titles and rows, tab-separated, LF line ends (for the clipboard).
std::string TableTsv(const Evaluation& ev);

// v with 4 decimals ("-0.0000" written as "0.0000").
std::string Fixed4(double v);

}  // namespace lvm5::eval
