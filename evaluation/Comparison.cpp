/*
 * Compares several runs of one measurement, channel by channel, and separates the two error
 * sources of a reversal. Compare takes runs that CheckRuns has accepted; for each channel the
 * readings are put in station order, turned into profiles, and taken from their own end-point
 * lines, after which the statistics per point, the statistics per run and any separation are
 * computed in that order. A problem inside one channel replaces that channel's results with a
 * message and leaves the others alone. NaN stands for values that do not exist, and a last check
 * refuses results that are not finite where they should be.
 */
#include "Comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include "Format.h"

namespace lvm5::eval {

const char* const kTextTooFewRuns = "比較には 2 つ以上の測定ファイルが必要です。";
const char* const kTextTooManyRuns = "比較できる測定ファイルは 64 個までです。";
const char* const kTextReversalRuns =
    "反転測定には前進の測定 1 つと後退 (反転後) の測定 1 つが必要です。";
const char* const kTextLevelNeedsAngle =
    "水準器の反転は角度のチャンネル (Yawing, Pitching) だけです。";
const char* const kTextStraightedgeNeedsLinear =
    "直定規の反転は変位のチャンネル (Horizontal, Vertical) だけです。";

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Arc seconds in one radian, about 206265; dividing an angle in seconds by it gives radians.
constexpr double kSecondsPerRadian = 180.0 * 3600.0 / std::numbers::pi;

struct KindText {
    CompareKind kind;
    const char* key;
    const char* name;
};
// CompareKindKey and CompareKindName index this table with the enum's value, so its order must be
// that of CompareKind.
constexpr KindText kKinds[] = {
    {CompareKind::Repeat, "repeat", "繰り返し測定"},
    {CompareKind::LevelReversal, "level-reversal", "水準器の反転測定"},
    {CompareKind::StraightedgeReversal, "straightedge-reversal", "直定規の反転測定"},
};

bool IsReversal(CompareKind kind) {
    return kind != CompareKind::Repeat;
}

// Mean and sample standard deviation (n - 1) of values, two passes.
struct Spread {
    // Everything starts as NaN, so whatever cannot be computed stays marked as missing. The values
    // 1, 2, 6 give mean 3, low 1, high 6 and a deviation of sqrt((4 + 1 + 9) / 2), about 2.65.
    double mean = kNaN, stddev = kNaN, low = kNaN, high = kNaN;
};
template <class Get>
Spread SpreadOf(std::size_t n, Get get) {
    Spread s;
    // Reached for the backward mean when all runs are forward: the NaN result becomes an empty
    // cell or a JSON null.
    if (n == 0)
        return s;
    double sum = 0;
    s.low = s.high = get(0);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = get(i);
        sum += v;
        s.low = std::min(s.low, v);
        s.high = std::max(s.high, v);
    }
    s.mean = sum / static_cast<double>(n);
    // A single value has a mean and a range but no sample deviation; dividing by n - 1 would
    // divide by zero.
    if (n < 2)
        return s;
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = get(i) - s.mean;
        squares += d * d;
    }
    s.stddev = std::sqrt(squares / static_cast<double>(n - 1));
    return s;
}

// y relative to its end-point line.
std::vector<double> FromEndPointLine(const std::vector<double>& x, const std::vector<double>& y) {
    return Deviations(x, y, EndPointLine(x, y));
}

// The readings of channel c of a run in station order.
std::vector<float> StationOrder(const RunInput& run, std::size_t c) {
    // The count must not be negative, as the cast would turn -1 into a huge size; Compare clamps
    // it before this is called.
    const std::size_t n = static_cast<std::size_t>(run.points);
    std::vector<float> r(run.channels[c], run.channels[c] + n);
    // A backward run starts at the far end, so its readings 7, 8, 9 become 9, 8, 7, and index k
    // then means the same station in every run.
    if (run.backward)
        std::reverse(r.begin(), r.end());
    return r;
}

// The level reversal works on angles and the straightedge reversal on displacements; repeat runs
// can be compared on either.
bool Applies(CompareKind kind, ChannelKind channel) {
    switch (kind) {
        case CompareKind::LevelReversal:
            return channel == ChannelKind::Angle;
        case CompareKind::StraightedgeReversal:
            return channel == ChannelKind::Linear;
        case CompareKind::Repeat:
            break;
    }
    return true;
}

// Expects ch.x and ch.profiles to be filled, with profiles[r] belonging to runs[r], since the
// directions are looked up by the same index.
void PointStatistics(ChannelComparison& ch, const std::vector<RunInput>& runs) {
    const std::size_t count = ch.x.size(), n = runs.size();
    ch.mean.resize(count);
    ch.stddev.resize(count);
    ch.range.resize(count);
    ch.forwardMean.resize(count);
    ch.backwardMean.resize(count);
    ch.reversal.resize(count);
    std::vector<std::size_t> forward, backward;
    for (std::size_t r = 0; r < n; ++r)
        (runs[r].backward ? backward : forward).push_back(r);
    for (std::size_t k = 0; k < count; ++k) {
        // The statistics go across the runs at one station, not along the profile.
        const Spread all = SpreadOf(n, [&](std::size_t r) { return ch.profiles[r][k]; });
        ch.mean[k] = all.mean;
        ch.stddev[k] = all.stddev;
        ch.range[k] = all.high - all.low;
        ch.forwardMean[k] = SpreadOf(forward.size(), [&](std::size_t i) {
                                return ch.profiles[forward[i]][k];
                            }).mean;
        ch.backwardMean[k] = SpreadOf(backward.size(), [&](std::size_t i) {
                                 return ch.profiles[backward[i]][k];
                             }).mean;
        // If either direction has no runs its mean is NaN, and the subtraction carries that over,
        // so the reversal value is missing as well.
        ch.reversal[k] = ch.forwardMean[k] - ch.backwardMean[k];
    }
}

// Must run after PointStatistics, because the last step evaluates ch.mean.
void RunStatistics(ChannelComparison& ch) {
    const std::size_t n = ch.profiles.size();
    ch.runResults.reserve(n);
    for (const std::vector<double>& p : ch.profiles)
        ch.runResults.push_back(EvaluateProfile(ch.x, p));
    for (std::size_t m = 0; m < kMethodCount; ++m) {
        // Here the spread is over the runs' straightness values, separately for each method.
        const Spread s =
            SpreadOf(n, [&](std::size_t r) { return ch.runResults[r].methods[m].error; });
        ch.errorMean[m] = s.mean;
        ch.errorStd[m] = s.stddev;
    }
    // This is not errorMean: deviations of opposite sign cancel in the mean profile. Runs of 0, 1,
    // 0 and 0, -1, 0 each have an end-point straightness of 1, but their mean profile has 0.
    ch.meanResult = EvaluateProfile(ch.x, ch.mean);
}

SeparatedProfile Separate(const char* key, const char* name, const std::vector<double>& x,
                          std::vector<double> y) {
    // The line is removed here because integrated heights still contain the tilt; a caller that
    // wants the tilt has to take it beforehand.
    SeparatedProfile s{key, name, FromEndPointLine(x, y), {}};
    s.result = EvaluateProfile(x, s.y);
    return s;
}

// The index of the forward and of the backward run of a reversal.
std::pair<std::size_t, std::size_t> ReversalPair(const std::vector<RunInput>& runs) {
    // Relies on CheckRuns having allowed exactly one run in each direction. The order of the two
    // does not matter, but with several of one direction the last would win, and a missing one
    // would stay at index 0.
    std::size_t f = 0, b = 0;
    for (std::size_t r = 0; r < runs.size(); ++r)
        (runs[r].backward ? b : f) = r;
    return {f, b};
}

// Empty when done, else why not.
std::string LevelReversal(ChannelComparison& ch, std::size_t c, const std::vector<RunInput>& runs,
                          double stepMm) {
    const auto [fi, bi] = ReversalPair(runs);
    // Starts again from the raw readings: the profiles in ch are already integrated and have lost
    // their end-point lines, and with them the constant part of the offset.
    const std::vector<float> f = StationOrder(runs[fi], c), b = StationOrder(runs[bi], c);
    LevelResult level;
    level.slopeSec.resize(f.size());
    level.offsetSec.resize(f.size());
    for (std::size_t k = 0; k < f.size(); ++k) {
        // The forward reading is slope plus offset and the backward one, with the level turned, is
        // offset minus slope. Readings of 5 and -1 give a slope of 3 and an offset of 2. Widening
        // to double first keeps the sum and difference from being rounded as floats.
        const double fk = f[k], bk = b[k];
        level.slopeSec[k] = 0.5 * (fk - bk);
        level.offsetSec[k] = 0.5 * (fk + bk);
    }
    const Spread z = SpreadOf(f.size(), [&](std::size_t k) { return level.offsetSec[k]; });
    level.offsetMeanSec = z.mean;
    level.offsetStdSec = z.stddev;
    level.offsetRangeSec = z.high - z.low;
    // The tangent of the angle is a rise per length, and 1e6 turns m/m into um/m; a mean offset of
    // 1 second is about 4.85 um/m.
    level.offsetUmPerM = 1e6 * std::tan(z.mean / kSecondsPerRadian);
    Profile heights = MakeAngleProfile(level.slopeSec.data(), level.slopeSec.size(), stepMm);
    if (!heights.error.empty())
        return heights.error;
    LineResult tilt;
    // Taken before the next steps, since heights.y is moved away below and Separate removes this
    // very line.
    tilt.line = EndPointLine(heights.x, heights.y);
    level.tiltSec = tilt.SlopeSec();
    level.tiltUmPerM = tilt.SlopeUmPerM();
    ch.separated.push_back(Separate("heights", "勾配からの高さ", ch.x, std::move(heights.y)));
    ch.level = std::move(level);
    return {};
}

void StraightedgeReversal(ChannelComparison& ch, const std::vector<RunInput>& runs,
                          bool swapRoles) {
    // Works on the deviations already taken from the end-point lines, so the setup shift and tilt
    // of either run do not enter the separation.
    const auto [fi, bi] = ReversalPair(runs);
    const std::vector<double>&m1 = ch.profiles[fi], &m2 = ch.profiles[bi];
    std::vector<double> sum(m1.size()), difference(m1.size());
    for (std::size_t k = 0; k < m1.size(); ++k) {
        // If the part turned over deviates by 3 and the other by 1, the runs show 4 and 2; the
        // half sum gives back 3 and the half difference 1.
        sum[k] = 0.5 * (m1[k] + m2[k]);
        difference[k] = 0.5 * (m1[k] - m2[k]);
    }
    // With the probe moved to the other side, what was turned over keeps its
    // sign in both runs and the other changes it: the half sum is the one
    // turned over (the straightedge, unless the roles are swapped).
    if (!swapRoles) {
        ch.separated.push_back(Separate("straightedge", "直定規", ch.x, std::move(sum)));
        ch.separated.push_back(Separate("slideway", "案内面", ch.x, std::move(difference)));
    } else {
        ch.separated.push_back(Separate("slideway", "案内面", ch.x, std::move(sum)));
        ch.separated.push_back(Separate("straightedge", "直定規", ch.x, std::move(difference)));
    }
}

ChannelComparison CompareChannel(CompareKind kind, std::size_t c, const std::vector<RunInput>& runs,
                                 bool swapRoles, double stepMm) {
    ChannelComparison ch;
    ch.info = &kChannels[c];
    // Refused before any reading is used; the other channels of the same comparison are still
    // evaluated.
    if (!Applies(kind, ch.info->kind)) {
        ch.error = kind == CompareKind::LevelReversal ? kTextLevelNeedsAngle
                                                      : kTextStraightedgeNeedsLinear;
        return ch;
    }
    ch.profiles.reserve(runs.size());
    for (const RunInput& run : runs) {
        const std::vector<float> readings = StationOrder(run, c);
        Profile p = MakeProfile(ch.info->kind, readings.data(), readings.size(), stepMm);
        if (!p.error.empty()) {
            // Drops the positions and profiles gathered from earlier runs, so a failed channel
            // holds nothing but its info and its reason.
            ch = ChannelComparison{};
            ch.info = &kChannels[c];
            ch.error = runs.size() > 1 ? run.name + ": " + p.error : p.error;
            return ch;
        }
        // The positions of the first run serve for all, which holds because CheckRuns demands
        // equal point counts and step lengths.
        if (ch.x.empty())
            ch.x = std::move(p.x);
        ch.profiles.push_back(FromEndPointLine(ch.x, p.y));
    }
    // The order matters: the run statistics read the mean profile made here, and the straightedge
    // separation reads the profiles.
    PointStatistics(ch, runs);
    RunStatistics(ch);
    if (kind == CompareKind::LevelReversal) {
        if (std::string why = LevelReversal(ch, c, runs, stepMm); !why.empty()) {
            // The statistics computed above are discarded too, so the channel is reported either
            // completely or not at all.
            ch = ChannelComparison{};
            ch.info = &kChannels[c];
            ch.error = std::move(why);
        }
    } else if (kind == CompareKind::StraightedgeReversal) {
        StraightedgeReversal(ch, runs, swapRoles);
    }
    return ch;
}

bool Finite(const ProfileResult& r) {
    for (const LineResult& l : r.methods)
        if (!std::isfinite(l.error) || !std::isfinite(l.line.slope) ||
            !std::isfinite(l.line.intercept))
            return false;
    return true;
}

// Looks only at values that must exist. The means per direction and the reversal value are left
// out, because they are rightly NaN when one direction has no runs.
bool Finite(const ChannelComparison& ch) {
    if (!Finite(ch.meanResult))
        return false;
    for (const ProfileResult& r : ch.runResults)
        if (!Finite(r))
            return false;
    for (const SeparatedProfile& s : ch.separated)
        if (!Finite(s.result))
            return false;
    // With two or more runs each point has a deviation, so a value that is not finite here means
    // that the arithmetic overflowed.
    return std::all_of(ch.stddev.begin(), ch.stddev.end(),
                       [](double v) { return std::isfinite(v); });
}

}  // namespace

std::optional<CompareKind> ParseCompareKind(std::string_view name) {
    // The match is exact, including case; an unknown name yields nullopt and leaves the message to
    // the caller.
    for (const KindText& k : kKinds)
        if (name == k.key)
            return k.kind;
    return std::nullopt;
}

const char* CompareKindKey(CompareKind kind) {
    return kKinds[static_cast<int>(kind)].key;
}

const char* CompareKindName(CompareKind kind) {
    return kKinds[static_cast<int>(kind)].name;
}

// Returns an empty string when the runs can be compared, else the first reason found. The size
// tests come first, as front() needs at least one run.
std::string CheckRuns(CompareKind kind, const std::vector<RunInput>& runs) {
    if (runs.size() < kMinRuns)
        return kTextTooFewRuns;
    if (runs.size() > kMaxRuns)
        return kTextTooManyRuns;
    const RunInput& first = runs.front();
    for (const RunInput& run : runs) {
        // Runs are matched point by point, so the count has to be equal; the message names both
        // files and both counts.
        if (run.points != first.points)
            return FormatC("%s: 測定点数 (%lld) が %s (%lld) と違うため比較できません。",
                           run.name.c_str(), static_cast<long long>(run.points), first.name.c_str(),
                           static_cast<long long>(first.points));
        // The step lengths are compared exactly, without tolerance, because the stations of all
        // runs must coincide; 25 and 25.001 are refused.
        if (run.stepMm != first.stepMm)
            return run.name + ": ステップ長 (" + ShortestNumber(run.stepMm) + " mm) が " +
                   first.name + " (" + ShortestNumber(first.stepMm) +
                   " mm) と違うため比較できません。";
    }
    if (IsReversal(kind)) {
        const auto backward =
            std::count_if(runs.begin(), runs.end(), [](const RunInput& r) { return r.backward; });
        // Computed as a signed number to match the result of count_if. Repeat runs skip this test
        // and may mix directions freely.
        const auto forward = static_cast<std::ptrdiff_t>(runs.size()) - backward;
        if (forward != 1 || backward != 1)
            return FormatC("%s (前進 %lld、後退 %lld)", kTextReversalRuns,
                           static_cast<long long>(forward), static_cast<long long>(backward));
    }
    return {};
}

Comparison Compare(CompareKind kind, const std::vector<RunInput>& runs, bool swapRoles) {
    Comparison cmp;
    cmp.kind = kind;
    // Cleared for the other kinds, so the outputs can rely on the flag without asking for the
    // kind.
    cmp.swapRoles = swapRoles && kind == CompareKind::StraightedgeReversal;
    if (!runs.empty()) {
        cmp.points = runs.front().points;
        cmp.stepMm = runs.front().stepMm;
    }
    for (const RunInput& run : runs)
        cmp.runs.push_back({run.name, run.backward});
    const bool stepOk = StepLengthUsable(cmp.stepMm);
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        ChannelComparison& ch = cmp.channels[c];
        // A null array matters only for a run that has points; a run without any is never read
        // through its pointer.
        const bool arrays = std::all_of(runs.begin(), runs.end(), [c](const RunInput& r) {
            return r.points <= 0 || r.channels[c] != nullptr;
        });
        if (!stepOk || !arrays || runs.size() < kMinRuns) {
            ch.info = &kChannels[c];
            ch.error = !stepOk ? kTextBadStep : kTextTooFewRuns;
            continue;
        }
        // Works on a copy, so the caller's runs keep their counts; the copy duplicates the
        // pointers, not the readings.
        std::vector<RunInput> safe = runs;
        for (RunInput& r : safe)
            r.points = std::max<std::int64_t>(0, r.points);
        try {
            // Running out of memory costs only the channel being worked on: its partial results
            // are replaced by a message and the loop goes on.
            ch = CompareChannel(kind, c, safe, cmp.swapRoles, cmp.stepMm);
        } catch (const std::bad_alloc&) {
            ch = ChannelComparison{};
            ch.info = &kChannels[c];
            ch.error = kTextNoMemory;
            continue;
        }
        // Extreme but finite readings can overflow in the sums or squares, so the channel is
        // refused as a whole instead of showing infinities.
        if (ch.Evaluable() && !Finite(ch)) {
            ch = ChannelComparison{};
            ch.info = &kChannels[c];
            ch.error = kTextOutOfRange;
        }
    }
    return cmp;
}

}  // namespace lvm5::eval
