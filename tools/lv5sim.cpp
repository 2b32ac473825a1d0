// lv5sim: answers the instrument's data request "D" CR LF on a pseudo-terminal.
// The first line on standard output is the device path of the terminal's other
// end; point LVM5_COM1 at it (or at the --link path).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Printed to standard output by --help and to standard error after a bad option. The defaults
// named here repeat those in Options, so change both together. The default delay comes from 31
// characters of 10 bits each (start, 7 data, parity, stop) at 9600 baud: 310 / 9600 s, about 32
// ms.
const char kUsage[] =
    "Usage: lv5sim [options]\n"
    "Simulates the straightness instrument on a pseudo-terminal. The first line\n"
    "printed is the device path to open (e.g. LVM5_COM1=/dev/pts/3).\n"
    "Each \"D\" CR LF is answered with 31 bytes: 'D', four fields of a sign and six\n"
    "digits (Horizontal, Vertical, Yawing, Pitching in hundredths), CR LF.\n"
    "\n"
    "  --delay MS         answer MS milliseconds after the request (default 32,\n"
    "                     the time 31 characters take at 9600 baud, 7O1)\n"
    "  --silent           read requests, never answer\n"
    "  --noise            send a few garbage bytes after each reply\n"
    "  --short N          send only the first N bytes of each reply\n"
    "  --vanish-after N   answer N requests, then exit (closing the line) when\n"
    "                     the next request arrives\n"
    "  --script FILE      take the readings from FILE, one line of four integers\n"
    "                     per reply, starting again after the last line\n"
    "  --once             with --script: fall silent after the last line\n"
    "  --seed N           seed of the simulated readings and noise (default 1)\n"
    "  --swing A,T,D      a carriage that swings after each move and settles:\n"
    "                     every channel gets A*exp(-t/D)*cos(2*pi*t/T) added,\n"
    "                     A in hundredths, the period T and decay D in ms, t\n"
    "                     since the move. The readings stay at one position\n"
    "                     between moves (with --script: one line per position)\n"
    "  --swing-noise N    with --swing and no script: readings scatter with a\n"
    "                     standard deviation of N hundredths (default 1)\n"
    "  --move-every MS    with --swing: move on to the next position every MS ms\n"
    "  --control PATH     with --swing: make PATH a named pipe; each line \"move\"\n"
    "                     written to it moves on to the next position (removed\n"
    "                     on exit)\n"
    "  --link PATH        make PATH a symbolic link to the device (replaced if it\n"
    "                     is one already, refused if it is anything else;\n"
    "                     removed on exit)\n"
    "  --help             show this text\n";

// The settings of one run, filled by ParseArgs. Swing keeps a reference to the object, so it must
// outlive the Swing.
struct Options {
    int delayMs = 32;
    bool silent = false;
    bool noise = false;
    // -1 sends whole replies; 0 is a valid length and sends none of the reply's own bytes.
    int shortBytes = -1;
    // -1 sets no limit; 0 makes the first request end the run.
    long vanishAfter = -1;
    std::string script;
    bool once = false;
    unsigned seed = 1;
    std::string link;
    bool swing = false;
    double swingAmp = 0;
    double swingPeriodMs = 0;
    double swingDecayMs = 0;
    double swingNoise = 1.0;
    // 0 means no schedule.
    long moveEveryMs = 0;
    std::string control;
};

// One set of values in the order of the reply's fields, in hundredths. FormatReply needs each
// within -999999 to 999999, which the sources of readings here ensure.
struct Reading {
    long v[4];
};

// Exits with 2, as LoadScript does, while failures to set up the terminal, link or pipe exit with
// 1.
[[noreturn]] void Usage(const char* error) {
    std::fprintf(stderr, "lv5sim: %s\n%s", error, kUsage);
    std::exit(2);
}

long ParseLong(const char* text, const char* option, long min, long max) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // errno was cleared above, so a value here comes from this strtol. end == text catches text
    // without a number, *end catches a tail as in "5ms", and both limits are allowed values.
    if (errno || end == text || *end || v < min || v > max) {
        std::string msg = std::string("bad value for ") + option + ": " + text;
        Usage(msg.c_str());
    }
    return v;
}

Options ParseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Returns the next argument and moves i onto it, so the loop goes on behind it: for
        // "--delay 5" at i = 1 it returns argv[2] and the next option is read at 3. The argument
        // is taken as it is, even if it begins with dashes.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
                Usage((std::string(name) + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--delay") {
            o.delayMs = static_cast<int>(ParseLong(value("--delay"), "--delay", 0, 600000));
        } else if (a == "--silent") {
            o.silent = true;
        } else if (a == "--noise") {
            o.noise = true;
        } else if (a == "--short") {
            o.shortBytes = static_cast<int>(ParseLong(value("--short"), "--short", 0, 31));
        } else if (a == "--vanish-after") {
            o.vanishAfter = ParseLong(value("--vanish-after"), "--vanish-after", 0, 1L << 40);
        } else if (a == "--script") {
            o.script = value("--script");
        } else if (a == "--once") {
            o.once = true;
        } else if (a == "--seed") {
            o.seed = static_cast<unsigned>(ParseLong(value("--seed"), "--seed", 0, 0xFFFFFFFFL));
        } else if (a == "--link") {
            o.link = value("--link");
        } else if (a == "--swing") {
            const char* v = value("--swing");
            long amp = 0, period = 0, decay = 0;
            char extra = 0;
            // The extra %c detects a tail: "300,40,20" converts 3 items, "300,40,20x" converts 4
            // and "300,400" only 2. Period and decay must be at least 1 because Swing::Apply
            // divides by them.
            if (std::sscanf(v, "%ld,%ld,%ld%c", &amp, &period, &decay, &extra) != 3 || amp < 0 ||
                amp > 999999 || period < 1 || period > 600000 || decay < 1 || decay > 600000)
                Usage((std::string("bad value for --swing: ") + v).c_str());
            o.swing = true;
            o.swingAmp = static_cast<double>(amp);
            o.swingPeriodMs = static_cast<double>(period);
            o.swingDecayMs = static_cast<double>(decay);
        } else if (a == "--swing-noise") {
            o.swingNoise =
                static_cast<double>(ParseLong(value("--swing-noise"), "--swing-noise", 0, 999999));
        } else if (a == "--move-every") {
            o.moveEveryMs = ParseLong(value("--move-every"), "--move-every", 1, 3600000);
        } else if (a == "--control") {
            o.control = value("--control");
        } else {
            Usage(("unknown option " + a).c_str());
        }
    }
    // Checked after the loop so that the options may come in any order.
    if (!o.swing && (o.moveEveryMs > 0 || !o.control.empty()))
        Usage("--move-every and --control need --swing");
    return o;
}

// Exits with a message on bad input, so a returned list has at least one row. The main loop relies
// on that when it indexes the script and takes a position modulo its size.
std::vector<Reading> LoadScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "lv5sim: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::vector<Reading> rows;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines are skipped but still counted, so messages give the line number in the file.
        // The '\r' covers blank lines of a file with CR LF ends.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::istringstream ls(line);
        Reading r{};
        std::string rest;
        // The last read succeeds only if a fifth word follows, so both "1 2 3" and "1 2 3 4 5" are
        // refused.
        if (!(ls >> r.v[0] >> r.v[1] >> r.v[2] >> r.v[3]) || (ls >> rest)) {
            std::fprintf(stderr, "lv5sim: %s:%d: expected four integers\n", path.c_str(), lineNo);
            std::exit(2);
        }
        for (long v : r.v) {
            if (v < -999999 || v > 999999) {
                std::fprintf(stderr, "lv5sim: %s:%d: %ld does not fit six digits\n", path.c_str(),
                             lineNo, v);
                std::exit(2);
            }
        }
        rows.push_back(r);
    }
    if (rows.empty()) {
        std::fprintf(stderr, "lv5sim: %s holds no readings\n", path.c_str());
        std::exit(2);
    }
    return rows;
}

// A slightly bowed guideway: a slow curve per channel plus a little noise.
class Profile {
  public:
    // The seed fixes the whole sequence of draws; with the same options and the same requests the
    // readings repeat.
    explicit Profile(unsigned seed) : m_rng(seed) {}
    Reading Next() {
        // Each call moves one step along the guideway, so m_n counts the readings made here. At
        // uses the position it is given and leaves m_n alone.
        double x = static_cast<double>(m_n++);
        std::normal_distribution<double> noise(0.0, 3.0);
        Reading r;
        r.v[0] = std::lround(250.0 * std::sin(x * 0.21) + 4.0 * x + noise(m_rng));
        r.v[1] = std::lround(-180.0 * std::sin(x * 0.13 + 0.5) + noise(m_rng));
        r.v[2] = std::lround(120.0 * std::cos(x * 0.17) + noise(m_rng));
        r.v[3] = std::lround(-90.0 * std::sin(x * 0.11) - 1.5 * x + noise(m_rng));
        // The drift terms grow without end: 4 * x alone passes 999999 after about 250000 replies,
        // and a seventh digit would lengthen the reply.
        for (long& v : r.v)
            v = std::max(-999999L, std::min(999999L, v));
        return r;
    }
    // The garbage bytes of --noise are drawn from this same generator, so switching noise on also
    // changes the random part of later readings.
    std::mt19937& Rng() { return m_rng; }
    // The same guideway at position x, scattered by sigma (no drift per reply).
    Reading At(long position, double sigma) {
        const double x = static_cast<double>(position);
        Reading r;
        // These are the formulas of Next without its noise; change both together to keep the same
        // guideway.
        const double curve[4] = {250.0 * std::sin(x * 0.21) + 4.0 * x,
                                 -180.0 * std::sin(x * 0.13 + 0.5), 120.0 * std::cos(x * 0.17),
                                 -90.0 * std::sin(x * 0.11) - 1.5 * x};
        for (int c = 0; c < 4; ++c) {
            double n = 0;
            // A normal distribution needs a positive sigma. With 0 nothing is drawn, and replies
            // at one position are identical.
            if (sigma > 0)
                n = std::normal_distribution<double>(0.0, sigma)(m_rng);
            r.v[c] = std::lround(curve[c] + n);
        }
        return r;
    }

  private:
    std::mt19937 m_rng;
    long m_n = 0;
};

// The sign is written apart from the digits because a minus would take one of the six places of
// %06ld: -42 becomes '-' and "000042". Values within six digits give exactly 31 bytes.
std::string FormatReply(const Reading& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "D%c%06ld%c%06ld%c%06ld%c%06ld\r\n", r.v[0] < 0 ? '-' : '+',
                  std::labs(r.v[0]), r.v[1] < 0 ? '-' : '+', std::labs(r.v[1]),
                  r.v[2] < 0 ? '-' : '+', std::labs(r.v[2]), r.v[3] < 0 ? '-' : '+',
                  std::labs(r.v[3]));
    return buf;
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

long Clamp(long v) {
    return std::max(-999999L, std::min(999999L, v));
}

// A carriage that stays at one position between moves and, after a move,
// swings about the new one with a decaying oscillation.
class Swing {
  public:
    // The first scheduled move comes one full interval after the start, not at once.
    explicit Swing(const Options& o) : m_opt(o), m_nextMoveMs(NowMs() + o.moveEveryMs) {}
    // Restarts the oscillation at full amplitude; what was left of the previous swing is dropped.
    void Move(int64_t nowMs) {
        ++m_position;
        m_moveMs = nowMs;
        m_moved = true;
    }
    // Moves that the schedule has made by now.
    void Schedule(int64_t nowMs) {
        // Runs when a reply is due, so several moves may have to be caught up. Each one gets its
        // planned time and not the present: with an interval of 100, a reply at 250 makes the
        // moves of 100 and 200, and the swing is then 50 ms old.
        while (m_opt.moveEveryMs > 0 && nowMs >= m_nextMoveMs) {
            Move(m_nextMoveMs);
            m_nextMoveMs += m_opt.moveEveryMs;
        }
    }
    long Position() const { return m_position; }
    Reading Apply(Reading settled, int64_t nowMs) const {
        // Until the first move the carriage counts as settled; m_moveMs holds no time yet.
        if (!m_moved)
            return settled;
        const double t = static_cast<double>(nowMs - m_moveMs);
        // For 300,40,20 the offset is 300 at t = 0. At t = 20, half a period, it is 300 * exp(-1)
        // * cos(pi), which rounds to -110.
        const double offset = m_opt.swingAmp * std::exp(-t / m_opt.swingDecayMs) *
                              std::cos(2.0 * M_PI * t / m_opt.swingPeriodMs);
        // All four channels get the same offset. Clamping keeps a reading near the limit within
        // six digits.
        for (long& v : settled.v)
            v = Clamp(v + std::lround(offset));
        return settled;
    }

  private:
    const Options& m_opt;
    long m_position = 0;
    int64_t m_moveMs = 0;
    bool m_moved = false;
    int64_t m_nextMoveMs;
};

// Set once the pipe is open, and used at the end of main to remove it.
std::string g_controlPath;

// The control side: a named pipe read without blocking; we hold it open for
// writing too, so a writer going away is no end of file.
int OpenControl(const std::string& path) {
    struct stat st {};
    // lstat looks at the path itself, so even a symbolic link to a named pipe is refused. A pipe
    // that is already there, as after a killed run, is used again. EEXIST lets main choose the
    // fitting message.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISFIFO(st.st_mode)) {
            errno = EEXIST;
            return -1;
        }
    } else if (::mkfifo(path.c_str(), 0600) != 0) {
        return -1;
    }
    // Opening for both directions also means that the open does not wait for a writer.
    return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

// Writes everything to the master; the reader may be slow, so wait for room.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes; done marks where the next one goes on.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The result is not needed: after room or 100 ms the write is tried again in either
            // case.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// Empty while no link has been made, which turns RemoveLink into a no-op.
std::string g_linkPath;
std::string g_slavePath;

void RemoveLink() {
    if (g_linkPath.empty())
        return;
    // One byte is held back because readlink adds no terminating zero.
    char target[4096];
    ssize_t n = ::readlink(g_linkPath.c_str(), target, sizeof target - 1);
    if (n >= 0) {
        target[n] = 0;
        // Leave it if a newer simulator has taken the path over.
        if (g_slavePath == target)
            ::unlink(g_linkPath.c_str());
    }
    // A further call then does nothing.
    g_linkPath.clear();
}

bool MakeLink(const std::string& path, const std::string& target) {
    // Only an earlier link is replaced; a file or folder there is the user's.
    struct stat st {};
    // lstat also finds a dangling link, such as one left by a killed simulator, and lets it be
    // replaced.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        return false;
    }
    // The link is made under a temporary name and renamed into place. rename swaps it in one step,
    // so others see the old link or the new one and no gap between; symlink itself would fail on
    // an existing path. The process id keeps simulators that start together apart.
    std::string tmp = path + ".lv5sim-" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    if (::symlink(target.c_str(), tmp.c_str()) != 0)
        return false;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Options and script are read before anything is created, so a refusal leaves no link or pipe
    // behind.
    Options opt = ParseArgs(argc, argv);
    std::vector<Reading> script;
    if (!opt.script.empty())
        script = LoadScript(opt.script);

    // Signals arrive through a descriptor so the loop ends cleanly.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    // Must come before the wait for signals: an unblocked SIGTERM would end the process at once,
    // and the link and pipe would stay.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    int sigfd = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);

    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The other end cannot be opened until unlockpt has unlocked it, so this comes before the open
    // below.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("lv5sim: pseudo-terminal");
        return 1;
    }
    const char* name = ::ptsname(master);
    if (!name) {
        std::perror("lv5sim: ptsname");
        return 1;
    }
    g_slavePath = name;
    // Our own hold on the terminal's other end: the program under test may open
    // and close it many times without the master seeing a hang-up.
    int slave = ::open(g_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::perror("lv5sim: open terminal");
        return 1;
    }
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
        // Raw mode turns off echo and the translation of CR and LF. With echo on, the simulator
        // would read its own replies back as input.
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    if (!opt.link.empty()) {
        if (!MakeLink(opt.link, g_slavePath)) {
            std::fprintf(
                stderr, "lv5sim: cannot link %s: %s\n", opt.link.c_str(),
                errno == EEXIST ? "it exists and is not a symbolic link" : std::strerror(errno));
            return 1;
        }
        // Set after success, so a refused path is not taken for ours.
        g_linkPath = opt.link;
    }
    int control = -1;
    if (!opt.control.empty()) {
        control = OpenControl(opt.control);
        if (control < 0) {
            std::fprintf(
                stderr, "lv5sim: cannot make %s a named pipe: %s\n", opt.control.c_str(),
                errno == EEXIST ? "it exists and is not a named pipe" : std::strerror(errno));
            // This return does not pass the cleanup at the end of main, so the link made just
            // above is removed here.
            RemoveLink();
            return 1;
        }
        g_controlPath = opt.control;
    }
    // Printed when the terminal, link and pipe are all in place, so whoever reads the line can use
    // them at once. The flush is needed because standard output to a pipe is buffered and the
    // process goes on running.
    std::printf("%s\n", g_slavePath.c_str());
    std::fflush(stdout);

    Profile profile(opt.seed);
    Swing swing(opt);
    std::string controlLine;
    std::deque<int64_t> due;  // when each pending reply goes out
    // Stays at the time of the latest queued reply even after it was sent, so the next one can be
    // spaced from it.
    int64_t lastDue = 0;
    long answered = 0;
    size_t scriptPos = 0;
    // Set after the last row with --once; later requests are then read and ignored.
    bool scriptDone = false;
    std::string line;
    int status = 0;

    // Each round waits for input, a signal or the time of the next reply. Control commands are
    // handled before requests, and replies go out last, so a move read in a round already shows in
    // the replies sent in it.
    for (;;) {
        // Without pending replies the wait has no limit; a reply already overdue gives 0, so poll
        // only looks.
        int timeout = -1;
        if (!due.empty())
            timeout = static_cast<int>(std::max<int64_t>(0, due.front() - NowMs()));
        // The control pipe comes last so that a count of 2 can leave it out.
        pollfd fds[3] = {{master, POLLIN, 0}, {sigfd, POLLIN, 0}, {control, POLLIN, 0}};
        int r = ::poll(fds, control >= 0 ? 3 : 2, timeout);
        // After an interrupted poll the round goes on: revents were set to 0 above, so no input is
        // taken for ready.
        if (r < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            break;
        if (control >= 0 && (fds[2].revents & POLLIN)) {
            char buf[256];
            const ssize_t n = ::read(control, buf, sizeof buf);
            // One read can bring several commands or part of one; the unfinished rest waits in
            // controlLine. A failed read gives -1 and the loop does not run.
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\n') {
                    // The cap keeps endless input from growing the text; a line cut at 64
                    // characters still cannot equal "move".
                    if (controlLine.size() < 64)
                        controlLine += buf[i];
                    continue;
                }
                if (controlLine == "move")
                    swing.Move(NowMs());
                else
                    std::fprintf(stderr, "lv5sim: unknown control command \"%s\"\n",
                                 controlLine.c_str());
                controlLine.clear();
            }
        }

        if (fds[0].revents & POLLIN) {
            char buf[256];
            ssize_t n = ::read(master, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                char c = buf[i];
                if (c != '\n') {
                    if (line.size() < 64)
                        line += c;
                    continue;
                }
                // The CR is optional here: "D" followed by a bare LF counts as a request too.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                bool request = line == "D";
                line.clear();
                if (!request)
                    continue;
                // Queued replies count as well as sent ones, so the number of accepted requests
                // decides. With a limit of 2, one reply sent and one waiting, the next request
                // ends the run, with status 0.
                if (opt.vanishAfter >= 0 &&
                    answered + static_cast<long>(due.size()) >= opt.vanishAfter) {
                    goto done;
                }
                if (opt.silent || scriptDone)
                    continue;
                // The line carries one reply at a time.
                int64_t when = std::max(NowMs(), lastDue) + opt.delayMs;
                // Times never decrease, so the front is always the next one due. With a delay of
                // 32, two requests arriving at 0 are answered at 32 and 64.
                due.push_back(when);
                lastDue = when;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Cannot happen while we hold the other end; do not spin if it does.
            ::poll(nullptr, 0, 10);
        }

        // The clock is read again for each reply, so replies that fell due meanwhile go out in the
        // same round.
        while (!due.empty() && due.front() <= NowMs()) {
            due.pop_front();
            Reading reading;
            if (opt.swing) {
                // Schedule and Apply share one time, so a move made here cannot lie after the
                // reading.
                const int64_t now = NowMs();
                swing.Schedule(now);
                // Positions wrap around the script: with three rows, position 3 gives the first
                // row again.
                const Reading settled =
                    script.empty() ? profile.At(swing.Position(), opt.swingNoise)
                                   : script[static_cast<size_t>(swing.Position()) % script.size()];
                reading = swing.Apply(settled, now);
            } else if (!script.empty()) {
                reading = script[scriptPos++];
                // Starts over after the last row; with --once this reply is the last.
                if (scriptPos == script.size()) {
                    scriptPos = 0;
                    if (opt.once)
                        scriptDone = true;
                }
            } else {
                reading = profile.Next();
            }
            std::string reply = FormatReply(reading);
            // Cutting comes before the noise, so garbage follows even a shortened reply.
            if (opt.shortBytes >= 0)
                reply.resize(static_cast<size_t>(opt.shortBytes));
            if (opt.noise) {
                static const char kJunk[] = "\0\xff?#x9+-. \r\n";
                // pick ends at sizeof kJunk - 2, the last byte written in the literal; the
                // terminating zero that the compiler adds is left out.
                std::uniform_int_distribution<int> count(1, 6), pick(0, sizeof kJunk - 2);
                for (int k = count(profile.Rng()); k > 0; --k)
                    reply += kJunk[pick(profile.Rng())];
            }
            if (!WriteAll(master, reply)) {
                status = 1;
                goto done;
            }
            ++answered;
            // Requests queued before the last row was used stay unanswered: three requests for a
            // script of two rows get two replies.
            if (scriptDone)
                due.clear();
        }
    }
done:
    // Reached on a signal, the vanish limit or a failed poll or write. Removing the link first
    // keeps its path from leading to a closed device; closing the master then hangs up the line
    // for a program that still has the device open.
    RemoveLink();
    if (control >= 0) {
        ::close(control);
        ::unlink(g_controlPath.c_str());
    }
    ::close(master);
    ::close(slave);
    return status;
}
