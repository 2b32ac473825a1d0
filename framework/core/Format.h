#pragma once
// Number formatting and parsing by the classic "C" rules. Qt sets the user's
// locale at start-up, so the C library's own printf would write "5,50" under
// de_DE; every number the program shows or writes goes through here.
#include <cstdarg>
#include <string>

namespace lvm5 {

std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* fmt, va_list args);

// Appends to an existing string (no temporary) for hot loops.
void AppendFormatC(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// atoi of the classic locale: blanks, optional sign, digits; 0 when no digits.
int AtoiC(const char* text);

}  // namespace lvm5
