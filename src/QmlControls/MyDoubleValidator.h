#pragma once

#include <QDoubleValidator>

// A double validator for text fields that also limits the digits after the
// decimal point. Numbers use the C locale ("." as decimal point). It declares
// no meta-object of its own, so QML sees QDoubleValidator's properties
// (bottom, top, decimals, notation).
class MyDoubleValidator : public QDoubleValidator
{
public:
    explicit MyDoubleValidator(QObject* parent = nullptr) : QDoubleValidator(parent) {}

    // Empty: Intermediate; "-" while negative values are allowed: Acceptable;
    // no number: Invalid; more digits after the point than decimals: Invalid;
    // within bottom and top: Acceptable, else Intermediate.
    State validate(QString& input, int& pos) const override;
    // Clamps to bottom or top, then cuts digits beyond decimals.
    void  fixup(QString& input) const override;
};
