// One measurement through the program's own commands: the conditions from the
// instrument menu, then the start command routed to the chart view.
#include <gtest/gtest.h>

#include "ConditionDlg.h"
#include "Conditions.h"
#include "DocTemplate.h"
#include "GuiPrompts.h"
#include "Lvm5App.h"
#include "Lvm5Doc.h"
#include "MainFrm.h"
#include "MeasureDlg.h"
#include "Resource.h"
#include "ScriptedPrompts.h"
#include "ScriptedSim.h"
#include "TestEnv.h"

namespace {

// Starts the whole application for each test and sends commands to its main frame, so the routing
// to the view and document is covered too.
class MeasureAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_prompts.m_onBox = [](const CScriptedPrompts::Box&) { return IDOK; };
        g_nDivisionCount = 0;
        g_strSampleName.clear();
        // If start-up fails, GoogleTest skips the test body, so the tests can use m_frame and
        // m_doc unchecked.
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = static_cast<CMainFrame*>(m_app.GetDocTemplate()->GetFrame());
        m_doc = static_cast<CLvm5Doc*>(m_app.GetDocTemplate()->GetDocument());
    }
    void TearDown() override {
        CDialog::SetTestHook(nullptr);
        m_app.ExitInstance();
        g_nDivisionCount = 0;
        g_strSampleName.clear();
    }

    CScriptedPrompts m_prompts;
    // Journals of this test's runs stay with it.
    lvm5::test::TempDir m_state;
    // Needs m_state's path, so it must be declared after it. It also stands before m_app, so the
    // variable is set when the application is built.
    lvm5::test::ScopedEnv m_stateHome{"XDG_STATE_HOME", m_state.Path()};
    CLvm5App m_app;
    CMainFrame* m_frame = nullptr;
    CLvm5Doc* m_doc = nullptr;
};

TEST_F(MeasureAppTest, StartRightAfterStartUpIsRefused) {
    int dialogs = 0;
    CDialog::SetTestHook([&](CDialog& dlg) {
        ++dialogs;
        // Expected never to run; it would close a dialog that did open, so the test would fail and
        // not hang.
        dlg.PressButton(IDCANCEL);
    });
    // The command counts as handled even though the measurement is refused: true here says only
    // that a handler was found.
    EXPECT_TRUE(m_frame->OnCmdMsg(ID_MEASURE_START, nullptr));
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_EQ(m_prompts.m_boxes[0].text, "測定点数を正しく設定して下さい。");
    EXPECT_EQ(m_prompts.m_boxes[0].caption, "Error");
    EXPECT_EQ(m_doc->m_nDataCount, 0);
    EXPECT_EQ(m_doc->m_pfHorz, nullptr);
    EXPECT_FALSE(m_doc->m_timeMeasured.has_value());
    EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(MeasureAppTest, ConditionsThenAFullRun) {
    measure_test::ScriptedSim sim;
    ASSERT_TRUE(sim.Start());
    // One hook serves both dialogs, since each command opens its own; the cast tells which one is
    // running.
    CDialog::SetTestHook([&](CDialog& dlg) {
        if (dynamic_cast<CConditionDlg*>(&dlg)) {
            dlg.TypeText(IDC_DIVISION_COUNT, "2");
            dlg.TypeText(IDC_SAMPLE_NAME, "ｻﾝﾌﾟﾙ1");
            dlg.PressButton(IDOK);
        } else if (dynamic_cast<CMeasureDlg*>(&dlg)) {
            // Two divisions have three points, 0 to 2. No wait follows the third press, because
            // the run is over by then.
            for (int k = 0; k < 3; ++k) {
                dlg.PressButton(IDOK);
                if (k < 2) {
                    ASSERT_TRUE(sim.Pace());
                }
            }
        }
    });
    EXPECT_TRUE(m_frame->OnCmdMsg(ID_MEASURE_CONDITION, nullptr));
    EXPECT_EQ(g_nDivisionCount, 2);
    EXPECT_TRUE(m_frame->OnCmdMsg(ID_MEASURE_START, nullptr));
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    ASSERT_EQ(m_doc->m_nDataCount, 3);
    for (int k = 0; k < 3; ++k) {
        // Element 1 of a raw reading is the vertical channel.
        const measure_test::Raw raw = measure_test::ScriptPoint(k);
        EXPECT_EQ(m_doc->m_pfVert[k], measure_test::Scaled(raw[1])) << k;
        EXPECT_EQ(m_doc->m_pfTimes[k], static_cast<float>(k));
    }
    EXPECT_EQ(m_doc->m_strSampleName, "ｻﾝﾌﾟﾙ1");
    EXPECT_EQ(m_doc->m_fXEnd, 4.0f);
    EXPECT_TRUE(m_doc->IsModified());
}

}  // namespace
