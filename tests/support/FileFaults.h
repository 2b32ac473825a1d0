#pragma once
// Real file-system faults for tests of the write and open paths: a small
// tmpfs filled to the brim, a pipe whose reader goes away early, and the
// special files a measurement file must never be (FIFO, socket).
#include <sys/types.h>

#include <string>

namespace lvm5::test {

// A tmpfs of 64 KiB mounted on a folder of its own for the test's lifetime
// (needs root); Ok() false with a reason otherwise.
class SmallFileSystem {
  public:
    SmallFileSystem();
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Ok() const { return m_mounted; }
    const std::string& SkipReason() const { return m_reason; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }
    // Takes all free room but `leaveBytes` with a filler file.
    bool Fill(std::size_t leaveBytes);

  private:
    std::string m_path;
    std::string m_reason;
    bool m_mounted = false;
};

// A pipe whose reader, a child process, reads `readBytes` and then exits, so
// that later writes fail with EPIPE. Path() names the write end
// (/proc/self/fd/N) as a shell's redirection to "| head -c N" would.
class ClosingPipe {
  public:
    explicit ClosingPipe(std::size_t readBytes = 16);
    ~ClosingPipe();
    ClosingPipe(const ClosingPipe&) = delete;
    ClosingPipe& operator=(const ClosingPipe&) = delete;
    bool Ok() const { return m_write >= 0 && m_reader > 0; }
    std::string Path() const;

  private:
    int m_write = -1;
    pid_t m_reader = -1;
};

// A listening UNIX socket bound at path; closed and removed with the object.
class BoundSocket {
  public:
    explicit BoundSocket(const std::string& path);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool Ok() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace lvm5::test
