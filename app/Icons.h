#pragma once
// The program's pictures, drawn in code: the toolbar's eight 16 x 15 images
// and the application icon.
#include <QIcon>
#include <QPixmap>

QPixmap ToolBarImage(int index);
QIcon AppIcon();
// The application icon at size x size pixels (the packaged PNG icons too).
QPixmap AppIconPixmap(int size);
