#pragma once
// The last record entered, the default of the next measurement, in the
// settings file: section "Report", values Operator, Instrument, Object,
// Remarks, Reference (end_point, least_squares, minimum_zone) and per channel
// <Channel>Tolerance, <Channel>LocalLength, <Channel>LocalTolerance (numbers
// with a "." decimal point; none when empty). A value that cannot be used is
// read as none.
#include <optional>

#include "Lv5Record.h"

// Nothing when the section holds none of them. The step length is the
// evaluation's setting (stepMm).
std::optional<lvm5::Lv5Record> LoadRecordDefaults(double stepMm);
// False when the settings file could not be written.
bool SaveRecordDefaults(const lvm5::Lv5Record& record);
