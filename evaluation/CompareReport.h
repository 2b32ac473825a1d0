#pragma once
// A comparison of runs written out: for a person (text, the dialog's tables)
// and for programs (CSV, JSON). Numbers by the C rules whatever the locale.
#include <string>
#include <vector>

#include "Comparison.h"

namespace lvm5::eval {

// The convention in words: station order, each run from its own end-point
// line, the statistics, and what the kind's separation means.
std::string CompareConventionText(CompareKind kind, bool swapRoles);
// What a level reversal's outputs say about the zero offset.
extern const char* const kTextZeroOffsetNote;

// For a person: the runs, then per channel the straightness of each run and
// of the mean, the separation of a reversal and the per-point table.
std::string FormatCompareText(const Comparison& cmp);
// The per-point table of every compared channel: a header, then one row per
// channel and point; values that do not exist (a backward mean without
// backward runs) are empty. LF line ends, 4 decimals.
std::string FormatCompareCsv(const Comparison& cmp);
// One object; numbers in shortest round-trip form, null where a value does
// not exist.
std::string FormatCompareJson(const Comparison& cmp);

// The dialog's tables for one channel, and both as tab-separated text.
std::vector<std::string> PointTableTitles(const Comparison& cmp);
std::vector<std::vector<std::string>> PointTableRows(const Comparison& cmp, std::size_t channel);
std::vector<std::string> SummaryTitles();
std::vector<std::vector<std::string>> SummaryRows(const Comparison& cmp, std::size_t channel);
std::string CompareTsv(const Comparison& cmp, std::size_t channel);

}  // namespace lvm5::eval
