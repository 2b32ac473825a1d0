#pragma once
// Jobs the flatness tests share: Moody's published Union Jack and jobs
// measured on a known surface.
#include <functional>

#include "FlatnessJob.h"

namespace lvm5::flat::test {

// Moody's example: all lines at 4 in (101.6 mm), readings in arc-seconds.
Job MoodyJob();

// A surface z(x, y) in um over mm.
using Surface = std::function<double(double x, double y)>;

// The reading (arc-seconds) that a foot of span stepMm sees rising from z0
// to z1 um: the inverse of the integration.
double ReadingFor(double z0, double z1, double stepMm);

// A Union Jack of the given set-up whose lines read the surface exactly (each
// line's stations where the geometry puts them).
Job UnionJackOn(const Surface& s, double lengthMm, double widthMm, int lengthSteps, int widthSteps,
                int diagonalSteps);
// A grid job whose lines read the surface exactly.
Job GridOn(const Surface& s, int columns, int rows, double xStepMm, double yStepMm);

}  // namespace lvm5::flat::test
