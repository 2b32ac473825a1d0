#include "PortProbe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "InstrumentLink.h"
#include "Rs232c.h"

namespace lvm5::port {

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Writing waits for the line only this long, so a port stalled by flow
// control still ends the test in time.
constexpr int kWriteBoundMs = 300;
// Polling step while the reply comes in: a few bytes' time at 9600 baud.
constexpr auto kPollStep = std::chrono::milliseconds(5);
// More than the driver's input queue, in reads of one reply's size.
constexpr int kMaxStaleReads = 2048 / CInstrumentLink::kMaxReplyBytes + 1;

ConnectionOutcome OpenOutcome(int err) {
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return ConnectionOutcome::NotFound;
        case EACCES:
        case EPERM:
            return ConnectionOutcome::NoPermission;
        case EBUSY:
            return ConnectionOutcome::InUse;
        default:
            return ConnectionOutcome::OpenFailed;
    }
}

// The four readings of a reply, by the measurement's own reply check: the
// first read's worth of bytes, as a query takes them.
bool ParseReading(const std::string& reply, std::array<float, 4>& raw) {
    const std::size_t size =
        std::min(reply.size(), static_cast<std::size_t>(CInstrumentLink::kMaxReplyBytes));
    return CInstrumentLink::ParseReply(reply.data(), size, raw.data());
}

}  // namespace

ConnectionTestResult RunConnectionTest(const std::string& device) {
    const auto t0 = Clock::now();
    ConnectionTestResult r;
    r.device = device;
    auto done = [&](ConnectionOutcome outcome, std::string message) {
        r.outcome = outcome;
        r.message = std::move(message);
        r.elapsedMs = MsSince(t0);
        return r;
    };

    if (CRs232c::IsHeldInProcess(device))
        return done(ConnectionOutcome::HeldByMeasurement,
                    "ポート " + device + " は測定中です。接続テストは測定の後に行ってください。");

    CRs232c port;
    if (!port.OpenPort(device.c_str()))
        return done(OpenOutcome(port.LastError()), port.DescribeOpenFailure());
    if (!port.SetupPort(&CInstrumentLink::kLineParam))
        return done(ConnectionOutcome::SetupFailed, port.DescribeOpenFailure());

    // What waited before the request is no answer to it.
    char buf[CInstrumentLink::kMaxReplyBytes];
    for (int n = 0; n < kMaxStaleReads && port.ReadPort(buf, sizeof buf) > 0; ++n) {
    }

    port.SetWriteTimeout(kWriteBoundMs);
    const bool written = port.WritePort("D\r\n", 3) == 1;
    if (port.IsLost())
        return done(ConnectionOutcome::Lost, port.DescribeLoss());
    if (!written) {
        // A line held by flow control; the close drops what is still queued.
        return done(ConnectionOutcome::NoAnswer,
                    "ポート " + device + " に要求を送れませんでした。");
    }

    // A whole reply ends with its line end; the wait never runs past the
    // test's bound, whatever the write took.
    const auto sent = Clock::now();
    const auto deadline = std::min(sent + std::chrono::milliseconds(kReplyWaitMs),
                                   t0 + std::chrono::milliseconds(kTestBoundMs - 50));
    while (r.reply.find('\n') == std::string::npos &&
           r.reply.size() < 2 * CInstrumentLink::kMaxReplyBytes) {
        const uint32_t got = port.ReadPort(buf, sizeof buf);
        if (got > 0) {
            r.reply.append(buf, got);
            continue;
        }
        if (port.IsLost() || Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kPollStep);
    }
    const bool lost = port.IsLost();
    const std::string lossText = port.DescribeLoss();
    port.ClosePort();

    if (r.reply.empty()) {
        if (lost)
            return done(ConnectionOutcome::Lost, lossText);
        return done(ConnectionOutcome::NoAnswer,
                    "ポート " + device + " の測定器から応答がありません。");
    }
    if (!ParseReading(r.reply, r.raw)) {
        r.raw = {};
        return done(ConnectionOutcome::NotAReading,
                    "ポート " + device + " からの応答は測定値ではありません。");
    }
    return done(ConnectionOutcome::Reading, "ポート " + device + " の測定器から応答がありました。");
}

}  // namespace lvm5::port
