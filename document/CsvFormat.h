#pragma once
// The fast formatting of the CSV report's numbers: printf's digits for the
// values a measurement holds, composed in 64-bit words and SSE2 lanes. PutRow
// is the report's one entry; the rest serve its header and the tests.
#include <string>

namespace lvm5::csv {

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

}  // namespace lvm5::csv
