#include "TwoLines.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace lvm5::eval {

const char* const kTextNotLinearChannel =
    "直角度と平行度は変位のチャンネル (Horizontal, Vertical) で求めます。";
const char* const kTextBadSquareError =
    "直角定規の誤差は絶対値が 324000 (90°) 未満の数値 (秒) で指定してください。";

namespace {

constexpr double kSecondsPerRadian = 180.0 * 3600.0 / std::numbers::pi;

const char* const kSquarenessConvention =
    "θ は各測定の基準直線の角度 atan(傾き) (秒) です。軸 1 の正の偏差は軸 2 の正の向きへ、"
    "軸 2 の正の偏差は軸 1 の負の向きへ測ります (どちらも反時計回りが正)。e は直角定規 "
    "(光学スクエア) の校正誤差で、定規の直角が 90° より大きいとき正です。直角度誤差 = θ2 − θ1 + e。"
    "正のとき軸 1 と軸 2 の正の向きのなす角は 90° より大きく、負のとき 90° より小さくなります。";
const char* const kParallelismConvention =
    "θ は各測定の基準直線の角度 atan(傾き) (秒) です。2 本の線は同じ向きに、同じ偏差の向きで"
    "測ります。平行度 = θ2 − θ1: 正のとき線 2 は先へ行くほど線 1 より正の偏差の側へ離れます。"
    "um/m は 10^6 tan(θ2 − θ1)、偏差は共通の長さ (短い方の測定長) にわたる量 "
    "(um/m × 長さ / 1000) です。";

struct Name {
    const char* key;
    int value;
};

template <std::size_t N>
std::optional<int> Find(const Name (&names)[N], std::string_view s, bool anyCase) {
    for (const Name& n : names) {
        const std::string_view k = n.key;
        // The equal lengths come first: they keep strncasecmp inside s, which need not end in a
        // null, and stop a mere prefix such as "end" from matching "end-point".
        if (k.size() == s.size() &&
            (anyCase ? strncasecmp(k.data(), s.data(), k.size()) == 0 : k == s))
            return n.value;
    }
    return std::nullopt;
}

// In this table and the next, each value must equal its row's position as well as the enum's
// value: the reverse lookups index the rows by the enum.
constexpr Name kKindNames[] = {{"squareness", 0}, {"parallelism", 1}};
constexpr Name kMethodNamesArg[] = {{"end-point", 0}, {"least-squares", 1}, {"minimum-zone", 2}};
constexpr Name kChannelNames[] = {{"Horizontal", 0}, {"Vertical", 1}};

// The profile of one line and its reference lines, or why not.
std::string EvaluateLine(const LineInput& in, std::size_t channel, Profile& p, ProfileResult& out,
                         double& lengthMm) {
    // A null pointer or a count of zero or less becomes 0 points, so a negative count cannot wrap
    // to a huge size.
    const std::size_t n = in.points > 0 && in.readings ? static_cast<std::size_t>(in.points) : 0;
    if (!StepLengthUsable(in.stepMm))
        return in.name + ": " + kTextBadStep;
    p = MakeProfile(kChannels[channel].kind, in.readings, n, in.stepMm);
    // Must return before the evaluation, which needs at least two points, and before back() and
    // front() below.
    if (!p.error.empty())
        return in.name + ": " + p.error;
    out = EvaluateProfile(p.x, p.y);
    // The span between the outer positions: from 0 to 1000 mm it is 1000, however many points lie
    // between.
    lengthMm = p.x.back() - p.x.front();
    // Finite readings can still overflow in the sums. All three methods must come out finite, not
    // just the one asked for.
    for (const LineResult& l : out.methods)
        if (!std::isfinite(l.line.slope) || !std::isfinite(l.error))
            return in.name + ": " + kTextOutOfRange;
    return {};
}

}  // namespace

std::optional<TwoLineKind> ParseTwoLineKind(std::string_view name) {
    const auto v = Find(kKindNames, name, false);
    return v ? std::optional<TwoLineKind>(static_cast<TwoLineKind>(*v)) : std::nullopt;
}

std::optional<Method> ParseMethodName(std::string_view name) {
    const auto v = Find(kMethodNamesArg, name, false);
    return v ? std::optional<Method>(static_cast<Method>(*v)) : std::nullopt;
}

std::optional<std::size_t> ParseLinearChannel(std::string_view name) {
    const auto v = Find(kChannelNames, name, true);
    return v ? std::optional<std::size_t>(static_cast<std::size_t>(*v)) : std::nullopt;
}

const char* TwoLineKindKey(TwoLineKind kind) {
    return kKindNames[static_cast<int>(kind)].key;
}

const char* TwoLineKindName(TwoLineKind kind) {
    return kind == TwoLineKind::Squareness ? "直角度" : "平行度";
}

const char* MethodArgument(Method method) {
    return kMethodNamesArg[static_cast<int>(method)].key;
}

namespace {
// An error of a right angle is less than a right angle.
bool SquareErrorUsable(double sec) {
    // The limit is exclusive for both signs: 323999 passes, 324000 and -324000 do not.
    return std::isfinite(sec) && std::abs(sec) < 90.0 * 3600.0;
}
}  // namespace

std::optional<double> ParseSeconds(std::string_view text) {
    // Text that is no number and a number out of range both give nullopt, so the caller cannot
    // tell them apart.
    const auto v = ParseFiniteNumber(text);
    if (v && !SquareErrorUsable(*v))
        return std::nullopt;
    return v;
}

const char* TwoLineConvention(TwoLineKind kind) {
    return kind == TwoLineKind::Squareness ? kSquarenessConvention : kParallelismConvention;
}

// When error is set the result is only partly filled, so look at error first.
TwoLineOutcome EvaluateTwoLines(TwoLineKind kind, std::size_t channel, Method method,
                                const LineInput& line1, const LineInput& line2,
                                double squareErrorSec) {
    TwoLineOutcome o;
    TwoLineResult& r = o.result;
    r.kind = kind;
    r.channel = channel;
    r.method = method;
    // Has to precede EvaluateLine, which indexes kChannels with it.
    if (channel >= 2) {
        o.error = kTextNotLinearChannel;
        return o;
    }
    // Parallelism ignores squareErrorSec, so even a NaN there does not stop it.
    if (kind == TwoLineKind::Squareness && !SquareErrorUsable(squareErrorSec)) {
        o.error = kTextBadSquareError;
        return o;
    }
    const LineInput* in[2] = {&line1, &line2};
    try {
        for (std::size_t i = 0; i < 2; ++i) {
            r.stepMm[i] = in[i]->stepMm;
            o.error = EvaluateLine(*in[i], channel, r.profiles[i], r.lines[i], r.lengthMm[i]);
            if (!o.error.empty())
                return o;
        }
    } catch (const std::bad_alloc&) {
        // The profiles and hulls grow with the number of points; running out of memory becomes an
        // error text like the others.
        o.error = kTextNoMemory;
        return o;
    }
    r.theta1Sec = r.Line(0).SlopeSec();
    r.theta2Sec = r.Line(1).SlopeSec();
    const double between = r.theta2Sec - r.theta1Sec;
    if (kind == TwoLineKind::Squareness) {
        r.squareErrorSec = squareErrorSec;
        // With angles of 2 and 5 seconds and a square error of -1, this is 5 - 2 - 1 = 2 seconds.
        r.squarenessSec = between + squareErrorSec;
    } else {
        r.parallelismSec = between;
        // The tangent of the angle between the lines, not the difference of their slopes. One
        // second gives about 4.848 um/m; for lengths of 800 and 500 mm the common length is 500,
        // and the deviation about 2.424 um.
        r.parallelismUmPerM = 1e6 * std::tan(between / kSecondsPerRadian);
        r.commonLengthMm = std::min(r.lengthMm[0], r.lengthMm[1]);
        r.deviationUm = r.parallelismUmPerM * r.commonLengthMm / 1000.0;
    }
    return o;
}

}  // namespace lvm5::eval
