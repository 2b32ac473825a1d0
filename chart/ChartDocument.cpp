/*
 * Fills the plain ChartData that the drawing works from with the document's range, limits, sample
 * name and series arrays. The samples stay in the document's arrays, so those must outlive the
 * result.
 */
#include <algorithm>

#include "ChartDraw.h"
#include "Lvm5Doc.h"

ChartData ChartDataOf(const CLvm5Doc& doc) {
    ChartData d;
    // The arrays bound what can be drawn, whatever the count says.
    const bool haveArrays = doc.m_pfHorz && doc.m_pfVert && doc.m_pfYaw && doc.m_pfPitch;
    // One missing array makes the count 0, which DrawChart takes as nothing to draw. Otherwise a
    // count of 5000 with a capacity of 4096 gives 4096.
    d.m_nDataCount =
        haveArrays ? int(std::min<std::int64_t>(doc.m_nDataCount, doc.m_nCapacity)) : 0;
    d.m_fXStart = doc.m_fXStart;
    d.m_fXEnd = doc.m_fXEnd;
    d.m_fXStep = doc.m_fXStep;
    d.m_fAllMin = doc.m_fAllMin;
    d.m_fAllMax = doc.m_fAllMax;
    d.m_pfHorz = doc.m_pfHorz;
    d.m_pfVert = doc.m_pfVert;
    d.m_pfYaw = doc.m_pfYaw;
    d.m_pfPitch = doc.m_pfPitch;
    d.m_fHorzMax = doc.m_fHorzMax;
    d.m_fHorzMin = doc.m_fHorzMin;
    d.m_fVertMax = doc.m_fVertMax;
    d.m_fVertMin = doc.m_fVertMin;
    d.m_fYawMax = doc.m_fYawMax;
    d.m_fYawMin = doc.m_fYawMin;
    d.m_fPitchMax = doc.m_fPitchMax;
    d.m_fPitchMin = doc.m_fPitchMin;
    d.m_strSampleName = doc.m_strSampleName;
    return d;
}
