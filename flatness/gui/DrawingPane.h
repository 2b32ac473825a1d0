#pragma once
// A widget that shows a drawing made through the drawing surface, mapped to
// tenths of a millimetre of the screen like a page, so the window shows the
// pictures the report prints.
#include <QWidget>
#include <functional>

#include "DC.h"

class CDrawingPane : public QWidget {
  public:
    using Drawing = std::function<void(CDC*, const CRect&)>;
    explicit CDrawingPane(QWidget* parent = nullptr);
    void SetDrawing(Drawing drawing);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Drawing m_drawing;
};
