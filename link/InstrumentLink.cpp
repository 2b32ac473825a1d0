#include "InstrumentLink.h"

#include <algorithm>
#include <clocale>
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

int CInstrumentLink::OpenLink() {
    if (!m_pPort)
        m_pPort = std::make_unique<CRs232c>();
    if (!m_pPort->OpenPort("COM1"))
        return 1;
    const Rs232cParam param{9600, 7, 1, 0};  // 7 data bits, odd parity, 1 stop bit
    if (!m_pPort->SetupPort(&param))
        return 3;
    return 0;
}

void CInstrumentLink::CloseLink() {
    if (m_pPort)
        m_pPort->ClosePort();
    m_pPort.reset();
}

int CInstrumentLink::ReopenLink() {
    CloseLink();
    return OpenLink();
}

void CInstrumentLink::SendCommand() {
    if (!m_pPort)
        return;
    m_pPort->WritePort(m_szCommand, static_cast<uint32_t>(std::strlen(m_szCommand)));
}

int CInstrumentLink::ReceiveReply(int nMaxBytes) {
    if (!m_pPort || nMaxBytes <= 0)
        return 0;
    uint32_t max = static_cast<uint32_t>(std::min(nMaxBytes, kMaxReplyBytes));
    uint32_t n = m_pPort->ReadPort(m_szReply, max);
    // Only the bytes just read may enter a parse: no earlier reply's tail.
    if (n > 0)
        std::memset(m_szReply + n, 0, sizeof m_szReply - n);
    return static_cast<int>(n);
}

int CInstrumentLink::QueryValues(float* pfHorz, float* pfVert, float* pfYaw, float* pfPitch) {
    std::memcpy(m_szCommand, "D\r\n", 4);
    SendCommand();
    if (ReceiveReply(kMaxReplyBytes) < kMinReplyBytes)
        return 1;
    float* const out[4] = {pfHorz, pfVert, pfYaw, pfPitch};
    for (int i = 0; i < 4; ++i) {
        *out[i] = static_cast<float>(ParseReplyField(m_szReply + kFieldOffsets[i]));
    }
    return 0;
}

double CInstrumentLink::ParseReplyField(const char* psz) {
    if (!psz)
        return 0.0;
    const char* p = psz;
    while (IsBlank(*p))
        ++p;
    // Rebuild the number in a normal form and let strtod of the C locale do
    // the correctly rounded conversion; the grammar itself is atof's.
    std::string number;
    if (*p == '+' || *p == '-') {
        if (*p == '-')
            number += '-';
        ++p;
    }
    bool digits = false;
    while (IsDigit(*p)) {
        number += *p++;
        digits = true;
    }
    if (*p == '.') {
        number += *p++;
        while (IsDigit(*p)) {
            number += *p++;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
        const char* q = p + 1;
        std::string exponent = "e";
        if (*q == '+' || *q == '-')
            exponent += *q++;
        if (IsDigit(*q)) {
            while (IsDigit(*q))
                exponent += *q++;
            number += exponent;
        }
    }
    return strtod_l(number.c_str(), nullptr, ClassicLocale());
}

std::string CInstrumentLink::DescribeFailure() const {
    if (!m_pPort)
        return std::string();
    if (m_pPort->IsLost())
        return m_pPort->DescribeLoss();
    return m_pPort->DescribeOpenFailure();
}
