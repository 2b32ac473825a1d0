#pragma once
// The capture options in the application's settings file (section "Measure").
#include "CaptureOptions.h"

namespace lvm5 {

// The stored options; the defaults without an application or a settings file.
CaptureOptions LoadCaptureOptions();
// False when the settings file could not be written.
bool SaveCaptureOptions(const CaptureOptions& options);

}  // namespace lvm5
