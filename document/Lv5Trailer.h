#pragma once
// The trailer of a .lv5 file, directly after the points (offset 48 + 16 n):
// the measurement's date and sample name, which the first 48 + 16 n bytes do
// not hold. Readers of that layout ignore trailing bytes, so a file with a
// trailer still opens in any of them. All integers little-endian:
//
//     0   4  "LV5X"
//     4   2  version, 1
//     6   2  L = 9 + k, the length of what follows up to the check
//     8   8  date and time, signed seconds since 1970-01-01 UTC; INT64_MIN: none
//    16   1  k, the sample name's length in bytes, 0 to 20
//    17   k  the sample name in code page 932
//  17+k   4  CRC-32 (zlib) of the bytes 0 to 16 + k
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace lvm5 {

struct Lv5Trailer {
    std::optional<std::time_t> measured;  // empty: a document never measured
    std::string sampleName;               // UTF-8
};

// The longest trailer: what a reader needs to look at after the points.
inline constexpr std::size_t kLv5TrailerMaxBytes = 17 + 20 + 4;

// The trailer's bytes. A name that the conditions dialog would not accept
// (it cannot have come from there) is written empty, so that the date still
// reaches the file in a valid trailer.
std::string EncodeLv5Trailer(const Lv5Trailer& trailer);

// The trailer at the start of bytes (anything after it is ignored), or
// nothing when it is damaged: wrong magic or version, a length that does not
// fit, a bad check, a name that is not valid code page 932 or that a typed
// name could not be.
std::optional<Lv5Trailer> DecodeLv5Trailer(std::string_view bytes);
// The length of the valid trailer at the start of bytes.
std::size_t Lv5TrailerSize(std::string_view bytes);

}  // namespace lvm5
