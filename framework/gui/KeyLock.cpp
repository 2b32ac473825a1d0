#include "KeyLock.h"

#include <QGuiApplication>

#ifdef LVM5_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

KeyLockState QueryKeyLocks() {
    KeyLockState state;
#ifdef LVM5_HAVE_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return state;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return state;
    auto lit = [display](const char* name) {
        Bool on = False;
        const Atom atom = XInternAtom(display, name, True);
        if (atom == None)
            return false;
        if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
            return false;
        return on == True;
    };
    state.caps = lit("Caps Lock");
    state.num = lit("Num Lock");
    state.scroll = lit("Scroll Lock");
    state.kana = lit("Kana");
#endif
    return state;
}
