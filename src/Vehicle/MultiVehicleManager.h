#pragma once

#include "VntTool.h"
#include "Vehicle.h"

#include "QmlObjectListModel.h"

#include <QGeoCoordinate>
#include <QList>

class FirmwarePluginManager;
class JoystickManager;
class LinkInterface;
class MAVLinkProtocol;

// The registry of vehicles. The first heartbeat of a new MAVLink system id
// makes a Vehicle; the registry lists the vehicles in connection order, keeps
// one of them active, and removes a vehicle once its last link is gone. It also
// owns the offline-editing vehicle used for planning without a connection.
//
// Switching the active vehicle and deleting a vehicle each take two phases
// 500 ms apart; while one runs, further requests wait: the latest switch, and
// every deletion in turn (no vehicle whose links are gone is ever left listed).
//
// GUI thread only.
class MultiVehicleManager : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(bool                activeVehicleAvailable         READ activeVehicleAvailable         NOTIFY activeVehicleAvailableChanged)
    Q_PROPERTY(bool                parameterReadyVehicleAvailable READ parameterReadyVehicleAvailable NOTIFY parameterReadyVehicleAvailableChanged)
    Q_PROPERTY(Vehicle*            activeVehicle                  READ activeVehicle WRITE setActiveVehicle NOTIFY activeVehicleChanged)
    Q_PROPERTY(QmlObjectListModel* vehicles                       READ vehicles                       CONSTANT)
    Q_PROPERTY(Vehicle*            offlineEditingVehicle          READ offlineEditingVehicle          CONSTANT)
    Q_PROPERTY(QGeoCoordinate      lastKnownLocation              READ lastKnownLocation              NOTIFY lastKnownLocationChanged)

public:
    MultiVehicleManager(VntApplication* app, VntToolbox* toolbox);

    static constexpr int activeVehicleSwitchMsecs = 500;
    static constexpr int vehicleDeleteMsecs       = 500;

    // VntTool: takes its peers from the toolbox, registers the QML type and
    // starts listening for heartbeats.
    void setToolbox(VntToolbox* toolbox) override;

    // The connected vehicles in connection order; never null.
    QmlObjectListModel* vehicles() const { return _vehicles; }
    // The active vehicle, or null when none is connected.
    Vehicle* activeVehicle() const { return _activeVehicle; }
    // Present from setToolbox() on.
    Vehicle* offlineEditingVehicle() const { return _offlineEditingVehicle; }

    bool           activeVehicleAvailable() const         { return _activeVehicleAvailable; }
    bool           parameterReadyVehicleAvailable() const { return _parameterReadyVehicleAvailable; }
    QGeoCoordinate lastKnownLocation() const              { return _lastKnownLocation; }

    // Makes vehicle (or none) active; takes effect in the second phase.
    void setActiveVehicle(Vehicle* vehicle);

    // The listed vehicle with this system id, or null.
    Q_INVOKABLE Vehicle* getVehicleById(int vehicleId) const;

signals:
    void vehicleAdded(Vehicle* vehicle);
    void vehicleRemoved(Vehicle* vehicle);
    void activeVehicleAvailableChanged(bool activeVehicleAvailable);
    void parameterReadyVehicleAvailableChanged(bool parameterReadyVehicleAvailable);
    void activeVehicleChanged(Vehicle* activeVehicle);
    void lastKnownLocationChanged();

private slots:
    void _deleteVehiclePhase1(Vehicle* vehicle);
    void _deleteVehiclePhase2();
    void _setActiveVehiclePhase2();
    void _vehicleParametersReadyChanged(bool parametersReady);
    void _vehicleHeartbeatInfo(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType);
    void _requestProtocolVersion(uint version);
    void _coordinateChanged(QGeoCoordinate coordinate);

private:
    void _runPendingDeletion();
    void _setActiveVehicleAvailable(bool available);
    void _setParameterReadyVehicleAvailable(bool available);

    QmlObjectListModel* _vehicles                       = nullptr;
    Vehicle*            _activeVehicle                  = nullptr;
    Vehicle*            _offlineEditingVehicle          = nullptr;
    bool                _activeVehicleAvailable         = false;
    bool                _parameterReadyVehicleAvailable = false;

    bool            _busy                 = false;
    Vehicle*        _vehicleBeingSetActive = nullptr;
    Vehicle*        _pendingActiveVehicle  = nullptr;
    QList<Vehicle*> _pendingDeleteVehicles;   // in order of their last link's loss
    QList<Vehicle*> _vehiclesBeingDeleted;
    QGeoCoordinate  _lastKnownLocation;

    FirmwarePluginManager* _firmwarePluginManager = nullptr;
    JoystickManager*       _joystickManager       = nullptr;
    MAVLinkProtocol*       _mavlinkProtocol       = nullptr;
};
