// Grid jobs: heights by least squares, cell misclosures and the suspect
// reading.
#include <gtest/gtest.h>

#include <cmath>

#include "Flatness.h"
#include "FlatnessTestData.h"

namespace lvm5::flat {
namespace {

// A tilt plus a ripple, in um over mm. The ripple keeps the surface from being a plane, so heights
// that were merely levelled or interpolated would not match it.
const test::Surface kSurface = [](double x, double y) {
    return 0.002 * x - 0.001 * y + 3 * std::sin(x / 200) * std::cos(y / 150);
};
// Column and row counts differ, and so do the two spacings below, so that swapped axes or a wrong
// index stride show up as wrong heights.
constexpr int kColumns = 7, kRows = 5;
constexpr double kX = 100, kY = 80;

TEST(Grid, KnownSurfaceComesBack) {
    const Result r = Evaluate(test::GridOn(kSurface, kColumns, kRows, kX, kY));
    ASSERT_TRUE(r.Ok()) << r.error;
    ASSERT_TRUE(r.grid);
    // Readings carry only slopes, so heights come back relative to the first station; the
    // surface's own height there is taken off before comparing.
    const double z0 = kSurface(0, 0);
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            // Stations are stored row by row from the south-west corner: column 2 of row 3 is
            // index 3 * 7 + 2 = 23.
            const Point3& p = r.stations[j * kColumns + i];
            EXPECT_DOUBLE_EQ(p.x, i * kX);
            EXPECT_DOUBLE_EQ(p.y, j * kY);
            EXPECT_NEAR(p.z, kSurface(i * kX, j * kY) - z0, 1e-6) << i << "," << j;
        }
    ASSERT_EQ(r.grid->cells.size(), std::size_t{kRows - 1});
    for (const auto& row : r.grid->cells) {
        ASSERT_EQ(row.size(), std::size_t{kColumns - 1});
        for (double m : row)
            EXPECT_NEAR(m, 0, 1e-9);
    }
    for (const auto& line : r.grid->residuals)
        for (double v : line)
            EXPECT_NEAR(v, 0, 1e-9);
    EXPECT_FALSE(r.grid->suspect);
    EXPECT_EQ(r.lengthMm, (kColumns - 1) * kX);
    EXPECT_EQ(r.widthMm, (kRows - 1) * kY);
    // Heights of every line: rows then columns, the nodes they pass.
    ASSERT_EQ(r.heights.size(), std::size_t{kRows + kColumns});
    // The five rows come first, so index 5 + 2 = 7 is column C2, and its z[3] is the node where it
    // crosses row R3.
    EXPECT_EQ(r.heights[kRows + 2].line, "C2");
    EXPECT_NEAR(r.heights[kRows + 2].z[3], r.stations[3 * kColumns + 2].z, 0);
}

struct BadReading {
    const char* name;
    const char* line;
    int reading;
    int cells;  // cells that share the step: two inside the grid, one on its edge
};

class GridBadReading : public ::testing::TestWithParam<BadReading> {};

// Adds 2 arc-seconds to one reading of an otherwise exact job. Only the cells that have this step
// as a side can then fail to close, each by the height error the reading causes: about 0.97 um on
// a 100 mm row step and 0.78 um on an 80 mm column step.
TEST_P(GridBadReading, CellsBesideItMiscloseAndItIsNamed) {
    const BadReading& c = GetParam();
    Job job = test::GridOn(kSurface, kColumns, kRows, kX, kY);
    Line& line = *job.FindLine(c.line);
    line.readings[c.reading] += 2.0;                                             // arc-seconds
    const double off = 1000 * line.stepMm * std::tan(2.0 / 206264.80624709636);  // about 1 um
    const Result r = Evaluate(job);
    ASSERT_TRUE(r.Ok()) << r.error;
    std::vector<double> nonzero;
    for (const auto& row : r.grid->cells)
        for (double m : row)
            if (std::fabs(m) > 1e-6)
                nonzero.push_back(m);
    ASSERT_EQ(nonzero.size(), std::size_t(c.cells));
    for (double m : nonzero)
        EXPECT_NEAR(std::fabs(m), off, 1e-6);
    // Neighbouring cells run along their shared step in opposite directions when going round, so
    // the same error enters them with opposite signs.
    if (c.cells == 2) {
        EXPECT_NEAR(nonzero[0], -nonzero[1], 1e-9);
    }
    ASSERT_TRUE(r.grid->suspect);
    EXPECT_EQ(r.grid->suspect->line, c.line);
    EXPECT_EQ(r.grid->suspect->reading, c.reading);
    EXPECT_NEAR(r.grid->suspect->um, off, 1e-6);
    // The warning is searched for the line's name only, which leaves the rest of its wording free
    // to change.
    bool warned = false;
    for (const std::string& w : r.warnings)
        warned = warned || w.find(std::string("線 ") + c.line) != std::string::npos;
    EXPECT_TRUE(warned);
}

// R2 and C4 lie inside the 7 by 5 grid; R0 and C6 are its south and east borders, where a step has
// a cell on one side only.
INSTANTIATE_TEST_SUITE_P(Steps, GridBadReading,
                         ::testing::Values(BadReading{"RowInside", "R2", 3, 2},
                                           BadReading{"ColumnInside", "C4", 1, 2},
                                           BadReading{"SouthRowEdge", "R0", 2, 1},
                                           BadReading{"EastColumnEdge", "C6", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Grid, CornerCellAloneNamesNoOne) {
    // A corner cell's two edge steps explain its misclosure equally.
    std::vector<std::vector<double>> cells(3, std::vector<double>(3, 0.0));
    // Both border steps of this cell belong to no other cell, so an error in either leaves the
    // same pattern and neither can be named.
    cells[0][0] = 0.8;
    EXPECT_FALSE(FindSuspect(cells, 4, 4));
    // Misclosures spread over many cells: no single step stands out.
    cells = {{0.3, -0.2, 0.25}, {-0.3, 0.2, 0.1}, {0.15, -0.35, 0.2}};
    EXPECT_FALSE(FindSuspect(cells, 4, 4));
}

}  // namespace
}  // namespace lvm5::flat
