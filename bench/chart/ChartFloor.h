#pragma once
// What the pixels of a chart can show, from the document's values: per
// channel the lowest and highest device row of each device column joined in
// one polyline, the 11 horizontal grid lines and their labels, on white. The
// least work a full repaint of the chart needs, for the benchmarks to measure
// against.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QString>
#include <algorithm>
#include <climits>
#include <vector>

#include "ChartDraw.h"
#include "Lvm5Doc.h"
#include "PainterDC.h"

inline void DrawChartFloor(QPainter& painter, const CLvm5Doc& doc, int width, int height) {
    const ChartData data = ChartDataOf(doc);
    const ChartScale scale =
        CalcScale(data.m_fXStart, data.m_fXEnd, data.m_fXStep, data.m_fAllMin, data.m_fAllMax);
    const float* const channels[4] = {data.m_pfHorz, data.m_pfVert, data.m_pfYaw, data.m_pfPitch};
    const QColor colours[4] = {Qt::blue, Qt::green, Qt::yellow, Qt::red};
    QFont font(CPainterDC::SubstituteFace("ＭＳ ゴシック"));
    font.setPixelSize(height * 20 / 1000);
    QPen grid(Qt::blue);
    grid.setCosmetic(true);
    grid.setStyle(Qt::DotLine);
    std::vector<int> low(static_cast<size_t>(width)), high(static_cast<size_t>(width));
    std::vector<QPoint> line;
    line.reserve(2 * static_cast<size_t>(width));
    painter.fillRect(0, 0, width, height, Qt::white);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    for (int c = 0; c < 4; ++c) {
        std::fill(low.begin(), low.end(), INT_MAX);
        std::fill(high.begin(), high.end(), INT_MIN);
        for (int i = 0; i < data.m_nDataCount; ++i) {
            int x = 0, y = 0;
            if (!PointX(scale, i, x) || !ValueY(scale, channels[c][i], y))
                continue;
            const int dx = std::clamp(x * width / 1000, 0, width - 1);
            const int dy = height - y * height / 1000;
            low[size_t(dx)] = std::min(low[size_t(dx)], dy);
            high[size_t(dx)] = std::max(high[size_t(dx)], dy);
        }
        line.clear();
        for (int x = 0; x < width; ++x)
            if (low[size_t(x)] <= high[size_t(x)]) {
                line.emplace_back(x, low[size_t(x)]);
                line.emplace_back(x, high[size_t(x)]);
            }
        QPen pen(colours[c]);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(line.data(), int(line.size()));
    }
    painter.setFont(font);
    for (int j = 0; j <= 10; ++j) {
        int y = 0;
        if (!GridLineY(scale, j, y))
            continue;
        const int dy = height - y * height / 1000;
        painter.setPen(grid);
        painter.drawLine(100 * width / 1000, dy, 650 * width / 1000, dy);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(20, dy), QString::asprintf("%9.0f", GridLabelValue(scale, j)));
    }
}
