/*
 * Drives the simulator binary from outside and checks its command line, replies, fault modes, link
 * and swing. RunSim runs one command line to its end and returns exit status and output, for runs
 * that should refuse or print help. Lv5Sim instead keeps a simulator running while the test opens
 * its terminal with OpenRawTty, sends requests through Ask and uses Extra to see whether more
 * bytes follow. Fd closes the descriptors at the end of their scope, so a test can open the same
 * device again and again.
 */
#include "Lv5Sim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Pty.h"
#include "TestEnv.h"

using lvm5::test::Lv5Sim;
using lvm5::test::OpenRawTty;
using lvm5::test::ReadFor;
using lvm5::test::TempDir;

namespace {

struct SimRun {
    int status;
    std::string out;
};

// Returns status -1 when the shell could not be started or was ended by a signal. A run that
// timeout had to stop exits with 124, which differs from the 0, 1 and 2 that the equality checks
// expect. Standard error is merged into out, so messages can be searched too.
SimRun RunSim(const std::string& args) {
    // Bounded: a run that should have refused must not hang the test.
    std::string cmd = "timeout 10 " + Lv5Sim::BinaryPath() + " " + args + " 2>&1";
    SimRun r{-1, {}};
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Owns a descriptor for a scope. A failed open may be passed in: -1 is kept for the test to check
// and is not closed.
class Fd {
  public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

  private:
    int m_fd;
};

// Sends the data requests and reads `expect` bytes of answers (31 each by default).
std::string Ask(int fd, int requests = 1, size_t expect = 0) {
    // Zero stands for full replies, so 3 requests wait for 93 bytes. A test that expects cut or
    // missing replies gives its own number, or ReadFor would wait out its timeout.
    if (expect == 0)
        expect = 31 * static_cast<size_t>(requests);
    std::string req;
    for (int i = 0; i < requests; ++i)
        req += "D\r\n";
    // All requests go in one write, so the simulator can meet them as a burst. A short write
    // returns an empty text, which fails the caller's check of the answer.
    if (::write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size()))
        return "";
    return ReadFor(fd, expect, 3000);
}

// Bytes that arrive within a short while: for "nothing more comes".
std::string Extra(int fd) {
    // When nothing comes this costs the full 200 ms and returns an empty text.
    return ReadFor(fd, 1024, 200);
}

TEST(Lv5Sim, HelpAndBadOptions) {
    SimRun help = RunSim("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* opt :
         {"--delay", "--silent", "--noise", "--short", "--vanish-after", "--script", "--seed",
          "--link", "--swing", "--swing-noise", "--move-every", "--control"}) {
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
    }
    // Status 2 means a refused command line or script. The cases are an unknown option, a missing
    // value, a length above the 31 bytes of a reply, an unreadable script, a swing with two
    // fields, a swing with period 0, and a schedule without a swing.
    EXPECT_EQ(RunSim("--bogus").status, 2);
    EXPECT_EQ(RunSim("--delay").status, 2);
    EXPECT_EQ(RunSim("--short 40").status, 2);
    EXPECT_EQ(RunSim("--script /nonexistent/lv5sim-script").status, 2);
    EXPECT_EQ(RunSim("--swing 300,400").status, 2);
    EXPECT_EQ(RunSim("--swing 300,0,100").status, 2);
    EXPECT_EQ(RunSim("--move-every 100").status, 2);
}

TEST(Lv5Sim, AnswersEachRequestWithOneReply) {
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--delay", "5"}));
    Fd fd(OpenRawTty(sim.SlavePath()));
    ASSERT_GE(fd.get(), 0);

    // One 'D', four fields of a sign and six digits, then CR LF: 1 + 4 * 7 + 2 = 31 bytes.
    const std::regex reply("D([+-][0-9]{6}){4}\r\n");
    std::string one = Ask(fd.get());
    EXPECT_EQ(one.size(), 31u);
    EXPECT_TRUE(std::regex_match(one, reply)) << one;
    EXPECT_EQ(Extra(fd.get()), "");

    // Two requests in one burst, and one split across writes.
    std::string two = Ask(fd.get(), 2);
    ASSERT_EQ(two.size(), 62u);
    EXPECT_TRUE(std::regex_match(two.substr(0, 31), reply));
    EXPECT_TRUE(std::regex_match(two.substr(31), reply));
    // The simulator collects characters up to the line feed, so a request split after the 'D' must
    // still count as one.
    ASSERT_EQ(::write(fd.get(), "D", 1), 1);
    ASSERT_EQ(::write(fd.get(), "\r\n", 2), 2);
    EXPECT_EQ(ReadFor(fd.get(), 31, 3000).size(), 31u);

    // Anything but the data request goes unanswered.
    ASSERT_EQ(::write(fd.get(), "X\r\nDD\r\n\r\n", 9), 9);
    // The three lines sent were "X", "DD" and an empty one; a request must be exactly "D".
    EXPECT_EQ(Extra(fd.get()), "");
}

TEST(Lv5Sim, SameSeedSameReadings) {
    std::string first[2];
    // Each pass starts a process of its own, so equal replies cannot come from state kept between
    // the passes.
    for (auto& replies : first) {
        Lv5Sim sim;
        ASSERT_TRUE(sim.Start({"--delay", "0", "--seed", "42"}));
        Fd fd(OpenRawTty(sim.SlavePath()));
        replies = Ask(fd.get(), 3);
    }
    // Without this check two empty answers would also compare equal.
    EXPECT_EQ(first[0].size(), 93u);
    EXPECT_EQ(first[0], first[1]);
}

TEST(Lv5Sim, ScriptCyclesOrEnds) {
    TempDir dir;
    // The empty line in the middle must be skipped: the script has two rows, so the third reply is
    // the first row again.
    std::ofstream(dir.File("s")) << "1 -2 3 -4\n\n-999999 999999 0 12\n";
    {
        Lv5Sim sim;
        ASSERT_TRUE(sim.Start({"--delay", "0", "--script", dir.File("s")}));
        Fd fd(OpenRawTty(sim.SlavePath()));
        EXPECT_EQ(Ask(fd.get(), 3),
                  "D+000001-000002+000003-000004\r\n"
                  "D-999999+999999+000000+000012\r\n"
                  "D+000001-000002+000003-000004\r\n");
    }
    {
        Lv5Sim sim;
        ASSERT_TRUE(sim.Start({"--delay", "0", "--once", "--script", dir.File("s")}));
        Fd fd(OpenRawTty(sim.SlavePath()));
        // Three requests meet two rows, so two replies of 31 bytes are awaited and the third
        // request stays unanswered.
        EXPECT_EQ(Ask(fd.get(), 3, 62).size(), 62u);
        EXPECT_EQ(Extra(fd.get()), "");
        // After the last row the simulator falls silent but does not exit.
        EXPECT_TRUE(sim.Running());
    }
    // Three values are one too few; below, 1000000 is the first positive number that needs seven
    // digits.
    std::ofstream(dir.File("bad")) << "1 2 3\n";
    EXPECT_EQ(RunSim("--script " + dir.File("bad")).status, 2);
    std::ofstream(dir.File("wide")) << "1 2 3 1000000\n";
    EXPECT_EQ(RunSim("--script " + dir.File("wide")).status, 2);
}

TEST(Lv5Sim, FaultModes) {
    {
        Lv5Sim sim;
        ASSERT_TRUE(sim.Start({"--delay", "0", "--short", "10"}));
        Fd fd(OpenRawTty(sim.SlavePath()));
        std::string r = Ask(fd.get(), 1, 10);
        EXPECT_EQ(r.size(), 10u);
        EXPECT_EQ(r[0], 'D');
        EXPECT_EQ(Extra(fd.get()), "");
    }
    {
        Lv5Sim sim;
        ASSERT_TRUE(sim.Start({"--delay", "0", "--silent"}));
        Fd fd(OpenRawTty(sim.SlavePath()));
        ASSERT_EQ(::write(fd.get(), "D\r\nD\r\n", 6), 6);
        EXPECT_EQ(Extra(fd.get()), "");
    }
    {
        Lv5Sim sim;
        ASSERT_TRUE(sim.Start({"--delay", "0", "--noise"}));
        Fd fd(OpenRawTty(sim.SlavePath()));
        std::string r = Ask(fd.get());
        // Ask stops after the 31 bytes of the reply; the garbage that follows is collected here.
        // It is 1 to 6 bytes long, which gives the range of 32 to 37 checked below.
        r += Extra(fd.get());
        EXPECT_GT(r.size(), 31u) << testing::PrintToString(r);
        EXPECT_LE(r.size(), 37u);
    }
}

TEST(Lv5Sim, VanishesAfterTheGivenReplies) {
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--delay", "0", "--vanish-after", "2"}));
    Fd fd(OpenRawTty(sim.SlavePath()));
    EXPECT_EQ(Ask(fd.get(), 2).size(), 62u);
    // The second reply does not end the process; the third request does, and with exit status 0.
    EXPECT_TRUE(sim.Running());
    ASSERT_EQ(::write(fd.get(), "D\r\n", 3), 3);
    EXPECT_EQ(sim.WaitExit(5000), 0);
    // The line has hung up.
    pollfd p{fd.get(), POLLIN, 1000};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    // The test still holds its own descriptor of the device, which reports the hang-up once the
    // master is closed.
    EXPECT_TRUE(p.revents & POLLHUP);
}

TEST(Lv5Sim, LinkFollowsRestartsAndIsRemovedOnStop) {
    TempDir dir;
    const std::string link = dir.File("com1");
    Lv5Sim sim;
    ASSERT_TRUE(sim.Start({"--link", link}));
    char target[256] = {};
    // readlink writes no terminating zero; the zeroed array with one byte held back supplies it.
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(sim.SlavePath(), target);

    // The device survives the program opening and closing it.
    for (int i = 0; i < 3; ++i) {
        Fd fd(OpenRawTty(link));
        ASSERT_GE(fd.get(), 0);
        EXPECT_EQ(Ask(fd.get()).size(), 31u);
    }

    // SIGKILL leaves the old link behind, so the restart must replace a dangling link and point it
    // at the new device.
    sim.Kill();
    ASSERT_TRUE(sim.Restart());
    char again[256] = {};
    ASSERT_GT(::readlink(link.c_str(), again, sizeof again - 1), 0);
    EXPECT_EQ(sim.SlavePath(), again);
    Fd fd(OpenRawTty(link));
    EXPECT_EQ(Ask(fd.get()).size(), 31u);

    sim.Stop();
    EXPECT_NE(::access(link.c_str(), F_OK), 0);
    char dangling[256];
    // access follows the link and would fail for a dangling one as well; readlink failing shows
    // that the link itself is gone.
    EXPECT_LT(::readlink(link.c_str(), dangling, sizeof dangling), 0);

    // Only a symbolic link is replaced: a file or folder in the way is kept.
    std::ofstream(link) << "keep";
    const SimRun refused = RunSim("--link " + link);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find(link), std::string::npos) << refused.out;
    std::string kept;
    std::getline(std::ifstream(link), kept);
    EXPECT_EQ(kept, "keep");
    ::unlink(link.c_str());
    // The same refusal for a folder; lstat below confirms that it is still one.
    ASSERT_EQ(::mkdir(link.c_str(), 0700), 0);
    EXPECT_NE(RunSim("--link " + link).status, 0);
    struct stat st {};
    EXPECT_TRUE(::lstat(link.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace

// Writes one control command to the simulator's named pipe.
bool Control(const std::string& path, const std::string& command) {
    // Opening a named pipe for writing without blocking fails when nobody has it open for reading,
    // so a missing simulator gives false instead of a hang.
    Fd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    const std::string line = command + "\n";
    return fd.get() >= 0 &&
           ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

TEST(Lv5Sim, SwingsAfterEachMoveAndSettles) {
    TempDir dir;
    std::ofstream(dir.File("s")) << "1000 2000 -500 300\n5000 -3000 800 -100\n7 8 9 10\n";
    const std::string control = dir.File("control");
    {
        // A swing so slow that it stays near its first extreme for the test.
        Lv5Sim sim;
        ASSERT_TRUE(sim.Start({"--delay", "0", "--script", dir.File("s"), "--swing",
                               "300,600000,600000", "--control", control}));
        struct stat st {};
        ASSERT_EQ(::lstat(control.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        Fd fd(OpenRawTty(sim.SlavePath()));
        // Before any move the first position, steady, reply after reply.
        EXPECT_EQ(Ask(fd.get(), 2),
                  "D+001000+002000-000500+000300\r\nD+001000+002000-000500+000300\r\n");
        ASSERT_TRUE(Control(control, "move"));
        // The named pipe is read before the next request is answered.
        std::string swung;
        // Asks again until the swung first channel, 5000 + 300, shows up, and gives up after 50
        // replies.
        for (int i = 0; i < 50 && swung.find("+005300") == std::string::npos; ++i)
            swung = Ask(fd.get());
        // Right after the move the offset is the full amplitude: 300 is added to each channel of
        // the second row, so -3000 becomes -2700 and -100 becomes 200. With period and decay of
        // 600 s it still rounds to 300 after 0.9 s.
        EXPECT_EQ(swung, "D+005300-002700+001100+000200\r\n");
        sim.Stop();
        EXPECT_NE(::lstat(control.c_str(), &st), 0) << "the pipe is removed on exit";
    }
    {
        // A quick swing has died away well within a second.
        Lv5Sim sim;
        ASSERT_TRUE(sim.Start({"--delay", "0", "--script", dir.File("s"), "--swing", "300,40,20",
                               "--control", control}));
        Fd fd(OpenRawTty(sim.SlavePath()));
        ASSERT_TRUE(Control(control, "move"));
        ::usleep(1000 * 1000);
        // After 1000 ms with a decay of 20 ms the factor is exp(-50), so the offset rounds to 0
        // and the second row appears unchanged.
        EXPECT_EQ(Ask(fd.get()), "D+005000-003000+000800-000100\r\n");
    }
    {
        // On a schedule, without commands: the positions follow each other.
        Lv5Sim sim;
        // With amplitude 0 the replies equal the script rows exactly, so the set below can hold
        // nothing but whole rows.
        ASSERT_TRUE(sim.Start({"--delay", "0", "--script", dir.File("s"), "--swing", "0,40,20",
                               "--move-every", "100"}));
        Fd fd(OpenRawTty(sim.SlavePath()));
        std::set<std::string> seen;
        // The set drops repeated replies. The loop ends once three different ones were seen, or
        // after 500 requests spaced by at least 10 ms.
        for (int i = 0; i < 500 && seen.size() < 3; ++i) {
            seen.insert(Ask(fd.get()));
            ::usleep(10 * 1000);
        }
        EXPECT_EQ(seen, (std::set<std::string>{"D+001000+002000-000500+000300\r\n",
                                               "D+005000-003000+000800-000100\r\n",
                                               "D+000007+000008+000009+000010\r\n"}));
    }
    // The control path must be free or a named pipe already.
    std::ofstream(dir.File("file")) << "x";
    // Status 1 and not 2: the options are well formed, and the failure comes later, when the pipe
    // is to be made.
    EXPECT_EQ(RunSim("--swing 1,1,1 --control " + dir.File("file")).status, 1);
}
