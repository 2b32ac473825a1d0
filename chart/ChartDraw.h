#pragma once
// The chart drawing, written against the drawing surface alone so that the
// screen, the print preview, paper and the tests share one routine.
#include <string>

#include "ChartScale.h"
#include "DC.h"

// What the drawing reads of the document.
struct ChartData {
    int m_nDataCount = 0;
    float m_fXStart = 1;
    float m_fXEnd = 1;
    float m_fXStep = 1;
    float m_fAllMin = 0;
    float m_fAllMax = 0;
    const float* m_pfHorz = nullptr;
    const float* m_pfVert = nullptr;
    const float* m_pfYaw = nullptr;
    const float* m_pfPitch = nullptr;
    float m_fHorzMax = 0;
    float m_fHorzMin = 0;
    float m_fVertMax = 0;
    float m_fVertMin = 0;
    float m_fYawMax = 0;
    float m_fYawMin = 0;
    float m_fPitchMax = 0;
    float m_fPitchMin = 0;
    std::string m_strSampleName;  // UTF-8
    // Drawing option, not document: y labels with as many decimals as their
    // values need when the grid step is below 1 (settings Chart/YLabelDecimals).
    bool m_bYLabelDecimals = false;
};

class CLvm5Doc;
// The document's members as the drawing reads them.
ChartData ChartDataOf(const CLvm5Doc& doc);

// The view's pens.
struct ChartPens {
    CPen* frame = nullptr;
    CPen* grid = nullptr;
    CPen* horz = nullptr;
    CPen* vert = nullptr;
    CPen* yaw = nullptr;
    CPen* pitch = nullptr;
};

class CSeriesReduction;

// One drawing pass. clientSize is the view's client area, used on screen;
// when printing the surface's printable area counts. The scale is
// recomputed into `scale` first, unless the document holds no points, in
// which case nothing is drawn. A reduction kept by the caller spares later
// drawings of the same values the work that does not depend on the surface.
void DrawChart(CDC* pDC, const ChartData& data, ChartScale& scale, const ChartPens& pens,
               CSize clientSize, CSeriesReduction* reduction = nullptr);

// The series, captions, title, legend and footer, on a surface already mapped.
// The series pens stay selected; the font selected on entry is selected again.
void DrawSeriesAndLegend(CDC* pDC, const ChartData& data, const ChartScale& scale,
                         const ChartPens& pens, CSeriesReduction* reduction = nullptr);

// The text of a y label naming value, on a grid of the given step: "%9.0f".
// With decimals and a step below 1, the fewest decimals (at most 4) that put
// the text within 5 % of a step of value, and never "-0".
std::string YLabelText(double value, float step, bool decimals);

// The number of points the x loops run over: trunc((xEnd - xStart) / xStep),
// never more than the points the arrays hold.
bool XLoopContinues(const ChartData& data, int i);
// How many indices XLoopContinues lets through.
int XLoopCount(const ChartData& data);
