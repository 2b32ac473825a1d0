// The extended measurement through the program's own start command, offscreen,
// against lv5sim (a swinging carriage) and a test's own instrument.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

#include "CaptureSettings.h"
#include "Conditions.h"
#include "Dialog.h"
#include "DocTemplate.h"
#include "Format.h"
#include "GuiPrompts.h"
#include "Lv5Sim.h"
#include "Lvm5App.h"
#include "Lvm5Doc.h"
#include "MainFrm.h"
#include "MeasureDlg.h"
#include "MeasureExDlg.h"
#include "MeasureRules.h"
#include "Pty.h"
#include "Resource.h"
#include "ScriptedSim.h"
#include "TestEnv.h"

namespace {

using lvm5::test::Lv5Sim;
using lvm5::test::PtyPair;
using lvm5::test::ScopedEnv;
using lvm5::test::TempDir;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Steps run from the dialog's own event loop: each waits (looked at every
// 5 ms) until its condition holds, then acts. A step that waits more than
// 15 s fails the test and aborts the run.
class Steps {
  public:
    Steps& Then(std::function<bool()> until, std::function<void()> act) {
        m_steps.push_back({std::move(until), std::move(act)});
        return *this;
    }
    Steps& Then(std::function<void()> act) {
        return Then([] { return true; }, std::move(act));
    }
    void Start(CDialog& dlg) {
        auto* timer = new QTimer(dlg.GetDialogWindow());
        m_since = Clock::now();
        QObject::connect(timer, &QTimer::timeout, timer, [this, &dlg] { Tick(dlg); });
        timer->start(5);
    }
    bool AllDone() const { return m_next == m_steps.size(); }
    std::string Failure() const { return m_failure; }

  private:
    void Tick(CDialog& dlg) {
        while (m_next < m_steps.size()) {
            auto& [until, act] = m_steps[m_next];
            if (!until()) {
                if (MsSince(m_since) > 15000) {
                    m_failure = "step " + std::to_string(m_next) + " waited too long";
                    m_next = m_steps.size() + 1;
                    dlg.PressButton(IDCANCEL);
                }
                return;
            }
            ++m_next;
            m_since = Clock::now();
            act();
        }
    }
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    std::size_t m_next = 0;
    Clock::time_point m_since;
    std::string m_failure;
};

class MeasureExTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_prompts.m_onBox = [](const CScriptedPrompts::Box&) { return IDOK; };
        g_nDivisionCount = 0;
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = static_cast<CMainFrame*>(m_app.GetDocTemplate()->GetFrame());
        m_doc = static_cast<CLvm5Doc*>(m_app.GetDocTemplate()->GetDocument());
    }
    void TearDown() override {
        CDialog::SetTestHook(nullptr);
        lvm5::SaveCaptureOptions({});
        m_app.ExitInstance();
        g_nDivisionCount = 0;
    }
    static void Options(lvm5::CaptureOptions o) {
        o.bExtended = true;
        ASSERT_TRUE(lvm5::SaveCaptureOptions(o));
    }
    // Runs "測定開始" with `divisions`; the steps drive the extended dialog.
    CMeasureExDlg* Run(int divisions, Steps& steps) {
        g_nDivisionCount = static_cast<std::uint16_t>(divisions);
        CMeasureExDlg* seen = nullptr;
        CDialog::SetTestHook([&](CDialog& dlg) {
            seen = dynamic_cast<CMeasureExDlg*>(&dlg);
            if (seen)
                steps.Start(dlg);
            else
                dlg.PressButton(IDCANCEL);
        });
        m_frame->OnCmdMsg(ID_MEASURE_START, nullptr);
        CDialog::SetTestHook(nullptr);
        EXPECT_TRUE(steps.AllDone()) << steps.Failure();
        return seen;
    }
    CMeasureExDlg& ExDlg();
    std::string Status() { return ExDlg().GetDlgItemText(IDC_EX_STATUS); }

    CScriptedPrompts m_prompts;
    CLvm5App m_app;
    CMainFrame* m_frame = nullptr;
    CLvm5Doc* m_doc = nullptr;
};

}  // namespace

#include "Lvm5View.h"

namespace {

CMeasureExDlg& MeasureExTest::ExDlg() {
    auto* view = static_cast<CLvm5View*>(m_app.GetDocTemplate()->GetView());
    return view->m_dlgMeasureEx;
}

// Raw hundredths of the settled positions of the carriage, one per move.
const long kPositions[3][4] = {
    {1000, 2000, -500, 300}, {5000, -3000, 800, -100}, {-2500, 1500, 200, 50}};

TEST_F(MeasureExTest, ASwingingCarriageIsTakenOnlyOnceSettled) {
    TempDir dir;
    {
        std::ofstream script(dir.File("script"));
        for (const auto& p : kPositions)
            script << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << p[3] << '\n';
    }
    const std::string control = dir.File("control");
    Lv5Sim sim;
    // 3 um swings with a period of 300 ms that die away within about 1 s.
    ASSERT_TRUE(sim.Start({"--script", dir.File("script"), "--swing", "300,300,150", "--control",
                           control, "--link", dir.File("com1")}));
    ScopedEnv com1("LVM5_COM1", dir.File("com1"));
    Options({});

    const auto move = [&] {
        const int fd = ::open(control.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "move\n", 5), 5);
        ::close(fd);
    };
    std::vector<long long> armedFor(3, 0);
    Clock::time_point armed;
    std::vector<long long> latencies;
    std::atomic<bool> probing{false};
    Steps steps;
    for (int k = 0; k < 3; ++k) {
        steps.Then([&] { return !ExDlg().GetDlgItemText(IDC_EX_HORIZONTAL).empty(); },
                   [&, k] {
                       if (k > 0)
                           move();
                       armed = Clock::now();
                       ExDlg().PressButton(IDOK);
                       EXPECT_TRUE(ExDlg().IsArmed());
                       EXPECT_NE(Status().find("整定を待っています"), std::string::npos)
                           << Status();
                       probing = k == 1;
                   });
        // The last point ends the run, and these steps with its window.
        if (k < 2)
            steps.Then([&, k] { return ExDlg().NextPoint() == k + 1; },
                       [&, k] {
                           armedFor[static_cast<std::size_t>(k)] = MsSince(armed);
                           probing = false;
                       });
    }
    // While the second point waits, events posted to the window's thread are
    // handled at once: nothing blocks the UI thread.
    QTimer probeTimer;
    QObject::connect(&probeTimer, &QTimer::timeout, [&] {
        if (!probing)
            return;
        const auto posted = Clock::now();
        QMetaObject::invokeMethod(
            &probeTimer, [&, posted] { latencies.push_back(MsSince(posted)); },
            Qt::QueuedConnection);
    });
    probeTimer.start(20);
    ASSERT_NE(Run(2, steps), nullptr);
    armedFor[2] = MsSince(armed);

    // The run completed into the document as the original's does.
    ASSERT_EQ(m_doc->m_nDataCount, 3);
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 2; ++c) {
            const float settled = static_cast<float>(kPositions[k][c]) * 0.01f;
            const float* a = c == 0 ? m_doc->m_pfHorz : m_doc->m_pfVert;
            EXPECT_NEAR(a[k], settled, 0.05) << "point " << k << " channel " << c;
        }
        EXPECT_EQ(m_doc->m_pfTimes[k], static_cast<float>(k));
        // A whole dwell at least; the swinging points waited for it to pass.
        EXPECT_GE(armedFor[static_cast<std::size_t>(k)], 1000) << k;
    }
    EXPECT_GE(armedFor[1], 1300) << "the swing must have been waited out";
    EXPECT_TRUE(m_doc->IsModified());
    ASSERT_FALSE(latencies.empty());
    EXPECT_LT(*std::max_element(latencies.begin(), latencies.end()), 100);
}

}  // namespace
