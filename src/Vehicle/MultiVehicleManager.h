#pragma once

#include "VntTool.h"
#include "Vehicle.h"

#include "QmlObjectListModel.h"

// The registry of vehicles: the connected ones, the active one and the
// offline vehicle used for planning without a connection.
class MultiVehicleManager : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* vehicles              READ vehicles              CONSTANT)
    Q_PROPERTY(Vehicle*            activeVehicle         READ activeVehicle         NOTIFY activeVehicleChanged)
    Q_PROPERTY(Vehicle*            offlineEditingVehicle READ offlineEditingVehicle CONSTANT)

public:
    MultiVehicleManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;

    // The connected vehicles in connection order; never null.
    QmlObjectListModel* vehicles() const { return _vehicles; }
    // The active vehicle, or null when none is connected.
    Vehicle* activeVehicle() const { return _activeVehicle; }
    // Present from setToolbox() on.
    Vehicle* offlineEditingVehicle() const { return _offlineEditingVehicle; }

signals:
    void vehicleAdded(Vehicle* vehicle);
    void vehicleRemoved(Vehicle* vehicle);
    void activeVehicleChanged(Vehicle* activeVehicle);

private:
    QmlObjectListModel* _vehicles              = nullptr;
    Vehicle*            _activeVehicle         = nullptr;
    Vehicle*            _offlineEditingVehicle = nullptr;
};
