#pragma once
// The report page through the print flow: print preview, printing with the
// print dialog, and a PDF written by the program's checked writer. The page
// is A4 portrait with the report's margins unless the print dialog changes it.
#include <string>

#include "Document.h"
#include "ReportPage.h"
#include "View.h"

class QPrinter;

class CReportView : public CView {
  public:
    explicit CReportView(lvm5::report::ReportData data);
    ~CReportView() override;

    void OnDraw(CDC* pDC) override;
    bool OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;

    const lvm5::report::ReportData& Data() const { return m_data; }

  private:
    lvm5::report::ReportData m_data;
    CDocument m_title;  // names the job and the PDF
};

// The printer of reports, kept for the session: A4 portrait with the
// report's margins at first, then as the print dialog leaves it.
QPrinter& ReportPrinter();
// A fresh printer set up as ReportPrinter starts out.
void SetUpReportPage(QPrinter& printer);

void PreviewReport(const lvm5::report::ReportData& data);
void PrintReport(const lvm5::report::ReportData& data);
// False with the text to show in *error; the previous file then stays.
bool SaveReportPdf(const lvm5::report::ReportData& data, const std::string& path,
                   std::string* error);
