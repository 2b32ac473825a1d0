/*
 * Draws the toolbar pictures and the application icon from shapes with QPainter, loading no image
 * file. ToolBarImage picks a drawing routine by index and lets it paint in plain pixel coordinates
 * on a transparent 16 x 15 pixmap; Page is the sheet shape several of them share. AppIconPixmap
 * instead draws on a 32-unit grid scaled to the size asked for, and AppIcon collects three sizes
 * of it. A QGuiApplication must exist before any of these are called, because QPixmap needs one.
 */
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// QColor needs no application object, so these can be built before main; a QPixmap constant here
// could not.
const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kNavy(0, 0, 128);
const QColor kGray(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kYellow(255, 255, 0);
const QColor kOlive(128, 128, 0);
const QColor kBrown(128, 64, 0);
const QColor kTeal(0, 128, 128);

// w and h are distances between corner points, so the outline covers one pixel more each way:
// DrawCopy's second sheet, 8 by 10 from (6, 4), ends at (14, 14), the last row of the image. Pen
// and brush stay changed for the caller.
void Page(QPainter& p, int x, int y, int w, int h) {
    // A sheet with its top-right corner folded.
    QPolygon sheet;
    sheet << QPoint(x, y) << QPoint(x + w - 4, y) << QPoint(x + w, y + 4) << QPoint(x + w, y + h)
          << QPoint(x, y + h);
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawPolygon(sheet);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

void DrawNew(QPainter& p) {
    Page(p, 2, 0, 10, 13);
}

void DrawOpen(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kOlive);
    p.drawRect(0, 3, 11, 9);
    p.setBrush(kYellow);
    QPolygon lid;
    // Painted over the olive back, whose lower part its yellow fill hides.
    lid << QPoint(2, 6) << QPoint(14, 6) << QPoint(11, 12) << QPoint(0, 12);
    p.drawPolygon(lid);
    p.drawLine(9, 1, 12, 0);
    p.drawLine(12, 0, 14, 3);
}

void DrawSave(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kNavy);
    p.drawRect(1, 0, 13, 13);
    p.setBrush(kPaper);
    p.drawRect(3, 1, 9, 5);
    p.setBrush(kSilver);
    p.drawRect(4, 9, 7, 4);
    // fillRect uses no pen, so this is exactly 1 x 2 pixels; drawRect would add an outline.
    p.fillRect(9, 10, 1, 2, kNavy);
}

void DrawCut(QPainter& p) {
    p.setPen(QPen(kNavy, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(1, 9, 4, 4);
    p.drawEllipse(9, 9, 4, 4);
    p.setPen(QPen(kInk, 1));
    p.drawLine(4, 9, 10, 0);
    p.drawLine(10, 9, 4, 0);
}

void DrawCopy(QPainter& p) {
    // Back sheet first: the white fill of the second hides the overlap, x 6 to 9 and y 4 to 9.
    Page(p, 1, 0, 8, 9);
    Page(p, 6, 4, 8, 10);
}

void DrawPaste(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kBrown);
    p.drawRect(1, 1, 10, 12);
    p.setBrush(kSilver);
    p.drawRect(4, 0, 4, 2);
    Page(p, 6, 5, 8, 9);
}

void DrawPrint(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawRect(3, 0, 9, 5);
    p.setBrush(kSilver);
    p.drawRect(0, 5, 15, 6);
    p.setBrush(kPaper);
    p.drawRect(3, 9, 9, 5);
    p.fillRect(12, 6, 2, 1, kTeal);
}

void DrawHelp(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont f(QStringLiteral("sans-serif"));
    // A size in pixels keeps the glyph within the 15 rows whatever the screen's resolution.
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kNavy);
    p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, QStringLiteral("?"));
}
}  // namespace

QPixmap ToolBarImage(int index) {
    QPixmap pm(16, 15);
    // A new pixmap's contents are undefined until filled. An index outside 0 to 7 returns this
    // blank image.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    switch (index) {
        case 0:
            DrawNew(p);
            break;
        case 1:
            DrawOpen(p);
            break;
        case 2:
            DrawSave(p);
            break;
        case 3:
            DrawCut(p);
            break;
        case 4:
            DrawCopy(p);
            break;
        case 5:
            DrawPaste(p);
            break;
        case 6:
            DrawPrint(p);
            break;
        case 7:
            DrawHelp(p);
            break;
        default:
            break;
    }
    return pm;
}

// A chart sheet: frame, a blue and a red trace; the same picture as desktop/lvm5.svg.
QPixmap AppIconPixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // At size 16 the factor is 0.5 and the 28 x 26 frame becomes 14 x 13; pen widths shrink with
    // it.
    const double s = size / 32.0;
    p.scale(s, s);
    p.setRenderHint(QPainter::Antialiasing, size >= 32);
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawRect(QRectF(2, 3, 28, 26));
    p.setPen(QPen(kGray, 1, Qt::DotLine));
    // Gives grid lines at 10, 16, 22 and 28, the last just above the frame's bottom edge at 29.
    for (int y = 10; y < 29; y += 6)
        p.drawLine(QPointF(4, y), QPointF(28, y));
    // drawPath also fills, closing an open path for it; with the paper brush still set, the traces
    // would become white areas.
    p.setBrush(Qt::NoBrush);
    QPainterPath blue;
    blue.moveTo(5, 20);
    blue.lineTo(11, 14);
    blue.lineTo(17, 17);
    blue.lineTo(23, 9);
    blue.lineTo(28, 12);
    p.setPen(QPen(QColor(0, 0, 255), 2.5));
    p.drawPath(blue);
    QPainterPath red;
    red.moveTo(5, 25);
    red.lineTo(11, 22);
    red.lineTo(17, 24);
    red.lineTo(23, 19);
    red.lineTo(28, 21);
    p.setPen(QPen(QColor(255, 0, 0), 2.0));
    p.drawPath(red);
    return pm;
}

QIcon AppIcon() {
    QIcon icon;
    // With three sizes to choose from, Qt can use a near match instead of scaling one picture.
    icon.addPixmap(AppIconPixmap(16));
    icon.addPixmap(AppIconPixmap(32));
    icon.addPixmap(AppIconPixmap(64));
    return icon;
}
