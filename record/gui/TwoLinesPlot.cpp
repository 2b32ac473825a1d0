/*
 * Draws the two measured lines of a squareness or parallelism result with QPainter. PaintTwoLines
 * builds a TwoLinesMapping from the rectangle and the data, and takes the positions of the lines,
 * dashes, labels and corner from its Map, so the scales are settled in one place. CTwoLinesPlot
 * keeps a copy of the data and repaints through the same function, which needs no widget and can
 * paint into other rectangles. Data that cannot be drawn leaves the caption, the frame and the
 * message.
 */
#include "TwoLinesPlot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

using lvm5::eval::TwoLineKind;

const QColor kTwoLinesColours[2] = {QColor(0, 0, 160), QColor(200, 0, 0)};

namespace {

constexpr int kMargin = 16, kTop = 24, kPad = 24;
const QColor kFrameColour(128, 128, 128);

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

double Length(const std::vector<double>& x) {
    return x.size() >= 2 ? x.back() - x.front() : 0.0;
}

// PaintTwoLines calls x.front() and indexes y by x's size, so data that fails here must not get
// past its early return.
bool Drawable(const TwoLinesPlotData& d) {
    return d.message.empty() && d.x[0].size() >= 2 && d.x[1].size() >= 2 &&
           d.x[0].size() == d.y[0].size() && d.x[1].size() == d.y[1].size();
}

}  // namespace

TwoLinesMapping::TwoLinesMapping(const QRect& rect, const TwoLinesPlotData& data)
    : m_kind(data.kind), m_area(rect.adjusted(kMargin, kTop, -kMargin, -kMargin)) {
    // The mapping is built before Drawable is asked, so empty or one-point data arrives here too.
    // The 1e-9 floor keeps the scales from dividing by a zero length.
    const double l1 = std::max(Length(data.x[0]), 1e-9), l2 = std::max(Length(data.x[1]), 1e-9);
    const double w = std::max(1, m_area.width() - 2 * kPad);
    const double h = std::max(1, m_area.height() - 2 * kPad);
    // The largest deviation from each line's origin, its reference line included.
    double most = 0;
    for (int i = 0; i < 2; ++i)
        for (std::size_t k = 0; k < data.x[i].size() && k < data.y[i].size(); ++k) {
            const double x = data.x[i][k];
            most = std::max({most, std::abs(data.y[i][k] - data.line[i].intercept),
                             std::abs(data.line[i].slope * x)});
        }
    if (m_kind == TwoLineKind::Squareness) {
        // In a 400 x 300 rect the area is 368 x 260, so w = 320, h = 212 and room = 0.16 * 212,
        // about 34 pixels. With a largest deviation of 10 um that gives about 3.4 pixels per um.
        // The origin moves right by room, so that axis 2's deviations to the left stay inside the
        // frame.
        const double room = 0.16 * std::min(w, h);  // for axis 2's deviations to the left
        m_mm[0] = (w - room) / l1;
        m_mm[1] = h / l2;
        m_um = most > 0 ? room / most : 1.0;
        const QPointF o(m_area.left() + kPad + room, m_area.bottom() - kPad);
        m_origin[0] = m_origin[1] = o;
    } else {
        // Both lines share one scale along x here, that of the longer line, so equal slopes look
        // equal. The origins lie half of h apart and a line's own deviations reach at most 0.16 of
        // h, so the two measured lines do not run into each other.
        m_mm[0] = m_mm[1] = w / std::max(l1, l2);
        m_um = most > 0 ? 0.16 * h / most : 1.0;
        m_origin[0] = QPointF(m_area.left() + kPad, m_area.top() + kPad + 0.75 * h);
        m_origin[1] = QPointF(m_area.left() + kPad, m_area.top() + kPad + 0.25 * h);
    }
}

// Screen y grows downward, so a positive deviation is subtracted to go up. For axis 2 of a
// squareness the roles swap: mm goes up and a positive um goes left.
QPointF TwoLinesMapping::Map(int line, double mm, double um) const {
    const QPointF& o = m_origin[line];
    if (m_kind == TwoLineKind::Squareness && line == 1)  // along y, deviations toward -x
        return {o.x() - um * m_um, o.y() - mm * m_mm[1]};
    return {o.x() + mm * m_mm[line], o.y() - um * m_um};
}

void PaintTwoLines(QPainter& p, const QRect& rect, const TwoLinesPlotData& data) {
    p.save();
    p.fillRect(rect, Qt::white);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::black);
    p.drawText(rect.adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop, Text(data.caption));
    const TwoLinesMapping map(rect, data);
    p.setPen(kFrameColour);
    p.drawRect(map.Area());
    if (!Drawable(data)) {
        p.setPen(Qt::black);
        p.drawText(map.Area().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap,
                   Text(data.message));
        p.restore();
        return;
    }
    const bool square = data.kind == TwoLineKind::Squareness;
    const char* names[2] = {square ? "軸 1" : "線 1", square ? "軸 2" : "線 2"};

    // The nominal directions, dashed: the right angle, or line 1's reference
    // line repeated over line 2.
    p.setPen(QPen(kFrameColour, 1, Qt::DashLine));
    if (square) {
        p.drawLine(map.Map(0, 0, 0), map.Map(0, Length(data.x[0]), 0));
        p.drawLine(map.Map(1, 0, 0), map.Map(1, Length(data.x[1]), 0));
    } else {
        const double end = Length(data.x[1]);
        p.drawLine(map.Map(1, 0, 0), map.Map(1, end, data.line[0].slope * end));
    }
    const int h = p.fontMetrics().height();
    for (int i = 0; i < 2; ++i) {
        const auto& x = data.x[i];
        const auto& y = data.y[i];
        const double b = data.line[i].intercept, x0 = x.front();
        // Positions count from the line's first point and deviations from its intercept, so a
        // profile that starts at 500 mm still begins at the origin.
        auto at = [&](std::size_t k) { return map.Map(i, x[k] - x0, y[k] - b); };
        p.setPen(QPen(kTwoLinesColours[i], 1));
        QPainterPath path(at(0));
        for (std::size_t k = 1; k < x.size(); ++k)
            path.lineTo(at(k));
        p.drawPath(path);
        // With more than 200 points the circles would merge into a band, so only the path is
        // drawn.
        if (x.size() <= 200)
            for (std::size_t k = 0; k < x.size(); ++k)
                p.drawEllipse(at(k), 2, 2);
        // The reference line, from the line's start to its end (less its
        // intercept, as the deviations are).
        const double end = Length(x);
        // The slope is taken at the true position x0, not at 0, because only the intercept was
        // removed from the deviations.
        const QPointF a = map.Map(i, 0, data.line[i].slope * x0);
        const QPointF e = map.Map(i, end, data.line[i].slope * (x0 + end));
        p.setPen(QPen(kTwoLinesColours[i], 2));
        p.drawLine(a, e);
        p.setPen(kTwoLinesColours[i]);
        const QPointF label = square && i == 1 ? e + QPointF(6, 0) : e + QPointF(-40, -h - 4);
        p.drawText(QRectF(label, QSizeF(80, h)), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromUtf8(names[i]));
    }
    // The angle marked at the corner, its figure in the free upper right.
    p.setPen(QPen(Qt::black, 1));
    if (square) {
        const QPointF o = map.Map(0, 0, 0);
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so this
        // quarter runs from axis 1 up to axis 2.
        p.drawArc(QRectF(o.x() - 20, o.y() - 20, 40, 40), 0, 90 * 16);
    }
    p.drawText(map.Area().adjusted(8, 6, -8, 0), Qt::AlignRight | Qt::AlignTop,
               Text(data.angleText));
    p.restore();
}

CTwoLinesPlot::CTwoLinesPlot(QWidget* parent) : QWidget(parent) {
    // Qt then does not clear the widget before paintEvent. This holds only while PaintTwoLines
    // fills the whole rect first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTwoLinesPlot::SetData(TwoLinesPlotData data) {
    m_data = std::move(data);
    update();
}

void CTwoLinesPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintTwoLines(p, rect(), m_data);
}
