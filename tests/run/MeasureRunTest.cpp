/*
 * Runs CMeasureRun::Start against a scripted instrument and checks what the document holds after a
 * full, an aborted and a refused run. The fixture plays the user: a test hook presses the dialog's
 * buttons, and scripted prompts answer and record the message boxes. The division count and the
 * sample name reach the run through two globals, so a test sets them before calling Start. The
 * instrument must be started before a run that is to take points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "Conditions.h"
#include "Dialog.h"
#include "GuiPrompts.h"
#include "Lvm5Doc.h"
#include "Lvm5View.h"
#include "MeasureRun.h"
#include "ScriptedPrompts.h"
#include "ScriptedSim.h"

using measure_test::Raw;
using measure_test::Scaled;
using measure_test::ScriptedSim;
using measure_test::ScriptPoint;

namespace {

// The chart view, counting what it is told.
class CountingView : public CLvm5View {
  public:
    void OnUpdate(CDocumentView* sender, long hint, void* hintObject) override {
        ++m_nUpdates;
        CLvm5View::OnUpdate(sender, hint, hintObject);
    }
    int m_nUpdates = 0;
};

class MeasureRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each message box is answered with OK, so none can block a run; the boxes stay in m_boxes
        // for the checks.
        m_prompts.m_onBox = [](const CScriptedPrompts::Box&) { return IDOK; };
        m_view.SetDocument(&m_doc);
        g_nDivisionCount = 0;
        g_strSampleName.clear();
    }
    void TearDown() override {
        // These hooks and globals outlive the fixture, so what is left set here would act on the
        // next test.
        CDialog::SetTestHook(nullptr);
        CLvm5Doc::s_allocHook = nullptr;
        g_nDivisionCount = 0;
        g_strSampleName.clear();
    }

    // "測定開始" on the document, its messages owned by the view; presses is
    // the number of "データ取得" presses before the run ends or is aborted.
    void Start(int presses, bool abort = false) {
        m_runs = 0;
        // The hook acts as the user of each dialog the run opens. m_runs therefore stays 0 when
        // the run is refused before a dialog appears.
        CDialog::SetTestHook([&](CDialog& dlg) {
            ++m_runs;
            for (int k = 0; k < presses; ++k) {
                dlg.PressButton(IDOK);
                // Waits only between presses: three presses need two waits. A failed ASSERT here
                // leaves just this lambda, not the test.
                if (k + 1 < presses) {
                    ASSERT_TRUE(m_sim.Pace());
                }
            }
            if (abort)
                dlg.PressButton(IDCANCEL);
        });
        m_run.Start(m_doc, &m_view);
        // The lambda refers to this call's presses and abort, so it must not stay installed after
        // the return.
        CDialog::SetTestHook(nullptr);
    }

    // An earlier measurement of 4 points, saved (not modified).
    void HoldOldMeasurement() {
        // Three divisions have four points, the count filled in below.
        g_nDivisionCount = 3;
        g_strSampleName = "old";
        ASSERT_TRUE(m_doc.PrepareData());
        for (int i = 0; i < 4; ++i) {
            m_doc.m_pfTimes[i] = static_cast<float>(i);
            m_doc.m_pfHorz[i] = m_doc.m_pfVert[i] = m_doc.m_pfYaw[i] = m_doc.m_pfPitch[i] = 500.0f;
        }
        m_doc.m_nDataCount = 4;
        m_doc.CalcStatistics();
        m_doc.m_timeMeasured = 1000;
        m_doc.SetModifiedFlag(false);
    }

    void ExpectPoints(int count) {
        ASSERT_EQ(m_doc.m_nDataCount, count);
        float horzMax = -10000.0f;
        float yawMin = 3.4028235e38f;
        for (int k = 0; k < count; ++k) {
            const Raw raw = ScriptPoint(k);
            EXPECT_EQ(m_doc.m_pfHorz[k], Scaled(raw[0])) << k;
            EXPECT_EQ(m_doc.m_pfPitch[k], Scaled(raw[3])) << k;
            EXPECT_EQ(m_doc.m_pfTimes[k], static_cast<float>(k));
            horzMax = std::max(horzMax, Scaled(raw[0]));
            yawMin = std::min(yawMin, Scaled(raw[2]));
        }
        // Statistics over the measured points only: the readings of Yawing are
        // all positive, so the zeros of the unused room would show as minimum.
        EXPECT_EQ(m_doc.m_fHorzMax, horzMax);
        EXPECT_EQ(m_doc.m_fYawMin, yawMin);
        EXPECT_GT(yawMin, 0.0f);
        // The axis ends one past the number of points: 6 points give 7.
        EXPECT_EQ(m_doc.m_fXEnd, static_cast<float>(count + 1));
    }

    ScriptedSim m_sim;
    CScriptedPrompts m_prompts;
    CLvm5Doc m_doc;
    CountingView m_view;
    CMeasureRun m_run;
    int m_runs = 0;
};

TEST_F(MeasureRunTest, RefusedRightAfterStartUp) {
    HoldOldMeasurement();
    // Put back to 0 because HoldOldMeasurement set it to 3; 0 is the value the run must refuse.
    g_nDivisionCount = 0;
    Start(0);
    EXPECT_EQ(m_runs, 0);
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_EQ(m_prompts.m_boxes[0].text, "測定点数を正しく設定して下さい。");
    EXPECT_EQ(m_prompts.m_boxes[0].caption, "Error");
    EXPECT_EQ(m_prompts.m_boxes[0].type, unsigned{MB_OK | MB_ICONEXCLAMATION});
    EXPECT_EQ(m_doc.m_nDataCount, 4);
    EXPECT_EQ(m_doc.m_pfHorz[3], 500.0f);
    EXPECT_EQ(m_doc.m_strSampleName, "old");
    EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(MeasureRunTest, FullRunOfFiveDivisions) {
    ASSERT_TRUE(m_sim.Start());
    g_nDivisionCount = 5;
    g_strSampleName = "試料";
    // Taken before the run, so a time stamp left from earlier would fail the comparison below.
    const std::time_t before = std::time(nullptr);
    Start(6);
    EXPECT_EQ(m_runs, 1);
    ExpectPoints(6);
    EXPECT_TRUE(m_doc.IsModified());
    ASSERT_TRUE(m_doc.m_timeMeasured.has_value());
    EXPECT_GE(*m_doc.m_timeMeasured, before);
    EXPECT_EQ(m_doc.m_strSampleName, "試料");
    EXPECT_TRUE(m_prompts.m_boxes.empty());
}

TEST_F(MeasureRunTest, AbortBeforeTheFirstPressLeavesTheMeasurementAsItWas) {
    // Both flag states are tried because the abort must bring back the earlier state, not simply
    // clear or set the flag.
    for (const bool modified : {false, true}) {
        SCOPED_TRACE(modified ? "modified" : "saved");
        HoldOldMeasurement();
        m_doc.SetModifiedFlag(modified);
        const int viewsTold = m_view.m_nUpdates;
        ASSERT_TRUE(m_sim.Start());
        g_nDivisionCount = 5;
        g_strSampleName = "new";
        Start(0, true);
        EXPECT_EQ(m_runs, 1);
        EXPECT_EQ(m_doc.m_nDataCount, 4);
        EXPECT_EQ(m_doc.m_pfHorz[3], 500.0f);
        EXPECT_EQ(m_doc.m_fAllMax, 500.0f);
        EXPECT_EQ(m_doc.m_strSampleName, "old");
        EXPECT_EQ(m_doc.m_timeMeasured, std::optional<std::time_t>(1000));
        EXPECT_EQ(m_doc.IsModified(), modified);
        // At least one update must reach the view even though the data ends up unchanged.
        EXPECT_GT(m_view.m_nUpdates, viewsTold);
        m_sim.Stop();
    }
}

TEST_F(MeasureRunTest, OnePointReplacesTheMeasurementAndAnEmptyRunAfterItKeepsThatPoint) {
    HoldOldMeasurement();
    ASSERT_TRUE(m_sim.Start());
    g_nDivisionCount = 5;
    g_strSampleName = "new";
    Start(1, true);
    ExpectPoints(1);
    EXPECT_EQ(m_doc.m_strSampleName, "new");
    EXPECT_TRUE(m_doc.IsModified());

    // The one-point run is now the earlier measurement. Without a press, neither its point nor its
    // name may be replaced by the new run.
    g_strSampleName = "newer";
    Start(0, true);
    ExpectPoints(1);
    EXPECT_EQ(m_doc.m_strSampleName, "new");
    EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(MeasureRunTest, AbortAfterThreePressesKeepsThemAndASecondRunReplacesThem) {
    ASSERT_TRUE(m_sim.Start());
    g_nDivisionCount = 5;
    Start(3, true);
    ExpectPoints(3);
    EXPECT_TRUE(m_doc.IsModified());

    // A second measurement replaces the first (this document has no save
    // prompt: the program's is tested with the program), on an instrument
    // started anew so that its script begins again.
    m_sim.Stop();
    ASSERT_TRUE(m_sim.Start());
    g_nDivisionCount = 2;
    Start(3);
    ExpectPoints(3);
    EXPECT_EQ(m_runs, 1);
    EXPECT_TRUE(m_prompts.m_boxes.empty());
}

TEST_F(MeasureRunTest, AllocationFailureRunsNoDialogAndKeepsTheMeasurement) {
    HoldOldMeasurement();
    // Keeping the address shows that the old arrays were left in place, not merely refilled with
    // equal values.
    const float* horz = m_doc.m_pfHorz;
    g_nDivisionCount = 5;
    g_strSampleName = "new";
    // Refuses only index 3 and grants the other requests, so a partly successful allocation must
    // still leave the document as it was.
    CLvm5Doc::s_allocHook = [](int index, std::uint64_t) { return index != 3; };
    Start(6);
    EXPECT_EQ(m_runs, 0);
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_EQ(m_prompts.m_boxes[0].text, "領域が確保できませんでした。");
    EXPECT_EQ(m_prompts.m_boxes[0].caption, "WARNING");
    EXPECT_EQ(m_doc.m_nDataCount, 4);
    EXPECT_EQ(m_doc.m_pfHorz, horz);
    EXPECT_EQ(m_doc.m_pfHorz[3], 500.0f);
    EXPECT_EQ(m_doc.m_fAllMax, 500.0f);
    EXPECT_EQ(m_doc.m_strSampleName, "old");
    EXPECT_EQ(m_doc.m_timeMeasured, std::optional<std::time_t>(1000));
    EXPECT_FALSE(m_doc.IsModified());
}

}  // namespace
