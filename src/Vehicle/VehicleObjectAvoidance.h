#pragma once

#include <QObject>

// The vehicle's obstacle-avoidance state.
class VehicleObjectAvoidance : public QObject
{
    Q_OBJECT

public:
    explicit VehicleObjectAvoidance(QObject* parent = nullptr) : QObject(parent) {}
};
