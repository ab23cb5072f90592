#pragma once

#include <QObject>

class Vehicle;

// Finds and controls the cameras of one vehicle. Made once per vehicle by its
// firmware plugin; the vehicle registry deletes it before the vehicle itself.
class VntCameraManager : public QObject
{
    Q_OBJECT

public:
    explicit VntCameraManager(Vehicle* vehicle, QObject* parent = nullptr)
        : QObject(parent), _vehicle(vehicle) {}

    Vehicle* vehicle() const { return _vehicle; }

private:
    Vehicle* _vehicle = nullptr;
};
