#pragma once
// lvm5 --report OUT.pdf FILE.lv5 [--step MM]: the one-page report of a
// measurement file as a PDF, by the file's record (its details, step length
// and tolerances; without one, no details and no verdicts), no window.
#include <optional>
#include <string>

// storedStep: the setting, for a file without a record. 0 on success,
// silently; otherwise the message goes to standard error, nothing is written
// (a previous file stays) and the result is 1. Needs a Qt GUI application
// object (the offscreen platform will do).
int ReportBatch(const std::string& outPath, const std::string& inPath,
                const std::optional<std::string>& stepText, double storedStep);
