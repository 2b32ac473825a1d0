#pragma once
// How two measured lines stand to each other: the squareness of two axes and
// the parallelism of two lines, from the angles of their reference lines.
//
// Each line is a displacement channel (Horizontal or Vertical) of its own
// measurement with its own step length; its reference line (end points, least
// squares or minimum zone) has the angle theta = atan(slope) in arc-seconds.
//   squareness  = theta2 - theta1 + e, e the optical square's calibrated error;
//   parallelism = theta2 - theta1, also as um/m (1e6 tan) and as the
//                 deviation over the common (shorter) length.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Evaluation.h"

namespace lvm5::eval {

enum class TwoLineKind { Squareness, Parallelism };

struct LineInput {
    std::string name;  // the file, for the messages
    double stepMm = kDefaultStepMm;
    std::int64_t points = 0;
    const float* readings = nullptr;  // the channel's `points` readings
};

struct TwoLineResult {
    TwoLineKind kind = TwoLineKind::Squareness;
    std::size_t channel = 0;  // 0 Horizontal, 1 Vertical
    Method method = Method::LeastSquares;
    double stepMm[2] = {kDefaultStepMm, kDefaultStepMm};
    double lengthMm[2] = {0, 0};  // (n - 1) L of each
    Profile profiles[2];          // each line's positions and readings
    ProfileResult lines[2];       // every reference line of each
    double theta1Sec = 0, theta2Sec = 0;
    // Squareness.
    double squareErrorSec = 0;
    double squarenessSec = 0;
    // Parallelism.
    double parallelismSec = 0;
    double parallelismUmPerM = 0;
    double commonLengthMm = 0;
    double deviationUm = 0;

    const LineResult& Line(std::size_t i) const { return lines[i][method]; }
};

struct TwoLineOutcome {
    std::string error;  // empty when evaluated; names the file where one is at fault
    TwoLineResult result;
};

// channel: 0 or 1. squareErrorSec counts for the squareness only.
TwoLineOutcome EvaluateTwoLines(TwoLineKind kind, std::size_t channel, Method method,
                                const LineInput& line1, const LineInput& line2,
                                double squareErrorSec = 0);

// The names of the command line: "squareness", "parallelism";
// "end-point", "least-squares", "minimum-zone"; "Horizontal", "Vertical"
// (without regard to case). Nothing for anything else.
std::optional<TwoLineKind> ParseTwoLineKind(std::string_view name);
std::optional<Method> ParseMethodName(std::string_view name);
std::optional<std::size_t> ParseLinearChannel(std::string_view name);
const char* TwoLineKindKey(TwoLineKind kind);
const char* TwoLineKindName(TwoLineKind kind);  // for people
const char* MethodArgument(Method method);      // "end-point", ...
// A square's error in arc-seconds as typed: a number by the C rules, either
// sign, of less than 90 degrees.
std::optional<double> ParseSeconds(std::string_view text);

// The sign convention in words, stated in every output.
const char* TwoLineConvention(TwoLineKind kind);

extern const char* const kTextNotLinearChannel;
extern const char* const kTextBadSquareError;

}  // namespace lvm5::eval
