#include "Rs232c.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

namespace {

// Device numbers held by the channels of this process.
std::mutex g_heldMutex;
std::multiset<uint64_t> g_held;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Slaves of the kernel's pseudo-terminals (UNIX98 majors 136 to 143).
bool IsPseudoTerminalDevice(dev_t dev) {
    const unsigned m = major(dev);
    return m >= 136 && m <= 143;
}

bool IsPseudoTerminal(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && IsPseudoTerminalDevice(st.st_rdev);
}

// Whether the kernel lists character device dev as a terminal: a
// pseudo-terminal (not in sysfs), or a device of the tty class.
bool IsTerminalDevice(dev_t dev) {
    if (IsPseudoTerminalDevice(dev))
        return true;
    const std::string link = "/sys/dev/char/" + std::to_string(major(dev)) + ":" +
                             std::to_string(minor(dev)) + "/subsystem";
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    const std::string_view t(target, static_cast<std::size_t>(n));
    return t == "tty" || t.ends_with("/tty");
}

// Whether the line holds the wanted settings but for the character framing
// (size, parity), which a pseudo-terminal forces to 8 bits without parity.
bool SameButFraming(const termios& a, const termios& b) {
    const tcflag_t framing = CSIZE | PARENB | CMSPAR;
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           (a.c_cflag & ~framing) == (b.c_cflag & ~framing) && a.c_cc[VMIN] == b.c_cc[VMIN] &&
           a.c_cc[VTIME] == b.c_cc[VTIME] && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

bool IsHangUpError(int err) {
    return err == EIO || err == ENXIO || err == ENODEV;
}

std::optional<speed_t> SpeedFor(uint32_t baud) {
    static constexpr struct {
        uint32_t baud;
        speed_t speed;
    } kSpeeds[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000},
    };
    for (const auto& s : kSpeeds) {
        if (s.baud == baud)
            return s.speed;
    }
    return std::nullopt;
}

}  // namespace

CRs232c::~CRs232c() {
    ClosePort();
}

bool CRs232c::IsHeldInProcess(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    std::lock_guard<std::mutex> lock(g_heldMutex);
    return g_held.count(st.st_rdev) > 0;
}

int CRs232c::OpenPort(const char* pszPortName, const char* pszDevice) {
    if (m_hComm >= 0)
        return 1;
    m_strPortName = pszPortName ? pszPortName : "";
    m_strDevicePath = pszDevice ? pszDevice : m_strPortName;
    m_nLastError = 0;
    m_bSetupFailed = false;
    m_bLossNoticePending = false;
    m_state = DeviceState::Closed;

    // Opening a device can have an effect of its own (a watchdog starts, a
    // tape rewinds), so only a terminal is opened; anything else is refused
    // from what stat says.
    struct stat before {};
    if (::stat(m_strDevicePath.c_str(), &before) != 0) {
        Fail(errno, false);
        return 0;
    }
    if (!S_ISCHR(before.st_mode) || !IsTerminalDevice(before.st_rdev)) {
        Fail(ENOTTY, false);
        return 0;
    }
    int fd = ::open(m_strDevicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(errno, false);
        return 0;
    }
    // The name may have been pointed elsewhere between the look and the open.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_rdev != before.st_rdev || !::isatty(fd)) {
        ::close(fd);
        Fail(ENOTTY, false);
        return 0;
    }
    // TIOCEXCL keeps out later opens by other users; flock also keeps out root
    // and a second channel of this process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        Fail(err == EWOULDBLOCK ? EBUSY : err, false);
        return 0;
    }
    ::ioctl(fd, TIOCEXCL);
    if (struct stat st{}; ::fstat(fd, &st) == 0) {
        m_held = st.st_rdev;
        std::lock_guard<std::mutex> lock(g_heldMutex);
        g_held.insert(*m_held);
    }
    m_hComm = fd;
    m_state = DeviceState::Open;
    return 1;
}

std::optional<termios> CRs232c::ComputeSettings(const termios& current, const Rs232cParam& param) {
    termios t = current;
    auto speed = SpeedFor(param.dwBaudRate);
    if (!speed)
        return std::nullopt;

    tcflag_t size;
    switch (param.byByteSize) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return std::nullopt;
    }
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= size | CREAD | CLOCAL;
    switch (param.byParity) {
        case 0:
            break;
        case 1:
            t.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            t.c_cflag |= PARENB;
            break;
        case 3:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 4:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return std::nullopt;
    }
    switch (param.byStopBits) {
        case 0:
            break;
        case 1:
            // A UART sends 1.5 stop bits for CSTOPB with 5 data bits only.
            if (param.byByteSize != 5)
                return std::nullopt;
            t.c_cflag |= CSTOPB;
            break;
        case 2:
            t.c_cflag |= CSTOPB;
            break;
        default:
            return std::nullopt;
    }
    // Binary mode with parity checking. A character with a parity error
    // arrives as \0 (no PARMRK); a break arrives as \0 too and never flushes
    // the queues (no BRKINT). No software flow control on output: a Linux tty
    // opens with IXON, and one stray XOFF from the line would then stop every
    // later query. The other flow control (CRTSCTS, IXOFF, IXANY) and HUPCL
    // stay as the driver had them.
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC |
                   IMAXBEL | IXON);
    t.c_iflag |= INPCK;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ICANON | ISIG |
                   IEXTEN | TOSTOP);
    // Reads return at once with what has arrived.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, *speed);
    cfsetospeed(&t, *speed);
    return t;
}

int CRs232c::SetupPort(const Rs232cParam* pParam) {
    if (m_hComm < 0 || m_state == DeviceState::Lost || !pParam) {
        Fail(m_hComm < 0 ? EBADF : EINVAL, true);
        return 0;
    }
    // The tty layer's queues are fixed by the driver (4 KiB for input, the
    // UART's own for output), so the 2048-byte queues need nothing here.
    termios current{};
    if (::tcgetattr(m_hComm, &current) != 0) {
        Fail(errno, true);
        return 0;
    }
    auto wanted = ComputeSettings(current, *pParam);
    if (!wanted) {
        Fail(EINVAL, true);
        return 0;
    }
    // TCSANOW: the input queue is never flushed, its leftovers carry replies.
    if (::tcsetattr(m_hComm, TCSANOW, &*wanted) != 0) {
        // The C library reports EINVAL when the driver changed the framing it
        // was given. A pseudo-terminal always does so and carries the bytes
        // all the same; a real port that refuses 7O1 is a failure.
        const int err = errno;
        termios applied{};
        if (!(err == EINVAL && IsPseudoTerminal(m_hComm) && ::tcgetattr(m_hComm, &applied) == 0 &&
              SameButFraming(applied, *wanted))) {
            Fail(err, true);
            return 0;
        }
    }
    m_state = DeviceState::SetUp;
    return 1;
}

uint32_t CRs232c::ReadPort(void* pBuffer, uint32_t dwMaxBytes) {
    if (m_hComm < 0 || m_state == DeviceState::Lost)
        return 0;
    int waiting = 0;
    if (::ioctl(m_hComm, FIONREAD, &waiting) != 0) {
        if (IsHangUpError(errno))
            MarkLost(errno);
        return 0;
    }
    if (waiting <= 0) {
        // Nothing waits; tell a hang-up apart from a quiet line.
        pollfd p{m_hComm, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            MarkLost(EIO);
        return 0;
    }
    uint32_t n = std::min<uint32_t>(dwMaxBytes, static_cast<uint32_t>(waiting));
    if (n == 0)
        return 0;
    for (;;) {
        ssize_t got = ::read(m_hComm, pBuffer, n);
        if (got > 0)
            return static_cast<uint32_t>(got);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && IsHangUpError(errno))
            MarkLost(errno);
        // A line error leaves nothing to clear: the bad byte arrives as \0.
        return 0;
    }
}

uint32_t CRs232c::BytesWaiting() {
    if (m_hComm < 0 || m_state == DeviceState::Lost)
        return 0;
    int waiting = 0;
    if (::ioctl(m_hComm, FIONREAD, &waiting) != 0) {
        if (IsHangUpError(errno))
            MarkLost(errno);
        return 0;
    }
    return waiting > 0 ? static_cast<uint32_t>(waiting) : 0;
}

bool CRs232c::DrainOutput(int64_t deadlineMs) {
    // tcdrain could block without bound (a line held by flow control), so
    // watch the output queue until it is empty or the time is up.
    for (;;) {
        int queued = 0;
        if (::ioctl(m_hComm, TIOCOUTQ, &queued) != 0) {
            if (IsHangUpError(errno))
                MarkLost(errno);
            return false;
        }
        if (queued <= 0)
            return true;
        if (NowMs() >= deadlineMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int CRs232c::WritePort(const void* pData, uint32_t dwBytes) {
    if (m_hComm < 0)
        return 0;
    if (m_state == DeviceState::Lost)
        return 0;
    // Until the bytes are handed over, some may sit in the output queue.
    m_bOutputPending = true;
    const int64_t deadline = NowMs() + m_nWriteTimeoutMs;
    const char* p = static_cast<const char*>(pData);
    uint32_t left = dwBytes;
    while (left > 0) {
        ssize_t put = ::write(m_hComm, p, left);
        if (put > 0) {
            p += put;
            left -= static_cast<uint32_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN) {
            if (IsHangUpError(errno))
                MarkLost(errno);
            return 0;
        }
        int64_t remaining = deadline - NowMs();
        if (remaining <= 0)
            return 0;
        pollfd pfd{m_hComm, POLLOUT, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(remaining, 1000)));
        if (r < 0 && errno != EINTR)
            return 0;
        if (r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            MarkLost(EIO);
            return 0;
        }
    }
    if (!DrainOutput(deadline))
        return 0;
    m_bOutputPending = false;
    return 1;
}

void CRs232c::DiscardOutput() {
    if (m_hComm >= 0)
        ::tcflush(m_hComm, TCOFLUSH);
}

void CRs232c::ClosePort() {
    if (m_hComm < 0)
        return;
    // The exclusive flag belongs to the tty, not to this descriptor: clear it,
    // or the device stays barred while another holder keeps it alive.
    ::ioctl(m_hComm, TIOCNXCL);
    // close() waits until the output queue drained, on a real port for up to
    // its closing wait (30 s): a request a stalled write left behind is
    // dropped first, so the close never holds the window. A write that went
    // through is left alone, and input is never flushed.
    if (m_bOutputPending && m_state != DeviceState::Lost)
        DiscardOutput();
    m_bOutputPending = false;
    ::close(m_hComm);  // also releases the flock
    m_hComm = -1;
    if (m_held) {
        std::lock_guard<std::mutex> lock(g_heldMutex);
        if (auto it = g_held.find(*m_held); it != g_held.end())
            g_held.erase(it);
        m_held.reset();
    }
    m_state = DeviceState::Closed;
    m_bLossNoticePending = false;
}

bool CRs232c::TakeLossNotice() {
    bool pending = m_bLossNoticePending;
    m_bLossNoticePending = false;
    return pending;
}

void CRs232c::Fail(int err, bool setup) {
    m_nLastError = err;
    m_bSetupFailed = setup;
}

void CRs232c::MarkLost(int err) {
    if (m_state == DeviceState::Lost)
        return;
    m_state = DeviceState::Lost;
    m_bLossNoticePending = true;
    m_nLastError = err;
}

namespace {

std::string DeviceLabel(const std::string& port, const std::string& device) {
    if (port.empty() || port == device)
        return device;
    return port + " (" + device + ")";
}

}  // namespace

std::string CRs232c::DescribeOpenFailure() const {
    if (m_nLastError == 0 || m_state == DeviceState::Lost)
        return std::string();
    const std::string dev = DeviceLabel(m_strPortName, m_strDevicePath);
    if (m_bSetupFailed) {
        return "ポート " + dev + " の通信設定ができませんでした。";
    }
    switch (m_nLastError) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "ポート " + dev + " が見つかりません。";
        case EACCES:
        case EPERM:
            return "ポート " + dev +
                   " を開く権限がありません（dialout グループへの所属が必要です）。";
        case EBUSY:
            return "ポート " + dev + " は他のプログラムが使用中です。";
        case ENOTTY:
            return dev + " はシリアルポートではありません。";
        default:
            return "ポート " + dev + " を開けませんでした（errno " + std::to_string(m_nLastError) +
                   "）。";
    }
}

std::string CRs232c::DescribeLoss() const {
    return "ポート " + DeviceLabel(m_strPortName, m_strDevicePath) + " との接続が切れました。";
}
