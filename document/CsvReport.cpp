/*
 * Builds the report's ten header lines in UTF-8 and writes them as CP932, followed by one row per
 * point, through a CAtomicFile. WriteCsv refuses a sample name that would break a row before it
 * begins the file, then gathers header and rows in one block and commits after the last write. An
 * exception in between ends in Abort. Failures are returned as message text through an optional
 * pointer; nothing is displayed here.
 */
#include "CsvReport.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "Channels.h"
#include "Cp932.h"
#include "DocFile.h"
#include "Format.h"
#include "Lvm5Doc.h"
#include "MeasureRules.h"

namespace lvm5::csv {
namespace {

constexpr const char* kRule = "------------------------------------------------------------";

// CP932 of a text the program holds; a character CP932 cannot hold (the
// conditions dialog refuses them, so only a damaged name) becomes '?'.
std::string ToCp932(const std::string& utf8) {
    // A text that converts as a whole is done here; the loop below runs only when some character
    // fails.
    if (auto bytes = cp932::FromUtf8(utf8))
        return *bytes;
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[pos]);
        // The lead byte gives the sequence length, 0xE3 for example 3. A stray continuation byte
        // counts as 1, so the loop moves on for damaged input too.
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

// The year has two digits: 5 March 2024 gives "24/03/05". The day is that of the machine's time
// zone.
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
    } lines[] = {{kChannels[kHorizontal].name, doc.m_fHorzMax, doc.m_fHorzMin},
                 {kChannels[kVertical].name, doc.m_fVertMax, doc.m_fVertMin},
                 {kChannels[kYawing].name, doc.m_fYawMax, doc.m_fYawMin},
                 {kChannels[kPitching].name, doc.m_fPitchMax, doc.m_fPitchMin}};
    for (const auto& l : lines) {
        h += l.name;
        h += ",Max,";
        // Width 7, one less than in the rows: 1.5 becomes three blanks and "1.50".
        AppendFixedFloat(h, l.max, 2, 7);
        h += ",Min,";
        AppendFixedFloat(h, l.min, 2, 7);
        h += "\r\n";
    }
    h += kRule;
    h += "\r\nTimes";
    // These titles follow the order of kChannels, while PutRow's values are passed as horizontal,
    // vertical, yaw, pitch; the two orders must agree.
    for (const ChannelInfo& c : kChannels) {
        h += ',';
        h += c.name;
    }
    h += "\r\n";
    return h;
}

}  // namespace lvm5::csv

namespace {
const char* const kNameBreaksRowText =
    "CSVﾌｧｲﾙを保存できませんでした。\n"
    "サンプル名に「,」か改行などの制御文字があり、CSVの行が崩れます。";
}  // namespace

std::string CsvWriteErrorText(CFileException::Cause cause, int osError, const std::string& path) {
    return "CSVﾌｧｲﾙを保存できませんでした。\n" + FileErrorText(cause, osError, path, true);
}

bool CLvm5Doc::WriteCsv(const std::string& path, std::string* errorText) {
    using namespace lvm5::csv;
    // Fields are not quoted: such a name would split its row or add rows,
    // wherever it came from.
    if (lvm5::BreaksCsvRow(m_strSampleName)) {
        if (errorText)
            *errorText = kNameBreaksRowText;
        return false;
    }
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
        // Allocated inside the try, so a failed allocation also reaches Abort.
        const std::unique_ptr<char[]> buffer(new char[kBlock]);
        char* const begin = buffer.get();
        // The last position from which a full row still fits: 262144 - 327 = 261817.
        char* const last = begin + kBlock - kMaxRowBytes;
        char* p = begin;
        const std::string header = ToCp932(HeaderUtf8(*this));
        // An oversized header bypasses the buffer and leaves p at its start. Either way p <= last
        // holds before the first row.
        if (header.size() > kBlock - kMaxRowBytes)
            out.File().Write(header.data(), header.size());
        else
            p = static_cast<char*>(std::memcpy(p, header.data(), header.size())) + header.size();
        // Without a times array only the header is written. The other four arrays must exist
        // whenever this one does.
        for (std::int32_t i = 0; i < m_nDataCount && m_pfTimes; ++i) {
            p = PutRow(p, m_pfTimes[i], m_pfHorz[i], m_pfVert[i], m_pfYaw[i], m_pfPitch[i]);
            // Tested after each row, so the next one starts at or before last and cannot overrun
            // the block.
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
    // Reached only from the handlers above, once Begin has succeeded.
    out.Abort();
    return false;
}
