/*
 * Formats a reading right-aligned to at least six characters; -1234.5 takes eight.
 */
#include "Reading.h"

#include "Format.h"

namespace lvm5 {

std::string FormatReading(float value) {
    return FormatC("%6.2f", static_cast<double>(value));
}

}  // namespace lvm5
