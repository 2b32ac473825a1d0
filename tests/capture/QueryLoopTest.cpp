// The continuous query against lv5sim and a test's own instrument on real
// pseudo-terminals.
#include "QueryLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Lv5Sim.h"
#include "Pty.h"
#include "ReplyInstrument.h"
#include "TestEnv.h"

namespace lvm5 {
namespace {

using test::Lv5Sim;
using test::PtyPair;
using test::ScopedEnv;
using test::TempDir;

// Collects the loop's events as its thread delivers them.
class Events {
  public:
    // The function keeps a pointer to this object and runs on the loop's thread, so the Events
    // must outlive the loop that holds it.
    CQueryLoop::Sink Sink() {
        return [this](const QueryEvent& e) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(e);
            m_changed.notify_all();
        };
    }
    // Waits (at most 10 s) until `pred` holds for the events so far.
    bool WaitFor(const std::function<bool(const std::vector<QueryEvent>&)>& pred) {
        // The predicate runs with the mutex held, so it must not call Copy, which would lock it
        // again. It is tested before the first wait, so events that came earlier count too; a
        // timeout gives false.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return pred(m_events); });
    }
    // Hands out a snapshot, so a test can go through it without holding up the loop's thread.
    std::vector<QueryEvent> Copy() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Takes no lock and works on the vector it is given, so it serves both inside a WaitFor
    // predicate and on a copy.
    static int Count(const std::vector<QueryEvent>& v, QueryEvent::Kind k) {
        return static_cast<int>(
            std::count_if(v.begin(), v.end(), [k](const QueryEvent& e) { return e.kind == k; }));
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex and only ever appended to, so a count once reached stays reached and a
    // wait for "at least n" cannot miss it.
    std::vector<QueryEvent> m_events;
};

using K = QueryEvent::Kind;

TEST(QueryLoopTest, OneQueryAtATimeAndEachReplyInOrder) {
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the simulator starts.
    std::ofstream(dir.File("script")) << "123456 -1234 1234 0\n1 2 3 4\n-999999 999999 500 -500\n";
    const long rows[3][4] = {{123456, -1234, 1234, 0}, {1, 2, 3, 4}, {-999999, 999999, 500, -500}};
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--script", dir.File("script"), "--link", dir.File("com1")}));
    ScopedEnv com1("LVM5_COM1", dir.File("com1"));
    Events events;
    CQueryLoop loop(events.Sink());
    loop.Start();
    // Seven readings go twice through the three script rows and begin a third round: reading 6 is
    // compared with row 6 % 3 = 0 again.
    ASSERT_TRUE(events.WaitFor([](const auto& v) { return Events::Count(v, K::Reading) >= 7; }));
    // Stopped before the copy is taken, so the events and the counters compared below no longer
    // change.
    loop.Stop();

    const std::vector<QueryEvent> v = events.Copy();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.front().kind, K::PortReady);
    int n = 0;
    std::int64_t previous = 0;
    for (const QueryEvent& e : v) {
        if (e.kind != K::Reading)
            continue;
        // Scaled as the original dialog stores them: raw times the float 0.01.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(e.values[c], static_cast<float>(rows[n % 3][c]) * 0.01f)
                << "reading " << n << " channel " << c;
        // The first reading has no predecessor; from the second on, the query times must lie at
        // least one period apart.
        if (n > 0) {
            EXPECT_GE(e.queryMs - previous, CQueryLoop::kPeriodMs) << n;
        }
        previous = e.queryMs;
        ++n;
    }
    EXPECT_EQ(Events::Count(v, K::NoReply) + Events::Count(v, K::Unreadable), 0);
    EXPECT_EQ(Events::Count(v, K::PortFailure), 0);
    // One command per query: lv5sim answered each in turn, none piled up.
    EXPECT_LE(loop.Queries(), loop.ReadingsAccepted() + 1);
}

TEST(QueryLoopTest, WhatIsNoReadingIsReportedAndNeverDelivered) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    ScopedEnv com1("LVM5_COM1", pty.SlavePath());
    const std::string good = "D+000100+000200+000300+000400\r\n";
    // Three replies are too short or missing and three have the full 31 characters but wrong
    // content, which gives the two minimum counts below. The third entry is good, so a reading
    // must also get through between bad ones.
    const std::vector<std::string> first = {
        "D+999999+999999+999999+99999",  // short
        "",                              // silent
        good,
        "D+999999+99",          // short
        std::string(31, '\0'),  // line noise
        "D+000100+00x200+000300+000400\r\n",
        "D+000100+000200+000300+0004-0\r\n",
    };
    // Query n gets entry n of the list and a good reply after its end. The lambda refers to first
    // and good, which are declared earlier and so outlive the instrument.
    capture_test::ReplyInstrument instrument(
        pty, [&](std::size_t n) { return n < first.size() ? first[n] : good; });
    Events events;
    CQueryLoop loop(events.Sink());
    loop.Start();
    // The list holds a single good reply, so the third reading can only come after all the bad
    // ones have been sent.
    ASSERT_TRUE(events.WaitFor([](const auto& v) { return Events::Count(v, K::Reading) >= 3; }));
    loop.Stop();
    const std::vector<QueryEvent> v = events.Copy();
    EXPECT_GE(Events::Count(v, K::NoReply), 3);
    EXPECT_GE(Events::Count(v, K::Unreadable), 3);
    for (const QueryEvent& e : v) {
        if (e.kind == K::Reading) {
            // Raw 100 times 0.01 is 1.0, and so on up to 400 for 4.0; no value from a bad reply
            // may show up here.
            EXPECT_EQ(e.values, (Values{1.0f, 2.0f, 3.0f, 4.0f}));
        }
    }
}

// lv5sim on a link in a temporary folder, COM1 pointing at it, and a loop
// reporting to its events.
struct SimAndLoop {
    // The link must exist and the variable must name it before the loop starts, or its first event
    // could be a port failure. On false the loop has not been started.
    bool Start() {
        if (!sim.Start({"--link", dir.File("com1")}))
            return false;
        com1.emplace("LVM5_COM1", dir.File("com1"));
        loop.Start();
        return true;
    }
    // Members are destroyed in reverse order, so the folder goes last, after the loop and the
    // simulator that use the link in it.
    TempDir dir;
    Lv5Sim sim;
    // Empty until Start, so the variable is changed only once the simulator is up.
    std::optional<ScopedEnv> com1;
    Events events;
    CQueryLoop loop{events.Sink()};  // stopped before the events go
};

TEST(QueryLoopTest, ALostPortIsReportedOnceAndReopened) {
    SimAndLoop t;
    ASSERT_TRUE(t.Start());
    Lv5Sim& sim = t.sim;
    Events& events = t.events;
    CQueryLoop& loop = t.loop;
    ASSERT_TRUE(events.WaitFor([](const auto& v) { return Events::Count(v, K::Reading) >= 2; }));
    sim.Kill();
    ASSERT_TRUE(
        events.WaitFor([](const auto& v) { return Events::Count(v, K::PortFailure) >= 1; }));
    // Counted after the failure was reported, so the two further readings awaited below must come
    // over the reopened port.
    const int readingsBefore = Events::Count(events.Copy(), K::Reading);
    ASSERT_TRUE(sim.Restart());
    ASSERT_TRUE(events.WaitFor(
        [&](const auto& v) { return Events::Count(v, K::Reading) >= readingsBefore + 2; }));
    loop.Stop();
    const std::vector<QueryEvent> v = events.Copy();
    // One for the first opening and one for the reopening after the restart.
    EXPECT_EQ(Events::Count(v, K::PortReady), 2);
    // The device gone and the link dangling may read as two failures, never more.
    EXPECT_LE(Events::Count(v, K::PortFailure), 2);
    for (const QueryEvent& e : v) {
        if (e.kind == K::PortFailure) {
            EXPECT_FALSE(e.text.empty());
        }
    }
}

TEST(QueryLoopTest, StartsOnAnAbsentPortAndStopsAtOnce) {
    ScopedEnv com1("LVM5_COM1", "/nonexistent/lvm5-test-port");
    Events events;
    CQueryLoop loop(events.Sink());
    loop.Start();
    ASSERT_TRUE(events.WaitFor([](const auto& v) { return !v.empty(); }));
    // Timed only after the first event, so the loop is known to have tried the port and Stop meets
    // it while it has none.
    const auto t0 = std::chrono::steady_clock::now();
    loop.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    const std::vector<QueryEvent> v = events.Copy();
    EXPECT_EQ(v.front().kind, K::PortFailure);
    EXPECT_NE(v.front().text.find("/nonexistent/lvm5-test-port"), std::string::npos)
        << v.front().text;
    // With no port opened, no query may be counted.
    EXPECT_EQ(loop.Queries(), 0);
}

TEST(QueryLoopTest, StopDoesNotWaitForAWriteHeldUpOnTheLine) {
    SimAndLoop t;
    ASSERT_TRUE(t.Start());
    Events& events = t.events;
    CQueryLoop& loop = t.loop;
    const TempDir& dir = t.dir;
    ASSERT_TRUE(events.WaitFor([](const auto& v) { return Events::Count(v, K::Reading) >= 1; }));
    // Output suspended, as a line held by hardware flow control: the next
    // query's write waits.
    const int fd = test::OpenRawTty(dir.File("com1"));
    ASSERT_GE(fd, 0);
    // The suspension applies to the terminal and not just to this descriptor, so it holds up the
    // loop's writes as well.
    ASSERT_EQ(::tcflow(fd, TCOOFF), 0);
    // Gives the loop time to begin its next query and get stuck in the write before Stop is
    // called.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto t0 = std::chrono::steady_clock::now();
    loop.Stop();
    const auto took = std::chrono::steady_clock::now() - t0;
    // Taken before output is resumed, so a reading delivered late, once the held write can go on,
    // would raise the count checked at the end.
    const int readings = Events::Count(events.Copy(), K::Reading);
    ::tcflow(fd, TCOON);
    ::close(fd);
    // The limit is the loop's own stop wait plus 1500 ms of margin for a busy machine.
    EXPECT_LT(took, std::chrono::milliseconds(CQueryLoop::kStopWaitMs + 1500));
    // Nothing reaches the sink once Stop has returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Events::Count(events.Copy(), K::Reading), readings);
}

}  // namespace
}  // namespace lvm5
