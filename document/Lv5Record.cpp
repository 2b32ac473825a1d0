/*
 * Turns a measurement record into a self-checking byte string and back: a head with magic, version
 * and payload length, then the payload, then a checksum over all of that. The payload has a fixed
 * part (step, method, channel tolerances) followed by length-prefixed texts. IsValidRecord guards
 * both directions, so an invalid record is neither encoded nor returned by decoding. Lv5RecordSize
 * needs only the head, and DecodeLv5Record relies on its length limits for reading the fixed part.
 */
#include "Lv5Record.h"

#include <bit>
#include <cmath>

#include "Bytes.h"

namespace lvm5 {

std::optional<Lv5Record> g_recordDefaults;

namespace {

constexpr char kMagic[4] = {'L', 'V', '5', 'R'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kCheckBytes = 4;
// One flags byte and three doubles: 1 + 3 * 8.
constexpr std::size_t kChannelBytes = 25;
constexpr std::size_t kFixedPayload = 8 + 1 + 4 * kChannelBytes;  // step to the texts
constexpr std::uint8_t kHasTolerance = 1, kHasLocal = 2;
constexpr std::uint8_t kMethodCount = 3;

// Refuses zero, NaN and infinity as well as negative values.
bool Positive(double v) {
    return std::isfinite(v) && v > 0;
}

// An absent value passes; only a present one must be positive.
bool Positive(const std::optional<double>& v) {
    return !v || Positive(*v);
}

// Stores the bit pattern, so the value comes back exactly.
void PutDouble(std::string& out, double v) {
    PutLE(out, std::bit_cast<std::uint64_t>(v), 8);
}

double GetDouble(std::string_view in, std::size_t at) {
    return std::bit_cast<double>(GetLE(in, at, 8));
}

// The code point of the UTF-8 sequence at s[i], advancing i; -1 for a
// sequence that is not valid (overlong, a surrogate, beyond U+10FFFF, cut).
long NextCodePoint(std::string_view s, std::size_t& i) {
    // The caller guarantees i < s.size().
    const unsigned char lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80)
        return lead;
    int more = 0;
    long cp = 0, least = 0;
    // least is the smallest code point that needs this many bytes. It exposes overlong forms: C0
    // 80 decodes to 0, below 0x80.
    if ((lead & 0xE0) == 0xC0) {
        more = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    for (; more > 0; --more) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return -1;
        // Six bits per continuation byte: E3 81 82 goes 0x3, 0xC1, 0x3042.
        cp = cp << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    return cp;
}

}  // namespace

// The limit counts code points, not bytes. The whole text is walked before judging, so invalid
// UTF-8 outranks a control character, which outranks excess length.
RecordTextProblem CheckRecordText(std::string_view utf8, std::size_t limitChars) {
    std::size_t chars = 0;
    bool control = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const long cp = NextCodePoint(utf8, i);
        if (cp < 0)
            return RecordTextProblem::NotUtf8;
        // C0, DEL and C1 controls, and the line and paragraph separators:
        // each text is one line on the page.
        control |= cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029;
        ++chars;
    }
    if (control)
        return RecordTextProblem::ControlCharacter;
    return chars > limitChars ? RecordTextProblem::TooLong : RecordTextProblem::None;
}

bool IsValidRecord(const Lv5Record& r) {
    for (std::size_t t = 0; t < kRecordTextCount; ++t)
        if (CheckRecordText(r.texts[t], kRecordTextLimits[t]) != RecordTextProblem::None)
            return false;
    if (!Positive(r.stepMm) || r.method >= kMethodCount)
        return false;
    // Local length and local tolerance must be both present or both absent, because one flag bit
    // stands for the pair in the encoded form.
    for (const ChannelTolerance& c : r.tolerances)
        if (!Positive(c.toleranceUm) || !Positive(c.localLengthMm) ||
            !Positive(c.localToleranceUm) ||
            c.localLengthMm.has_value() != c.localToleranceUm.has_value())
            return false;
    return true;
}

std::string EncodeLv5Record(const Lv5Record& r) {
    if (!IsValidRecord(r))
        return {};
    std::string payload;
    PutDouble(payload, r.stepMm);
    PutLE(payload, r.method, 1);
    for (const ChannelTolerance& c : r.tolerances) {
        const std::uint8_t flags =
            (c.toleranceUm ? kHasTolerance : 0) | (c.localLengthMm ? kHasLocal : 0);
        // Absent values are written as 0 to keep each channel at 25 bytes; the flags tell them
        // from real ones.
        PutLE(payload, flags, 1);
        PutDouble(payload, c.toleranceUm.value_or(0));
        PutDouble(payload, c.localLengthMm.value_or(0));
        PutDouble(payload, c.localToleranceUm.value_or(0));
    }
    for (const std::string& t : r.texts) {
        // The length field has two bytes and counts bytes, while the text limits count characters
        // of up to four bytes. A limit above 16383 could overflow it.
        PutLE(payload, t.size(), 2);
        payload += t;
    }
    std::string out(kMagic, sizeof kMagic);
    PutLE(out, kVersion, 2);
    PutLE(out, payload.size(), 4);
    out += payload;
    // Covers magic, version, length and payload, so it must be appended last.
    PutLE(out, Crc32(out), 4);
    return out;
}

std::size_t Lv5RecordSize(std::string_view head) {
    if (head.size() < kLv5RecordHeadBytes || head.substr(0, 4) != std::string_view(kMagic, 4) ||
        GetLE(head, 4, 2) != kVersion)
        return 0;
    const std::uint64_t length = GetLE(head, 6, 4);
    // The lower bound, 8 + 1 + 4 * 25 = 109, is what lets the decoder read the fixed fields
    // without further checks.
    if (length < kFixedPayload || length > kLv5RecordMaxBytes - kLv5RecordHeadBytes - kCheckBytes)
        return 0;
    return kLv5RecordHeadBytes + static_cast<std::size_t>(length) + kCheckBytes;
}

// Bytes beyond the record's own size are ignored; fewer give no record.
std::optional<Lv5Record> DecodeLv5Record(std::string_view bytes) {
    const std::size_t size = Lv5RecordSize(bytes);
    if (size == 0 || bytes.size() < size)
        return std::nullopt;
    const std::size_t end = size - kCheckBytes;  // the payload ends here
    if (GetLE(bytes, end, 4) != Crc32(bytes.substr(0, end)))
        return std::nullopt;
    Lv5Record r;
    std::size_t at = kLv5RecordHeadBytes;
    r.stepMm = GetDouble(bytes, at);
    r.method = static_cast<std::uint8_t>(bytes[at + 8]);
    at += 9;
    for (ChannelTolerance& c : r.tolerances) {
        const auto flags = static_cast<std::uint8_t>(bytes[at]);
        // Without its flag a stored number is skipped and the field stays empty.
        if (flags & kHasTolerance)
            c.toleranceUm = GetDouble(bytes, at + 1);
        if (flags & kHasLocal) {
            c.localLengthMm = GetDouble(bytes, at + 9);
            c.localToleranceUm = GetDouble(bytes, at + 17);
        }
        at += kChannelBytes;
    }
    for (std::string& t : r.texts) {
        // at never passes end, so this unsigned difference cannot wrap; the same holds for the
        // check of k below.
        if (end - at < 2)
            return std::nullopt;
        const std::size_t k = GetLE(bytes, at, 2);
        at += 2;
        if (end - at < k)
            return std::nullopt;
        t.assign(bytes.substr(at, k));
        at += k;
    }
    // A matching checksum shows only that the bytes are unchanged; the ranges and texts still have
    // to be checked.
    if (!IsValidRecord(r))
        return std::nullopt;
    return r;
}

}  // namespace lvm5
