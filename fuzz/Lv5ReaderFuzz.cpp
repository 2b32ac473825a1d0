// Reads arbitrary bytes as a .lv5 file: the reader either takes them as a
// measurement that keeps the document's invariants, or fails cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Archive.h"
#include "CsvReport.h"
#include "Lvm5Doc.h"
#include "Prompts.h"

namespace {

class SilentPrompts : public IUserPrompts {
  public:
    int MessageBox(const std::string&, const std::string&, unsigned) override { return IDOK; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentPrompts prompts;
    SetUserPrompts(&prompts);
    CLvm5Doc doc;
    CMemFile file(data, size);
    try {
        CArchive ar(&file, CArchive::load);
        doc.Serialize(ar);
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    } catch (const CUserException&) {
    }
    if (doc.m_nDataCount > doc.m_nCapacity || (doc.m_nDataCount != 0 && !doc.m_pfHorz))
        std::abort();
    // Every value the statistics and the report read.
    doc.CalcStatistics();
    std::string report = lvm5::csv::HeaderUtf8(doc);
    for (std::int32_t i = 0; i < doc.m_nDataCount; ++i)
        lvm5::csv::AppendRow(report, doc.m_pfTimes[i], doc.m_pfHorz[i], doc.m_pfVert[i],
                             doc.m_pfYaw[i], doc.m_pfPitch[i]);
    return 0;
}
