#pragma once
// The instrument's four channels, in the order of its reply, the document's
// arrays, the CSV columns and the chart's legend: two displacements in um and
// two angles in arc-seconds.
namespace lvm5 {

enum Channel : int { kHorizontal = 0, kVertical = 1, kYawing = 2, kPitching = 3 };
inline constexpr int kChannelCount = 4;

enum class ChannelKind { Linear, Angle };

struct ChannelInfo {
    const char* name;  // "Horizontal", as the CSV and the chart's legend name it
    const char* unit;  // of the readings: "um" or "sec"
    ChannelKind kind;
};

inline constexpr ChannelInfo kChannels[kChannelCount] = {
    {"Horizontal", "um", ChannelKind::Linear},
    {"Vertical", "um", ChannelKind::Linear},
    {"Yawing", "sec", ChannelKind::Angle},
    {"Pitching", "sec", ChannelKind::Angle},
};

inline constexpr bool IsLinearChannel(int channel) {
    return kChannels[channel].kind == ChannelKind::Linear;
}

}  // namespace lvm5
