// Plate grades by the standards' formulas.
#include <gtest/gtest.h>

#include "Flatness.h"
#include "FlatnessTestData.h"
#include "Grade.h"

namespace lvm5::flat {
namespace {

struct Plate {
    const char* name;
    double length, width;
    double isoGrade0;
};

class IsoGrade : public ::testing::TestWithParam<Plate> {};

TEST_P(IsoGrade, GradeZeroTolerance) {
    const Plate& p = GetParam();
    const Grade g = GradePlate(p.length, p.width, 0);
    EXPECT_DOUBLE_EQ(g.isoToleranceUm[0], p.isoGrade0);
    // The other grades: t = c1 l + c2 to the nearest um on the same l.
    EXPECT_DOUBLE_EQ(g.isoToleranceUm[1], std::round(0.006 * g.isoLengthMm + 5));
    EXPECT_DOUBLE_EQ(g.isoToleranceUm[3], std::round(0.024 * g.isoLengthMm + 20));
}

INSTANTIATE_TEST_SUITE_P(Plates, IsoGrade,
                         ::testing::Values(Plate{"P400x250", 400, 250, 4},
                                           Plate{"P630x400", 630, 400, 5},
                                           Plate{"P1000x630", 1000, 630, 6},
                                           Plate{"P1000x1000", 1000, 1000, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AsmeGrade, FormulaAndJudgement) {
    // 48 x 72 in: D = 2198 mm, AA = 1 + 1.6 x 4.831 = 8.73 um by the formula.
    const Grade g = GradePlate(48 * 25.4, 72 * 25.4, 8.0);
    EXPECT_NEAR(g.diagonalMm, 2197.94, 0.01);
    EXPECT_NEAR(g.asmeToleranceUm[0], 8.73, 0.01);
    EXPECT_DOUBLE_EQ(g.asmeToleranceUm[1], 2 * g.asmeToleranceUm[0]);
    EXPECT_DOUBLE_EQ(g.asmeToleranceUm[2], 4 * g.asmeToleranceUm[0]);
    EXPECT_EQ(g.asme, "AA");
    EXPECT_EQ(GradePlate(48 * 25.4, 72 * 25.4, 9.0).asme, "A");
    EXPECT_EQ(GradePlate(48 * 25.4, 72 * 25.4, 34.0).asme, "B");
    EXPECT_FALSE(GradePlate(48 * 25.4, 72 * 25.4, 35.0).asme);
}

TEST(IsoGradeJudgement, BestGradeMetAndNoneBeyond) {
    // 400 x 250: l = 500, tolerances 4, 8, 16, 32 um.
    EXPECT_EQ(GradePlate(400, 250, 4.0).iso, 0);  // on the tolerance itself
    EXPECT_EQ(GradePlate(400, 250, 4.01).iso, 1);
    EXPECT_EQ(GradePlate(400, 250, 31.9).iso, 3);
    EXPECT_FALSE(GradePlate(400, 250, 32.1).iso);
    // A diagonal of whole hundreds is not rounded up again.
    EXPECT_DOUBLE_EQ(GradePlate(600, 800, 0).isoLengthMm, 1000);
}

TEST(Grade, GivenOnlyWithThePlateSize) {
    Job job = test::MoodyJob();
    EXPECT_FALSE(Evaluate(job).grade);
    job.plateMm = {{1800, 1200}};
    const Result r = Evaluate(job);
    ASSERT_TRUE(r.grade);
    EXPECT_EQ(r.grade->iso, 0);  // a 4 um zone on a 2163 mm diagonal
    EXPECT_EQ(r.grade->asme, "AA");
}

}  // namespace
}  // namespace lvm5::flat
