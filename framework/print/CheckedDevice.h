#pragma once
// A QIODevice over one of the program's files that records the first failed
// write. Qt's PDF engine ignores the results of its writes (QPainter::end()
// reports success on a full disk), so the writer of a PDF asks this device.
#include <QIODevice>
#include <string>

#include "Archive.h"

class CCheckedDevice : public QIODevice {
  public:
    // Writes go to file (not owned); open the device WriteOnly before use.
    explicit CCheckedDevice(CFile& file);

    bool isSequential() const override { return true; }
    // Whether a write failed, and why (the file's exception).
    bool Failed() const { return m_failed; }
    CFileException::Cause FailureCause() const { return m_cause; }
    int FailureError() const { return m_osError; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

  private:
    CFile& m_file;
    bool m_failed = false;
    CFileException::Cause m_cause = CFileException::none;
    int m_osError = 0;
};
