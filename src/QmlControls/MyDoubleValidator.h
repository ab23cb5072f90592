#pragma once

#include <QDoubleValidator>

// A double validator for text fields. It declares no meta-object of its own,
// so QML sees QDoubleValidator's properties (bottom, top, decimals, notation).
class MyDoubleValidator : public QDoubleValidator
{
public:
    explicit MyDoubleValidator(QObject* parent = nullptr) : QDoubleValidator(parent) {}
};
