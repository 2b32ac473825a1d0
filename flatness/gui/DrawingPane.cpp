/*
 * Keeps a drawing callback and runs it at each paint on a white ground, inside a margin of 15
 * units (1.5 mm). SetDrawing only schedules a repaint, and without a callback the pane stays
 * white.
 */
#include "DrawingPane.h"

#include <QPainter>

#include "PageElements.h"
#include "PainterDC.h"

CDrawingPane::CDrawingPane(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
}

void CDrawingPane::SetDrawing(Drawing drawing) {
    m_drawing = std::move(drawing);
    update();
}

void CDrawingPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!m_drawing)
        return;
    CPainterDC dc(&painter, this, false);
    const CRect area = lvm5::report::MapTenthsOfMm(&dc);
    const int margin = 15;
    m_drawing(&dc,
              {area.left + margin, area.top + margin, area.right - margin, area.bottom - margin});
}
