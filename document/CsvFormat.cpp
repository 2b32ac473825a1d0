#include "CsvFormat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Format.h"

namespace lvm5::csv {

void AppendFixed(std::string& out, double value, int precision, int width) {
    char buf[400];
    char* end;
    if (std::isnan(value)) {
        end = std::signbit(value) ? std::char_traits<char>::copy(buf, "-nan", 4) + 4
                                  : std::char_traits<char>::copy(buf, "nan", 3) + 3;
    } else if (std::isinf(value)) {
        end = value < 0 ? std::char_traits<char>::copy(buf, "-inf", 4) + 4
                        : std::char_traits<char>::copy(buf, "inf", 3) + 3;
    } else {
        const auto r =
            std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
        if (r.ec != std::errc()) {  // longer than any double at the precisions used here
            out += FormatC("%*.*f", width, precision, value);
            return;
        }
        end = r.ptr;
    }
    const auto len = static_cast<int>(end - buf);
    if (len < width)
        out.append(static_cast<std::size_t>(width - len), ' ');
    out.append(buf, static_cast<std::size_t>(len));
}

namespace {

// printf's "%.*f" of the values a report can hold, straight into the buffer:
// ScaledMagnitude gives the digits as one integer, exactly; a "%8.2f" whose
// text fits eight bytes is composed in one 64-bit word, a "%.0f" from digit
// pairs. Anything else (NaN, infinity, huge values, other formats) takes the
// general conversion.

// |value| times 10^precision (0 or 2), rounded to the nearest integer, ties
// to even: the digits printf gives for the exact value. Integer arithmetic on
// the float's own mantissa and exponent, value = m * 2^-shift with m < 2^31
// after the scaling; none for NaN and infinity and when the product might not
// fit in 64 bits.
[[gnu::always_inline]] inline std::optional<std::uint64_t> ScaledMagnitude(float value,
                                                                           int precision) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const unsigned biased = (bits >> 23) & 0xFF;
    if (biased == 0xFF)
        return std::nullopt;
    std::uint64_t m = bits & 0x7FFFFF;
    int shift = 149;  // subnormal: no implicit bit
    if (biased != 0) {
        m |= 0x800000;
        shift = 150 - static_cast<int>(biased);
    }
    if (precision)
        m *= 100;
    if (shift <= 0)
        return shift < -32 ? std::nullopt : std::optional<std::uint64_t>(m << -shift);
    shift = std::min(shift, 63);  // beyond 2^31 the half exceeds m: rounds to 0
    const std::uint64_t q = m >> shift;
    const std::uint64_t rest = m & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // Up when past the half, or at it with an odd q.
    return q + ((rest + (q & 1)) > half);
}

// The eight decimal digits of n < 10^8 as byte values 0..9, the first digit
// in the lowest byte (first in memory on this little-endian machine).
// Quotients by 100 and 10 by multiply and shift, exact for these ranges
// (n < 10^4 and n < 10^2 per lane), four or two lanes at once.
[[gnu::always_inline]] inline std::uint64_t EightDigits(std::uint32_t n) {
    std::uint64_t x = (n / 10000) | (std::uint64_t{n % 10000} << 32);
    const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000'007F'0000'007F;
    x = hundreds | ((x - hundreds * 100) << 16);
    const std::uint64_t tens = ((x * 103) >> 10) & 0x000F'000F'000F'000F;
    return tens | ((x - tens * 10) << 8);
}

constexpr std::uint64_t kAsciiZeros = 0x3030'3030'3030'3030;
constexpr std::uint64_t kSpaces = 0x2020'2020'2020'2020;

// "%.2f" of q / 100 right-aligned in eight bytes, the sign before its first
// digit; none when it does not fit. Returns the word and the text's length.
struct Word {
    std::uint64_t bytes;
    int length;
};
[[gnu::always_inline]] inline std::optional<Word> EightByteText(std::uint64_t q, bool negative) {
    if (q >= (negative ? 1'000'000 : 10'000'000))
        return std::nullopt;
    const std::uint64_t digits = EightDigits(static_cast<std::uint32_t>(q));
    // The integer digits one byte towards the start, then the point.
    const std::uint64_t ascii = digits | kAsciiZeros;
    std::uint64_t text = ((ascii >> 8) & 0x0000'00FF'FFFF'FFFF) | (std::uint64_t{'.'} << 40) |
                         (ascii & 0xFFFF'0000'0000'0000);
    // Leading zeros of the first four integer digits are blanks. Without
    // branches: the values' signs and lengths follow no pattern.
    const std::uint64_t leading = (digits >> 8) & 0xFFFF'FFFF;
    const int zeros = std::countr_zero(leading | (std::uint64_t{1} << 32)) / 8;
    const std::uint64_t blank = (std::uint64_t{1} << (8 * zeros)) - 1;
    text = (text & ~blank) | (kSpaces & blank);
    // The blank before the first digit becomes '-' (a negative has one).
    text += ((std::uint64_t{negative} * ('-' - ' ')) << (8 * zeros)) >> 8;
    return Word{text, 8 - zeros + int(negative)};
}

// The general conversion, for values beyond the word.
[[gnu::noinline]] char* PutFixedGeneral(char* p, double value, int precision, int width) {
    std::string s;
    AppendFixed(s, value, precision, width);
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// "%.0f", digits two at a time from a table. The times of consecutive rows
// have the same number of digits, so branching on it costs less here than
// the blanking of EightByteText.
[[gnu::always_inline]] inline char* PutWhole(char* p, float value) {
    const auto q = ScaledMagnitude(value, 0);
    if (!q || *q >= 100'000'000)
        return PutFixedGeneral(p, value, 0, 0);
    if (std::signbit(value))
        *p++ = '-';
    auto n = static_cast<std::uint32_t>(*q);
    int length = 1;
    for (std::uint32_t bound = 10; length < 8 && n >= bound; bound *= 10)
        ++length;
    char* const end = p + length;
    char* d = end;
    while (n >= 100) {
        d -= 2;
        std::memcpy(d, kPairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10)
        std::memcpy(d - 2, kPairs + 2 * n, 2);
    else
        d[-1] = static_cast<char>('0' + n);
    return end;
}

// PutFixedFloat, inlined where the precision and width are constants.
[[gnu::always_inline]] inline char* PutFixed(char* p, float value, int precision, int width) {
    if (precision == 0 && width == 0)
        return PutWhole(p, value);
    if (std::endian::native == std::endian::little && precision == 2 && width <= 8) {
        if (const auto q = ScaledMagnitude(value, precision)) {
            if (const auto word = EightByteText(*q, std::signbit(value))) {
                // The field is the word's last max(length, width) bytes; one
                // eight-byte store (the bytes after the field are scratch).
                const int length = std::max(word->length, width);
                const std::uint64_t field = word->bytes >> (8 * (8 - length));
                std::memcpy(p, &field, sizeof field);
                return p + length;
            }
        }
    }
    return PutFixedGeneral(p, value, precision, width);
}

}  // namespace

char* PutFixedFloat(char* p, float value, int precision, int width) {
    return PutFixed(p, value, precision, width);
}

#if defined(__SSE2__)
namespace {

// A constant the compiler cannot see: it would otherwise turn each 16-bit
// multiply by 10, 100 or 10000 into shifts and adds, which cost more here
// (measured: 12 % of the row).
__m128i Opaque(__m128i v) {
    asm("" : "+x"(v));
    return v;
}

// The four readings of a row as ",%8.2f" each, at once in the lanes of SSE2
// registers, the same steps as ScaledMagnitude, EightDigits and EightByteText.
// False, with nothing written, unless every text fits its eight bytes.
bool PutReadings(char* p, float horz, float vert, float yaw, float pitch) {
    const __m128i bits = _mm_castps_si128(_mm_setr_ps(horz, vert, yaw, pitch));
    const __m128i negative = _mm_srai_epi32(bits, 31);  // all ones in a negative lane
    const __m128 magnitude = _mm_castsi128_ps(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF)));
    // |value| * 100 is exact in a double (24 + 5 significant bits), and the
    // conversion rounds it to the nearest integer, ties to even, in the
    // rounding mode printf also follows. NaN and products of 2^31 or more
    // give INT_MIN, which the limit check refuses.
    const __m128d hundred = _mm_set1_pd(100.0);
    const __m128i q = _mm_unpacklo_epi64(
        _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(magnitude), hundred)),
        _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(magnitude, magnitude)), hundred)));
    const __m128i limit = _mm_sub_epi32(_mm_set1_epi32(10'000'000),
                                        _mm_and_si128(negative, _mm_set1_epi32(9'000'000)));
    const __m128i fits =
        _mm_and_si128(_mm_cmpgt_epi32(q, _mm_set1_epi32(-1)), _mm_cmplt_epi32(q, limit));
    if (_mm_movemask_epi8(fits) != 0xFFFF)
        return false;

    // q = hi * 10^4 + lo, as the two 16-bit halves of each lane, hi first:
    // hi by multiplying with ceil(2^45 / 10^4), lo in 16-bit arithmetic.
    const __m128i magic = _mm_set1_epi32(static_cast<int>(0xD1B71759u));
    const __m128i hiEven = _mm_srli_epi64(_mm_mul_epu32(q, magic), 45);
    const __m128i hiOdd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(q, 32), magic), 45);
    const __m128i hi = _mm_or_si128(hiEven, _mm_slli_epi64(hiOdd, 32));
    const __m128i lo = _mm_sub_epi16(q, _mm_mullo_epi16(hi, Opaque(_mm_set1_epi32(10000))));
    const __m128i groups = _mm_or_si128(hi, _mm_slli_epi32(lo, 16));
    // Each group as two pairs of digits, y / 100 = (y * 10486) >> 20; then
    // the pairs of two readings in digit order in each register.
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(groups, _mm_set1_epi16(10486)), 4);
    const __m128i rest =
        _mm_sub_epi16(groups, _mm_mullo_epi16(hundreds, Opaque(_mm_set1_epi16(100))));
    const __m128i negative64[2] = {_mm_unpacklo_epi32(negative, negative),
                                   _mm_unpackhi_epi32(negative, negative)};
    const __m128i pairs[2] = {_mm_unpacklo_epi16(hundreds, rest),
                              _mm_unpackhi_epi16(hundreds, rest)};
    const auto every = [](std::uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); };
    for (int half = 0; half < 2; ++half) {
        // Each pair as its tens and ones bytes, x / 10 = (x * 6554) >> 16:
        // the eight digits of each reading, the first in the lowest byte.
        const __m128i tens = _mm_mulhi_epu16(pairs[half], _mm_set1_epi16(6554));
        const __m128i ones =
            _mm_sub_epi16(pairs[half], _mm_mullo_epi16(tens, Opaque(_mm_set1_epi16(10))));
        const __m128i ascii =
            _mm_or_si128(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)), _mm_set1_epi8('0'));
        __m128i text =
            _mm_or_si128(_mm_and_si128(_mm_srli_epi64(ascii, 8), every(0x0000'00FF'FFFF'FFFF)),
                         _mm_or_si128(_mm_and_si128(ascii, every(0xFFFF'0000'0000'0000)),
                                      every(std::uint64_t{'.'} << 40)));
        // Leading zeros among the first four bytes become blanks, and the
        // last blank of a negative its '-'.
        __m128i zeros = _mm_and_si128(_mm_cmpeq_epi8(text, _mm_set1_epi8('0')), every(0xFFFF'FFFF));
        zeros = _mm_and_si128(zeros, _mm_or_si128(_mm_slli_epi64(zeros, 8), every(0xFF)));
        zeros = _mm_and_si128(zeros, _mm_or_si128(_mm_slli_epi64(zeros, 16), every(0xFFFF)));
        text = _mm_xor_si128(text, _mm_and_si128(zeros, _mm_set1_epi8('0' ^ ' ')));
        const __m128i lastBlank = _mm_andnot_si128(_mm_srli_epi64(zeros, 8), zeros);
        text = _mm_xor_si128(text, _mm_and_si128(_mm_and_si128(lastBlank, negative64[half]),
                                                 _mm_set1_epi8(' ' ^ '-')));
        char* const at = p + 18 * half;
        at[0] = ',';
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 1), text);
        at[9] = ',';
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 10), _mm_unpackhi_epi64(text, text));
    }
    return true;
}

}  // namespace
#endif

char* PutRow(char* p, float times, float horz, float vert, float yaw, float pitch) {
    p = PutWhole(p, times);
#if defined(__SSE2__)
    if (PutReadings(p, horz, vert, yaw, pitch)) {
        p += 4 * 9;
    } else
#endif
    {
        for (float v : {horz, vert, yaw, pitch}) {
            *p++ = ',';
            p = PutFixed(p, v, 2, 8);
        }
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

void AppendFixedFloat(std::string& out, float value, int precision, int width) {
    char buf[kMaxFixedFloatBytes];
    out.append(buf, PutFixedFloat(buf, value, precision, width));
}

void AppendRow(std::string& out, float times, float horz, float vert, float yaw, float pitch) {
    char buf[kMaxRowBytes];
    out.append(buf, PutRow(buf, times, horz, vert, yaw, pitch));
}

}  // namespace lvm5::csv
