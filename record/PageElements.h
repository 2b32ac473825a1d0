#pragma once
// What every printed record of the program shares, drawn through the drawing
// surface on a page laid out in tenths of a millimetre with y downwards: the
// mapping of such a page, fonts by point size, the title row, a grid of
// labelled fields, a ruled table, the signature boxes and the footer. Each
// function draws within the rectangle it is given and returns how far down
// it went, so that a page is these pieces one under another.
#include <optional>
#include <string>
#include <vector>

#include "DC.h"

namespace lvm5::report {

// Maps the surface's printable area to tenths of a millimetre from its
// resolution, y downwards, and returns that area in those units.
CRect MapTenthsOfMm(CDC* dc);

// The character height in tenths of a millimetre of a point size.
int PointsToTenths(double points);

// A font selected for a scope, put back (and released) at its end.
class ScopedFont {
  public:
    ScopedFont(CDC* dc, double points, bool bold = false);
    ~ScopedFont();
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;
    int Height() const { return m_height; }

  private:
    CDC* m_dc;
    CFont m_font;
    CFont* m_previous;
    int m_height;
};

// A pen selected for a scope, put back at its end.
class ScopedPen {
  public:
    ScopedPen(CDC* dc, int style, int width, COLORREF color);
    ~ScopedPen();
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;

  private:
    CDC* m_dc;
    CPen m_pen;
    CPen* m_previous;
};

enum class Align { Left, Center, Right };

void Line(CDC* dc, int x0, int y0, int x1, int y1);
void Box(CDC* dc, const CRect& r);
// text in the selected font, placed in [left, right] by align with its top at top.
void Text(CDC* dc, int left, int right, int top, const std::string& text, Align align);
// text broken into lines that fit width (at spaces where it can, else between
// characters); at most maxLines, the last cut with "…".
std::vector<std::string> WrapText(CDC* dc, const std::string& text, int width, int maxLines);

// The title at the left in large bold type and, when given, a boxed verdict
// at the right ("総合判定" over 合格 / 不合格); a rule under both.
int DrawTitleRow(CDC* dc, const CRect& r, const std::string& title,
                 const std::optional<std::string>& verdict, COLORREF verdictColor);

// Labelled fields in rows of `columns` pairs; a field with span > 1 takes that
// many pairs' room for its value; a value wraps to at most maxLines lines.
struct Field {
    std::string label;
    std::string value;
    int span = 1;
    int maxLines = 1;
};
int DrawFieldGrid(CDC* dc, const CRect& r, const std::vector<Field>& fields, int columns);

// A ruled table: a bold title row over a double rule, then the rows; widths are parts of the
// whole width. A row with fewer cells than columns lets its last cell run to
// the right edge.
struct Table {
    std::vector<std::string> titles;
    std::vector<int> widths;
    std::vector<Align> aligns;
    std::vector<std::vector<std::string>> rows;
    // Per row and cell, the colour of its text (black where missing), and
    // per row whether it is bold.
    std::vector<std::vector<COLORREF>> colors;
    std::vector<bool> bold;
};
int DrawTable(CDC* dc, const CRect& r, const Table& table, double points = 8.0);
// The height of a row, and of the whole table as DrawTable draws it.
int TableRowHeight(double points = 8.0);
int TableHeight(const Table& table, double points = 8.0);
// The height DrawHeading takes.
int HeadingHeight();

// Boxes for signatures side by side, right-aligned in r: the role in a title
// row, room to sign, and a line for the date.
int DrawSignatureBoxes(CDC* dc, const CRect& r, const std::vector<std::string>& roles);

// A rule and one line of small type at the bottom of r: left, centre, right.
void DrawFooter(CDC* dc, const CRect& r, const std::string& left, const std::string& centre,
                const std::string& right);

// A section's heading in bold with a thin rule under it.
int DrawHeading(CDC* dc, const CRect& r, const std::string& text);

inline constexpr COLORREF kInk = RGB(0, 0, 0);
inline constexpr COLORREF kRuleGrey = RGB(110, 110, 110);
inline constexpr COLORREF kPassColor = RGB(0, 110, 0);
inline constexpr COLORREF kFailColor = RGB(200, 0, 0);

}  // namespace lvm5::report
