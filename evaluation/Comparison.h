#pragma once
// Repeat and reversal runs of one line compared point by point.
//
// Every run is taken in station order: a backward run was measured from the
// far end, so its readings are put back in the forward order. Each channel of
// each run becomes its profile as the evaluation makes it (displacements as
// read, angles integrated to heights) and is then taken relative to its own
// end-point line, so that the set-up's offset and tilt drop out. Per point
// the runs give a mean, a sample standard deviation (n - 1), a range, the
// means of the forward and of the backward runs and their difference (the
// reversal value).
//
// Level reversal (angle channels): the backward run was made with the
// instrument turned through 180 degrees, so at each step f = s + z and
// b = -s + z for the slope s and the instrument's zero offset z.
// Straightedge reversal (displacement channels): the second run was made with
// the straightedge turned over and the probe on its other side, so
// M1 = S + P and M2 = S - P for the straightedge S and the slideway P.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Evaluation.h"

namespace lvm5::eval {

enum class CompareKind { Repeat, LevelReversal, StraightedgeReversal };
inline constexpr std::size_t kMinRuns = 2;
inline constexpr std::size_t kMaxRuns = 64;

// "repeat", "level-reversal", "straightedge-reversal"; nothing otherwise.
std::optional<CompareKind> ParseCompareKind(std::string_view name);
const char* CompareKindKey(CompareKind kind);   // the name above
const char* CompareKindName(CompareKind kind);  // for people

// One run as read from its file.
struct RunInput {
    std::string name;  // the file, for the messages
    bool backward = false;
    double stepMm = kDefaultStepMm;
    std::int64_t points = 0;
    // Horizontal, Vertical, Yawing, Pitching: `points` readings each in the
    // order measured (null when points is 0).
    std::array<const float*, kChannelCount> channels{};
};

// Why these runs cannot be compared by this kind (a message naming the file
// and the reason), or empty: 2 to 64 runs of equal point counts and step
// lengths; a reversal needs one forward and one backward run.
std::string CheckRuns(CompareKind kind, const std::vector<RunInput>& runs);

// A profile that the reversal separates out, at the channel's positions and
// relative to its own end-point line.
struct SeparatedProfile {
    const char* key;   // "heights", "straightedge", "slideway"
    const char* name;  // for people
    std::vector<double> y;
    ProfileResult result;
};

// The level reversal of one angle channel.
struct LevelResult {
    std::vector<double> slopeSec;   // per step, (f - b) / 2
    std::vector<double> offsetSec;  // per step, (f + b) / 2
    double offsetMeanSec = 0, offsetStdSec = 0, offsetRangeSec = 0;
    double offsetUmPerM = 0;  // the mean zero offset as a rise per metre
    // The absolute tilt of the line from the separated slopes: its end-point
    // line, which a constant zero offset would otherwise change.
    double tiltSec = 0, tiltUmPerM = 0;
};

struct ChannelComparison {
    const ChannelInfo* info = nullptr;
    std::string error;  // empty when compared
    bool Evaluable() const { return error.empty(); }

    std::vector<double> x;                      // mm
    std::vector<std::vector<double>> profiles;  // um, per run, station order
    // Per point, um. The forward and backward means are NaN without runs of
    // that direction, the reversal value without both.
    std::vector<double> mean, stddev, range, forwardMean, backwardMean, reversal;

    std::vector<ProfileResult> runResults;  // per run
    double errorMean[kMethodCount] = {};    // um, over the runs
    double errorStd[kMethodCount] = {};     // um, n - 1
    ProfileResult meanResult;               // the mean profile evaluated

    std::vector<SeparatedProfile> separated;  // one for a level, two for a straightedge
    std::optional<LevelResult> level;
};

struct RunLabel {
    std::string name;
    bool backward = false;
};

struct Comparison {
    CompareKind kind = CompareKind::Repeat;
    bool swapRoles = false;  // the part, not the straightedge, was turned
    std::int64_t points = 0;
    double stepMm = kDefaultStepMm;
    std::vector<RunLabel> runs;
    ChannelComparison channels[kChannelCount];
};

// The comparison of runs that CheckRuns accepts. A channel that cannot be
// compared (a run not evaluable, a channel the reversal does not apply to,
// no memory) has its reason. swapRoles: for a straightedge reversal, the sum
// is the slideway and the difference the straightedge.
Comparison Compare(CompareKind kind, const std::vector<RunInput>& runs, bool swapRoles = false);

extern const char* const kTextTooFewRuns;
extern const char* const kTextTooManyRuns;
extern const char* const kTextReversalRuns;
extern const char* const kTextLevelNeedsAngle;
extern const char* const kTextStraightedgeNeedsLinear;

}  // namespace lvm5::eval
