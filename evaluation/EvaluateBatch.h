#pragma once
// lvm5 --evaluate FILE [--step MM] [--format text|csv|json]: the evaluation of
// a measurement file on standard output, no window.
#include <cstdio>
#include <optional>
#include <string>

// stepText: the --step argument, if any (else storedStep, the setting);
// format: the --format argument, if any (else text). 0 on success; otherwise
// the program's message goes to standard error, nothing to out, and the
// result is 1.
int EvaluateBatch(const std::string& inPath, const std::optional<std::string>& stepText,
                  double storedStep, const std::optional<std::string>& format,
                  std::FILE* out = stdout);
