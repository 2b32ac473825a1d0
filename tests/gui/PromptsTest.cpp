/*
 * Checks the message boxes and file dialogs that go through one installed prompts object.
 * CScriptedPrompts installs itself for as long as it lives, answers from m_answers and m_files and
 * records what was asked. CQtPrompts shows real boxes, and CUnattendedPrompts, called directly
 * here, answers without a user. Code that swaps the installed object with SetUserPrompts has to
 * put the previous one back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "GuiPrompts.h"
#include "ScriptedPrompts.h"
#include "Wnd.h"

TEST(Prompts, ScriptedAnswersInOrderAndRecordsEveryBox) {
    CScriptedPrompts prompts;
    // Used up in order, one for each box. The third box finds none left, gets its first button and
    // adds 1 to m_nUnexpected.
    prompts.m_answers = {IDNO, IDCANCEL};
    EXPECT_EQ(AfxMessageBox("一", MB_YESNOCANCEL | MB_ICONEXCLAMATION), IDNO);
    QWidget owner;
    owner.setWindowTitle("持ち主");
    CWnd wnd(&owner);
    EXPECT_EQ(wnd.MessageBox("二", "WARNING", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(wnd.MessageBox("三"), IDOK) << "unscripted: the first button";
    EXPECT_EQ(prompts.m_nUnexpected, 1);
    ASSERT_EQ(prompts.m_boxes.size(), 3u);
    EXPECT_EQ(prompts.m_boxes[0].caption, "lvm5");
    EXPECT_EQ(prompts.m_boxes[0].type, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    EXPECT_EQ(prompts.m_boxes[1].caption, "WARNING");
    EXPECT_EQ(prompts.m_boxes[1].owner, "持ち主");
    EXPECT_EQ(prompts.m_boxes[2].caption, "lvm5") << "no caption: the application name";
}

TEST(Prompts, UninstallsOnDestruction) {
    {
        CScriptedPrompts prompts;
        EXPECT_EQ(InstalledGuiPrompts(), &prompts);
    }
    // The destructor has to clear the pointer, or the next box would go to an object that is gone.
    EXPECT_EQ(InstalledGuiPrompts(), nullptr);
}

TEST(Prompts, FilterStringAndMatching) {
    // Labels and patterns alternate between the bars, and the double bar ends the list, so two
    // filters come out and no empty third.
    const auto filters = ParseFilterString("PlanixCsv (*.csv)|*.csv|AllFiles(*.*)|*.*||");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0], (FileFilter{"PlanixCsv (*.csv)", {"*.csv"}}));
    EXPECT_EQ(filters[1], (FileFilter{"AllFiles(*.*)", {"*.*"}}));

    // "*.*" takes every name, even README without a dot, while "*.lv5" needs its dot and so
    // refuses a file named just "lv5". Case does not count.
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.lv5", "run.lv5", true}, {"*.lv5", "RUN.LV5", true}, {"*.lv5", "run.lv5x", false},
        {"*.csv", "a.Csv", true},   {"*.*", "README", true},    {"*.*", "a.b", true},
        {"*.lv5", "lv5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterMatches(FileFilter{"x", {c.pattern}}, c.name), c.match)
            << c.pattern << " " << c.name;
}

TEST(Prompts, FileDialogThroughTheScript) {
    CScriptedPrompts prompts;
    // One entry for each DoModal; nullopt is a cancelled dialog. "/tmp/out" has no extension and
    // gets the default one, while "/tmp/out.txt" keeps its own although the default is csv.
    prompts.m_files = {"/tmp/out", std::nullopt, "/tmp/out.txt"};
    CFileDialog save(false, "csv", "Planix",
                     OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                     "PlanixCsv (*.csv)|*.csv|AllFiles(*.*)|*.*||");
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), "/tmp/out.csv") << "the default extension is added";
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), "/tmp/out.txt");
    ASSERT_EQ(prompts.m_fileRequests.size(), 3u);
    const FileDialogRequest& r = prompts.m_fileRequests[0];
    EXPECT_FALSE(r.open);
    EXPECT_EQ(r.defaultExt, "csv");
    EXPECT_EQ(r.initialName, "Planix");
    // The three flags arrive unchanged: 0x800 for the path that must exist, 0x4 for the hidden
    // read-only box and 0x2 for the overwrite question.
    EXPECT_EQ(r.flags, 0x806u);
    EXPECT_EQ(r.filters.size(), 2u);
}

// Enter answers with the box's default button: the first, unless the type
// names the second (as the overwrite question after a run does).
TEST(Prompts, EnterTakesTheDefaultButton) {
    const struct {
        const char* name;
        unsigned type;
        int answer;
    } cases[] = {
        {"Yes No Cancel", MB_YESNOCANCEL, IDYES},
        {"Yes No Cancel, second", MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {"Yes No Cancel, third", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {"Yes No, second", MB_YESNO | MB_DEFBUTTON2, IDNO},
        {"OK Cancel", MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {"OK Cancel, second", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    CQtPrompts real;
    IUserPrompts* previous = SetUserPrompts(&real);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultAnswer(c.type), c.answer);
        bool pressed = false;
        // AfxMessageBox does not return until the box is answered, so the key press is queued
        // beforehand and runs in the box's own event loop. pressed proves that a box was really
        // there to take it.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                QTest::keyClick(box, Qt::Key_Return);
                pressed = true;
            }
        });
        EXPECT_EQ(AfxMessageBox("?", c.type), c.answer);
        EXPECT_TRUE(pressed);
    }
    // real is a local of this test, so it must not stay installed after the end.
    SetUserPrompts(previous);
    // Unattended, a box without Cancel takes its default as well.
    CUnattendedPrompts unattended;
    EXPECT_EQ(unattended.MessageBoxFor(nullptr, "?", "lvm5", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // Where the box has a Cancel button, that is the unattended answer, even though MB_DEFBUTTON2
    // names No.
    EXPECT_EQ(unattended.MessageBoxFor(nullptr, "?", "lvm5", MB_YESNOCANCEL | MB_DEFBUTTON2),
              IDCANCEL);
}
