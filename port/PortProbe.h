#pragma once
// The connection test of the port dialog: opens a device with the
// measurement's settings, sends one data request "D" CR LF, reads what
// arrives until a whole reply is there (at most 500 ms), closes the port and
// says what came back. It blocks its caller for at most about a second, so
// the dialog runs it off the window's thread.
#include <array>
#include <string>

namespace lvm5::port {

enum class ConnectionOutcome {
    Reading,            // the instrument answered with four readings
    NotFound,           // no such device
    NoPermission,       // the user may not open it (dialout)
    InUse,              // another program holds it
    HeldByMeasurement,  // this program's measurement holds it: nothing was done
    OpenFailed,         // not a serial port, or another reason to refuse it
    SetupFailed,        // the line could not be set to 9600 7O1
    Lost,               // the device hung up during the test
    NoAnswer,           // nothing arrived in time
    NotAReading,        // something arrived that holds no reading
};

struct ConnectionTestResult {
    ConnectionOutcome outcome = ConnectionOutcome::NoAnswer;
    std::string device;
    // Horizontal, Vertical, Yawing, Pitching as the instrument sent them
    // (hundredths of um and sec); set for Reading only.
    std::array<float, 4> raw{};
    std::string reply;    // the bytes that arrived
    std::string message;  // Japanese text naming the device and the outcome
    long elapsedMs = 0;
};

// How long the reply is waited for after the request went out, and the
// bound of the whole test.
inline constexpr int kReplyWaitMs = 500;
inline constexpr int kTestBoundMs = 1000;

ConnectionTestResult RunConnectionTest(const std::string& device);

}  // namespace lvm5::port
