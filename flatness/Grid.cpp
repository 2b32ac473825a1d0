#include "Grid.h"

#include <cmath>

#include "SparseLeastSquares.h"

namespace lvm5::flat {

namespace {

// A step of the network: reading `reading` of line `line` (rows first, then
// columns, as the job lists them).
struct Step {
    int line;
    int reading;
};

}  // namespace

GridResult EvaluateGrid(const Job& job, std::string& error) {
    const int C = job.grid.columns, R = job.grid.rows;
    GridResult g;
    g.columns = C, g.rows = R;
    std::vector<std::vector<double>> steps(R + C);  // measured height steps per line
    for (int j = 0; j < R; ++j) {
        const std::vector<double> h = IntegrateLine(*job.FindLine(GridRowName(j)), job.invertSign);
        steps[j].resize(C - 1);
        for (int i = 0; i + 1 < C; ++i)
            steps[j][i] = h[i + 1] - h[i];
    }
    for (int i = 0; i < C; ++i) {
        const std::vector<double> h =
            IntegrateLine(*job.FindLine(GridColumnName(i)), job.invertSign);
        steps[R + i].resize(R - 1);
        for (int j = 0; j + 1 < R; ++j)
            steps[R + i][j] = h[j + 1] - h[j];
    }
    // Unknowns: every node but the south-west one, which is 0.
    auto unknown = [C](int i, int j) { return j * C + i - 1; };
    SparseLeastSquares ls(C * R - 1);
    ls.Reserve(static_cast<std::size_t>(R) * (C - 1) + static_cast<std::size_t>(C) * (R - 1));
    for (int j = 0; j < R; ++j)
        for (int i = 0; i + 1 < C; ++i)
            ls.Add({{unknown(i + 1, j), 1.0}, {unknown(i, j), -1.0}}, steps[j][i]);
    for (int i = 0; i < C; ++i)
        for (int j = 0; j + 1 < R; ++j)
            ls.Add({{unknown(i, j + 1), 1.0}, {unknown(i, j), -1.0}}, steps[R + i][j]);
    if (!ls.Solve()) {
        error = "格子の高さを最小二乗法で求められませんでした。";
        return g;
    }
    g.heights.resize(static_cast<std::size_t>(C) * R);
    g.heights[0] = 0;
    for (int k = 1; k < C * R; ++k)
        g.heights[k] = ls.Solution()[k - 1];
    const std::vector<double> v = ls.Residuals();
    g.residuals.resize(R + C);
    std::size_t k = 0;
    for (int l = 0; l < R + C; ++l) {
        g.residuals[l].assign(v.begin() + k, v.begin() + k + steps[l].size());
        k += steps[l].size();
    }
    g.cells.assign(R - 1, std::vector<double>(C - 1));
    for (int j = 0; j + 1 < R; ++j)
        for (int i = 0; i + 1 < C; ++i)
            g.cells[j][i] = steps[j][i] + steps[R + i + 1][j] - steps[j + 1][i] - steps[R + i][j];
    g.suspect = FindSuspect(g.cells, C, R);
    return g;
}

std::optional<GridSuspect> FindSuspect(const std::vector<std::vector<double>>& cells, int columns,
                                       int rows) {
    // A step that is off by e adds +e or -e to the cells beside it: a row
    // step i of row j to cell (i, j) with + and to cell (i, j - 1) with -; a
    // column step j of column i to cell (i - 1, j) with + and cell (i, j)
    // with -. Its fit to the misclosures m: e = (c . m) / (c . c); what it
    // explains: (c . m)^2 / (c . c).
    const int cw = columns - 1, ch = rows - 1;
    auto cell = [&](int i, int j) {
        return i >= 0 && i < cw && j >= 0 && j < ch ? cells[j][i] : 0.0;
    };
    auto inside = [&](int i, int j) { return i >= 0 && i < cw && j >= 0 && j < ch; };
    double total = 0, largest = 0;
    for (const auto& row : cells)
        for (double m : row) {
            total += m * m;
            largest = std::max(largest, std::fabs(m));
        }
    // Misclosures below a thousandth of a micrometre are rounding.
    constexpr double kNoise = 1e-3;
    if (largest < kNoise)
        return std::nullopt;
    double best = -1, second = -1;
    GridSuspect found;
    auto consider = [&](std::string line, int reading, int ia, int ja, int ib, int jb) {
        // +1 on cell a, -1 on cell b, each where it exists.
        const double na = inside(ia, ja) ? 1 : 0, nb = inside(ib, jb) ? 1 : 0;
        if (na + nb == 0)
            return;
        const double dot = cell(ia, ja) - cell(ib, jb);
        const double explained = dot * dot / (na + nb);
        if (explained > best) {
            second = best;
            best = explained;
            found = {std::move(line), reading, dot / (na + nb)};
        } else if (explained > second) {
            second = explained;
        }
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cw; ++i)
            consider(GridRowName(j), i, i, j, i, j - 1);
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < ch; ++j)
            consider(GridColumnName(i), j, i - 1, j, i, j);
    // It must explain nearly all, and clearly more than any other step.
    if (best < 0.9 * total || second > 0.75 * best)
        return std::nullopt;
    return found;
}

}  // namespace lvm5::flat
