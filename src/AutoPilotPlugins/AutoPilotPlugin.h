#pragma once

#include <QObject>

class Vehicle;

// The setup pages of one vehicle's autopilot. A connected vehicle gets its
// plugin from its firmware plugin and owns it.
class AutoPilotPlugin : public QObject
{
    Q_OBJECT

public:
    explicit AutoPilotPlugin(Vehicle* vehicle = nullptr, QObject* parent = nullptr)
        : QObject(parent), _vehicle(vehicle) {}

    Vehicle* vehicle() const { return _vehicle; }

    // Called by the parameter manager when the first full parameter load is
    // complete, just before the vehicle reports its parameters ready.
    virtual void parametersReadyPreChecks() {}

private:
    Vehicle* _vehicle = nullptr;
};
