#pragma once
// The rules of the measurement procedure that need no window: the division
// count as typed and shown, the sample-name limit, the reading scale and the
// texts of the measurement dialog. All text is UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace lvm5 {

// The count edit takes this many characters; only they are read.
inline constexpr int kDivisionCountChars = 4;
// The sample name is limited in code page 932 bytes (and so in characters).
inline constexpr std::size_t kSampleNameBytes = 20;

// The count as the conditions dialog reads it: the first four characters,
// then the classic atoi. Values of 1 or less are to be refused.
int ParseDivisionCount(std::string_view text);
inline bool IsValidDivisionCount(int value) {
    return value > 1;
}
// The count as shown: unsigned decimal, no fill ("0" for 0).
std::string FormatDivisionCount(std::uint16_t count);

// What a sample name may hold, wherever one comes in (typed, pasted, read
// from a file): every character has a code page 932 form and is no control
// character, there is no "," (the CSV report's fields are not quoted, so a
// comma would split its row), and it takes at most kSampleNameBytes bytes in
// code page 932. Says why not; a comma, then an unusable character, count
// before the length.
enum class SampleNameProblem { None, TooLong, UnusableChar, Comma };
SampleNameProblem CheckSampleName(std::string_view utf8);
inline bool IsStorableSampleName(std::string_view utf8) {
    return CheckSampleName(utf8) == SampleNameProblem::None;
}
// What an edit or a message says about a name refused for problem.
const char* SampleNameProblemText(SampleNameProblem problem);
// A name that would break a row of the CSV report: a "," or a control
// character (CR, LF and the like).
bool BreaksCsvRow(std::string_view utf8);
// The longest storable prefix, cut only between characters.
std::string LimitSampleName(std::string_view utf8);

// Status-line texts of the measurement dialog.
extern const char* const kMeasureOpeningPrompt;
std::string MeasuringPointText(int point);
std::string PointFinishedText(int point);
// Added once to the status line when the run's journal cannot be written.
extern const char* const kJournalFailedNote;
// The press stored nothing because the second query read no reply.
std::string NoReplyText(int point);
// A reply came but its fields are no reading (garbled on the line).
std::string UnreadableReplyText(int point);

// Message texts of the conditions dialog and the start command.
extern const char* const kBadDivisionCountText;
extern const char* const kCountNotSetText;
extern const char* const kAllocFailedText;
extern const char* const kWarningCaption;
extern const char* const kErrorCaption;
// Shown by an edit that refused what was typed.
extern const char* const kCountTooLongText;
extern const char* const kSampleNameTooLongText;
extern const char* const kSampleNameCharText;
extern const char* const kSampleNameCommaText;

}  // namespace lvm5
