#pragma once
// The measurement dialog's connection to the instrument: sends the data
// request "D" CR LF and parses the four readings from fixed reply offsets.
// A reply whose fields are not whole numbers (line noise, a parity error, a
// frame shifted by stray bytes) is no reading: nothing is stored from it.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Rs232c.h"

class CInstrumentLink {
  public:
    // Reply offsets of Horizontal, Vertical, Yawing and Pitching, and the
    // shortest read that holds all four fields.
    static constexpr int kFieldOffsets[4] = {1, 8, 15, 22};
    static constexpr int kMinReplyBytes = 29;
    static constexpr int kFieldBytes = 7;
    static constexpr int kMaxReplyBytes = 32;
    // The instrument's line: 9600 baud, 7 data bits, odd parity, 1 stop bit.
    static constexpr Rs232cParam kLineParam{9600, 7, 1, 0};

    CInstrumentLink();
    ~CInstrumentLink();
    CInstrumentLink(const CInstrumentLink&) = delete;
    CInstrumentLink& operator=(const CInstrumentLink&) = delete;

    // Opens COM1, the instrument's port, on the given device path (the caller
    // resolves which device COM1 is). 0 ready, 1 opening the port failed, 3
    // setting the port up failed. The channel stays in m_pPort whatever the
    // result.
    int OpenLink(const std::string& device);
    void CloseLink();
    // CloseLink then OpenLink, for when the device has come back.
    int ReopenLink(const std::string& device);
    void SendCommand();
    int ReceiveReply(int nMaxBytes);
    // What a query yields.
    enum QueryResult : int {
        kReading = 0,    // a reply with four well-formed fields: the values written
        kNoReply = 1,    // nothing (or too short a reply) was waiting: values untouched
        kUnreadable = 2  // a reply came but is no reading (garbled): values untouched
    };
    int QueryValues(float* pfHorz, float* pfVert, float* pfYaw, float* pfPitch);

    // Whether the first `size` bytes of a reply are a reading: each of the four
    // fields at kFieldOffsets is a number that fills its own seven bytes (see
    // ParseReplyField). On true the four values are written, else nothing.
    static bool ParseReply(const char* reply, std::size_t size, float values[4]);
    // One field: optional blanks, an optional sign, digits with an optional
    // decimal point, an optional exponent (e, E, d or D, an optional sign,
    // digits), and after it only blanks, commas, CR or LF to the field's end.
    // A trailing sign, a NUL or any other byte, a field without a digit, and a
    // value that is not finite as a float are no number.
    static std::optional<float> ParseReplyField(std::string_view field);

    bool IsOpen() const { return m_pPort && m_pPort->IsOpen(); }
    bool IsSetUp() const { return m_pPort && m_pPort->IsSetUp(); }
    bool IsLost() const { return m_pPort && m_pPort->IsLost(); }
    // Reply bytes waiting on the line, for a caller that paces its queries.
    int BytesWaiting() { return m_pPort ? static_cast<int>(m_pPort->BytesWaiting()) : 0; }
    // True once after the device was lost.
    bool TakeLossNotice() { return m_pPort && m_pPort->TakeLossNotice(); }
    // Japanese text for the status line: why the port could not be opened or
    // set up, or that it was lost; empty when all is well.
    std::string DescribeFailure() const;
    const CRs232c* Port() const { return m_pPort.get(); }
    CRs232c* Port() { return m_pPort.get(); }
    // The bytes of the latest read (zero after them).
    const char* Reply() const { return m_szReply; }

  private:
    char m_szCommand[4];
    // 32 bytes for a read and a zero byte after them that no read overwrites.
    char m_szReply[kMaxReplyBytes + 1];
    std::unique_ptr<CRs232c> m_pPort;
};
