#pragma once
// What one print job, or one preview, carries through the view's print hooks.
class QPrinter;

struct CPrintInfo {
    // No print dialog: printing at once on the chosen printer, or the preview.
    bool m_bDirect = false;
    bool m_bPreview = false;
    // The printer of the job; DoPreparePrinting fills in the shared printer
    // when none is given.
    QPrinter* m_pPrinter = nullptr;

    unsigned m_nCurPage = 1;
    bool m_bContinuePrinting = true;

    // Without a page count only page 1 prints.
    void SetMaxPage(unsigned n) { m_nMaxPage = n; }
    unsigned GetMaxPage() const { return m_nMaxPage; }
    unsigned GetMinPage() const { return 1; }
    static constexpr unsigned kUnknownPageCount = 0xFFFF;

  private:
    unsigned m_nMaxPage = kUnknownPageCount;
};
