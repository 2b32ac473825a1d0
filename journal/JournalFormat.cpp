/*
 * Packs a run's conditions and points into journal bytes and reads them back, working on strings
 * alone without touching a file. The encoders build each block in a string and close it with a
 * CRC-32 over that block. ParseJournal checks the header first, then walks the records in file
 * order, adding, replacing or marking points as it goes. It also keeps count of the bytes it has
 * accepted, so that a writer knows where to go on after a torn tail.
 */
#include "JournalFormat.h"

#include <bit>
#include <cstring>
#include <limits>

#include "Bytes.h"

namespace lvm5::journal {

namespace {

constexpr char kMagic[4] = {'L', 'V', '5', 'J'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderFixed = 21;  // magic to m
constexpr std::size_t kCheckBytes = 4;
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

void PutFloat(std::string& out, float v) {
    PutLE(out, std::bit_cast<std::uint32_t>(v), 4);
}

float GetFloat(std::string_view in, std::size_t at) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(GetLE(in, at, 4)));
}

}  // namespace

std::string EncodeHeader(const RunConditions& run) {
    std::string name = run.sampleName.substr(0, kMaxNameBytes);
    std::string out(kMagic, sizeof kMagic);
    PutLE(out, kVersion, 2);
    // A name of 5 bytes gives 21 + 5 + 4 = 30. ParseJournal refuses a header whose stored length
    // does not agree with its m.
    PutLE(out, kHeaderFixed + name.size() + kCheckBytes, 2);
    PutLE(out, run.divisionCount, 2);
    PutLE(out, 0, 2);
    const std::int64_t start = run.startTime ? static_cast<std::int64_t>(*run.startTime) : kNoTime;
    PutLE(out, static_cast<std::uint64_t>(start), 8);
    PutLE(out, name.size(), 1);
    out += name;
    // The check is computed before PutLE appends it, so it covers the magic to the name but not
    // itself.
    PutLE(out, Crc32(out), 4);
    return out;
}

namespace {

void PutRecord(std::string& out, std::int32_t index, const float (&values)[5]) {
    // A mark shares its string with the point before it, so the start is kept to let each check
    // cover only its own 24 bytes.
    const std::size_t start = out.size();
    PutLE(out, static_cast<std::uint32_t>(index), 4);
    for (float v : values)
        PutFloat(out, v);
    PutLE(out, Crc32(std::string_view(out).substr(start)), 4);
}

}  // namespace

std::string EncodeRecord(const Point& p) {
    std::string out;
    out.reserve(2 * kRecordBytes);
    PutRecord(out, p.index, {p.time, p.horz, p.vert, p.yaw, p.pitch});
    // Point 0 is marked by -1 and point 4 by -5, so a mark's index is never taken for a point's.
    if (p.unsettled)
        PutRecord(out, -1 - p.index, {0, 0, 0, 0, 0});
    return out;
}

std::optional<Contents> ParseJournal(std::string_view bytes) {
    if (bytes.size() < kHeaderFixed + kCheckBytes ||
        bytes.substr(0, 4) != std::string_view(kMagic, 4) || GetLE(bytes, 4, 2) != kVersion)
        return std::nullopt;
    const std::size_t m = static_cast<unsigned char>(bytes[20]);
    const std::size_t headerBytes = kHeaderFixed + m + kCheckBytes;
    // The size test has to come before the CRC is read at 21 + m, which lies past the end of a cut
    // file.
    if (GetLE(bytes, 6, 2) != headerBytes || bytes.size() < headerBytes ||
        GetLE(bytes, kHeaderFixed + m, 4) != Crc32(bytes.substr(0, kHeaderFixed + m)))
        return std::nullopt;
    Contents c;
    c.run.divisionCount = static_cast<std::uint16_t>(GetLE(bytes, 8, 2));
    const auto start = static_cast<std::int64_t>(GetLE(bytes, 12, 8));
    if (start != kNoTime)
        c.run.startTime = static_cast<std::time_t>(start);
    c.run.sampleName = std::string(bytes.substr(kHeaderFixed, m));

    c.validBytes = headerBytes;
    for (std::size_t at = headerBytes; at < bytes.size(); at += kRecordBytes) {
        const std::size_t left = bytes.size() - at;
        // With exactly 28 bytes left this is the last record too, and a bad check means a torn
        // tail. With 56 left the same bad check is damage in the middle, and the journal is
        // refused.
        const bool last = left <= kRecordBytes;
        if (left < kRecordBytes) {
            c.tornTail = true;  // the write of the last record did not finish
            break;
        }
        const std::string_view r = bytes.substr(at, kRecordBytes);
        if (GetLE(r, 24, 4) != Crc32(r.substr(0, 24))) {
            if (!last)
                return std::nullopt;
            c.tornTail = true;
            break;
        }
        const auto index = static_cast<std::int32_t>(GetLE(r, 0, 4));
        if (index < 0) {
            // A mark of a point recorded before it.
            const std::int64_t marked = -1 - static_cast<std::int64_t>(index);
            if (static_cast<std::uint64_t>(marked) >= c.points.size())
                return std::nullopt;
            c.points[static_cast<std::size_t>(marked)].unsettled = true;
            c.validBytes = at + kRecordBytes;
            continue;
        }
        Point p;
        p.index = index;
        p.time = GetFloat(r, 4);
        p.horz = GetFloat(r, 8);
        p.vert = GetFloat(r, 12);
        p.yaw = GetFloat(r, 16);
        p.pitch = GetFloat(r, 20);
        // A whole, checked record out of order was not written by a run.
        if (p.index < 0 || static_cast<std::size_t>(p.index) > c.points.size())
            return std::nullopt;
        // p starts out with unsettled false, so a replacement also clears an earlier mark.
        if (static_cast<std::size_t>(p.index) == c.points.size())
            c.points.push_back(p);
        else
            c.points[static_cast<std::size_t>(p.index)] = p;
        c.validBytes = at + kRecordBytes;
    }
    return c;
}

}  // namespace lvm5::journal
