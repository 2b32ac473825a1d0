#pragma once
// The CSV report of a measurement: code page 932, CR LF line ends, ten header
// lines and one row per point. Fields are not quoted.
#include <string>

#include "Archive.h"

class CLvm5Doc;

namespace lvm5::csv {

// The ten header lines, in UTF-8 (converted when written).
std::string HeaderUtf8(const CLvm5Doc& doc);

// One row "%.0f,%8.2f,%8.2f,%8.2f,%8.2f" CR LF, floats widened to double.
void AppendRow(std::string& out, float times, float horz, float vert, float yaw, float pitch);
// The same row written at p, which has room for kMaxRowBytes; returns its end.
char* PutRow(char* p, float times, float horz, float vert, float yaw, float pitch);

// printf's "%*.*f" of one value (classic locale), appended: exact digits,
// right-aligned in width, "nan"/"-nan"/"inf"/"-inf" as glibc prints them.
void AppendFixed(std::string& out, double value, int precision, int width);

// The same for a float widened to double, without the general conversion
// for the values a measurement holds.
void AppendFixedFloat(std::string& out, float value, int precision, int width);
// The same written at p (precision 0 or 2, width below 32), which has room
// for kMaxFixedFloatBytes (bytes past the returned end may be written too).
char* PutFixedFloat(char* p, float value, int precision, int width);

// FLT_MAX at precision 2 has 42 characters, with its sign 43.
constexpr int kMaxFixedFloatBytes = 64;
constexpr int kMaxRowBytes = 5 * (kMaxFixedFloatBytes + 1) + 2;

// The date line's value: "%y/%m/%d" of the local date, empty without one.
std::string DateText(const CLvm5Doc& doc);

}  // namespace lvm5::csv

// The message for a report that could not be written (caption "WARNING").
std::string CsvWriteErrorText(CFileException::Cause cause, int osError, const std::string& path);
