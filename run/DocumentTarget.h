#pragma once
// The points of a run in the measurement document: each one goes into the
// document's arrays (its sequence number in Times) and into the run's
// journal, synced, before StorePoint returns. The journal is begun with the
// first point, so a run that stores none leaves the journal it found.
#include "JournalFormat.h"
#include "PointTarget.h"

class CLvm5Doc;

namespace lvm5::journal {
class CRunJournal;
}

namespace lvm5::run {

class CDocumentTarget : public IPointTarget {
  public:
    // The document's arrays hold pointCount values at least (StartRun made
    // them); run: the conditions the journal records.
    CDocumentTarget(CLvm5Doc& doc, journal::CRunJournal& journal, journal::RunConditions run,
                    int pointCount);

    int PointCount() const override { return m_nPointCount; }
    bool StorePoint(int index, const PointValues& values, bool unsettled) override;
    PointValues StoredPoint(int index) const override;

    // Points stored so far: one more than the highest index stored.
    int Stored() const { return m_nStored; }

  private:
    CLvm5Doc& m_doc;
    journal::CRunJournal& m_journal;
    journal::RunConditions m_run;
    int m_nPointCount;
    int m_nStored = 0;
    bool m_bJournalBegun = false;
};

}  // namespace lvm5::run
