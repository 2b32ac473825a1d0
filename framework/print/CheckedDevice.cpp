#include "CheckedDevice.h"

CCheckedDevice::CCheckedDevice(CFile& file) : m_file(file) {}

qint64 CCheckedDevice::readData(char*, qint64) {
    return -1;
}

qint64 CCheckedDevice::writeData(const char* data, qint64 size) {
    // After one failure nothing more goes out: the file is lost already.
    if (m_failed)
        return -1;
    try {
        m_file.Write(data, static_cast<std::size_t>(size));
    } catch (const CFileException& e) {
        m_failed = true;
        m_cause = e.m_cause;
        m_osError = e.m_lOsError;
        setErrorString(QStringLiteral("write failed"));
        return -1;
    }
    return size;
}
