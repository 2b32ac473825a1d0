#pragma once
// Refuses, where it is typed or pasted or committed by an input method, any
// sample name that could not be stored as shown: more than 20 bytes of code
// page 932, or characters that code page 932 cannot hold, or control
// characters. The edit then keeps its previous text.
#include <QValidator>

#include "MeasureRules.h"

class CSampleNameValidator : public QValidator {
    Q_OBJECT
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    // Why the latest refused text was refused.
    lvm5::SampleNameProblem LastProblem() const { return m_lastProblem; }

  private:
    mutable lvm5::SampleNameProblem m_lastProblem = lvm5::SampleNameProblem::None;
};
