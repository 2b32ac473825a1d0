#pragma once
// The CSV report of a measurement: code page 932, CR LF line ends, ten header
// lines and one row per point. Fields are not quoted.
#include <string>

#include "Archive.h"
#include "CsvFormat.h"

class CLvm5Doc;

namespace lvm5::csv {

// The ten header lines, in UTF-8 (converted when written).
std::string HeaderUtf8(const CLvm5Doc& doc);

// The date line's value: "%y/%m/%d" of the local date, empty without one.
std::string DateText(const CLvm5Doc& doc);

}  // namespace lvm5::csv

// The message for a report that could not be written (caption "WARNING").
std::string CsvWriteErrorText(CFileException::Cause cause, int osError, const std::string& path);
