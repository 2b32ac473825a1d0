#pragma once
// lvm5 --flatness JOB.lvf [--format text|csv|json]: the evaluation of a
// flatness job on standard output, no window.
#include <cstdio>
#include <optional>
#include <string>

#include "Flatness.h"

namespace lvm5::flat {

// format: the --format argument, if any (else text). 0 on success;
// otherwise the message goes to standard error, nothing to out, and the
// result is 1.
int FlatnessBatch(const std::string& jobPath, const std::optional<std::string>& format,
                  const Options& options, std::FILE* out = stdout);

}  // namespace lvm5::flat
