#include "MultiVehicleManager.h"
#include "AppSettings.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "LinkManager.h"
#include "SettingsManager.h"
#include "UAS.h"
#include "VehicleIdentityWatch.h"
#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntLoggingCategory.h"
#include "VntOptions.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_heartbeat.h"

#include <QEventLoop>
#include <QQmlEngine>
#include <QSettings>
#include <QTimer>

#include <QtQml/qqml.h>

VNT_LOGGING_CATEGORY(MultiVehicleManagerLog, "MultiVehicleManagerLog")

namespace {

// PX4Flow optical-flow sensors speak for themselves under these ids.
constexpr int px4FlowSystemId    = 81;
constexpr int px4FlowComponentId = 50;

constexpr int autopilotComponentId = 1;

// Heartbeats of these MAV_TYPEs never make a vehicle.
constexpr int mavTypeGcs                = 6;
constexpr int mavTypeOnboardController  = 18;
constexpr int mavTypeGimbal             = 26;
constexpr int mavTypeAdsb               = 27;

// Only a vehicle's autopilot speaks for the vehicle; the optical-flow sensor
// has no autopilot and speaks for itself.
bool isAutopilotComponent(int vehicleId, int componentId)
{
    return componentId == autopilotComponentId || (vehicleId == px4FlowSystemId && componentId == px4FlowComponentId);
}

constexpr int indicatorMessageMsecs   = 2000;
constexpr int activeVehicleSettleMsecs = 120;

// The station heartbeat: a ground station, no autopilot of its own, manual
// input enabled and safety armed (MAV_MODE_MANUAL_ARMED), active.
constexpr uint8_t gcsHeartbeatType      = 6;     // MAV_TYPE_GCS
constexpr uint8_t gcsHeartbeatAutopilot = 8;     // MAV_AUTOPILOT_INVALID
constexpr uint8_t gcsHeartbeatBaseMode  = 192;   // MAV_MODE_MANUAL_ARMED
constexpr uint8_t gcsHeartbeatState     = 4;     // MAV_STATE_ACTIVE

} // namespace

MultiVehicleManager::MultiVehicleManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _vehicles(new QmlObjectListModel(this))
{
    _gcsHeartbeatTimer.setInterval(gcsHeartbeatMsecs);
    _gcsHeartbeatTimer.setSingleShot(false);
    _gcsHeartBeatEnabled = QSettings().value(QLatin1String(gcsHeartbeatEnabledKey), true).toBool();
}

void MultiVehicleManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    if (toolbox) {
        _firmwarePluginManager = toolbox->firmwarePluginManager();
        _joystickManager       = toolbox->joystickManager();
        _mavlinkProtocol       = toolbox->mavlinkProtocol();
    }

    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);

    static bool registered = false;
    if (!registered) {
        registered = true;
        qmlRegisterUncreatableType<MultiVehicleManager>("Vantora.MultiVehicleManager", 1, 0, "MultiVehicleManager", QStringLiteral("Reference only"));
    }

    if (_mavlinkProtocol) {
        connect(_mavlinkProtocol, &MAVLinkProtocol::vehicleHeartbeatInfo, this, &MultiVehicleManager::_vehicleHeartbeatInfo);
        // Another vehicle under a connected vehicle's id is connected afresh.
        if (!findChild<VehicleIdentityWatch*>()) {
            new VehicleIdentityWatch(this, _mavlinkProtocol, toolbox ? toolbox->linkManager() : nullptr);
        }
    }
    connect(&_gcsHeartbeatTimer, &QTimer::timeout, this, &MultiVehicleManager::_sendGCSHeartbeat, Qt::UniqueConnection);
    if (_gcsHeartBeatEnabled) {
        _gcsHeartbeatTimer.start();
    }

}

Vehicle* MultiVehicleManager::offlineEditingVehicle()
{
    if (!_offlineEditingVehicle && _firmwarePluginManager) {
        _offlineEditingVehicle = new Vehicle(_firmwarePluginManager, this);
    }
    return _offlineEditingVehicle;
}

Vehicle* MultiVehicleManager::getVehicleById(int vehicleId) const
{
    for (int i = 0; i < _vehicles->count(); i++) {
        auto* vehicle = _vehicles->value<Vehicle*>(i);
        if (vehicle && vehicle->id() == vehicleId) {
            return vehicle;
        }
    }
    return nullptr;
}

void MultiVehicleManager::saveSetting(const QString& key, const QString& value)
{
    QSettings().setValue(key, value);
}

QString MultiVehicleManager::loadSetting(const QString& key, const QString& defaultValue)
{
    return QSettings().value(key, defaultValue).toString();
}

//-----------------------------------------------------------------------------
// Station heartbeat

void MultiVehicleManager::setGcsHeartBeatEnabled(bool gcsHeartBeatEnabled)
{
    if (gcsHeartBeatEnabled == _gcsHeartBeatEnabled) {
        return;
    }
    _gcsHeartBeatEnabled = gcsHeartBeatEnabled;
    emit gcsHeartBeatEnabledChanged(gcsHeartBeatEnabled);
    QSettings().setValue(QLatin1String(gcsHeartbeatEnabledKey), gcsHeartBeatEnabled);
    if (gcsHeartBeatEnabled) {
        _gcsHeartbeatTimer.start();
    } else {
        _gcsHeartbeatTimer.stop();
    }
}

void MultiVehicleManager::_sendGCSHeartbeat()
{
    LinkManager* linkManager = _toolbox ? _toolbox->linkManager() : nullptr;
    if (!linkManager || !_mavlinkProtocol) {
        return;
    }

    // A copy: a write may end in a link's removal.
    const QList<SharedLinkInterfacePtr> links = linkManager->links();
    for (const SharedLinkInterfacePtr& link : links) {
        const SharedLinkConfigurationPtr config = link->configuration();
        // High-latency links are paid per byte; the forwarding link is not a vehicle's.
        if (!link->isConnected() || !config || config->isHighLatency()
                || config->name() == QLatin1String(LinkManager::forwardingLinkName)) {
            continue;
        }
        mavlink_message_t message;
        mavlink_msg_heartbeat_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()),
                                        static_cast<uint8_t>(_mavlinkProtocol->getComponentId()),
                                        link->mavlinkChannel(),
                                        &message,
                                        gcsHeartbeatType,
                                        gcsHeartbeatAutopilot,
                                        gcsHeartbeatBaseMode,
                                        0,      // custom mode
                                        gcsHeartbeatState);
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
        link->writeBytesQueued(buffer, length);
    }
}

//-----------------------------------------------------------------------------
// New vehicles

bool MultiVehicleManager::isVehicleHeartbeat(int vehicleId, int componentId, int vehicleType)
{
    if (!isAutopilotComponent(vehicleId, componentId) || vehicleId == 0) {
        return false;
    }
    switch (vehicleType) {
    case mavTypeGcs:
    case mavTypeOnboardController:
    case mavTypeGimbal:
    case mavTypeAdsb:
        return false;
    default:
        return true;
    }
}

void MultiVehicleManager::_vehicleHeartbeatInfo(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType)
{
    // A vehicle exists only while it has a link.
    if (!link) {
        return;
    }
    if (link->isPX4Flow()) {
        vehicleId           = px4FlowSystemId;
        componentId         = px4FlowComponentId;
        vehicleFirmwareType = 0;
        vehicleType         = 0;
    }

    const SharedLinkConfigurationPtr config = link->configuration();
    const QString linkName = config ? config->name() : QString();

    if (!isAutopilotComponent(vehicleId, componentId)) {
        qCDebug(MultiVehicleManagerLog) << "Ignoring heartbeat from unknown component port:vehicleId:componentId:fwType:vehicleType"
                                        << linkName << vehicleId << componentId << vehicleFirmwareType << vehicleType;
        return;
    }

    if (_vehicles->count() > 0 && _toolbox && _toolbox->corePlugin() && !_toolbox->corePlugin()->options()->multiVehicleEnabled()) {
        return;
    }

    if (getVehicleById(vehicleId) || !isVehicleHeartbeat(vehicleId, componentId, vehicleType)) {
        return;
    }

    qCDebug(MultiVehicleManagerLog) << "Adding new vehicle link:vehicleId:componentId:vehicleFirmwareType:vehicleType "
                                    << linkName << vehicleId << componentId << vehicleFirmwareType << vehicleType;

    if (_mavlinkProtocol && vehicleId == _mavlinkProtocol->getSystemId() && _app) {
        _app->showAppMessage(tr("Warning: A vehicle is using the same system id as %1: %2")
                                 .arg(QCoreApplication::applicationName()).arg(vehicleId));
    }

    auto* vehicle = new Vehicle(link, vehicleId, componentId, vehicleFirmwareType, vehicleType,
                                _firmwarePluginManager, _joystickManager, this);
    if (!vehicle->vehicleLinkManager()->containsLink(link)) {
        // The link went away meanwhile: nothing would ever remove this vehicle.
        qCWarning(MultiVehicleManagerLog) << "Vehicle" << vehicleId << "not added: its link is gone";
        delete vehicle;
        return;
    }
    connect(vehicle, &Vehicle::requestProtocolVersion, this, &MultiVehicleManager::_requestProtocolVersion);
    connect(vehicle->vehicleLinkManager(), &VehicleLinkManager::allLinksRemoved, this, &MultiVehicleManager::_deleteVehiclePhase1);
    connect(vehicle->parameterManager(), &ParameterManager::parametersReadyChanged, this, &MultiVehicleManager::_vehicleParametersReadyChanged);

    _vehicles->append(vehicle);

    // The vehicle hears from the station at once, not up to a second later.
    _sendGCSHeartbeat();

    if (_toolbox && _toolbox->settingsManager() && _toolbox->settingsManager()->appSettings()) {
        _toolbox->settingsManager()->appSettings()->defaultFirmwareType()->setRawValue(vehicleFirmwareType);
    }

    emit vehicleAdded(vehicle);

    if (_vehicles->count() < 2) {
        setActiveVehicle(vehicle);
    } else if (_app) {
        _app->showIndicatorMessage(indicatorMessageMsecs, tr("Connected to Vehicle %1").arg(vehicleId));
    }
}

void MultiVehicleManager::_requestProtocolVersion(uint version)
{
    if (!_mavlinkProtocol) {
        return;
    }
    if (_vehicles->count() == 0) {
        _mavlinkProtocol->setVersion(version);
        return;
    }

    unsigned maxVersion = 0;
    for (int i = 0; i < _vehicles->count(); i++) {
        maxVersion = qMax(maxVersion, _vehicles->value<Vehicle*>(i)->maxProtoVersion());
    }
    if (maxVersion != 0 && maxVersion != _mavlinkProtocol->getCurrentVersion()) {
        _mavlinkProtocol->setVersion(maxVersion);
    }
}

//-----------------------------------------------------------------------------
// Removing vehicles

void MultiVehicleManager::_deleteVehiclePhase1(Vehicle* vehicle)
{
    // Already on its way out: a second request must not delete it twice.
    if (!vehicle || _vehiclesBeingDeleted.contains(vehicle)) {
        return;
    }
    if (_busy) {
        // Every waiting deletion is kept: one that was dropped would leave
        // the vehicle listed without links, and its system id could never
        // make a vehicle again.
        if (!_pendingDeleteVehicles.contains(vehicle)) {
            _pendingDeleteVehicles.append(vehicle);
        }
        return;
    }
    _pendingDeleteVehicles.removeAll(vehicle);
    _busy = true;
    _vehiclesBeingDeleted.append(vehicle);

    if (!_vehicles->removeOne(vehicle)) {
        qCWarning(MultiVehicleManagerLog) << "Vehicle not found in map!";
    }
    if (vehicle->uas()) {
        vehicle->uas()->clearVehicle();
    }

    _setActiveVehicleAvailable(false);
    _setParameterReadyVehicleAvailable(false);
    emit vehicleRemoved(vehicle);

    // prepareDelete processes events: from here on the vehicle is only
    // reached through the guarded list of vehicles being deleted.
    vehicle->prepareDelete();

    QTimer::singleShot(vehicleDeleteMsecs, this, &MultiVehicleManager::_deleteVehiclePhase2);
}

void MultiVehicleManager::_deleteVehiclePhase2()
{
    QPointer<Vehicle> deleted = _vehiclesBeingDeleted.isEmpty() ? QPointer<Vehicle>() : _vehiclesBeingDeleted.takeFirst();

    // Only the loss of the active vehicle (or having none) makes another one
    // active; the operator's choice survives the loss of any other vehicle.
    if (!_activeVehicle || _activeVehicle == deleted || !_vehicles->contains(_activeVehicle)) {
        _makeActive(_vehicles->count() ? _vehicles->value<Vehicle*>(0) : nullptr);
    }
    _announceActiveVehicle(false);

    if (deleted) {
        deleted->deleteLater();
    }

    _busy = false;
    Vehicle* pending = _pendingActiveVehicle;
    _pendingActiveVehicle.clear();
    // A switch asked for while the deletion ran may name the vehicle just
    // deleted; the end of a switch runs the waiting deletions.
    if (pending && _vehicles->contains(pending)) {
        setActiveVehicle(pending);
    } else {
        _runPendingDeletion();
    }
}

void MultiVehicleManager::_runPendingDeletion()
{
    while (!_busy && !_pendingDeleteVehicles.isEmpty()) {
        // A vehicle destroyed meanwhile leaves a null entry: skip it.
        Vehicle* next = _pendingDeleteVehicles.takeFirst();
        if (next) {
            _deleteVehiclePhase1(next);
        }
    }
}

//-----------------------------------------------------------------------------
// Active vehicle

void MultiVehicleManager::setActiveVehicle(Vehicle* vehicle)
{
    if (_busy) {
        _pendingActiveVehicle = vehicle;
        return;
    }
    _pendingActiveVehicle.clear();

    if (vehicle == _activeVehicle) {
        _runPendingDeletion();
        return;
    }
    _busy = true;

    if (_activeVehicle) {
        // Listeners let go of the old vehicle before it stops being active.
        _setActiveVehicleAvailable(false);
        _setParameterReadyVehicleAvailable(false);
        emit _activeVehicle->parameterManager()->parametersReadyChanged(false);
    }

    _vehicleBeingSetActive = vehicle;
    QTimer::singleShot(activeVehicleSwitchMsecs, this, &MultiVehicleManager::_setActiveVehiclePhase2);
}

void MultiVehicleManager::_setActiveVehiclePhase2()
{
    Vehicle* newActive = _vehicleBeingSetActive;
    _vehicleBeingSetActive.clear();
    // A vehicle that lost its links meanwhile is not made active.
    if (newActive && !_vehicles->contains(newActive)) {
        newActive = nullptr;
    }
    _makeActive(newActive);

    // Lets the views follow the new vehicle before its availability is
    // announced. Heartbeats, link losses and deletions arrive in here: the
    // active vehicle is read again afterwards through its guarded pointer.
    QEventLoop settle;
    QTimer::singleShot(activeVehicleSettleMsecs, &settle, &QEventLoop::quit);
    settle.exec();

    if (_vehicles->count() > 1 && _activeVehicle && _app) {
        _app->showIndicatorMessage(indicatorMessageMsecs, tr("Switch to %1 vehicle").arg(_activeVehicle->id()));
    }

    _announceActiveVehicle(true);

    _busy = false;
    // A switch asked for while this one ran comes next; the deletions that
    // waited meanwhile run at its end.
    Vehicle* pending = _pendingActiveVehicle;
    _pendingActiveVehicle.clear();
    if (pending && _vehicles->contains(pending)) {
        setActiveVehicle(pending);
    } else {
        _runPendingDeletion();
    }
}

void MultiVehicleManager::_makeActive(Vehicle* vehicle)
{
    if (vehicle == _activeVehicle) {
        return;
    }
    if (_activeVehicle) {
        disconnect(_activeVehicle, &Vehicle::coordinateChanged, this, &MultiVehicleManager::_coordinateChanged);
    }
    if (vehicle) {
        connect(vehicle, &Vehicle::coordinateChanged, this, &MultiVehicleManager::_coordinateChanged);
    }
    _activeVehicle = vehicle;
    emit activeVehicleChanged(vehicle);
}

void MultiVehicleManager::_announceActiveVehicle(bool forwardParametersReady)
{
    if (!_activeVehicle) {
        return;
    }
    _setActiveVehicleAvailable(true);
    ParameterManager* parameterManager = _activeVehicle->parameterManager();
    if (parameterManager && parameterManager->parametersReady()) {
        _setParameterReadyVehicleAvailable(true);
        if (forwardParametersReady) {
            emit parameterManager->parametersReadyChanged(true);
        }
    }
}

void MultiVehicleManager::_setActiveVehicleAvailable(bool available)
{
    _activeVehicleAvailable = available;
    emit activeVehicleAvailableChanged(available);
}

void MultiVehicleManager::_setParameterReadyVehicleAvailable(bool available)
{
    _parameterReadyVehicleAvailable = available;
    emit parameterReadyVehicleAvailableChanged(available);
}

void MultiVehicleManager::_vehicleParametersReadyChanged(bool parametersReady)
{
    auto* parameterManager = qobject_cast<ParameterManager*>(sender());
    if (!parameterManager) {
        qCWarning(MultiVehicleManagerLog) << "Dynamic cast failed!";
        return;
    }
    if (_activeVehicle && parameterManager == _activeVehicle.data()->parameterManager()) {
        _setParameterReadyVehicleAvailable(parametersReady);
    }
}

void MultiVehicleManager::_coordinateChanged(QGeoCoordinate coordinate)
{
    _lastKnownLocation = coordinate;
    emit lastKnownLocationChanged();
}
