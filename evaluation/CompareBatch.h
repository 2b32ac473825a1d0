#pragma once
// lvm5 --compare [--backward] FILE [[--backward] FILE]...
//     [--kind repeat|level-reversal|straightedge-reversal] [--swap-roles]
//     [--step MM] [--format text|csv|json]
// The comparison of repeat or reversal runs on standard output, no window.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Comparison.h"
#include "Report.h"

namespace lvm5::eval {

struct CompareArgs {
    std::vector<std::string> files;
    std::vector<bool> backward;  // per file: "--backward" stood before it
    CompareKind kind = CompareKind::Repeat;
    bool swapRoles = false;
    std::optional<double> stepMm;  // --step, else each file's record, else the setting
    Format format = Format::Text;
};

// args: the command line without the program's name and Qt's options. The
// arguments, or the message that refuses them.
struct ParsedCompareArgs {
    CompareArgs args;
    std::string error;
};
ParsedCompareArgs ParseCompareArgs(const std::vector<std::string>& args);

}  // namespace lvm5::eval

// 0 on success; otherwise the message goes to standard error, nothing to out,
// and the result is 1. storedStep: the step length setting.
int CompareBatch(const std::vector<std::string>& args, double storedStep, std::FILE* out = stdout);
