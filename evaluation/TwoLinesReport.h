#pragma once
// Squareness and parallelism written out: for a person (text, the dialog's
// figures) and for programs (JSON). Numbers by the C rules whatever the locale.
#include <string>
#include <utility>
#include <vector>

#include "TwoLines.h"

namespace lvm5::eval {

// The figures as label and value (4 decimals), in the order shown.
std::vector<std::pair<std::string, std::string>> TwoLineFigures(const TwoLineResult& r);
// Which way the axes stand, in words ("90° より大きい"...), for the squareness.
std::string SquarenessSense(double squarenessSec);

// files: the two files as given to the evaluation.
std::string FormatTwoLinesText(const TwoLineResult& r, const std::string& file1,
                               const std::string& file2);
// One object with the keys of its kind; numbers in shortest round-trip form.
std::string FormatTwoLinesJson(const TwoLineResult& r);
// The figures, one "label<TAB>value" line each, after the kind, the lines'
// files, the channel and the reference line.
std::string TwoLinesTsv(const TwoLineResult& r, const std::string& file1, const std::string& file2);

}  // namespace lvm5::eval
