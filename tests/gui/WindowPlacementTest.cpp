/*
 * Checks PlaceWindow on a screen that begins at x = 1400, where positions counted from 0 would
 * fail.
 */
#include <gtest/gtest.h>

#include "WindowPlacement.h"

// Centred over the owner, then moved and shrunk into the free area with its
// frame (title bar 20, borders 2).
TEST(WindowPlacement, CentredThenKeptWithItsFrameOnTheScreen) {
    const QMargins frame(2, 20, 2, 2);
    const QRect screen(1400, 0, 1024, 600);
    // In the first case the framed size is 404 by 222 and the owner's QRect centre is (1899, 299),
    // so the frame starts at 1899 - 202 = 1697 and 299 - 111 = 188. The largest size that fits is
    // 1024 - 4 = 1020 by 600 - 22 = 578.
    struct Case {
        const char* what;
        QRect over;
        QSize size;
        QPoint pos;
        QSize placed;
    } cases[] = {
        {"fits over its owner", {1500, 100, 800, 400}, {400, 200}, {1697, 188}, {400, 200}},
        {"owner at the left edge", {1400, 0, 300, 300}, {600, 300}, {1400, 0}, {600, 300}},
        {"owner at the bottom right", {2300, 500, 124, 100}, {600, 300}, {1820, 278}, {600, 300}},
        {"wider than the screen", {1500, 100, 800, 400}, {1280, 300}, {1400, 138}, {1020, 300}},
        {"larger both ways", {1500, 100, 800, 400}, {1280, 739}, {1400, 0}, {1020, 578}},
    };
    for (const Case& c : cases) {
        const WindowPlace place = PlaceWindow(c.over, c.size, frame, screen);
        EXPECT_EQ(place.framePos, c.pos) << c.what;
        EXPECT_EQ(place.size, c.placed) << c.what;
        // The position is the frame's corner but the size leaves the frame out, so the margins are
        // added first.
        const QRect outer(place.framePos, place.size.grownBy(frame));
        EXPECT_TRUE(screen.contains(outer)) << c.what;
    }
}
