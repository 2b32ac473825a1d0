/*
 * Converts text between UTF-8 and CP932 through iconv, all or nothing: one bad character yields no
 * result. Both directions share one conversion loop; encoding then decodes its own output and
 * compares. The character test and the truncation build on that encoding, so neither accepts a
 * character that would read back changed.
 */
#include "Cp932.h"

#include <iconv.h>
#include <cerrno>

namespace lvm5::cp932 {
namespace {

std::optional<std::string> Convert(const char* to, const char* from, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t done = 0;
    bool ok = true;
    while (srcLeft > 0) {
        // Recomputed from done on each pass, because the resize after E2BIG may move the buffer;
        // src keeps its place, so nothing is converted twice.
        char* dst = out.data() + done;
        size_t dstLeft = out.size() - done;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        done = out.size() - dstLeft;
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // An invalid or cut-off sequence (EILSEQ, EINVAL) discards what was already converted.
            ok = false;
            break;
        }
        if (r > 0) {  // irreversible (approximated) conversions count as failures
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(done);
    return out;
}

}  // namespace

std::optional<std::string> FromUtf8(std::string_view utf8) {
    // glibc's table also takes a few one-way mappings (U+301C wave dash to
    // 0x8160, which reads back as U+FF5E): only text that reads back unchanged
    // is held, so what is stored is what was typed.
    auto bytes = Convert("CP932", "UTF-8", utf8);
    if (!bytes)
        return std::nullopt;
    const auto back = Convert("UTF-8", "CP932", *bytes);
    if (!back || *back != utf8)
        return std::nullopt;
    return bytes;
}

std::optional<std::string> ToUtf8(std::string_view bytes) {
    return Convert("UTF-8", "CP932", bytes);
}

bool IsAllowedChar(std::string_view ch) {
    if (ch.empty())
        return false;
    const unsigned char lead = static_cast<unsigned char>(ch[0]);
    if (lead < 0x20 || lead == 0x7F)
        return false;
    // The C1 controls U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (ch.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(ch[1]) < 0xA0)
        return false;
    return FromUtf8(ch).has_value();
}

std::string TruncateToBytes(std::string_view utf8, std::size_t maxBytes) {
    std::string result;
    std::size_t bytes = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t len = lvm5::Utf8SequenceLength(static_cast<unsigned char>(utf8[pos]));
        const std::string_view ch = utf8.substr(pos, len);
        const auto encoded = FromUtf8(ch);
        // Stops before the character that would pass the limit: with maxBytes 3, two 2-byte kanji
        // keep only the first, since 2 + 2 > 3.
        if (!encoded || !IsAllowedChar(ch) || bytes + encoded->size() > maxBytes)
            break;
        bytes += encoded->size();
        result.append(ch);
        pos += len;
    }
    return result;
}

}  // namespace lvm5::cp932
