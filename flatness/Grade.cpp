#include "Grade.h"

#include <cmath>

namespace lvm5::flat {

const char* const kAsmeGrades[3] = {"AA", "A", "B"};
const char* const kGradeBasisText =
    "等級は規格の式によります (規格の表ではありません): ASME B89.3.7 AA = 1 + 1.6 D² × 10⁻⁶ um "
    "(D: 対角線 mm), A = 2 AA, B = 4 AA; ISO 8512-2 / JIS B 7513 t = c1 l + c2 um "
    "(l: 対角線を 100 mm 単位に切り上げ; 0 級 0.003 l + 2.5 を 0.5 um 単位に丸め, "
    "1 級 0.006 l + 5, 2 級 0.012 l + 10, 3 級 0.024 l + 20 を 1 um 単位に丸め)。"
    "判定は最小領域法の平面度によります。";

namespace {
// Tolerances are met up to the rounding of their own arithmetic.
bool Meets(double flatness, double tolerance) {
    return flatness <= tolerance * (1 + 1e-12);
}
}  // namespace

Grade GradePlate(double lengthMm, double widthMm, double flatnessUm) {
    Grade g;
    g.diagonalMm = std::hypot(lengthMm, widthMm);
    const double aa = 1.0 + 1.6 * g.diagonalMm * g.diagonalMm * 1e-6;
    g.asmeToleranceUm[0] = aa;
    g.asmeToleranceUm[1] = 2 * aa;
    g.asmeToleranceUm[2] = 4 * aa;
    // Rounded up to the next 100 mm; a diagonal of whole hundreds stays (the
    // small epsilon keeps 1000.0000000001 from the product of 0.1 steps).
    const double l = std::ceil(g.diagonalMm / 100.0 - 1e-9) * 100.0;
    g.isoLengthMm = l;
    g.isoToleranceUm[0] = std::round((0.003 * l + 2.5) * 2) / 2;
    g.isoToleranceUm[1] = std::round(0.006 * l + 5);
    g.isoToleranceUm[2] = std::round(0.012 * l + 10);
    g.isoToleranceUm[3] = std::round(0.024 * l + 20);
    for (int k = 0; k < 3 && !g.asme; ++k)
        if (Meets(flatnessUm, g.asmeToleranceUm[k]))
            g.asme = kAsmeGrades[k];
    for (int k = 0; k < 4 && !g.iso; ++k)
        if (Meets(flatnessUm, g.isoToleranceUm[k]))
            g.iso = k;
    return g;
}

}  // namespace lvm5::flat
