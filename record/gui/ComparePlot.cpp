/*
 * Draws measurement runs, their mean, a band and up to two separated curves into a rectangle of a
 * given painter. CompareMapping derives the scale of both axes from the same data that
 * PaintComparison then draws, so grid, labels and curves agree. Painting goes from back to front:
 * grid, band, runs, mean, separated curves, frame, legend. CComparePlot adds no drawing of its
 * own; it keeps the data and hands it over at each paint event.
 */
#include "ComparePlot.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "Format.h"

const QColor kCompareRunColour(150, 150, 150);
const QColor kCompareMeanColour(0, 0, 160);
const QColor kCompareBandColour(190, 210, 255);
const QColor kCompareSeparatedColours[2] = {QColor(200, 0, 0), QColor(0, 140, 0)};

namespace {

// The margins hold text: y labels on the left, caption and legend on top, x labels below.
constexpr int kLeft = 64, kRight = 26, kTop = 22, kBottom = 22;
const QColor kFrameColour(128, 128, 128);
const QColor kGridColour(225, 225, 225);

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// A series counts only with exactly one value for each x. This lets the band and DrawCurve index y
// by x's positions without checks; an empty or mismatched series is skipped.
bool Usable(const std::vector<double>& y, std::size_t n) {
    return y.size() == n;
}

// Decimals that show a grid step.
int Decimals(double step) {
    // A step of 0.5 gives ceil(0.30) = 1 decimal, 0.02 gives 2, and 10 is clamped from -1 to 0.
    // The 1e-9 keeps a rounding error in the logarithm from adding a decimal.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

// Callers check Usable first, because y is read at every index of x.
void DrawCurve(QPainter& p, const CompareMapping& map, const std::vector<double>& x,
               const std::vector<double>& y) {
    if (x.empty())
        return;
    QPainterPath path(QPointF(map.X(x[0]), map.Y(y[0])));
    for (std::size_t i = 1; i < x.size(); ++i)
        path.lineTo(map.X(x[i]), map.Y(y[i]));
    p.drawPath(path);
}

}  // namespace

double GridStep(double low, double high) {
    const double span = high - low;
    // Written as a negation so that NaN is caught along with zero and reversed spans; the
    // logarithm below needs a positive, finite value.
    if (!(span > 0) || !std::isfinite(span))
        return 1.0;
    const double raw = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // For 0 to 7, raw is 1.4 and power 1, so the step is 2. For 0 to 0.3, raw is 0.06 and even 5 *
    // 0.01 is too small, so the last return gives 0.1.
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

CompareMapping::CompareMapping(const QRect& rect, const ComparePlotData& data)
    : m_area(rect.adjusted(kLeft, kTop, -kRight, -kBottom)) {
    if (!data.x.empty()) {
        m_x0 = data.x.front();
        m_x1 = data.x.back();
    }
    // A single x would leave a width of zero, by which X() divides.
    if (!(m_x1 > m_x0))
        m_x1 = m_x0 + 1;
    // Starting from 0 keeps the zero line within the axis. Values from 2 to 10 give lo 0 and hi
    // 10, and with 8% room the axis runs from -0.8 to 10.8.
    double lo = 0, hi = 0;
    auto take = [&](const std::vector<double>& y) {
        if (!Usable(y, data.x.size()))
            return;
        for (double v : y)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    };
    for (const auto& r : data.runs)
        take(r);
    take(data.mean);
    take(data.bandLow);
    take(data.bandHigh);
    for (const auto& c : data.separated)
        take(c.y);
    const double span = hi - lo;
    const double room = span > 0 ? 0.08 * span : 1.0;
    m_y0 = lo - room;
    m_y1 = hi + room;
}

double CompareMapping::X(double mm) const {
    return m_area.left() + (mm - m_x0) / (m_x1 - m_x0) * m_area.width();
}

double CompareMapping::Y(double um) const {
    // Pixel rows grow downwards, so the value's share of the range is subtracted from the bottom.
    return m_area.bottom() - (um - m_y0) / (m_y1 - m_y0) * m_area.height();
}

void PaintComparison(QPainter& p, const QRect& rect, const ComparePlotData& data) {
    p.save();
    p.fillRect(rect, Qt::white);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::black);
    p.drawText(rect.adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop, Text(data.caption));
    const CompareMapping map(rect, data);
    const QRect area = map.Area();
    const std::size_t n = data.x.size();
    if (!data.message.empty() || n < 2) {
        p.setPen(kFrameColour);
        p.drawRect(area);
        p.setPen(Qt::black);
        p.drawText(area.adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap,
                   Text(data.message));
        p.restore();
        return;
    }
    const int h = p.fontMetrics().height();

    // Grid and labels: um along y, mm along x.
    const double ys = GridStep(map.Low(), map.High());
    const int yd = Decimals(ys);
    // Begins at the first multiple of the step not below the axis. For -0.8 to 10.8 the step is 5
    // and the lines fall at 0, 5 and 10.
    for (double v = std::ceil(map.Low() / ys) * ys; v <= map.High(); v += ys) {
        const double y = map.Y(v);
        // Adding steps may miss 0 by a rounding error, so a value within half a step counts as
        // zero. It gets the dashed line, and its label is printed as plain 0 without a minus sign.
        p.setPen(std::abs(v) < ys / 2 ? QPen(kFrameColour, 1, Qt::DashLine) : QPen(kGridColour));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(rect.left(), y - h / 2.0, kLeft - 6, h),
                   Qt::AlignRight | Qt::AlignVCenter,
                   Text(lvm5::FormatC("%.*f", yd, std::abs(v) < ys / 2 ? 0.0 : v)));
    }
    const double x0 = data.x.front(), x1 = data.x.back();
    const double xs = GridStep(x0, x1);
    const int xd = Decimals(xs);
    // The small allowance keeps the last line when the added steps overshoot x1 by rounding.
    for (double v = std::ceil(x0 / xs) * xs; v <= x1 + xs * 1e-9; v += xs) {
        const double x = map.X(v);
        p.setPen(kGridColour);
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(Qt::black);
        p.drawText(QRectF(x - 40, area.bottom() + 2, 80, kBottom - 2),
                   Qt::AlignHCenter | Qt::AlignTop, Text(lvm5::FormatC("%.*f", xd, v)));
    }

    // Set only after the axis labels, which lie outside the area and would be cut off.
    p.setClipRect(area.adjusted(1, 1, 0, 0));
    // The band first, under every line.
    if (Usable(data.bandLow, n) && Usable(data.bandHigh, n)) {
        QPolygonF band;
        for (std::size_t i = 0; i < n; ++i)
            band << QPointF(map.X(data.x[i]), map.Y(data.bandHigh[i]));
        // The lower edge runs backwards so that both edges form one closed outline. The test
        // before the decrement lets the unsigned index reach 0 and stop.
        for (std::size_t i = n; i-- > 0;)
            band << QPointF(map.X(data.x[i]), map.Y(data.bandLow[i]));
        p.setPen(Qt::NoPen);
        p.setBrush(kCompareBandColour);
        p.drawPolygon(band);
        // drawPath fills with the current brush, so the curves that follow would be filled without
        // this.
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(QPen(kCompareRunColour, 1));
    for (const auto& r : data.runs)
        if (Usable(r, n))
            DrawCurve(p, map, data.x, r);
    if (Usable(data.mean, n)) {
        p.setPen(QPen(kCompareMeanColour, 2));
        DrawCurve(p, map, data.x, data.mean);
    }
    // There are two colours, hence at most two curves here and in the legend.
    for (std::size_t s = 0; s < data.separated.size() && s < 2; ++s)
        if (Usable(data.separated[s].y, n)) {
            p.setPen(QPen(kCompareSeparatedColours[s], 2));
            DrawCurve(p, map, data.x, data.separated[s].y);
        }
    p.setClipping(false);
    p.setPen(kFrameColour);
    p.drawRect(area);

    // The legend, right-aligned on the caption's line.
    struct Entry {
        QString label;
        QPen pen;
    };
    std::vector<Entry> legend;
    if (!data.runs.empty())
        legend.push_back({QStringLiteral("各測定"), QPen(kCompareRunColour, 1)});
    if (Usable(data.mean, n))
        legend.push_back({QStringLiteral("平均"), QPen(kCompareMeanColour, 2)});
    if (Usable(data.bandLow, n))
        legend.push_back({QStringLiteral("±2σ"), QPen(kCompareBandColour, 8)});
    for (std::size_t s = 0; s < data.separated.size() && s < 2; ++s)
        legend.push_back({Text(data.separated[s].label), QPen(kCompareSeparatedColours[s], 2)});
    // Laid out from the right edge, last entry first, so the entries read in list order. Each
    // takes its text width, 22 pixels for the line sample and its gap, and 12 to the next entry.
    double x = area.right();
    const double y = rect.top() + 2 + h / 2.0;
    for (auto it = legend.rbegin(); it != legend.rend(); ++it) {
        const int w = p.fontMetrics().horizontalAdvance(it->label);
        x -= w;
        p.setPen(Qt::black);
        p.drawText(QRectF(x, rect.top() + 2, w + 2, h), Qt::AlignLeft | Qt::AlignTop, it->label);
        x -= 22;
        QPen pen = it->pen;
        // The default square cap would lengthen the 8 pixel wide band sample by 4 pixels at each
        // end.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(QPointF(x, y), QPointF(x + 18, y));
        x -= 12;
    }
    p.restore();
}

CComparePlot::CComparePlot(QWidget* parent) : QWidget(parent) {
    // Qt then does not clear the widget before painting; PaintComparison fills the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CComparePlot::SetData(ComparePlotData data) {
    m_data = std::move(data);
    update();
}

void CComparePlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintComparison(p, rect(), m_data);
}
