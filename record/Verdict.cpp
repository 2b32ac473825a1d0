/*
 * Compares the straightness errors of an evaluation with the tolerances in its record and gives
 * each channel a verdict. JudgeAll first judges the error over the whole length by each reference
 * line; then, where a local length and a local tolerance are both set, it rebuilds the channel's
 * profile and has LocalStraightness slide a segment along it. LineOf fits the line for each run,
 * and Judge decides both kinds of error. A local check that is set but cannot be made keeps the
 * verdict None, with a reason in why.
 */
#include "Verdict.h"

#include <algorithm>
#include <new>

#include "Lvm5Doc.h"

namespace lvm5::record {

using eval::Method;

const char* const kTextLocalTooShort = "局部の長さがステップ長の 2 倍より短いため評価できません。";
const char* const kTextLocalTooLong = "局部の長さが測定長を超えるため評価できません。";
const char* const kTextLocalTooMuch =
    "点数が多く局部の区間が長いため、局部真直度は計算していません。";

namespace {

// Positions that differ by less than this part of the length count as equal,
// so that 3 x 100 mm spans 300 mm whatever the rounding of the positions.
constexpr double kSlack = 1e-9;
// Points visited over all runs beyond which the local error is not computed
// (each visit costs a few operations; this is about a second).
constexpr double kMostVisits = 4e8;

eval::ReferenceLine LineOf(Method m, eval::Values x, eval::Values y) {
    switch (m) {
        case Method::EndPoint:
            return eval::EndPointLine(x, y);
        case Method::LeastSquares:
            return eval::LeastSquaresLine(x, y);
        default:
            return eval::MinimumZoneLine(x, y, eval::LeastSquaresLine(x, y).slope);
    }
}

}  // namespace

const char* VerdictText(Verdict v) {
    return v == Verdict::Pass ? "合格" : v == Verdict::Fail ? "不合格" : "";
}

const char* VerdictKey(Verdict v) {
    return v == Verdict::Pass ? "pass" : v == Verdict::Fail ? "fail" : "";
}

// An error equal to the tolerance passes, so 5.0 against 5.0 gives Pass. An error that is not a
// number compares false and gives Fail.
Verdict Judge(double errorUm, const std::optional<double>& toleranceUm) {
    if (!toleranceUm)
        return Verdict::None;
    return errorUm <= *toleranceUm ? Verdict::Pass : Verdict::Fail;
}

Verdict ChannelVerdict::Overall(Method method) const {
    const Verdict whole = methods[static_cast<int>(method)];
    const Verdict part = local ? local->verdict : Verdict::None;
    if (whole == Verdict::Fail || part == Verdict::Fail)
        return Verdict::Fail;
    return whole == Verdict::Pass || part == Verdict::Pass ? Verdict::Pass : Verdict::None;
}

std::optional<LocalError> LocalStraightness(eval::Values x, eval::Values y, double lengthMm,
                                            Method method) {
    const std::size_t n = x.size();
    if (n < 3 || y.size() != n || !(lengthMm > 0))
        return std::nullopt;
    const double slack = kSlack * lengthMm;
    if (x[n - 1] - x[0] < lengthMm - slack)
        return std::nullopt;
    // For each first point the longest run that fits; a run that ends where
    // the one before ended lies within it.
    std::optional<LocalError> best;
    // Both ends of the run only move forward, so finding the runs takes a single pass. With points
    // every 100 mm from 0 to 400 and a length of 300, i = 0 gives 0 to 300, i = 1 gives 100 to
    // 400, and there the loop ends.
    std::size_t j = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t before = j;
        j = std::max(j, i);
        while (j + 1 < n && x[j + 1] - x[i] <= lengthMm + slack)
            ++j;
        if (j - i >= 2 && (i == 0 || j != before)) {
            const eval::Values rx = x.subspan(i, j - i + 1), ry = y.subspan(i, j - i + 1);
            const double error = eval::Deviate(rx, ry, LineOf(method, rx, ry)).error;
            if (!best || error > best->errorUm)
                best = LocalError{error, x[i], x[j]};
        }
        if (j == n - 1)
            break;
    }
    return best;
}

Verdicts JudgeAll(const CLvm5Doc& doc, const eval::Evaluation& ev, const Lv5Record& record) {
    Verdicts out;
    // Overall uses the method as an index into methods, so a number of kMethodCount or more is
    // replaced by 2.
    out.method = static_cast<Method>(record.method < eval::kMethodCount ? record.method : 2);
    const std::size_t n = ev.points > 0 ? static_cast<std::size_t>(ev.points) : 0;
    for (std::size_t c = 0; c < eval::kChannelCount; ++c) {
        const eval::ChannelResult& ch = ev.channels[c];
        const ChannelTolerance& tol = record.tolerances[c];
        ChannelVerdict& v = out.channels[c];
        v.toleranceUm = tol.toleranceUm;
        if (!ch.Evaluable()) {
            v.why = ch.error;
            continue;
        }
        for (std::size_t m = 0; m < eval::kMethodCount; ++m)
            v.methods[m] = Judge(ch.result.methods[m].error, tol.toleranceUm);
        if (!tol.localLengthMm || !tol.localToleranceUm)
            continue;
        // Emplaced before the checks, so that each early exit below leaves a local verdict of None
        // together with its reason.
        LocalVerdict& local = v.local.emplace();
        local.lengthMm = *tol.localLengthMm;
        local.toleranceUm = *tol.localToleranceUm;
        // An angle reading covers the step between two points: 10 of them at 100 mm give 11
        // heights over 1000 mm, where 10 linear readings cover 900 mm.
        const std::size_t count = ch.info->kind == eval::ChannelKind::Angle ? n + 1 : n;
        const double measured = static_cast<double>(count - 1) * ev.stepMm;
        const double steps = local.lengthMm / ev.stepMm;
        if (steps < 2 - kSlack) {
            local.why = kTextLocalTooShort;
            continue;
        }
        if (local.lengthMm > measured * (1 + kSlack)) {
            local.why = kTextLocalTooLong;
            continue;
        }
        // Number of runs by points in a run: 40001 points with a segment of 20000 steps make 20001
        // x 20001, about 4.0004e8 visits, which is just over the limit.
        const double runs = static_cast<double>(count) - steps;
        if (runs * (steps + 1) > kMostVisits) {
            local.why = kTextLocalTooMuch;
            continue;
        }
        // Running out of memory here costs only this channel its local verdict; the loop goes on
        // with the next one.
        try {
            const eval::Profile p =
                eval::MakeProfile(ch.info->kind, eval::ChannelReadings(doc, c), n, ev.stepMm);
            local.result = LocalStraightness(p.x, p.y, local.lengthMm, out.method);
        } catch (const std::bad_alloc&) {
            local.why = eval::kTextNoMemory;
            continue;
        }
        if (local.result)
            local.verdict = Judge(local.result->errorUm, local.toleranceUm);
        else
            local.why = kTextLocalTooShort;
    }
    return out;
}

}  // namespace lvm5::record
