#pragma once
// Refuses, where it is typed or pasted or committed by an input method, any
// sample name that could not be stored as shown: more than 20 bytes of code
// page 932, or characters that code page 932 cannot hold, or control
// characters. The edit then keeps its previous text.
#include <QValidator>

class CSampleNameValidator : public QValidator {
    Q_OBJECT
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
