/*
 * Runs the simulator as a child process and takes the first line of its output as the slave path.
 * Start launches it and waits up to ten seconds for that line; Stop and Kill both end it through
 * Reap, which also collects the exit status. m_pid is the shared state: a negative value means
 * that no child is held, and whichever method reaps the child puts it back to -1.
 */
#include "Lv5Sim.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace lvm5::test {

namespace {

// A steady clock keeps the deadlines right when the system time is changed.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Lv5Sim::~Lv5Sim() {
    Stop();
}

std::string Lv5Sim::BinaryPath() {
    return LVM5_LV5SIM_PATH;
}

bool Lv5Sim::Start(const std::vector<std::string>& args) {
    Stop();
    m_args = args;
    m_slavePath.clear();
    m_exitStatus = -1;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;

    const std::string binary = BinaryPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : m_args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // fork and exec rather than posix_spawn, so the simulator can be told to
    // end with the test process even when the test crashes.
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may die before prctl takes effect, and then no signal would come; a changed
        // parent id reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return false;
    }
    m_pid = pid;

    std::string line;
    const int64_t deadline = NowMs() + 10000;
    bool complete = false;
    while (!complete) {
        int64_t left = deadline - NowMs();
        if (left <= 0)
            break;
        pollfd p{out[0], POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline test above ends the
        // loop.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char c;
        ssize_t n = ::read(out[0], &c, 1);
        if (n <= 0)
            break;  // exited before printing
        if (c == '\n') {
            complete = true;
        } else {
            line += c;
        }
    }
    ::close(out[0]);
    if (!complete || line.empty()) {
        Kill();
        return false;
    }
    m_slavePath = line;
    return true;
}

bool Lv5Sim::Restart() {
    std::vector<std::string> args = m_args;
    Stop();
    return Start(args);
}

void Lv5Sim::Reap(int signal) {
    if (m_pid < 0)
        return;
    ::kill(m_pid, signal);
    const int64_t deadline = NowMs() + 5000;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno == ECHILD)) {
            m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
            return;
        }
        // A child that has not ended five seconds after the signal is killed, so the blocking wait
        // that follows can finish.
        if (NowMs() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Lv5Sim::Stop() {
    Reap(SIGTERM);
}

void Lv5Sim::Kill() {
    Reap(SIGKILL);
}

// Asking also reaps: the first call after the exit stores the status and clears m_pid, so a later
// Reap sends no signal to an id that may be in use again.
bool Lv5Sim::Running() {
    if (m_pid < 0)
        return false;
    int status = 0;
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == 0)
        return true;
    if (r == m_pid)
        m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_pid = -1;
    return false;
}

// -1 stands for a timeout and also for death by a signal, so the result alone does not tell them
// apart. After a timeout the child keeps running.
int Lv5Sim::WaitExit(int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    while (Running()) {
        if (NowMs() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_exitStatus;
}

}  // namespace lvm5::test
