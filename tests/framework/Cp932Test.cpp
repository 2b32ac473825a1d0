/*
 * Checks the conversion between UTF-8 and code page 932 in both directions, the refusal of text
 * the code page cannot hold, and the shortening of text to a byte limit. Conversions return an
 * optional, so a refusal is an empty result and not a replacement character. The limit counts
 * encoded bytes, not UTF-8 bytes or characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "Cp932.h"

namespace {

using namespace lvm5;

std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    // The unsigned type keeps bytes from 80 up from being sign-extended, which would print
    // FFFFFF91 for 91 and overrun the two digits wanted.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

TEST(Cp932, EncodesTheWindowsCodePage) {
    struct Case {
        const char* name;
        const char* utf8;
        const char* hex;
    } cases[] = {
        {"backslash stays 5C", "a\\b", "615C62"},
        {"tilde stays 7E", "~", "7E"},
        {"half-width katakana is one byte", "ﾌﾟﾗﾆｸｽ", "CCDFD7C6B8BD"},
        {"kanji take two bytes", "測定", "91AA92E8"},
        {"NEC circled digit", "①", "8740"},
        {"IBM extension kanji", "髙", "FBFC"},
        {"full-width tilde", "～", "8160"},
        {"ideographic space", "　", "8140"},
    };
    for (const Case& c : cases) {
        // Each text goes out and back, so a one-way mapping that gives the right bytes still
        // fails.
        const auto bytes = cp932::FromUtf8(c.utf8);
        ASSERT_TRUE(bytes.has_value()) << c.name;
        EXPECT_EQ(Hex(*bytes), c.hex) << c.name;
        const auto back = cp932::ToUtf8(*bytes);
        ASSERT_TRUE(back.has_value()) << c.name;
        EXPECT_EQ(*back, c.utf8) << c.name;
    }
}

TEST(Cp932, RefusesWhatItCannotHold) {
    EXPECT_FALSE(cp932::FromUtf8("\xE3\x80\x9C").has_value());  // U+301C wave dash
    EXPECT_FALSE(cp932::FromUtf8("😀").has_value());
    EXPECT_FALSE(cp932::FromUtf8("\xFF").has_value());      // not UTF-8
    EXPECT_FALSE(cp932::FromUtf8("\xE6\xB8").has_value());  // cut sequence
    EXPECT_FALSE(cp932::ToUtf8("\x81").has_value());        // lone lead byte
    EXPECT_TRUE(cp932::IsAllowedChar("A"));
    EXPECT_TRUE(cp932::IsAllowedChar("髙"));
    EXPECT_FALSE(cp932::IsAllowedChar("\xE3\x80\x9C"));
    // Belonging to ASCII is not enough: tab and DEL are refused as characters.
    EXPECT_FALSE(cp932::IsAllowedChar("\t"));
    EXPECT_FALSE(cp932::IsAllowedChar("\x7F"));
    EXPECT_FALSE(cp932::IsAllowedChar("\xC2\x85"));  // C1 control
    EXPECT_FALSE(cp932::IsAllowedChar(""));
}

TEST(Cp932, TruncateToBytesKeepsWholeCharacters) {
    struct Case {
        const char* text;
        std::size_t max;
        const char* expected;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxyz", 20, "abcdefghijklmnopqrst"},
        {"aaaaaaaaaaaaaaaaaaa測", 20, "aaaaaaaaaaaaaaaaaaa"},  // 19 + 2 > 20: kanji dropped whole
        {"aaaaaaaaaaaaaaaaaa測定", 20, "aaaaaaaaaaaaaaaaaa測"},
        {"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆ", 20, "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄ"},
        {"測定測定測定測定測定測定", 20, "測定測定測定測定測定"},
        {"ab\xE3\x80\x9C"
         "cd",
         20, "ab"},  // an unencodable character ends the prefix
        {"", 20, ""},
        {"測", 1, ""},
    };
    for (const Case& c : cases) {
        // Half-width katakana take 3 bytes in UTF-8 but one here, so 20 of the 22 are kept,
        // although they fill 60 bytes of the source string.
        const std::string got = cp932::TruncateToBytes(c.text, c.max);
        EXPECT_EQ(got, c.expected) << c.text;
        EXPECT_LE(cp932::FromUtf8(got)->size(), c.max);
    }
}

}  // namespace
