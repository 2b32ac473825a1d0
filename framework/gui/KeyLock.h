#pragma once
// The keyboard lock indicators (Caps, Num, Scroll, Kana) from the X server's
// keyboard extension when the platform is xcb; all off elsewhere.
struct KeyLockState {
    bool kana = false;
    bool caps = false;
    bool num = false;
    bool scroll = false;
};
KeyLockState QueryKeyLocks();
