#pragma once
// A test's own pseudo-terminal: the test plays the instrument on the master
// side while the code under test opens SlavePath(). The pair keeps a slave
// descriptor of its own, so the code may open and close the device freely and
// the test can see how many bytes wait in the terminal's input queue.
#include <string>

namespace lvm5::test {

class PtyPair {
  public:
    PtyPair();  // check Ok()
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && m_slave >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }
    int Slave() const { return m_slave; }

    // Sends bytes to the device's reader and waits (up to timeoutMs) until the
    // device's input queue holds at least `bytes.size()` more bytes than before.
    bool Send(const std::string& bytes, int timeoutMs = 5000);
    // Bytes waiting to be read on the device side.
    int Queued() const;
    // What the code under test wrote: reads until `count` bytes came or
    // timeoutMs passed without any.
    std::string Receive(size_t count, int timeoutMs = 5000);
    // Everything written so far, without waiting.
    std::string ReceiveAvailable();
    // Closes the master: the device hangs up, as a pulled-out adapter.
    void CloseMaster();

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// Opens a terminal device raw and non-blocking for a test's direct use; -1 on failure.
int OpenRawTty(const std::string& path);
// Reads from fd until `count` bytes or timeoutMs without data.
std::string ReadFor(int fd, size_t count, int timeoutMs);
// Waits until the terminal fd has at least `count` bytes queued for reading.
bool WaitQueued(int fd, int count, int timeoutMs);

}  // namespace lvm5::test
