#pragma once
// The profile of one channel's deviations from a reference line, drawn
// through the drawing surface in logical units with y downwards: frame, grid
// at round values, axes in mm and um with their labels, the reference line,
// the two lines of the zone, the deviations and their extremes marked.
#include <string>
#include <vector>

#include "DC.h"

namespace lvm5::report {

// Round tick values 1, 2, 2.5 or 5 times a power of ten apart.
struct Ticks {
    double step = 1;
    std::vector<double> values;
    int decimals = 0;  // enough to tell neighbours apart
};
// At most `most` ticks within [lo, hi].
Ticks NiceTicks(double lo, double hi, int most);
std::string TickLabel(double v, int decimals);

struct ProfilePanel {
    std::string title;                 // the channel and its kind
    std::string note;                  // the line and the error
    std::vector<double> x;             // mm
    std::vector<double> deviation;     // um
    double zoneHigh = 0, zoneLow = 0;  // um
    double maxAt = 0, minAt = 0;       // mm
    std::string message;               // shown in place of a profile
    double labelPoints = 8;
};

// Where things go within the rectangle given to DrawProfile.
struct PanelLayout {
    CRect plot;  // the frame
    double x0 = 0, x1 = 1, y0 = -1, y1 = 1;
    Ticks xTicks, yTicks;
    int X(double mm) const;
    int Y(double um) const;
};
PanelLayout LayoutProfile(const CRect& r, const ProfilePanel& p);

// A long profile is drawn as each logical column's extent, so the drawing
// costs no more than the panel's width in logical units.
void DrawProfile(CDC* dc, const CRect& r, const ProfilePanel& p);

inline constexpr COLORREF kProfileColor = RGB(0, 40, 170);
inline constexpr COLORREF kZoneColor = RGB(210, 0, 0);
inline constexpr COLORREF kGridColor = RGB(170, 170, 170);

}  // namespace lvm5::report
