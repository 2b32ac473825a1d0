#pragma once
// Any one-page record through the print flow, as the report is: print
// preview and a PDF written by the program's checked writer, on the report's
// A4 page and margins. The page is a function that draws into a rectangle in
// tenths of a millimetre.
#include <functional>
#include <string>

#include "DC.h"
#include "Document.h"
#include "View.h"

using PageDrawing = std::function<void(CDC* dc, const CRect& area)>;

class CPageView : public CView {
  public:
    // title names the print job and the PDF.
    CPageView(const std::string& title, PageDrawing draw);
    ~CPageView() override;

    void OnDraw(CDC* pDC) override;
    bool OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;

  private:
    PageDrawing m_draw;
    CDocument m_title;
};

void PreviewPage(const std::string& title, const PageDrawing& draw);
// False with the text to show in *error; the previous file then stays.
bool SavePagePdf(const std::string& title, const PageDrawing& draw, const std::string& path,
                 std::string* error);
// Asks for a PDF file (proposed from `near`, a file's path, with suffix) and
// writes the page there; a failure is said in a box owned by `owner`.
void SavePagePdfAs(CWnd* owner, const std::string& title, const PageDrawing& draw,
                   const std::string& near, const std::string& suffix);
