/*
 * Reads the keyboard lock lights through the X server's Xkb extension and reports when they
 * change, on the xcb platform only. WatchKeyLocks selects the server's indicator events and
 * installs a native event filter that runs the callback for each one. The callback gets no state,
 * so QueryKeyLocks has to be asked for it. Both borrow the Display that Qt already has open, and
 * without LVM5_HAVE_X11 they reduce to false and all locks off.
 */
#include "KeyLock.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QObject>

#ifdef LVM5_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace {

#ifdef LVM5_HAVE_X11
// The keyboard extension's indicator events among those Qt reads: their
// first byte is the extension's event code, their second the kind.
class IndicatorFilter : public QAbstractNativeEventFilter {
  public:
    // xkbEvent is the event code from XkbQueryExtension; the server assigns it at run time, so it
    // cannot be a constant.
    IndicatorFilter(int xkbEvent, std::function<void()> changed)
        : m_xkbEvent(xkbEvent), m_changed(std::move(changed)) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // The cast below holds only for xcb events, so other message types are turned away first.
        if (type != "xcb_generic_event_t" || !message)
            return false;
        const auto* bytes = static_cast<const unsigned char*>(message);
        // The top bit marks an event sent by another client, so it is masked off: 0xD5 compares as
        // 0x55. Xkb events share one code, and the second byte tells them apart.
        if ((bytes[0] & 0x7F) == m_xkbEvent && bytes[1] == XkbIndicatorStateNotify)
            m_changed();
        // False lets Qt go on to handle the event itself.
        return false;
    }

  private:
    int m_xkbEvent;
    std::function<void()> m_changed;
};
#endif

}  // namespace

bool WatchKeyLocks(QObject* owner, std::function<void()> changed) {
#ifdef LVM5_HAVE_X11
    if (!owner || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    // major and minor go in as the version compiled against and come back as the server's.
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
        return false;
    // The first mask picks which selection to change and the second switches it on; other Xkb
    // selections stay as they are.
    if (!XkbSelectEvents(display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask,
                         XkbIndicatorStateNotifyMask))
        return false;
    // Xlib queues requests on the client side, so without the flush the selection could wait there
    // unsent.
    XFlush(display);
    auto* filter = new IndicatorFilter(event, std::move(changed));
    qApp->installNativeEventFilter(filter);
    // The filter has no QObject parent, so its life is tied to owner by hand. qApp is null when
    // owner outlives the application.
    QObject::connect(owner, &QObject::destroyed, [filter] {
        if (qApp)
            qApp->removeNativeEventFilter(filter);
        delete filter;
    });
    return true;
#else
    (void)owner;
    (void)changed;
    return false;
#endif
}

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
        // True looks up an existing atom without creating one; a name the server does not know
        // gives None and reads as off.
        const Atom atom = XInternAtom(display, name, True);
        if (atom == None)
            return false;
        // Fails when the keyboard has no indicator of that name, which also counts as off.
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
