/*
 * Shows the document's chart in a window and hands it to printing and CSV export. PaintNow gets
 * the window's chart as a picture from m_chart, and shows the previous one under a short note
 * while a long drawing runs. OnDraw draws straight onto the surface it is given and keeps the
 * resulting scale in the view's members. The time each picture took is fed back into PaintWaitMs,
 * which decides how long the next paint may block. Changes to the document, the label option or
 * the display must reach m_chart, or it would go on offering the kept picture.
 */
#include "Lvm5View.h"

#include <QPainter>
#include <QWidget>

#include "PainterDC.h"

#include "AfxRes.h"
#include "CaptureOptions.h"
#include "GuiPrompts.h"
#include "Print.h"
#include "WaitCursor.h"

namespace {

constexpr unsigned kIdFileSaveCsv = 32773;
// Points drawn before the paint returns (some tens of milliseconds at most).
constexpr int kDrawnAtOnce = 20000;
// The longest a paint waits for a longer measurement's picture.
constexpr int kPaintWaitMs = 40;

}  // namespace

CLvm5View::CLvm5View() {
    m_penFrame.CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    m_penGrid.CreatePen(PS_DOT, 1, RGB(0, 0, 255));
    m_penHorz.CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    m_penVert.CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    m_penYaw.CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
    m_penPitch.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));

    OnCommand(kIdFileSaveCsv, [this] { OnFileSaveCsv(); });
    OnCommand(ID_FILE_PRINT, [this] { AfxViewFilePrint(this, ID_FILE_PRINT); });
    OnCommand(ID_FILE_PRINT_DIRECT, [this] { AfxViewFilePrint(this, ID_FILE_PRINT_DIRECT); });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this] { AfxViewFilePrintPreview(this); });
}

CLvm5View::~CLvm5View() {
    m_penPitch.DeleteObject();
    m_penYaw.DeleteObject();
    m_penVert.DeleteObject();
    m_penHorz.DeleteObject();
    m_penGrid.DeleteObject();
    m_penFrame.DeleteObject();
}

bool CLvm5View::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CView::PreCreateWindow(cs))
        return false;
    cs.style |= WS_MAXIMIZE;
    return true;
}

// The option is loaded first, so that whatever the base class sets off already uses it.
void CLvm5View::OnInitialUpdate() {
    SetYLabelDecimals(lvm5::LoadYLabelDecimals());
    CView::OnInitialUpdate();
}

// Scale and SetScale copy field by field; a field added to ChartScale has to go into both.
ChartScale CLvm5View::Scale() const {
    ChartScale sc;
    sc.m_fXRange = m_fXRange;
    sc.m_fYRange = m_fYRange;
    sc.m_fXScale = m_fXScale;
    sc.m_fYScale = m_fYScale;
    sc.m_fXBase = m_fXBase;
    sc.m_fXGridFactor = m_fXGridFactor;
    sc.m_fYMin = m_fYMin;
    sc.m_fYStep = m_fYStep;
    return sc;
}

void CLvm5View::SetScale(const ChartScale& sc) {
    m_fXRange = sc.m_fXRange;
    m_fYRange = sc.m_fYRange;
    m_fXScale = sc.m_fXScale;
    m_fYScale = sc.m_fYScale;
    m_fXBase = sc.m_fXBase;
    m_fXGridFactor = sc.m_fXGridFactor;
    m_fYMin = sc.m_fYMin;
    m_fYStep = sc.m_fYStep;
}

ChartPens CLvm5View::Pens() {
    return {&m_penFrame, &m_penGrid, &m_penHorz, &m_penVert, &m_penYaw, &m_penPitch};
}

void CLvm5View::CalcScale() {
    const CLvm5Doc* doc = GetDocument();
    if (!doc)
        return;
    // The :: is needed: inside the class the plain name finds this member, which takes no
    // arguments.
    const ChartScale sc =
        ::CalcScale(doc->m_fXStart, doc->m_fXEnd, doc->m_fXStep, doc->m_fAllMin, doc->m_fAllMax);
    SetScale(sc);
}

void CLvm5View::OnDraw(CDC* pDC) {
    const CLvm5Doc* doc = GetDocument();
    if (!doc)
        return;
    const ChartData data = Data(*doc);
    // Leaves the stored scale as it was, since DrawChart computes none without points.
    if (data.m_nDataCount <= 0)
        return;
    CSize client;
    if (const QWidget* w = GetWidget())
        client = {w->width(), w->height()};
    ChartScale sc;  // DrawChart computes it from the document
    DrawChart(pDC, data, sc, Pens(), client);
    // Kept for DrawSeriesAndLegend, which does not compute a scale itself.
    SetScale(sc);
}

void CLvm5View::PaintNow(QPainter* painter) {
    QWidget* w = GetWidget();
    if (!w)
        return;
    if (CPainterDC::DrawEveryPrimitive()) {
        CView::PaintNow(painter);
        return;
    }
    const CLvm5Doc* doc = GetDocument();
    CChartImage::Key key;
    // Without a document the data holds no points, so the picture asked for is a plain white area.
    key.data = doc ? Data(*doc) : ChartData{};
    // Device pixels at the widget's ratio, as its backing holds them.
    key.ratio = w->devicePixelRatioF();
    // Rounded to whole pixels: 801 x 600 units at a ratio of 1.25 give 1001.25 x 750, so 1001 x
    // 750.
    key.pixels = (QSizeF(w->size()) * key.ratio).toSize();
    key.client = w->size();
    key.dpiX = w->logicalDpiX();
    key.dpiY = w->logicalDpiY();
    // A measurement of moderate size is drawn at once; a longer one while
    // the window goes on answering.
    const int waitMs = PaintWaitMs(key.data.m_nDataCount, m_lastDrawnMs);
    const auto asked = std::chrono::steady_clock::now();
    // A changed count tells that Picture started a drawing. Paints that merely join one leave its
    // start time alone, so the measured time runs from the first request.
    const int drawings = m_chart.Drawings();
    const QImage* picture = m_chart.Picture(key, Pens(), waitMs);
    if (m_chart.Drawings() != drawings) {
        m_drawingAsked = asked;
        m_drawingUnderWay = true;
    }
    if (picture) {
        NoteDrawn();
        painter->drawImage(QPointF(0, 0), *picture);
        return;
    }
    const QRect area = w->rect();
    // Stretched to the present area, as the window may have been resized since that picture was
    // drawn.
    if (const QImage* previous = m_chart.Previous()) {
        painter->drawImage(QRectF(area), *previous);
    } else {
        painter->fillRect(area, Qt::white);
    }
    painter->setPen(Qt::black);
    painter->drawText(area, Qt::AlignCenter, QStringLiteral("描画中..."));
}

// Returns what Picture takes as waitMs. 20000 points give -1, wait to the end; 20001 points give
// 40 if the last picture took 25 ms, but 0 if it took 60 ms or none has been timed.
int CLvm5View::PaintWaitMs(int points, double lastDrawnMs) {
    if (points <= kDrawnAtOnce)
        return -1;
    // The first picture of a long measurement, or one that took longer than
    // the wait, is not waited for: the paint would block the window in vain.
    return lastDrawnMs >= 0.0 && lastDrawnMs <= kPaintWaitMs ? kPaintWaitMs : 0;
}

// Both a paint and the ready note can report the same drawing; the flag lets only the first one
// count. Paints that reuse a kept picture therefore do not disturb the time.
void CLvm5View::NoteDrawn() {
    if (!m_drawingUnderWay)
        return;
    m_drawingUnderWay = false;
    m_lastDrawnMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_drawingAsked)
            .count();
}

// The repaint asked for here finds the new picture in m_chart, provided the key is still the same.
void CLvm5View::OnChartReady() {
    NoteDrawn();
    Invalidate();
}

bool CLvm5View::WaitForChart() {
    if (!m_chart.WaitForPicture())
        return false;
    // WaitForPicture does not run the ready callback, so its two steps are done here.
    NoteDrawn();
    Invalidate();
    return true;
}

ChartData CLvm5View::Data(const CLvm5Doc& doc) const {
    ChartData data = ChartDataOf(doc);
    data.m_bYLabelDecimals = m_bYLabelDecimals;
    return data;
}

void CLvm5View::SetYLabelDecimals(bool on) {
    if (on == m_bYLabelDecimals)
        return;
    m_bYLabelDecimals = on;
    // Drops the kept picture for the window; the option is also part of the key.
    m_chart.Invalidate();
    Invalidate();
}

void CLvm5View::OnUpdate(CDocumentView* sender, long hint, void* hintObject) {
    // Done whatever the hint says, because values changed in place keep their addresses and the
    // key alone would not show it. It comes before the base class's update, which may lead to a
    // repaint.
    m_chart.DocumentChanged();
    CView::OnUpdate(sender, hint, hintObject);
}

void CLvm5View::OnDisplayChange() {
    // The picture is given up even where size, ratio and resolution come out the same.
    m_chart.Invalidate();
    CView::OnDisplayChange();
}

// Uses the scale stored by the last OnDraw or CalcScale, so one of them has to come first;
// painting through m_chart does not store it.
void CLvm5View::DrawSeriesAndLegend(CDC* pDC) {
    if (const CLvm5Doc* doc = GetDocument())
        ::DrawSeriesAndLegend(pDC, ChartDataOf(*doc), Scale(), Pens());
}

bool CLvm5View::OnPreparePrinting(CPrintInfo* pInfo) {
    return DoPreparePrinting(pInfo);
}

void CLvm5View::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CLvm5View::OnEndPrinting(CDC*, CPrintInfo*) {}

// Cuts the extension but keeps the folder: "/data/run.1.dat" gives "/data/run.1". In
// "/data.v2/run" the last dot lies before the name, so the path stays whole, as does "/data/.cfg".
std::string CLvm5View::ProposedCsvName(const std::string& pathName) {
    if (pathName.empty())
        return "Planix";
    const size_t slash = pathName.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = pathName.rfind('.');
    // A leading dot names a hidden file; it is no extension.
    if (dot == std::string::npos || dot <= nameStart)
        return pathName;
    return pathName.substr(0, dot);
}

void CLvm5View::OnFileSaveCsv() {
    CLvm5Doc* doc = GetDocument();
    if (!doc)
        return;
    const std::string proposed = ProposedCsvName(doc->GetPathName());
    // "*" for all files: on Linux "*.*" would hide names without a dot.
    CFileDialog dialog(false, "csv", proposed.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       "PlanixCsv (*.csv)|*.csv|AllFiles(*.*)|*||", this);
    if (dialog.DoModal() != IDOK)
        return;
    std::string errorText;
    bool written = false;
    {
        // The block restores the cursor before a message box can appear.
        CWaitCursor wait;
        written = doc->WriteCsv(dialog.GetPathName(), &errorText);
    }
    if (!written)
        MessageBox(errorText, "WARNING", MB_OK | MB_ICONEXCLAMATION);
}
