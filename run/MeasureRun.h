#pragma once
// The owner of a measurement run in the document: "測定開始" comes here.
//
//     CMeasureRun run;
//     run.SetJournalFolder(lvm5::journal::DefaultFolder());   // none: no journal
//     run.Start(doc, view);    // conditions, save prompt, dialog, end
//
// A run checks the conditions (a division count of 2 or more), makes the
// document's new arrays before anything is asked (an allocation failure
// leaves the document as it was), offers a modified measurement for saving,
// runs the original or the extended dialog (the measurement options decide,
// read at each run) with the document as the points' target, and at its end
// gives the document its points, statistics and modified flag and tells the
// views. A run that stored no point leaves the document as it was before
// (points, title, path, modified flag, and its journal).
//
// The run keeps the measurement's journal while the measurement is not safe:
// it ends when the document is saved or its changes are given up at a save
// prompt whose command went ahead.
#include <memory>
#include <string>

#include "MeasureDlg.h"
#include "MeasureExDlg.h"

class CLvm5Doc;
class CWnd;

namespace lvm5::journal {
class CRunJournal;
class COrphanJournal;
}  // namespace lvm5::journal

class CMeasureRun {
  public:
    CMeasureRun();
    ~CMeasureRun();
    CMeasureRun(const CMeasureRun&) = delete;
    CMeasureRun& operator=(const CMeasureRun&) = delete;

    // Journals go into folder; without one (unattended runs) none is kept.
    void SetJournalFolder(const std::string& folder);
    const lvm5::journal::CRunJournal& Journal() const;

    // "測定開始" on doc; owner is the window its messages belong to.
    void Start(CLvm5Doc& doc, CWnd* owner);
    // A journal found at start-up, restored into doc as its measurement
    // (which then goes on being journalled by it); false when the document
    // could not take it (it said why), the journal then kept for later.
    bool Restore(CLvm5Doc& doc, lvm5::journal::COrphanJournal& orphan);

    CMeasureDlg m_dlgMeasure;
    CMeasureExDlg m_dlgMeasureEx;

  private:
    struct Shared;
    // The document tells the run when its measurement is safe or given up.
    void Attach(CLvm5Doc& doc);
    std::shared_ptr<Shared> m_shared;
};
