/*
 * Works out where a window goes and how large it may be. PlaceOverOwner gathers the screen from
 * OwnerScreen, its free area and the margins of the owner's frame; PlaceWindow is plain arithmetic
 * on these. It shrinks first and moves second, because the centred position depends on the final
 * outer size.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

WindowPlace PlaceWindow(const QRect& over, const QSize& size, const QMargins& frame,
                        const QRect& available) {
    const QSize decoration(frame.left() + frame.right(), frame.top() + frame.bottom());
    // The frame's share comes off first: with 1920 by 1040 free and margins of 1 left, right and
    // below and 30 above, a request of 2000 by 500 becomes 1918 by 500.
    const QSize room = (available.size() - decoration).expandedTo(QSize(1, 1));
    const QSize client = size.boundedTo(room).expandedTo(QSize(1, 1));
    const QSize outer = client + decoration;
    QPoint pos = over.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // A frame larger than the screen keeps its top-left corner (the title bar) on it.
    pos.setX(std::max(std::min(pos.x(), available.x() + available.width() - outer.width()),
                      available.x()));
    pos.setY(std::max(std::min(pos.y(), available.y() + available.height() - outer.height()),
                      available.y()));
    return {pos, client};
}

QScreen* OwnerScreen(const QWidget* owner) {
    QScreen* screen = nullptr;
    if (owner) {
        screen = QGuiApplication::screenAt(owner->frameGeometry().center());
        if (!screen)
            screen = owner->screen();
    }
    return screen ? screen : QGuiApplication::primaryScreen();
}

WindowPlace PlaceOverOwner(const QWidget* owner, const QSize& size) {
    QScreen* screen = OwnerScreen(owner);
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    if (!owner)
        return PlaceWindow(available, size, {}, available);
    const QRect frame = owner->frameGeometry();
    const QRect client = owner->geometry();
    // Right and bottom are inclusive in both rectangles, so the differences are the exact margins.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    return PlaceWindow(frame, size, margins, available);
}
