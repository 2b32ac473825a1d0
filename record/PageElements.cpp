/*
 * Draws the building blocks of a printed page onto a device context measured in tenths of a
 * millimetre, y downwards. MapTenthsOfMm sets up those units and must run first, because the
 * paddings and row heights below are constants in them. ScopedFont and ScopedPen keep an object
 * selected for the length of a C++ block, so they have to nest. Functions that stack return the y
 * where the next piece can start. The text colour is state shared through the device context, set
 * before drawing and put back to kInk after coloured text.
 */
#include "PageElements.h"

#include <algorithm>
#include <cmath>

#include "Cp932.h"

namespace lvm5::report {

namespace {

// The face of the program's printed records: a proportional Japanese Gothic.
const char* const kFace = "ＭＳ Ｐゴシック";
constexpr int kPad = 15;  // text from a rule, 1.5 mm

}  // namespace

// An inch has 254 tenths of a millimetre, so the size is pixels * 254 / dpi: 4960 pixels at 600
// dpi give 2100, which is 210 mm. The lower bounds of 1 prevent a division by zero and an empty
// extent when the device reports zero.
CRect MapTenthsOfMm(CDC* dc) {
    const int w = dc->GetDeviceCaps(HORZRES), h = dc->GetDeviceCaps(VERTRES);
    const int dpiX = std::max(1, dc->GetDeviceCaps(LOGPIXELSX));
    const int dpiY = std::max(1, dc->GetDeviceCaps(LOGPIXELSY));
    const int cx = std::max(1, static_cast<int>(std::lround(w * 254.0 / dpiX)));
    const int cy = std::max(1, static_cast<int>(std::lround(h * 254.0 / dpiY)));
    // The mode comes first, because extents take effect only in a mode that lets them be set. Both
    // extents are positive, so y grows downwards.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(cx, cy);
    dc->SetViewportExt(std::max(1, w), std::max(1, h));
    dc->SetViewportOrg(0, 0);
    return {0, 0, cx, cy};
}

// A point is 1/72 inch: 8 points are 28.2, rounded to 28, and 18 points are 63.5, rounded up to
// 64.
int PointsToTenths(double points) {
    return static_cast<int>(std::lround(points * 254.0 / 72.0));
}

ScopedFont::ScopedFont(CDC* dc, double points, bool bold)
    : m_dc(dc), m_height(PointsToTenths(points)) {
    // A negative height asks for the character height without internal leading, so Height() is the
    // em size and not the line's cell height.
    m_font.CreateFontA(-m_height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH, kFace);
    m_previous = dc->SelectObject(&m_font);
}

ScopedFont::~ScopedFont() {
    // The old font goes back first, because GDI does not delete an object that is still selected.
    // ScopedPen keeps the same order.
    m_dc->SelectObject(m_previous);
    m_font.DeleteObject();
}

ScopedPen::ScopedPen(CDC* dc, int style, int width, COLORREF color)
    : m_dc(dc), m_pen(style, width, color) {
    m_previous = dc->SelectObject(&m_pen);
}

ScopedPen::~ScopedPen() {
    m_dc->SelectObject(m_previous);
    m_pen.DeleteObject();
}

void Line(CDC* dc, int x0, int y0, int x1, int y1) {
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
}

void Box(CDC* dc, const CRect& r) {
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right, r.top);
    dc->LineTo(r.right, r.bottom);
    dc->LineTo(r.left, r.bottom);
    dc->LineTo(r.left, r.top);
}

// Measures with the font selected at the call. With left 0, right 100 and a text 40 wide, x is 30
// for Center and 60 for Right. Nothing is clipped: a text wider than the room sticks out.
void Text(CDC* dc, int left, int right, int top, const std::string& text, Align align) {
    if (text.empty())
        return;
    const int w = dc->GetTextExtent(text).cx;
    const int x = align == Align::Left    ? left
                  : align == Align::Right ? right - w
                                          : (left + right - w) / 2;
    dc->TextOut(x, top, text);
}

// Takes text as UTF-8; an empty one gives no lines. With room for seven equal characters, "ab cd
// ef" fits up to "ab cd e", goes back to the space and becomes "ab cd" and "ef".
std::vector<std::string> WrapText(CDC* dc, const std::string& text, int width, int maxLines) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size() && static_cast<int>(lines.size()) < maxLines) {
        if (dc->GetTextExtent(text.substr(start)).cx <= width) {
            lines.push_back(text.substr(start));
            return lines;
        }
        // The longest prefix that fits, at a space if one is in it.
        std::size_t end = start, space = std::string::npos;
        for (std::size_t i = start; i < text.size();) {
            const std::size_t next = i + Utf8SequenceLength(static_cast<unsigned char>(text[i]));
            if (dc->GetTextExtent(text.substr(start, next - start)).cx > width)
                break;
            if (text[i] == ' ')
                space = i;
            end = next;
            i = next;
        }
        // One character is taken anyway, so that start moves on; otherwise the loop would add
        // empty lines.
        if (end == start)  // not even one character fits
            end = start + Utf8SequenceLength(static_cast<unsigned char>(text[start]));
        const bool last = static_cast<int>(lines.size()) + 1 == maxLines;
        if (last) {
            // The last line allowed: cut with an ellipsis.
            std::string cut = text.substr(start, end - start);
            // The ellipsis needs room too, so characters come off the end until both fit. If cut
            // runs empty, the ellipsis stands alone, whatever its width.
            while (!cut.empty() && dc->GetTextExtent(cut + "…").cx > width) {
                std::size_t back = cut.size() - 1;
                // Bytes of the form 10xxxxxx continue a UTF-8 character, so back walks to its
                // first byte and erase removes the character whole.
                while (back > 0 && (static_cast<unsigned char>(cut[back]) & 0xC0) == 0x80)
                    --back;
                cut.erase(back);
            }
            lines.push_back(cut + "…");
            return lines;
        }
        // A space at start itself does not count, as breaking there would give an empty line.
        if (space != std::string::npos && space > start && end < text.size())
            end = space + 1;
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
        start = end;
    }
    return lines;
}

int DrawTitleRow(CDC* dc, const CRect& r, const std::string& title,
                 const std::optional<std::string>& verdict, COLORREF verdictColor) {
    constexpr int kHeight = 110;
    {
        ScopedFont font(dc, 18, true);
        const int h = dc->GetTextExtent(title).cy;
        dc->SetTextColor(kInk);
        dc->TextOut(r.left, r.top + (kHeight - h) / 2, title);
    }
    if (verdict) {
        const CRect box{r.right - 380, r.top, r.right, r.top + kHeight - 10};
        {
            ScopedPen pen(dc, PS_SOLID, 4, verdictColor);
            Box(dc, box);
        }
        {
            ScopedFont small(dc, 7.5);
            dc->SetTextColor(kInk);
            Text(dc, box.left, box.right, box.top + 8, "総合判定", Align::Center);
        }
        ScopedFont big(dc, 16, true);
        dc->SetTextColor(verdictColor);
        Text(dc, box.left, box.right, box.top + 38, *verdict, Align::Center);
        dc->SetTextColor(kInk);
    }
    ScopedPen pen(dc, PS_SOLID, 6, kInk);
    Line(dc, r.left, r.top + kHeight + 8, r.right, r.top + kHeight + 8);
    return r.top + kHeight + 8;
}

// columns must be at least 1, as std::clamp needs its lower bound not above the upper. A field
// whose span no longer fits opens a new row: with two columns, spans 1, 1, 1, 2 make three rows,
// the second one half empty.
int DrawFieldGrid(CDC* dc, const CRect& r, const std::vector<Field>& fields, int columns) {
    constexpr int kRow = 46, kLine = 34;
    ScopedFont font(dc, 8.5);
    const int pairWidth = r.Width() / std::max(1, columns);
    const int labelWidth = 200;
    int y = r.top, column = 0, rowHeight = kRow;
    std::vector<int> rowTops;
    ScopedPen rule(dc, PS_SOLID, 1, kRuleGrey);
    Line(dc, r.left, y, r.right, y);
    for (const Field& f : fields) {
        const int span = std::clamp(f.span, 1, columns);
        if (column + span > columns) {
            // The row's height is settled only once its fields are wrapped, so its lower rule is
            // drawn here, or after the loop for the last row.
            y += rowHeight;
            Line(dc, r.left, y, r.right, y);
            column = 0;
            rowHeight = kRow;
        }
        const int left = r.left + column * pairWidth;
        const int right = r.left + (column + span) * pairWidth;
        const int valueLeft = left + labelWidth;
        const std::vector<std::string> lines =
            WrapText(dc, f.value, right - valueLeft - 2 * kPad, std::max(1, f.maxLines));
        // The tallest value sets the row: three lines need 46 + 2 * 34 = 114. The cast comes
        // before the subtraction, so a value without lines gives 12 and the minimum of 46 holds,
        // where unsigned arithmetic would wrap.
        rowHeight = std::max(rowHeight, kRow + (static_cast<int>(lines.size()) - 1) * kLine);
        dc->SetTextColor(kRuleGrey);
        dc->TextOut(left + kPad, y + 8, f.label);
        dc->SetTextColor(kInk);
        for (std::size_t i = 0; i < lines.size(); ++i)
            dc->TextOut(valueLeft + kPad, y + 8 + static_cast<int>(i) * kLine, lines[i]);
        column += span;
    }
    y += rowHeight;
    Line(dc, r.left, y, r.right, y);
    return y;
}

int TableRowHeight(double points) {
    return PointsToTenths(points) + 12;
}

// Has to add up the same steps as DrawTable: the title row, 5 for the double rule, then the rows.
// Four rows at 8 points take 40 * 5 + 5 = 205.
int TableHeight(const Table& t, double points) {
    return TableRowHeight(points) * (static_cast<int>(t.rows.size()) + 1) + 5;
}

int DrawTable(CDC* dc, const CRect& r, const Table& t, double points) {
    const std::size_t columns = t.titles.size();
    int total = 0;
    for (std::size_t c = 0; c < columns; ++c)
        total += c < t.widths.size() ? t.widths[c] : 1;
    std::vector<int> edges{r.left};
    for (std::size_t c = 0, sum = 0; c < columns; ++c) {
        // Edges come from the running sum of parts, so rounding does not build up and the last
        // edge falls on r.right. Parts 16 and 16 of 102 in a table 1900 wide end at 298 and 596.
        sum += static_cast<std::size_t>(c < t.widths.size() ? t.widths[c] : 1);
        edges.push_back(r.left + static_cast<int>(static_cast<long long>(sum) * r.Width() /
                                                  std::max(1, total)));
    }
    const int row = TableRowHeight(points);
    auto align = [&](std::size_t c) { return c < t.aligns.size() ? t.aligns[c] : Align::Left; };
    int y = r.top;
    {
        ScopedFont bold(dc, points, true);
        dc->SetTextColor(kInk);
        for (std::size_t c = 0; c < columns; ++c)
            Text(dc, edges[c] + kPad, edges[c + 1] - kPad, y + 6, t.titles[c], Align::Center);
    }
    ScopedPen rule(dc, PS_SOLID, 1, kRuleGrey);
    Line(dc, r.left, y, r.right, y);
    y += row;
    Line(dc, r.left, y, r.right, y);
    Line(dc, r.left, y + 5, r.right, y + 5);
    y += 5;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const auto& cells = t.rows[i];
        ScopedFont font(dc, points, i < t.bold.size() && t.bold[i]);
        for (std::size_t c = 0; c < cells.size() && c < columns; ++c) {
            const bool coloured = i < t.colors.size() && c < t.colors[i].size();
            dc->SetTextColor(coloured ? t.colors[i][c] : kInk);
            const bool last = c + 1 == cells.size();
            const int right = last ? edges[columns] : edges[c + 1];
            Text(dc, edges[c] + kPad, right - kPad, y + 6, cells[c],
                 last && cells.size() < columns ? Align::Left : align(c));
        }
        y += row;
        Line(dc, r.left, y, r.right, y);
    }
    dc->SetTextColor(kInk);
    // The column rules, the row of titles' included.
    for (std::size_t c = 0; c <= columns; ++c)
        Line(dc, edges[c], r.top, edges[c], y);
    return y;
}

int DrawSignatureBoxes(CDC* dc, const CRect& r, const std::vector<std::string>& roles) {
    constexpr int kWidth = 400, kTitle = 50;
    const int height = r.Height();
    ScopedFont font(dc, 8.5);
    ScopedPen pen(dc, PS_SOLID, 2, kInk);
    dc->SetTextColor(kInk);
    for (std::size_t i = 0; i < roles.size(); ++i) {
        // Counted from the right edge: of two boxes the first ends at r.right - 400 and the second
        // at r.right, so they share a side.
        const int right = r.right - static_cast<int>(roles.size() - 1 - i) * kWidth;
        const CRect box{right - kWidth, r.top, right, r.top + height};
        Box(dc, box);
        Line(dc, box.left, box.top + kTitle, box.right, box.top + kTitle);
        Text(dc, box.left, box.right, box.top + 10, roles[i], Align::Center);
        dc->TextOut(box.left + kPad, box.bottom - 50, "日付");
    }
    return r.top + height;
}

void DrawFooter(CDC* dc, const CRect& r, const std::string& left, const std::string& centre,
                const std::string& right) {
    ScopedFont font(dc, 7);
    const int y = r.bottom - font.Height() - 10;
    {
        ScopedPen pen(dc, PS_SOLID, 1, kRuleGrey);
        Line(dc, r.left, y - 12, r.right, y - 12);
    }
    dc->SetTextColor(kRuleGrey);
    Text(dc, r.left, r.right, y, left, Align::Left);
    Text(dc, r.left, r.right, y, centre, Align::Center);
    Text(dc, r.left, r.right, y, right, Align::Right);
    dc->SetTextColor(kInk);
}

int HeadingHeight() {
    // The 10 points must match the font in DrawHeading, because a page reserves this height in
    // advance. It comes to 35 + 30 = 65, of which 18 lie below the rule.
    return PointsToTenths(10) + 30;
}

int DrawHeading(CDC* dc, const CRect& r, const std::string& text) {
    ScopedFont font(dc, 10, true);
    dc->SetTextColor(kInk);
    dc->TextOut(r.left, r.top, text);
    const int y = r.top + font.Height() + 12;
    ScopedPen pen(dc, PS_SOLID, 3, kInk);
    Line(dc, r.left, y, r.right, y);
    return r.top + HeadingHeight();
}

}  // namespace lvm5::report
