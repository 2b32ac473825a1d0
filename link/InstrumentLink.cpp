/*
 * Asks the measuring instrument for its four values over a serial port and turns the reply text
 * into floats. QueryValues sends the command, reads the reply into a shared buffer and passes it
 * to ParseReply, which cuts it into fixed fields for ParseReplyField. The port exists from
 * OpenLink to CloseLink; without one, sending does nothing and receiving yields no bytes.
 */
#include "InstrumentLink.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Made once and kept for the whole process, so that a decimal comma in the user's locale cannot
// change how replies are read.
locale_t ClassicLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

CInstrumentLink::CInstrumentLink() : m_szCommand{} {
    std::memset(m_szReply, 0, sizeof m_szReply);
}

CInstrumentLink::~CInstrumentLink() {
    CloseLink();
}

// After a failure the port object stays, so that DescribeFailure can still ask it for the reason.
// CloseLink drops it.
int CInstrumentLink::OpenLink(const std::string& device) {
    if (!m_pPort)
        m_pPort = std::make_unique<CRs232c>();
    if (!m_pPort->OpenPort("COM1", device.c_str()))
        return 1;
    if (!m_pPort->SetupPort(&kLineParam))
        return 3;
    return 0;
}

void CInstrumentLink::CloseLink() {
    if (m_pPort)
        m_pPort->ClosePort();
    m_pPort.reset();
}

int CInstrumentLink::ReopenLink(const std::string& device) {
    CloseLink();
    return OpenLink(device);
}

void CInstrumentLink::SendCommand() {
    if (!m_pPort)
        return;
    m_pPort->WritePort(m_szCommand, static_cast<uint32_t>(std::strlen(m_szCommand)));
}

int CInstrumentLink::ReceiveReply(int nMaxBytes) {
    if (!m_pPort || nMaxBytes <= 0)
        return 0;
    // A request above kMaxReplyBytes is cut down to it, whatever the caller asks for.
    uint32_t max = static_cast<uint32_t>(std::min(nMaxBytes, kMaxReplyBytes));
    uint32_t n = m_pPort->ReadPort(m_szReply, max);
    // Only the bytes just read may enter a parse: no earlier reply's tail.
    if (n > 0)
        std::memset(m_szReply + n, 0, sizeof m_szReply - n);
    return static_cast<int>(n);
}

int CInstrumentLink::QueryValues(float* pfHorz, float* pfVert, float* pfYaw, float* pfPitch) {
    // The 4 bytes include the terminating zero, which SendCommand needs for strlen; 3 bytes are
    // sent.
    std::memcpy(m_szCommand, "D\r\n", 4);
    SendCommand();
    const int n = ReceiveReply(kMaxReplyBytes);
    // After an empty read the buffer still holds the earlier reply, so the byte count decides
    // before anything is parsed.
    if (n < kMinReplyBytes)
        return kNoReply;
    float values[4];
    if (!ParseReply(m_szReply, static_cast<std::size_t>(n), values))
        return kUnreadable;
    *pfHorz = values[0];
    *pfVert = values[1];
    *pfYaw = values[2];
    *pfPitch = values[3];
    return kReading;
}

bool CInstrumentLink::ParseReply(const char* reply, std::size_t size, float values[4]) {
    if (!reply || size < static_cast<std::size_t>(kMinReplyBytes))
        return false;
    // Collected apart, so values stays untouched when a later field is unreadable.
    float parsed[4];
    for (int i = 0; i < 4; ++i) {
        const auto v = ParseReplyField(std::string_view(reply + kFieldOffsets[i], kFieldBytes));
        if (!v)
            return false;
        parsed[i] = *v;
    }
    std::copy(parsed, parsed + 4, values);
    return true;
}

// Accepts blanks, a sign, digits with an optional point and an optional exponent. " +001.50,"
// gives "001.50" and so 1.5.
std::optional<float> CInstrumentLink::ParseReplyField(std::string_view field) {
    std::size_t p = 0;
    const std::size_t end = field.size();
    while (p < end && IsBlank(field[p]))
        ++p;
    // Rebuild the number in a normal form and let strtod of the C locale do
    // the correctly rounded conversion.
    std::string number;
    if (p < end && (field[p] == '+' || field[p] == '-')) {
        if (field[p] == '-')
            number += '-';
        ++p;
    }
    // At least one digit is required on either side of the point: ".5" and "5." pass, "+" and "."
    // do not.
    bool digits = false;
    while (p < end && IsDigit(field[p])) {
        number += field[p++];
        digits = true;
    }
    if (p < end && field[p] == '.') {
        number += field[p++];
        while (p < end && IsDigit(field[p])) {
            number += field[p++];
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    // A D exponent is rewritten because strtod does not know it: "1.5D-3" becomes "1.5e-3", that
    // is 0.0015.
    if (p < end && (field[p] == 'e' || field[p] == 'E' || field[p] == 'd' || field[p] == 'D')) {
        ++p;
        number += 'e';
        if (p < end && (field[p] == '+' || field[p] == '-'))
            number += field[p++];
        if (p >= end || !IsDigit(field[p]))
            return std::nullopt;
        while (p < end && IsDigit(field[p]))
            number += field[p++];
    }
    // Only separators may follow. A sign here is what a frame shifted by one
    // byte looks like ("001234+"), so it is no end of a number.
    for (; p < end; ++p)
        if (!IsBlank(field[p]) && field[p] != ',')
            return std::nullopt;
    const float value = static_cast<float>(strtod_l(number.c_str(), nullptr, ClassicLocale()));
    // Well-formed text can still be too large: "1e400" converts to infinity and is refused.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string CInstrumentLink::DescribeFailure() const {
    if (!m_pPort)
        return std::string();
    // A lost connection is asked about first; otherwise the port's reason for a failed opening is
    // given.
    if (m_pPort->IsLost())
        return m_pPort->DescribeLoss();
    return m_pPort->DescribeOpenFailure();
}
