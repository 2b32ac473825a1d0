/*
 * Drives the measuring dialog through whole runs over a serial line whose other end is either the
 * lv5sim simulator or a thread on a pseudo-terminal. The fixture is itself the dialog's point
 * target: Prepare sets the division count and fills the arrays with a marker, Run opens the
 * dialog, and each successful press of OK stores one point through StorePoint. A press sends two
 * requests and uses the first answer, so the second answer is still to come when the press
 * returns. Tests therefore wait between presses until it is on the line, which keeps the order of
 * readings fixed.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <ostream>

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QWindow>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Conditions.h"
#include "Format.h"
#include "GuiPrompts.h"
#include "Lv5Sim.h"
#include "MeasureDlg.h"
#include "MeasureRules.h"
#include "Pty.h"
#include "Reading.h"
#include "Rs232c.h"
#include "ScriptedPrompts.h"
#include "ScriptedSim.h"
#include "TemplateTable.h"
#include "TestEnv.h"

using lvm5::test::PtyPair;
using lvm5::test::ScopedEnv;
using lvm5::test::TempDir;

namespace {

using measure_test::Raw;
using measure_test::ScriptedSim;
using measure_test::ScriptPoint;

// Marks slots that no point was stored in. The Times array holds point numbers, which are never
// negative, so a stored point can't look like the marker there.
constexpr float kUntouched = -7777.0f;

// The test's own instrument on a pseudo-terminal: answers request n (counted
// from 0) after delays[n] milliseconds, in order, or never when it is negative.
// Request n reads {100n+1, 100n+2, 100n+3, 100n+4}, unless replies[n] holds
// other bytes to send in its place.
class FakeInstrument {
  public:
    // The thread starts here and keeps using the pair, so the pair must outlive this object. Both
    // lists may be shorter than the number of requests; the rest get the default delay and the
    // standard reading.
    FakeInstrument(PtyPair& pty, std::vector<int> delays, std::vector<std::string> replies = {})
        : m_pty(pty),
          m_delays(std::move(delays)),
          m_replies(std::move(replies)),
          m_thread([this] { Loop(); }) {}
    // The loop looks at the flag at least every 5 ms or so, since its poll waits no longer.
    // Without the join the thread would still use members being destroyed.
    ~FakeInstrument() {
        m_stop = true;
        m_thread.join();
    }
    // Request 4 reads {401, 402, 403, 404}, so a wrong value in a failed check names the request
    // it came from.
    static Raw Reading(int n) { return {100L * n + 1, 100L * n + 2, 100L * n + 3, 100L * n + 4}; }
    // Waits until `count` replies were sent.
    bool WaitAnswered(int count) {
        // At most 500 waits of 10 ms, about five seconds, so a missing reply fails the test and
        // does not hang it.
        for (int i = 0; i < 500 && m_answered < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_answered >= count;
    }

  private:
    // One thread reads requests, gives each a due time and sends what has fallen due, so a slow
    // reply never keeps the next request from being read.
    void Loop() {
        using Clock = std::chrono::steady_clock;
        // Keeps the bytes of an unfinished request until the next read brings the rest.
        std::string in;
        std::vector<std::pair<Clock::time_point, int>> due;
        int requests = 0;
        Clock::time_point last = Clock::now();
        while (!m_stop) {
            pollfd p{m_pty.Master(), POLLIN, 0};
            // The short wait also sets how exactly due times are met: a reply may go out a few
            // milliseconds late.
            if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
                char buf[64];
                const ssize_t n = ::read(m_pty.Master(), buf, sizeof buf);
                if (n > 0)
                    in.append(buf, static_cast<std::size_t>(n));
            }
            // Takes every complete request out of the buffer, since one read may bring several.
            // Whatever stands before the "D" goes with it.
            for (std::size_t pos; (pos = in.find("D\r\n")) != std::string::npos;) {
                in.erase(0, pos + 3);
                const int n = requests++;
                const int delay = n < static_cast<int>(m_delays.size()) ? m_delays[n] : 32;
                // The request has already used up its number, so those after it keep their own
                // delays and replies.
                if (delay < 0)
                    continue;
                // Due times never go backwards, so replies leave in the order of the requests.
                // With delays of 400 and then 32 ms, the second waits for the first and both fall
                // due together.
                last = std::max(last, Clock::now() + std::chrono::milliseconds(delay));
                due.emplace_back(last, n);
            }
            while (!due.empty() && due.front().first <= Clock::now()) {
                const int n = due.front().second;
                const Raw r = Reading(n);
                // Each field is a sign and six digits, so a reply is 1 + 4 * 7 + 2 = 31 bytes.
                // Request 0 sends D+000001+000002+000003+000004 and the line end. The tests wait
                // for this length on the line.
                std::string reply =
                    lvm5::FormatC("D%+07ld%+07ld%+07ld%+07ld\r\n", r[0], r[1], r[2], r[3]);
                // An empty entry keeps the standard reply, so a test can replace a single answer
                // by its position.
                if (n < static_cast<int>(m_replies.size()) && !m_replies[n].empty())
                    reply = m_replies[n];
                // Counted only after the write, so WaitAnswered speaks of bytes already handed to
                // the terminal.
                if (::write(m_pty.Master(), reply.data(), reply.size()) > 0)
                    ++m_answered;
                due.erase(due.begin());
            }
        }
    }

    PtyPair& m_pty;
    std::vector<int> m_delays;
    std::vector<std::string> m_replies;
    // The flag and the counter are shared by the test's thread and the loop, hence atomic.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    // Declared last because Loop starts as soon as this member is built and uses the ones above.
    std::thread m_thread;
};

// The dialog's points go to the fixture's plain arrays, as a run keeps them:
// the readings and the point's number in Times.
class MeasureDlgTest : public ::testing::Test, public lvm5::IPointTarget {
  public:
    // Divisions are the gaps between points: 2 divisions have the 3 points 0, 1 and 2.
    int PointCount() const override { return static_cast<int>(g_nDivisionCount) + 1; }
    // The values come as horizontal, vertical, yawing and pitching. An index beyond the arrays
    // makes at() throw, so a stray point can't write past the end unnoticed.
    bool StorePoint(int index, const lvm5::PointValues& v, bool) override {
        const auto i = static_cast<std::size_t>(index);
        m_horz.at(i) = v[0];
        m_vert.at(i) = v[1];
        m_yaw.at(i) = v[2];
        m_pitch.at(i) = v[3];
        m_times.at(i) = static_cast<float>(index);
        return true;
    }
    lvm5::PointValues StoredPoint(int index) const override {
        const auto i = static_cast<std::size_t>(index);
        return {m_horz.at(i), m_vert.at(i), m_yaw.at(i), m_pitch.at(i)};
    }

  protected:
    void SetUp() override {
        m_prompts.m_onBox = [](const CScriptedPrompts::Box&) { return IDOK; };
    }
    void TearDown() override {
        CDialog::SetTestHook(nullptr);
        g_nDivisionCount = 0;
    }

    // Fresh arrays as the document prepares them, the dialog pointed at them.
    void Prepare(int divisions) {
        g_nDivisionCount = static_cast<std::uint16_t>(divisions);
        // Ten slots more than divisions: Prepare(2) gives 12, of which points use 0 to 2, and
        // slots 3 to 11 show whether anything was stored too far.
        for (auto* a : {&m_horz, &m_vert, &m_yaw, &m_pitch, &m_times})
            a->assign(static_cast<std::size_t>(divisions) + 10, kUntouched);
        m_dlg.m_pTarget = this;
        // The dialog object lives through several runs in some tests, and the index still holds
        // the last run's count.
        m_dlg.m_nPointIndex = 0;
    }

    int Run(const std::function<void(CMeasureDlg&)>& hook) {
        // As the lambda refers to the parameter of Run, the hook is taken out again before Run
        // returns.
        CDialog::SetTestHook([&](CDialog&) { hook(m_dlg); });
        const int result = m_dlg.DoModal();
        CDialog::SetTestHook(nullptr);
        return result;
    }

    // Can still be read in the hook after the last point has ended the run; the full-run test
    // relies on that.
    std::string Status() const { return m_dlg.GetDlgItemText(IDC_MEASURE_STATUS); }
    std::array<std::string, 4> Shown() const {
        return {m_dlg.GetDlgItemText(IDC_HORIZONTAL), m_dlg.GetDlgItemText(IDC_VERTICAL),
                m_dlg.GetDlgItemText(IDC_YAWING), m_dlg.GetDlgItemText(IDC_PITCHING)};
    }
    // The window may already be gone, so its pointer is tested before its visibility.
    static bool Open(const CMeasureDlg& dlg) {
        return dlg.GetDialogWindow() && dlg.GetDialogWindow()->isVisible();
    }

    // Point k holds the raw readings times the float 0.01, and its number.
    void ExpectPoint(int k, const Raw& raw) {
        const std::size_t i = static_cast<std::size_t>(k);
        const float* arrays[] = {m_horz.data(), m_vert.data(), m_yaw.data(), m_pitch.data()};
        // Compared for exact equality, so the expected value has to go through the same float
        // scaling as the stored one.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(arrays[c][i], measure_test::Scaled(raw[c]))
                << "point " << k << " channel " << c;
        EXPECT_EQ(m_times[i], static_cast<float>(k));
    }
    void ExpectUntouchedFrom(int k) {
        for (std::size_t i = static_cast<std::size_t>(k); i < m_horz.size(); ++i) {
            EXPECT_EQ(m_horz[i], kUntouched) << i;
            EXPECT_EQ(m_times[i], kUntouched) << i;
        }
    }

    // Declared before the dialog, so the dialog is destroyed while the simulator object still
    // exists.
    ScriptedSim m_sim;
    CScriptedPrompts m_prompts;
    CMeasureDlg m_dlg;
    std::vector<float> m_horz, m_vert, m_yaw, m_pitch, m_times;
};

TEST_F(MeasureDlgTest, TemplateGeometryAndTexts) {
    const DialogTemplate& t = CMeasureDlg::Template();
    EXPECT_EQ(t.caption, "LV-5 Measure");
    EXPECT_EQ(t.fontFace, "ＭＳ Ｐゴシック");
    EXPECT_EQ(t.pointSize, 16);
    EXPECT_EQ(t.cx, 228);
    EXPECT_EQ(t.cy, 99);
    using K = DlgCtl;
    // The value fields and the status line start empty and carry ids, as the code fills them; the
    // fixed labels and units have id -1.
    measure_test::ExpectTemplateRows(
        t,
        {
            {K::DefPushButton, IDOK, "データ取得", 45, 79, 50, 14, WS_TABSTOP},
            {K::PushButton, IDCANCEL, "中\u3000断", 130, 79, 50, 14, WS_TABSTOP},
            {K::StaticCenter, -1, "Horizontal", 14, 15, 40, 10, 0},
            {K::StaticCenter, -1, "Vertical", 124, 15, 31, 10, 0},
            {K::StaticCenter, -1, "Yawing", 24, 37, 25, 10, 0},
            {K::StaticCenter, -1, "Pitching", 124, 37, 31, 10, 0},
            {K::StaticCenter, IDC_MEASURE_STATUS, "", 5, 57, 219, 10, SS_SUNKEN | SS_PATHELLIPSIS},
            {K::StaticLeft, IDC_HORIZONTAL, "", 60, 15, 36, 10, SS_SUNKEN},
            {K::StaticLeft, IDC_VERTICAL, "", 155, 15, 36, 10, SS_SUNKEN},
            {K::StaticLeft, IDC_YAWING, "", 60, 37, 36, 10, SS_SUNKEN},
            {K::StaticLeft, IDC_PITCHING, "", 155, 37, 36, 10, SS_SUNKEN},
            {K::StaticLeft, -1, "um", 100, 15, 15, 10, 0},
            {K::StaticLeft, -1, "um", 195, 15, 15, 10, 0},
            {K::StaticLeft, -1, "sec", 195, 37, 20, 10, 0},
            {K::StaticLeft, -1, "sec", 100, 37, 20, 10, 0},
        });
}

TEST_F(MeasureDlgTest, EachRunBuildsItsWindowAfresh) {
    ASSERT_TRUE(m_sim.Start());
    Prepare(5);
    QPointer<QDialog> first;
    Run([&](CMeasureDlg& dlg) {
        measure_test::ExpectWindowFollowsTemplate(dlg);
        first = dlg.GetDialogWindow();
        // The focus starts on the default button, so Enter acquires.
        EXPECT_EQ(dlg.GetDialogWindow()->focusWidget(), dlg.GetDlgItem(IDOK)->GetWidget());
        // Stores a point and so fills the fields. The second run must then open with empty fields,
        // on the same dialog object.
        dlg.PressButton(IDOK);
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_TRUE(first.isNull()) << "the window outlived its run";
    // A simulator started anew gives the second run a line without leftovers from the first.
    m_sim.Stop();

    ASSERT_TRUE(m_sim.Start());
    Prepare(5);
    std::string opening;
    std::array<std::string, 4> shown;
    Run([&](CMeasureDlg& dlg) {
        measure_test::ExpectWindowFollowsTemplate(dlg);
        opening = Status();
        shown = Shown();
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_EQ(opening, lvm5::kMeasureOpeningPrompt);
    EXPECT_EQ(shown, (std::array<std::string, 4>{}));
}

TEST_F(MeasureDlgTest, MeasuringTextIsPaintedBeforeThePause) {
    ASSERT_TRUE(m_sim.Start());
    Prepare(5);
    // What the status line paints during the presses: each press must show
    // its point's measuring text before it blocks in the pause.
    struct PaintLog : QObject {
        std::vector<std::string> painted;
        // Runs before the label handles the paint, so the text read here is the one about to be
        // drawn. Returning false lets the paint go on. The cast holds because the filter is
        // installed on the status label alone.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                painted.push_back(static_cast<QLabel*>(o)->text().toStdString());
            return false;
        }
    } log;
    Run([&](CMeasureDlg& dlg) {
        QWidget* status = dlg.GetDlgItem(IDC_MEASURE_STATUS)->GetWidget();
        // Painting needs the window on screen, as it is by the time a person presses.
        for (int n = 0; n < 500 && !dlg.GetDialogWindow()->windowHandle()->isExposed(); ++n)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Without an exposed window no paint would arrive, and the log would stay empty for the
        // wrong reason.
        ASSERT_TRUE(dlg.GetDialogWindow()->windowHandle()->isExposed());
        // Lets paints still waiting from the opening go by before the filter is installed.
        QCoreApplication::processEvents();
        for (int k = 0; k < 2; ++k) {
            // Installed for the press only, so paints during the wait between presses are not
            // logged.
            status->installEventFilter(&log);
            dlg.PressButton(IDOK);
            status->removeEventFilter(&log);
            ASSERT_TRUE(m_sim.Pace());
        }
        dlg.PressButton(IDCANCEL);
    });
    // Exactly one paint per press: the finished text is set within the press too, but it is not
    // painted before the press returns.
    EXPECT_EQ(log.painted,
              (std::vector<std::string>{lvm5::MeasuringPointText(0), lvm5::MeasuringPointText(1)}));
    EXPECT_EQ(m_dlg.m_nPointIndex, 2);
}

TEST_F(MeasureDlgTest, FullRunOfTwoDivisionsTakesThreePoints) {
    ASSERT_TRUE(m_sim.Start());
    Prepare(2);
    std::string opening;
    std::array<std::string, 4> emptyAtStart, shownFirst;
    std::vector<std::string> statuses;
    // Starts as true, so the check fails if the hook leaves before it reaches the last press.
    bool openAfterLast = true;
    const int result = Run([&](CMeasureDlg& dlg) {
        opening = Status();
        emptyAtStart = Shown();
        for (int k = 0; k < 3; ++k) {
            dlg.PressButton(IDOK);
            statuses.push_back(Status());
            if (k == 0)
                shownFirst = Shown();
            // After the last point the run is over and there is no further press to wait for.
            if (k < 2) {
                ASSERT_TRUE(m_sim.Pace());
            }
        }
        openAfterLast = Open(dlg);
        // Input that arrives after the last point acquires nothing.
        dlg.PressButton(IDOK);
        dlg.SendKey(Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(openAfterLast);
    EXPECT_EQ(opening, "データ取得ボタンで開始点のデータを読み込みます。");
    EXPECT_EQ(emptyAtStart, (std::array<std::string, 4>{}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"測定点　  0　点目の測定終了です。",
                                                  "測定点　  1　点目の測定終了です。",
                                                  "測定点　  2　点目の測定終了です。"}));
    // Raw 123456 is 1234.5599365234375 (one float rounding); -1234 shows -12.34.
    EXPECT_EQ(shownFirst, (std::array<std::string, 4>{"1234.56", "-12.34", " 12.34", "  0.00"}));
    EXPECT_EQ(static_cast<double>(m_horz[0]), 1234.5599365234375);
    EXPECT_EQ(m_dlg.m_nPointIndex, 3);
    for (int k = 0; k < 3; ++k)
        ExpectPoint(k, ScriptPoint(k));
    // Had the late press or Enter acquired anything, slot 3 would hold it.
    ExpectUntouchedFrom(3);
}

TEST_F(MeasureDlgTest, InputQueuedBehindTheLastPointAcquiresNothing) {
    ASSERT_TRUE(m_sim.Start());
    Prepare(1);
    const int result = Run([&](CMeasureDlg& dlg) {
        dlg.PressButton(IDOK);
        ASSERT_TRUE(m_sim.Pace());
        // Three Enter presses wait in the queue: the first takes the last
        // point and ends the run, the others arrive at an ended dialog.
        QWidget* focus = dlg.GetDialogWindow()->focusWidget();
        // The events below need a receiver, and without one the run would never end on its own.
        ASSERT_NE(focus, nullptr);
        // postEvent only queues, so the presses are handled by the dialog's own loop after this
        // hook has returned. The queue takes over the events and deletes them.
        for (int k = 0; k < 3; ++k)
            QCoreApplication::postEvent(
                focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
    });
    EXPECT_EQ(result, IDOK);
    // One division has two points, so the index stops at 2 although three presses were queued.
    EXPECT_EQ(m_dlg.m_nPointIndex, 2);
    ExpectPoint(1, ScriptPoint(1));
    ExpectUntouchedFrom(2);
}

TEST_F(MeasureDlgTest, FullRunOfFiveDivisionsByEnter) {
    ASSERT_TRUE(m_sim.Start());
    Prepare(5);
    const int result = Run([&](CMeasureDlg& dlg) {
        // Five divisions give six points, and a wait is needed only between presses, five times.
        for (int k = 0; k < 6; ++k) {
            dlg.SendKey(Qt::Key_Return);  // the focus is on the default button
            if (k < 5) {
                ASSERT_TRUE(m_sim.Pace());
            }
        }
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_dlg.m_nPointIndex, 6);
    for (int k = 0; k < 6; ++k)
        ExpectPoint(k, ScriptPoint(k));
    ExpectUntouchedFrom(6);
}

TEST_F(MeasureDlgTest, StrayBytesAfterRepliesShiftNoPoint) {
    // Garbage after each reply stays on the line past a press; the next
    // press must still read whole replies from their first byte.
    ASSERT_TRUE(m_sim.Start({"--noise", "--seed", "3"}));
    Prepare(3);
    const int result = Run([&](CMeasureDlg& dlg) {
        for (int k = 0; k < 4; ++k) {
            dlg.PressButton(IDOK);
            if (k < 3) {
                ASSERT_TRUE(m_sim.Pace());
            }
        }
    });
    EXPECT_EQ(result, IDOK);
    for (int k = 0; k < 4; ++k)
        ExpectPoint(k, ScriptPoint(k));
}

TEST_F(MeasureDlgTest, AbortKeepsThePointsSoFarAndTheNextRunStartsAfresh) {
    struct Abort {
        int presses;
        std::function<void(CMeasureDlg&)> end;
    };
    // The number of presses goes 0, 2, 1, so an index or field carried over from a longer run
    // would show in the shorter one after it.
    const Abort aborts[] = {
        {0, [](CMeasureDlg& dlg) { dlg.PressButton(IDCANCEL); }},
        {2, [](CMeasureDlg& dlg) { dlg.SendKey(Qt::Key_Escape); }},
        {1, [](CMeasureDlg& dlg) { dlg.Close(); }},
    };
    // One dialog object for all runs, each run on an instrument started anew.
    for (const Abort& a : aborts) {
        ASSERT_TRUE(m_sim.Start());
        Prepare(5);
        std::string opening;
        std::array<std::string, 4> shownAtStart;
        const int result = Run([&](CMeasureDlg& dlg) {
            opening = Status();
            shownAtStart = Shown();
            for (int k = 0; k < a.presses; ++k) {
                dlg.PressButton(IDOK);
                ASSERT_TRUE(m_sim.Pace());
            }
            a.end(dlg);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(opening, lvm5::kMeasureOpeningPrompt);
        EXPECT_EQ(shownAtStart, (std::array<std::string, 4>{}));
        // The index counts the stored points and keeps its value after the abort.
        EXPECT_EQ(m_dlg.m_nPointIndex, a.presses);
        // The port must be given back, or the next run in the loop could find it still held.
        EXPECT_FALSE(m_dlg.m_link.IsOpen());
        for (int k = 0; k < a.presses; ++k)
            ExpectPoint(k, ScriptPoint(k));
        ExpectUntouchedFrom(a.presses);
        m_sim.Stop();
    }
}

struct NoReplyCase {
    const char* name;
    int lateDelayMs;  // the two requests of the second press: answered late, or never
};
void PrintTo(const NoReplyCase& c, std::ostream* os) {
    *os << c.name << " (second press answered ";
    if (c.lateDelayMs < 0)
        *os << "never)";
    else
        *os << "after " << c.lateDelayMs << " ms)";
}

class MeasureNoReply : public MeasureDlgTest, public ::testing::WithParamInterface<NoReplyCase> {};

TEST_P(MeasureNoReply, StoresNothingAndALaterPressStoresThePoint) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // Points the dialog's port at the terminal's slave side for the length of this test, so the
    // simulator of the fixture isn't used.
    ScopedEnv com1("LVM5_COM1", pty.SlavePath());
    const int late = GetParam().lateDelayMs;
    // Requests 0 and 1 belong to the first press, 2 and 3 to the second. Later requests are beyond
    // the list and get the default 32 ms.
    FakeInstrument instrument(pty, {32, 32, late, late});
    Prepare(2);
    std::string failed;
    std::array<std::string, 4> shownAfterFailure;
    const int result = Run([&](CMeasureDlg& dlg) {
        dlg.PressButton(IDOK);  // point 0: request 0's answer
        // 31 bytes are one whole reply, here the answer to request 1 that the first press left
        // behind.
        ASSERT_TRUE(lvm5::test::WaitQueued(pty.Slave(), 31, 5000));
        dlg.PressButton(IDOK);  // requests 2 and 3 unanswered within the pause
        failed = Status();
        shownAfterFailure = Shown();
        EXPECT_EQ(dlg.m_nPointIndex, 1);
        // Late answers, if any, are on the line before the next press.
        ASSERT_TRUE(instrument.WaitAnswered(late < 0 ? 2 : 4));
        if (late >= 0) {
            // The two late replies of 31 bytes each now lie on the line. The next press must drop
            // them, or point 1 would get reading 2 and not reading 4.
            ASSERT_TRUE(lvm5::test::WaitQueued(pty.Slave(), 62, 5000));
        }
        dlg.PressButton(IDOK);  // point 1: request 4's answer
        ASSERT_TRUE(lvm5::test::WaitQueued(pty.Slave(), 31, 5000));
        dlg.PressButton(IDOK);  // point 2: request 6's answer
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(failed, lvm5::NoReplyText(1));
    // Looks for the words themselves, as the check above only compares with the function that
    // makes the text.
    EXPECT_NE(failed.find("応答がありません"), std::string::npos);
    // The fields still show point 0, the last stored one.
    EXPECT_EQ(shownAfterFailure[3], lvm5::FormatReading(4 * 0.01f));
    ExpectPoint(0, FakeInstrument::Reading(0));
    ExpectPoint(1, FakeInstrument::Reading(4));
    // Reading 5 answered the second request of the press before, so point 2 comes from request 6.
    ExpectPoint(2, FakeInstrument::Reading(6));
    ExpectUntouchedFrom(3);
}

// At 400 ms the answers come after the press has given up, so both cases show the same message and
// differ only in what is on the line later.
INSTANTIATE_TEST_SUITE_P(Table, MeasureNoReply,
                         ::testing::Values(NoReplyCase{"Silent", -1},
                                           NoReplyCase{"SlowerThanThePause", 400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeasureDlgTest, GarbledReplyStoresNothingAndTheNextPressStoresThePoint) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    ScopedEnv com1("LVM5_COM1", pty.SlavePath());
    // Request 2 (the second press's first) is answered with a parity NUL in
    // its first field, as the driver delivers a parity error.
    std::string garbled = "D+123454-000567+000089-000012\r\n";
    // Index 4 is the third digit of the first field. The length stays 31 bytes, and the reply is
    // sent by its size, so the NUL does not cut it short.
    garbled[4] = '\0';
    // The empty entries leave requests 0 and 1 with their standard replies; the third entry is
    // request 2. No delays are given, so each takes 32 ms.
    FakeInstrument instrument(pty, {}, {"", "", garbled});
    Prepare(2);
    std::string failed;
    const int result = Run([&](CMeasureDlg& dlg) {
        dlg.PressButton(IDOK);  // point 0: request 0's answer
        ASSERT_TRUE(lvm5::test::WaitQueued(pty.Slave(), 31, 5000));
        dlg.PressButton(IDOK);  // reads the garbled answer to request 2
        failed = Status();
        // A reply that can't be read counts as no point: the index stays and the next press tries
        // point 1 again.
        EXPECT_EQ(dlg.m_nPointIndex, 1);
        // The failed press had sent request 3 as well, and its good answer must be on the line
        // before the next press.
        ASSERT_TRUE(lvm5::test::WaitQueued(pty.Slave(), 31, 5000));
        dlg.PressButton(IDOK);  // point 1: request 4's answer
        ASSERT_TRUE(lvm5::test::WaitQueued(pty.Slave(), 31, 5000));
        dlg.PressButton(IDOK);  // point 2: request 6's answer
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(failed, lvm5::UnreadableReplyText(1));
    EXPECT_EQ(failed, "測定点　  1　点目：測定器の応答を読み取れません。");
    ExpectPoint(0, FakeInstrument::Reading(0));
    ExpectPoint(1, FakeInstrument::Reading(4));
    ExpectPoint(2, FakeInstrument::Reading(6));
    ExpectUntouchedFrom(3);
}

TEST_F(MeasureDlgTest, StrayXoffFromTheInstrumentStopsNoPress) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // The line opens with output flow control on, as a Linux tty does.
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &t), 0);
    // With IXON set, a received XOFF byte halts the tty's output until an XON comes, so requests
    // would stay stuck unless the dialog changes the setting or undoes the halt.
    t.c_iflag |= IXON;
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &t), 0);
    ScopedEnv com1("LVM5_COM1", pty.SlavePath());
    FakeInstrument instrument(pty, {});
    Prepare(2);
    std::vector<std::chrono::steady_clock::duration> took;
    const int result = Run([&](CMeasureDlg& dlg) {
        for (int k = 0; k < 3; ++k) {
            // Written to the master side, so it arrives at the dialog's side as if the instrument
            // had sent it.
            ASSERT_EQ(::write(pty.Master(), "\x13", 1), 1);  // XOFF before each press
            const auto start = std::chrono::steady_clock::now();
            dlg.PressButton(IDOK);
            took.push_back(std::chrono::steady_clock::now() - start);
            if (k < 2) {
                ASSERT_TRUE(lvm5::test::WaitQueued(pty.Slave(), 31, 5000));
            }
        }
    });
    EXPECT_EQ(result, IDOK);
    // Two requests a press: points 0, 1 and 2 come from requests 0, 2 and 4.
    for (int k = 0; k < 3; ++k)
        ExpectPoint(k, FakeInstrument::Reading(2 * k));
    // The pause and a little: nowhere near the 20 s write limit.
    for (const auto& d : took)
        EXPECT_LT(d, std::chrono::seconds(5));
}

TEST_F(MeasureDlgTest, MissingPortIsShownAndNothingStored) {
    // A name in the simulator's own directory; the simulator isn't started in this test.
    const std::string absent = m_sim.Dir().File("absent");
    ScopedEnv com1("LVM5_COM1", absent);
    Prepare(2);
    std::string atOpen, afterPress;
    Run([&](CMeasureDlg& dlg) {
        atOpen = Status();
        dlg.PressButton(IDOK);
        afterPress = Status();
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_NE(atOpen.find(absent), std::string::npos) << atOpen;
    EXPECT_NE(atOpen.find("見つかりません"), std::string::npos) << atOpen;
    // The press tries the port again and reports the same trouble, so the text stays and the
    // dialog remains open.
    EXPECT_EQ(afterPress, atOpen);
    EXPECT_EQ(m_dlg.m_nPointIndex, 0);
    ExpectUntouchedFrom(0);
}

TEST_F(MeasureDlgTest, PortHeldElsewhereIsShownThenTakenOnceFree) {
    ASSERT_TRUE(m_sim.Start());
    CRs232c holder;
    // Takes the port before the dialog opens; OpenPort returns 1 when it succeeds.
    ASSERT_EQ(holder.OpenPort(m_sim.Link().c_str()), 1);
    Prepare(2);
    std::string atOpen, stillHeld, afterRelease;
    Run([&](CMeasureDlg& dlg) {
        atOpen = Status();
        dlg.PressButton(IDOK);
        stillHeld = Status();
        holder.ClosePort();
        // One press both opens the freed port and takes point 0, so the user need not leave the
        // dialog.
        dlg.PressButton(IDOK);
        afterRelease = Status();
        dlg.PressButton(IDCANCEL);
    });
    EXPECT_NE(atOpen.find("使用中"), std::string::npos) << atOpen;
    EXPECT_NE(atOpen.find(m_sim.Link()), std::string::npos) << atOpen;
    EXPECT_EQ(stillHeld, atOpen);
    EXPECT_EQ(afterRelease, lvm5::PointFinishedText(0));
    EXPECT_EQ(m_dlg.m_nPointIndex, 1);
    ExpectPoint(0, ScriptPoint(0));
    ExpectUntouchedFrom(1);
}

TEST_F(MeasureDlgTest, InstrumentVanishesAndComesBack) {
    // Four answers give two points; the request after them ends lv5sim.
    ASSERT_TRUE(m_sim.Start({"--vanish-after", "4"}));
    Prepare(3);
    std::string lost, whileGone, afterReturn;
    int indexWhileGone = -1;
    const int result = Run([&](CMeasureDlg& dlg) {
        dlg.PressButton(IDOK);
        ASSERT_TRUE(m_sim.Pace());
        dlg.PressButton(IDOK);
        ASSERT_TRUE(m_sim.Pace());
        // The two kinds of loss have their own texts: this press finds the open connection broken,
        // the next finds no port to open.
        dlg.PressButton(IDOK);  // meets the loss
        lost = Status();
        dlg.PressButton(IDOK);  // still gone
        whileGone = Status();
        // Read before the restart, to show that neither failed press moved on from point 2.
        indexWhileGone = dlg.m_nPointIndex;
        ASSERT_TRUE(m_sim.Restart());
        // Opens the returned port and takes point 2 in the same press; points 0 and 1 are kept.
        dlg.PressButton(IDOK);
        afterReturn = Status();
        ASSERT_TRUE(m_sim.Pace());
        dlg.PressButton(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_NE(lost.find("接続が切れました"), std::string::npos) << lost;
    EXPECT_NE(whileGone.find("見つかりません"), std::string::npos) << whileGone;
    EXPECT_EQ(indexWhileGone, 2);
    EXPECT_EQ(afterReturn, lvm5::PointFinishedText(2));
    // Three divisions need four points, so six presses with two failures end the run.
    EXPECT_EQ(m_dlg.m_nPointIndex, 4);
    // Every point is a reading the simulator sent: the restarted one begins
    // its script again.
    ExpectPoint(0, ScriptPoint(0));
    ExpectPoint(1, ScriptPoint(1));
    ExpectPoint(2, ScriptPoint(0));
    ExpectPoint(3, ScriptPoint(1));
    ExpectUntouchedFrom(4);
}

}  // namespace
