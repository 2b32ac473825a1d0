#pragma once
// The points of one flatness line measured by either measurement dialog: kept
// here and in the line's own journal (synced) before StorePoint returns, so a
// crash loses none of them. The journal is begun with the first point and
// stays until the job is saved; the line takes the points only once all of
// them are in.
#include <vector>

#include "FlatnessJob.h"
#include "JournalFormat.h"
#include "PointTarget.h"

namespace lvm5::journal {
class CRunJournal;
}

namespace lvm5::flat {

class CLineTarget : public IPointTarget {
  public:
    CLineTarget(journal::CRunJournal& journal, journal::RunConditions run, int pointCount);

    int PointCount() const override { return m_nPointCount; }
    bool StorePoint(int index, const PointValues& values, bool unsettled) override;
    PointValues StoredPoint(int index) const override;

    int Stored() const { return static_cast<int>(m_points.size()); }
    bool Complete() const { return Stored() == m_nPointCount; }
    // The readings of the job's channel and all four channels, as read.
    void CopyInto(Line& line, Channel channel) const;

  private:
    journal::CRunJournal& m_journal;
    journal::RunConditions m_run;
    int m_nPointCount;
    std::vector<PointValues> m_points;
    bool m_bJournalBegun = false;
};

}  // namespace lvm5::flat
