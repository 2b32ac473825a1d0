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

#include "CaptureOptions.h"
#include "Conditions.h"
#include "Dialog.h"
#include "DocTemplate.h"
#include "Format.h"
#include "GuiPrompts.h"
#include "JournalFormat.h"
#include "Lv5Sim.h"
#include "Lvm5App.h"
#include "Lvm5Doc.h"
#include "MainFrm.h"
#include "MeasureDlg.h"
#include "MeasureExDlg.h"
#include "MeasureRules.h"
#include "Pty.h"
#include "ReplyInstrument.h"
#include "Resource.h"
#include "RunJournal.h"
#include "ScriptedPrompts.h"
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
    // The points the run's journal holds, replacements applied; how many
    // records it has.
    std::vector<lvm5::journal::Point> Journalled(std::size_t* records = nullptr) {
        std::ifstream in(m_frame->m_run.Journal().Path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto contents = lvm5::journal::ParseJournal(bytes);
        EXPECT_TRUE(contents) << m_frame->m_run.Journal().Path();
        if (!contents)
            return {};
        if (records)
            *records = (contents->validBytes - lvm5::journal::EncodeHeader(contents->run).size()) /
                       lvm5::journal::kRecordBytes;
        return contents->points;
    }
    void ExpectJournalIsDocument() {
        const std::vector<lvm5::journal::Point> points = Journalled();
        ASSERT_EQ(points.size(), static_cast<std::size_t>(m_doc->m_nDataCount));
        for (std::size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(points[k].index, static_cast<int>(k));
            EXPECT_EQ(points[k].time, m_doc->m_pfTimes[k]);
            EXPECT_EQ(points[k].horz, m_doc->m_pfHorz[k]) << k;
            EXPECT_EQ(points[k].vert, m_doc->m_pfVert[k]) << k;
            EXPECT_EQ(points[k].yaw, m_doc->m_pfYaw[k]) << k;
            EXPECT_EQ(points[k].pitch, m_doc->m_pfPitch[k]) << k;
        }
    }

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
    return m_frame->m_run.m_dlgMeasureEx;
}

// Raw hundredths of the settled positions of the carriage, one per move.
const long kPositions[3][4] = {
    {1000, 2000, -500, 300}, {5000, -3000, 800, -100}, {-2500, 1500, 200, 50}};

// lv5sim as a carriage that stands at kPositions in turn, moving on at Move()
// and then swinging as `swing` says (lv5sim's --swing); COM1 is it.
class Carriage {
  public:
    explicit Carriage(const std::string& swing) : m_com1("LVM5_COM1", m_dir.File("com1")) {
        std::ofstream script(m_dir.File("script"));
        for (const auto& p : kPositions)
            script << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << p[3] << '\n';
        script.close();
        m_ok = m_sim.Start({"--script", m_dir.File("script"), "--swing", swing, "--control",
                            m_dir.File("control"), "--link", m_dir.File("com1")});
    }
    bool Started() const { return m_ok; }
    void Move() {
        const int fd = ::open(m_dir.File("control").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "move\n", 5), 5);
        ::close(fd);
    }

  private:
    TempDir m_dir;
    ScopedEnv m_com1;
    Lv5Sim m_sim;
    bool m_ok = false;
};

TEST_F(MeasureExTest, ASwingingCarriageIsTakenOnlyOnceSettled) {
    // 3 um swings with a period of 300 ms that take about 1.6 s to die away
    // below the window: long enough that no sparse sampling of a loaded
    // machine can find a whole quiet dwell before 1.3 s.
    Carriage carriage("300,300,400");
    ASSERT_TRUE(carriage.Started());
    Options({});

    std::vector<long long> armedFor(3, 0);
    Clock::time_point armed;
    std::vector<long long> latencies;
    std::atomic<bool> probing{false};
    Steps steps;
    for (int k = 0; k < 3; ++k) {
        steps.Then([&] { return !ExDlg().GetDlgItemText(IDC_EX_HORIZONTAL).empty(); },
                   [&, k] {
                       if (k > 0)
                           carriage.Move();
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
        // The dialog counts whole milliseconds at arming and at each reading,
        // so a dwell may be up to 1 ms short of the time this clock shows.
        EXPECT_GE(armedFor[static_cast<std::size_t>(k)], 1000 - 1) << k;
    }
    EXPECT_GE(armedFor[1], 1300) << "the swing must have been waited out";
    ExpectJournalIsDocument();
    for (const auto& p : Journalled())
        EXPECT_FALSE(p.unsettled) << p.index;
    EXPECT_EQ(ExDlg().UnsettledPoints(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(m_doc->IsModified());
    // A UI thread held for the dwell (1 s) or the swing is caught; a slow
    // frame on a loaded machine or under the sanitizers is not a fault.
    ASSERT_FALSE(latencies.empty());
    EXPECT_LT(*std::max_element(latencies.begin(), latencies.end()), 500);
}

std::string Reply(long h, long v, long y, long p) {
    return lvm5::FormatC("D%+07ld%+07ld%+07ld%+07ld\r\n", h, v, y, p);
}

// Whether `r` is the summary of `n` consecutive readings of `sent` (ending
// anywhere): the mean stored, the spread as shown.
bool IsSummaryOfConsecutive(const lvm5::CaptureResult& r, const std::vector<std::string>& replies,
                            bool average) {
    // The readings among the replies: the well-formed ones.
    std::vector<std::array<long, 4>> sent;
    for (const std::string& reply : replies) {
        std::array<long, 4> v{};
        if (reply.size() == 31 &&
            reply.find_first_not_of("D+-0123456789\r\n") == std::string::npos &&
            std::sscanf(reply.c_str(), "D%7ld%7ld%7ld%7ld", &v[0], &v[1], &v[2], &v[3]) == 4)
            sent.push_back(v);
    }
    const std::size_t n = static_cast<std::size_t>(r.count);
    for (std::size_t end = n; end <= sent.size(); ++end) {
        std::deque<std::pair<std::int64_t, lvm5::Values>> window;
        for (std::size_t i = end - n; i < end; ++i) {
            lvm5::Values v;
            for (int c = 0; c < 4; ++c)
                v[c] = static_cast<float>(sent[i][c]) * 0.01f;
            window.emplace_back(0, v);
        }
        const lvm5::CaptureResult expect = lvm5::Summarise(window, average);
        if (expect.values == r.values && expect.stddev == r.stddev)
            return true;
    }
    return false;
}

TEST_F(MeasureExTest, TheMeanAndSpreadAreThoseOfTheReadingsOfTheDwellAndGarbageNeverEnters) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    ScopedEnv com1("LVM5_COM1", pty.SlavePath());
    // Within the window (Horizontal 10.00 .. 10.04 um), every third reply garbled
    // with values that would pull a mean far off.
    const std::vector<std::string> cycle = {
        Reply(1000, 2000, 300, 400),         Reply(1003, 2001, 301, 398),
        "D+900000+9x0000+900000+900000\r\n", Reply(1004, 1999, 299, 401),
        Reply(1001, 2002, 305, 396),         std::string("D+900000\0+90000+900000+900000\r\n", 31),
    };
    capture_test::ReplyInstrument instrument(
        pty, [&](std::size_t n) { return cycle[n % cycle.size()]; });
    for (const bool average : {true, false}) {
        Options({.bAverage = average});
        std::string shown;
        Steps steps;
        steps
            .Then([&] { return !ExDlg().GetDlgItemText(IDC_EX_HORIZONTAL).empty(); },
                  [&] { ExDlg().PressButton(IDOK); })
            .Then([&] { return ExDlg().NextPoint() == 1; },
                  [&] {
                      shown = ExDlg().GetDlgItemText(IDC_EX_RESULT);
                      ExDlg().PressButton(IDCANCEL);
                  });
        ASSERT_NE(Run(2, steps), nullptr);
        // Aborted after one point: the document keeps it, as after the original.
        ASSERT_EQ(m_doc->m_nDataCount, 1);
        const std::optional<lvm5::CaptureResult> r = ExDlg().LastResult();
        ASSERT_TRUE(r);
        EXPECT_GE(r->count, 3);
        EXPECT_TRUE(IsSummaryOfConsecutive(*r, instrument.Sent(), average))
            << "average " << average << ": " << shown;
        EXPECT_EQ(shown, lvm5::ResultText(*r));
        EXPECT_EQ(m_doc->m_pfHorz[0], r->values[0]);
        EXPECT_EQ(m_doc->m_pfVert[0], r->values[1]);
        EXPECT_EQ(m_doc->m_pfYaw[0], r->values[2]);
        EXPECT_EQ(m_doc->m_pfPitch[0], r->values[3]);
        EXPECT_GE(m_doc->m_pfHorz[0], 10.0f);
        EXPECT_LE(m_doc->m_pfHorz[0], 10.04f);
        EXPECT_GT(r->stddev[0], 0.0);
    }
}

// Waits (from the dialog's loop) until `ms` have passed since the step began.
std::function<bool()> After(long long ms) {
    auto start = std::make_shared<std::optional<Clock::time_point>>();
    return [start, ms] {
        if (!*start)
            *start = Clock::now();
        return MsSince(**start) >= ms;
    };
}

TEST_F(MeasureExTest, TakeNowAbandonAndTakingEarlierPointsAgain) {
    // After a move the carriage keeps swinging by 3 um for the whole test.
    Carriage carriage("300,300,600000");
    ASSERT_TRUE(carriage.Started());
    Options({});
    const auto button = [&](int id) {
        CWnd* w = ExDlg().GetDlgItem(id);
        return w && w->IsWindowEnabled();
    };
    float first0 = 0, first1 = 0;
    Steps steps;
    steps
        .Then([&] { return !ExDlg().GetDlgItemText(IDC_EX_HORIZONTAL).empty(); },
              [&] {
                  EXPECT_FALSE(button(IDC_EX_RETAKE));
                  EXPECT_FALSE(button(IDC_EX_ABANDON));
                  EXPECT_EQ(ExDlg().GetDlgItemText(IDC_EX_PROGRESS), "0 / 3");
                  ExDlg().PressButton(IDOK);
              })
        .Then([&] { return ExDlg().NextPoint() == 1; },
              [&] {
                  first0 = m_doc->m_pfHorz[0];
                  EXPECT_EQ(ExDlg().GetDlgItemText(IDC_EX_PROGRESS), "1 / 3");
                  carriage.Move();
                  ExDlg().PressButton(IDOK);
                  EXPECT_TRUE(button(IDC_EX_ABANDON));
              })
        // It swings: after well over a dwell the point is still awaited, and
        // the status line says which channel is beyond its window.
        .Then(After(1600),
              [&] {
                  EXPECT_TRUE(ExDlg().IsArmed());
                  EXPECT_EQ(ExDlg().NextPoint(), 1);
                  // Both watched channels swing alike; either may be named.
                  EXPECT_TRUE(Status().find("Horizontal ±") != std::string::npos ||
                              Status().find("Vertical ±") != std::string::npos)
                      << Status();
                  EXPECT_NE(ExDlg().GetDlgItemText(IDC_EX_SETTLE_HORZ).find("揺れ"),
                            std::string::npos);
                  // How long it has waited, without the hint before 10 s.
                  const std::string waited = ExDlg().GetDlgItemText(IDC_EX_WAITED);
                  ASSERT_EQ(waited.rfind("待ち ", 0), 0u) << waited;
                  EXPECT_GE(std::stod(waited.substr(std::string("待ち ").size())), 1.0) << waited;
                  EXPECT_EQ(waited.find("今すぐ取得"), std::string::npos);
                  ExDlg().PressButton(IDC_EX_ABANDON);
                  EXPECT_FALSE(ExDlg().IsArmed());
                  EXPECT_EQ(Status(), lvm5::AbandonedText(1));
                  // Taken at once from the readings of the last dwell.
                  ExDlg().PressButton(IDC_EX_TAKE_NOW);
                  EXPECT_EQ(ExDlg().NextPoint(), 2);
                  ASSERT_TRUE(ExDlg().LastResult());
                  EXPECT_GE(ExDlg().LastResult()->count, 3);
                  first1 = m_doc->m_pfHorz[1];
                  // Taken before it settled: marked in the status line, the
                  // previous point's line and the list of stored points.
                  EXPECT_FALSE(ExDlg().LastResult()->settled);
                  EXPECT_EQ(Status(), "測定点　  1　点目の測定終了（未整定）。");
                  EXPECT_EQ(ExDlg().GetDlgItemText(IDC_EX_RESULT),
                            lvm5::ResultText(*ExDlg().LastResult()) + " 未整定");
                  EXPECT_EQ(ExDlg().GetDlgItemText(IDC_EX_WAITED), "") << "no longer waiting";
                  {
                      auto* list = dynamic_cast<CListBox*>(ExDlg().GetDlgItem(IDC_EX_POINTS));
                      ASSERT_NE(list, nullptr);
                      ASSERT_EQ(list->GetCount(), 2);
                      EXPECT_EQ(list->GetText(0).find("未整定"), std::string::npos);
                      EXPECT_EQ(
                          list->GetText(1),
                          lvm5::StoredPointText(1, {m_doc->m_pfHorz[1], m_doc->m_pfVert[1], 0, 0},
                                                ExDlg().Options().watched, true));
                  }
                  EXPECT_EQ(ExDlg().UnsettledPoints(), (std::vector<bool>{false, true, false}));
                  // Back to point 1, then to point 0, and no further.
                  ExDlg().PressButton(IDC_EX_RETAKE);
                  EXPECT_EQ(ExDlg().NextPoint(), 1);
                  EXPECT_EQ(Status(), lvm5::RetakeText(1));
                  ExDlg().PressButton(IDC_EX_RETAKE);
                  EXPECT_EQ(ExDlg().NextPoint(), 0);
                  EXPECT_FALSE(button(IDC_EX_RETAKE));
                  ExDlg().PressButton(IDC_EX_RETAKE);
                  EXPECT_EQ(ExDlg().NextPoint(), 0);
                  EXPECT_EQ(ExDlg().GetDlgItemText(IDC_EX_PROGRESS), "2 / 3");
              })
        // Point 0 taken again where the carriage now swings, from what is read
        // after stepping back.
        .Then(After(400), [&] {
            ExDlg().PressButton(IDC_EX_TAKE_NOW);
            EXPECT_EQ(ExDlg().NextPoint(), 1);
            EXPECT_EQ(ExDlg().GetDlgItemText(IDC_EX_PROGRESS), "2 / 3");
            ExDlg().PressButton(IDCANCEL);
        });
    ASSERT_NE(Run(2, steps), nullptr);
    // Both points are kept; point 0 was replaced, point 1 stays as taken.
    ASSERT_EQ(m_doc->m_nDataCount, 2);
    EXPECT_EQ(first0, static_cast<float>(kPositions[0][0]) * 0.01f);
    EXPECT_NEAR(m_doc->m_pfHorz[0], kPositions[1][0] * 0.01, 3.1);
    EXPECT_EQ(m_doc->m_pfHorz[1], first1);
    EXPECT_EQ(m_doc->m_pfTimes[0], 0.0f);
    EXPECT_EQ(m_doc->m_pfTimes[1], 1.0f);
    // The statistics are those of the points kept: the replaced first point
    // (the lowest Horizontal) is no longer the minimum.
    EXPECT_EQ(m_doc->m_fHorzMin, std::min(m_doc->m_pfHorz[0], m_doc->m_pfHorz[1]));
    EXPECT_EQ(m_doc->m_fHorzMax, std::max(m_doc->m_pfHorz[0], m_doc->m_pfHorz[1]));
    EXPECT_GT(m_doc->m_fHorzMin, first0);
    // The journal has the point taken again in place of the first, both
    // points with the mark of a point taken before it settled (each a record
    // of its own after the point's).
    std::size_t records = 0;
    const auto journalled = Journalled(&records);
    EXPECT_EQ(records, 5u);
    ExpectJournalIsDocument();
    ASSERT_EQ(journalled.size(), 2u);
    EXPECT_TRUE(journalled[0].unsettled);
    EXPECT_TRUE(journalled[1].unsettled);
}

// Enter is "データ取得" whatever button was clicked last: a button clicked
// with the mouse keeps the focus, and one that disables itself hands it on,
// yet Enter must never take a point at once or step back unasked.
TEST_F(MeasureExTest, EnterStillArmsTheCaptureAfterTheOtherButtonsWereClicked) {
    Carriage carriage("300,300,600000");
    ASSERT_TRUE(carriage.Started());
    Options({});
    // As a mouse click does it: the button takes the focus, then acts.
    const auto click = [&](int id) {
        CWnd* w = ExDlg().GetDlgItem(id);
        ASSERT_TRUE(w && w->GetSafeHwnd());
        w->GetSafeHwnd()->setFocus(Qt::MouseFocusReason);
        ExDlg().PressButton(id);
    };
    const auto enter = [&] { ExDlg().SendKey(Qt::Key_Return); };
    Steps steps;
    steps.Then([&] { return !ExDlg().GetDlgItemText(IDC_EX_HORIZONTAL).empty(); },
               [&] {
                   click(IDC_EX_TAKE_NOW);
                   ASSERT_EQ(ExDlg().NextPoint(), 1);
                   enter();
                   EXPECT_TRUE(ExDlg().IsArmed()) << "Enter took the point at once";
                   EXPECT_EQ(ExDlg().NextPoint(), 1);
                   // 待機中止 disables itself as it acts.
                   click(IDC_EX_ABANDON);
                   ASSERT_FALSE(ExDlg().IsArmed());
                   enter();
                   EXPECT_TRUE(ExDlg().IsArmed());
                   EXPECT_EQ(ExDlg().NextPoint(), 1) << "Enter stepped back";
                   // Back to point 0, where the button disables itself.
                   click(IDC_EX_RETAKE);
                   ASSERT_EQ(ExDlg().NextPoint(), 0);
                   enter();
                   EXPECT_TRUE(ExDlg().IsArmed());
                   EXPECT_EQ(ExDlg().NextPoint(), 0);
                   ExDlg().PressButton(IDCANCEL);
               });
    ASSERT_NE(Run(2, steps), nullptr);
}

TEST_F(MeasureExTest, AReadingGoesIntoOnePointOnly) {
    // Reply n carries n in Horizontal (hundredths), so a point's mean tells
    // which replies went into it.
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    ScopedEnv com1("LVM5_COM1", pty.SlavePath());
    capture_test::ReplyInstrument instrument(
        pty, [](std::size_t n) { return Reply(static_cast<long>(n), 0, 0, 0); });
    Options({.windowUm = 1000});
    // The first and the last reading of a point, from its mean and count.
    const auto first = [](const lvm5::CaptureResult& r) {
        return r.mean[0] - 0.005 * (r.count - 1);
    };
    const auto last = [](const lvm5::CaptureResult& r) {
        return r.mean[0] + 0.005 * (r.count - 1);
    };
    lvm5::CaptureResult point0;
    Steps steps;
    steps
        .Then([&] { return !ExDlg().GetDlgItemText(IDC_EX_HORIZONTAL).empty(); },
              [&] { ExDlg().PressButton(IDOK); })
        .Then([&] { return ExDlg().NextPoint() == 1; },
              [&] {
                  ASSERT_TRUE(ExDlg().LastResult());
                  point0 = *ExDlg().LastResult();
                  // Nothing has come since point 0 was stored: nothing to take.
                  ExDlg().PressButton(IDC_EX_TAKE_NOW);
                  EXPECT_EQ(ExDlg().NextPoint(), 1);
                  EXPECT_EQ(Status(), lvm5::NoReadingYetText(1));
              })
        .Then(After(400), [&] {
            ExDlg().PressButton(IDC_EX_TAKE_NOW);
            ASSERT_EQ(ExDlg().NextPoint(), 2);
            ASSERT_TRUE(ExDlg().LastResult());
            const lvm5::CaptureResult point1 = *ExDlg().LastResult();
            EXPECT_GT(first(point1), last(point0) + 0.005)
                << point0.count << " " << point0.mean[0] << " / " << point1.count << " "
                << point1.mean[0];
            // Stepping back: the readings taken for point 1 are not point 1's again.
            ExDlg().PressButton(IDC_EX_RETAKE);
            ExDlg().PressButton(IDC_EX_TAKE_NOW);
            EXPECT_EQ(ExDlg().NextPoint(), 1);
            EXPECT_EQ(Status(), lvm5::NoReadingYetText(1));
            ExDlg().PressButton(IDCANCEL);
        });
    ASSERT_NE(Run(2, steps), nullptr);
    EXPECT_EQ(m_doc->m_nDataCount, 2);
}

TEST_F(MeasureExTest, AnUnpluggedAdapterIsSaidAndTheRunGoesOnWhenItIsBack) {
    TempDir dir;
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--link", dir.File("com1")}));
    ScopedEnv com1("LVM5_COM1", dir.File("com1"));
    Options({.windowUm = 1000});  // the simulator's guideway drifts from reply to reply
    std::string failure;
    Steps steps;
    steps
        .Then([&] { return !ExDlg().GetDlgItemText(IDC_EX_HORIZONTAL).empty(); },
              [&] {
                  sim.Kill();
                  ExDlg().PressButton(IDOK);
              })
        .Then([&] { return ExDlg().GetDlgItemText(IDC_EX_HORIZONTAL).empty(); },
              [&] {
                  failure = Status();
                  EXPECT_TRUE(ExDlg().IsArmed());
                  EXPECT_EQ(ExDlg().NextPoint(), 0);
              })
        .Then(After(1500),
              [&] {
                  // Still waiting, nothing taken from the silence.
                  EXPECT_EQ(ExDlg().NextPoint(), 0);
                  // The loss first, then why reopening fails; both name the device.
                  EXPECT_NE(Status().find(dir.File("com1")), std::string::npos) << Status();
                  ASSERT_TRUE(sim.Restart());
              })
        .Then([&] { return ExDlg().NextPoint() == 1; },
              [&] {
                  ASSERT_TRUE(ExDlg().LastResult());
                  EXPECT_GE(ExDlg().LastResult()->count, 3);
                  ExDlg().PressButton(IDCANCEL);
              });
    ASSERT_NE(Run(2, steps), nullptr);
    EXPECT_NE(failure.find(dir.File("com1")), std::string::npos) << failure;
    EXPECT_EQ(m_doc->m_nDataCount, 1);
}

TEST_F(MeasureExTest, ASilentInstrumentIsSaidAndNothingIsTaken) {
    TempDir dir;
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--silent", "--link", dir.File("com1")}));
    ScopedEnv com1("LVM5_COM1", dir.File("com1"));
    Options({});
    Steps steps;
    steps.Then([&] { ExDlg().PressButton(IDOK); })
        .Then([&] { return Status() == lvm5::NoReplyText(0); },
              [&] {
                  ExDlg().PressButton(IDC_EX_TAKE_NOW);
                  EXPECT_EQ(ExDlg().NextPoint(), 0);
                  EXPECT_EQ(Status(), lvm5::NoReadingYetText(0));
                  EXPECT_EQ(ExDlg().GetDlgItemText(IDC_EX_HORIZONTAL), "");
                  ExDlg().PressButton(IDCANCEL);
              });
    ASSERT_NE(Run(2, steps), nullptr);
    EXPECT_EQ(m_doc->m_nDataCount, 0);
}

TEST_F(MeasureExTest, WithTheOptionOffTheOriginalDialogMeasuresAsBefore) {
    measure_test::ScriptedSim sim;
    ASSERT_TRUE(sim.Start());
    lvm5::CaptureOptions off;
    off.bExtended = false;
    off.dwellMs = 3000;  // other options stored, the switch off
    ASSERT_TRUE(lvm5::SaveCaptureOptions(off));
    g_nDivisionCount = 2;
    int original = 0, extended = 0;
    CDialog::SetTestHook([&](CDialog& dlg) {
        if (dynamic_cast<CMeasureExDlg*>(&dlg)) {
            ++extended;
            dlg.PressButton(IDCANCEL);
        } else if (dynamic_cast<CMeasureDlg*>(&dlg)) {
            ++original;
            for (int k = 0; k < 3; ++k) {
                dlg.PressButton(IDOK);
                if (k < 2) {
                    ASSERT_TRUE(sim.Pace());
                }
            }
        }
    });
    m_frame->OnCmdMsg(ID_MEASURE_START, nullptr);
    EXPECT_EQ(original, 1);
    EXPECT_EQ(extended, 0);
    ASSERT_EQ(m_doc->m_nDataCount, 3);
    for (int k = 0; k < 3; ++k) {
        const measure_test::Raw raw = measure_test::ScriptPoint(k);
        EXPECT_EQ(m_doc->m_pfHorz[k], measure_test::Scaled(raw[0])) << k;
        EXPECT_EQ(m_doc->m_pfVert[k], measure_test::Scaled(raw[1])) << k;
        EXPECT_EQ(m_doc->m_pfYaw[k], measure_test::Scaled(raw[2])) << k;
        EXPECT_EQ(m_doc->m_pfPitch[k], measure_test::Scaled(raw[3])) << k;
        EXPECT_EQ(m_doc->m_pfTimes[k], static_cast<float>(k));
    }
    // And the journal holds those points, one record each, as before.
    std::size_t records = 0;
    Journalled(&records);
    EXPECT_EQ(records, 3u);
    ExpectJournalIsDocument();
}

}  // namespace
