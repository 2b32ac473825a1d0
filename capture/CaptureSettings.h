#pragma once
// The capture options in the application's settings file (section "Measure").
#include "CaptureOptions.h"

namespace lvm5 {

// The stored options; the defaults without an application or a settings file.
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
