// Reads arbitrary bytes as a .lv5 file: the reader either takes them as a
// measurement that keeps the document's invariants, or fails cleanly. Each
// input is read twice: from memory, and from a file on disk through the
// program's own open path (ReadDocumentFile and its file class), which must
// agree.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Archive.h"
#include "CsvReport.h"
#include "DocFile.h"
#include "Lvm5Doc.h"
#include "Prompts.h"

namespace {

class SilentPrompts : public IUserPrompts {
  public:
    int MessageBox(const std::string&, const std::string&, unsigned) override { return IDOK; }
};

void CheckInvariants(CLvm5Doc& doc) {
    if (doc.m_nDataCount > doc.m_nCapacity || (doc.m_nDataCount != 0 && !doc.m_pfHorz))
        std::abort();
    // Every value the statistics and the report read.
    doc.CalcStatistics();
    std::string report = lvm5::csv::HeaderUtf8(doc);
    for (std::int32_t i = 0; i < doc.m_nDataCount; ++i)
        lvm5::csv::AppendRow(report, doc.m_pfTimes[i], doc.m_pfHorz[i], doc.m_pfVert[i],
                             doc.m_pfYaw[i], doc.m_pfPitch[i]);
}

bool SameArray(const float* a, const float* b, std::int32_t n) {
    return n == 0 || std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(float)) == 0;
}

// The file of this process's current input, created for it and removed after.
std::string DiskFile() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/lvm5-fuzz-" + std::to_string(::getpid()) +
           ".lv5";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentPrompts prompts;
    SetUserPrompts(&prompts);
    CLvm5Doc fromMemory;
    bool memoryOk = false;
    CMemFile file(data, size);
    try {
        CArchive ar(&file, CArchive::load);
        fromMemory.Serialize(ar);
        memoryOk = true;
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    } catch (const CUserException&) {
    }
    CheckInvariants(fromMemory);

    const std::string path = DiskFile();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)))
        std::abort();
    ::close(fd);
    CLvm5Doc fromDisk;
    const OpenResult opened = ReadDocumentFile(fromDisk, path);
    ::unlink(path.c_str());
    CheckInvariants(fromDisk);
    // A file of 0 bytes opens without reading; otherwise both paths agree.
    if (size > 0) {
        if (opened.ok != memoryOk)
            std::abort();
        if (opened.ok &&
            (fromDisk.m_nDataCount != fromMemory.m_nDataCount ||
             !SameArray(fromDisk.m_pfHorz, fromMemory.m_pfHorz, fromDisk.m_nDataCount) ||
             !SameArray(fromDisk.m_pfPitch, fromMemory.m_pfPitch, fromDisk.m_nDataCount)))
            std::abort();
    } else if (!opened.ok) {
        std::abort();
    }
    return 0;
}
