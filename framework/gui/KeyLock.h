#pragma once
// The keyboard lock indicators (Caps, Num, Scroll, Kana) from the X server's
// keyboard extension when the platform is xcb; all off elsewhere.
#include <functional>

struct KeyLockState {
    bool kana = false;
    bool caps = false;
    bool num = false;
    bool scroll = false;
};
KeyLockState QueryKeyLocks();

class QObject;
// Calls changed whenever a lock indicator may have changed, for as long as
// owner lives: from the X server's indicator events on xcb. False when the
// platform sends none (the caller then asks now and then).
bool WatchKeyLocks(QObject* owner, std::function<void()> changed);
