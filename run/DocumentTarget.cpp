/*
 * Puts a run's points into the document's arrays and the run's journal. StorePoint writes the
 * document first and then the journal, which it begins at the first accepted point, and m_nStored
 * bounds what StoredPoint gives back.
 */
#include "DocumentTarget.h"

#include <algorithm>

#include "Lvm5Doc.h"
#include "RunJournal.h"

namespace lvm5::run {

CDocumentTarget::CDocumentTarget(CLvm5Doc& doc, journal::CRunJournal& journal,
                                 journal::RunConditions run, int pointCount)
    : m_doc(doc), m_journal(journal), m_run(std::move(run)), m_nPointCount(pointCount) {}

bool CDocumentTarget::StorePoint(int index, const PointValues& values, bool unsettled) {
    // With 3 points stored, 0 to 2 may be measured again, 3 is added and 4 is refused, so the
    // stored points have no gap.
    if (index < 0 || index >= m_nPointCount || index > m_nStored)
        return false;
    const float time = static_cast<float>(index);
    m_doc.m_pfTimes[index] = time;
    m_doc.m_pfHorz[index] = values[kHorizontal];
    m_doc.m_pfVert[index] = values[kVertical];
    m_doc.m_pfYaw[index] = values[kYawing];
    m_doc.m_pfPitch[index] = values[kPitching];
    m_nStored = std::max(m_nStored, index + 1);
    // The earlier journal ends here, once this run replaces its measurement.
    // A journal that cannot be written stops nothing; Store says so.
    if (!m_bJournalBegun) {
        m_journal.Begin(m_run);
        m_bJournalBegun = true;
    }
    // False here means only that the journal failed: the point is already in the document and
    // counted.
    return m_journal.Store({index, time, values[kHorizontal], values[kVertical], values[kYawing],
                            values[kPitching], unsettled});
}

PointValues CDocumentTarget::StoredPoint(int index) const {
    if (index < 0 || index >= m_nStored)
        return {};
    // Filled by position, so the order must match the channel constants used in StorePoint.
    return {m_doc.m_pfHorz[index], m_doc.m_pfVert[index], m_doc.m_pfYaw[index],
            m_doc.m_pfPitch[index]};
}

}  // namespace lvm5::run
