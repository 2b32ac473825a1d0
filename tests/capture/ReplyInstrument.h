/*
 * Plays the far end of a pseudo-terminal from a background thread, which polls the master side,
 * cuts complete requests off the input and writes back what the test's callback returns for each.
 * The callback runs on that thread. The reply list is shared under a mutex and the stop flag is
 * atomic. The PtyPair is held by reference and must outlive this object.
 */
#pragma once
// A test's own instrument on a pseudo-terminal: answers request n (from 0)
// about 20 ms after it with reply(n), or not at all when that is empty, and
// keeps every reply it sent.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Pty.h"

namespace capture_test {

class ReplyInstrument {
  public:
    using Reply = std::function<std::string(std::size_t n)>;
    // The master side is made non-blocking.
    ReplyInstrument(lvm5::test::PtyPair& pty, Reply reply) : m_pty(pty), m_reply(std::move(reply)) {
        ::fcntl(pty.Master(), F_SETFL, ::fcntl(pty.Master(), F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] { Loop(); });
    }
    // The join can finish because reads do not block: the loop gets back to m_stop even when no
    // request arrives.
    ~ReplyInstrument() {
        m_stop = true;
        m_thread.join();
    }
    ReplyInstrument(const ReplyInstrument&) = delete;
    ReplyInstrument& operator=(const ReplyInstrument&) = delete;

    std::vector<std::string> Sent() {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

  private:
    void Loop() {
        std::string in;
        std::size_t next = 0;
        while (!m_stop) {
            char buf[64];
            const ssize_t n = ::read(m_pty.Master(), buf, sizeof buf);
            if (n > 0)
                in.append(buf, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // One read may bring part of a request or several; an unfinished tail stays in the
            // buffer for the next read.
            for (std::size_t pos; (pos = in.find("D\r\n")) != std::string::npos;) {
                in.erase(0, pos + 3);
                const std::string r = m_reply(next++);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (r.empty())
                    continue;
                {
                    // Recorded before the write, so a test that has received a reply also finds it
                    // in Sent().
                    std::lock_guard lock(m_mutex);
                    m_sent.push_back(r);
                }
                if (::write(m_pty.Master(), r.data(), r.size()) < 0)
                    return;
            }
        }
    }

    lvm5::test::PtyPair& m_pty;
    Reply m_reply;
    std::mutex m_mutex;
    std::vector<std::string> m_sent;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace capture_test
