// The connection test against lv5sim and the test's own terminals: a
// reading, silence, a missing device, a device held by another process (its
// flock; TIOCEXCL as seen by an unprivileged child, since root passes it), a
// refused permission, an answer that is no reading, and the measurement's own
// hold. Each ends within the test's bound of one second.
#include "PortProbe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "InstrumentLink.h"
#include "Lv5Sim.h"
#include "Pty.h"
#include "TestEnv.h"

using lvm5::port::ConnectionOutcome;
using lvm5::port::ConnectionTestResult;
using lvm5::port::RunConnectionTest;
using lvm5::test::Lv5Sim;
using lvm5::test::TempDir;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The test gives up within its bound (1 s) on its own clock; a loaded machine
// or the sanitizers may add to that, so the check allows a few bounds more.
// What it catches is a test that waits out the line's 20 s write limit or a
// reply that never comes.
constexpr long kLoadedBoundMs = 5L * lvm5::port::kTestBoundMs;

void ExpectInBound(const ConnectionTestResult& r) {
    EXPECT_LT(r.elapsedMs, kLoadedBoundMs) << r.message;
}

// Runs the test in a child that has dropped root (nobody), where the kernel's
// permission and TIOCEXCL checks apply; the child reports through its exit
// status whether check() held. Skips where privileges cannot be dropped.
void ExpectAsUnprivileged(const std::string& device,
                          const std::function<bool(const ConnectionTestResult&)>& check) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        const ConnectionTestResult r = RunConnectionTest(device);
        ::_exit(check(r) && r.elapsedMs < kLoadedBoundMs ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

TEST(PortProbe, AnInstrumentThatAnswersGivesItsFourReadings) {
    TempDir dir;
    std::ofstream(dir.File("script")) << "123456 -1234 1234 0\n";
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--script", dir.File("script"), "--link", dir.File("com1")}));
    // Through a symbolic link, as a by-id name is.
    const auto r = RunConnectionTest(dir.File("com1"));
    EXPECT_EQ(r.outcome, ConnectionOutcome::Reading) << r.message;
    EXPECT_EQ(r.raw, (std::array<float, 4>{123456, -1234, 1234, 0}));
    EXPECT_EQ(r.reply.size(), 31u);
    EXPECT_TRUE(Has(r.message, dir.File("com1"))) << r.message;
    ExpectInBound(r);
}

TEST(PortProbe, FailuresAreToldApart) {
    Lv5Sim silent, shortReply;
    ASSERT_TRUE(silent.Start({"--silent"}));
    ASSERT_TRUE(shortReply.Start({"--short", "10"}));
    TempDir dir;
    const struct {
        const char* name;
        std::string device;
        ConnectionOutcome outcome;
        const char* text;
    } cases[] = {
        {"silent", silent.SlavePath(), ConnectionOutcome::NoAnswer, "応答がありません"},
        {"missing", dir.File("ttyUSB7"), ConnectionOutcome::NotFound, "見つかりません"},
        {"garbled", shortReply.SlavePath(), ConnectionOutcome::NotAReading, "測定値ではありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = RunConnectionTest(c.device);
        EXPECT_EQ(r.outcome, c.outcome) << r.message;
        EXPECT_TRUE(Has(r.message, c.text)) << r.message;
        EXPECT_TRUE(Has(r.message, c.device)) << r.message;
        ExpectInBound(r);
    }
}

TEST(PortProbe, AWholeReplyWithAGarbledFieldIsNoReading) {
    lvm5::test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // 31 bytes laid out as a reply, the Vertical field struck by line noise.
    std::thread instrument([&] {
        if (pty.Receive(3, 2000) == "D\r\n")
            (void)!::write(pty.Master(), "0+012345+01#345+000100-000200\r\n", 31);
    });
    const auto r = RunConnectionTest(pty.SlavePath());
    instrument.join();
    EXPECT_EQ(r.outcome, ConnectionOutcome::NotAReading) << r.message;
    EXPECT_EQ(r.reply.size(), 31u);
    EXPECT_EQ(r.raw, (std::array<float, 4>{}));
    ExpectInBound(r);
}

TEST(PortProbe, ALineThatTakesNoOutputEndsInTime) {
    // The terminal's output queue filled up front, as a line held by flow
    // control leaves it: the request cannot go out.
    lvm5::test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const int fd = lvm5::test::OpenRawTty(pty.SlavePath());
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    // The kernel moves queued bytes on behind the writer's back: full means
    // refused for a while, not once.
    for (int refused = 0; refused < 20;) {
        if (::write(fd, block.data(), block.size()) > 0) {
            refused = 0;
        } else {
            ++refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ::close(fd);
    const auto r = RunConnectionTest(pty.SlavePath());
    EXPECT_EQ(r.outcome, ConnectionOutcome::NoAnswer) << r.message;
    EXPECT_TRUE(Has(r.message, "送れませんでした")) << r.message;
    ExpectInBound(r);
}

TEST(PortProbe, APortLockedByAnotherProcessIsInUse) {
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start());
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    const auto r = RunConnectionTest(sim.SlavePath());
    (void)!::write(release[1], "x", 1);
    ::waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    EXPECT_EQ(r.outcome, ConnectionOutcome::InUse) << r.message;
    EXPECT_TRUE(Has(r.message, "他のプログラムが使用中")) << r.message;
    ExpectInBound(r);

    // Once it let go, the instrument answers.
    EXPECT_EQ(RunConnectionTest(sim.SlavePath()).outcome, ConnectionOutcome::Reading);
}

TEST(PortProbe, AnExclusiveTerminalIsInUseForAnOrdinaryUser) {
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start());
    // The terminal open to all, so only TIOCEXCL keeps the child out.
    ASSERT_EQ(::chmod(sim.SlavePath().c_str(), 0666), 0);
    const int holder = lvm5::test::OpenRawTty(sim.SlavePath());
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    ExpectAsUnprivileged(sim.SlavePath(), [](const ConnectionTestResult& r) {
        return r.outcome == ConnectionOutcome::InUse && Has(r.message, "使用中");
    });
    ::ioctl(holder, TIOCNXCL);
    ::close(holder);
}

TEST(PortProbe, ARefusedPermissionGivesTheDialoutHint) {
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_EQ(::chmod(sim.SlavePath().c_str(), 0600), 0);
    const std::string device = sim.SlavePath();
    ExpectAsUnprivileged(device, [device](const ConnectionTestResult& r) {
        return r.outcome == ConnectionOutcome::NoPermission && Has(r.message, device) &&
               Has(r.message, "dialout");
    });
}

TEST(PortProbe, NeverRunsWhileTheMeasurementHoldsThePort) {
    TempDir dir;
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--link", dir.File("com1")}));
    CInstrumentLink link;
    ASSERT_EQ(link.OpenLink(dir.File("com1")), 0);

    for (const std::string& device : {dir.File("com1"), sim.SlavePath()}) {
        const auto r = RunConnectionTest(device);
        EXPECT_EQ(r.outcome, ConnectionOutcome::HeldByMeasurement) << device;
        EXPECT_TRUE(Has(r.message, "測定中")) << r.message;
    }
    // No request went out: nothing comes back to the measurement's port.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(link.ReceiveReply(CInstrumentLink::kMaxReplyBytes), 0);

    link.CloseLink();
    EXPECT_EQ(RunConnectionTest(dir.File("com1")).outcome, ConnectionOutcome::Reading);
}
