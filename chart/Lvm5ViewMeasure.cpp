// The start-measurement command of the chart view.
#include "CaptureOptions.h"
#include "Conditions.h"
#include "Lvm5View.h"
#include "MeasureRules.h"

namespace {
// Points either measurement dialog at the document's arrays and runs it; the
// number of points it stored.
template <class Dlg>
int RunMeasureDialog(Dlg& dlg, CLvm5Doc& doc) {
    dlg.m_pHorz = doc.m_pfHorz;
    dlg.m_pVert = doc.m_pfVert;
    dlg.m_pYaw = doc.m_pfYaw;
    dlg.m_pPitch = doc.m_pfPitch;
    dlg.m_pTimes = doc.m_pfTimes;
    dlg.m_nPointIndex = 0;
    // A completed run and an aborted one are finished alike.
    dlg.DoModal();
    return dlg.m_nPointIndex;
}
}  // namespace

void CLvm5View::OnMeasureStart() {
    if (g_nDivisionCount < 2) {
        MessageBox(lvm5::kCountNotSetText, lvm5::kErrorCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CLvm5Doc* pDoc = GetDocument();
    if (!pDoc)
        return;
    // The new arrays are made before anything else: when they cannot be, the
    // document keeps its points, title, path and modified flag, and nothing
    // is asked. Then a modified measurement is offered for saving, as New and
    // Open offer it, before the run replaces it.
    switch (pDoc->StartRun([pDoc] { return pDoc->SaveModified(); })) {
        case CLvm5Doc::RunStart::NoMemory:
            MessageBox(lvm5::kAllocFailedText, lvm5::kWarningCaption, MB_OK | MB_ICONEXCLAMATION);
            return;
        case CLvm5Doc::RunStart::Declined:
            return;
        case CLvm5Doc::RunStart::Started:
            break;
    }

    // Each point the dialog stores goes to the document's journal first.
    m_dlgMeasure.m_pJournal = &pDoc->m_journal;
    m_dlgMeasureEx.m_pJournal = &pDoc->m_journal;
    // The extended measurement only when the options say so (read at each run).
    if (lvm5::LoadCaptureOptions().bExtended)
        pDoc->m_nDataCount = RunMeasureDialog(m_dlgMeasureEx, *pDoc);
    else
        pDoc->m_nDataCount = RunMeasureDialog(m_dlgMeasure, *pDoc);
    pDoc->CalcStatistics();
    pDoc->SetModifiedFlag(true);
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
}
