/*
 * Passes a document through its own Serialize against a memory file, and builds one fixed
 * ten-point measurement.
 */
#include "DocumentBytes.h"

#include <new>

#include "Archive.h"
#include "Conditions.h"
#include "Lvm5Doc.h"

namespace testutil {

std::string StoreBytes(CLvm5Doc& doc) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    // Closed before the copy, so that nothing the archive still buffers is missing from the bytes.
    ar.Close();
    return std::string(file.Bytes().begin(), file.Bytes().end());
}

void LoadBytes(CLvm5Doc& doc, const std::string& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
}

void MakeWorkedExample(CLvm5Doc& doc) {
    const float v[] = {-0.3f, 0.9f, 1.5f, 2.5f, 2.9f, 3.6f, 4.2f, 5.1f, 5.9f, 7.2f};
    g_nDivisionCount = 9;
    if (!doc.PrepareData())
        throw std::bad_alloc();
    for (int i = 0; i < 10; ++i) {
        doc.m_pfTimes[i] = static_cast<float>(i);
        doc.m_pfVert[i] = v[i];
    }
    doc.m_nDataCount = 10;
    doc.CalcStatistics();
    // Name and time are set after PrepareData because that call stamps both itself.
    doc.m_strSampleName = "主軸台 X軸";
    doc.m_timeMeasured = 1766300000;
}

}  // namespace testutil
