/*
 * Builds and solves the normal equations of a sparse least-squares problem. Add lays the terms of
 * the observations end to end in m_terms, with m_starts marking where each observation begins.
 * Solve turns them into A'A and A'd and hands both to Factorise; Residuals puts the solution back
 * into the observations. Residuals needs a Solve that returned true, since it indexes m_solution
 * by unknown.
 */
#include "SparseLeastSquares.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

namespace lvm5::flat {

namespace {

template <class Ordering>
bool Factorise(const Eigen::SparseMatrix<double>& normal, const Eigen::VectorXd& rhs,
               std::vector<double>& solution) {
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Ordering> solver(normal);
    if (solver.info() != Eigen::Success)
        return false;
    // A singular system factorises with a zero pivot rather than failing.
    const Eigen::VectorXd d = solver.vectorD();
    // The test is relative to the largest pivot: with a largest of 4, a smallest of 4e-12 or less
    // counts as singular. A matrix of zeros fails too, as 0 > 0 is false.
    const double largest = d.cwiseAbs().maxCoeff();
    if (!(d.cwiseAbs().minCoeff() > 1e-12 * largest))
        return false;
    const Eigen::VectorXd u = solver.solve(rhs);
    if (solver.info() != Eigen::Success || !u.allFinite())
        return false;
    solution.assign(u.data(), u.data() + u.size());
    return true;
}

}  // namespace

void SparseLeastSquares::Reserve(std::size_t observations) {
    m_values.reserve(observations);
    m_starts.reserve(observations + 1);
    m_terms.reserve(observations * 2);
}

void SparseLeastSquares::Add(std::initializer_list<std::pair<int, double>> terms, double value) {
    for (const auto& [unknown, coefficient] : terms)
        if (unknown >= 0)
            m_terms.push_back({unknown, coefficient});
    m_starts.push_back(m_terms.size());
    m_values.push_back(value);
}

bool SparseLeastSquares::Solve() {
    using Triplet = Eigen::Triplet<double>;
    std::vector<Triplet> entries;
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(m_unknowns);
    std::size_t outer = 0;
    // n * n is an upper bound. An observation u1 - u0 = d reserves 4 entries but yields 3, (0,0) =
    // 1, (1,0) = -1 and (1,1) = 1, and adds -d and d to the right-hand side.
    for (std::size_t k = 0; k < m_values.size(); ++k) {
        const std::size_t n = m_starts[k + 1] - m_starts[k];
        outer += n * n;
    }
    entries.reserve(outer);
    for (std::size_t k = 0; k < m_values.size(); ++k) {
        const Term* t = m_terms.data() + m_starts[k];
        const std::size_t n = m_starts[k + 1] - m_starts[k];
        for (std::size_t i = 0; i < n; ++i) {
            rhs[t[i].unknown] += t[i].coefficient * m_values[k];
            for (std::size_t j = 0; j < n; ++j)
                if (t[j].unknown <= t[i].unknown)  // the lower triangle is all LDLT reads
                    entries.emplace_back(t[i].unknown, t[j].unknown,
                                         t[i].coefficient * t[j].coefficient);
        }
    }
    Eigen::SparseMatrix<double> normal(m_unknowns, m_unknowns);
    // setFromTriplets sums entries that share a position, which is what accumulates A'A over the
    // observations.
    normal.setFromTriplets(entries.begin(), entries.end());
    return m_numbered ? Factorise<Eigen::NaturalOrdering<int>>(normal, rhs, m_solution)
                      : Factorise<Eigen::AMDOrdering<int>>(normal, rhs, m_solution);
}

std::vector<double> SparseLeastSquares::Residuals() const {
    std::vector<double> v(m_values.size());
    for (std::size_t k = 0; k < m_values.size(); ++k) {
        double sum = 0;
        for (std::size_t t = m_starts[k]; t < m_starts[k + 1]; ++t)
            sum += m_terms[t].coefficient * m_solution[m_terms[t].unknown];
        v[k] = sum - m_values[k];
    }
    return v;
}

}  // namespace lvm5::flat
