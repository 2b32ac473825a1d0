/*
 * Counts nested wait-cursor requests in g_depth and mirrors them on Qt's override cursor stack,
 * one push per begin and one pop per end, when a GUI application exists.
 */
#include "WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
int g_depth = 0;

bool HasGui() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

void BeginWaitCursor() {
    ++g_depth;
    if (HasGui())
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndWaitCursor() {
    // A surplus end is ignored, so the depth cannot go negative.
    if (g_depth == 0)
        return;
    --g_depth;
    if (HasGui())
        QGuiApplication::restoreOverrideCursor();
}

void RestoreWaitCursor() {
    // Acts only while Qt's stack is empty, so a cursor still in force is not pushed twice.
    if (g_depth > 0 && HasGui() && QGuiApplication::overrideCursor() == nullptr)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

int WaitCursorDepth() {
    return g_depth;
}
