#include "Lvm5View.h"

#include <QPainter>
#include <QWidget>
#include <cstring>

#include "PainterDC.h"

#include "AfxRes.h"
#include "CaptureOptions.h"
#include "GuiPrompts.h"
#include "Print.h"
#include "WaitCursor.h"

namespace {

constexpr unsigned kIdFileSaveCsv = 32773;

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

void CLvm5View::OnInitialUpdate() {
    SetYLabelDecimals(lvm5::LoadYLabelDecimals());
    CView::OnInitialUpdate();
}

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
    const ChartScale sc =
        ::CalcScale(doc->m_fXStart, doc->m_fXEnd, doc->m_fXStep, doc->m_fAllMin, doc->m_fAllMax);
    SetScale(sc);
}

void CLvm5View::OnDraw(CDC* pDC) {
    const CLvm5Doc* doc = GetDocument();
    if (!doc)
        return;
    const ChartData data = Data(*doc);
    if (data.m_nDataCount <= 0)
        return;
    CSize client;
    if (const QWidget* w = GetWidget())
        client = {w->width(), w->height()};
    ChartScale sc;  // DrawChart computes it from the document
    DrawChart(pDC, data, sc, Pens(), client);
    SetScale(sc);
}

namespace {

bool SameChart(const ChartData& a, const ChartData& b) {
    auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return a.m_nDataCount == b.m_nDataCount && same(a.m_fXStart, b.m_fXStart) &&
           same(a.m_fXEnd, b.m_fXEnd) && same(a.m_fXStep, b.m_fXStep) &&
           same(a.m_fAllMin, b.m_fAllMin) && same(a.m_fAllMax, b.m_fAllMax) &&
           a.m_pfHorz == b.m_pfHorz && a.m_pfVert == b.m_pfVert && a.m_pfYaw == b.m_pfYaw &&
           a.m_pfPitch == b.m_pfPitch && same(a.m_fHorzMax, b.m_fHorzMax) &&
           same(a.m_fHorzMin, b.m_fHorzMin) && same(a.m_fVertMax, b.m_fVertMax) &&
           same(a.m_fVertMin, b.m_fVertMin) && same(a.m_fYawMax, b.m_fYawMax) &&
           same(a.m_fYawMin, b.m_fYawMin) && same(a.m_fPitchMax, b.m_fPitchMax) &&
           same(a.m_fPitchMin, b.m_fPitchMin) && a.m_strSampleName == b.m_strSampleName &&
           a.m_bYLabelDecimals == b.m_bYLabelDecimals;
}

}  // namespace

void CLvm5View::PaintNow(QPainter* painter) {
    QWidget* w = GetWidget();
    if (!w)
        return;
    if (CPainterDC::DrawEveryPrimitive()) {
        CView::PaintNow(painter);
        return;
    }
    const CLvm5Doc* doc = GetDocument();
    const ChartData data = doc ? Data(*doc) : ChartData{};
    // Device pixels at the widget's ratio, as its backing holds them.
    const qreal ratio = w->devicePixelRatioF();
    const QSize pixels = (QSizeF(w->size()) * ratio).toSize();
    if (!(m_kept.valid && m_kept.image.size() == pixels &&
          m_kept.image.devicePixelRatio() == ratio && w->logicalDpiX() == m_kept.dpiX &&
          w->logicalDpiY() == m_kept.dpiY && SameChart(data, m_kept.data))) {
        if (m_kept.image.size() != pixels)
            m_kept.image = QImage(pixels, QImage::Format_RGB32);
        m_kept.image.setDevicePixelRatio(ratio);
        {
            QPainter p(&m_kept.image);
            CView::PaintNow(&p);
        }
        m_kept.data = data;
        m_kept.dpiX = w->logicalDpiX();
        m_kept.dpiY = w->logicalDpiY();
        m_kept.valid = true;
    }
    painter->drawImage(QPointF(0, 0), m_kept.image);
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
    m_kept.valid = false;
    Invalidate();
}

void CLvm5View::OnUpdate(CDocumentView* sender, long hint, void* hintObject) {
    m_kept.valid = false;
    CView::OnUpdate(sender, hint, hintObject);
}

void CLvm5View::OnDisplayChange() {
    m_kept.valid = false;
    CView::OnDisplayChange();
}

void CLvm5View::DrawSeriesAndLegend(CDC* pDC) {
    if (const CLvm5Doc* doc = GetDocument())
        ::DrawSeriesAndLegend(pDC, ChartDataOf(*doc), Scale(), Pens());
}

bool CLvm5View::OnPreparePrinting(CPrintInfo* pInfo) {
    return DoPreparePrinting(pInfo);
}

void CLvm5View::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CLvm5View::OnEndPrinting(CDC*, CPrintInfo*) {}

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
        CWaitCursor wait;
        written = doc->WriteCsv(dialog.GetPathName(), &errorText);
    }
    if (!written)
        MessageBox(errorText, "WARNING", MB_OK | MB_ICONEXCLAMATION);
}
