/*
 * Joins a document to a Qt widget that calls back into the view to draw it. The widget's paint
 * event runs PaintNow, which clears the client area and passes a device context through
 * OnPrepareDC to OnDraw. OnUpdate and OnDisplayChange merely invalidate, so the drawing itself
 * waits for the next paint event. The printing hooks have plain defaults for derived views to
 * override.
 */
#include "View.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "PainterDC.h"

// Holds a bare pointer to the view, which stays valid because the view's destructor deletes the
// widget.
class CView::Widget : public QWidget {
  public:
    Widget(CView* view, QWidget* parent) : QWidget(parent), m_view(view) {
        // Qt no longer erases the background, so PaintNow, or an override of it, must cover the
        // whole rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_view->PaintNow(&painter);
    }
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::PaletteChange:
            case QEvent::FontChange:
            case QEvent::ApplicationFontChange:
            case QEvent::StyleChange:
            case QEvent::ScreenChangeInternal:
                m_view->OnDisplayChange();
                break;
            default:
                break;
        }
        return QWidget::event(e);
    }

  private:
    CView* m_view;
};

CView::CView() = default;

CView::~CView() {
    // Leaves the document's list, so that a later update does not call a destroyed view.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    delete m_widget.data();
}

void CView::SetDocument(CDocument* doc) {
    // Leaving the old document first keeps the view in one list at a time, and setting the same
    // document again does not list it twice.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    m_pDocument = doc;
    if (doc)
        doc->AddView(this);
}

bool CView::PreCreateWindow(CREATESTRUCT& cs) {
    if (cs.style & WS_BORDER) {
        cs.style &= ~WS_BORDER;
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
    }
    return true;
}

bool CView::Create(QWidget* parent, CREATESTRUCT* csOut) {
    CREATESTRUCT cs;
    // Asked before the old widget is deleted, so a refusal leaves that widget and csOut as they
    // were.
    if (!PreCreateWindow(cs))
        return false;
    if (csOut)
        *csOut = cs;
    delete m_widget.data();
    m_widget = new Widget(this, parent);
    return true;
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CDocumentView*, long, void*) {
    Invalidate();
}

bool CView::OnPreparePrinting(CPrintInfo*) {
    return true;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* pDC, CPrintInfo*) {
    OnDraw(pDC);
}

void CView::OnDisplayChange() {
    Invalidate();
}

void CView::PaintNow(QPainter* painter) {
    QWidget* w = m_widget.data();
    if (!w)
        return;
    painter->fillRect(w->rect(), Qt::white);
    PaintSparing(painter, w, false, [this](CDC* dc) {
        // The null print info marks screen drawing as opposed to a print job.
        OnPrepareDC(dc, nullptr);
        OnDraw(dc);
    });
}
