#include "MultiVehicleManager.h"
#include "AppSettings.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QEventLoop>
#include <QQmlEngine>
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

constexpr int indicatorMessageMsecs   = 2000;
constexpr int activeVehicleSettleMsecs = 120;

} // namespace

MultiVehicleManager::MultiVehicleManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _vehicles(new QmlObjectListModel(this))
{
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
    }

    if (!_offlineEditingVehicle) {
        _offlineEditingVehicle = new Vehicle(_firmwarePluginManager, this);
    }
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

//-----------------------------------------------------------------------------
// New vehicles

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

    if (componentId != autopilotComponentId && !(vehicleId == px4FlowSystemId && componentId == px4FlowComponentId)) {
        qCDebug(MultiVehicleManagerLog) << "Ignoring heartbeat from unknown component port:vehicleId:componentId:fwType:vehicleType"
                                        << linkName << vehicleId << componentId << vehicleFirmwareType << vehicleType;
        return;
    }

    if (getVehicleById(vehicleId) || vehicleId == 0) {
        return;
    }
    switch (vehicleType) {
    case mavTypeGcs:
    case mavTypeOnboardController:
    case mavTypeGimbal:
    case mavTypeAdsb:
        return;
    default:
        break;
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

    _activeVehicleAvailable = false;
    _parameterReadyVehicleAvailable = false;
    emit activeVehicleAvailableChanged(false);
    emit parameterReadyVehicleAvailableChanged(false);
    emit vehicleRemoved(vehicle);

    vehicle->prepareDelete();

    QTimer::singleShot(vehicleDeleteMsecs, this, &MultiVehicleManager::_deleteVehiclePhase2);
}

void MultiVehicleManager::_deleteVehiclePhase2()
{
    _activeVehicle = _vehicles->count() ? _vehicles->value<Vehicle*>(0) : nullptr;
    emit activeVehicleChanged(_activeVehicle);

    if (_activeVehicle) {
        _setActiveVehicleAvailable(true);
        if (_activeVehicle->parameterManager()->parametersReady()) {
            _setParameterReadyVehicleAvailable(true);
        }
    }

    if (!_vehiclesBeingDeleted.isEmpty()) {
        _vehiclesBeingDeleted.takeFirst()->deleteLater();
    }

    _busy = false;
    Vehicle* pending = _pendingActiveVehicle;
    _pendingActiveVehicle = nullptr;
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
    if (!_busy && !_pendingDeleteVehicles.isEmpty()) {
        _deleteVehiclePhase1(_pendingDeleteVehicles.takeFirst());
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
    _pendingActiveVehicle = nullptr;
    _busy = true;

    if (vehicle == _activeVehicle) {
        _busy = false;
        _runPendingDeletion();
        return;
    }

    if (_activeVehicle) {
        // Listeners let go of the old vehicle before it stops being active.
        _activeVehicleAvailable = false;
        _parameterReadyVehicleAvailable = false;
        emit activeVehicleAvailableChanged(false);
        emit parameterReadyVehicleAvailableChanged(false);
        emit _activeVehicle->parameterManager()->parametersReadyChanged(false);
    }

    _vehicleBeingSetActive = vehicle;
    QTimer::singleShot(activeVehicleSwitchMsecs, this, &MultiVehicleManager::_setActiveVehiclePhase2);
}

void MultiVehicleManager::_setActiveVehiclePhase2()
{
    if (_activeVehicle) {
        disconnect(_activeVehicle, &Vehicle::coordinateChanged, this, &MultiVehicleManager::_coordinateChanged);
    }
    Vehicle* newActive = _vehicleBeingSetActive;
    _vehicleBeingSetActive = nullptr;
    if (newActive && !_vehicles->contains(newActive)) {
        newActive = nullptr;
    }
    if (newActive) {
        connect(newActive, &Vehicle::coordinateChanged, this, &MultiVehicleManager::_coordinateChanged);
    }

    _activeVehicle = newActive;
    emit activeVehicleChanged(_activeVehicle);

    // Lets the views follow the new vehicle before its availability is announced.
    QEventLoop settle;
    QTimer::singleShot(activeVehicleSettleMsecs, &settle, &QEventLoop::quit);
    settle.exec();

    if (_vehicles->count() > 1 && _activeVehicle && _app) {
        _app->showIndicatorMessage(indicatorMessageMsecs, tr("Switch to %1 vehicle").arg(_activeVehicle->id()));
    }

    if (_activeVehicle) {
        _setActiveVehicleAvailable(true);
        if (_activeVehicle->parameterManager()->parametersReady()) {
            _setParameterReadyVehicleAvailable(true);
            emit _activeVehicle->parameterManager()->parametersReadyChanged(true);
        }
    }

    _busy = false;
    _runPendingDeletion();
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
    if (_activeVehicle && parameterManager == _activeVehicle->parameterManager()) {
        _setParameterReadyVehicleAvailable(parametersReady);
    }
}

void MultiVehicleManager::_coordinateChanged(QGeoCoordinate coordinate)
{
    _lastKnownLocation = coordinate;
    emit lastKnownLocationChanged();
}
