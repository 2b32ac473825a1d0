// Union Jack: Moody's tie on his published example, the sign convention,
// the geometry's warnings, the closure flag and the set-up proposal.
#include <gtest/gtest.h>

#include <cmath>

#include "Flatness.h"
#include "FlatnessTestData.h"

namespace lvm5::flat {
namespace {

using test::MoodyJob;

constexpr double kPublished = 0.01;  // um: the published figures' resolution

// The heights are shifted so that the lowest station reads 0, which makes the flatness the largest
// height. Here NE-SE station 4 is the zero and 4.53 is reached at SE-SW station 8, which is also
// the last station of N-S. The node count further down follows from shared points: four corners on
// 3 lines each, four mid-sides on 2 and the centre on 4 make 24 line stations at 9 places.
TEST(MoodyExample, PublishedFigures) {
    const Result r = Evaluate(MoodyJob());
    ASSERT_TRUE(r.Ok()) << r.error;
    ASSERT_TRUE(r.moody);
    const MoodyResult& m = *r.moody;
    EXPECT_NEAR(m.closureEW, -0.345, kPublished);
    EXPECT_NEAR(m.closureNS, 0.0, kPublished);
    EXPECT_STREQ(kUnionJackLines[m.lowestLine], "NE-SE");
    EXPECT_EQ(m.lowestStation, 4);
    EXPECT_NEAR(m.heights[kNeSe][4], 0.0, 1e-12);
    EXPECT_NEAR(m.flatness, 4.53, kPublished);
    EXPECT_NEAR(m.heights[kSeSw][8], 4.53, kPublished);
    EXPECT_NEAR(m.heights[kNS].back(), 4.53, kPublished);
    const double seSw[] = {1.576, 2.475, 2.685, 3.189, 3.645, 3.904, 4.261, 4.519, 4.532,
                           4.248, 3.719, 3.189, 2.561, 1.933, 1.355, 1.071, 0.739};
    ASSERT_EQ(m.heights[kSeSw].size(), std::size(seSw));
    for (std::size_t k = 0; k < std::size(seSw); ++k)
        EXPECT_NEAR(m.heights[kSeSw][k], seSw[k], kPublished) << "station " << k;
    // The diagonals are 80 in over a 64 x 40 in rectangle: both are warned.
    EXPECT_DOUBLE_EQ(r.lengthMm, 16 * 101.6);
    EXPECT_DOUBLE_EQ(r.widthMm, 10 * 101.6);
    // A 64 x 40 in rectangle has a diagonal of about 75.5 in, not 80. Counting the warnings that
    // name a diagonal and then all warnings shows that there are no others.
    int diagonalWarnings = 0;
    for (const std::string& w : r.warnings)
        diagonalWarnings +=
            w.find("NW-SE") != std::string::npos || w.find("NE-SW") != std::string::npos;
    EXPECT_EQ(diagonalWarnings, 2);
    EXPECT_EQ(r.warnings.size(), 2u);  // closed within the limit, nothing else
    EXPECT_FALSE(r.closureExceeded);
    // 118 readings on 8 lines give 126 line stations; the 9 nodes stand for
    // 24 of them.
    EXPECT_EQ(r.stations.size(), 126u - 24u + 9u);
    // No tilt can give a narrower band than the minimum zone, so both other figures bound it from
    // above; the slack covers rounding.
    EXPECT_LE(r.minimumZone.flatness, r.leastSquares.flatness + 1e-9);
    EXPECT_LE(r.minimumZone.flatness, m.flatness + 1e-9);
}

TEST(MoodyExample, InvertedSignMirrorsTheMap) {
    Job inverted = MoodyJob();
    inverted.invertSign = true;
    const Result a = Evaluate(MoodyJob());
    const Result b = Evaluate(inverted);
    ASSERT_TRUE(a.Ok() && b.Ok());
    EXPECT_NEAR(b.moody->flatness, a.moody->flatness, 1e-9);
    EXPECT_NEAR(b.moody->closureEW, -a.moody->closureEW, 1e-9);
    // Negated heights are shifted to a lowest value of 0 again, so a height h becomes flatness -
    // h: the 4.53 peak turns into 0 and the old zero into 4.53.
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (std::size_t k = 0; k < a.heights[l].z.size(); ++k)
            EXPECT_NEAR(b.heights[l].z[k], a.moody->flatness - a.heights[l].z[k], 1e-9)
                << kUnionJackLines[l] << " " << k;
    EXPECT_NEAR(b.leastSquares.flatness, a.leastSquares.flatness, 1e-9);
    EXPECT_NEAR(b.minimumZone.flatness, a.minimumZone.flatness, 1e-9);
    EXPECT_NE(a.convention, b.convention);  // the convention is stated
}

TEST(UnionJack, ClosureBeyondTheLimitIsFlaggedAndGetsNoGrade) {
    Job job = MoodyJob();
    job.plateMm = {{1800, 1200}};
    // The grade given under the default limit shows that its absence below comes from the stricter
    // limit alone.
    const Result ok = Evaluate(job);
    ASSERT_TRUE(ok.grade);
    Options strict;
    strict.closureLimitUm = 0.3;  // below the E-W closure of 0.345
    const Result flagged = Evaluate(job, strict);
    ASSERT_TRUE(flagged.Ok());
    EXPECT_TRUE(flagged.closureExceeded);
    EXPECT_FALSE(flagged.grade);
    bool said = false;
    for (const std::string& w : flagged.warnings)
        said = said || w.find(kTextClosureExceeded) != std::string::npos;
    EXPECT_TRUE(said);
}

TEST(UnionJack, TiltedPlaneReadsFlat) {
    // Exact lines on a plane agree where they cross, so both closures vanish, and either fit
    // absorbs the slope and the offset.
    const test::Surface plane = [](double x, double y) { return 0.003 * x - 0.002 * y + 5; };
    const Result r = Evaluate(test::UnionJackOn(plane, 1200, 800, 12, 8, 14));
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_NEAR(r.moody->closureEW, 0, 1e-9);
    EXPECT_NEAR(r.moody->closureNS, 0, 1e-9);
    EXPECT_NEAR(r.leastSquares.flatness, 0, 1e-9);
    EXPECT_NEAR(r.minimumZone.flatness, 0, 1e-9);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(UnionJackSetup, ProposalMakesTheLinesMeet) {
    UnionJackSetup s;
    ASSERT_EQ(ProposeUnionJack(1000, 630, 25, 100, s), "");
    EXPECT_EQ(s.lengthSteps, 8);  // 950 mm usable: 8 steps of 100
    EXPECT_EQ(s.widthSteps, 4);   // 580 mm: 4 steps (an even count)
    EXPECT_DOUBLE_EQ(s.lengthMm, 800);
    EXPECT_DOUBLE_EQ(s.widthMm, 400);
    // An even count puts a station at the middle of the line. The diagonal is about 894.4 mm, so 8
    // steps of 111.8 or 10 of 89.4 would both pass.
    EXPECT_EQ(s.diagonalSteps % 2, 0);
    EXPECT_NEAR(s.diagonalSteps * s.diagonalStepMm, std::hypot(800.0, 400.0), 1e-9);
    EXPECT_NEAR(s.diagonalStepMm, 100, 15);
    Job job = MakeUnionJackJob(s);
    EXPECT_EQ(CheckJob(job, false), "");
    EXPECT_NE(CheckJob(job, true), "");  // nothing measured yet
    for (Line& l : job.lines)
        l.readings.assign(l.count, 1.0);
    EXPECT_TRUE(Evaluate(job).warnings.empty());

    // Margins of 40 on each side leave 20 mm for a 100 mm step.
    EXPECT_NE(ProposeUnionJack(100, 100, 40, 100, s), "");  // nothing fits
    EXPECT_NE(ProposeUnionJack(1000, 630, 25, 0, s), "");
    EXPECT_NE(ProposeUnionJack(NAN, 630, 25, 100, s), "");
}

}  // namespace
}  // namespace lvm5::flat
