/*
 * Draws the measurement chart on a logical plane of 1000 by 1000 units whose y grows upwards.
 * DrawChart works out the scale, sets the mapping, draws the frame and both axes, then hands over
 * to DrawSeriesAndLegend, which relies on that mapping. The x axis and the series first ask for a
 * plan of what shows and fall back to plain loops over the points when there is none. Both ways
 * must visit the same points in the same order, since later strokes paint over earlier ones.
 */
#include "ChartDraw.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

#include "Channels.h"
#include "ChartCover.h"
#include "Format.h"

namespace {

constexpr COLORREF kNavy = RGB(0, 0, 0x80);

void CreateCaptionFont(CFont& font, int height) {
    font.CreateFontA(height, 0, 0, 0, FW_MEDIUM, 0, 0, 0, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                     CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH, "標準ゴシック");
}

// y holds a logical height only while valid is true.
struct SeriesPoint {
    bool valid = false;
    int y = 0;
};

// Stroke 0 or 1 of channel c's marker at (px, y).
void MarkerStroke(CDC* pDC, int c, int stroke, int px, int y) {
    // For most channels the two strokes cross: at (200, 400) they run from (196, 405) to (204,
    // 395) and from (196, 395) to (204, 405).
    if (stroke == 0) {
        pDC->MoveTo(px - 4, y + 5);
        pDC->LineTo(px + 4, c == 1 ? y + 5 : y - 5);  // Vertical: a bar along the top
    } else {
        pDC->MoveTo(px - 4, y - 5);
        pDC->LineTo(px + 4, y + 5);
    }
}

// Every marker and segment, in the drawing's order.
void DrawEverySeriesPrimitive(CDC* pDC, const ChartData& data, const ChartScale& scale,
                              CPen* const channelPens[4], const float* const values[4]) {
    bool havePrevious = false;
    int previousX = 0;
    SeriesPoint previous[4];
    for (int i = 0; XLoopContinues(data, i); ++i) {
        int px = 0;
        const bool xValid = PointX(scale, i, px);
        SeriesPoint current[4];
        for (int c = 0; c < 4; ++c)
            current[c].valid = xValid && values[c] && ValueY(scale, values[c][i], current[c].y);

        // A point's markers come before its segments, channel by channel. DrawSeries keeps this
        // order when it draws from a plan, so that overlaps look alike.
        for (int c = 0; c < 4; ++c) {
            if (!current[c].valid)
                continue;
            pDC->SelectObject(channelPens[c]);
            MarkerStroke(pDC, c, 0, px, current[c].y);
            MarkerStroke(pDC, c, 1, px, current[c].y);
        }

        if (i > 0 && havePrevious) {
            for (int c = 0; c < 4; ++c) {
                if (!current[c].valid || !previous[c].valid)
                    continue;
                pDC->SelectObject(channelPens[c]);
                pDC->MoveTo(previousX, previous[c].y);
                pDC->LineTo(px, current[c].y);
            }
        }
        // The channels share one x, so a point without x breaks all four lines; a channel lacking
        // only its value breaks just its own.
        havePrevious = xValid;
        previousX = px;
        for (int c = 0; c < 4; ++c)
            previous[c] = current[c];
    }
}

// A false plan has two meanings: if abandoned is set, nothing is drawn; otherwise the whole series
// is drawn without a plan.
void DrawSeries(CDC* pDC, const ChartData& data, const ChartScale& scale, const ChartPens& pens,
                CSeriesReduction* reduction) {
    CPen* const channelPens[4] = {pens.horz, pens.vert, pens.yaw, pens.pitch};
    const float* const values[4] = {data.m_pfHorz, data.m_pfVert, data.m_pfYaw, data.m_pfPitch};
    SeriesShows shows;
    bool abandoned = false;
    if (!PlanSeries(pDC, data, scale, pens, XLoopCount(data), shows, &abandoned, reduction)) {
        if (!abandoned)
            DrawEverySeriesPrimitive(pDC, data, scale, channelPens, values);
        return;
    }
    // The points whose primitives show; a segment needs its previous point.
    for (const SeriesShows::Point& p : shows.points) {
        const int i = p.index;
        int px = 0;
        PointX(scale, i, px);
        int y[4] = {};
        for (int c = 0; c < 4; ++c) {
            // The segment bit counts here too, because y[c] is also the segment's end, even when
            // both marker strokes are left out.
            if (!(p.mask & (StrokeBit(c, 0) | StrokeBit(c, 1) | SegmentBit(c))))
                continue;
            ValueY(scale, values[c][i], y[c]);
            pDC->SelectObject(channelPens[c]);
            for (int stroke = 0; stroke < 2; ++stroke)
                if (p.mask & StrokeBit(c, stroke))
                    MarkerStroke(pDC, c, stroke, px, y[c]);
        }
        int previousX = 0;
        PointX(scale, i - 1, previousX);
        for (int c = 0; c < 4; ++c) {
            if (!(p.mask & SegmentBit(c)))
                continue;
            int previousY = 0;
            // This reads the sample before i, so a segment bit may only be set on an index of at
            // least 1.
            ValueY(scale, values[c][i - 1], previousY);
            pDC->SelectObject(channelPens[c]);
            pDC->MoveTo(previousX, previousY);
            pDC->LineTo(px, y[c]);
        }
    }
}

}  // namespace

// Uses the fewest decimals, up to four, whose text reads back within a twentieth of the step. With
// step 0.25 and value 0.75 the tolerance is 0.0125: "1" and "0.8" are too far off, "0.75" fits. If
// none fits, the four-decimal text stands. A step that is not a number takes the whole-number
// path.
std::string YLabelText(double value, float step, bool decimals) {
    if (!decimals || !(step < 1.0f) || !std::isfinite(value))
        return lvm5::FormatC("%9.0f", value);
    const double tolerance = 0.05 * double(step);
    std::string text;
    for (int d = 0; d <= 4; ++d) {
        text = lvm5::FormatC("%9.*f", d, value);
        const auto first = text.find_first_not_of(' ');
        double shown = 0;
        // from_chars does not skip the blanks that the field width puts in front, hence the start
        // at first.
        const auto r = std::from_chars(text.data() + first, text.data() + text.size(), shown);
        if (r.ec == std::errc() && std::fabs(shown - value) <= tolerance)
            break;
    }
    // A value that rounds to zero is shown as 0, whatever its sign.
    const auto minus = text.find('-');
    // Overwriting the sign with a blank, rather than erasing it, keeps the text's width.
    if (minus != std::string::npos && text.find_first_not_of("0.", minus + 1) == std::string::npos)
        text[minus] = ' ';
    return text;
}

// Gives in one step how many indices from 0 XLoopContinues accepts. A range of 0 to 10 with step
// 2.5 gives 4, or 3 if only three values exist.
int XLoopCount(const ChartData& data) {
    const float bound = (data.m_fXEnd - data.m_fXStart) / data.m_fXStep;
    const double t = std::trunc(double(bound));
    // Written as a negation so that a bound that is not a number also gives 0.
    if (!(t > 0.0) || data.m_nDataCount <= 0)
        return 0;
    // Comparing as double first keeps a huge or infinite bound from reaching the conversion to
    // int.
    return t >= double(data.m_nDataCount) ? data.m_nDataCount : int(t);
}

// Must keep the same float division and truncation as XLoopCount, or planned and unplanned
// drawings would cover different points.
bool XLoopContinues(const ChartData& data, int i) {
    if (i >= data.m_nDataCount)
        return false;
    const float bound = (data.m_fXEnd - data.m_fXStart) / data.m_fXStep;
    return double(i) < std::trunc(double(bound));
}

// With no data it returns before touching scale or the device. Otherwise the caller gets the new
// scale back, and the mapping stays set on return.
void DrawChart(CDC* pDC, const ChartData& data, ChartScale& scale, const ChartPens& pens,
               CSize clientSize, CSeriesReduction* reduction) {
    if (data.m_nDataCount <= 0)
        return;
    scale = CalcScale(data.m_fXStart, data.m_fXEnd, data.m_fXStep, data.m_fAllMin, data.m_fAllMax);

    int width = clientSize.cx;
    int height = clientSize.cy;
    if (pDC->IsPrinting()) {
        width = pDC->GetDeviceCaps(HORZRES);
        height = pDC->GetDeviceCaps(VERTRES);
    }
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowExt(1000, 1000);
    // The negative extent with the origin at the bottom turns y upwards. On 800 by 600 pixels,
    // logical (650, 150) lands on device (520, 510).
    pDC->SetViewportExt(width, -height);
    pDC->SetViewportOrg(0, height);

    CFont axisFont;
    axisFont.CreateFontA(pDC->IsPrinting() ? -12 : -20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                         OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                         "ＭＳ ゴシック");
    CFont* oldFont = pDC->SelectObject(&axisFont);
    CPen* oldPen = pDC->SelectObject(pens.frame);

    pDC->MoveTo(650, 150);
    pDC->LineTo(100, 150);
    pDC->LineTo(100, 900);
    pDC->LineTo(650, 900);
    pDC->LineTo(650, 150);

    pDC->SelectObject(pens.grid);
    std::string text;
    auto xLine = [&](int i, bool line, bool label) {
        int x = 0;
        if (!GridLineX(scale, i, x))
            return;
        pDC->MoveTo(x, 150);
        if (line && i != 0 && i != 10)
            pDC->LineTo(x, 900);
        if (!label)
            return;
        text.clear();
        lvm5::AppendFormatC(text, "%d", i);
        const CSize size = pDC->GetTextExtent(text);
        pDC->TextOut(x - size.cx / 2, 150 - size.cy / 4, text);
    };
    XAxisShows shows;
    // The plan depends on the font and pen in use, so the axis font and grid pen must be selected
    // before this call.
    if (PlanXAxis(pDC, scale, XLoopCount(data), shows)) {
        // The lines and numbers that show, in the loop's order.
        std::size_t a = 0;
        std::size_t b = 0;
        while (a < shows.lines.size() || b < shows.labels.size()) {
            // A used-up list yields INT_MAX, so the other one supplies the index; an index in both
            // is drawn once. Lines {3, 7} and labels {0, 7} give 0 with its number, 3 with its
            // line, then 7 with both.
            const int la = a < shows.lines.size() ? shows.lines[a] : INT_MAX;
            const int lb = b < shows.labels.size() ? shows.labels[b] : INT_MAX;
            const int i = std::min(la, lb);
            xLine(i, la == i, lb == i);
            a += la == i;
            b += lb == i;
        }
    } else {
        for (int i = 0; XLoopContinues(data, i); ++i)
            xLine(i, true, true);
    }

    for (int j = 0; j <= 10; ++j) {
        int y = 0;
        if (!GridLineY(scale, j, y))
            continue;
        pDC->MoveTo(100, y);
        text = YLabelText(GridLabelValue(scale, j), scale.m_fYStep, data.m_bYLabelDecimals);
        if (j != 10)
            pDC->LineTo(650, y);
        const CSize size = pDC->GetTextExtent(text);
        // Right-aligns the text to end 4 units left of the axis at 100; as y grows upwards, adding
        // half the height centres it on the grid line.
        pDC->TextOut(96 - size.cx, y + size.cy / 2, text);
    }

    DrawSeriesAndLegend(pDC, data, scale, pens, reduction);

    // The old objects go back first because GDI does not delete a font that is still selected.
    // This also replaces the channel pen DrawSeries may have left selected.
    pDC->SelectObject(oldPen);
    pDC->SelectObject(oldFont);
    axisFont.DeleteObject();
}

// Sets no mapping and does not restore the pen, so the caller must do both. The legend is drawn
// even when the series was abandoned.
void DrawSeriesAndLegend(CDC* pDC, const ChartData& data, const ChartScale& scale,
                         const ChartPens& pens, CSeriesReduction* reduction) {
    DrawSeries(pDC, data, scale, pens, reduction);

    CFont captionFont;
    CreateCaptionFont(captionFont, -30);
    CFont* oldFont = pDC->SelectObject(&captionFont);
    if (!pDC->IsPrinting())
        pDC->SetTextColor(kNavy);

    const std::string caption = "測　定　回　数";
    CSize size = pDC->GetTextExtent(caption);
    // 375 is the middle of the frame, which spans 100 to 650.
    pDC->TextOut(375 - size.cx / 2, 150 - 2 * size.cy, caption);

    const std::string title = "プラニクス測定結果";
    size = pDC->GetTextExtent(title);
    pDC->TextOut(375 - size.cx / 2, 900 + 2 * size.cy, title);

    const CSize letter = pDC->GetTextExtent("Ｘ");
    const int wX = letter.cx;
    const int hX = letter.cy;
    // Legend rows are counted in half letter heights, so k is a number of half lines down from
    // 900.
    const int u = hX / 2;

    pDC->TextOut(wX + 3, 750 - hX, "測");
    pDC->TextOut(wX + 3, 750 + u - 6 * hX, "定");
    pDC->TextOut(wX + 3, 750 + u - 12 * hX, "値");

    const int legendX = 650 + wX;
    auto legend = [&](int k, const std::string& line) { pDC->TextOut(legendX, 900 - k * u, line); };
    auto bound = [](const char* fmt, float value) { return lvm5::FormatC(fmt, double(value)); };
    legend(0, "[ｻﾝﾌﾟﾙ名] " + data.m_strSampleName);
    // Each channel's name with its colour, then its bounds in its unit.
    const struct {
        const char* colour;  // with the blank that keeps the brackets in line
        float max, min;
    } entries[lvm5::kChannelCount] = {{"(Blue)　", data.m_fHorzMax, data.m_fHorzMin},
                                      {"　(Green)", data.m_fVertMax, data.m_fVertMin},
                                      {"　(Yellow)", data.m_fYawMax, data.m_fYawMin},
                                      {"(Red)　", data.m_fPitchMax, data.m_fPitchMin}};
    // One index serves both entries and kChannels, so their orders must match. Each channel takes
    // ten half lines: for c = 2 the name is at 24, the maximum at 27 and the minimum at 30.
    for (int c = 0; c < lvm5::kChannelCount; ++c) {
        const int k = 4 + 10 * c;
        const std::string unit = std::string("[") + lvm5::kChannels[c].unit + "]";
        legend(k, std::string("［　") + lvm5::kChannels[c].name + entries[c].colour + "]");
        legend(k + 3, bound("　　　　[ Max　] % 8.2f", entries[c].max) + unit);
        legend(k + 6, bound("　　　　[ Min　] % 8.2f", entries[c].min) + unit);
    }

    CFont footerFont;
    CreateCaptionFont(footerFont, -20);
    // The replaced font is not kept here: it is captionFont, while oldFont still holds the one to
    // restore.
    pDC->SelectObject(&footerFont);
    pDC->TextOut(600 + wX, 900 - 58 * u, "PLANIX LV-5 MERIDANE CO.,LTD.");

    // Put back the font the caption font replaced before releasing either.
    pDC->SelectObject(oldFont);
    footerFont.DeleteObject();
    captionFont.DeleteObject();
}
