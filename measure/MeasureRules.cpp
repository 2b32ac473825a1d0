/*
 * Turns typed text into checked values and builds the Japanese texts shown in reply.
 * CheckSampleName finds what is wrong with a name and SampleNameProblemText words it for the
 * operator, while LimitSampleName shortens a name instead of refusing it. Nothing here keeps
 * state, so the calls need no order.
 */
#include "MeasureRules.h"

#include <algorithm>

#include "Cp932.h"
#include "Format.h"

namespace lvm5 {

const char* const kMeasureOpeningPrompt = "データ取得ボタンで開始点のデータを読み込みます。";
const char* const kBadDivisionCountText = "測定分割数が不良です。設定値を確認してください。";
const char* const kJournalFailedNote = "（復元用データを保存できません）";
const char* const kCountNotSetText = "測定点数を正しく設定して下さい。";
const char* const kAllocFailedText = "領域が確保できませんでした。";
const char* const kWarningCaption = "WARNING";
const char* const kErrorCaption = "Error";
const char* const kCountTooLongText = "測定分割数は4文字までです。";
const char* const kSampleNameTooLongText = "サンプル名は20バイト（全角10文字）までです。";
const char* const kSampleNameCharText = "この文字はサンプル名に使えません。";
const char* const kSampleNameCommaText = "「,」はCSVの区切りになるため使えません。";

// Steps over whole UTF-8 characters, so a full-width one counts as one of the four. "12345" is cut
// to "1234" and gives 1234.
int ParseDivisionCount(std::string_view text) {
    std::size_t end = 0;
    for (int chars = 0; chars < kDivisionCountChars && end < text.size(); ++chars)
        end += Utf8SequenceLength(static_cast<unsigned char>(text[end]));
    // The last sequence may be cut short and push end past the text; substr clamps that. The copy
    // also supplies the terminator that a string_view lacks.
    const std::string head(text.substr(0, end));
    return AtoiC(head.c_str());
}

std::string FormatDivisionCount(std::uint16_t count) {
    return FormatC("%u", static_cast<unsigned>(count));
}

SampleNameProblem CheckSampleName(std::string_view utf8) {
    if (utf8.find(',') != std::string_view::npos)
        return SampleNameProblem::Comma;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t len = Utf8SequenceLength(static_cast<unsigned char>(utf8[pos]));
        if (!cp932::IsAllowedChar(utf8.substr(pos, len)))
            return SampleNameProblem::UnusableChar;
        pos += len;
    }
    // The name fits when truncation removes nothing: ten two-byte characters fill the 20 bytes,
    // and an eleventh makes the result shorter.
    return cp932::TruncateToBytes(utf8, kSampleNameBytes).size() == utf8.size()
               ? SampleNameProblem::None
               : SampleNameProblem::TooLong;
}

const char* SampleNameProblemText(SampleNameProblem problem) {
    switch (problem) {
        case SampleNameProblem::Comma:
            return kSampleNameCommaText;
        case SampleNameProblem::UnusableChar:
            return kSampleNameCharText;
        // None shares the length text, so ask for a text only after a refusal.
        case SampleNameProblem::TooLong:
        case SampleNameProblem::None:
            break;
    }
    return kSampleNameTooLongText;
}

bool BreaksCsvRow(std::string_view utf8) {
    return std::any_of(utf8.begin(), utf8.end(), [](char c) {
        // Without the cast, bytes of multi-byte characters could be negative as char and pass for
        // control characters.
        const auto u = static_cast<unsigned char>(c);
        return u == ',' || u < 0x20 || u == 0x7F;
    });
}

std::string LimitSampleName(std::string_view utf8) {
    std::string limited = cp932::TruncateToBytes(utf8, kSampleNameBytes);
    // Without a comma find gives npos, and min keeps the whole length; "AB,CD" becomes "AB".
    limited.resize(std::min(limited.size(), limited.find(',')));
    return limited;
}

std::string MeasuringPointText(int point) {
    return FormatC("測定点　%3d　点目の測定を行ないます。", point);
}

std::string PointFinishedText(int point) {
    return FormatC("測定点　%3d　点目の測定終了です。", point);
}

std::string NoReplyText(int point) {
    // Short enough for the status line; the operator presses again or aborts.
    return FormatC("測定点　%3d　点目：測定器から応答がありません。", point);
}

std::string UnreadableReplyText(int point) {
    return FormatC("測定点　%3d　点目：測定器の応答を読み取れません。", point);
}

}  // namespace lvm5
