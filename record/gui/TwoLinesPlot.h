#pragma once
// The drawing of the squareness and parallelism dialog: the two measured lines
// with their reference lines, deviations exaggerated. Squareness: axis 1 along
// x and axis 2 along y from one corner, each line's deviation drawn the way
// the convention points it, the nominal right angle dashed. Parallelism: both
// lines along x, line 1's reference line repeated dashed over line 2, so that
// the angle between them shows.
#include <QColor>
#include <QPointF>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

#include "TwoLines.h"

class QPainter;

struct TwoLinesPlotData {
    lvm5::eval::TwoLineKind kind = lvm5::eval::TwoLineKind::Squareness;
    std::vector<double> x[2], y[2];     // mm, um: each line's profile
    lvm5::eval::ReferenceLine line[2];  // each one's reference line
    std::string caption;
    std::string angleText;  // the figure written at the angle
    std::string message;    // shown instead of a drawing
};

extern const QColor kTwoLinesColours[2];  // line 1, line 2

// Where a point (x mm along line i, deviation um) is drawn within rect. Each
// line fills its direction: the lengths are not to one scale.
class TwoLinesMapping {
  public:
    TwoLinesMapping(const QRect& rect, const TwoLinesPlotData& data);
    QPointF Map(int line, double mm, double um) const;
    QRect Area() const { return m_area; }

  private:
    lvm5::eval::TwoLineKind m_kind;
    QRect m_area;
    QPointF m_origin[2];
    double m_mm[2] = {1, 1};  // pixels per mm along each line
    double m_um = 1;          // pixels per um across them
};

void PaintTwoLines(QPainter& p, const QRect& rect, const TwoLinesPlotData& data);

class CTwoLinesPlot : public QWidget {
  public:
    explicit CTwoLinesPlot(QWidget* parent = nullptr);
    void SetData(TwoLinesPlotData data);
    const TwoLinesPlotData& Data() const { return m_data; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TwoLinesPlotData m_data;
};
