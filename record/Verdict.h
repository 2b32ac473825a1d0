#pragma once
// The verdicts of a measurement against the tolerances of its record: each
// channel's straightness error by each reference line against its tolerance
// over the measured length, and the local straightness (the largest error of
// any run of points within a segment of a given length, by the record's
// reference line) against its local tolerance.
#include <cstddef>
#include <optional>
#include <string>

#include "Evaluation.h"
#include "Lv5Record.h"

class CLvm5Doc;

namespace lvm5::record {

enum class Verdict { None, Pass, Fail };

// 合格 / 不合格; empty for None.
const char* VerdictText(Verdict v);
// "pass", "fail"; empty for None.
const char* VerdictKey(Verdict v);
// Pass when error <= tolerance.
Verdict Judge(double errorUm, const std::optional<double>& toleranceUm);

// The largest error, by one reference line fitted to each run, of the runs of
// consecutive points that a segment of lengthMm within the profile holds (on
// a grid of step L: every run of floor(lengthMm / L) steps). Nothing when no
// run has 3 points or the profile is shorter than lengthMm.
struct LocalError {
    double errorUm = 0;
    double fromMm = 0;  // the first run with that error
    double toMm = 0;
};
std::optional<LocalError> LocalStraightness(eval::Values x, eval::Values y, double lengthMm,
                                            eval::Method method);

struct LocalVerdict {
    double lengthMm = 0;
    double toleranceUm = 0;
    std::optional<LocalError> result;  // empty: not evaluated, why says why
    std::string why;
    Verdict verdict = Verdict::None;
};

struct ChannelVerdict {
    std::optional<double> toleranceUm;
    Verdict methods[eval::kMethodCount] = {};  // each line against the tolerance
    std::optional<LocalVerdict> local;         // when a local tolerance is set
    std::string why;                           // the channel is not evaluable: no verdict, and why
    // The record's line, and its local run, both passing where judged: Fail
    // if either fails, None when neither is judged.
    Verdict Overall(eval::Method method) const;
};

struct Verdicts {
    eval::Method method = eval::Method::MinimumZone;  // the record's reference line
    ChannelVerdict channels[eval::kChannelCount];
};

// doc: the measurement evaluated as ev (its readings give the runs).
Verdicts JudgeAll(const CLvm5Doc& doc, const eval::Evaluation& ev, const Lv5Record& record);

// Texts why a local run cannot be judged.
extern const char* const kTextLocalTooShort;  // fewer than two steps
extern const char* const kTextLocalTooLong;   // beyond the measured length
extern const char* const kTextLocalTooMuch;   // too many runs by points to compute

}  // namespace lvm5::record
