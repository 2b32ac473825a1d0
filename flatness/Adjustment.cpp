/*
 * Sets up and solves one least-squares problem for the whole Union Jack. Stations and tilts are
 * numbered as unknowns, each reading adds one equation, and the solution is spread back into
 * heights, tilts, residuals and two fitted planes. Equations are added line by line and reading by
 * reading, and the residuals are cut up again in that same order, so the two loops must stay in
 * step.
 */
#include "Adjustment.h"

#include <cmath>

#include "SparseLeastSquares.h"

namespace lvm5::flat {

const char* const kRedundancyNoteText =
    "冗長度が小さいため、残差は閉合誤差以上のことを示しません。共有点の間の読み値は同じ残差を持ち、"
    "誤った読み値を特定することはできません。";

AdjustedResult AdjustUnionJack(const Job& job, const UnionJackGeometry& geometry,
                               std::string& error) {
    AdjustedResult r;
    r.reference = job.reference;
    const bool level = job.reference == Reference::Level;
    const int stations = static_cast<int>(geometry.stations.size());
    // The datum: the south-west corner, and for free tilts also the south-east
    // and north-west corners (three points fix a plane).
    std::vector<int> unknownOf(stations);
    std::vector<char> fixed(stations, 0);
    // Adding a plane to all heights changes the steps of a line by a constant, which that line's
    // own tilt absorbs, so three corners must be held. One offset shared by all lines cannot
    // absorb it, and a level needs only one held corner.
    fixed[static_cast<int>(Node::SW)] = 1;
    if (!level)
        fixed[static_cast<int>(Node::SE)] = fixed[static_cast<int>(Node::NW)] = 1;
    // Numbered for elimination without fill: the lines' own stations (chains)
    // first, then the nodes that join them, then the tilts every station of a
    // line shares.
    int next = 0;
    for (int s = kNodeCount; s < stations; ++s)
        unknownOf[s] = next++;
    // -1 marks a held station: it goes into the equations as it is, and the height is read back as
    // 0.
    for (int s = 0; s < kNodeCount; ++s)
        unknownOf[s] = fixed[s] ? -1 : next++;
    const int tilts = level ? 1 : static_cast<int>(kUnionJackLineCount);
    const int unknowns = next + tilts;

    SparseLeastSquares ls(unknowns, true);
    std::vector<std::vector<double>> steps(kUnionJackLineCount);
    std::size_t observations = 0;
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l) {
        const Line& line = UnionJackLineOf(job, static_cast<UnionJackLine>(l));
        // Differencing the integrated heights gives the steps with the job's sign applied; h has
        // one more entry than the line has readings.
        const std::vector<double> h = IntegrateLine(line, job.invertSign);
        steps[l].resize(line.readings.size());
        for (std::size_t k = 0; k < steps[l].size(); ++k)
            steps[l][k] = h[k + 1] - h[k];
        observations += steps[l].size();
    }
    ls.Reserve(observations);
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l) {
        const Line& line = UnionJackLineOf(job, static_cast<UnionJackLine>(l));
        const std::vector<int>& id = geometry.stationOf[l];
        // Tilts follow the heights in the solution, starting at index next.
        const int tilt = next + (level ? 0 : static_cast<int>(l));
        // The level's offset is in um per mm, so it acts on a step in proportion to the step
        // length: 0.02 um/mm over 100 mm adds 2 um.
        const double tiltCoefficient = level ? line.stepMm : 1.0;
        // Each equation reads: far height less near height plus tilt equals the measured step.
        for (std::size_t k = 0; k < steps[l].size(); ++k)
            ls.Add({{unknownOf[id[k + 1]], 1.0}, {unknownOf[id[k]], -1.0}, {tilt, tiltCoefficient}},
                   steps[l][k]);
    }
    if (!ls.Solve()) {
        error = "最小二乗法による調整ができませんでした (線の配置から高さが決まりません)。";
        return r;
    }
    // Held corners were never counted as unknowns, so nothing more has to be subtracted for the
    // datum.
    r.redundancy = static_cast<int>(observations) - unknowns;
    const std::vector<double>& u = ls.Solution();
    std::vector<double> z(stations);
    for (int s = 0; s < stations; ++s)
        z[s] = unknownOf[s] < 0 ? 0.0 : u[unknownOf[s]];
    r.tilts.assign(u.begin() + next, u.end());

    const std::vector<double> v = ls.Residuals();
    r.residuals.resize(kUnionJackLineCount);
    std::size_t at = 0;
    // Starting below zero lets the first residual be recorded even when it is 0.
    double sum = 0, largest = -1;
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l) {
        r.residuals[l].assign(v.begin() + at, v.begin() + at + steps[l].size());
        at += steps[l].size();
        for (std::size_t k = 0; k < r.residuals[l].size(); ++k) {
            const double e = r.residuals[l][k];
            sum += e * e;
            // Readings between two shared stations share one residual up to
            // rounding: the first of them is the largest.
            if (std::fabs(e) > largest * (1 + 1e-9) + 1e-12) {
                largest = std::fabs(e);
                r.largest = {static_cast<int>(l), static_cast<int>(k), e};
            }
        }
    }
    r.rmsResidualUm = observations ? std::sqrt(sum / static_cast<double>(observations)) : 0.0;

    // Each station enters the plane fits once, however many lines cross it.
    std::vector<Point3> points(stations);
    for (int s = 0; s < stations; ++s)
        points[s] = {geometry.stations[s].x, geometry.stations[s].y, z[s]};
    r.leastSquares = LeastSquaresPlane(points);
    r.minimumZone = MinimumZonePlane(points);
    r.heights.resize(kUnionJackLineCount);
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (int s : geometry.stationOf[l])
            r.heights[l].push_back(z[s]);
    return r;
}

}  // namespace lvm5::flat
