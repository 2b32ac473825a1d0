#include "SampleNameValidator.h"

#include "MeasureRules.h"

QValidator::State CSampleNameValidator::validate(QString& input, int&) const {
    return lvm5::IsStorableSampleName(input.toStdString()) ? Acceptable : Invalid;
}
