#pragma once
// Where a measurement dialog puts the points of a run. Both dialogs (the
// original and the extended one) take readings from the instrument and hand
// each point here; whoever owns the run keeps it (in its measurement and its
// journal) before StorePoint returns, so the dialog may then show the point
// as finished. The dialog learns from it how many points the run takes and
// ends the run after the last one.
//
//     class CMyTarget : public lvm5::IPointTarget { ... };
//     CMyTarget target(...);
//     dlg.m_pTarget = &target;     // CMeasureDlg or CMeasureExDlg
//     dlg.m_nPointIndex = 0;       // the first point the dialog takes
//     dlg.DoModal();               // afterwards m_nPointIndex: points taken
//
// The document's run (run/CDocumentTarget) is one implementation.
#include <array>

#include "Channels.h"

namespace lvm5 {

// One point's readings, scaled: Horizontal and Vertical in um, Yawing and
// Pitching in sec (the order of kChannels).
using PointValues = std::array<float, kChannelCount>;

class IPointTarget {
  public:
    virtual ~IPointTarget() = default;

    // The points of the run, numbered 0 .. PointCount() - 1; the dialog ends
    // the run once the last one is stored.
    virtual int PointCount() const = 0;
    // Keeps point `index` (0 .. PointCount() - 1): the next one, or one
    // stored before, which it replaces (the extended dialog takes points
    // again). True when the point is also safe on disk; false when it is
    // kept but its journal could not be written: the run goes on and the
    // dialog tells the operator once. unsettled: taken at once before its
    // reading settled (the extended dialog's 今すぐ取得); the journal keeps
    // the mark.
    virtual bool StorePoint(int index, const PointValues& values, bool unsettled) = 0;
    // A point stored in this run, as stored (for the extended dialog's chart).
    virtual PointValues StoredPoint(int index) const = 0;
};

}  // namespace lvm5
