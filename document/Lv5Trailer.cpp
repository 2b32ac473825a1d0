/*
 * Turns a measurement's date and sample name into a checked byte block and back. The encoder drops
 * an unusable name but keeps the date, while the decoder gives up the whole block at the first
 * mismatch. The size function relies on a successful decode before it.
 */
#include "Lv5Trailer.h"

#include <cstdint>
#include <limits>

#include "Bytes.h"
#include "Cp932.h"
#include "MeasureRules.h"

namespace lvm5 {

namespace {

constexpr char kMagic[4] = {'L', 'V', '5', 'X'};
constexpr std::uint16_t kVersion = 1;
constexpr std::int64_t kNoDate = std::numeric_limits<std::int64_t>::min();
constexpr std::size_t kFixedBytes = 17;  // magic to k
constexpr std::size_t kCheckBytes = 4;
static_assert(sizeof(std::time_t) == sizeof(std::int64_t), "dates are 64-bit seconds");

}  // namespace

std::string EncodeLv5Trailer(const Lv5Trailer& trailer) {
    std::string name;
    if (CheckSampleName(trailer.sampleName) == SampleNameProblem::None)
        name = cp932::FromUtf8(trailer.sampleName).value_or(std::string());
    // The decoder refuses a longer name and would lose the date with it.
    if (name.size() > kSampleNameBytes)
        name.clear();
    std::string out(kMagic, sizeof kMagic);
    PutLE(out, kVersion, 2);
    PutLE(out, 9 + name.size(), 2);
    const std::int64_t when =
        trailer.measured ? static_cast<std::int64_t>(*trailer.measured) : kNoDate;
    PutLE(out, static_cast<std::uint64_t>(when), 8);
    PutLE(out, name.size(), 1);
    out += name;
    // The check is computed before PutLE appends it, so it covers everything written so far.
    PutLE(out, Crc32(out), 4);
    return out;
}

std::optional<Lv5Trailer> DecodeLv5Trailer(std::string_view bytes) {
    if (bytes.size() < kFixedBytes + kCheckBytes ||
        bytes.substr(0, 4) != std::string_view(kMagic, 4))
        return std::nullopt;
    if (GetLE(bytes, 4, 2) != kVersion)
        return std::nullopt;
    const std::size_t k = static_cast<unsigned char>(bytes[16]);
    // Bounds k before it serves as an offset: k = 5 needs L = 14 and at least 26 bytes.
    if (k > kSampleNameBytes || GetLE(bytes, 6, 2) != 9 + k ||
        bytes.size() < kFixedBytes + k + kCheckBytes)
        return std::nullopt;
    if (GetLE(bytes, kFixedBytes + k, 4) != Crc32(bytes.substr(0, kFixedBytes + k)))
        return std::nullopt;
    const auto name = cp932::ToUtf8(bytes.substr(kFixedBytes, k));
    if (!name || CheckSampleName(*name) != SampleNameProblem::None)
        return std::nullopt;
    Lv5Trailer t;
    const auto when = static_cast<std::int64_t>(GetLE(bytes, 8, 8));
    // Without a date the trailer is still valid and measured stays empty.
    if (when != kNoDate)
        t.measured = static_cast<std::time_t>(when);
    t.sampleName = *name;
    return t;
}

// Reads byte 16 unchecked; k = 5 gives 17 + 5 + 4 = 26, where the record starts.
std::size_t Lv5TrailerSize(std::string_view bytes) {
    return kFixedBytes + static_cast<unsigned char>(bytes[16]) + kCheckBytes;
}

}  // namespace lvm5
