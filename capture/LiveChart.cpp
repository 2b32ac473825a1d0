#include "LiveChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// The chart's colours: Horizontal blue, Vertical green, Yawing yellow, Pitching red.
const QColor kColours[lvm5::kChannelCount] = {QColor(0, 0, 255), QColor(0, 160, 0),
                                              QColor(200, 170, 0), QColor(255, 0, 0)};
constexpr int kMargin = 4;
}  // namespace

CLiveChart::CLiveChart(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CLiveChart::SetPoints(std::vector<lvm5::Values> points, int lastPoint) {
    m_points = std::move(points);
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

    double lo = INFINITY, hi = -INFINITY;
    const auto widen = [&](const lvm5::Values& v) {
        for (float x : v)
            if (std::isfinite(x)) {
                lo = std::min(lo, static_cast<double>(x));
                hi = std::max(hi, static_cast<double>(x));
            }
    };
    for (const lvm5::Values& v : m_points)
        widen(v);
    if (m_live)
        widen(*m_live);
    if (!(lo <= hi))
        return;
    if (hi - lo < 0.01) {
        lo -= 0.005;
        hi += 0.005;
    }
    const double w = width() - 2 * kMargin, h = height() - 2 * kMargin;
    const auto px = [&](int i) { return kMargin + w * i / m_nLastPoint; };
    const auto py = [&](double y) { return kMargin + h * (hi - y) / (hi - lo); };

    // The zero line, when it is in view.
    if (lo < 0 && hi > 0) {
        p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
        p.drawLine(QPointF(kMargin, py(0)), QPointF(kMargin + w, py(0)));
    }
    p.setRenderHint(QPainter::Antialiasing);
    for (int c = 0; c < lvm5::kChannelCount; ++c) {
        p.setPen(QPen(kColours[c], 1));
        QPointF last;
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            const float y = m_points[i][c];
            if (!std::isfinite(y))
                continue;
            const QPointF pt(px(static_cast<int>(i)), py(y));
            if (i > 0)
                p.drawLine(last, pt);
            p.drawRect(QRectF(pt.x() - 1.5, pt.y() - 1.5, 3, 3));
            last = pt;
        }
        if (m_live && std::isfinite((*m_live)[c])) {
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(px(m_nLivePoint), py((*m_live)[c])), 3, 3);
        }
    }
}
