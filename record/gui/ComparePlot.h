#pragma once
// The plot of the comparison dialog: every run's profile, their mean with a
// band of +-2 standard deviations, and the profiles a reversal separates,
// against x, with a grid and labelled axes in mm and um.
#include <QColor>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

class QPainter;

struct ComparePlotData {
    std::vector<double> x;                  // mm
    std::vector<std::vector<double>> runs;  // um, each at x
    std::vector<double> mean;               // um, empty for none
    std::vector<double> bandLow, bandHigh;  // um, mean -+ 2 sigma, empty for none
    struct Curve {
        std::string label;
        std::vector<double> y;
    };
    std::vector<Curve> separated;  // um, each at x
    std::string caption;
    std::string message;  // shown instead of a plot when there is none
};

// The colours, for the tests that look at the pixels.
extern const QColor kCompareRunColour;
extern const QColor kCompareMeanColour;
extern const QColor kCompareBandColour;
extern const QColor kCompareSeparatedColours[2];

// Where the values go within the rectangle given to PaintComparison.
class CompareMapping {
  public:
    CompareMapping(const QRect& rect, const ComparePlotData& data);
    QRect Area() const { return m_area; }
    double X(double mm) const;
    double Y(double um) const;
    double Low() const { return m_y0; }  // um at the bottom
    double High() const { return m_y1; }

  private:
    QRect m_area;
    double m_x0 = 0, m_x1 = 1, m_y0 = -1, m_y1 = 1;
};

// The y grid: a step of 1, 2 or 5 times a power of ten that gives about five
// lines between low and high.
double GridStep(double low, double high);

void PaintComparison(QPainter& p, const QRect& rect, const ComparePlotData& data);

class CComparePlot : public QWidget {
  public:
    explicit CComparePlot(QWidget* parent = nullptr);
    void SetData(ComparePlotData data);
    const ComparePlotData& Data() const { return m_data; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ComparePlotData m_data;
};
