/*
 * Evaluates a flatness job from its readings to a grade, and keeps the closure limit in the
 * settings. Evaluate checks the job, then hands it to the Union Jack or the grid path; each fills
 * r.stations and r.heights, and the planes, the range check and the grade are then worked out from
 * the stations alike. An entry in r.error ends the evaluation, while warnings leave the result
 * usable.
 */
#include "Flatness.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Evaluation.h"
#include "Format.h"
#include "Settings.h"

namespace lvm5::flat {

const char* const kTextClosureExceeded = "閉合誤差が許容を超えています";
const char* const kTextNoMemory = "領域が確保できませんでした。";

namespace {

const char* const kTextOutOfRange = "値が大きすぎて評価できません。";
const char* const kSettingsSection = "Flatness";
const char* const kClosureLimitEntry = "ClosureLimitUm";

// Catches readings so large that heights or plane figures became infinite or NaN, which would
// otherwise reach the grade.
bool AllFinite(const Result& r) {
    for (const Point3& p : r.stations)
        if (!std::isfinite(p.z))
            return false;
    for (const PlaneFit* f : {&r.leastSquares, &r.minimumZone})
        if (!std::isfinite(f->flatness) || !std::isfinite(f->plane.a) ||
            !std::isfinite(f->plane.b) || !std::isfinite(f->plane.c))
            return false;
    return true;
}

// Station heights as the mean of the lines that share them.
std::vector<Point3> SharedStations(const UnionJackGeometry& g,
                                   const std::vector<std::vector<double>>& heights) {
    // Sums first and divides afterwards: a station given 1, 2 and 4.5 um by three lines gets 2.5
    // um. The divisor is at least 1, so a station on no line stays at 0.
    std::vector<Point3> points(g.stations.size());
    std::vector<int> count(g.stations.size(), 0);
    for (std::size_t l = 0; l < g.stationOf.size(); ++l)
        for (std::size_t k = 0; k < g.stationOf[l].size(); ++k) {
            const int s = g.stationOf[l][k];
            points[s].z += heights[l][k];
            ++count[s];
        }
    for (std::size_t s = 0; s < points.size(); ++s) {
        points[s].x = g.stations[s].x;
        points[s].y = g.stations[s].y;
        points[s].z /= std::max(count[s], 1);
    }
    return points;
}

// Moody's heights are the main result here and the adjustment is an addition: if that fails, a
// warning is left and r.adjusted stays unset.
void EvaluateUnionJack(const Job& job, const Options& options, Result& r) {
    const UnionJackGeometry g = MakeUnionJackGeometry(job);
    r.lengthMm = g.lengthMm;
    r.widthMm = g.widthMm;
    r.warnings = g.warnings;
    MoodyResult m = MoodyTie(job);
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l) {
        LineHeights lh;
        lh.line = kUnionJackLines[l];
        for (std::size_t k = 0; k < g.stationOf[l].size(); ++k) {
            const PlanPoint& p = g.stations[g.stationOf[l][k]];
            lh.x.push_back(p.x);
            lh.y.push_back(p.y);
        }
        lh.z = m.heights[l];
        r.heights.push_back(std::move(lh));
    }
    r.stations = SharedStations(g, m.heights);
    const double worst = std::max(std::fabs(m.closureEW), std::fabs(m.closureNS));
    // Written as a negation so that a NaN in worst counts as exceeded; a closure equal to the
    // limit passes.
    r.closureExceeded = !(worst <= options.closureLimitUm);
    if (r.closureExceeded)
        r.warnings.push_back(
            std::string(kTextClosureExceeded) +
            FormatC(" (E-W %.3f um, N-S %.3f um, 許容 %.3g um)。測定をやり直してください。",
                    m.closureEW, m.closureNS, options.closureLimitUm));
    // Moved only now because the heights and closures of m are read above.
    r.moody = std::move(m);

    std::string why;
    AdjustedResult a = AdjustUnionJack(job, g, why);
    if (!why.empty()) {
        r.warnings.push_back(why);
        return;
    }
    // Shown in Moody's frame: the plane that the adjustment leaves free is
    // the one that brings its heights nearest to Moody's, then above the
    // lowest station like them.
    std::vector<Point3> diff(r.stations.size());
    std::vector<double> z(r.stations.size(), 0.0);
    // A shared station is written once per line, each time with the same value, since
    // AdjustUnionJack copies its line heights from one list of stations.
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (std::size_t k = 0; k < g.stationOf[l].size(); ++k)
            z[g.stationOf[l][k]] = a.heights[l][k];
    for (std::size_t s = 0; s < diff.size(); ++s)
        diff[s] = {r.stations[s].x, r.stations[s].y, z[s] - r.stations[s].z};
    // The plane is fitted to the differences, not to the heights. If the adjusted heights lay 2 um
    // above Moody's everywhere, the plane would be a constant 2 um and subtracting it would bring
    // them together.
    const Plane frame = LeastSquaresPlane(diff).plane;
    double lowest = 0;
    for (std::size_t s = 0; s < z.size(); ++s) {
        z[s] -= frame.At(r.stations[s].x, r.stations[s].y);
        // The first station seeds the minimum, so the initial 0 has no effect when all heights are
        // positive.
        lowest = s ? std::min(lowest, z[s]) : z[s];
    }
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (std::size_t k = 0; k < g.stationOf[l].size(); ++k)
            a.heights[l][k] = z[g.stationOf[l][k]] - lowest;
    r.adjusted = std::move(a);
}

void EvaluateGridJob(const Job& job, Result& r) {
    std::string why;
    GridResult g = EvaluateGrid(job, why);
    if (!why.empty()) {
        r.error = why;
        return;
    }
    const int C = g.columns, R = g.rows;
    // C columns span C - 1 steps: 5 columns at 100 mm make 400 mm.
    r.lengthMm = (C - 1) * job.grid.xStepMm;
    r.widthMm = (R - 1) * job.grid.yStepMm;
    r.stations.resize(g.heights.size());
    // Stations are stored row by row, so with 5 columns the node in row 2, column 3 (from 0) is at
    // 2 * 5 + 3 = 13. The line functions below use the same index.
    for (int j = 0; j < R; ++j)
        for (int i = 0; i < C; ++i)
            r.stations[j * C + i] = {i * job.grid.xStepMm, j * job.grid.yStepMm,
                                     g.heights[j * C + i]};
    // node turns a position along the line into a station index, which lets one function serve
    // both rows and columns. Each station therefore appears in one row and one column.
    auto lineOf = [&](std::string name, int count, auto node) {
        LineHeights lh;
        lh.line = std::move(name);
        for (int k = 0; k < count; ++k) {
            const Point3& p = r.stations[node(k)];
            lh.x.push_back(p.x);
            lh.y.push_back(p.y);
            lh.z.push_back(p.z);
        }
        r.heights.push_back(std::move(lh));
    };
    for (int j = 0; j < R; ++j)
        lineOf(GridRowName(j), C, [&](int i) { return j * C + i; });
    for (int i = 0; i < C; ++i)
        lineOf(GridColumnName(i), R, [&](int j) { return j * C + i; });
    // The suspect reading is only reported; the heights above still include it.
    if (g.suspect)
        r.warnings.push_back(
            FormatC("セルの閉合誤差は線 %s の読み値 %d (0 から数えて) が %.3f um "
                    "ずれていることで説明できます。"
                    "この読み値を測り直してください。",
                    g.suspect->line.c_str(), g.suspect->reading, g.suspect->um));
    // Comes last because the warning still reads g.suspect.
    r.grid = std::move(g);
}

}  // namespace

std::optional<double> ParseClosureLimit(std::string_view text) {
    return eval::ParsePositiveNumber(text);
}

double LoadClosureLimit() {
    // A stored text that does not parse as a positive number gives the default limit.
    return ParseClosureLimit(settings::Get(kSettingsSection, kClosureLimitEntry))
        .value_or(kDefaultClosureLimitUm);
}

bool SaveClosureLimit(double limitUm) {
    return settings::Put(kSettingsSection, kClosureLimitEntry, eval::ShortestNumber(limitUm));
}

Result Evaluate(const Job& job, const Options& options) {
    Result r;
    r.method = job.method;
    r.convention = ConventionText(job);
    r.closureLimitUm = options.closureLimitUm;
    // Has to come before the evaluation, since AdjustUnionJack relies on a job that passed this
    // check.
    r.error = CheckJob(job, true);
    if (!r.error.empty())
        return r;
    try {
        if (job.method == Method::UnionJack)
            EvaluateUnionJack(job, options, r);
        else
            EvaluateGridJob(job, r);
        if (!r.error.empty())
            return r;
        // For a Union Jack these planes fit the mean of Moody's heights; the adjusted heights have
        // their own planes in r.adjusted.
        r.leastSquares = LeastSquaresPlane(r.stations);
        r.minimumZone = MinimumZonePlane(r.stations);
        if (!AllFinite(r)) {
            r.error = kTextOutOfRange;
            return r;
        }
        // No grade is given when the closure is exceeded or the plate's size is unknown. The grade
        // rests on the minimum zone flatness, not on the least-squares one.
        if (job.plateMm && !r.closureExceeded)
            r.grade = GradePlate((*job.plateMm)[0], (*job.plateMm)[1], r.minimumZone.flatness);
    } catch (const std::bad_alloc&) {
        // The result may be partly filled at this point, so r.error decides whether its figures
        // count.
        r.error = kTextNoMemory;
    }
    return r;
}

}  // namespace lvm5::flat
