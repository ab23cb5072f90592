/*
 * Holds the visual item list of a mission and passes it to and from the manager vehicle's mission
 * manager. start() follows changes of the manager vehicle, and _managerVehicleChanged moves the
 * progress and completion signals to the new manager. The list is swapped as a whole:
 * _initVisualItems connects a new one and announces it, _deinitVisualItems cuts the old one off
 * first. The dirty state is the list's own, so there is no separate flag to keep in step.
 */
#include "MissionController.h"

#include "MissionItem.h"
#include "MissionManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"
#include "VntLoggingCategory.h"

#include <memory>

VNT_LOGGING_CATEGORY(MissionControllerLog, "MissionControllerLog")

MissionController::MissionController(PlanMasterController* masterController)
    : PlanElementController(masterController)
    , _controllerVehicle(masterController->controllerVehicle())
    , _managerVehicle(masterController->managerVehicle())
{
    _missionManager = _managerVehicle ? _managerVehicle->missionManager() : nullptr;
    // From here on there is a list, if an empty one, so the methods find one even before start().
    _initVisualItems(new QmlObjectListModel(this));
}

MissionController::~MissionController() = default;

void MissionController::start(bool flyView)
{
    PlanElementController::start(flyView);
    connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &MissionController::_managerVehicleChanged);
    // Wires up the vehicle that is already set; the signal above only tells of later changes.
    _managerVehicleChanged(_masterController->managerVehicle());
}

void MissionController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // Cuts the former manager off, so that its transfers are no longer reported as this mission's.
    for (const QMetaObject::Connection& connection : qAsConst(_missionManagerConnections)) {
        disconnect(connection);
    }
    _missionManagerConnections.clear();

    _managerVehicle = managerVehicle;
    _missionManager = managerVehicle ? managerVehicle->missionManager() : nullptr;
    if (_missionManager) {
        _missionManagerConnections << connect(_missionManager, &PlanManager::inProgressChanged, this, &PlanElementController::syncInProgressChanged);
        _missionManagerConnections << connect(_missionManager, &PlanManager::sendComplete, this, [this]() { emit sendComplete(); });
        _missionManagerConnections << connect(_missionManager, &PlanManager::removeAllComplete, this, [this]() { emit removeAllComplete(); });
    }
}

void MissionController::_initVisualItems(QmlObjectListModel* visualItems)
{
    _visualItems = visualItems;
    // Connected before visualItemsChanged goes out, so that a change made by a listener of that
    // signal is already passed on.
    connect(_visualItems, &QmlObjectListModel::dirtyChanged, this, &PlanElementController::dirtyChanged);
    connect(_visualItems, &QmlObjectListModel::countChanged, this, [this]() { emit containsItemsChanged(containsItems()); });
    emit visualItemsChanged();
}

void MissionController::_deinitVisualItems()
{
    if (_visualItems) {
        disconnect(_visualItems, nullptr, this, nullptr);
    }
}

QGeoCoordinate MissionController::plannedHomePosition() const
{
    // Only a settings item at index 0 gives a home position; an empty list or another kind of
    // first item gives an invalid coordinate.
    auto* first = _visualItems ? _visualItems->value<VisualMissionItem*>(0) : nullptr;
    return first && first->isMissionSettingItem() ? first->coordinate() : QGeoCoordinate();
}

void MissionController::setGlobalAltitudeMode(VantoraQmlGlobal::AltitudeMode altMode)
{
    if (altMode != _globalAltitudeMode) {
        _globalAltitudeMode = altMode;
        emit globalAltitudeModeChanged();
    }
}

bool MissionController::containsItems() const
{
    // Item 0 is the settings item and does not count: a list of one holds no mission, a list of
    // two does.
    return _visualItems && _visualItems->count() > 1;
}

bool MissionController::syncInProgress() const
{
    return _missionManager && _missionManager->inProgress();
}

bool MissionController::dirty() const
{
    return _visualItems && _visualItems->dirty();
}

void MissionController::setDirty(bool dirty)
{
    if (_visualItems) {
        _visualItems->setDirty(dirty);
    }
}

void MissionController::save(QJsonObject& /*json*/)
{
}

bool MissionController::load(const QJsonObject& /*json*/, QString& /*errorString*/)
{
    return true;
}

void MissionController::loadFromVehicle()
{
    if (_missionManager && !syncInProgress()) {
        _missionManager->loadFromVehicle();
    }
}

bool MissionController::showPlanFromManagerVehicle()
{
    return syncInProgress();
}

void MissionController::removeAll()
{
    if (!_visualItems) {
        return;
    }
    QmlObjectListModel* old = _visualItems;
    // Must come before the emptying, or the old list's count and dirty signals would be passed on
    // as changes of the mission.
    _deinitVisualItems();
    old->clearAndDeleteContents();
    // Deferred, since QML may still be bound to the old list until visualItemsChanged has
    // announced the new one.
    old->deleteLater();
    _initVisualItems(new QmlObjectListModel(this));
    // Set after the new list is connected, so that its dirtyChanged reaches the controller's
    // listeners.
    _visualItems->setDirty(true);
}

void MissionController::sendToVehicle()
{
    if (!_missionManager || syncInProgress()) {
        return;
    }
    // Items the manager does not take (the home item of vehicles that do not
    // keep it) go with this holder.
    auto holder = std::make_unique<QObject>();
    QList<MissionItem*> missionItems;
    for (int i = 0; i < _visualItems->count(); i++) {
        if (auto* item = _visualItems->value<VisualMissionItem*>(i)) {
            // Called in list order, which therefore becomes the order of the mission items sent.
            item->appendMissionItems(missionItems, holder.get());
        }
    }
    // Has to run while the holder is alive: items still parented to it are deleted when this
    // method returns.
    _missionManager->writeMissionItems(missionItems);
}

void MissionController::removeAllFromVehicle()
{
    // Refuses while offline or during a transfer; the plan's own items are left alone.
    if (_masterController->offline()) {
        qCWarning(MissionControllerLog) << "MissionController::removeAllFromVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(MissionControllerLog) << "MissionController::removeAllFromVehicle called while syncInProgress";
        return;
    }
    if (_missionManager) {
        _missionManager->removeAll();
    }
}
