/*
 * Gives a test both ends of a raw pseudo-terminal and bounded ways to move bytes through it. The
 * constructor opens the master, then the slave by its path; Send writes to the master and returns
 * once the bytes show in the slave's input queue, while the Receive methods drain what was written
 * on the slave side. Waits use poll or repeated FIONREAD checks against a steady clock, so a
 * silent peer ends a call instead of hanging it.
 */
#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace lvm5::test {

namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int OpenRawTty(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        // With both at zero a read returns at once, even when no byte is there.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

std::string ReadFor(int fd, size_t count, int timeoutMs) {
    std::string got;
    while (got.size() < count) {
        pollfd p{fd, POLLIN, 0};
        // The timeout starts anew for each chunk, so it limits the silence between bytes and not
        // the whole read.
        if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
            break;
        char buf[256];
        // Takes no more than is still wanted: for a count of 300 the reads ask for 256 and then
        // 44, and a surplus stays queued for the next call.
        size_t want = std::min(sizeof buf, count - got.size());
        ssize_t n = ::read(fd, buf, want);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

bool WaitQueued(int fd, int count, int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        int queued = 0;
        // FIONREAD counts the bytes without consuming them, so the code under test still gets
        // them.
        if (::ioctl(fd, FIONREAD, &queued) != 0)
            return false;
        if (queued >= count)
            return true;
        if (NowMs() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

PtyPair::PtyPair() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return;
    const char* name = ::ptsname(m_master);
    if (!name)
        return;
    m_slavePath = name;
    m_slave = OpenRawTty(m_slavePath);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    CloseMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

int PtyPair::Queued() const {
    int queued = 0;
    if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &queued) != 0)
        return -1;
    return queued;
}

bool PtyPair::Send(const std::string& bytes, int timeoutMs) {
    if (m_master < 0)
        return false;
    // The baseline for the final wait: with 3 bytes queued and 5 sent, it waits for 8. This counts
    // on nobody reading the device meanwhile.
    int before = Queued();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_master, POLLOUT, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
        } else {
            return false;
        }
    }
    return WaitQueued(m_slave, before + static_cast<int>(bytes.size()), timeoutMs);
}

std::string PtyPair::Receive(size_t count, int timeoutMs) {
    if (m_master < 0)
        return std::string();
    return ReadFor(m_master, count, timeoutMs);
}

std::string PtyPair::ReceiveAvailable() {
    if (m_master < 0)
        return std::string();
    // The largest size_t means no limit; the zero timeout ends the read at the first empty poll.
    return ReadFor(m_master, static_cast<size_t>(-1), 0);
}

void PtyPair::CloseMaster() {
    if (m_master >= 0)
        ::close(m_master);
    // Makes a second call, such as the destructor's, do nothing, and turns Ok() false.
    m_master = -1;
}

}  // namespace lvm5::test
