#include <gtest/gtest.h>

#include <QWidget>

#include "GuiPrompts.h"
#include "ScriptedPrompts.h"
#include "Wnd.h"

TEST(Prompts, ScriptedAnswersInOrderAndRecordsEveryBox) {
    CScriptedPrompts prompts;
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
    EXPECT_EQ(InstalledGuiPrompts(), nullptr);
}

TEST(Prompts, FilterStringAndMatching) {
    const auto filters = ParseFilterString("PlanixCsv (*.csv)|*.csv|AllFiles(*.*)|*.*||");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0], (FileFilter{"PlanixCsv (*.csv)", {"*.csv"}}));
    EXPECT_EQ(filters[1], (FileFilter{"AllFiles(*.*)", {"*.*"}}));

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
    EXPECT_EQ(r.flags, 0x806u);
    EXPECT_EQ(r.filters.size(), 2u);
}
