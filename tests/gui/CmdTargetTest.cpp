/*
 * Checks command routing through CCmdTarget and the count behind nested wait cursors. OnCmdMsg is
 * driven in two ways: with a null CCmdUI it runs the handler of the id, with a CCmdUI it fills in
 * the enabled and checked state. Its return value tells whether the id is handled.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include "CmdTarget.h"
#include "WaitCursor.h"

namespace {
class Target : public CCmdTarget {
  public:
    Target() {
        OnCommand(100, [this] { ++runs; });
        OnUpdateCommand(101, [](CCmdUI* ui) {
            ui->Enable(false);
            ui->SetCheck(1);
        });
        OnCommand(101, [this] { ++runs; });
        OnCommandRange(200, 203, [this](unsigned id) { last = id; });
    }
    int runs = 0;
    unsigned last = 0;
};
}  // namespace

TEST(CmdTarget, RunsAndReportsState) {
    Target t;
    EXPECT_TRUE(t.OnCmdMsg(100, nullptr));
    EXPECT_EQ(t.runs, 1);
    EXPECT_FALSE(t.OnCmdMsg(999, nullptr));

    CCmdUI plain(100);
    // Starts disabled, so a true value afterwards can only come from OnCmdMsg.
    plain.m_bEnabled = false;
    EXPECT_TRUE(t.OnCmdMsg(100, &plain));
    EXPECT_TRUE(plain.m_bEnabled) << "a command handler alone enables";

    CCmdUI updated(101);
    EXPECT_TRUE(t.OnCmdMsg(101, &updated));
    EXPECT_FALSE(updated.m_bEnabled) << "the update handler decides";
    EXPECT_EQ(updated.m_nCheck, 1);

    CCmdUI none(999);
    EXPECT_FALSE(t.OnCmdMsg(999, &none));
}

TEST(CmdTarget, RangeHandlerGetsTheId) {
    Target t;
    EXPECT_TRUE(t.OnCmdMsg(202, nullptr));
    EXPECT_EQ(t.last, 202u);
    EXPECT_FALSE(t.OnCmdMsg(204, nullptr));
    EXPECT_FALSE(t.OnCmdMsg(199, nullptr));
}

TEST(WaitCursor, NestsAndRestoresWhateverEndsTheBlock) {
    CCmdTarget target;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        CWaitCursor outer;
        target.BeginWaitCursor();
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Both kinds of wait share one depth: outer makes it 1, BeginWaitCursor 2. The first
        // EndWaitCursor takes back 1; the second must not take the one outer still holds.
        EXPECT_EQ(WaitCursorDepth(), 2);
        target.EndWaitCursor();
        target.EndWaitCursor();  // one too many: ignored
        EXPECT_EQ(WaitCursorDepth(), 1);
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(WaitCursorDepth(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
