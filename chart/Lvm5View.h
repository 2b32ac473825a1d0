#pragma once
// The chart view of the measurement document: draws it on screen, in the print
// preview and on paper, and handles the CSV command. It knows no measurement
// dialog: a run (run/) fills the document and tells the view.
#include <QImage>
#include <chrono>
#include <string>

#include "ChartDraw.h"
#include "ChartImage.h"
#include "Lvm5Doc.h"
#include "View.h"

class CLvm5View : public CView {
  public:
    CLvm5View();
    ~CLvm5View() override;

    CLvm5Doc* GetDocument() const { return static_cast<CLvm5Doc*>(CView::GetDocument()); }

    bool PreCreateWindow(CREATESTRUCT& cs) override;
    // Each new or opened document: the y-label option as stored.
    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    bool OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;

    // The screen shows the chart kept from its last drawing; it is drawn
    // again only when what it shows may have changed: the document (told
    // through OnUpdate, or anything the drawing reads found changed), the
    // client size, the screen's pixel ratio or resolution, the palette or
    // the fonts. Printing and the preview always draw afresh.
    void PaintNow(QPainter* painter) override;
    void OnUpdate(CDocumentView* sender, long hint, void* hintObject) override;
    void OnDisplayChange() override;
    // Waits until the picture last asked for is drawn, and shows it; false
    // when none was being drawn.
    bool WaitForChart();
    // How many pictures were drawn for the screen.
    int ScreenDrawings() const { return m_chart.Drawings(); }
    // How long a paint waits for a picture of this many points drawn aside
    // (-1: until it is there), given how long the view's last picture took
    // (negative: none drawn yet). A wait pays only when the picture comes
    // within it; otherwise the window shows the previous one at once.
    static int PaintWaitMs(int points, double lastDrawnMs);

    // The y labels with decimals (settings Chart/YLabelDecimals), on screen,
    // in the preview and on paper; off until set.
    void SetYLabelDecimals(bool on);
    bool YLabelDecimals() const { return m_bYLabelDecimals; }

    // Command handler (32773).
    void OnFileSaveCsv();

    // The file name the CSV command proposes for a document path: the path
    // without its file name's extension, "Planix" without a path.
    static std::string ProposedCsvName(const std::string& pathName);

    float m_fXRange = 0;
    float m_fYRange = 0;
    float m_fXScale = 0;
    float m_fYScale = 0;
    float m_fXBase = 0;
    float m_fXGridFactor = 0;
    float m_fYMin = 0;
    float m_fYStep = 0;
    CPen m_penFrame;
    CPen m_penGrid;
    CPen m_penHorz;
    CPen m_penVert;
    CPen m_penYaw;
    CPen m_penPitch;

  protected:
    void CalcScale();
    void DrawSeriesAndLegend(CDC* pDC);

  private:
    // The picture on screen, drawn off the GUI thread.
    CChartImage m_chart{[this] { OnChartReady(); }};
    // When the drawing under way was asked for, and how long the last one
    // took from that request to its picture (negative: none yet).
    std::chrono::steady_clock::time_point m_drawingAsked;
    bool m_drawingUnderWay = false;
    double m_lastDrawnMs = -1.0;
    void NoteDrawn();
    void OnChartReady();
    bool m_bYLabelDecimals = false;
    // What the drawing reads: the document's members and the view's option.
    ChartData Data(const CLvm5Doc& doc) const;
    ChartScale Scale() const;
    void SetScale(const ChartScale& sc);
    ChartPens Pens();
};
