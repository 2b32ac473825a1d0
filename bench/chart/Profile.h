#pragma once
// The measurement the chart benchmarks draw: a straightness profile of n
// points with a little noise on each channel.
#include <cmath>
#include <random>

#include "Lvm5Doc.h"

inline void FillProfile(CLvm5Doc& doc, int n, unsigned seed) {
    if (n <= 0 || !doc.PrepareData(n))
        return;
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.4f);
    for (int i = 0; i < n; ++i) {
        const float x = float(i) / float(n);
        doc.m_pfTimes[i] = float(i);
        doc.m_pfHorz[i] = 5.0f * std::sin(6.0f * x) + noise(rng);
        doc.m_pfVert[i] = 3.0f * std::cos(4.0f * x) + noise(rng);
        doc.m_pfYaw[i] = 8.0f * x - 4.0f + noise(rng);
        doc.m_pfPitch[i] = -2.0f + noise(rng);
    }
    doc.m_nDataCount = n;
    doc.CalcStatistics();
}
