#pragma once
// The continuous query of the instrument: one "D" CR LF at a time, the next
// once the reply is in (or its time-out passed) and at most one per period.
// The loop's own thread opens, owns and closes the link, so the port is used
// by that thread alone; what it learns goes to a sink called on that thread.
//
//     CQueryLoop loop([&](const QueryEvent& e) { post e to the UI thread });
//     loop.Start();   // opens COM1 on the loop's thread
//     ...
//     loop.Stop();    // no event after it; the thread closes the link
//
// A reply counts as a reading only when the link accepts it; the rest are
// reported as NoReply (nothing, or too little, came) or Unreadable (garbled).
// A lost port is reported once and reopened every kReopenMs until it is back,
// as the measurement dialog does at a press.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "SettleCapture.h"

class CInstrumentLink;

namespace lvm5 {

struct QueryEvent {
    enum class Kind { Reading, NoReply, Unreadable, PortFailure, PortReady };
    Kind kind = Kind::NoReply;
    // Reading: when its query went out (SteadyMs) and the values in um and sec.
    std::int64_t queryMs = 0;
    Values values{};
    // PortFailure: the link's own text for the status line.
    std::string text;
};

class CQueryLoop {
  public:
    using Sink = std::function<void(const QueryEvent&)>;

    static constexpr int kPeriodMs = 125;        // about 8 queries a second
    static constexpr int kReplyTimeoutMs = 500;  // a reply takes about 32 ms
    static constexpr int kReopenMs = 1000;
    static constexpr int kReplyBytes = 31;

    explicit CQueryLoop(Sink sink);
    ~CQueryLoop();
    CQueryLoop(const CQueryLoop&) = delete;
    CQueryLoop& operator=(const CQueryLoop&) = delete;

    void Start();
    // Ends the loop; no event reaches the sink after it returns. A thread held
    // up in a write (a line stalled by hardware flow control) is let go after
    // kStopWaitMs and closes the port when the write gives up, so the caller
    // never waits longer than that.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // Queries sent and readings accepted since Start (for tests and benchmarks).
    long Queries() const;
    long ReadingsAccepted() const;

    static std::int64_t SteadyMs();
    static constexpr int kStopWaitMs = 500;

  private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& s);

    Sink m_sink;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace lvm5
