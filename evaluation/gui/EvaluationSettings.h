#pragma once
// The step length of the evaluation in the settings file: section
// "Evaluation", value "StepLength", in mm with a C-locale decimal point.
class CWinApp;

// The stored step length; the default (100 mm) when none is stored or what
// is stored is not a finite number greater than 0.
double LoadStepLength(const CWinApp& app);
// False when the settings file could not be written.
bool SaveStepLength(CWinApp& app, double stepMm);
