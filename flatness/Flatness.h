#pragma once
// The evaluation of a flatness job: heights, closures or cell misclosures,
// the flatness by its reference planes, the grade and the warnings. No
// window: the program, its window, the tests and the benchmarks link this.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Adjustment.h"
#include "FlatnessJob.h"
#include "Grade.h"
#include "Grid.h"
#include "Planes.h"
#include "UnionJack.h"

namespace lvm5::flat {

struct Options {
    // Beyond this closure error (um) a Union Jack is flagged (Moody's 100 uin).
    double closureLimitUm = 2.5;
};
inline constexpr double kDefaultClosureLimitUm = 2.5;

// A limit as typed or stored: a number by the C rules, finite and above 0
// (blanks around it allowed); nothing otherwise.
std::optional<double> ParseClosureLimit(std::string_view text);
// The limit in the settings file (section "Flatness", value
// "ClosureLimitUm", a number with a "." whatever the locale); the default
// when it is not stored or cannot be used.
double LoadClosureLimit();
bool SaveClosureLimit(double limitUm);

// The heights of one line's stations.
struct LineHeights {
    std::string line;
    std::vector<double> x;  // mm
    std::vector<double> y;
    std::vector<double> z;  // um
};

struct Result {
    std::string error;  // empty when evaluated; otherwise why not (Japanese)
    Method method = Method::UnionJack;
    std::string convention;  // the sign convention and integration in words
    double lengthMm = 0;     // the rectangle (Union Jack) or grid extent
    double widthMm = 0;
    // The points of the planes: Union Jack stations (shared ones once, at the
    // mean of their lines' heights) or grid nodes (j * columns + i).
    std::vector<Point3> stations;
    // Per line, as the lines of the method are listed (kUnionJackLines, or
    // rows then columns): Union Jack: Moody's tied heights above the lowest
    // station, centre lines shifted by their closure; grid: the adjusted
    // heights of the line's nodes.
    std::vector<LineHeights> heights;

    // Union Jack.
    std::optional<MoodyResult> moody;
    bool closureExceeded = false;
    double closureLimitUm = kDefaultClosureLimitUm;
    std::optional<AdjustedResult> adjusted;

    // Grid.
    std::optional<GridResult> grid;

    PlaneFit leastSquares;
    PlaneFit minimumZone;
    std::optional<Grade> grade;  // given the plate's size and no closure flag
    std::vector<std::string> warnings;

    bool Ok() const { return error.empty(); }
};

Result Evaluate(const Job& job, const Options& options = {});

// Texts for people, shared by the window and the batch.
extern const char* const kTextClosureExceeded;  // "閉合誤差が許容を超えています" + advice
extern const char* const kTextNoMemory;

}  // namespace lvm5::flat
