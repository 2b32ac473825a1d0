/*
 * Drives CRs232c against pseudo-terminals in place of real hardware, and checks its line settings
 * as a pure calculation on termios values. The channel opens the slave end while the test plays
 * the device on the master end, so bytes sent there become input for ReadPort and bytes given to
 * WritePort come out there. The usual order is OpenPort, SetupPort where line settings matter,
 * reads and writes, then ClosePort. Both ends share one kernel terminal, which lets a test look at
 * its settings, exclusive flag and queues without asking the channel. Checks that need another
 * process or user run in a forked child that answers through its exit status.
 */
#include "Rs232c.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Pty.h"
#include "TestEnv.h"

using lvm5::test::PtyPair;
using lvm5::test::TempDir;

namespace {

// Baud rate, data bits, parity code, stop code. The stop code is not a count: 0 stands for one
// stop bit, as the table in OtherLineParameters shows.
const Rs232cParam k7O1{9600, 7, 1, 0};

// The count includes the entries "." and ".." and the descriptor opendir itself uses, so it is too
// high by a constant. Compare two results; do not rely on one alone.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d))
            ++n;
        ::closedir(d);
    }
    return n;
}

// Runs from '0' to 'z' and starts over after 75 characters, so neighbouring 32-byte blocks differ
// and a repeated or skipped block shows. It holds no control character that a terminal could act
// on.
std::string Pattern(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('0' + i % 75);
    return s;
}

// The port is open but not set up: a test that depends on line settings calls SetupPort itself.
// Members are destroyed in reverse order, so the port goes before the terminal it has open.
class Rs232cOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        // OpenPort, SetupPort and WritePort report 1 for success and 0 for failure.
        ASSERT_EQ(port.OpenPort(pty.SlavePath().c_str()), 1);
    }
    PtyPair pty;
    CRs232c port;
};

TEST_F(Rs232cOnPty, ReadTakesOnlyWhatWaitsUpToTheMaximum) {
    char buf[64] = {};
    EXPECT_EQ(port.ReadPort(buf, 32), 0u);

    const std::string sent = Pattern(100);
    ASSERT_TRUE(pty.Send(sent));
    ASSERT_EQ(port.ReadPort(buf, 32), 32u);
    EXPECT_EQ(std::string(buf, 32), sent.substr(0, 32));
    ASSERT_EQ(port.ReadPort(buf, 32), 32u);
    EXPECT_EQ(std::string(buf, 32), sent.substr(32, 32));
    // 100 - 32 - 32 = 36 bytes must still be in the kernel's queue, which shows that the channel
    // did not read ahead into a buffer of its own.
    EXPECT_EQ(pty.Queued(), 36);
    EXPECT_EQ(port.ReadPort(buf, 64), 36u);
    EXPECT_EQ(port.ReadPort(buf, 64), 0u);
    // The reads that gave 0 above met an idle line, which must not be mistaken for a hang-up.
    EXPECT_FALSE(port.IsLost());
}

TEST_F(Rs232cOnPty, SecondOpenOnTheSameChannelOpensNothing) {
    const int before = OpenDescriptors();
    EXPECT_EQ(port.OpenPort(pty.SlavePath().c_str()), 1);
    // While the channel is open the path is not even looked at: a name that does not exist still
    // gives 1, and DevicePath keeps the first one.
    EXPECT_EQ(port.OpenPort("/nonexistent/other"), 1);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(port.DevicePath(), pty.SlavePath());
}

TEST_F(Rs232cOnPty, HeldPortIsRefusedToAnotherChannelAndProcess) {
    CRs232c second;
    EXPECT_EQ(second.OpenPort(pty.SlavePath().c_str()), 0);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.LastError(), EBUSY);
    EXPECT_NE(second.DescribeOpenFailure().find("使用中"), std::string::npos);
    EXPECT_NE(second.DescribeOpenFailure().find(pty.SlavePath()), std::string::npos);
    // A closed channel has to return before it touches the buffer, hence the null pointer.
    EXPECT_EQ(second.ReadPort(nullptr, 32), 0u);
    EXPECT_EQ(second.WritePort("D\r\n", 3), 0);

    // The child leaves through _exit, so no destructor runs on its copy of the fixture; closing
    // the port there would act on the terminal the parent still holds. Exit status 0 means the
    // open was refused.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CRs232c other;
        ::_exit(other.OpenPort(pty.SlavePath().c_str()) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another process opened the held port";

    // Once released, the device can be taken again.
    port.ClosePort();
    EXPECT_EQ(second.OpenPort(pty.SlavePath().c_str()), 1);
}

TEST_F(Rs232cOnPty, ExclusiveFlagIsHeldOnlyWhileOpen) {
    // The flag belongs to the terminal, which outlives our descriptor while
    // another holder (the simulator) keeps it open.
    int excl = -1;
    // Asked through the fixture's own slave descriptor, which stays valid after ClosePort. The
    // starting value -1 matches neither expected answer, so an unwritten result cannot pass.
    ASSERT_EQ(::ioctl(pty.Slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);
    port.ClosePort();
    ASSERT_EQ(::ioctl(pty.Slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
}

// Opens of the watched paths, as inotify saw them.
class OpenWatch {
  public:
    // Non-blocking, so that Opens ends when no event is left instead of waiting for one.
    OpenWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(m_fd); }
    // inotify follows symbolic links here, so watching a link reports opens of its target.
    bool Watch(const std::string& path) {
        return ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN) >= 0;
    }
    // Reading uses the events up, so a second call sees only later ones. inotify may merge
    // identical events that wait in a row: take the result as none or some, not as an exact
    // number.
    int Opens() const {
        alignas(inotify_event) char buf[4096];
        int n = 0;
        // Records vary in size: a fixed header, then len bytes of name. Stepping by the header
        // alone would land inside a name whenever there is one.
        for (ssize_t got; (got = ::read(m_fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + got;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++n;
        return n;
    }

  private:
    int m_fd;
};

// A typed path is opened only when it names a terminal: anything else is
// refused from what stat says, never opened (a device may act on an open).
TEST(Rs232c, OnlyTerminalsAreOpened) {
    TempDir dir;
    std::ofstream(dir.File("plain")) << "x";
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.File("fifo").c_str(), dir.File("link-to-fifo").c_str()), 0);
    // A private node of /dev/null's device, so that only this test opens it.
    const bool ownNull = ::mknod(dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // A shared node such as /dev/null may be opened by other processes at any moment, so its opens
    // are counted only when mknod, which needs privileges, could make a private one.
    struct Case {
        std::string path;
        bool watched;
    } cases[] = {
        {dir.File("plain"), true},
        {dir.File("fifo"), true},
        {dir.File("link-to-fifo"), true},
        {ownNull ? dir.File("null") : std::string("/dev/null"), ownNull},
        {"/dev/zero", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OpenWatch watch;
        // The watch must be in place before OpenPort, or an open would go unseen. A stat raises no
        // IN_OPEN event.
        ASSERT_TRUE(watch.Watch(c.path));
        CRs232c port;
        EXPECT_EQ(port.OpenPort(c.path.c_str()), 0);
        EXPECT_EQ(port.LastError(), ENOTTY);
        EXPECT_EQ(port.DescribeOpenFailure(), c.path + " はシリアルポートではありません。");
        EXPECT_EQ(port.GetDeviceState(), CRs232c::DeviceState::Closed);
        if (c.watched) {
            EXPECT_EQ(watch.Opens(), 0) << "opened";
        }
    }
    CRs232c port;
    EXPECT_EQ(port.OpenPort(dir.File("ttyUSB9").c_str()), 0);
    EXPECT_EQ(port.LastError(), ENOENT);
    EXPECT_NE(port.DescribeOpenFailure().find("見つかりません"), std::string::npos);

    // A pseudo-terminal, also through a link, is a terminal.
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    ASSERT_EQ(::symlink(pty.SlavePath().c_str(), dir.File("com1").c_str()), 0);
    EXPECT_EQ(port.OpenPort(dir.File("com1").c_str()), 1) << port.DescribeOpenFailure();
}

TEST(Rs232c, RefusedPermissionNamesTheDialoutGroup) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const std::string path = pty.SlavePath();
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Root may open anything: try it as an ordinary user in a child.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because a process that has given up root may no longer
        // change it. Status 2 tells the parent that the check could not run, as opposed to 1 for a
        // failed one.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        CRs232c port;
        const bool refused = port.OpenPort(path.c_str()) == 0 && port.LastError() == EACCES;
        const std::string why = port.DescribeOpenFailure();
        const bool said = why.find(path) != std::string::npos &&
                          why.find("権限がありません") != std::string::npos &&
                          why.find("dialout") != std::string::npos;
        ::_exit(refused && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no permission, or not said with the device and group";
}

TEST(Rs232c, APortNamedApartFromItsDeviceIsToldByBoth) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CRs232c port;
    // The first argument is the name shown to the user, the second the device actually opened; a
    // failure message gives both, as "COM1 (path)".
    ASSERT_EQ(port.OpenPort("COM1", pty.SlavePath().c_str()), 1);
    EXPECT_EQ(port.DevicePath(), pty.SlavePath());
    EXPECT_EQ(port.PortName(), "COM1");

    TempDir dir;
    CRs232c absent;
    EXPECT_EQ(absent.OpenPort("COM1", dir.File("ttyS0").c_str()), 0);
    EXPECT_EQ(absent.LastError(), ENOENT);
    EXPECT_NE(absent.DescribeOpenFailure().find("COM1 (" + dir.File("ttyS0") + ")"),
              std::string::npos)
        << absent.DescribeOpenFailure();
}

TEST(Rs232cSettings, SevenOddOneRawWithoutXonXoffOnOutput) {
    // Starts from settings that mostly contradict 7O1 raw mode, so a flag that ComputeSettings
    // forgets to clear shows up below.
    termios cur{};
    cur.c_cflag = CS8 | CSTOPB | HUPCL | CRTSCTS;
    cur.c_iflag = ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT | IGNPAR | IXON | IXOFF;
    cur.c_oflag = OPOST | ONLCR;
    cur.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE;
    cur.c_cc[VMIN] = 1;
    cur.c_cc[VTIME] = 5;
    cfsetispeed(&cur, B115200);
    cfsetospeed(&cur, B115200);

    auto t = CRs232c::ComputeSettings(cur, k7O1);
    ASSERT_TRUE(t);
    EXPECT_EQ(cfgetispeed(&*t), B9600);
    EXPECT_EQ(cfgetospeed(&*t), B9600);
    // CSIZE is a field of several bits, and on Linux CS8 contains the bit of CS7. Adding CS7
    // without clearing the field first would leave eight data bits.
    EXPECT_EQ(t->c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    // CMSPAR must be off: together with PARODD it would turn odd parity into mark parity.
    EXPECT_EQ(t->c_cflag & (PARENB | PARODD | CMSPAR | CSTOPB),
              static_cast<tcflag_t>(PARENB | PARODD));
    EXPECT_EQ(t->c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    // With INPCK on and both IGNPAR and PARMRK off, a byte with a parity error is delivered as NUL
    // instead of being dropped or marked.
    EXPECT_TRUE(t->c_iflag & INPCK);
    EXPECT_EQ(t->c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT | IGNPAR), 0u);
    EXPECT_EQ(t->c_oflag & OPOST, 0u);
    EXPECT_EQ(t->c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    // With VMIN and VTIME both 0 in non-canonical mode, a read returns at once with whatever is
    // waiting, possibly nothing.
    EXPECT_EQ(t->c_cc[VMIN], 0);
    EXPECT_EQ(t->c_cc[VTIME], 0);
    // A stray XOFF must not stop the queries; the rest as the driver had it.
    EXPECT_EQ(t->c_iflag & IXON, 0u);
    EXPECT_EQ(t->c_cflag & (CRTSCTS | HUPCL), static_cast<tcflag_t>(CRTSCTS | HUPCL));
    EXPECT_EQ(t->c_iflag & (IXOFF | IXANY), static_cast<tcflag_t>(IXOFF));

    // From an empty termios no flow control may appear: it is kept when the driver had it, not
    // added.
    termios bare{};
    auto u = CRs232c::ComputeSettings(bare, k7O1);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(u->c_iflag & (IXON | IXOFF | IXANY), 0u);
}

TEST(Rs232cSettings, OtherLineParameters) {
    struct Case {
        const char* name;
        Rs232cParam param;
        bool ok;
        tcflag_t cflags;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
    };
    // Parity codes are 0 none, 1 odd, 2 even, 3 mark and 4 space; stop codes are 0 for one, 1 for
    // one and a half and 2 for two. termios has just one stop flag, CSTOPB, so 1.5 is accepted
    // with five data bits and refused with eight.
    const Case cases[] = {
        {"8N1", {19200, 8, 0, 0}, true, CS8},
        {"7E2", {4800, 7, 2, 2}, true, CS7 | PARENB | CSTOPB},
        {"8M1", {9600, 8, 3, 0}, true, CS8 | PARENB | PARODD | CMSPAR},
        {"8S1", {9600, 8, 4, 0}, true, CS8 | PARENB | CMSPAR},
        {"5N1.5", {9600, 5, 0, 1}, true, CS5 | CSTOPB},
        {"8N1.5", {9600, 8, 0, 1}, false, 0},
        {"odd baud", {12345, 8, 0, 0}, false, 0},
        {"9 bits", {9600, 9, 0, 0}, false, 0},
        {"parity 5", {9600, 8, 5, 0}, false, 0},
        {"stop 3", {9600, 8, 0, 3}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = CRs232c::ComputeSettings(termios{}, c.param);
        ASSERT_EQ(t.has_value(), c.ok);
        if (t) {
            EXPECT_EQ(t->c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflags);
        }
    }
}

TEST_F(Rs232cOnPty, SetupTurnsOutputFlowControlOffAndKeepsQueuedInput) {
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &t), 0);
    // Set through the other slave descriptor, which changes the same terminal the port has open.
    t.c_iflag |= IXON | IXOFF | IXANY;
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &t), 0);
    ASSERT_TRUE(pty.Send("leftover"));

    ASSERT_EQ(port.SetupPort(&k7O1), 1);
    EXPECT_TRUE(port.IsSetUp());
    // Read back from the kernel, since tcsetattr reports success even if only part of the request
    // took effect. Data bits and parity are left out because a Linux pseudo-terminal forces its
    // own.
    ASSERT_EQ(::tcgetattr(pty.Slave(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_TRUE(t.c_iflag & INPCK);
    // Only IXON goes, the flag that lets a received XOFF stop output. IXOFF and IXANY stay as they
    // were found.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), static_cast<tcflag_t>(IXOFF | IXANY));
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    // Setting the line up never flushes what was received.
    EXPECT_EQ(pty.Queued(), 8);
}

TEST_F(Rs232cOnPty, SetupSucceedsEachTimeThePortIsReopened) {
    // The terminal keeps what the last holder set; the second set-up then
    // finds the framing the pseudo-terminal forced.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // In the first round the fixture has already opened the port, so this call opens nothing;
        // rounds two and three really reopen it.
        ASSERT_EQ(port.OpenPort(pty.SlavePath().c_str()), 1);
        EXPECT_EQ(port.SetupPort(&k7O1), 1) << port.DescribeOpenFailure();
        port.ClosePort();
    }
}

TEST_F(Rs232cOnPty, WriteHandsTheBytesOverRaw) {
    ASSERT_EQ(port.SetupPort(&k7O1), 1);
    EXPECT_EQ(port.WritePort("D\r\n", 3), 1);
    // The line end must arrive unchanged: with ONLCR active the first three bytes would be
    // "D\r\r".
    EXPECT_EQ(pty.Receive(3), "D\r\n");
    EXPECT_EQ(port.WritePort("", 0), 1);
}

TEST_F(Rs232cOnPty, HangUpIsSeenOnceAndEndsNothingBadly) {
    ASSERT_EQ(port.SetupPort(&k7O1), 1);
    // These bytes are still unread when the line hangs up, and the read below is expected to give
    // 0, not 3.
    ASSERT_TRUE(pty.Send("abc"));
    pty.CloseMaster();

    char buf[32];
    EXPECT_EQ(port.ReadPort(buf, 32), 0u);
    EXPECT_TRUE(port.IsLost());
    // The notice is handed out once per loss; the failing read and write that follow must not
    // raise it again.
    EXPECT_TRUE(port.TakeLossNotice());
    EXPECT_FALSE(port.TakeLossNotice());
    EXPECT_EQ(port.ReadPort(buf, 32), 0u);
    EXPECT_EQ(port.WritePort("D\r\n", 3), 0);
    EXPECT_FALSE(port.TakeLossNotice());
    EXPECT_NE(port.DescribeLoss().find(pty.SlavePath()), std::string::npos);
    port.ClosePort();
    // A second close must do nothing, since the old descriptor number may belong to another file
    // by then.
    port.ClosePort();
    EXPECT_EQ(port.GetDeviceState(), CRs232c::DeviceState::Closed);
}

TEST_F(Rs232cOnPty, SetupFailureKeepsThePortAndSaysSo) {
    // 12345 has no termios speed constant, so the set-up fails. The channel stays open and can
    // still write with the settings the terminal already had.
    const Rs232cParam odd{12345, 7, 1, 0};
    EXPECT_EQ(port.SetupPort(&odd), 0);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_FALSE(port.IsSetUp());
    EXPECT_NE(port.DescribeOpenFailure().find("通信設定"), std::string::npos);
    EXPECT_EQ(port.WritePort("D\r\n", 3), 1);
    EXPECT_EQ(pty.Receive(3), "D\r\n");
}

TEST_F(Rs232cOnPty, BlockedWriteEndsWhenTheOtherEndVanishes) {
    // Nobody reads the master, so a large write fills the terminal and waits;
    // closing the master mid-write must end it.
    const std::string big(1 << 20, 'x');
    // The delay lets the write fill the terminal and block before the master closes. No ASSERT may
    // come before the join: returning early would destroy a running thread and end the program.
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty.CloseMaster();
    });
    EXPECT_EQ(port.WritePort(big.data(), static_cast<uint32_t>(big.size())), 0);
    closer.join();
    EXPECT_TRUE(port.IsLost());
}

// What the kernel reports on the master in packet mode after the device's
// queues were flushed: TIOCPKT_FLUSHWRITE / TIOCPKT_FLUSHREAD bits.
int FlushStatusSeen(int master) {
    int seen = 0;
    char buf[8192];
    for (;;) {
        const ssize_t got = ::read(master, buf, sizeof buf);
        if (got <= 0)
            return seen;
        if (buf[0] != TIOCPKT_DATA)
            seen |= buf[0];
    }
}

TEST_F(Rs232cOnPty, CloseDropsWhatAStalledWriteLeftQueuedAndNothingElse) {
    // A real port closes only after its output queue drained or its closing
    // wait (30 s) ran out: a request stuck behind flow control would hold the
    // window's close that long. A pty does not wait, but its master shows in
    // packet mode which queue the close flushed.
    ASSERT_EQ(port.SetupPort(&k7O1), 1);
    int on = 1;
    ASSERT_EQ(::ioctl(pty.Master(), TIOCPKT, &on), 0);
    const struct {
        const char* name;
        std::string bytes;
        int written;
        int flushed;  // what the master sees after ClosePort
    } cases[] = {
        {"request handed over", "D\r\n", 1, 0},
        {"write stalled, nobody reading", std::string(1 << 20, 'x'), 0, TIOCPKT_FLUSHWRITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(port.OpenPort(pty.SlavePath().c_str()), 1);
        ASSERT_EQ(port.SetupPort(&k7O1), 1);
        // Nobody reads the master, so without a limit the large write would have nothing to end
        // it.
        port.SetWriteTimeout(200);
        EXPECT_EQ(port.WritePort(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.written);
        port.ClosePort();
        // The input queue is never flushed: leftovers there carry replies.
        EXPECT_EQ(FlushStatusSeen(pty.Master()), c.flushed);
    }
}

// Here the line is gone before the call, so the write itself has to discover the loss, with no
// earlier read to mark it.
TEST_F(Rs232cOnPty, WriteAfterHangUpReturns) {
    pty.CloseMaster();
    EXPECT_EQ(port.WritePort("D\r\n", 3), 0);
    EXPECT_TRUE(port.IsLost());
}

}  // namespace
