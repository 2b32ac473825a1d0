/*
 * Collects a line's points in index order, passing each to the journal as it arrives, and copies
 * the set into the job's line on request.
 */
#include "LineTarget.h"

#include "RunJournal.h"

namespace lvm5::flat {

CLineTarget::CLineTarget(journal::CRunJournal& journal, journal::RunConditions run, int pointCount)
    : m_journal(journal), m_run(std::move(run)), m_nPointCount(pointCount) {}

// With three points stored, index 3 appends, 0 to 2 replace a point measured again, and 4 is
// refused because it would leave a gap.
bool CLineTarget::StorePoint(int index, const PointValues& values, bool unsettled) {
    if (index < 0 || index >= m_nPointCount || index > Stored())
        return false;
    if (index == Stored())
        m_points.push_back(values);
    else
        m_points[static_cast<std::size_t>(index)] = values;
    // Begun once only, even when point 0 is measured again.
    if (!m_bJournalBegun) {
        m_journal.Begin(m_run);
        m_bJournalBegun = true;
    }
    return m_journal.Store({index, static_cast<float>(index), values[kHorizontal],
                            values[kVertical], values[kYawing], values[kPitching], unsettled});
}

PointValues CLineTarget::StoredPoint(int index) const {
    if (index < 0 || index >= Stored())
        return {};
    return m_points[static_cast<std::size_t>(index)];
}

// Replaces what the line held. Any channel but pitching gives the yawing values; their sign is
// left as read.
void CLineTarget::CopyInto(Line& line, Channel channel) const {
    const int c = channel == Channel::Pitching ? kPitching : kYawing;
    line.readings.clear();
    line.points.clear();
    for (const PointValues& v : m_points) {
        line.readings.push_back(static_cast<double>(v[static_cast<std::size_t>(c)]));
        line.points.push_back({v[kHorizontal], v[kVertical], v[kYawing], v[kPitching]});
    }
    line.count = Stored();
}

}  // namespace lvm5::flat
