/*
 * Draws one channel's deviations from a reference line, with the zone's two limits, into a
 * rectangle of a given painter. PlotMapping sets the scale from the x values and the zone limits,
 * and PaintDeviations uses it for ticks, lines and the curve. The curve has two forms, chosen by
 * comparing the number of points with the width in pixels. CDeviationPlot keeps the data and
 * repaints from it.
 */
#include "DeviationPlot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ProfilePlot.h"
#include "Report.h"

namespace {

// Room for the y labels on the left, the caption and axis titles on top, and the x labels below.
constexpr int kLeft = 64, kRight = 16, kTop = 20, kBottom = 20;
const QColor kDeviationColour(0, 0, 160);
const QColor kZoneColour(220, 0, 0);
const QColor kFrameColour(128, 128, 128);
const QColor kGridColour(200, 200, 200);

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

PlotMapping::PlotMapping(const QRect& rect, const PlotData& data)
    : m_area(rect.adjusted(kLeft, kTop, -kRight, -kBottom)) {
    if (!data.x.empty()) {
        m_x0 = data.x.front();
        m_x1 = data.x.back();
    }
    // X() divides by this width, so a single point gets a range of 1 mm.
    if (!(m_x1 > m_x0))
        m_x1 = m_x0 + 1;
    // The range comes from the zone and 0, not from the deviations, so the caller's zone values
    // must enclose them. A zone of -2 to 3 has a span of 5 and room of 1, giving an axis from -3
    // to 4.
    const double hi = std::max(data.zoneHigh, 0.0), lo = std::min(data.zoneLow, 0.0);
    const double span = hi - lo;
    // A fifth of the band as room above and below for the zone's values; a
    // band of 0 still shows.
    const double room = span > 0 ? 0.2 * span : 1.0;
    m_y0 = lo - room;
    m_y1 = hi + room;
}

double PlotMapping::X(double mm) const {
    return m_area.left() + (mm - m_x0) / (m_x1 - m_x0) * m_area.width();
}

double PlotMapping::Y(double um) const {
    return m_area.bottom() - (um - m_y0) / (m_y1 - m_y0) * m_area.height();
}

// The inverse of Y(), used to find the values at the frame's edges for the y ticks.
double PlotMapping::YAt(double pixel) const {
    return m_y0 + (m_area.bottom() - pixel) / m_area.height() * (m_y1 - m_y0);
}

void PaintDeviations(QPainter& p, const QRect& rect, const PlotData& data) {
    p.save();
    p.fillRect(rect, Qt::white);
    p.setPen(Qt::black);
    p.drawText(rect.adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop, Text(data.caption));
    p.drawText(rect.adjusted(4, 2, -4, 0), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("縦: 偏差 (um)　横: 位置 x (mm)"));
    const PlotMapping map(rect, data);
    const QRect area = map.Area();
    p.setPen(kFrameColour);
    p.drawRect(area);
    // The lengths must match because one index reads both arrays, and the code below needs a first
    // point. Otherwise only the frame and the message appear.
    if (!data.message.empty() || data.x.size() != data.deviation.size() || data.x.empty()) {
        p.setPen(Qt::black);
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, Text(data.message));
        p.restore();
        return;
    }
    // The grid at round values of both axes, with their labels and units.
    const lvm5::report::Ticks xTicks = lvm5::report::NiceTicks(
        data.x.front(), data.x.back(), std::clamp(area.width() / 70, 2, 11));
    const double yLow = map.YAt(area.bottom()), yHigh = map.YAt(area.top());
    // One tick per 18 pixels of height is asked for, within 2 to 9: a height of 100 asks for 5, a
    // height of 250 is held at 9.
    const lvm5::report::Ticks yTicks =
        lvm5::report::NiceTicks(yLow, yHigh, std::clamp(area.height() / 18, 2, 9));
    const int h = p.fontMetrics().height();
    p.setPen(QPen(kGridColour, 1, Qt::DotLine));
    for (double v : xTicks.values)
        p.drawLine(QPointF(map.X(v), area.top()), QPointF(map.X(v), area.bottom()));
    for (double v : yTicks.values)
        p.drawLine(QPointF(area.left(), map.Y(v)), QPointF(area.right(), map.Y(v)));
    p.setPen(Qt::black);
    for (double v : xTicks.values) {
        p.drawLine(QPointF(map.X(v), area.bottom()), QPointF(map.X(v), area.bottom() + 3));
        // Centred under its tick, but never past the plot's edge.
        const QString label = Text(lvm5::report::TickLabel(v, xTicks.decimals));
        const double w = p.fontMetrics().horizontalAdvance(label);
        const double left = std::min(map.X(v) - w / 2, rect.right() - 2 - w);
        p.drawText(QRectF(left, area.bottom() + 3, w + 1, kBottom - 3),
                   Qt::AlignLeft | Qt::AlignTop, label);
    }
    for (double v : yTicks.values) {
        p.drawLine(QPointF(area.left() - 3, map.Y(v)), QPointF(area.left(), map.Y(v)));
        p.drawText(QRectF(rect.left(), map.Y(v) - h / 2.0, kLeft - 6, h),
                   Qt::AlignRight | Qt::AlignVCenter,
                   Text(lvm5::report::TickLabel(v, yTicks.decimals)));
    }
    p.setPen(kFrameColour);
    // Drawn again because the dotted grid lines run up to the frame and over it.
    p.drawRect(area);
    // Ticks and labels lie outside the area, so they are drawn before the clip is set.
    p.setClipRect(area.adjusted(1, 1, 0, 0));

    // The reference line, then the zone's two lines.
    p.setPen(QPen(kFrameColour, 1, Qt::DashLine));
    p.drawLine(QPointF(area.left(), map.Y(0)), QPointF(area.right(), map.Y(0)));
    p.setPen(QPen(kZoneColour, 1));
    for (double v : {data.zoneHigh, data.zoneLow})
        p.drawLine(QPointF(area.left(), map.Y(v)), QPointF(area.right(), map.Y(v)));

    // The deviations: a polyline while the points are fewer than the pixels,
    // else one vertical stroke per pixel column between its extremes.
    p.setPen(QPen(kDeviationColour, 1));
    const std::size_t n = data.x.size();
    // Up to one point per pixel column, a path shows every point; up to 200 points, each also gets
    // a small circle.
    if (n <= static_cast<std::size_t>(area.width())) {
        QPainterPath path(QPointF(map.X(data.x[0]), map.Y(data.deviation[0])));
        for (std::size_t i = 1; i < n; ++i)
            path.lineTo(map.X(data.x[i]), map.Y(data.deviation[i]));
        p.drawPath(path);
        if (n <= 200)
            for (std::size_t i = 0; i < n; ++i)
                p.drawEllipse(QPointF(map.X(data.x[i]), map.Y(data.deviation[i])), 2, 2);
    } else {
        std::size_t i = 0;
        double lastLow = 0, lastHigh = 0;
        bool first = true;
        while (i < n) {
            // Neighbouring points that fall in the same pixel column are gathered into one low and
            // high. The inner loop moves i past them, so the outer loop ends after one pass over
            // the data.
            const int column = static_cast<int>(std::floor(map.X(data.x[i])));
            double low = data.deviation[i], high = low;
            for (++i; i < n && static_cast<int>(std::floor(map.X(data.x[i]))) == column; ++i) {
                low = std::min(low, data.deviation[i]);
                high = std::max(high, data.deviation[i]);
            }
            // Joined to the previous column so that the trace stays whole.
            if (!first) {
                // If the last column covered 1 to 2 and this one 5 to 6, low drops to 2 and the
                // strokes meet. Columns that already overlap stay unchanged.
                low = std::min(low, lastHigh);
                high = std::max(high, lastLow);
            }
            // The half pixel puts the stroke in the middle of its column.
            p.drawLine(QPointF(column + 0.5, map.Y(low)), QPointF(column + 0.5, map.Y(high)));
            // The extent is kept as drawn, stretched part included, so the next column joins the
            // visible stroke.
            lastLow = low;
            lastHigh = high;
            first = false;
        }
    }
    // Lifted so that the text of the zone values is not cut near the frame.
    p.setClipping(false);

    // The zone's values at its lines, inside the frame at the right.
    p.setPen(kZoneColour);
    // The upper value stands above its line and the lower one below, which keeps both out of the
    // band where the deviations run.
    p.drawText(QRectF(area.left(), map.Y(data.zoneHigh) - h - 1, area.width() - 4, h),
               Qt::AlignRight | Qt::AlignBottom, Text(lvm5::eval::Fixed4(data.zoneHigh) + " um"));
    p.drawText(QRectF(area.left(), map.Y(data.zoneLow) + 1, area.width() - 4, h),
               Qt::AlignRight | Qt::AlignTop, Text(lvm5::eval::Fixed4(data.zoneLow) + " um"));
    p.restore();
}

CDeviationPlot::CDeviationPlot(QWidget* parent) : QWidget(parent) {
    // Qt skips clearing the background; PaintDeviations covers the whole rectangle in white.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CDeviationPlot::SetData(PlotData data) {
    m_data = std::move(data);
    // Only schedules a repaint; the drawing happens later in paintEvent, from m_data.
    update();
}

void CDeviationPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintDeviations(p, rect(), m_data);
}
