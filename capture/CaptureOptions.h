#pragma once
// The options of the extended measurement, as kept in the settings file
// (section "Measure"). Numbers are written and read by the classic "C" rules.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Channels.h"

namespace lvm5 {

struct CaptureOptions {
    bool bExtended = false;
    std::array<bool, kChannelCount> watched = {true, true, false, false};
    double windowUm = 0.05;
    double windowSec = 0.2;
    int dwellMs = 1000;
    bool bAverage = true;

    // The window of one channel, in its own unit.
    double Window(int channel) const { return IsLinearChannel(channel) ? windowUm : windowSec; }
    bool operator==(const CaptureOptions&) const = default;
};

// Limits the options dialog holds the operator to; a settings file with a
// value outside them is read as the default.
inline constexpr double kMinWindow = 0.001;
inline constexpr double kMaxWindow = 10000.0;
inline constexpr int kMinDwellMs = 100;
inline constexpr int kMaxDwellMs = 60000;

inline constexpr const char* kMeasureSection = "Measure";

// "Horizontal,Vertical": the names of the watched channels, in channel order.
std::string FormatWatched(const std::array<bool, kChannelCount>& watched);
// Names separated by commas, blanks around them ignored, case kept; nothing
// when a name is unknown or there is none (at least one channel is watched).
std::optional<std::array<bool, kChannelCount>> ParseWatched(std::string_view text);

// A number as the settings file and the dialog hold it: "0.05", "1000".
std::string FormatOptionNumber(double value);
// The whole text must be one decimal number (blanks around it allowed).
std::optional<double> ParseOptionNumber(std::string_view text);

// Reads and writes through the settings store: get(entry, default) returns the
// stored text or the default, put(entry, text) stores it.
using ProfileGet = std::function<std::string(const std::string& entry, const std::string& def)>;
using ProfilePut = std::function<void(const std::string& entry, const std::string& value)>;
CaptureOptions ReadCaptureOptions(const ProfileGet& get);
void WriteCaptureOptions(const CaptureOptions& options, const ProfilePut& put);

// The options in the program's settings file; the defaults without one.
CaptureOptions LoadCaptureOptions();
// False when the settings file could not be written.
bool SaveCaptureOptions(const CaptureOptions& options);

// The chart's y labels with decimals (section "Chart", "YLabelDecimals": 1
// on, 0 or anything else off), set in the same dialog.
inline constexpr const char* kChartSection = "Chart";
inline constexpr const char* kYLabelDecimalsEntry = "YLabelDecimals";
bool LoadYLabelDecimals();
bool SaveYLabelDecimals(bool on);

}  // namespace lvm5
