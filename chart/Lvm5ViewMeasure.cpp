// The start-measurement command of the chart view.
#include "Conditions.h"
#include "Lvm5View.h"
#include "MeasureRules.h"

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

    m_dlgMeasure.m_pHorz = pDoc->m_pfHorz;
    m_dlgMeasure.m_pVert = pDoc->m_pfVert;
    m_dlgMeasure.m_pYaw = pDoc->m_pfYaw;
    m_dlgMeasure.m_pPitch = pDoc->m_pfPitch;
    m_dlgMeasure.m_pTimes = pDoc->m_pfTimes;
    m_dlgMeasure.m_nPointIndex = 0;
    // A completed run and an aborted one are finished alike.
    m_dlgMeasure.DoModal();

    pDoc->m_nDataCount = m_dlgMeasure.m_nPointIndex;
    pDoc->CalcStatistics();
    pDoc->SetModifiedFlag(true);
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
}
