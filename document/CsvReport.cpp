#include "CsvReport.h"

#include <charconv>
#include <cmath>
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
        end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision).ptr;
    }
    const auto len = static_cast<int>(end - buf);
    if (len < width)
        out.append(static_cast<std::size_t>(width - len), ' ');
    out.append(buf, static_cast<std::size_t>(len));
}

void AppendRow(std::string& out, float times, float horz, float vert, float yaw, float pitch) {
    AppendFixed(out, times, 0, 0);
    for (float v : {horz, vert, yaw, pitch}) {
        out += ',';
        AppendFixed(out, v, 2, 8);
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
        AppendFixed(h, l.max, 2, 7);
        h += ",Min,";
        AppendFixed(h, l.min, 2, 7);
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
