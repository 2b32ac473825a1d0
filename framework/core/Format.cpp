/*
 * Formats and parses numbers the same way whatever locale the program runs in. The printf-style
 * functions all end in AppendV, which puts the calling thread into the "C" locale while it
 * formats; AtoiC needs no locale, as it compares characters itself.
 */
#include "Format.h"

#include <locale.h>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>

namespace lvm5 {
namespace {

locale_t ClassicLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches this thread to the classic locale for the lifetime of the guard.
class ClassicScope {
  public:
    ClassicScope() : m_previous(uselocale(ClassicLocale())) {}
    ~ClassicScope() { uselocale(m_previous); }
    ClassicScope(const ClassicScope&) = delete;
    ClassicScope& operator=(const ClassicScope&) = delete;

  private:
    locale_t m_previous;
};

void AppendV(std::string& out, const char* fmt, va_list args) {
    ClassicScope scope;
    char small[128];
    va_list copy;
    // The first pass uses up its va_list, and a long result needs a second pass from args.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    const size_t start = out.size();
    // One extra character makes room for the terminating null, which the last resize cuts off: 200
    // characters appended to an empty string need 201.
    out.resize(start + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, fmt, args);
    out.resize(start + static_cast<size_t>(n));
}

}  // namespace

std::string VFormatC(const char* fmt, va_list args) {
    std::string out;
    AppendV(out, fmt, args);
    return out;
}

std::string FormatC(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = VFormatC(fmt, args);
    va_end(args);
    return out;
}

void AppendFormatC(std::string& out, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    AppendV(out, fmt, args);
    va_end(args);
}

int AtoiC(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Growth stops once the value is past the int range, so a long run of digits cannot
        // overflow: "99999999999" stops at 9999999999 and returns INT_MAX.
        if (value < static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace lvm5
