/*
 * Keeps a plan's rally points in a list model and hands upload, download and removal requests to
 * the rally point manager of the current manager vehicle. start() has to run before that manager's
 * signals are relayed: it binds the present vehicle through _managerVehicleChanged, which runs
 * again on every later change. Vehicle and manager are held weakly and become null when destroyed,
 * hence the null tests before use.
 */
#include "RallyPointController.h"

#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPointManager.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"
#include "VntQGeoCoordinate.h"

VNT_LOGGING_CATEGORY(RallyPointControllerLog, "RallyPointControllerLog")

RallyPointController::RallyPointController(PlanMasterController* masterController)
    : PlanElementController(masterController)
    , _managerVehicle(masterController->managerVehicle())
    , _points(new QmlObjectListModel(this))
{
    _rallyPointManager = _managerVehicle ? _managerVehicle->rallyPointManager() : nullptr;
}

RallyPointController::~RallyPointController() = default;

void RallyPointController::start(bool flyView)
{
    PlanElementController::start(flyView);
    connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &RallyPointController::_managerVehicleChanged);
    // The connection reports only later changes, so the vehicle already present is bound by hand.
    _managerVehicleChanged(_masterController->managerVehicle());
}

void RallyPointController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // Drops the relays of the previous binding first; otherwise returning to an earlier vehicle
    // would relay each of its signals twice.
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _managerConnections.clear();

    _managerVehicle    = managerVehicle;
    _rallyPointManager = managerVehicle ? managerVehicle->rallyPointManager() : nullptr;
    if (managerVehicle) {
        // supported() depends on both the capability bits and the protocol version, so a change of
        // either announces it again.
        _managerConnections << connect(managerVehicle, &Vehicle::capabilityBitsChanged, this, [this]() { emit supportedChanged(supported()); });
        _managerConnections << connect(managerVehicle, &Vehicle::requestProtocolVersion, this, [this]() { emit supportedChanged(supported()); });
    }
    if (_rallyPointManager) {
        _managerConnections << connect(_rallyPointManager, &RallyPointManager::inProgressChanged, this, &PlanElementController::syncInProgressChanged);
        _managerConnections << connect(_rallyPointManager, &RallyPointManager::sendComplete, this, [this]() { emit sendComplete(); });
        _managerConnections << connect(_rallyPointManager, &RallyPointManager::removeAllComplete, this, [this]() { emit removeAllComplete(); });
    }
    // Sent after both pointers are replaced, so supported() already answers for the new vehicle,
    // or false without one.
    emit supportedChanged(supported());
}

bool RallyPointController::supported() const
{
    // Bits 0x8001 with version 200 give true; bits 0x7FFF, or version 100, give false.
    return _managerVehicle && (_managerVehicle->capabilityBits() & capabilityMissionRally)
           && _managerVehicle->maxProtoVersion() >= minimumProtocolVersion;
}

bool RallyPointController::containsItems() const
{
    return _points->count() > 0;
}

bool RallyPointController::syncInProgress() const
{
    return _rallyPointManager && _rallyPointManager->inProgress();
}

void RallyPointController::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        // Only clearing is passed down to the points, and only when this object was dirty before.
        if (!dirty) {
            _points->setDirty(false);
        }
        emit dirtyChanged(dirty);
    }
}

void RallyPointController::save(QJsonObject& /*json*/)
{
}

bool RallyPointController::load(const QJsonObject& /*json*/, QString& /*errorString*/)
{
    return true;
}

void RallyPointController::loadFromVehicle()
{
    if (_rallyPointManager && !syncInProgress()) {
        _rallyPointManager->loadFromVehicle();
    }
}

bool RallyPointController::showPlanFromManagerVehicle()
{
    return syncInProgress();
}

void RallyPointController::removeAll()
{
    // Read before clearing, since the count is 0 afterwards; an already empty list neither turns
    // dirty nor signals.
    const bool hadItems = containsItems();
    _points->clearAndDeleteContents();
    if (hadItems) {
        setDirty(true);
        emit containsItemsChanged(false);
    }
}

void RallyPointController::sendToVehicle()
{
    if (!_rallyPointManager) {
        return;
    }
    // Sends a snapshot of the coordinates; null entries are skipped, and an empty list is still
    // sent.
    QList<QGeoCoordinate> points;
    for (int i = 0; i < _points->count(); i++) {
        if (auto* point = _points->value<VntQGeoCoordinate*>(i)) {
            points.append(point->coordinate());
        }
    }
    _rallyPointManager->sendRallyPointsToVehicle(points);
}

void RallyPointController::removeAllFromVehicle()
{
    // Concerns the vehicle's points only: the local list stays as it is, and removeAll() is what
    // empties that.
    if (_masterController->offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::removeAllFromVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::removeAllFromVehicle called while syncInProgress";
        return;
    }
    if (_rallyPointManager) {
        _rallyPointManager->removeAll();
    }
}
