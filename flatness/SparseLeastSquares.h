#pragma once
// Linear least squares with few unknowns per observation, all of equal
// weight: min |A u - d|. Solved by the normal equations A'A u = A'd, sparse,
// with Eigen's SimplicialLDLT (a Cholesky factorisation with a fill-reducing
// ordering). A'A of these networks is a graph Laplacian, well conditioned
// enough that the normal equations lose nothing measurable.
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace lvm5::flat {

class SparseLeastSquares {
  public:
    // numbered: the unknowns are numbered so that eliminating them in order
    // makes little fill (chains first, their joints and the dense unknowns
    // last), which spares the fill-reducing ordering.
    explicit SparseLeastSquares(int unknowns, bool numbered = false)
        : m_unknowns(unknowns), m_numbered(numbered) {}

    // One observation: sum of coefficient * unknown = value. Unknowns < 0
    // are held at 0 (the datum) and left out.
    void Add(std::initializer_list<std::pair<int, double>> terms, double value);
    void Reserve(std::size_t observations);

    // False when the normal equations are singular (the datum does not fix
    // the network).
    bool Solve();
    const std::vector<double>& Solution() const { return m_solution; }
    // A u - d per observation, in the order added.
    std::vector<double> Residuals() const;
    std::size_t Observations() const { return m_values.size(); }

  private:
    struct Term {
        int unknown;
        double coefficient;
    };
    int m_unknowns;
    bool m_numbered;
    std::vector<Term> m_terms;             // all observations' terms
    std::vector<std::size_t> m_starts{0};  // observation k: m_terms[m_starts[k], m_starts[k+1])
    std::vector<double> m_values;
    std::vector<double> m_solution;
};

}  // namespace lvm5::flat
