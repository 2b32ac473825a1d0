/*
 * Turns the eight lines of a Union Jack into plan positions, tied heights and a proposed set-up.
 * kShapes gives MakeUnionJackGeometry the end and middle nodes of each line, while MoodyTie ties
 * the integrated lines in a fixed order: diagonals, sides, centre lines. ProposeUnionJack works
 * out a set-up and MakeUnionJackJob turns it into unmeasured lines. A line has a middle station
 * only when its step count is even, which the proposal ensures and both the geometry and the tie
 * rely on.
 */
#include "UnionJack.h"

#include <algorithm>
#include <cmath>

#include "Format.h"

namespace lvm5::flat {

namespace {

struct LineShape {
    Node from;
    Node to;
    Node middle;
};
// In kUnionJackLines order.
constexpr LineShape kShapes[kUnionJackLineCount] = {
    {Node::NW, Node::SE, Node::C}, {Node::NE, Node::SW, Node::C}, {Node::NE, Node::NW, Node::N},
    {Node::NE, Node::SE, Node::E}, {Node::SE, Node::SW, Node::S}, {Node::NW, Node::SW, Node::W},
    {Node::E, Node::W, Node::C},   {Node::N, Node::S, Node::C},
};

// The tables are indexed by the value of Node, so their order must follow the enum: NE is 4 and
// gives the full length and width, C is 8 and gives half of each.
PlanPoint NodePoint(Node n, double length, double width) {
    const double fx[] = {0, 0.5, 1, 1, 1, 0.5, 0, 0, 0.5};
    const double fy[] = {0, 0, 0, 0.5, 1, 1, 1, 0.5, 0.5};
    const int k = static_cast<int>(n);
    return {fx[k] * length, fy[k] * width};
}

// Shifts and tilts h so that its ends are at zFrom and zTo.
void FitEnds(std::vector<double>& h, double zFrom, double zTo) {
    // Needs at least two heights, as n is a divisor below. Heights 0, 3, 4 fitted to ends 0 and 0
    // become 0, 1, 0: the end error of 4 is taken off in proportion to the station number.
    const std::size_t n = h.size() - 1;
    const double h0 = h[0], hn = h[n];
    for (std::size_t k = 0; k <= n; ++k)
        h[k] = zFrom + (h[k] - h0) +
               static_cast<double>(k) / static_cast<double>(n) * ((zTo - zFrom) - (hn - h0));
}

double Middle(const std::vector<double>& h) {
    return h[(h.size() - 1) / 2];
}

}  // namespace

const Line& UnionJackLineOf(const Job& job, UnionJackLine which) {
    return *job.FindLine(kUnionJackLines[which]);
}

UnionJackGeometry MakeUnionJackGeometry(const Job& job) {
    UnionJackGeometry g;
    const Line& north = UnionJackLineOf(job, kNeNw);
    const Line& east = UnionJackLineOf(job, kNeSe);
    g.lengthMm = north.stepMm * north.PlannedCount();
    g.widthMm = east.stepMm * east.PlannedCount();
    int nodeStation[kNodeCount];
    // The nodes take station numbers 0 to 8 before any line is walked, so lines that meet at a
    // node find the same number there. Only stations between nodes get new numbers below.
    for (int k = 0; k < kNodeCount; ++k) {
        nodeStation[k] = k;
        g.stations.push_back(NodePoint(static_cast<Node>(k), g.lengthMm, g.widthMm));
    }
    g.stationOf.resize(kUnionJackLineCount);
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l) {
        const Line& line = UnionJackLineOf(job, static_cast<UnionJackLine>(l));
        const int n = line.PlannedCount();
        const PlanPoint a = NodePoint(kShapes[l].from, g.lengthMm, g.widthMm);
        const PlanPoint b = NodePoint(kShapes[l].to, g.lengthMm, g.widthMm);
        std::vector<int>& ids = g.stationOf[l];
        ids.resize(static_cast<std::size_t>(n) + 1);
        for (int k = 0; k <= n; ++k) {
            if (k == 0) {
                ids[k] = nodeStation[static_cast<int>(kShapes[l].from)];
            } else if (k == n) {
                ids[k] = nodeStation[static_cast<int>(kShapes[l].to)];
            } else if (2 * k == n) {
                ids[k] = nodeStation[static_cast<int>(kShapes[l].middle)];
            } else {
                const double f = static_cast<double>(k) / n;
                ids[k] = static_cast<int>(g.stations.size());
                g.stations.push_back({a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)});
            }
        }
        // The measured span is held against the distance between the end nodes; the stations keep
        // their places on the rectangle either way. A south side of 8 steps of 101 mm, 808 mm,
        // against a north side of 800 mm differs by 8 mm and gives no warning, as only more than
        // the limit does.
        const double span = line.stepMm * n;
        const double place = std::hypot(b.x - a.x, b.y - a.y);
        if (std::fabs(span - place) > kSpanToleranceMm)
            g.warnings.push_back(
                FormatC("線 %s の長さ %.1f mm は長方形上の位置 (%.1f mm) と %.1f mm 違います "
                        "(線の交点が直径 %.0f mm の円に収まりません)。",
                        line.name.c_str(), span, place, std::fabs(span - place), kSpanToleranceMm));
    }
    return g;
}

MoodyResult MoodyTie(const Job& job) {
    MoodyResult m;
    std::vector<std::vector<double>>& h = m.heights;
    h.resize(kUnionJackLineCount);
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        h[l] = IntegrateLine(UnionJackLineOf(job, static_cast<UnionJackLine>(l)), job.invertSign);

    // Diagonals: level end to end, middle station at 0.
    for (UnionJackLine d : {kNwSe, kNeSw}) {
        FitEnds(h[d], 0.0, 0.0);
        const double mid = Middle(h[d]);
        for (double& z : h[d])
            z -= mid;
    }
    const double zNW = h[kNwSe].front(), zSE = h[kNwSe].back();
    const double zNE = h[kNeSw].front(), zSW = h[kNeSw].back();
    // Sides to the diagonals' corners.
    FitEnds(h[kNeNw], zNE, zNW);
    FitEnds(h[kNeSe], zNE, zSE);
    FitEnds(h[kSeSw], zSE, zSW);
    FitEnds(h[kNwSw], zNW, zSW);
    // Centre lines to the sides' middle stations, then shifted by their closure.
    FitEnds(h[kEW], Middle(h[kNeSe]), Middle(h[kNwSw]));
    FitEnds(h[kNS], Middle(h[kNeNw]), Middle(h[kSeSw]));
    // The diagonals have put the centre at 0, so the height a centre line shows at its middle is
    // its closure. Taking it off moves the line's ends away from the sides' middle stations by the
    // same amount, so a mid-side node can hold two heights.
    m.closureEW = Middle(h[kEW]);
    m.closureNS = Middle(h[kNS]);
    for (double& z : h[kEW])
        z -= m.closureEW;
    for (double& z : h[kNS])
        z -= m.closureNS;

    // Above the lowest station; the first lowest and highest are named.
    double lowest = h[0][0], highest = h[0][0];
    // Strict comparisons keep the first station among equals, and the default indices of 0 match
    // the starting values taken from h[0][0].
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l)
        for (std::size_t k = 0; k < h[l].size(); ++k) {
            if (h[l][k] < lowest) {
                lowest = h[l][k];
                m.lowestLine = static_cast<int>(l);
                m.lowestStation = static_cast<int>(k);
            }
            if (h[l][k] > highest) {
                highest = h[l][k];
                m.highestLine = static_cast<int>(l);
                m.highestStation = static_cast<int>(k);
            }
        }
    for (auto& line : h)
        for (double& z : line)
            z -= lowest;
    m.flatness = highest - lowest;
    return m;
}

std::string ProposeUnionJack(double plateLengthMm, double plateWidthMm, double marginMm,
                             double sideStepMm, UnionJackSetup& setup) {
    if (!std::isfinite(plateLengthMm) || !std::isfinite(plateWidthMm) || plateLengthMm <= 0 ||
        plateWidthMm <= 0)
        return "定盤の寸法は 0 より大きい有限の数値 (mm) で指定してください。";
    if (!std::isfinite(marginMm) || marginMm < 0)
        return "余白は 0 以上の有限の数値 (mm) で指定してください。";
    if (!std::isfinite(sideStepMm) || sideStepMm <= 0)
        return "足の間隔は 0 より大きい有限の数値 (mm) で指定してください。";
    // A 1000 x 630 plate with margin 25 and spacing 100 leaves 950 x 580, hence 8 x 4 steps or 800
    // x 400 mm. The diagonal of 894.4 mm then gets 2 * round(4.47) = 8 steps of 111.8 mm.
    const double usableX = plateLengthMm - 2 * marginMm;
    const double usableY = plateWidthMm - 2 * marginMm;
    // Even step counts, the most that fit.
    const double maxX = std::floor(usableX / sideStepMm / 2) * 2;
    const double maxY = std::floor(usableY / sideStepMm / 2) * 2;
    if (!(maxX >= 2) || !(maxY >= 2))
        return "余白の内側に、足の間隔で 2 歩以上の線が取れません。";
    // Checked while the counts are still doubles, because converting a value too large for int is
    // undefined.
    if (maxX > 100000 || maxY > 100000)
        return "線の読み値が多すぎます。足の間隔を大きくしてください。";
    UnionJackSetup s;
    s.sideStepMm = sideStepMm;
    s.lengthSteps = static_cast<int>(maxX);
    s.widthSteps = static_cast<int>(maxY);
    s.lengthMm = s.lengthSteps * sideStepMm;
    s.widthMm = s.widthSteps * sideStepMm;
    const double diagonal = std::hypot(s.lengthMm, s.widthMm);
    s.diagonalSteps = std::max(2, static_cast<int>(std::lround(diagonal / sideStepMm / 2)) * 2);
    s.diagonalStepMm = diagonal / s.diagonalSteps;
    setup = s;
    return {};
}

Job MakeUnionJackJob(const UnionJackSetup& s) {
    Job job;
    job.method = Method::UnionJack;
    for (std::size_t l = 0; l < kUnionJackLineCount; ++l) {
        Line line;
        line.name = kUnionJackLines[l];
        const bool alongX = l == kNeNw || l == kSeSw || l == kEW;
        const bool diagonal = l == kNwSe || l == kNeSw;
        line.stepMm = diagonal ? s.diagonalStepMm : s.sideStepMm;
        line.count = diagonal ? s.diagonalSteps : alongX ? s.lengthSteps : s.widthSteps;
        job.lines.push_back(std::move(line));
    }
    return job;
}

}  // namespace lvm5::flat
