#pragma once
// The Union Jack adjusted by least squares over all eight lines at once.
//
// Unknowns: the height of every station (a shared station is one unknown)
// and the instrument's reference: for an autocollimator a tilt per line (a
// constant added to every height step of that line), for a level one zero
// offset shared by every reading (um per mm of foot spacing, so the lines'
// slopes are tied to gravity). Each reading is one observation of its
// height step 1000 L tan(theta); all weigh the same. The solution is fixed
// up to a plane (autocollimator) or a constant (level); every figure here is
// independent of that.
#include <string>
#include <vector>

#include "FlatnessJob.h"
#include "Planes.h"
#include "UnionJack.h"

namespace lvm5::flat {

struct LargestResidual {
    int line = 0;  // index in kUnionJackLines
    int reading = 0;
    double um = 0;
};

struct AdjustedResult {
    Reference reference = Reference::Autocollimator;
    int redundancy = 0;  // observations less independent unknowns
    // Per line (kUnionJackLines order): station heights (um; from
    // AdjustUnionJack with its datum of corners at 0, from Evaluate in
    // Moody's frame: the free plane that brings them nearest to Moody's
    // heights, then above the lowest station) and each reading's residual
    // (adjusted step less the measured one, um).
    std::vector<std::vector<double>> heights;
    std::vector<std::vector<double>> residuals;
    double rmsResidualUm = 0;
    LargestResidual largest;  // the first of equal ones
    // Per line: the tilt (um per step) or, for the level, the common offset
    // in um per mm in tilts[0].
    std::vector<double> tilts;
    PlaneFit leastSquares;
    PlaneFit minimumZone;
};

// job must pass CheckJob(job, true) and be a Union Jack; geometry its
// MakeUnionJackGeometry. Empty error on success.
AdjustedResult AdjustUnionJack(const Job& job, const UnionJackGeometry& geometry,
                               std::string& error);

// Why the residuals of the usual eight lines cannot locate a bad reading,
// in words, for beside them.
extern const char* const kRedundancyNoteText;

}  // namespace lvm5::flat
