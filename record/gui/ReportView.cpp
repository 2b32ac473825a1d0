/*
 * Sends the report through the view-based print flow to the preview, the printer or a PDF. Each
 * call wraps a copy of the report data in a temporary CReportView. Preview and printing fall back
 * on one shared printer, created on first use, while a PDF gets a printer of its own with the same
 * page layout.
 */
#include "ReportView.h"

#include <QCoreApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "AfxRes.h"
#include "Print.h"
#include "PrintInfo.h"

namespace {

QPrinter* g_reportPrinter = nullptr;

void DeleteReportPrinter() {
    delete g_reportPrinter;
    g_reportPrinter = nullptr;
}

}  // namespace

CReportView::CReportView(lvm5::report::ReportData data) : m_data(std::move(data)) {
    std::string title = "真直度測定記録";
    if (!m_data.sampleName.empty())
        title += " " + m_data.sampleName;
    m_title.SetTitle(title);
    SetDocument(&m_title);
}

CReportView::~CReportView() {
    // The base class outlives the members during destruction, so m_title is detached first.
    SetDocument(nullptr);
}

void CReportView::OnDraw(CDC* pDC) {
    lvm5::report::DrawReport(pDC, m_data);
}

bool CReportView::OnPreparePrinting(CPrintInfo* pInfo) {
    if (!pInfo->m_pPrinter)
        pInfo->m_pPrinter = &ReportPrinter();
    pInfo->SetMaxPage(1);
    return DoPreparePrinting(pInfo);
}

void CReportView::OnPrint(CDC* pDC, CPrintInfo*) {
    lvm5::report::DrawReport(pDC, m_data);
}

void SetUpReportPage(QPrinter& printer) {
    using namespace lvm5::report;
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                    QMarginsF(kMarginLeftMm, kMarginTopMm, kMarginRightMm, kMarginBottomMm),
                    QPageLayout::Millimeter));
}

QPrinter& ReportPrinter() {
    if (!g_reportPrinter) {
        g_reportPrinter = new QPrinter(QPrinter::HighResolution);
        SetUpReportPage(*g_reportPrinter);
        // Deletes the printer while the application object is being shut down instead of leaving
        // it beyond Qt's lifetime. The pointer is reset there, so a later call would create a new
        // printer.
        if (QCoreApplication::instance())
            qAddPostRoutine(DeleteReportPrinter);
    }
    return *g_reportPrinter;
}

void PreviewReport(const lvm5::report::ReportData& data) {
    CReportView view(data);
    AfxViewFilePrintPreview(&view);
}

void PrintReport(const lvm5::report::ReportData& data) {
    CReportView view(data);
    AfxViewFilePrint(&view, ID_FILE_PRINT);
}

bool SaveReportPdf(const lvm5::report::ReportData& data, const std::string& path,
                   std::string* error) {
    CReportView view(data);
    // A separate printer keeps the PDF output format out of the shared one, which later print jobs
    // use.
    QPrinter settings(QPrinter::HighResolution);
    settings.setOutputFormat(QPrinter::PdfFormat);
    SetUpReportPage(settings);
    settings.setCreator(QString::fromStdString(data.program));
    return PrintToPdfFile(&view, settings, path, error);
}
