/*
 * Draws the stored points as one line per channel over the point number, with the live reading as
 * circles. The setters only keep what they are given and ask for a repaint; paintEvent works out
 * the whole layout again from those members and the widget's present size. It first finds one
 * value range over stored and live values, then maps point numbers and values to pixels with two
 * small functions that the later drawing shares. Values that are not finite are left out of the
 * range and of the drawing.
 */
#include "LiveChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ChannelColours.h"
#include "Format.h"

namespace {
const QColor kUnsettledColour(230, 110, 0);
}  // namespace

CLiveChart::CLiveChart(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background before a paint, so paintEvent has to fill the whole
    // rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CLiveChart::SetPoints(std::vector<lvm5::Values> points, std::vector<bool> unsettled,
                           int lastPoint) {
    m_points = std::move(points);
    m_unsettled = std::move(unsettled);
    // Brought to the length of the points, with missing marks false, because paintEvent indexes it
    // by point without a check.
    m_unsettled.resize(m_points.size(), false);
    // At least 1, as the ticks and px divide by it; a run of one point passes 0.
    m_nLastPoint = std::max(1, lastPoint);
    update();
}

void CLiveChart::SetLive(int point, const std::optional<lvm5::Values>& live) {
    m_nLivePoint = point;
    m_live = live;
    update();
}

void CLiveChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    QFont small = font();
    // A twelfth of the height within 9 to 13 pixels: a height of 120 gives 10, a height of 240 is
    // held at 13.
    small.setPixelSize(std::clamp(height() / 12, 9, 13));
    p.setFont(small);
    const QFontMetrics fm(small);

    // The legend along the top: the channels, then the mark of a point taken
    // before it settled.
    int x = 4;
    const int legendY = 3 + fm.ascent();
    for (int c = 0; c < lvm5::kChannelCount; ++c) {
        p.setPen(lvm5::ChannelColour(c));
        p.drawRect(x, legendY - fm.ascent() / 2 - 2, 4, 4);
        const QString initial(QChar::fromLatin1(lvm5::kChannels[c].name[0]));
        p.drawText(x + 7, legendY, initial);
        x += 7 + fm.horizontalAdvance(initial) + 6;
    }
    p.setPen(kUnsettledColour);
    p.drawEllipse(QPointF(x + 3, legendY - fm.ascent() / 2), 3.5, 3.5);
    p.drawText(x + 9, legendY, QStringLiteral("未整定"));

    // Starting inverted, the first finite value sets both ends. With no such value they stay
    // inverted, and painting stops after the axes.
    double lo = INFINITY, hi = -INFINITY;
    const auto widen = [&](const lvm5::Values& v) {
        for (float f : v)
            if (std::isfinite(f)) {
                lo = std::min(lo, static_cast<double>(f));
                hi = std::max(hi, static_cast<double>(f));
            }
    };
    for (const lvm5::Values& v : m_points)
        widen(v);
    // The live reading widens the range too, so that its circles stay inside the plot.
    if (m_live)
        widen(*m_live);

    // The plot under the legend, the value axis on the left, the point
    // numbers below.
    const int left = fm.horizontalAdvance(QStringLiteral("-0000.00")) + 6;
    const int top = legendY + fm.descent() + 4;
    const int bottom = height() - fm.height() - 3;
    const int right = width() - 6;
    if (bottom - top < 10 || right - left < 10)
        return;
    p.setPen(QColor(90, 90, 90));
    p.drawLine(left, top, left, bottom);
    p.drawLine(left, bottom, right, bottom);
    for (int i : {0, m_nLastPoint / 2, m_nLastPoint}) {
        const int tx = left + (right - left) * i / m_nLastPoint;
        p.drawLine(tx, bottom, tx, bottom + 3);
        const QString label = QString::number(i);
        p.drawText(tx - fm.horizontalAdvance(label) / 2, bottom + 2 + fm.ascent(), label);
    }
    // The values' unit at the right of the legend.
    const QString unit = QStringLiteral("um / sec");
    p.drawText(right - fm.horizontalAdvance(unit), legendY, unit);
    if (!(lo <= hi))
        return;
    // Equal values would make py divide by zero; a flat 1.20 is shown on a scale from 1.195 to
    // 1.205.
    if (hi - lo < 0.01) {
        lo -= 0.005;
        hi += 0.005;
    }
    const int plotTop = top + fm.ascent() / 2;  // room for the top value's label
    const double w = right - left, h = bottom - plotTop;
    const auto px = [&](int i) { return left + w * i / m_nLastPoint; };
    const auto py = [&](double y) { return plotTop + h * (hi - y) / (hi - lo); };
    for (double v : {hi, lo}) {
        const QString label = QString::fromStdString(lvm5::FormatC("%.2f", v));
        const int y = static_cast<int>(std::lround(py(v)));
        p.drawLine(left - 3, y, left, y);
        p.drawText(left - 5 - fm.horizontalAdvance(label), y + fm.ascent() / 2 - 1, label);
    }

    // The zero line, when it is in view.
    if (lo < 0 && hi > 0) {
        p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
        p.drawLine(QPointF(left, py(0)), QPointF(right, py(0)));
    }
    p.setRenderHint(QPainter::Antialiasing);
    for (int c = 0; c < lvm5::kChannelCount; ++c) {
        p.setPen(QPen(lvm5::ChannelColour(c), 1));
        p.setBrush(Qt::NoBrush);
        QPointF last;
        bool haveLast = false;
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            const float y = m_points[i][c];
            if (!std::isfinite(y))
                continue;
            const QPointF pt(px(static_cast<int>(i)), py(y));
            // The line runs from the last finite value, so it bridges points left out in between.
            if (haveLast)
                p.drawLine(last, pt);
            p.drawRect(QRectF(pt.x() - 1.5, pt.y() - 1.5, 3, 3));
            last = pt;
            haveLast = true;
        }
        if (m_live && std::isfinite((*m_live)[c]))
            p.drawEllipse(QPointF(px(m_nLivePoint), py((*m_live)[c])), 3, 3);
    }
    // Drawn after all the series so that no line covers a mark; the radius leaves the point's
    // small square visible inside.
    p.setPen(QPen(kUnsettledColour, 1.5));
    for (std::size_t i = 0; i < m_points.size(); ++i)
        if (m_unsettled[i])
            for (int c = 0; c < lvm5::kChannelCount; ++c)
                if (std::isfinite(m_points[i][c]))
                    p.drawEllipse(QPointF(px(static_cast<int>(i)), py(m_points[i][c])), 4.5, 4.5);
}
