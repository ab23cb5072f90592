#pragma once

#include "VntTool.h"
#include "Vehicle.h"

#include "QmlObjectListModel.h"

#include <QGeoCoordinate>
#include <QList>
#include <QPointer>
#include <QTimer>

class FirmwarePluginManager;
class JoystickManager;
class LinkInterface;
class MAVLinkProtocol;

// The registry of vehicles. The first heartbeat of a new MAVLink system id
// makes a Vehicle; the registry lists the vehicles in connection order, keeps
// one of them active, and removes a vehicle once its last link is gone. It also
// owns the offline-editing vehicle used for planning without a connection, and
// sends the station's own heartbeat once a second on every suitable link.
//
// Switching the active vehicle and deleting a vehicle each take two phases
// 500 ms apart, so that views let go of a vehicle before it changes; while one
// runs, further requests wait: the latest switch, and every deletion in turn
// (no vehicle whose links are gone is ever left listed). Deleting a vehicle
// other than the active one leaves the active vehicle as it is.
//
// Both phases process events (heartbeats, link losses, user input arrive
// inside them), so every vehicle the registry remembers across them is held
// by a guarded pointer.
//
// GUI thread only.
class MultiVehicleManager : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(bool                activeVehicleAvailable         READ activeVehicleAvailable         NOTIFY activeVehicleAvailableChanged)
    Q_PROPERTY(bool                parameterReadyVehicleAvailable READ parameterReadyVehicleAvailable NOTIFY parameterReadyVehicleAvailableChanged)
    Q_PROPERTY(Vehicle*            activeVehicle                  READ activeVehicle WRITE setActiveVehicle NOTIFY activeVehicleChanged)
    Q_PROPERTY(QmlObjectListModel* vehicles                       READ vehicles                       CONSTANT)
    Q_PROPERTY(bool                gcsHeartBeatEnabled            READ gcsHeartBeatEnabled WRITE setGcsHeartBeatEnabled NOTIFY gcsHeartBeatEnabledChanged)
    Q_PROPERTY(Vehicle*            offlineEditingVehicle          READ offlineEditingVehicle          CONSTANT)
    Q_PROPERTY(QGeoCoordinate      lastKnownLocation              READ lastKnownLocation              NOTIFY lastKnownLocationChanged)

public:
    MultiVehicleManager(VntApplication* app, VntToolbox* toolbox);

    static constexpr int activeVehicleSwitchMsecs = 500;
    static constexpr int vehicleDeleteMsecs       = 500;
    static constexpr int gcsHeartbeatMsecs        = 1000;
    // Root key of the settings file that keeps gcsHeartBeatEnabled.
    static constexpr const char* gcsHeartbeatEnabledKey = "gcsHeartbeatEnabled";

    // Whether a heartbeat from componentId of vehicleId with MAV_TYPE
    // vehicleType may make a vehicle: the autopilot component (or the
    // optical-flow sensor's 81/50 pair), a real system id, and no ground
    // station, onboard controller, gimbal or ADS-B receiver.
    static bool isVehicleHeartbeat(int vehicleId, int componentId, int vehicleType);

    // VntTool: takes its peers from the toolbox, registers the QML type and
    // starts listening for heartbeats.
    void setToolbox(VntToolbox* toolbox) override;

    // The connected vehicles in connection order; never null.
    QmlObjectListModel* vehicles() const { return _vehicles; }
    // The active vehicle, or null when none is connected.
    Vehicle* activeVehicle() const { return _activeVehicle; }
    // Made on first use once setToolbox() ran (so that no firmware plugin is
    // made before anything plans); null before that.
    Vehicle* offlineEditingVehicle();

    bool           activeVehicleAvailable() const         { return _activeVehicleAvailable; }
    bool           parameterReadyVehicleAvailable() const { return _parameterReadyVehicleAvailable; }
    QGeoCoordinate lastKnownLocation() const              { return _lastKnownLocation; }

    // Makes vehicle (or none) active; takes effect in the second phase.
    void setActiveVehicle(Vehicle* vehicle);

    // Whether the station heartbeat goes out every second; kept in the
    // settings. A new vehicle gets one heartbeat at once either way.
    bool gcsHeartBeatEnabled() const { return _gcsHeartBeatEnabled; }
    void setGcsHeartBeatEnabled(bool gcsHeartBeatEnabled);

    // The listed vehicle with this system id, or null.
    Q_INVOKABLE Vehicle* getVehicleById(int vehicleId) const;

    // A value under key in the root group of the settings file.
    Q_INVOKABLE void    saveSetting(const QString& key, const QString& value);
    // The value under key as text, defaultValue when the key is absent.
    Q_INVOKABLE QString loadSetting(const QString& key, const QString& defaultValue);

signals:
    void vehicleAdded(Vehicle* vehicle);
    void vehicleRemoved(Vehicle* vehicle);
    void activeVehicleAvailableChanged(bool activeVehicleAvailable);
    void parameterReadyVehicleAvailableChanged(bool parameterReadyVehicleAvailable);
    void activeVehicleChanged(Vehicle* activeVehicle);
    void gcsHeartBeatEnabledChanged(bool gcsHeartBeatEnabled);
    void lastKnownLocationChanged();
    void _deleteVehiclePhase2Signal();

private slots:
    void _deleteVehiclePhase1(Vehicle* vehicle);
    void _deleteVehiclePhase2();
    void _setActiveVehiclePhase2();
    void _vehicleParametersReadyChanged(bool parametersReady);
    void _vehicleHeartbeatInfo(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType);
    void _requestProtocolVersion(uint version);
    void _coordinateChanged(QGeoCoordinate coordinate);
    void _sendGCSHeartbeat();

private:
    void _runPendingDeletion();
    // Makes vehicle (may be null) the active vehicle and lets lastKnownLocation follow it.
    void _makeActive(Vehicle* vehicle);
    // Announces the active vehicle (and its parameters when ready) as available.
    void _announceActiveVehicle(bool forwardParametersReady);
    void _setActiveVehicleAvailable(bool available);
    void _setParameterReadyVehicleAvailable(bool available);

    QmlObjectListModel* _vehicles                       = nullptr;
    QPointer<Vehicle>   _activeVehicle;
    Vehicle*            _offlineEditingVehicle          = nullptr;
    bool                _activeVehicleAvailable         = false;
    bool                _parameterReadyVehicleAvailable = false;

    bool                     _busy = false;
    QPointer<Vehicle>        _vehicleBeingSetActive;
    QPointer<Vehicle>        _pendingActiveVehicle;
    QList<QPointer<Vehicle>> _pendingDeleteVehicles;      // in order of their last link's loss
    QList<QPointer<Vehicle>> _vehiclesBeingDeleted;
    QGeoCoordinate           _lastKnownLocation;

    QTimer _gcsHeartbeatTimer;
    bool   _gcsHeartBeatEnabled = true;

    FirmwarePluginManager* _firmwarePluginManager = nullptr;
    JoystickManager*       _joystickManager       = nullptr;
    MAVLinkProtocol*       _mavlinkProtocol       = nullptr;
};
