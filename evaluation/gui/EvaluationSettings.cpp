/*
 * Keeps the evaluation's step length in the settings as text; a stored value that ParseStepLength
 * refuses is replaced by the default on loading.
 */
#include "EvaluationSettings.h"

#include "Evaluation.h"
#include "WinApp.h"

namespace {
const char* const kSection = "Evaluation";
const char* const kEntry = "StepLength";
}  // namespace

double LoadStepLength(const CWinApp& app) {
    return lvm5::eval::ParseStepLength(app.GetProfileString(kSection, kEntry, {}))
        .value_or(lvm5::eval::kDefaultStepMm);
}

bool SaveStepLength(CWinApp& app, double stepMm) {
    return app.WriteProfileString(kSection, kEntry, lvm5::eval::ShortestNumber(stepMm));
}
