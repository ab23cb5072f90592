#pragma once

#include "FactGroup.h"

// One camera of a vehicle, its settings held as facts.
class VntCameraControl : public FactGroup
{
    Q_OBJECT

public:
    // A group without metadata resource: its facts are looked up by their names unchanged.
    explicit VntCameraControl(QObject* parent = nullptr) : FactGroup(parent) {}
};
