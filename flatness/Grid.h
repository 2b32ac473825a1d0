#pragma once
// A grid job: C columns x R rows of nodes at spacings X and Y. Node (i, j) is
// column i from the west, row j from the south, at (i X, j Y). Every reading
// is an observation of a height difference between two neighbouring nodes;
// the heights are their least-squares solution with the south-west node 0.
#include <optional>
#include <string>
#include <vector>

#include "FlatnessJob.h"

namespace lvm5::flat {

struct GridSuspect {
    std::string line;  // "R3", "C0", ...
    int reading = 0;   // counted from 0
    double um = 0;     // how far its height step is off, as the misclosures show
};

struct GridResult {
    int columns = 0;
    int rows = 0;
    std::vector<double> heights;  // node (i, j) at j * columns + i, um
    // Per line (rows then columns, as in MakeGridJob): each reading's
    // residual, adjusted height step less the measured one (um).
    std::vector<std::vector<double>> residuals;
    // cells[j][i]: the cell between rows j, j + 1 and columns i, i + 1:
    // row_j step i + column_(i+1) step j - row_(j+1) step i - column_i step j.
    std::vector<std::vector<double>> cells;
    std::optional<GridSuspect> suspect;
};

// job must pass CheckJob(job, true) and be a grid job. Throws std::bad_alloc
// when the arrays cannot be had; error set when the solver fails.
GridResult EvaluateGrid(const Job& job, std::string& error);

// The reading that alone explains the cells' misclosures, if one does: its
// step's cells (one on the edge of the grid, two inside, with opposite
// signs) hold nearly all of the misclosure and no other step explains as
// much. None when the cells close or no single step stands out.
std::optional<GridSuspect> FindSuspect(const std::vector<std::vector<double>>& cells, int columns,
                                       int rows);

}  // namespace lvm5::flat
