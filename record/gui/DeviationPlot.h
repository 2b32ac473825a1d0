#pragma once
// The plot of the evaluation dialog: the deviations of one channel from one
// reference line against x, with the two lines of its zone (the largest and
// the smallest deviation) and the reference line itself at 0.
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

class QPainter;

struct PlotData {
    std::vector<double> x;          // mm
    std::vector<double> deviation;  // um
    double zoneHigh = 0;            // um, the largest deviation
    double zoneLow = 0;             // um, the smallest
    std::string caption;
    std::string message;  // shown instead of a plot when there is none
};

// Where the values go within the rectangle given to PaintDeviations.
class PlotMapping {
  public:
    PlotMapping(const QRect& rect, const PlotData& data);
    QRect Area() const { return m_area; }  // the frame of the plot
    double X(double mm) const;
    double Y(double um) const;
    double YAt(double pixel) const;  // the value at a row

  private:
    QRect m_area;
    double m_x0 = 0, m_x1 = 1, m_y0 = -1, m_y1 = 1;
};

// Draws data within rect: white ground, frame, a grid at round values with
// their labels and the units (mm, um), reference line dashed, zone lines red
// with their values, deviations blue. A long profile is drawn as each pixel
// column's extent, so the picture costs no more than its width.
void PaintDeviations(QPainter& p, const QRect& rect, const PlotData& data);

class CDeviationPlot : public QWidget {
  public:
    explicit CDeviationPlot(QWidget* parent = nullptr);
    void SetData(PlotData data);
    const PlotData& Data() const { return m_data; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PlotData m_data;
};
