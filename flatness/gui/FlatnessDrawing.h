#pragma once
// The flatness job's pictures, drawn through the drawing surface so the
// window, the printed report and the tests' recording surface share them:
// the layout of the lines, the isometric map, the plan view with the height
// at every station and the residuals of the adjustment as bars. Each draws
// inside the rectangle it is given, in logical units with y downwards (the
// page's tenths of a millimetre).
#include <string>
#include <vector>

#include "DC.h"
#include "Flatness.h"

namespace lvm5::flat::draw {

// A line in plan: its ends (mm; x east, y north, origin south-west).
struct LinePlan {
    std::string name;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int readings = 0;  // planned
};

// The lines of a job placed on its rectangle, in the job's order; works for a
// job in progress (from the planned counts and spacings).
std::vector<LinePlan> PlanOfLines(const Job& job, double& lengthMm, double& widthMm);

// The first line of the job not yet measured, or -1.
int NextLine(const Job& job);

// "未測定" or "n 点".
std::string LineState(const Line& line);

// The lines with their names, an arrow for the direction, the station
// numbers, each line's state; the next line to measure drawn heavy in the
// marking colour, the selected one (an index, or -1) in the selection colour.
void DrawLayout(CDC* dc, const CRect& r, const Job& job, int selected);

enum class MapHeights { Moody, Adjusted };
// The lines as a wire frame over the plate, heights exaggerated, with a
// height scale; caption at the top. Moody's heights (Union Jack) or the
// grid's, or the adjusted ones when there are.
void DrawIsoMap(CDC* dc, const CRect& r, const Result& result, MapHeights which,
                const std::string& caption);

// The plan with the height (um) written at every station.
void DrawPlanView(CDC* dc, const CRect& r, const Result& result);

// The adjusted residuals (um) per line as bars about a zero line, one row
// per line, a common scale; the largest marked. Nothing without an
// adjustment.
void DrawResiduals(CDC* dc, const CRect& r, const Result& result);

// The colours, for the tests.
inline constexpr COLORREF kNextLineColor = RGB(200, 0, 0);
inline constexpr COLORREF kSelectedColor = RGB(0, 90, 200);
inline constexpr COLORREF kMeasuredColor = RGB(0, 110, 0);
inline constexpr COLORREF kPlateColor = RGB(150, 150, 150);
inline constexpr COLORREF kWireColor = RGB(0, 60, 160);
inline constexpr COLORREF kLargestColor = RGB(200, 0, 0);

}  // namespace lvm5::flat::draw
