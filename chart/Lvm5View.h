#pragma once
// The chart view of the measurement document.
#include "Lvm5Doc.h"
#include "View.h"

class CLvm5View : public CView {
  public:
    CLvm5View();
    CLvm5Doc* GetDocument() const { return static_cast<CLvm5Doc*>(CView::GetDocument()); }
    void OnDraw(CDC* pDC) override;
};
