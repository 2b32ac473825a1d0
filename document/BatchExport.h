#pragma once
#include <string>

// Reads the measurement file inPath as Open does and writes its CSV report to
// outPath. 0 on success, silently; otherwise the message the program would
// show goes to standard error, nothing is written, and the result is 1.
int ExportCsvBatch(const std::string& outPath, const std::string& inPath);
