#pragma once

#include <QObject>

class Vehicle;

// The MAVLink shell of the active vehicle.
class MavlinkConsoleController : public QObject
{
    Q_OBJECT

public:
    // Follows the active vehicle from construction on.
    explicit MavlinkConsoleController(QObject* parent = nullptr);

    // The active vehicle, or null while none is connected.
    Vehicle* vehicle() const { return _vehicle; }

private slots:
    void _setActiveVehicle(Vehicle* vehicle);

private:
    Vehicle* _vehicle = nullptr;
};
