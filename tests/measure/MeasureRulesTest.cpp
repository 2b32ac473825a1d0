#include "MeasureRules.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

namespace lvm5 {
namespace {

struct CountCase {
    const char* name;
    const char* text;
    int value;
};
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name << " (\"" << c.text << "\" reads " << c.value << ")";
}

class DivisionCountParse : public ::testing::TestWithParam<CountCase> {};

TEST_P(DivisionCountParse, ReadsFirstFourCharactersAsAtoi) {
    const CountCase& c = GetParam();
    EXPECT_EQ(ParseDivisionCount(c.text), c.value);
    EXPECT_EQ(IsValidDivisionCount(ParseDivisionCount(c.text)), c.value > 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DivisionCountParse,
    ::testing::Values(CountCase{"Two", "2", 2}, CountCase{"One", "1", 1}, CountCase{"Zero", "0", 0},
                      CountCase{"Negative", "-5", -5}, CountCase{"Empty", "", 0},
                      CountCase{"Letters", "abc", 0}, CountCase{"LeadingSpace", " 12", 12},
                      CountCase{"Decimal", "3.7", 3}, CountCase{"TrailingLetters", "12abc", 12},
                      CountCase{"LeadingZeros", "007", 7}, CountCase{"Largest", "9999", 9999},
                      CountCase{"FiveDigitsCut", "12345", 1234}, CountCase{"Plus", "+99", 99},
                      CountCase{"SpaceCountsAsCharacter", "  123", 12},
                      // A multibyte character counts once and ends the number.
                      CountCase{"FullWidthDigit",
                                "1\xEF\xBC\x92"
                                "3",
                                1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DivisionCountFormat, UnsignedDecimal) {
    EXPECT_EQ(FormatDivisionCount(0), "0");
    EXPECT_EQ(FormatDivisionCount(12), "12");
    EXPECT_EQ(FormatDivisionCount(65535), "65535");
}

TEST(SampleName, LimitCountsCp932Bytes) {
    std::string halfKana;  // half-width katakana: one byte each
    for (int i = 0; i < 21; ++i)
        halfKana += "ｱ";
    EXPECT_FALSE(IsStorableSampleName(halfKana));
    std::string twenty = halfKana.substr(0, 20 * 3);
    EXPECT_TRUE(IsStorableSampleName(twenty));
    EXPECT_EQ(LimitSampleName(halfKana), twenty);

    std::string kanji;  // two bytes each: ten fit, the eleventh does not
    for (int i = 0; i < 11; ++i)
        kanji += "測";
    EXPECT_FALSE(IsStorableSampleName(kanji));
    EXPECT_EQ(LimitSampleName(kanji), kanji.substr(0, 10 * 3));

    // 19 bytes then a kanji: the kanji is dropped whole, never split.
    const std::string mixed = std::string(19, 'a') + "測";
    EXPECT_FALSE(IsStorableSampleName(mixed));
    EXPECT_EQ(LimitSampleName(mixed), std::string(19, 'a'));
    EXPECT_TRUE(IsStorableSampleName(""));
}

TEST(SampleName, RefusesCharactersCp932CannotHold) {
    EXPECT_FALSE(IsStorableSampleName("A\xE3\x80\x9C"));  // U+301C wave dash from an IME
    EXPECT_TRUE(IsStorableSampleName("A\xEF\xBD\x9E"));   // U+FF5E, its CP932 form
    EXPECT_FALSE(IsStorableSampleName("A\tB"));
    EXPECT_FALSE(IsStorableSampleName("A\x7F"));
    EXPECT_TRUE(IsStorableSampleName("試料-01 ｻﾝﾌﾟﾙ"));
    // An unusable character is named first, even in a text that is too long.
    EXPECT_EQ(CheckSampleName(std::string(30, 'a') + "\t"), SampleNameProblem::UnusableChar);
    EXPECT_EQ(CheckSampleName(std::string(21, 'a')), SampleNameProblem::TooLong);
    EXPECT_EQ(CheckSampleName(std::string(20, 'a')), SampleNameProblem::None);
}

TEST(SampleName, RefusesTheCsvSeparator) {
    struct Case {
        const char* text;
        SampleNameProblem problem;
    };
    for (const Case& c : {
             Case{",", SampleNameProblem::Comma},
             Case{"A,B", SampleNameProblem::Comma},
             Case{"試料,", SampleNameProblem::Comma},
             Case{"aaaaaaaaaaaaaaaaaaaaaaaa,\t", SampleNameProblem::Comma},  // named first
             Case{"A\xEF\xBC\x8C"
                  "B",
                  SampleNameProblem::None},  // the full-width comma is no separator
             Case{"A;B.C", SampleNameProblem::None},
         }) {
        EXPECT_EQ(CheckSampleName(c.text), c.problem) << c.text;
        EXPECT_EQ(IsStorableSampleName(c.text), c.problem == SampleNameProblem::None) << c.text;
    }
    // What is kept of a name read elsewhere ends before its first comma.
    EXPECT_EQ(LimitSampleName("AB,CD"), "AB");
}

TEST(StatusText, PointNumberRightAlignedInThree) {
    EXPECT_EQ(MeasuringPointText(0), "測定点　  0　点目の測定を行ないます。");
    EXPECT_EQ(PointFinishedText(12), "測定点　 12　点目の測定終了です。");
    EXPECT_EQ(PointFinishedText(1234), "測定点　1234　点目の測定終了です。");
    // The spaces around the number are ideographic (U+3000).
    EXPECT_NE(std::strstr(kMeasureOpeningPrompt, "データ取得"), nullptr);
    EXPECT_EQ(MeasuringPointText(5).substr(9, 3), "\xE3\x80\x80");
}

}  // namespace
}  // namespace lvm5
