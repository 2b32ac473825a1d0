#pragma once
// The journal file of a measurement run: a header with the run's conditions
// and start time, then one record per stored point, each with its own check,
// so that a crash in the middle of a write costs at most the last record.
// All integers little-endian; the checks are CRC-32 (zlib's).
//
// Header, 25 + m bytes:
//     0   4  "LV5J"
//     4   2  version, 1
//     6   2  the header's length, 25 + m
//     8   2  the division count of the run
//    10   2  0
//    12   8  start, signed seconds since 1970-01-01 UTC; INT64_MIN: none
//    20   1  m, the sample name's length in bytes
//    21   m  the sample name, UTF-8
//  21+m   4  CRC-32 of the bytes 0 to 20 + m
//
// Point record, 28 bytes: index (signed 32-bit), then the point number and
// the Horizontal, Vertical, Yawing and Pitching values as stored (floats),
// then the CRC-32 of those 24 bytes. A record whose index is the number of
// points so far adds a point; a lower index replaces that point (a point
// taken again).
//
// Mark record, 28 bytes, directly after the record of a point i taken before
// its reading settled (written with it): index -1 - i, five zero floats, the
// CRC-32. A point recorded again is unmarked until a mark follows it anew.
// Journals of runs without such points hold no mark records.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lvm5::journal {

// What the journal keeps of the run besides its points.
struct RunConditions {
    std::uint16_t divisionCount = 0;
    std::string sampleName;                // UTF-8, as the document holds it
    std::optional<std::time_t> startTime;  // the document's date stamp
};

// One point as the measurement dialog stored it in the document's arrays.
struct Point {
    std::int32_t index = 0;
    float time = 0, horz = 0, vert = 0, yaw = 0, pitch = 0;
    // Taken before its reading settled (the extended measurement's 今すぐ取得).
    bool unsettled = false;
};

inline constexpr std::size_t kRecordBytes = 28;
// Sample names longer than this many bytes are not journalled whole.
inline constexpr std::size_t kMaxNameBytes = 255;

std::string EncodeHeader(const RunConditions& run);
// The point's record, and its mark record when it is unsettled.
std::string EncodeRecord(const Point& point);

struct Contents {
    RunConditions run;
    std::vector<Point> points;  // index 0, 1, ... with replacements applied
    // The last record was cut or damaged (a crash during its write) and is
    // left out.
    bool tornTail = false;
    // Bytes of the header and the whole records: where the next record goes.
    std::size_t validBytes = 0;
};

// The journal's contents, or nothing when it cannot be read: a damaged or
// cut header, or damage anywhere but in the last record.
std::optional<Contents> ParseJournal(std::string_view bytes);

}  // namespace lvm5::journal
