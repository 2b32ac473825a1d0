/*
 * Lets CheckSampleName judge each text, answers only Acceptable or Invalid, and remembers the
 * reason for a refusal.
 */
#include "SampleNameValidator.h"

QValidator::State CSampleNameValidator::validate(QString& input, int&) const {
    const lvm5::SampleNameProblem problem = lvm5::CheckSampleName(input.toStdString());
    if (problem == lvm5::SampleNameProblem::None)
        return Acceptable;
    m_lastProblem = problem;
    return Invalid;
}
