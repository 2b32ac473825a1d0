#pragma once
// Measurements made in memory for the chart tests.
#include <functional>

#include "Lvm5Doc.h"

namespace lvm5::test {

// n points; channel c of point i is value(i, c); the statistics as a
// measurement leaves them.
void FillMeasurement(CLvm5Doc& doc, int n, const std::function<float(int, int)>& value);

}  // namespace lvm5::test
