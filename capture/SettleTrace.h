#pragma once
// The extended dialog's trace of the last seconds: for each watched channel a
// strip with its readings against time and, as a band, +/- its window around
// the mean of the last dwell, so that the operator sees a swing die out into
// the band. Time runs to the right, 0 being now.
#include <QWidget>
#include <cstdint>
#include <deque>
#include <utility>

#include "CaptureOptions.h"
#include "SettleCapture.h"

namespace lvm5 {

// Where one strip's values lie: centred on the mean of the last dwell (of all
// readings shown when the dwell holds none), reaching half either way, at
// least one and a half windows so that the band always shows with room around.
struct TraceStripScale {
    double mean = 0;
    double half = 0;
};
TraceStripScale StripScale(const std::deque<std::pair<std::int64_t, Values>>& readings, int channel,
                           std::int64_t nowMs, const CaptureOptions& options);

}  // namespace lvm5

class CSettleTrace : public QWidget {
  public:
    explicit CSettleTrace(QWidget* parent);

    void SetOptions(const lvm5::CaptureOptions& options);
    // A reading, stamped with its query time on the steady clock; readings
    // older than the span are let go.
    void AddReading(std::int64_t ms, const lvm5::Values& values);
    // The time at the right edge.
    void SetNow(std::int64_t ms);
    void Clear();

    // The time shown: 5 s, or three dwells when that is longer.
    std::int64_t SpanMs() const;
    const std::deque<std::pair<std::int64_t, lvm5::Values>>& Readings() const { return m_readings; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void Expire();

    lvm5::CaptureOptions m_options;
    std::deque<std::pair<std::int64_t, lvm5::Values>> m_readings;
    std::int64_t m_nowMs = 0;
};
