// The Union Jack adjusted by least squares over all eight lines, against
// known surfaces, an independent dense solution and Moody's closures.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <numbers>

#include "Flatness.h"
#include "FlatnessTestData.h"

namespace lvm5::flat {
namespace {

const test::Surface kSurface = [](double x, double y) {
    return 0.004 * x - 0.002 * y + 2.5 * std::sin(x / 300) * std::cos(y / 250) + 1e-6 * x * y;
};

Job KnownJob() {
    return test::UnionJackOn(kSurface, 1200, 800, 12, 8, 14);
}

// The largest difference between two sets of station heights once the
// plane that best brings one onto the other is taken away (or only a
// constant, for the level's heights).
double DifferenceUpToPlane(const UnionJackGeometry& g, const std::vector<std::vector<double>>& a,
                           const std::function<double(int line, int k)>& b, bool constantOnly) {
    std::vector<Point3> diff;
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (std::size_t k = 0; k < a[l].size(); ++k) {
            const PlanPoint p = g.stations[g.stationOf[l][k]];
            diff.push_back({p.x, p.y, a[l][k] - b(static_cast<int>(l), static_cast<int>(k))});
        }
    Plane plane = LeastSquaresPlane(diff).plane;
    if (constantOnly)
        plane.a = plane.b = 0;
    return Deviate(diff, plane, true).flatness / 2;
}

double SurfaceAt(const UnionJackGeometry& g, int l, int k) {
    const PlanPoint p = g.stations[g.stationOf[l][k]];
    return kSurface(p.x, p.y);
}

TEST(Adjustment, FreeTiltsRecoverTheSurface) {
    Job job = KnownJob();
    // Each line's instrument reference its own: a different constant angle.
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (double& r : job.lines[l].readings)
            r += 1.5 * static_cast<double>(l) - 4;
    const UnionJackGeometry g = MakeUnionJackGeometry(job);
    std::string error;
    const AdjustedResult a = AdjustUnionJack(job, g, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(a.redundancy, 2);
    EXPECT_LT(DifferenceUpToPlane(
                  g, a.heights, [&](int l, int k) { return SurfaceAt(g, l, k); }, false),
              1e-6);
    for (const auto& line : a.residuals)
        for (double v : line)
            EXPECT_NEAR(v, 0, 1e-9);
    EXPECT_NEAR(a.rmsResidualUm, 0, 1e-9);
}

TEST(Adjustment, LevelWithACommonOffsetRecoversTheSurfaceAndItsTilt) {
    Job job = KnownJob();
    job.reference = Reference::Level;
    for (Line& line : job.lines)
        for (double& r : line.readings)
            r += 3.0;  // the level's zero, the same for every reading
    const UnionJackGeometry g = MakeUnionJackGeometry(job);
    std::string error;
    const AdjustedResult a = AdjustUnionJack(job, g, error);
    ASSERT_EQ(error, "");
    // 118 readings; 111 stations and one offset, less the datum's height.
    EXPECT_EQ(a.redundancy, 118 - (111 + 1 - 1));
    // Tied to gravity: only a constant is free, the tilt comes back too.
    EXPECT_LT(DifferenceUpToPlane(
                  g, a.heights, [&](int l, int k) { return SurfaceAt(g, l, k); }, true),
              1e-6);
    EXPECT_NEAR(a.tilts[0], 1000 * std::tan(3.0 / 206264.80624709636), 1e-9);  // um per mm
    EXPECT_NEAR(a.rmsResidualUm, 0, 1e-9);
}

// The readings that make the given height steps.
Job WithSteps(Job job, const std::vector<std::vector<double>>& steps) {
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (std::size_t k = 0; k < steps[l].size(); ++k)
            job.lines[l].readings[k] = test::ReadingFor(0, steps[l][k], job.lines[l].stepMm);
    return job;
}

std::vector<std::vector<double>> Steps(const Job& job) {
    std::vector<std::vector<double>> s(kUnionJackLineCount);
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l) {
        const std::vector<double> h = IntegrateLine(job.lines[l], job.invertSign);
        for (std::size_t k = 0; k + 1 < h.size(); ++k)
            s[l].push_back(h[k + 1] - h[k]);
    }
    return s;
}

TEST(Adjustment, BadReadingMatchesDenseSolutionAndMoodysClosures) {
    Job job = KnownJob();
    job.FindLine("E-W")->readings[3] += 2.0;  // arc-seconds
    const UnionJackGeometry g = MakeUnionJackGeometry(job);
    std::string error;
    const AdjustedResult a = AdjustUnionJack(job, g, error);
    ASSERT_EQ(error, "");

    // The same model, dense, with no datum: the minimum-norm solution of
    // every station and every tilt.
    const std::vector<std::vector<double>> d = Steps(job);
    const int stations = static_cast<int>(g.stations.size());
    int observations = 0;
    for (const auto& s : d)
        observations += static_cast<int>(s.size());
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(observations, stations + 8);
    Eigen::VectorXd b(observations);
    int row = 0;
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (std::size_t k = 0; k < d[l].size(); ++k, ++row) {
            A(row, g.stationOf[l][k + 1]) += 1;
            A(row, g.stationOf[l][k]) -= 1;
            A(row, stations + static_cast<int>(l)) = 1;
            b[row] = d[l][k];
        }
    const Eigen::VectorXd u = A.completeOrthogonalDecomposition().solve(b);
    const Eigen::VectorXd v = A * u - b;
    EXPECT_EQ(observations - A.fullPivLu().rank(), a.redundancy);
    row = 0;
    double sum = 0;
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (std::size_t k = 0; k < d[l].size(); ++k, ++row) {
            EXPECT_NEAR(a.residuals[l][k], v[row], 1e-9) << kUnionJackLines[l] << " " << k;
            sum += v[row] * v[row];
        }
    EXPECT_NEAR(a.rmsResidualUm, std::sqrt(sum / observations), 1e-12);
    EXPECT_GT(a.rmsResidualUm, 0.01);
    EXPECT_LT(DifferenceUpToPlane(
                  g, a.heights, [&](int l, int k) { return u[g.stationOf[l][k]]; }, false),
              1e-9);

    // The misclosure the residuals carry is Moody's: the readings corrected
    // by them close both centre lines, and the residuals alone close by
    // the opposite of the job's closures.
    const MoodyResult bad = MoodyTie(job);
    EXPECT_GT(std::fabs(bad.closureEW), 0.1);
    std::vector<std::vector<double>> corrected = d;
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (std::size_t k = 0; k < d[l].size(); ++k)
            corrected[l][k] += a.residuals[l][k];
    const MoodyResult closed = MoodyTie(WithSteps(job, corrected));
    EXPECT_NEAR(closed.closureEW, 0, 1e-9);
    EXPECT_NEAR(closed.closureNS, 0, 1e-9);
    const MoodyResult residualsAlone = MoodyTie(WithSteps(job, a.residuals));
    EXPECT_NEAR(residualsAlone.closureEW, -bad.closureEW, 1e-9);
    EXPECT_NEAR(residualsAlone.closureNS, -bad.closureNS, 1e-9);
}

TEST(Adjustment, MoodysExample) {
    const Result r = Evaluate(test::MoodyJob());
    ASSERT_TRUE(r.Ok() && r.adjusted);
    const AdjustedResult& a = *r.adjusted;
    EXPECT_EQ(a.reference, Reference::Autocollimator);
    EXPECT_EQ(a.redundancy, 2);
    EXPECT_NEAR(a.minimumZone.flatness, r.moody->flatness, 0.5);
    EXPECT_NEAR(a.leastSquares.flatness, r.moody->flatness, 0.5);
    EXPECT_LT(a.minimumZone.flatness, a.leastSquares.flatness);
    EXPECT_LT(a.rmsResidualUm, std::fabs(r.moody->closureEW) / 10);
    // The largest residual is the first of the equal ones it shares with
    // the readings between the same two shared stations.
    const double largest = std::fabs(a.largest.um);
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (std::size_t k = 0; k < a.residuals[l].size(); ++k) {
            EXPECT_LE(std::fabs(a.residuals[l][k]), largest * (1 + 1e-9));
            if (static_cast<int>(l) < a.largest.line || (static_cast<int>(l) == a.largest.line &&
                                                         static_cast<int>(k) < a.largest.reading)) {
                EXPECT_LT(std::fabs(a.residuals[l][k]), largest * (1 - 1e-9));
            }
        }
    // Shown in Moody's frame, above the lowest station.
    double lowest = 1e9;
    for (const auto& line : a.heights)
        for (double z : line)
            lowest = std::min(lowest, z);
    EXPECT_NEAR(lowest, 0, 1e-12);
    EXPECT_LT(DifferenceUpToPlane(
                  MakeUnionJackGeometry(test::MoodyJob()), a.heights,
                  [&](int l, int k) { return r.moody->heights[l][k]; }, true),
              0.5);
}

}  // namespace
}  // namespace lvm5::flat
