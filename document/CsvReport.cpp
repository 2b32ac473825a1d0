#include "CsvReport.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>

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

void AppendFixedFloat(std::string& out, float value, int precision, int width) {
    // The float is m * 2^e exactly; value * 10^precision is rounded to an
    // integer (ties to even, as printf does) in 64-bit arithmetic. Values too
    // large for that, and NaN and infinity, take the general path.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    if (biased == 0xFF || (precision != 0 && precision != 2)) {
        AppendFixed(out, value, precision, width);
        return;
    }
    const std::uint64_t mantissa = biased ? (bits & 0x7FFFFF) | 0x800000 : bits & 0x7FFFFF;
    const int exponent = biased ? biased - 150 : -149;
    const std::uint64_t scaled = mantissa * (precision ? 100 : 1);  // below 2^31
    std::uint64_t q;
    if (exponent >= 0) {
        if (exponent > 32) {
            AppendFixed(out, value, precision, width);
            return;
        }
        q = scaled << exponent;
    } else if (exponent <= -64) {
        q = 0;  // below half a unit of the last digit
    } else {
        const int shift = -exponent;
        q = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1)))
            ++q;
    }
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    if (precision) {
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
        *--p = '.';
    }
    do {
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
    } while (q);
    if (bits >> 31)
        *--p = '-';
    const auto len = static_cast<int>(end - p);
    if (len < width)
        out.append(static_cast<std::size_t>(width - len), ' ');
    out.append(p, static_cast<std::size_t>(len));
}

void AppendRow(std::string& out, float times, float horz, float vert, float yaw, float pitch) {
    AppendFixedFloat(out, times, 0, 0);
    for (float v : {horz, vert, yaw, pitch}) {
        out += ',';
        AppendFixedFloat(out, v, 2, 8);
    }
    out += "\r\n";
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
        // The header is the only text that is not ASCII; the rows go out in
        // blocks as they are formatted.
        std::string block = ToCp932(HeaderUtf8(*this));
        constexpr std::size_t kBlock = 1 << 18;
        block.reserve(kBlock + 256);
        for (std::int32_t i = 0; i < m_nDataCount && m_pfTimes; ++i) {
            AppendRow(block, m_pfTimes[i], m_pfHorz[i], m_pfVert[i], m_pfYaw[i], m_pfPitch[i]);
            if (block.size() >= kBlock) {
                out.File().Write(block.data(), block.size());
                block.clear();
            }
        }
        out.File().Write(block.data(), block.size());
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
