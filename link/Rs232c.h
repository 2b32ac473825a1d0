#pragma once
// The channel to one serial port, over POSIX termios. Reads take only what is
// already waiting and never block; a write waits until its bytes are handed to
// the port, for at most 20 seconds. Everything runs on the calling thread.
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

struct Rs232cParam {
    uint32_t dwBaudRate;  // bits per second
    uint8_t byByteSize;   // 5..8 data bits
    uint8_t byParity;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t byStopBits;   // 0 one, 1 one and a half (5 data bits only), 2 two
};

class CRs232c {
  public:
    // Where the channel stands; Lost means the device hung up under an open
    // port (adapter pulled out, the other end of a pseudo-terminal gone).
    enum class DeviceState { Closed, Open, SetUp, Lost };

    CRs232c() = default;
    ~CRs232c();
    CRs232c(const CRs232c&) = delete;
    CRs232c& operator=(const CRs232c&) = delete;

    // 1 when the port is held (also when it already was), 0 on failure.
    // pszDevice is the device path; without one the name is the path. The
    // name is what messages call the port ("COM1" for the instrument's).
    int OpenPort(const char* pszPortName, const char* pszDevice = nullptr);
    // 1 when the line runs with the settings, 0 on failure (port stays open).
    int SetupPort(const Rs232cParam* pParam);
    // Bytes placed in the buffer: at most dwMaxBytes of those already waiting.
    uint32_t ReadPort(void* pBuffer, uint32_t dwMaxBytes);
    // Bytes waiting to be read (0 without a port, or once it is lost).
    uint32_t BytesWaiting();
    // 1 when every byte was handed to the port, 0 otherwise.
    int WritePort(const void* pData, uint32_t dwBytes);
    // How long a write may wait for the line (flow control); 20 s unless set.
    void SetWriteTimeout(int64_t ms) { m_nWriteTimeoutMs = ms; }
    // Drops what a stalled write left in the output queue, so that closing
    // does not wait for the driver to drain it (the input queue is kept).
    void DiscardOutput();
    // Also drops the output a write that gave up left queued (see above).
    void ClosePort();

    // Whether a channel of this process holds the device (after symbolic
    // links), as the measurement does while its dialog is open.
    static bool IsHeldInProcess(const std::string& path);
    // The settings SetupPort applies to a line that currently has `current`;
    // nothing when the parameters have no termios counterpart.
    static std::optional<termios> ComputeSettings(const termios& current, const Rs232cParam& param);

    DeviceState GetDeviceState() const { return m_state; }
    bool IsOpen() const { return m_hComm >= 0; }
    bool IsSetUp() const { return m_state == DeviceState::SetUp; }
    bool IsLost() const { return m_state == DeviceState::Lost; }
    // True once after the loss was seen, so the caller reports it once.
    bool TakeLossNotice();

    // The port name given to the last OpenPort, the device it resolved to, and
    // the errno of the last failed open or set-up (0 when none failed).
    const std::string& PortName() const { return m_strPortName; }
    const std::string& DevicePath() const { return m_strDevicePath; }
    int LastError() const { return m_nLastError; }
    // Japanese text naming the device and the reason the last OpenPort or
    // SetupPort failed; empty when none failed.
    std::string DescribeOpenFailure() const;
    // Japanese text saying that the device was lost.
    std::string DescribeLoss() const;

  private:
    void Fail(int err, bool setup);
    void MarkLost(int err);
    bool DrainOutput(int64_t deadlineMs);

    // The open descriptor, -1 while no port is held. The two completion events
    // of an overlapped port have no counterpart: the descriptor is
    // non-blocking and poll() on it waits for writes; reads never wait.
    int m_hComm = -1;
    DeviceState m_state = DeviceState::Closed;
    bool m_bLossNoticePending = false;
    bool m_bSetupFailed = false;
    // A write gave up with bytes possibly still queued for the line.
    bool m_bOutputPending = false;
    int m_nLastError = 0;
    int64_t m_nWriteTimeoutMs = 20000;
    // The device number held, for IsHeldInProcess.
    std::optional<uint64_t> m_held;
    std::string m_strPortName;
    std::string m_strDevicePath;
};
