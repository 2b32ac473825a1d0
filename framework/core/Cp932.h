#pragma once
// The program holds text as UTF-8; where bytes count (the 20-byte sample name)
// and in files (the CSV report) it is code page 932 (Windows-31J, iconv
// "CP932", not strict Shift_JIS, which maps 0x5C to a yen sign).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lvm5 {

// Bytes of the UTF-8 sequence that begins with lead (1 for a stray byte).
constexpr std::size_t Utf8SequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

}  // namespace lvm5

namespace lvm5::cp932 {

// CP932 bytes of a UTF-8 text, or nothing when a character has no CP932 form
// (or the text is not valid UTF-8).
std::optional<std::string> FromUtf8(std::string_view utf8);

// UTF-8 text of CP932 bytes, or nothing when the bytes are not valid CP932.
std::optional<std::string> ToUtf8(std::string_view bytes);

// Whether one character (one UTF-8 sequence) can be held: it has a CP932 form
// and is not a control character.
bool IsAllowedChar(std::string_view utf8Char);

// The longest prefix of a UTF-8 text, whole characters only, whose CP932 form
// takes at most maxBytes bytes. Characters without a CP932 form end the prefix.
std::string TruncateToBytes(std::string_view utf8, std::size_t maxBytes);

}  // namespace lvm5::cp932
