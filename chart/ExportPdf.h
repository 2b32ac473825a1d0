#pragma once
#include <string>

// Reads the measurement file inPath as Open does and prints its chart, through
// the same print path as paper, into a one-page PDF at outPath; no window. 0 on
// success, silently; otherwise the program's message goes to standard error,
// nothing is written (a previous file at outPath stays), and the result is 1.
// Needs a Qt GUI application object (the offscreen platform will do).
int ExportPdfBatch(const std::string& outPath, const std::string& inPath);
