/*
 * Draws the recent readings as one strip per watched channel over a shared time axis. Options,
 * readings and the current time each arrive through a setter that stores them and asks for a
 * repaint; paintEvent then works everything out afresh from that state. The stored time ties the
 * parts together: it decides which readings expire, where a reading lies across the strip and
 * which ones make up the dwell's mean. StripScale is separate from the widget and sets each
 * strip's centre and reach.
 */
#include "SettleTrace.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ChannelColours.h"
#include "Format.h"

namespace lvm5 {

TraceStripScale StripScale(const std::deque<std::pair<std::int64_t, Values>>& readings, int channel,
                           std::int64_t nowMs, const CaptureOptions& options) {
    double sum = 0;
    int n = 0;
    // The strict comparison matches the expiry in CSettleCapture, where a reading exactly one
    // dwell old no longer counts, so the band is centred on readings of the same time range.
    for (const auto& [t, v] : readings)
        if (t > nowMs - options.dwellMs && std::isfinite(v[channel])) {
            sum += v[channel];
            ++n;
        }
    if (n == 0)
        for (const auto& [t, v] : readings)
            if (std::isfinite(v[channel])) {
                sum += v[channel];
                ++n;
            }
    TraceStripScale s;
    s.mean = n > 0 ? sum / n : 0.0;
    // Every reading passed in can widen the strip, not just those of the dwell. With a window of
    // 10 the half is at least 15; a reading 20 from the mean raises it to 22, which leaves a tenth
    // of margin.
    s.half = 1.5 * options.Window(channel);
    for (const auto& [t, v] : readings)
        if (std::isfinite(v[channel]))
            s.half = std::max(s.half, 1.1 * std::fabs(v[channel] - s.mean));
    return s;
}

}  // namespace lvm5

namespace {
constexpr std::int64_t kMinSpanMs = 5000;
}  // namespace

CSettleTrace::CSettleTrace(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent has to fill the whole widget before it can
    // return early.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSettleTrace::SetOptions(const lvm5::CaptureOptions& options) {
    m_options = options;
    Expire();
    update();
}

std::int64_t CSettleTrace::SpanMs() const {
    return std::max<std::int64_t>(kMinSpanMs, 3 * static_cast<std::int64_t>(m_options.dwellMs));
}

void CSettleTrace::AddReading(std::int64_t ms, const lvm5::Values& values) {
    m_readings.emplace_back(ms, values);
    // A reading carries its query time, which may lie before the time already set; the right edge
    // must not jump back for it.
    m_nowMs = std::max(m_nowMs, ms);
    Expire();
    update();
}

void CSettleTrace::SetNow(std::int64_t ms) {
    m_nowMs = ms;
    Expire();
    update();
}

void CSettleTrace::Clear() {
    // Time and options are kept, so the next paint still shows axis and bands.
    m_readings.clear();
    update();
}

void CSettleTrace::Expire() {
    // A reading exactly one span old stays and lies on the left edge.
    while (!m_readings.empty() && m_readings.front().first < m_nowMs - SpanMs())
        m_readings.pop_front();
}

void CSettleTrace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    std::vector<int> watched;
    for (int c = 0; c < lvm5::kChannelCount; ++c)
        if (m_options.watched[c])
            watched.push_back(c);
    if (watched.empty())
        return;

    QFont small = font();
    small.setPixelSize(std::clamp(height() / 14, 9, 13));
    p.setFont(small);
    const QFontMetrics fm(small);
    // Room for the widest value label expected, plus the tick and its spacing.
    const int left = fm.horizontalAdvance(QStringLiteral("-00000.000")) + 6;
    const int right = width() - 8;
    const int bottom = height() - fm.height() - 4;
    const int top = 3;
    const int gap = 4;
    // Four strips between 3 and 203 share 200 - 3 * 4 = 188 pixels, 47 each.
    const int stripH = (bottom - top - gap * static_cast<int>(watched.size() - 1)) /
                       static_cast<int>(watched.size());
    if (stripH < 8 || right - left < 20)
        return;
    const double span = static_cast<double>(SpanMs());
    // Now falls on the right edge and now minus the span on the left; halfway back in time is the
    // middle.
    const auto px = [&](std::int64_t t) {
        return left + (right - left) * (static_cast<double>(t - m_nowMs) + span) / span;
    };

    // The time axis: whole seconds back from now, the dwell's start dashed.
    p.setPen(QColor(90, 90, 90));
    for (std::int64_t s = 0; s * 1000 <= SpanMs(); ++s) {
        const int x = static_cast<int>(std::lround(px(m_nowMs - s * 1000)));
        p.drawLine(x, bottom, x, bottom + 3);
        const QString label = s == 0 ? QStringLiteral("0 秒") : QString::number(-s);
        const int w = fm.horizontalAdvance(label);
        // The label of now is aligned to end just past the strip, within the 8 pixel margin;
        // centred, it could be cut off. The others are centred on their ticks.
        p.drawText(s == 0 ? right + 6 - w : x - w / 2, bottom + 3 + fm.ascent(), label);
    }

    for (std::size_t k = 0; k < watched.size(); ++k) {
        const int c = watched[k];
        const QColor colour = lvm5::ChannelColour(c);
        const int y0 = top + static_cast<int>(k) * (stripH + gap);
        const QRect strip(left, y0, right - left, stripH);
        const lvm5::TraceStripScale sc = lvm5::StripScale(m_readings, c, m_nowMs, m_options);
        // Screen y grows downwards, so mean + half maps to the top of the strip and mean - half to
        // its bottom.
        const auto py = [&](double v) {
            return strip.top() + strip.height() * (sc.mean + sc.half - v) / (2 * sc.half);
        };

        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(200, 200, 200));
        p.setBrush(Qt::NoBrush);
        p.drawRect(strip.adjusted(0, 0, -1, -1));
        // The band: +/- the window around the mean of the last dwell.
        const double w = m_options.Window(c);
        QColor band = colour;
        band.setAlpha(45);
        p.fillRect(QRectF(QPointF(strip.left() + 1, py(sc.mean + w)),
                          QPointF(strip.right(), py(sc.mean - w))),
                   band);
        // The span is at least three dwells, so this line lies no further left than two thirds
        // across.
        const int dwellX = static_cast<int>(std::lround(px(m_nowMs - m_options.dwellMs)));
        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
        p.drawLine(dwellX, strip.top() + 1, dwellX, strip.bottom() - 1);

        // The value axis, in the channel's unit: the mean of the last dwell
        // (the band's centre) and, where there is room, values towards the
        // strip's edges.
        p.setPen(QColor(60, 60, 60));
        const bool room = stripH > 3 * fm.height();
        for (double v : {sc.mean + 0.8 * sc.half, sc.mean, sc.mean - 0.8 * sc.half}) {
            // The exact comparison is sound because the middle entry is sc.mean itself; a low
            // strip keeps only that label.
            if (v != sc.mean && !room)
                continue;
            const QString label = QString::fromStdString(lvm5::FormatC("%.3f", v));
            const int y = static_cast<int>(std::lround(py(v)));
            p.drawLine(left - 3, y, left, y);
            p.drawText(left - 5 - fm.horizontalAdvance(label), y + fm.ascent() / 2 - 1, label);
        }

        // The trace.
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        // Tracks the first finite reading, not the first in the deque, as the path has to begin
        // with a moveTo. A skipped reading leaves no gap: its neighbours are joined by a straight
        // line.
        bool first = true;
        for (const auto& [t, v] : m_readings) {
            if (!std::isfinite(v[c]))
                continue;
            const QPointF pt(px(t), py(v[c]));
            if (first)
                path.moveTo(pt);
            else
                path.lineTo(pt);
            first = false;
        }
        p.setPen(QPen(colour, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);

        // The legend: the channel, its unit and the band.
        const QString title = QString::fromStdString(
            lvm5::FormatC("%s (%s)  帯 ±%s", lvm5::kChannels[c].name, lvm5::kChannels[c].unit,
                          lvm5::FormatOptionNumber(w).c_str()));
        p.setPen(colour.darker(130));
        p.drawText(strip.left() + 4, strip.top() + fm.ascent() + 1, title);
    }
}
