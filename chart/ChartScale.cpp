#include "ChartScale.h"

#include <cmath>

double FloorPowerOfTen(float value) {
    double r = 1000000000.0;
    while (value < r) {
        r *= 0.1;  // a product, not a quotient: dividing by 10 stops one step early
        if (r <= 0.001)
            break;
    }
    return r;
}

ChartScale CalcScale(float xStart, float xEnd, float xStep, float allMin, float allMax) {
    ChartScale sc;
    const double q = (double(xEnd) - double(xStart) - 1.0) / double(xStep);
    sc.m_fXRange = float(q);
    sc.m_fXScale = float(550.0 / q);
    sc.m_fXBase = xStart;
    // q truncated toward zero; kept in double, so that no value of q from a
    // file's header is converted to int.
    const double n = std::trunc(q);
    sc.m_fXGridFactor = float(double(sc.m_fXRange) / n);
    sc.m_fYMin = allMin;
    const float s = float((double(allMax) - double(sc.m_fYMin)) * double(0.1f));
    const double p = FloorPowerOfTen(s);
    const double t = p + double(s);
    sc.m_fYStep = float(t);
    sc.m_fYRange = float(10.0 * t);
    sc.m_fYScale = float(730.0 / (10.0 * t));
    return sc;
}

namespace {

// base + trunc(offset) as an int, when it is finite and leaves room for the
// few units the drawing adds to it (markers reach 5 units either side).
bool ToCoordinate(int base, double offset, int& out) {
    constexpr double kLimit = 2147483647.0 - 16.0;
    if (!std::isfinite(offset))
        return false;
    const double c = double(base) + std::trunc(offset);
    if (!(c >= -kLimit && c <= kLimit))
        return false;
    out = static_cast<int>(c);
    return true;
}

}  // namespace

bool PointX(const ChartScale& scale, int i, int& x) {
    return ToCoordinate(100, (double(i) + double(scale.m_fXBase) - 1.0) * double(scale.m_fXScale),
                        x);
}

bool GridLineX(const ChartScale& scale, int i, int& x) {
    return ToCoordinate(100, double(i) * double(scale.m_fXScale) * double(scale.m_fXGridFactor), x);
}

bool ValueY(const ChartScale& scale, float value, int& y) {
    return ToCoordinate(170, (double(value) - double(scale.m_fYMin)) * double(scale.m_fYScale), y);
}

bool GridLineY(const ChartScale& scale, int j, int& y) {
    return ToCoordinate(170, double(j) * double(scale.m_fYScale) * double(scale.m_fYStep), y);
}

double GridLabelValue(const ChartScale& scale, int j) {
    return double(float(j)) * double(scale.m_fYStep) + double(scale.m_fYMin);
}
