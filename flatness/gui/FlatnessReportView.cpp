/*
 * Wraps a copy of the report data in a temporary view, so that preview, printing and PDF all draw
 * the same single page through the framework's print flow.
 */
#include "FlatnessReportView.h"

#include <QPrinter>

#include "AfxRes.h"
#include "Print.h"
#include "PrintInfo.h"
#include "ReportView.h"

CFlatnessReportView::CFlatnessReportView(lvm5::flat::FlatnessReportData data)
    : m_data(std::move(data)) {
    std::string title = "平面度測定記録";
    // Reads m_data because the parameter has already been moved from.
    if (!m_data.job.sampleName.empty())
        title += " " + m_data.job.sampleName;
    m_title.SetTitle(title);
    SetDocument(&m_title);
}

// m_title is destroyed before the CView base, so the base must let go of it first.
CFlatnessReportView::~CFlatnessReportView() {
    SetDocument(nullptr);
}

void CFlatnessReportView::OnDraw(CDC* pDC) {
    lvm5::flat::DrawFlatnessReport(pDC, m_data);
}

// A printer already set in pInfo is kept; the shared report printer only fills the gap.
bool CFlatnessReportView::OnPreparePrinting(CPrintInfo* pInfo) {
    if (!pInfo->m_pPrinter)
        pInfo->m_pPrinter = &ReportPrinter();
    pInfo->SetMaxPage(1);
    return DoPreparePrinting(pInfo);
}

void CFlatnessReportView::OnPrint(CDC* pDC, CPrintInfo*) {
    lvm5::flat::DrawFlatnessReport(pDC, m_data);
}

void PreviewFlatnessReport(const lvm5::flat::FlatnessReportData& data) {
    CFlatnessReportView view(data);
    AfxViewFilePrintPreview(&view);
}

void PrintFlatnessReport(const lvm5::flat::FlatnessReportData& data) {
    CFlatnessReportView view(data);
    AfxViewFilePrint(&view, ID_FILE_PRINT);
}

bool SaveFlatnessReportPdf(const lvm5::flat::FlatnessReportData& data, const std::string& path,
                           std::string* error) {
    CFlatnessReportView view(data);
    QPrinter settings(QPrinter::HighResolution);
    settings.setOutputFormat(QPrinter::PdfFormat);
    // The page set-up is applied to this local printer, so the shared one keeps its settings.
    SetUpReportPage(settings);
    settings.setCreator(QString::fromStdString(data.program));
    return PrintToPdfFile(&view, settings, path, error);
}
