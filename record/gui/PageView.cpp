/*
 * Sends a single drawn page through the view-based print flow, either to the preview or to a PDF.
 * Each entry point builds a CPageView on the stack, and that view serves for just the one call.
 * The view holds the drawing function and a small document that carries the title, and printing
 * and painting both end in OnDraw.
 */
#include "PageView.h"

#include <QPrinter>

#include "GuiPrompts.h"
#include "PageElements.h"
#include "Print.h"
#include "PrintInfo.h"
#include "ReportView.h"
#include "WaitCursor.h"

CPageView::CPageView(const std::string& title, PageDrawing draw) : m_draw(std::move(draw)) {
    m_title.SetTitle(title);
    SetDocument(&m_title);
}

CPageView::~CPageView() {
    // Members are destroyed before the base class, so the view lets go of m_title while it still
    // exists.
    SetDocument(nullptr);
}

void CPageView::OnDraw(CDC* pDC) {
    m_draw(pDC, lvm5::report::MapTenthsOfMm(pDC));
}

bool CPageView::OnPreparePrinting(CPrintInfo* pInfo) {
    // A printer already set by the caller is kept; otherwise the page shares the reports' session
    // printer and its current settings.
    if (!pInfo->m_pPrinter)
        pInfo->m_pPrinter = &ReportPrinter();
    pInfo->SetMaxPage(1);
    return DoPreparePrinting(pInfo);
}

void CPageView::OnPrint(CDC* pDC, CPrintInfo*) {
    OnDraw(pDC);
}

void PreviewPage(const std::string& title, const PageDrawing& draw) {
    CPageView view(title, draw);
    AfxViewFilePrintPreview(&view);
}

bool SavePagePdf(const std::string& title, const PageDrawing& draw, const std::string& path,
                 std::string* error) {
    CPageView view(title, draw);
    QPrinter settings(QPrinter::HighResolution);
    settings.setOutputFormat(QPrinter::PdfFormat);
    SetUpReportPage(settings);
    return PrintToPdfFile(&view, settings, path, error);
}

void SavePagePdfAs(CWnd* owner, const std::string& title, const PageDrawing& draw,
                   const std::string& near, const std::string& suffix) {
    std::string proposed = near;
    // A dot counts as an extension only if no slash follows it: "/d/a.lv5" loses ".lv5", while
    // "/d.1/a" stays whole.
    if (const auto dot = proposed.rfind('.');
        dot != std::string::npos && proposed.find('/', dot) == std::string::npos)
        proposed.erase(dot);
    if (!proposed.empty())
        proposed += suffix;
    CFileDialog dialog(false, "pdf", proposed.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       "PDF (*.pdf)|*.pdf|AllFiles(*.*)|*||", owner);
    if (dialog.DoModal() != IDOK)
        return;
    std::string error;
    bool saved = false;
    {
        CWaitCursor wait;
        saved = SavePagePdf(title, draw, dialog.GetPathName(), &error);
    }
    if (!saved && owner)
        owner->MessageBox(error, title, MB_OK | MB_ICONEXCLAMATION);
}
