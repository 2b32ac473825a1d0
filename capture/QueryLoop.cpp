#include "QueryLoop.h"

#include <algorithm>
#include <chrono>

#include "InstrumentLink.h"
#include "MeasureRules.h"

namespace lvm5 {

namespace {
// How often the line is looked at while a reply is on its way.
constexpr int kReplyPollMs = 4;
// More than the driver's input queue holds, in reads of one reply's size.
constexpr int kMaxDrainReads = 2048 / CInstrumentLink::kMaxReplyBytes + 1;

void Drain(CInstrumentLink& link) {
    for (int n = 0; n < kMaxDrainReads; ++n)
        if (link.ReceiveReply(CInstrumentLink::kMaxReplyBytes) == 0)
            break;
}
}  // namespace

CQueryLoop::CQueryLoop(Sink sink) : m_sink(std::move(sink)) {}

CQueryLoop::~CQueryLoop() {
    Stop();
}

std::int64_t CQueryLoop::SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CQueryLoop::Start() {
    if (m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_bStop = false;
    }
    m_nQueries = 0;
    m_nReadings = 0;
    m_thread = std::thread([this] { Run(); });
}

void CQueryLoop::Stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool CQueryLoop::Stopping() {
    std::lock_guard lock(m_mutex);
    return m_bStop;
}

bool CQueryLoop::SleepUntil(std::int64_t untilMs) {
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::milliseconds(untilMs));
    m_wake.wait_until(lock, deadline, [this] { return m_bStop; });
    return !m_bStop;
}

void CQueryLoop::Run() {
    CInstrumentLink link;
    const auto report = [this](QueryEvent::Kind kind, std::string text = {}) {
        QueryEvent e;
        e.kind = kind;
        e.text = std::move(text);
        m_sink(e);
    };

    bool ready = link.OpenLink() == 0;
    if (ready) {
        Drain(link);  // what an earlier run left on the line
        report(QueryEvent::Kind::PortReady);
    } else {
        report(QueryEvent::Kind::PortFailure, link.DescribeFailure());
    }
    std::string lastFailure = ready ? std::string() : link.DescribeFailure();

    bool pending = false;         // a command went out whose answer is not read yet
    std::int64_t lastSendMs = 0;  // the latest command
    std::int64_t oldestMs = 0;    // the oldest command not yet answered
    while (!Stopping()) {
        if (!ready) {
            if (!SleepUntil(SteadyMs() + kReopenMs))
                break;
            ready = link.ReopenLink() == 0;
            if (ready) {
                Drain(link);
                lastFailure.clear();
                pending = false;
                report(QueryEvent::Kind::PortReady);
            } else if (link.DescribeFailure() != lastFailure) {
                lastFailure = link.DescribeFailure();
                report(QueryEvent::Kind::PortFailure, lastFailure);
            }
            continue;
        }

        if (pending) {
            // The answer takes the line about 32 ms; look for it from then on.
            const std::int64_t timeout = lastSendMs + kReplyTimeoutMs;
            if (!SleepUntil(lastSendMs + 30))
                break;
            while (link.BytesWaiting() < kReplyBytes && !link.IsLost() && SteadyMs() < timeout)
                if (!SleepUntil(std::min(timeout, SteadyMs() + kReplyPollMs)))
                    return;
        }
        if (!SleepUntil(lastSendMs + kPeriodMs))
            break;
        // Late answers or stray bytes with a reply: nothing in them can be
        // told apart, so none of it is a reading.
        bool drained = false;
        if (link.BytesWaiting() > CInstrumentLink::kMaxReplyBytes) {
            Drain(link);
            drained = true;
        }

        const std::int64_t sendMs = SteadyMs();
        float raw[kChannelCount] = {0, 0, 0, 0};
        const int got = link.QueryValues(&raw[0], &raw[1], &raw[2], &raw[3]);
        const bool reading = got == CInstrumentLink::kReading;
        ++m_nQueries;
        if (link.IsLost()) {
            link.TakeLossNotice();
            lastFailure = link.DescribeFailure();
            report(QueryEvent::Kind::PortFailure, lastFailure);
            ready = false;
            pending = false;
            continue;
        }
        if (pending) {
            if (reading && !drained) {
                ++m_nReadings;
                QueryEvent e;
                e.kind = QueryEvent::Kind::Reading;
                e.queryMs = oldestMs;
                for (int c = 0; c < kChannelCount; ++c)
                    e.values[c] = ScaleReading(raw[c]);
                m_sink(e);
            } else {
                report(got == CInstrumentLink::kUnreadable ? QueryEvent::Kind::Unreadable
                                                           : QueryEvent::Kind::NoReply);
            }
        }
        // A reading answers the oldest command; after none, a late answer may
        // still come for it, and is then stamped with its time.
        if (!pending || reading || drained)
            oldestMs = sendMs;
        pending = true;
        lastSendMs = sendMs;
    }
    link.CloseLink();
}

}  // namespace lvm5
