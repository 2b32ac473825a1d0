/*
 * Holds the accepted readings of one point in a deque and judges from them whether the point can
 * be taken. Evaluate first drops what has left the dwell, summarises the rest, then goes through
 * the conditions in order and reports the first that fails. TakeNow runs the same evaluation but
 * hands out a summary whatever the verdict. Expiry looks at the front alone, so readings must be
 * added in order of query time.
 */
#include "SettleCapture.h"

#include <algorithm>
#include <cmath>

namespace lvm5 {

namespace {
// Readings come in hundredths; a deviation of exactly the window must not
// fail on the last bit of a float.
constexpr double kWindowSlack = 1e-6;
}  // namespace

CaptureResult Summarise(const std::deque<std::pair<std::int64_t, Values>>& readings, bool average) {
    CaptureResult r;
    r.count = static_cast<int>(readings.size());
    if (readings.empty())
        return r;
    for (int c = 0; c < kChannelCount; ++c) {
        double sum = 0;
        for (const auto& [t, v] : readings)
            sum += v[c];
        const double mean = sum / r.count;
        double squares = 0;
        for (const auto& [t, v] : readings)
            squares += (v[c] - mean) * (v[c] - mean);
        r.mean[c] = mean;
        // Divides by count - 1, so a single reading is kept out of it. Readings 1, 2 and 3 have
        // mean 2 and squares 2, giving sqrt(2 / 2) = 1.
        r.stddev[c] = r.count > 1 ? std::sqrt(squares / (r.count - 1)) : 0.0;
        r.values[c] = average ? static_cast<float>(mean) : readings.back().second[c];
    }
    return r;
}

void CSettleCapture::Arm(std::int64_t nowMs) {
    m_bArmed = true;
    m_armMs = nowMs;
    m_readings.clear();
}

void CSettleCapture::Disarm() {
    // The readings stay, unlike in Reset, so TakeNow can still use them.
    m_bArmed = false;
}

void CSettleCapture::Reset() {
    m_bArmed = false;
    m_readings.clear();
}

void CSettleCapture::AddReading(std::int64_t queryMs, const Values& values) {
    if (m_bArmed && queryMs < m_armMs)
        return;
    m_readings.emplace_back(queryMs, values);
}

void CSettleCapture::Expire(std::int64_t nowMs) {
    // A reading exactly one dwell old goes: with a dwell of 2000 at time 10000, 8000 is dropped
    // and 8001 stays.
    while (!m_readings.empty() && m_readings.front().first <= nowMs - m_options.dwellMs)
        m_readings.pop_front();
}

SettleState CSettleCapture::Evaluate(std::int64_t nowMs) {
    Expire(nowMs);
    SettleState s;
    s.count = static_cast<int>(m_readings.size());
    const CaptureResult summary = Summarise(m_readings, m_options.bAverage);
    for (int c = 0; c < kChannelCount; ++c) {
        double worst = 0;
        for (const auto& [t, v] : m_readings)
            worst = std::max(worst, std::fabs(v[c] - summary.mean[c]));
        s.spread[c] = worst;
        // Spread is filled for every channel, but an unwatched one can't hold up the capture.
        s.outside[c] = m_options.watched[c] && worst > m_options.Window(c) + kWindowSlack;
    }
    if (!m_bArmed) {
        s.wait = SettleState::Wait::NotArmed;
        return s;
    }
    const std::int64_t elapsed = nowMs - m_armMs;
    if (elapsed < m_options.dwellMs) {
        s.wait = SettleState::Wait::Dwell;
        s.remainingMs = m_options.dwellMs - elapsed;
        return s;
    }
    if (s.count < kMinReadings) {
        s.wait = SettleState::Wait::TooFew;
        return s;
    }
    if (std::any_of(s.outside.begin(), s.outside.end(), [](bool b) { return b; })) {
        s.wait = SettleState::Wait::Unsettled;
        return s;
    }
    s.wait = SettleState::Wait::Settled;
    s.result = summary;
    return s;
}

std::optional<CaptureResult> CSettleCapture::TakeNow(std::int64_t nowMs) {
    const SettleState s = Evaluate(nowMs);
    if (m_readings.empty())
        return std::nullopt;
    // Summarised again because Evaluate fills in a result only when settled.
    CaptureResult r = Summarise(m_readings, m_options.bAverage);
    const bool steady = s.count >= kMinReadings &&
                        std::none_of(s.outside.begin(), s.outside.end(), [](bool b) { return b; });
    r.settled = m_bArmed ? s.wait == SettleState::Wait::Settled : steady;
    return r;
}

}  // namespace lvm5
