#include "CsvReport.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>

#include "Cp932.h"
#include "DocFile.h"
#include "Format.h"
#include "Lvm5Doc.h"

namespace lvm5::csv {
namespace {

constexpr const char* kRule = "------------------------------------------------------------";

// CP932 of a text the program holds; a character CP932 cannot hold (the
// conditions dialog refuses them, so only a damaged name) becomes '?'.
std::string ToCp932(const std::string& utf8) {
    if (auto bytes = cp932::FromUtf8(utf8))
        return *bytes;
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[pos]);
        std::size_t len = lead < 0x80             ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 1;
        const auto ch = cp932::FromUtf8(std::string_view(utf8).substr(pos, len));
        out += ch ? *ch : std::string("?");
        pos += len;
    }
    return out;
}

}  // namespace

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

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Right-aligns len bytes at src in width at p.
char* PutPadded(char* p, const char* src, std::size_t len, int width) {
    if (static_cast<int>(len) < width) {
        const auto pad = static_cast<std::size_t>(width) - len;
        std::memset(p, ' ', pad);
        p += pad;
    }
    std::memcpy(p, src, len);
    return p + len;
}

// The general conversion, for values beyond the integer path.
char* PutFixedGeneral(char* p, double value, int precision, int width) {
    std::string s;
    AppendFixed(s, value, precision, width);
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

}  // namespace

char* PutFixedFloat(char* p, float value, int precision, int width) {
    // A float times 100 is exact in double (24 + 7 bits), so rounding that
    // product to the nearest integer, ties to even, is what printf does with
    // the exact value. NaN, infinity and values
    // beyond 2^53 take the general path.
    if (precision != 0 && precision != 2)
        return PutFixedGeneral(p, value, precision, width);
    const double magnitude = std::fabs(double(value)) * (precision ? 100.0 : 1.0);
    if (!(magnitude < 9007199254740992.0))
        return PutFixedGeneral(p, value, precision, width);
    auto q = static_cast<std::uint64_t>(magnitude);
    const double fraction = magnitude - double(q);  // exact
    q += unsigned(fraction > 0.5) | (unsigned(fraction == 0.5) & unsigned(q & 1));
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // Digits from the right, two at a time, into blanks ending at the middle
    // of buf: the field is the last max(length, width) bytes before it, and
    // one fixed-size copy of 32 bytes takes it (p has the room).
    char buf[64];
    std::memset(buf, ' ', 32);
    char* const end = buf + 32;
    char* d = end;
    if (precision) {
        d -= 2;
        std::memcpy(d, kPairs + 2 * (q % 100), 2);
        q /= 100;
        *--d = '.';
    }
    while (q >= 100) {
        d -= 2;
        std::memcpy(d, kPairs + 2 * (q % 100), 2);
        q /= 100;
    }
    if (q >= 10) {
        d -= 2;
        std::memcpy(d, kPairs + 2 * q, 2);
    } else {
        *--d = static_cast<char>('0' + q);
    }
    if (bits >> 31)
        *--d = '-';
    const auto len = std::min<std::ptrdiff_t>(std::max<std::ptrdiff_t>(end - d, width), 32);
    std::memcpy(p, end - len, 32);
    return p + len;
}

char* PutRow(char* p, float times, float horz, float vert, float yaw, float pitch) {
    p = PutFixedFloat(p, times, 0, 0);
    for (float v : {horz, vert, yaw, pitch}) {
        *p++ = ',';
        p = PutFixedFloat(p, v, 2, 8);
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

std::string DateText(const CLvm5Doc& doc) {
    if (!doc.m_timeMeasured)
        return {};
    std::tm local{};
    if (!localtime_r(&*doc.m_timeMeasured, &local))
        return {};
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%y/%m/%d", &local);
    return std::string(buf, n);
}

std::string HeaderUtf8(const CLvm5Doc& doc) {
    std::string h;
    AppendFormatC(h, "サンプリングデータ数,%d\r\n", doc.m_nDataCount);
    h += kRule;
    h += "\r\n";
    h += "サンプル名," + doc.m_strSampleName + "\r\n";
    h += "日付," + DateText(doc) + "\r\n";
    const struct {
        const char* name;
        float max, min;
    } lines[] = {{"Horizontal", doc.m_fHorzMax, doc.m_fHorzMin},
                 {"Vertical", doc.m_fVertMax, doc.m_fVertMin},
                 {"Yawing", doc.m_fYawMax, doc.m_fYawMin},
                 {"Pitching", doc.m_fPitchMax, doc.m_fPitchMin}};
    for (const auto& l : lines) {
        h += l.name;
        h += ",Max,";
        AppendFixedFloat(h, l.max, 2, 7);
        h += ",Min,";
        AppendFixedFloat(h, l.min, 2, 7);
        h += "\r\n";
    }
    h += kRule;
    h += "\r\nTimes,Horizontal,Vertical,Yawing,Pitching\r\n";
    return h;
}

}  // namespace lvm5::csv

std::string CsvWriteErrorText(CFileException::Cause cause, int osError, const std::string& path) {
    return "CSVﾌｧｲﾙを保存できませんでした。\n" + FileErrorText(cause, osError, path, true);
}

bool CLvm5Doc::WriteCsv(const std::string& path, std::string* errorText) {
    using namespace lvm5::csv;
    CAtomicFile out;
    CFileException::Cause cause = CFileException::none;
    int osError = 0;
    if (!out.Begin(path, &cause, &osError)) {
        if (errorText)
            *errorText = CsvWriteErrorText(cause, osError, path);
        return false;
    }
    try {
        // One buffer, allocated once: the header (the only text that is not
        // ASCII), then the rows formatted straight into it, written out
        // whenever the next row might not fit.
        constexpr std::size_t kBlock = std::size_t{1} << 18;
        const std::unique_ptr<char[]> buffer(new char[kBlock]);
        char* const begin = buffer.get();
        char* const last = begin + kBlock - kMaxRowBytes;
        char* p = begin;
        const std::string header = ToCp932(HeaderUtf8(*this));
        if (header.size() > kBlock - kMaxRowBytes)
            out.File().Write(header.data(), header.size());
        else
            p = static_cast<char*>(std::memcpy(p, header.data(), header.size())) + header.size();
        for (std::int32_t i = 0; i < m_nDataCount && m_pfTimes; ++i) {
            p = PutRow(p, m_pfTimes[i], m_pfHorz[i], m_pfVert[i], m_pfYaw[i], m_pfPitch[i]);
            if (p > last) {
                out.File().Write(begin, static_cast<std::size_t>(p - begin));
                p = begin;
            }
        }
        out.File().Write(begin, static_cast<std::size_t>(p - begin));
        out.Commit();
        return true;
    } catch (const CFileException& e) {
        if (errorText)
            *errorText = CsvWriteErrorText(e.m_cause, e.m_lOsError, path);
    } catch (...) {
        if (errorText)
            *errorText = CsvWriteErrorText(CFileException::genericException, 0, path);
    }
    out.Abort();
    return false;
}
