#pragma once
// The view base: a widget showing its document. Derive, draw in OnDraw:
//
//     class CLvm5View : public CView {
//         void OnDraw(CDC* pDC) override;          // screen, preview and paper
//         bool OnPreparePrinting(CPrintInfo* pInfo) override { return DoPreparePrinting(pInfo); }
//     };
//
// The frame calls Create (which asks PreCreateWindow) and takes the widget as
// its central widget. Each paint fills the client area white and calls OnDraw
// with a CPainterDC on the widget (attribute device the widget, not printing).
// OnUpdate repaints the whole window. The printing flow lives in
// framework/print/; the hooks below are what it calls.
#include <string>

#include "DC.h"
#include "Document.h"
#include "Wnd.h"

struct CPrintInfo;  // framework/print/PrintInfo.h

struct CREATESTRUCT {
    unsigned style = WS_CHILD | WS_VISIBLE | WS_BORDER;
    unsigned dwExStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

class CView : public CWnd, public CDocumentView {
  public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // Set by the document template; the view is added to the document's views.
    void SetDocument(CDocument* doc);

    // The frame-or-view defaults: a plain border becomes a client edge.
    virtual bool PreCreateWindow(CREATESTRUCT& cs);
    // Makes the widget under parent (nullptr: a top-level window, in tests).
    // false when PreCreateWindow fails. cs receives the style asked for.
    bool Create(QWidget* parent, CREATESTRUCT* csOut = nullptr);

    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnInitialUpdate();
    void OnUpdate(CDocumentView* sender, long hint, void* hintObject) override;

    // Printing hooks (called by framework/print/).
    virtual bool OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    // The print dialog (or the default printer for direct printing and the
    // preview); defined in framework/print/.
    bool DoPreparePrinting(CPrintInfo* pInfo);

    // Paints once into the widget's own backing: the client area white, then
    // OnDraw through CPainterDC, once, sparing covered work (PaintSparing). A view that
    // keeps its picture overrides it.
    virtual void PaintNow(class QPainter* painter);
    // The widget's palette, fonts, style or screen changed: whatever was
    // drawn for the old ones is stale.
    virtual void OnDisplayChange();

  private:
    class Widget;
    CDocument* m_pDocument = nullptr;
};
