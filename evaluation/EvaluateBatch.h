#pragma once
// lvm5 --evaluate FILE [--step MM] [--format text|csv|json]: the evaluation of
// a measurement file on standard output, no window.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "Report.h"

class CLvm5Doc;

// What the json and text forms say beside the numbers: by default the sample
// name, the date and the record of the file; a caller adds its verdicts.
using Annotator =
    std::function<lvm5::eval::Annotations(const CLvm5Doc& doc, const lvm5::eval::Evaluation& ev)>;
lvm5::eval::Annotations BasicAnnotations(const CLvm5Doc& doc);

// stepText: the --step argument, if any (else the step of the file's record,
// else storedStep, the setting);
// format: the --format argument, if any (else text). 0 on success; otherwise
// the program's message goes to standard error, nothing to out, and the
// result is 1.
int EvaluateBatch(const std::string& inPath, const std::optional<std::string>& stepText,
                  double storedStep, const std::optional<std::string>& format,
                  std::FILE* out = stdout, const Annotator& annotate = {});
