#include "MeasureRun.h"

#include <vector>

#include "CaptureOptions.h"
#include "Conditions.h"
#include "DocumentTarget.h"
#include "Lvm5Doc.h"
#include "MeasureRules.h"
#include "Prompts.h"
#include "RunJournal.h"
#include "Wnd.h"

// Shared with the document's notice, which may come after the run is gone.
struct CMeasureRun::Shared {
    lvm5::journal::CRunJournal journal;
    // Between the start's save prompt and the run's first point: an answer
    // of No gives the changes up only once the run replaces them.
    bool bStarting = false;
    bool bGivenUp = false;
};

CMeasureRun::CMeasureRun() : m_shared(std::make_shared<Shared>()) {}

CMeasureRun::~CMeasureRun() = default;

void CMeasureRun::SetJournalFolder(const std::string& folder) {
    m_shared->journal.SetFolder(folder);
}

const lvm5::journal::CRunJournal& CMeasureRun::Journal() const {
    return m_shared->journal;
}

void CMeasureRun::Attach(CLvm5Doc& doc) {
    doc.m_onMeasurementSafe = [weak = std::weak_ptr<Shared>(m_shared)](bool saved) {
        const std::shared_ptr<Shared> s = weak.lock();
        if (!s)
            return;
        if (s->bStarting && !saved) {
            s->bGivenUp = true;
            return;
        }
        s->journal.End();
    };
}

namespace {
int ShowBox(CWnd* owner, const char* text, const char* caption) {
    return owner ? owner->MessageBox(text, caption, MB_OK | MB_ICONEXCLAMATION)
                 : UserPrompts().MessageBox(text, caption, MB_OK | MB_ICONEXCLAMATION);
}

// Either dialog, pointed at the run's target; the number of points it took.
template <class Dlg>
int RunDialog(Dlg& dlg, lvm5::IPointTarget& target) {
    dlg.m_pTarget = &target;
    dlg.m_nPointIndex = 0;
    // A completed run and an aborted one are finished alike.
    dlg.DoModal();
    dlg.m_pTarget = nullptr;
    return dlg.m_nPointIndex;
}
}  // namespace

void CMeasureRun::Start(CLvm5Doc& doc, CWnd* owner) {
    if (g_nDivisionCount < 2) {
        ShowBox(owner, lvm5::kCountNotSetText, lvm5::kErrorCaption);
        return;
    }
    Attach(doc);
    // The new arrays are made before anything else: when they cannot be, the
    // document keeps its points, title, path and modified flag, and nothing
    // is asked. Then a modified measurement is offered for saving, as New and
    // Open offer it, before the run replaces it.
    m_shared->bStarting = true;
    m_shared->bGivenUp = false;
    const CLvm5Doc::RunStart started = doc.StartRun([&doc] { return doc.SaveModified(); });
    m_shared->bStarting = false;
    switch (started) {
        case CLvm5Doc::RunStart::NoMemory:
            ShowBox(owner, lvm5::kAllocFailedText, lvm5::kWarningCaption);
            return;
        case CLvm5Doc::RunStart::Declined:
            return;
        case CLvm5Doc::RunStart::Started:
            break;
    }

    lvm5::run::CDocumentTarget target(doc, m_shared->journal,
                                      {g_nDivisionCount, doc.m_strSampleName, doc.m_timeMeasured},
                                      static_cast<int>(g_nDivisionCount) + 1);
    // The extended measurement only when the options say so (read at each run).
    if (lvm5::LoadCaptureOptions().bExtended)
        RunDialog(m_dlgMeasureEx, target);
    else
        RunDialog(m_dlgMeasure, target);

    // A run that stored nothing gives back what the document held, and the
    // changes given up at the prompt (with their journal) stay.
    const int points = target.Stored();
    doc.EndRun(points);
    if (points > 0)
        doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr, 0, nullptr);
}

bool CMeasureRun::Restore(CLvm5Doc& doc, lvm5::journal::COrphanJournal& orphan) {
    const auto& contents = orphan.GetContents();
    if (!contents)
        return false;
    std::vector<CLvm5Doc::StoredPoint> points;
    points.reserve(contents->points.size());
    for (const lvm5::journal::Point& p : contents->points)
        points.push_back({p.time, p.horz, p.vert, p.yaw, p.pitch});
    const lvm5::journal::RunConditions& run = contents->run;
    if (!doc.RestoreRun(run.divisionCount, run.sampleName, run.startTime, points))
        return false;
    Attach(doc);
    m_shared->journal.Adopt(orphan);
    return true;
}
