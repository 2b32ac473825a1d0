/*
 * Tests that text formatting keeps a decimal point whatever the process locale, that long output
 * is not cut short, and how leading integers are parsed. The first test switches the whole process
 * to a comma locale, so it must switch back before other tests run. It is skipped where no such
 * locale can be found or built.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Format.h"

namespace {

// A locale whose decimal point is a comma. The machine may not have one
// generated; then one is built into a temporary folder for this test.
bool SetCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_ALL, name))
            return true;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("lvm5-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string cmd =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return false;
    // glibc consults LOCPATH when setlocale loads a locale, so the variable is needed only around
    // that call; the loaded locale stays in force after unsetenv.
    setenv("LOCPATH", dir.c_str(), 1);
    const bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return ok;
}

TEST(Format, ClassicRulesUnderACommaLocale) {
    if (!SetCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char native[32];
    std::snprintf(native, sizeof native, "%.2f", 5.5);
    EXPECT_STREQ(native, "5,50");  // proves the locale is in force
    EXPECT_EQ(lvm5::FormatC("%.2f", 5.5), "5.50");
    EXPECT_EQ(lvm5::FormatC("%7.2f|%8.2f|%.0f", -2.25, 12.0, 3.0), "  -2.25|   12.00|3");
    std::string s = "x=";
    lvm5::AppendFormatC(s, "%d,%6.2f", 1234567, 12.345);
    EXPECT_EQ(s, "x=1234567, 12.35");
    // The checks above are EXPECT, not ASSERT, so a failure still reaches this reset.
    std::setlocale(LC_ALL, "C");
}

TEST(Format, LongOutputAndAppend) {
    const double fltMax = 340282346638528859811704183484516925440.0;
    EXPECT_EQ(lvm5::FormatC("%7.2f", fltMax), "340282346638528859811704183484516925440.00");
    // Width 300 plus the bar gives 301 characters; from index 295 remain four blanks, the 5 and
    // the bar.
    const std::string wide = lvm5::FormatC("%300d|", 5);
    EXPECT_EQ(wide.size(), 301u);
    EXPECT_EQ(wide.substr(295), "    5|");
    std::string out = "abc";
    lvm5::AppendFormatC(out, "%200s", "z");
    EXPECT_EQ(out.size(), 203u);
    EXPECT_EQ(out.back(), 'z');
    EXPECT_EQ(lvm5::FormatC("%.2f", 1.125), "1.12");  // ties round to even
}

// Parsing stops at the first character that cannot continue the number, gives 0 without digits,
// and clamps too large a value to 2147483647.
TEST(Format, AtoiC) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"12", 12},
        {" 12", 12},
        {"\t\n+7", 7},
        {"-5", -5},
        {"3.7", 3},
        {"007", 7},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"12abc", 12},
        {"1 2", 1},
        {"+-3", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lvm5::AtoiC(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
