/*
 * Checks that a CView paints through OnDraw and is tied to its document in both directions:
 * SetDocument also enters the view in the document's list, UpdateAllViews reaches it there, and a
 * null document takes it out again.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "Document.h"
#include "View.h"

namespace {
class TestView : public CView {
  public:
    void OnDraw(CDC* pDC) override {
        ++draws;
        printing = pDC->IsPrinting();
    }
    void OnUpdate(CDocumentView* s, long h, void* o) override {
        ++updates;
        CView::OnUpdate(s, h, o);
    }
    int draws = 0;
    int updates = 0;
    // Starts true, so a false value shows that OnDraw ran and was given a DC that is not for
    // printing.
    bool printing = true;
};
}  // namespace

TEST(View, PaintsThroughOnDrawAndFollowsItsDocument) {
    CDocument doc;
    TestView view;
    view.SetDocument(&doc);
    EXPECT_EQ(view.GetDocument(), &doc);
    CREATESTRUCT cs;
    ASSERT_TRUE(view.Create(nullptr, &cs));
    EXPECT_EQ(cs.style & WS_BORDER, 0u);
    EXPECT_NE(cs.dwExStyle & WS_EX_CLIENTEDGE, 0u);
    QWidget* w = view.GetSafeHwnd();
    w->resize(200, 100);
    QImage image(200, 100, QImage::Format_RGB32);
    // Black beforehand, so a white pixel can only come from the view.
    image.fill(Qt::black);
    w->render(&image);
    // Once: the drawing leaves out covered work itself, in the same pass.
    EXPECT_EQ(view.draws, 1);
    EXPECT_FALSE(view.printing);
    EXPECT_EQ(image.pixelColor(100, 50), QColor(Qt::white)) << "the client area starts white";

    doc.UpdateAllViews(nullptr);
    EXPECT_EQ(view.updates, 1);
    view.SetDocument(nullptr);
    EXPECT_TRUE(doc.GetViews().empty());
}
