/*
 * Keeps a plan's fence shapes and return point and exchanges them with the geofence manager of the
 * current manager vehicle. start() subscribes to vehicle changes and runs _managerVehicleChanged
 * once, which moves the progress and completion signals over to the new vehicle's manager.
 * Transfers go through _geoFenceManager and do nothing while it is null. The polygon and circle
 * lists stay the same two objects throughout; removeAll() only empties them.
 */
#include "GeoFenceController.h"

#include "GeoFenceManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(GeoFenceControllerLog, "GeoFenceControllerLog")

GeoFenceController::GeoFenceController(PlanMasterController* masterController)
    : PlanElementController(masterController)
    , _managerVehicle(masterController->managerVehicle())
    , _polygons(new QmlObjectListModel(this))
    , _circles(new QmlObjectListModel(this))
{
    _geoFenceManager = _managerVehicle ? _managerVehicle->geoFenceManager() : nullptr;
}

GeoFenceController::~GeoFenceController() = default;

void GeoFenceController::start(bool flyView)
{
    PlanElementController::start(flyView);
    connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &GeoFenceController::_managerVehicleChanged);
    // The signal reports later changes only, so the vehicle that is already there has to be wired
    // up by this direct call.
    _managerVehicleChanged(_masterController->managerVehicle());
}

void GeoFenceController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // Without this, a former vehicle's manager would go on reporting its progress and completions
    // as this plan's. The handles are kept because a lambda slot cannot be named in a disconnect
    // call.
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _managerConnections.clear();

    _managerVehicle  = managerVehicle;
    _geoFenceManager = managerVehicle ? managerVehicle->geoFenceManager() : nullptr;
    if (managerVehicle) {
        _managerConnections << connect(managerVehicle, &Vehicle::capabilityBitsChanged, this, [this]() { emit supportedChanged(supported()); });
        _managerConnections << connect(managerVehicle, &Vehicle::requestProtocolVersion, this, [this]() { emit supportedChanged(supported()); });
    }
    if (_geoFenceManager) {
        _managerConnections << connect(_geoFenceManager, &GeoFenceManager::inProgressChanged, this, &PlanElementController::syncInProgressChanged);
        _managerConnections << connect(_geoFenceManager, &GeoFenceManager::sendComplete, this, [this]() { emit sendComplete(); });
        _managerConnections << connect(_geoFenceManager, &GeoFenceManager::removeAllComplete, this, [this]() { emit removeAllComplete(); });
    }
    emit supportedChanged(supported());
}

bool GeoFenceController::supported() const
{
    // Both conditions must hold: a vehicle with bit 0x4000 set but protocol version 100 is not
    // supported, nor is a missing vehicle.
    return _managerVehicle && (_managerVehicle->capabilityBits() & capabilityMissionFence)
           && _managerVehicle->maxProtoVersion() >= minimumProtocolVersion;
}

bool GeoFenceController::containsItems() const
{
    return _polygons->count() > 0 || _circles->count() > 0;
}

bool GeoFenceController::syncInProgress() const
{
    return _geoFenceManager && _geoFenceManager->inProgress();
}

void GeoFenceController::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        // Clearing reaches down to both lists before dirtyChanged goes out; setting the flag
        // leaves the lists' own flags alone.
        if (!dirty) {
            _polygons->setDirty(false);
            _circles->setDirty(false);
        }
        emit dirtyChanged(dirty);
    }
}

void GeoFenceController::setBreachReturnPoint(const QGeoCoordinate& breachReturnPoint)
{
    if (breachReturnPoint != _breachReturnPoint) {
        _breachReturnPoint = breachReturnPoint;
        // Comes before the signal, so that its listeners already find dirty() true.
        setDirty(true);
        emit breachReturnPointChanged(breachReturnPoint);
    }
}

void GeoFenceController::save(QJsonObject& /*json*/)
{
}

bool GeoFenceController::load(const QJsonObject& /*json*/, QString& /*errorString*/)
{
    return true;
}

void GeoFenceController::loadFromVehicle()
{
    if (_geoFenceManager && !syncInProgress()) {
        _geoFenceManager->loadFromVehicle();
    }
}

bool GeoFenceController::showPlanFromManagerVehicle()
{
    return syncInProgress();
}

void GeoFenceController::removeAll()
{
    // Read before the lists are emptied: afterwards containsItems() is false and the change could
    // no longer be told.
    const bool hadItems = containsItems();
    setBreachReturnPoint(QGeoCoordinate());
    _polygons->clearAndDeleteContents();
    _circles->clearAndDeleteContents();
    if (hadItems) {
        emit containsItemsChanged(false);
    }
}

void GeoFenceController::sendToVehicle()
{
    if (_geoFenceManager) {
        _geoFenceManager->sendFenceToVehicle(_breachReturnPoint, *_polygons, *_circles);
    }
}

void GeoFenceController::removeAllFromVehicle()
{
    // Refuses while offline or during a transfer. The plan's own shapes stay as they are; only the
    // vehicle's copy is addressed.
    if (_masterController->offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::removeAllFromVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::removeAllFromVehicle called while syncInProgress";
        return;
    }
    if (_geoFenceManager) {
        _geoFenceManager->removeAll();
    }
}
