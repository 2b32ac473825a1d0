#pragma once
// Capture of one point when the reading has settled: once armed, the point is
// taken as soon as the accepted readings of the last dwell time (at least
// kMinReadings of them, and a whole dwell since arming) lie, for every watched
// channel, within +/- the window of their mean. Only readings go in: a missing
// reply, a reply that failed the check or a lost port never enter.
//
//     CSettleCapture cap(options);
//     cap.Arm(now);
//     cap.AddReading(tQuery, values);        // each accepted reply
//     SettleState s = cap.Evaluate(now);     // s.bSettled: s.result is the point
//
// Times are milliseconds on one steady clock; a reading carries the time its
// query went out, so an answer to a query sent before arming never counts.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "CaptureOptions.h"

namespace lvm5 {

using Values = std::array<float, kChannelCount>;

struct CaptureResult {
    Values values{};                             // what is stored: the mean or the last reading
    std::array<double, kChannelCount> mean{};    // of the readings taken into account
    std::array<double, kChannelCount> stddev{};  // sample standard deviation; 0 for one reading
    int count = 0;
    // Taken by the settle rule, or at once from readings that met it; false
    // for a point taken at once before the reading settled (marked 未整定).
    bool settled = true;
};

// Mean, sample standard deviation and count of a set of readings.
CaptureResult Summarise(const std::deque<std::pair<std::int64_t, Values>>& readings, bool average);

struct SettleState {
    enum class Wait { NotArmed, Dwell, TooFew, Unsettled, Settled };
    Wait wait = Wait::NotArmed;
    std::int64_t remainingMs = 0;  // of the first dwell after arming
    int count = 0;                 // readings in the last dwell
    // Per channel: watched and beyond the window (the reason for Unsettled).
    std::array<bool, kChannelCount> outside{};
    // The largest deviation from the mean, per channel, in the last dwell.
    std::array<double, kChannelCount> spread{};
    std::optional<CaptureResult> result;  // when settled
};

class CSettleCapture {
  public:
    static constexpr int kMinReadings = 3;

    explicit CSettleCapture(const CaptureOptions& options = {}) : m_options(options) {}
    void SetOptions(const CaptureOptions& options) { m_options = options; }
    const CaptureOptions& Options() const { return m_options; }

    // Starts waiting for a settled dwell; readings from before are dropped.
    void Arm(std::int64_t nowMs);
    void Disarm();
    // Starts afresh for another point: not armed, and none of the readings
    // so far (they belong to the point before) can be taken.
    void Reset();
    bool IsArmed() const { return m_bArmed; }

    // An accepted reading, values in um and sec, stamped with its query time.
    void AddReading(std::int64_t queryMs, const Values& values);
    SettleState Evaluate(std::int64_t nowMs);
    // The point taken at once: the readings of the last dwell (since arming,
    // when armed), or nothing when there is none. It counts as settled only
    // when the rule would have taken it now (unarmed: at least kMinReadings
    // readings of the last dwell, all within the windows).
    std::optional<CaptureResult> TakeNow(std::int64_t nowMs);

    // The readings of the last dwell, oldest first.
    const std::deque<std::pair<std::int64_t, Values>>& Readings() const { return m_readings; }

  private:
    void Expire(std::int64_t nowMs);

    CaptureOptions m_options;
    bool m_bArmed = false;
    std::int64_t m_armMs = 0;
    std::deque<std::pair<std::int64_t, Values>> m_readings;
};

}  // namespace lvm5
