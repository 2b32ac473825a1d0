#pragma once
// The evaluation of a flatness job as rows of label and value, the readings
// of a line as rows: what the window's tables show, the report prints and
// "表をコピー" puts on the clipboard as tab-separated text.
#include <string>
#include <vector>

#include "Flatness.h"

namespace lvm5::flat {

using Rows = std::vector<std::vector<std::string>>;

// Method, channel and reference, closures, the three flatness values and
// their planes, the grade, the adjustment's figures and the warnings; a row
// saying why when the job cannot be evaluated.
Rows ResultRows(const Job& job, const Result& r);
// The same in two parts: the figures (closures, flatness, planes, grade),
// then the notes (the adjustment, the warnings and the sign convention).
Rows FigureRows(const Job& job, const Result& r);
Rows NoteRows(const Result& r);
// The adjustment alone (Union Jack): reference, redundancy, residuals, the
// adjusted flatness values; empty without an adjustment.
Rows AdjustedRows(const Result& r);

// One row per reading: its number, the reading (sec), its height step (um)
// and the station height after it (um, integrated from 0).
std::vector<std::string> ReadingTitles();
Rows ReadingRows(const Job& job, const Line& line);

// Rows as tab-separated lines, titles first when given.
std::string ToTsv(const std::vector<std::string>& titles, const Rows& rows);

// A reading as the dialogs store it (a float), back to the decimal it stands
// for: its 6 significant digits (5.2, not 5.199999809).
double ReadingFromFloat(float value);

}  // namespace lvm5::flat
