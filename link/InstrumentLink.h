#pragma once
// The measurement dialog's connection to the instrument: sends the data
// request "D" CR LF and parses the four readings from fixed reply offsets.
#include <memory>

#include "Rs232c.h"

class CInstrumentLink {
  public:
    // Reply offsets of Horizontal, Vertical, Yawing and Pitching, and the
    // shortest read that holds all four fields.
    static constexpr int kFieldOffsets[4] = {1, 8, 15, 22};
    static constexpr int kMinReplyBytes = 29;
    static constexpr int kMaxReplyBytes = 32;

    CInstrumentLink();
    ~CInstrumentLink();
    CInstrumentLink(const CInstrumentLink&) = delete;
    CInstrumentLink& operator=(const CInstrumentLink&) = delete;

    // 0 ready, 1 opening the port failed, 3 setting the port up failed. The
    // channel stays in m_pPort whatever the result.
    int OpenLink();
    void CloseLink();
    // CloseLink then OpenLink, for when the device has come back.
    int ReopenLink();
    void SendCommand();
    int ReceiveReply(int nMaxBytes);
    // 0 when a full reply was read and the four values written; 1 when none
    // (or too short a one) was waiting: the values are untouched.
    int QueryValues(float* pfHorz, float* pfVert, float* pfYaw, float* pfPitch);

    // The classic atof of one reply field: blanks, sign, digits, ".", digits,
    // exponent with e, E, d or D when digits follow; 0.0 when no number.
    static double ParseReplyField(const char* psz);

    bool IsOpen() const { return m_pPort && m_pPort->IsOpen(); }
    bool IsSetUp() const { return m_pPort && m_pPort->IsSetUp(); }
    bool IsLost() const { return m_pPort && m_pPort->IsLost(); }
    // True once after the device was lost.
    bool TakeLossNotice() { return m_pPort && m_pPort->TakeLossNotice(); }
    // Japanese text for the status line: why the port could not be opened or
    // set up, or that it was lost; empty when all is well.
    std::string DescribeFailure() const;
    const CRs232c* Port() const { return m_pPort.get(); }
    // The bytes of the latest read (zero after them).
    const char* Reply() const { return m_szReply; }

  private:
    char m_szCommand[4];
    // 32 bytes for a read and a zero byte after them that no read overwrites.
    char m_szReply[kMaxReplyBytes + 1];
    std::unique_ptr<CRs232c> m_pPort;
};
