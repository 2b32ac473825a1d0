#pragma once
// Where a window opens: over its owner, and wholly on the screen that holds
// the owner, even when it is larger than that screen's free area.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

struct WindowPlace {
    QPoint framePos;  // the frame's top-left, as QWidget::move takes it
    QSize size;       // the client area, at most the size asked for
};

// A window of client `size` with a frame of `frame` centred over `over`,
// then shrunk and moved until frame and all lie within `available`.
WindowPlace PlaceWindow(const QRect& over, const QSize& size, const QMargins& frame,
                        const QRect& available);

// The screen that holds most of the owner (the one under its centre), else
// the owner's or the primary screen.
QScreen* OwnerScreen(const QWidget* owner);

// Where a top-level window about to be shown goes over `owner` (nullptr:
// centred on the primary screen); the owner's frame is taken as the
// window's, as the window has none before it is shown (an owner not shown
// yet has none either).
WindowPlace PlaceOverOwner(const QWidget* owner, const QSize& size);
