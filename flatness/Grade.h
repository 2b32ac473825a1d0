#pragma once
// Grades of a surface plate by its flatness (the minimum zone), from the
// standards' formulas rather than their tables.
//   ASME B89.3.7: AA = 1 + 1.6 D^2 x 1e-6 um (D the diagonal, mm), A = 2 AA,
//   B = 4 AA.
//   ISO 8512-2 / JIS B 7513: t = c1 l + c2 um, l the diagonal rounded up to
//   the next 100 mm: grade 0 0.003 l + 2.5 (to the nearest 0.5 um), grade 1
//   0.006 l + 5, grade 2 0.012 l + 10, grade 3 0.024 l + 20 (to the nearest
//   1 um).
#include <optional>
#include <string>

namespace lvm5::flat {

struct Grade {
    double diagonalMm = 0;
    double asmeToleranceUm[3] = {};   // AA, A, B
    double isoLengthMm = 0;           // the diagonal rounded up to 100 mm
    double isoToleranceUm[4] = {};    // grades 0 to 3
    std::optional<std::string> asme;  // "AA", "A", "B"; none when beyond B
    std::optional<int> iso;           // 0 to 3; none when beyond 3
};

extern const char* const kAsmeGrades[3];  // "AA", "A", "B"

// The tolerances of a plate of length x width (mm) and the best grades that
// flatnessUm meets.
Grade GradePlate(double lengthMm, double widthMm, double flatnessUm);

// That the formulas were used, in words.
extern const char* const kGradeBasisText;

}  // namespace lvm5::flat
