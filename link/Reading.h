#pragma once
// A reading of the instrument: its raw field in hundredths, scaled to
// micrometres or arc-seconds, and as the dialogs show it.
#include <string>

namespace lvm5 {

// The float factor 0.01f, one rounding.
inline float ScaleReading(float raw) {
    return raw * 0.01f;
}
// A stored value as the dialogs show it ("%6.2f").
std::string FormatReading(float value);

}  // namespace lvm5
