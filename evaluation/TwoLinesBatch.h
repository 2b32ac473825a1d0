#pragma once
// lvm5 --squareness AXIS1.lv5 AXIS2.lv5 and lvm5 --parallelism LINE1.lv5 LINE2.lv5,
// each [--channel Horizontal|Vertical] [--method end-point|least-squares|minimum-zone]
// [--step1 MM] [--step2 MM] [--square-error SEC] [--format text|json]
// (--square-error for the squareness only): on standard output, no window.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Report.h"
#include "TwoLines.h"

namespace lvm5::eval {

struct TwoLineArgs {
    TwoLineKind kind = TwoLineKind::Squareness;
    std::vector<std::string> files;
    std::size_t channel = 0;
    Method method = Method::LeastSquares;
    std::optional<double> stepMm[2];  // else each file's record, else the setting
    double squareErrorSec = 0;
    Format format = Format::Text;
};

struct ParsedTwoLineArgs {
    TwoLineArgs args;
    std::string error;  // the message that refuses them
};
// args: the command line without the program's name and Qt's options.
ParsedTwoLineArgs ParseTwoLineArgs(const std::vector<std::string>& args);

}  // namespace lvm5::eval

// 0 on success; otherwise the message goes to standard error, nothing to out,
// and the result is 1. storedStep: the step length setting.
int TwoLinesBatch(const std::vector<std::string>& args, double storedStep, std::FILE* out = stdout);
