#pragma once
// The flatness report through the print flow: preview, printing with the
// print dialog, and a PDF by the program's checked writer, on the report
// printer's A4 page with the report margins.
#include <string>

#include "Document.h"
#include "FlatnessPage.h"
#include "View.h"

class CFlatnessReportView : public CView {
  public:
    explicit CFlatnessReportView(lvm5::flat::FlatnessReportData data);
    ~CFlatnessReportView() override;

    void OnDraw(CDC* pDC) override;
    bool OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;

  private:
    lvm5::flat::FlatnessReportData m_data;
    CDocument m_title;  // names the job and the PDF
};

void PreviewFlatnessReport(const lvm5::flat::FlatnessReportData& data);
void PrintFlatnessReport(const lvm5::flat::FlatnessReportData& data);
// False with the text to show in *error; the previous file then stays.
bool SaveFlatnessReportPdf(const lvm5::flat::FlatnessReportData& data, const std::string& path,
                           std::string* error);
