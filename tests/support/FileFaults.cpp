/*
 * Sets up file-system faults for tests and undoes them on destruction. A failed system call in a
 * constructor does not throw; it leaves the object not Ok, so a test asks Ok() before it relies on
 * the fault. The destructors look at the stored state to see what there is to release.
 */
#include "FileFaults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace lvm5::test {

SmallFileSystem::SmallFileSystem() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lvm5-smallfs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        m_reason = "no temporary folder";
        return;
    }
    // Set before the root check and the mount, so the destructor removes the folder even when
    // nothing is mounted.
    m_path = pattern;
    if (::geteuid() != 0) {
        m_reason = "mounting a small tmpfs needs root";
        return;
    }
    if (::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        m_reason = std::string("mounting a small tmpfs failed: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem() {
    // MNT_DETACH takes the mount off the tree at once even while a file in it is open, so
    // remove_all then finds the plain folder.
    if (m_mounted)
        ::umount2(m_path.c_str(), MNT_DETACH);
    if (!m_path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
}

bool SmallFileSystem::Fill(std::size_t leaveBytes) {
    struct statvfs vfs {};
    if (!m_mounted || ::statvfs(m_path.c_str(), &vfs) != 0)
        return false;
    const std::size_t room = static_cast<std::size_t>(vfs.f_bavail) * vfs.f_frsize;
    if (room <= leaveBytes)
        return true;
    const int fd = ::open(File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::vector<char> bytes(room - leaveBytes, 'f');
    // A short write counts as a failure, since more room would be left than asked for.
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
}

ClosingPipe::ClosingPipe(std::size_t readBytes) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    std::vector<char> buf(readBytes);  // no allocation after fork
    m_reader = ::fork();
    if (m_reader == 0) {
        ::close(fds[1]);
        std::size_t got = 0;
        // A pipe may hand over fewer bytes than asked for, so the child reads on until it has the
        // full count or the writer is gone.
        while (got < readBytes) {
            const ssize_t n = ::read(fds[0], buf.data() + got, readBytes - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[0]);
    if (m_reader < 0) {
        ::close(fds[1]);
        return;
    }
    // Only the child still holds a read end, so its exit is what turns later writes into EPIPE.
    m_write = fds[1];
}

ClosingPipe::~ClosingPipe() {
    if (m_write >= 0)
        ::close(m_write);
    if (m_reader > 0) {
        ::kill(m_reader, SIGKILL);
        ::waitpid(m_reader, nullptr, 0);
    }
}

std::string ClosingPipe::Path() const {
    return "/proc/self/fd/" + std::to_string(m_write);
}

BoundSocket::BoundSocket(const std::string& path) : m_path(path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return;
    }
    // Stored only after bind and listen succeeded, so the destructor does not unlink a path that
    // belonged to something else.
    m_fd = fd;
}

BoundSocket::~BoundSocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
}

}  // namespace lvm5::test
