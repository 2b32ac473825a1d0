#pragma once
// The program's pictures, drawn in code: the toolbar's eight 16 x 15 images
// and the application icon (16 and 32 pixels).
#include <QIcon>
#include <QPixmap>

QPixmap ToolBarImage(int index);
QIcon AppIcon();
