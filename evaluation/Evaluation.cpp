/*
 * Turns the raw readings of the four channels into profiles along the guideway and hands them to
 * EvaluateProfile for the reference lines. CheckAndIntegrate is the common gate: it rejects bad
 * input with a text and integrates angles to heights. MakeProfile builds explicit x and y from it,
 * while Evaluate passes just the step length and the values. MakeAngleProfile does the same work
 * for angles held as doubles. The number parsers build on one another, from finite to positive to
 * step length, and the stored setting is read through them.
 */
#include "Evaluation.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <new>
#include <numbers>

#include "Lvm5Doc.h"
#include "Settings.h"

namespace lvm5::eval {

const char* const kMethodNames[kMethodCount] = {"両端点法", "最小二乗法", "最小領域法"};
const char* const kMethodKeys[kMethodCount] = {"end_point", "least_squares", "minimum_zone"};
const char* const kTextTooFewPoints = "評価には 2 点以上の測定データが必要です。";
const char* const kTextNotFinite = "数値でない測定値 (無限大または NaN) があるため評価できません。";
const char* const kTextAngleTooLarge = "90 度 (324000 秒) 以上の角度があるため評価できません。";
const char* const kTextNoMemory = "領域が確保できませんでした。";
const char* const kTextOutOfRange = "値が大きすぎて評価できません。";
const char* const kTextBadStep =
    "ステップ長は 0 より大きく 100000 以下の数値 (mm) で指定してください。";

namespace {

constexpr double kRadiansPerSecond = std::numbers::pi / (180.0 * 3600.0);

// Up to 0.01 rad (about 2000 sec, beyond any level's range) tan is its series
// to the 7th power: the next term is below 3e-18 of the result, so this is as
// exact as the library's tan, and it is a polynomial the compiler can run on
// several readings at once.
constexpr double kSmallAngle = 0.01;
double TanOfSmall(double t) {
    const double t2 = t * t;
    return t + t * t2 * (1.0 / 3 + t2 * (2.0 / 15 + t2 * (17.0 / 315)));
}

// Why the readings of one channel make no profile; empty when they do. The
// angle channels' heights go to heights.
std::string CheckAndIntegrate(ChannelKind kind, const float* readings, std::size_t n, double stepMm,
                              std::vector<double>& heights) {
    if (n < 2)
        return kTextTooFewPoints;
    const std::size_t count = kind == ChannelKind::Angle ? n + 1 : n;
    // The last position is the farthest from 0, so if it is finite the whole grid is.
    if (!std::isfinite(static_cast<double>(count - 1) * stepMm))
        return kTextOutOfRange;
    // The largest magnitude, compared as the bits of the floats (their order
    // for magnitudes), so that one pass also finds infinities and NaNs.
    std::uint32_t largestBits = 0;
    for (std::size_t k = 0; k < n; ++k)
        largestBits =
            std::max(largestBits, std::bit_cast<std::uint32_t>(readings[k]) & 0x7FFFFFFFu);
    // With the sign bit masked off, 0x7F800000 is infinity and anything above it is a NaN, so the
    // one maximum settles the question for all readings.
    if (largestBits >= 0x7F800000u)
        return kTextNotFinite;
    if (kind == ChannelKind::Linear)
        return {};
    const double largest = std::bit_cast<float>(largestBits);
    if (largest >= kMaxAngleSec)
        return kTextAngleTooLarge;
    std::vector<double>& y = heights;
    // The buffer may still hold the previous channel's heights. y[0] and the loops below write all
    // n + 1 entries, so nothing old remains.
    y.resize(count);
    // At a step of 100 mm rise is 100000, so a reading of 1 sec adds about 0.4848 um to the
    // height.
    const double rise = 1000.0 * stepMm;  // um per unit of tan over one step
    double h = 0;
    y[0] = h;
    // Decided once for the channel, to keep the test out of the loop: a single reading above about
    // 2062 sec sends all of them through std::tan.
    if (largest * kRadiansPerSecond <= kSmallAngle) {
        for (std::size_t k = 0; k < n; ++k) {
            h += rise * TanOfSmall(readings[k] * kRadiansPerSecond);
            y[k + 1] = h;
        }
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            h += rise * std::tan(readings[k] * kRadiansPerSecond);
            y[k + 1] = h;
        }
    }
    // Once the running sum is infinite or NaN it never becomes finite again, so the last height
    // answers for every one before it.
    return std::isfinite(h) ? std::string() : std::string(kTextOutOfRange);
}

bool Finite(const ProfileResult& r) {
    for (const LineResult& l : r.methods)
        if (!std::isfinite(l.line.slope) || !std::isfinite(l.line.intercept) ||
            !std::isfinite(l.error) || !std::isfinite(l.SlopeSec()))
            return false;
    return true;
}

}  // namespace

Profile MakeProfile(ChannelKind kind, const float* readings, std::size_t n, double stepMm) {
    Profile p;
    p.error = CheckAndIntegrate(kind, readings, n, stepMm, p.y);
    // An overflow is found only after the heights are filled in, so they are dropped here and a
    // failed profile carries nothing but its error.
    if (!p.error.empty()) {
        p.y.clear();
        return p;
    }
    if (kind == ChannelKind::Linear)
        p.y.assign(readings, readings + n);
    // Sized from y because an angle channel has one more height than readings: 3 readings at 100
    // mm give x = 0, 100, 200, 300.
    p.x.resize(p.y.size());
    for (std::size_t k = 0; k < p.x.size(); ++k)
        p.x[k] = static_cast<double>(k) * stepMm;
    return p;
}

Profile MakeAngleProfile(const double* angles, std::size_t n, double stepMm) {
    Profile p;
    if (n < 2) {
        p.error = kTextTooFewPoints;
        return p;
    }
    if (!std::isfinite(static_cast<double>(n) * stepMm)) {
        p.error = kTextOutOfRange;
        return p;
    }
    // The first offending angle decides the message here, whereas CheckAndIntegrate reports a
    // non-finite reading ahead of one that is too large.
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(angles[k])) {
            p.error = kTextNotFinite;
            return p;
        }
        if (std::abs(angles[k]) >= kMaxAngleSec) {
            p.error = kTextAngleTooLarge;
            return p;
        }
    }
    p.y.resize(n + 1);
    p.x.resize(n + 1);
    const double rise = 1000.0 * stepMm;
    double h = 0;
    p.y[0] = h;
    for (std::size_t k = 0; k < n; ++k) {
        const double t = angles[k] * kRadiansPerSecond;
        h += rise * (std::abs(t) <= kSmallAngle ? TanOfSmall(t) : std::tan(t));
        p.y[k + 1] = h;
    }
    for (std::size_t k = 0; k <= n; ++k)
        p.x[k] = static_cast<double>(k) * stepMm;
    if (!std::isfinite(h)) {
        p = Profile{};
        p.error = kTextOutOfRange;
    }
    return p;
}

Evaluation Evaluate(const float* const channels[kChannelCount], std::int64_t n, double stepMm) {
    Evaluation ev;
    ev.points = n;
    ev.stepMm = stepMm;
    // A count of 0 or less becomes 0, which the check turns into the too-few-points text before it
    // touches the readings, so null pointers are allowed then.
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    std::vector<double> heights;  // reused by both angle channels
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        ChannelResult& out = ev.channels[c];
        out.info = &kChannels[c];
        if (!StepLengthUsable(stepMm)) {
            out.error = kTextBadStep;
            continue;
        }
        const ChannelKind kind = kChannels[c].kind;
        // Caught inside the loop, so a channel that runs out of memory gets its reason and the
        // remaining channels are still evaluated.
        try {
            out.error = CheckAndIntegrate(kind, channels[c], count, stepMm, heights);
            if (!out.Evaluable())
                continue;
            // The linear channels straight from the readings, the angle channels
            // from their heights; the positions are the grid k L either way.
            out.result = kind == ChannelKind::Linear
                             ? EvaluateProfile(stepMm, std::span<const float>(channels[c], count))
                             : EvaluateProfile(stepMm, heights);
        } catch (const std::bad_alloc&) {
            out.error = kTextNoMemory;
            continue;
        }
        // Finite readings can still overflow in the evaluation. The result stays filled in beside
        // the error, so callers must ask Evaluable() before using the numbers.
        if (!Finite(out.result))
            out.error = kTextOutOfRange;
    }
    return ev;
}

// An index outside 0 to 2 falls to the pitch readings, so c has to be kept below kChannelCount by
// the caller.
const float* ChannelReadings(const CLvm5Doc& doc, std::size_t c) {
    switch (c) {
        case 0:
            return doc.m_pfHorz;
        case 1:
            return doc.m_pfVert;
        case 2:
            return doc.m_pfYaw;
        default:
            return doc.m_pfPitch;
    }
}

Evaluation Evaluate(const CLvm5Doc& doc, double stepMm) {
    const float* channels[kChannelCount];
    for (std::size_t c = 0; c < kChannelCount; ++c)
        channels[c] = ChannelReadings(doc, c);
    // If even one array is null the count passed on is 0, so no channel is read through a null
    // pointer.
    const bool arrays = channels[0] && channels[1] && channels[2] && channels[3];
    return Evaluate(channels, arrays ? doc.m_nDataCount : 0, stepMm);
}

std::optional<double> ParseFiniteNumber(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus sign, so the plus is taken off first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end test refuses trailing text such as "100mm". The finite test is needed because
    // from_chars also reads "inf" and "nan" as numbers.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> ParsePositiveNumber(std::string_view text) {
    const std::optional<double> v = ParseFiniteNumber(text);
    if (!v || !(*v > 0))
        return std::nullopt;
    return v;
}

bool StepLengthUsable(double stepMm) {
    // A NaN fails the first comparison and infinity the second, so neither needs a test of its
    // own.
    return stepMm > 0 && stepMm <= kMaxStepMm;
}

std::optional<double> ParseStepLength(std::string_view text) {
    const std::optional<double> v = ParsePositiveNumber(text);
    if (!v || !StepLengthUsable(*v))
        return std::nullopt;
    return v;
}

std::string ShortestNumber(double v) {
    // The shortest form of a double takes at most 24 characters, so the buffer is ample.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

namespace {
const char* const kStepSection = "Evaluation";
const char* const kStepEntry = "StepLength";
}  // namespace

double LoadStepLength() {
    return ParseStepLength(settings::Get(kStepSection, kStepEntry)).value_or(kDefaultStepMm);
}

bool SaveStepLength(double stepMm) {
    // The shortest round-trip form makes LoadStepLength read back exactly the double saved here,
    // provided it lies in the usable range.
    return settings::Put(kStepSection, kStepEntry, ShortestNumber(stepMm));
}

}  // namespace lvm5::eval
