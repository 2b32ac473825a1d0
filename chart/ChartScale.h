#pragma once
// The chart's scale: how the document's x extent and value bounds map onto
// the logical plane (x 100..650 for the first to the last point, y 170..900
// for the ten value divisions).

// The largest power of ten from 10^9 down to 10^-3 that does not exceed
// value; 10^-4 below that (zero and negative values included).
double FloorPowerOfTen(float value);

// The scale values, single precision, computed through double intermediates.
// The view keeps them as its members; the drawing reads the stored values.
struct ChartScale {
    float m_fXRange = 0;
    float m_fYRange = 0;
    float m_fXScale = 0;
    float m_fYScale = 0;
    float m_fXBase = 0;
    float m_fXGridFactor = 0;
    float m_fYMin = 0;
    float m_fYStep = 0;
};

ChartScale CalcScale(float xStart, float xEnd, float xStep, float allMin, float allMax);

// Logical coordinates of the plot; each is false when the position has no
// value that fits an int (a single point's x, huge, infinite or NaN values).
bool PointX(const ChartScale& scale, int i, int& x);
bool GridLineX(const ChartScale& scale, int i, int& x);
bool ValueY(const ChartScale& scale, float value, int& y);
bool GridLineY(const ChartScale& scale, int j, int& y);
// The value named by the label of horizontal grid line j.
double GridLabelValue(const ChartScale& scale, int j);
