#pragma once
// The evaluation of a flatness job written out: for a person (Japanese
// text) and for programs (CSV, JSON). Numbers by the C rules whatever the
// locale.
#include <string>
#include <string_view>

#include "Flatness.h"

namespace lvm5::flat {

std::string FormatText(const Job& job, const Result& r, std::string_view file);
// line,station,x_mm,y_mm,z_um: one row per station of every line, 4
// decimals, LF line ends.
std::string FormatCsv(const Result& r);
// One object; numbers in shortest round-trip form.
std::string FormatJson(const Job& job, const Result& r, std::string_view file);

}  // namespace lvm5::flat
