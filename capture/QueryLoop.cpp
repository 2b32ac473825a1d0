#include "QueryLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "InstrumentLink.h"
#include "MeasureRules.h"
#include "PortConfig.h"
#include "Reading.h"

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

// What the loop's thread and its owner share; the thread keeps it alive, so
// it may outlive the owner when it has to be let go.
struct CQueryLoop::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool bStop = false;
    bool bFinished = false;
    Sink sink;  // cleared by Stop
    std::atomic<long> queries{0};
    std::atomic<long> readings{0};

    bool Stopping() {
        std::lock_guard lock(mutex);
        return bStop;
    }
    // Sleeps until the steady time `untilMs` or Stop; false on Stop.
    bool SleepUntil(std::int64_t untilMs) {
        std::unique_lock lock(mutex);
        const auto deadline =
            std::chrono::steady_clock::time_point(std::chrono::milliseconds(untilMs));
        wake.wait_until(lock, deadline, [this] { return bStop; });
        return !bStop;
    }
    void Emit(const QueryEvent& e) {
        std::lock_guard lock(mutex);
        if (!bStop && sink)
            sink(e);
    }
};

CQueryLoop::CQueryLoop(Sink sink) : m_sink(std::move(sink)) {}

CQueryLoop::~CQueryLoop() {
    Stop();
}

std::int64_t CQueryLoop::SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

long CQueryLoop::Queries() const {
    return m_shared ? m_shared->queries.load() : 0;
}

long CQueryLoop::ReadingsAccepted() const {
    return m_shared ? m_shared->readings.load() : 0;
}

void CQueryLoop::Start() {
    if (m_thread.joinable())
        return;
    m_shared = std::make_shared<Shared>();
    m_shared->sink = m_sink;
    m_thread = std::thread([s = m_shared] {
        Run(s);
        std::lock_guard lock(s->mutex);
        s->bFinished = true;
        s->wake.notify_all();
    });
}

void CQueryLoop::Stop() {
    if (!m_thread.joinable())
        return;
    std::unique_lock lock(m_shared->mutex);
    m_shared->bStop = true;
    m_shared->sink = nullptr;
    m_shared->wake.notify_all();
    const bool finished = m_shared->wake.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                                                  [this] { return m_shared->bFinished; });
    lock.unlock();
    if (finished)
        m_thread.join();
    else
        m_thread.detach();
}

void CQueryLoop::Run(const std::shared_ptr<Shared>& s) {
    CInstrumentLink link;
    const auto report = [&s](QueryEvent::Kind kind, std::string text = {}) {
        QueryEvent e;
        e.kind = kind;
        e.text = std::move(text);
        s->Emit(e);
    };

    bool ready = link.OpenLink(port::ResolveCom1().device) == 0;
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
    while (!s->Stopping()) {
        if (!ready) {
            if (!s->SleepUntil(SteadyMs() + kReopenMs))
                break;
            ready = link.ReopenLink(port::ResolveCom1().device) == 0;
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
            if (!s->SleepUntil(lastSendMs + 30))
                break;
            while (link.BytesWaiting() < kReplyBytes && !link.IsLost() && SteadyMs() < timeout)
                if (!s->SleepUntil(std::min(timeout, SteadyMs() + kReplyPollMs)))
                    return;
        }
        if (!s->SleepUntil(lastSendMs + kPeriodMs))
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
        ++s->queries;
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
                ++s->readings;
                QueryEvent e;
                e.kind = QueryEvent::Kind::Reading;
                e.queryMs = oldestMs;
                for (int c = 0; c < kChannelCount; ++c)
                    e.values[c] = ScaleReading(raw[c]);
                s->Emit(e);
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
