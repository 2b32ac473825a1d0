/*
 * Fills a document's channel arrays from a function of point and channel, then sets the count and
 * computes the statistics from the finished data.
 */
#include "ChartTestData.h"

#include <gtest/gtest.h>

namespace lvm5::test {

void FillMeasurement(CLvm5Doc& doc, int n, const std::function<float(int, int)>& value) {
    // A failure here returns from this helper alone; the calling test runs on.
    ASSERT_TRUE(doc.PrepareData(n));
    for (int i = 0; i < n; ++i) {
        doc.m_pfTimes[i] = float(i);
        doc.m_pfHorz[i] = value(i, 0);
        doc.m_pfVert[i] = value(i, 1);
        doc.m_pfYaw[i] = value(i, 2);
        doc.m_pfPitch[i] = value(i, 3);
    }
    doc.m_nDataCount = n;
    doc.CalcStatistics();
}

}  // namespace lvm5::test
