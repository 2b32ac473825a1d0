#pragma once
// The Union Jack: its geometry, Moody's tied heights and the set-up proposal.
//
// The rectangle is the north side's span (readings x spacing) by the east
// side's span. Its nodes are the corners, the mid-sides and the centre; the
// stations of a line lie at equal fractions between its two end nodes; a
// station shared by several lines is one point.
#include <string>
#include <vector>

#include "FlatnessJob.h"

namespace lvm5::flat {

enum class Node { SW, S, SE, E, NE, N, NW, W, C };
inline constexpr int kNodeCount = 9;

struct PlanPoint {
    double x = 0;
    double y = 0;
};

// The stations of a complete Union Jack job, numbered once each.
struct UnionJackGeometry {
    double lengthMm = 0;  // x extent
    double widthMm = 0;   // y extent
    // Per line (in kUnionJackLines order): the station number of each of its
    // n + 1 stations; shared stations have one number.
    std::vector<std::vector<int>> stationOf;
    std::vector<PlanPoint> stations;  // by station number
    // Lines whose span differs from their place by more than the limit.
    std::vector<std::string> warnings;
};

// The limit of a line's span against its place in the rectangle (mm): the
// usual rule that all intersections fall within an 8 mm circle.
inline constexpr double kSpanToleranceMm = 8.0;

const Line& UnionJackLineOf(const Job& job, UnionJackLine which);
// job must pass CheckJob(job, true).
UnionJackGeometry MakeUnionJackGeometry(const Job& job);

// Moody's method. Each diagonal is levelled end to end and shifted so that
// its middle station is 0; each side is corrected linearly so that its ends
// equal the diagonals' heights at its corners; each centre line likewise to
// the middle stations of the two sides it joins. A centre line's middle
// height then is its closure error, by which it is shifted.
struct MoodyResult {
    std::vector<std::vector<double>> heights;  // per line, above the lowest station
    double closureEW = 0;                      // um
    double closureNS = 0;
    int lowestLine = 0;  // the first lowest and highest station, by line and station
    int lowestStation = 0;
    int highestLine = 0;
    int highestStation = 0;
    double flatness = 0;  // the range of the tied heights
};
MoodyResult MoodyTie(const Job& job);

// The set-up of a Union Jack from the plate: the rectangle inside a margin
// on every edge, sides and centre lines at the side foot spacing with an even
// number of steps each, the diagonals with the even number of steps nearest
// to the side spacing and the foot spacing that makes them meet the corners.
struct UnionJackSetup {
    double lengthMm = 0;  // the rectangle
    double widthMm = 0;
    double sideStepMm = 0;
    int lengthSteps = 0;  // north and south sides, E-W
    int widthSteps = 0;   // east and west sides, N-S
    double diagonalStepMm = 0;
    int diagonalSteps = 0;
};
// An empty error on success; otherwise why no set-up fits (Japanese).
std::string ProposeUnionJack(double plateLengthMm, double plateWidthMm, double marginMm,
                             double sideStepMm, UnionJackSetup& setup);
// A job of the eight lines of the set-up, all unmeasured.
Job MakeUnionJackJob(const UnionJackSetup& setup);

}  // namespace lvm5::flat
