// The flatness window's set-up, offscreen: bad entries refused with their
// message and the job kept, the proposal and the grid replacing the layout
// only when the measured lines may go, a line's count edited before it is
// measured, and the question on closing an unsaved job.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTableWidget>
#include <functional>

#include "Dialog.h"
#include "FlatnessDlg.h"
#include "JobFile.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"

using namespace lvm5::flat;

namespace {

// Runs the window; drive sees it shown and closes it. DoModal's result.
int RunWindow(CFlatnessDlg& dlg, const std::function<void(CFlatnessDlg&)>& drive) {
    CDialog::SetTestHook([&](CDialog& d) {
        if (&d == &dlg)
            drive(dlg);
    });
    const int result = dlg.DoModal();
    CDialog::SetTestHook(nullptr);
    return result;
}

void EditCell(QTableWidget* t, int row, int column, const char* text) {
    t->item(row, column)->setText(QString::fromUtf8(text));
}

}  // namespace

TEST(FlatnessSetUp, BadEntriesAreRefusedAndTheJobKept) {
    CScriptedPrompts prompts;
    prompts.m_onBox = [](const CScriptedPrompts::Box&) { return IDOK; };
    CFlatnessDlg dlg;
    const struct {
        int id;
        const char* text;
        int button;
        const char* message;
    } cases[] = {
        {IDC_FL_PLATE_L, "", IDC_FL_PROPOSE,
         "定盤の寸法 (mm) を 0 より大きい数値で入力してください。"},
        {IDC_FL_PLATE_W, "-5", IDC_FL_PROPOSE,
         "定盤の寸法 (mm) を 0 より大きい数値で入力してください。"},
        {IDC_FL_MARGIN, "-1", IDC_FL_PROPOSE, "余白 (mm) を 0 以上の数値で入力してください。"},
        {IDC_FL_SIDE_STEP, "abc", IDC_FL_PROPOSE,
         "辺の足間隔 (mm) を 0 より大きい数値で入力してください。"},
        {IDC_FL_COLUMNS, "2.5", IDC_FL_MAKE_GRID,
         "格子の列数と行数を整数で、間隔 X と Y (mm) を 0 より大きい数値で入力してください。"},
        {IDC_FL_XSTEP, "0", IDC_FL_MAKE_GRID,
         "格子の列数と行数を整数で、間隔 X と Y (mm) を 0 より大きい数値で入力してください。"},
    };
    RunWindow(dlg, [&](CFlatnessDlg& d) {
        const Job before = d.GetJob();
        for (const auto& c : cases) {
            const std::string old = d.GetDlgItemText(c.id);
            d.TypeText(c.id, c.text);
            prompts.m_boxes.clear();
            // The other method's set-up is disabled.
            d.MethodChoice()->setCurrentIndex(c.button == IDC_FL_MAKE_GRID ? 1 : 0);
            d.PressButton(c.button);
            ASSERT_EQ(prompts.m_boxes.size(), 1u) << c.text;
            EXPECT_EQ(prompts.m_boxes[0].text, c.message);
            EXPECT_EQ(prompts.m_boxes[0].caption, "平面度測定");
            EXPECT_EQ(d.GetJob().lines.size(), before.lines.size());
            EXPECT_EQ(d.GetJob().lines[0].count, before.lines[0].count);
            d.TypeText(c.id, old);
        }
        d.MethodChoice()->setCurrentIndex(0);
        // A plate too small for the margin: the proposal says why.
        d.TypeText(IDC_FL_PLATE_L, "40");
        d.TypeText(IDC_FL_PLATE_W, "40");
        prompts.m_boxes.clear();
        d.PressButton(IDC_FL_PROPOSE);
        ASSERT_EQ(prompts.m_boxes.size(), 1u);
        EXPECT_FALSE(prompts.m_boxes[0].text.empty());
        EXPECT_EQ(d.GetJob().lines[0].count, before.lines[0].count);

        // A line's count: an odd one refused, an even one taken.
        prompts.m_boxes.clear();
        EditCell(d.LineTable(), 2, 3, "7");
        ASSERT_EQ(prompts.m_boxes.size(), 1u);
        EXPECT_EQ(prompts.m_boxes[0].text, "読み数は 2 以上 10000 以下の偶数で入力してください。");
        EXPECT_EQ(d.GetJob().lines[2].count, before.lines[2].count);
        EditCell(d.LineTable(), 2, 3, "12");
        EXPECT_EQ(d.GetJob().lines[2].count, 12);
        EditCell(d.LineTable(), 2, 2, "99.5");
        EXPECT_EQ(d.GetJob().lines[2].stepMm, 99.5);
        prompts.m_boxes.clear();
        EditCell(d.LineTable(), 2, 2, "0");
        ASSERT_EQ(prompts.m_boxes.size(), 1u);
        EXPECT_EQ(d.GetJob().lines[2].stepMm, 99.5);
        prompts.m_answers = {IDNO};  // closing: do not save
        d.PressButton(IDCANCEL);
    });
}

TEST(FlatnessSetUp, NewLayoutAsksBeforeMeasuredLinesGo) {
    CScriptedPrompts prompts;
    lvm5::test::TempDir dir;
    Job measured = MakeGridJob({3, 3, 100, 100, {}});
    measured.lines[0].readings = {1, 2};
    const std::string path = dir.File("grid.lvf");
    ASSERT_EQ(SaveJobFile(measured, path), "");
    CFlatnessDlg dlg;
    RunWindow(dlg, [&](CFlatnessDlg& d) {
        // Nothing measured: the grid replaces the layout without a question.
        d.PressButton(IDC_FL_MAKE_GRID);
        EXPECT_EQ(d.GetJob().method, Method::UnionJack) << "disabled for a Union Jack";
        d.MethodChoice()->setCurrentIndex(1);
        d.TypeText(IDC_FL_COLUMNS, "3");
        d.TypeText(IDC_FL_ROWS, "4");
        d.PressButton(IDC_FL_MAKE_GRID);
        EXPECT_TRUE(prompts.m_boxes.empty());
        ASSERT_EQ(d.GetJob().method, Method::Grid);
        ASSERT_EQ(d.GetJob().lines.size(), 7u);
        EXPECT_EQ(d.GetJob().lines[0].name, "R0");
        EXPECT_EQ(d.GetJob().lines[4].name, "C0");
        EXPECT_EQ(d.LineTable()->item(4, 1)->text().toStdString(), "南→北");

        // A job with a measured line: the proposal asks; No keeps it, Yes replaces it.
        prompts.m_answers = {IDYES};  // the unsaved grid may go
        ASSERT_TRUE(d.OpenJob(path));
        EXPECT_EQ(d.GetJob().lines[0].readings.size(), 2u);
        EXPECT_EQ(d.SelectedLine(), 1) << "the next line to measure";
        prompts.m_boxes.clear();
        prompts.m_answers = {IDNO};
        d.MethodChoice()->setCurrentIndex(0);
        d.PressButton(IDC_FL_PROPOSE);
        ASSERT_EQ(prompts.m_boxes.size(), 1u);
        EXPECT_EQ(prompts.m_boxes[0].type & MB_DEFBUTTON2, unsigned{MB_DEFBUTTON2});
        EXPECT_EQ(d.GetJob().method, Method::Grid);
        prompts.m_answers = {IDYES};
        d.PressButton(IDC_FL_PROPOSE);
        EXPECT_EQ(d.GetJob().method, Method::UnionJack);
        EXPECT_FALSE(d.GetJob().lines[0].Measured());

        // Closing an unsaved job: Cancel stays, No closes.
        prompts.m_boxes.clear();
        prompts.m_answers = {IDCANCEL};
        d.PressButton(IDCANCEL);
        ASSERT_EQ(prompts.m_boxes.size(), 1u);
        EXPECT_EQ(prompts.m_boxes[0].text, "平面度ジョブは保存されていません。保存しますか？");
        prompts.m_answers = {IDNO};
        d.PressButton(IDCANCEL);
        EXPECT_EQ(prompts.m_boxes.size(), 2u) << "asked again, then closed";
    });
    EXPECT_EQ(prompts.m_nUnexpected, 0);
}
