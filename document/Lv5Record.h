#pragma once
// The inspection record of a measurement in its .lv5 file: a second checked
// block directly after the trailer (which stays as it was, so that earlier
// builds still read the sample name and date). It holds who measured what
// with which instrument, remarks, the step length and the tolerances the
// verdicts are given against. All integers little-endian:
//
//     0   4  "LV5R"
//     4   2  version, 1
//     6   4  L, the length of what follows up to the check
//    10   8  the step length in mm, an IEEE 754 double, finite and above 0
//    18   1  the reference line of the verdicts: 0 end points, 1 least
//            squares, 2 minimum zone
//    19 100  per channel (Horizontal, Vertical, Yawing, Pitching) 25 bytes:
//            1 flags (bit 0: a tolerance, bit 1: a local tolerance), then
//            doubles: the tolerance in um, the local length in mm and the
//            local tolerance in um (0 where the flag is clear)
//   119      operator, instrument, object, remarks: each a 2-byte length in
//            bytes and the text in UTF-8
//            (what a later version appends up to 10 + L is skipped)
//  10+L   4  CRC-32 (zlib) of the bytes 0 to 9 + L
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lvm5 {

struct ChannelTolerance {
    std::optional<double> toleranceUm;       // over the measured length
    std::optional<double> localLengthMm;     // both local values or neither
    std::optional<double> localToleranceUm;  // over any segment of that length
    bool operator==(const ChannelTolerance&) const = default;
};

enum class RecordText { Operator, Instrument, Object, Remarks };
inline constexpr std::size_t kRecordTextCount = 4;
// The longest each text may be, in characters.
inline constexpr std::size_t kRecordTextLimits[kRecordTextCount] = {32, 64, 64, 160};

struct Lv5Record {
    std::string texts[kRecordTextCount];  // UTF-8, by RecordText
    double stepMm = 100.0;
    std::uint8_t method = 2;  // the reference line of the verdicts
    ChannelTolerance tolerances[4];

    std::string& Text(RecordText t) { return texts[static_cast<std::size_t>(t)]; }
    const std::string& Text(RecordText t) const { return texts[static_cast<std::size_t>(t)]; }
    bool operator==(const Lv5Record&) const = default;
};

// What is wrong with a text of the record, if anything.
enum class RecordTextProblem { None, TooLong, ControlCharacter, NotUtf8 };
RecordTextProblem CheckRecordText(std::string_view utf8, std::size_t limitChars);
// Whether every value would be read back: texts within their limits, numbers
// finite and above 0, local values in pairs, a known reference line.
bool IsValidRecord(const Lv5Record& record);

// The block's bytes; empty for a record that is not valid.
std::string EncodeLv5Record(const Lv5Record& record);

// The fixed bytes before the variable part, enough for the block's size.
inline constexpr std::size_t kLv5RecordHeadBytes = 10;
// The longest block this version writes or reads, check included.
inline constexpr std::size_t kLv5RecordMaxBytes = 64 * 1024;
// The whole block's size from its first kLv5RecordHeadBytes bytes; 0 when
// they are no block this version reads (magic, version, a length too long).
std::size_t Lv5RecordSize(std::string_view head);

// The block at the start of bytes, or nothing when it is damaged: wrong
// magic or version, a length that does not fit, a bad check or a value that
// a valid record cannot hold.
std::optional<Lv5Record> DecodeLv5Record(std::string_view bytes);

// The record a new measurement starts with (the last one entered), if any.
// Set by the program from its settings.
extern std::optional<Lv5Record> g_recordDefaults;

}  // namespace lvm5
