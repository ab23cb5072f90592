// The mission's traffic with the manager vehicle's mission manager: the
// conversion of the visual items into wire items for an upload, downloads
// and clears, and the rebuild of the visual item list from the items a
// vehicle reports (settings, takeoff, sections and, through their hook,
// landing patterns). The protocol itself is the mission manager's.

#include "MissionController.h"

#include "CameraSection.h"
#include "FirmwarePlugin.h"
#include "FixedWingLandingComplexItem.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VTOLLandingComplexItem.h"
#include "VntToolbox.h"

#include <QElapsedTimer>

namespace {

constexpr int transferCmdNavWaypoint = 16;
constexpr int transferCmdNavTakeoff  = 22;

bool transferIsTakeoffCommand(int command)
{
    VntToolbox* tools = vntApp() ? vntApp()->toolbox() : nullptr;
    MissionCommandTree* tree = tools ? tools->missionCommandTree() : nullptr;
    MissionCommandUIInfo* info = tree ? tree->genericUiInfo(command) : nullptr;
    return info && info->isTakeoffCommand();
}

// Whether a coordinate read from the vehicle names a place: a vehicle
// reports "no position" as 0, 0.
bool hasPosition(const QGeoCoordinate& coordinate)
{
    return coordinate.isValid() && (coordinate.latitude() != 0 || coordinate.longitude() != 0);
}

bool homeIsItemZero(Vehicle* vehicle)
{
    FirmwarePlugin* plugin = vehicle ? vehicle->firmwarePlugin() : nullptr;
    return plugin && plugin->homeIsFirstMissionItem();
}

} // namespace

//-----------------------------------------------------------------------------
// Requests

void MissionController::loadFromVehicle()
{
    if (_masterController->offline()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::loadFromVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::loadFromVehicle called while syncInProgress";
        return;
    }
    if (_missionManager) {
        _itemsRequested = true;
        _missionManager->loadFromVehicle();
    }
}

void MissionController::removeAllFromVehicle()
{
    if (_masterController->offline()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::removeAllFromVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::removeAllFromVehicle called while syncInProgress";
        return;
    }
    if (_missionManager) {
        _itemsRequested = true;
        _missionManager->removeAll();
    }
}

void MissionController::sendToVehicle()
{
    if (_masterController->offline()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::sendToVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::sendToVehicle called while syncInProgress";
        return;
    }
    qCDebug(MissionControllerLog) << "MissionControllerLog::sendToVehicle";
    if (_managerVehicle) {
        if (_visualItems->count() == 1) {
            // A home position alone never reaches the vehicle.
            QmlObjectListModel emptyList;
            sendVisualItemsToVehicle(_managerVehicle, &emptyList);
        } else {
            sendVisualItemsToVehicle(_managerVehicle, _visualItems);
        }
    }
    _visualItems->setDirty(false);
}

void MissionController::sendVisualItemsToVehicle(Vehicle* vehicle, QmlObjectListModel* visualItems)
{
    MissionManager* missionManager = vehicle ? vehicle->missionManager() : nullptr;
    if (!missionManager) {
        return;
    }
    QList<MissionItem*> rgMissionItems;
    if (visualItems && visualItems->count() > 0) {
        _convertToMissionItems(visualItems, rgMissionItems, vehicle);
    }
    missionManager->writeMissionItems(rgMissionItems);
    // The manager took over what it sends; the rest (the home of a vehicle
    // that does not keep it, or everything when it refused) is ours.
    for (MissionItem* item : qAsConst(rgMissionItems)) {
        if (item->parent() == vehicle) {
            delete item;
        }
    }
}

bool MissionController::_convertToMissionItems(QmlObjectListModel* visualMissionItems, QList<MissionItem*>& rgMissionItems, QObject* missionItemParent)
{
    // The vendor's takeoff carries the mission-wide yaw, acceptance radius and
    // entry mode; written into the takeoff items themselves so they keep them.
    if (auto* settingsItem = visualMissionItems->value<MissionSettingsItem*>(0)) {
        for (int i = 0; i < visualMissionItems->count(); i++) {
            auto* takeoffItem = visualMissionItems->value<TakeoffMissionItem*>(i);
            if (!takeoffItem) {
                continue;
            }
            MissionItem& missionItem = takeoffItem->missionItem();
            if (!settingsItem->specifyVehicleYaw()) {
                missionItem.setParam4(qQNaN());
            }
            if (!settingsItem->acceptanceChecked()) {
                missionItem.setParam2(0);
            }
            missionItem.setParam3(settingsItem->missionEntryMode());
        }
    }

    for (int i = 0; i < visualMissionItems->count(); i++) {
        auto* visualItem = visualMissionItems->value<VisualMissionItem*>(i);
        const int lastSequenceNumber = visualItem->lastSequenceNumber();
        visualItem->appendMissionItems(rgMissionItems, missionItemParent);
        qCDebug(MissionControllerLog) << "_convertToMissionItems seqNum:lastSeqNum:command"
                                      << visualItem->sequenceNumber() << lastSequenceNumber << visualItem->commandName();
    }
    return false;
}

bool MissionController::showPlanFromManagerVehicle()
{
    qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle _flyView" << _flyView;
    if (_masterController->offline()) {
        qCWarning(MissionControllerLog) << "MissionController::showPlanFromManagerVehicle called while offline";
        return true;
    }
    if (!_managerVehicle || !_managerVehicle->initialPlanRequestComplete()) {
        qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle: !initialPlanRequestComplete, wait for signal";
        return true;
    }
    if (syncInProgress()) {
        qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle: syncInProgress wait for signal";
        return true;
    }
    qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle: sync complete simulate signal";
    _itemsRequested = true;
    _newMissionItemsAvailableFromVehicle(false);
    return false;
}

//-----------------------------------------------------------------------------
// Manager reports

void MissionController::_managerSendComplete(bool error)
{
    if (!error && _flyView) {
        showPlanFromManagerVehicle();
    }
    // Sent as it stands: unless changed while it went, it is the vehicle's.
    if (!error && !_flyView && _visualItems && !_visualItems->dirty()) {
        _setVehicleHoldsPlan(true);
    }
}

void MissionController::_managerRemoveAllComplete(bool error)
{
    if (!error) {
        showPlanFromManagerVehicle();
    }
}

void MissionController::_progressPctChanged(double progressPct)
{
    if (!fuzzyCompare(progressPct, _progressPct)) {
        _progressPct = progressPct;
        emit progressPctChanged(progressPct);
    }
}

int MissionController::currentMissionIndex() const
{
    if ((!_flyView && !_vehicleHoldsPlan) || !_missionManager) {
        return -1;
    }
    const int vehicleIndex = _missionManager->currentIndex();
    // None reported yet stays none.
    if (vehicleIndex < 0) {
        return -1;
    }
    return vehicleIndex + (homeIsItemZero(_controllerVehicle) ? 0 : 1);
}

void MissionController::_currentMissionIndexChanged(int sequenceNumber)
{
    // The plan editor's current item is the one being edited: there the
    // vehicle's is only announced (and marked by the map).
    if (_flyView) {
        const int planSequenceNumber = sequenceNumber + (homeIsItemZero(_controllerVehicle) ? 0 : 1);
        for (int i = 0; i < _visualItems->count(); i++) {
            auto* item = _visualItems->value<VisualMissionItem*>(i);
            // A waypoint's speed items come before its own command: the
            // vehicle flying to any of its numbers flies to that waypoint.
            item->setIsCurrentItem(sequenceNumber >= 0 && planSequenceNumber >= item->sequenceNumber()
                                   && planSequenceNumber <= item->lastSequenceNumber());
        }
    }
    emit currentMissionIndexChanged(currentMissionIndex());
}

void MissionController::_setVehicleHoldsPlan(bool holds)
{
    if (holds != _vehicleHoldsPlan) {
        _vehicleHoldsPlan = holds;
        emit currentMissionIndexChanged(currentMissionIndex());
    }
}

//-----------------------------------------------------------------------------
// A downloaded mission

void MissionController::_newMissionItemsAvailableFromVehicle(bool removeAllRequested)
{
    const QList<MissionItem*> newMissionItems = _missionManager ? _missionManager->missionItems() : QList<MissionItem*>();
    qCDebug(MissionControllerLog) << "_newMissionItemsAvailableFromVehicle flyView:count" << _flyView << newMissionItems.count();

    // A download nobody here asked for (the vehicle's initial plan request)
    // never replaces a plan being edited. One that follows another sender's
    // upload replaces a plan without unsaved edits: it shows what the
    // vehicle holds instead of the list it held before.
    const bool followsOutsideWrite = _missionManager && _missionManager->readFollowsOutsideWrite() && !dirty();
    if (!_flyView && !removeAllRequested && !_itemsRequested && !followsOutsideWrite && _visualItems && _visualItems->count() > 1) {
        _itemsRequested = false;
        return;
    }

    // A newer download replaces one still being built.
    _cancelDownloadBuild();

    auto* newControllerMissionItems = new QmlObjectListModel(this);
    qCDebug(MissionControllerLog) << "loading from vehicle: count" << newMissionItems.count();
    _missionItemCount = newMissionItems.count();
    emit missionItemCountChanged(_missionItemCount);

    MissionSettingsItem* settingsItem = _addMissionSettings(newControllerMissionItems);

    // The vendor's takeoff carries the mission-wide settings: the first one wins.
    const MissionItem* takeoffReference = nullptr;
    for (const MissionItem* missionItem : newMissionItems) {
        if (missionItem->command() != transferCmdNavTakeoff) {
            continue;
        }
        const double yaw        = missionItem->param4();
        const double acceptance = missionItem->param2();
        settingsItem->vehicleYaw()->setRawValue(yaw);
        settingsItem->acceptance()->setRawValue(acceptance);
        if (!qIsNaN(yaw) && !settingsItem->specifyVehicleYaw()) {
            settingsItem->setSpecifyVehicleYaw(true);
        }
        if (acceptance > 0 && !settingsItem->acceptanceChecked()) {
            settingsItem->setAcceptanceChecked(true);
        }
        // Read from the vehicle, not edited: the waypoints keep their own yaw
        // and acceptance until the operator changes the mission-wide ones.
        settingsItem->clearTouched();
        if (!qIsNaN(missionItem->param3())) {
            settingsItem->setMissionEntryMode(static_cast<int>(missionItem->param3()));
        }
        takeoffReference = missionItem;
        break;
    }

    int startingIndex = 0;
    if (homeIsItemZero(_controllerVehicle) && !newMissionItems.isEmpty()) {
        const QGeoCoordinate home = newMissionItems[0]->coordinate();
        // An ArduPilot vehicle without a position reports home at 0, 0.
        if (home.latitude() != 0 || home.longitude() != 0) {
            settingsItem->_setCoordinateWorker(home);
            // Its altitude (above sea level) is the planned home's: the climb
            // to the first item, and so the mission's time, start from it.
            if (!qIsNaN(home.altitude())) {
                settingsItem->plannedHomePositionAltitude()->setRawValue(home.altitude());
            }
        }
        startingIndex = 1;
    }

    _downloadBuild = new DownloadBuild;
    _downloadBuild->items            = newControllerMissionItems;
    _downloadBuild->settingsItem     = settingsItem;
    _downloadBuild->takeoffReference = const_cast<MissionItem*>(takeoffReference);
    _downloadBuild->next             = startingIndex;
    _downloadBuild->source.reserve(newMissionItems.count());
    for (MissionItem* item : newMissionItems) {
        _downloadBuild->source.append(item);
    }
    emit syncInProgressChanged(syncInProgress());
    // The first slice at once: a mission of ordinary size is the mission
    // before this returns.
    _buildDownloadSlice();
}

void MissionController::_cancelDownloadBuild()
{
    _downloadBuildTimer.stop();
    if (!_downloadBuild) {
        return;
    }
    DownloadBuild* build = _downloadBuild;
    _downloadBuild = nullptr;
    // The items already followed are let go at once, not when they are deleted.
    for (int i = 0; i < build->connectNext && i < build->items->count(); i++) {
        disconnect(build->items->get(i), nullptr, this, nullptr);
    }
    const QList<QObject*> built = build->items->objectList();
    build->items->clear();
    _retire(built);
    build->items->deleteLater();
    delete build;
    emit syncInProgressChanged(syncInProgress());
}

void MissionController::_buildDownloadSlice()
{
    DownloadBuild* build = _downloadBuild;
    if (!build) {
        return;
    }
    QElapsedTimer slice;
    slice.start();
    QList<QObject*> built;
    const int count = build->source.count();
    while (build->next < count) {
        const MissionItem* missionItem = build->source[build->next];
        if (!missionItem) {
            // The manager dropped its items (a new transfer began): its own
            // signal brings the next mission.
            qDeleteAll(built);
            _cancelDownloadBuild();
            return;
        }
        auto* simpleItem = new SimpleMissionItem(_masterController, _flyView, *missionItem, this);
        if (transferIsTakeoffCommand(missionItem->command())) {
            auto* takeoffItem = new TakeoffMissionItem(*missionItem, _masterController, _flyView, build->settingsItem, this);
            takeoffItem->setWizardMode(false);
            build->takeoffItem = takeoffItem;
            // Home lies under the takeoff; the takeoff's altitude is its
            // height above home, not home's. A takeoff without a position
            // (0, 0, as a copter keeps it) leaves home where it is: it would
            // put the plan's start at 0, 0, thousands of kilometres away.
            const QGeoCoordinate takeoff = takeoffItem->coordinate();
            if (hasPosition(takeoff)) {
                build->settingsItem->_setCoordinateWorker(QGeoCoordinate(takeoff.latitude(), takeoff.longitude()));
            }
            simpleItem->deleteLater();
            simpleItem = takeoffItem;
        } else if (build->takeoffReference && missionItem->command() == transferCmdNavWaypoint) {
            const MissionItem* takeoffReference = build->takeoffReference;
            const double referenceYaw = takeoffReference->param4();
            const double itemYaw      = missionItem->param4();
            if (!qIsNaN(referenceYaw) && !qIsNaN(itemYaw) && !fuzzyCompare(referenceYaw, itemYaw)) {
                simpleItem->setSpecifyYaw(true);
            }
            const double referenceAcceptance = takeoffReference->param2();
            const double itemAcceptance      = missionItem->param2();
            if (referenceAcceptance > 0 && itemAcceptance > 0 && !fuzzyCompare(referenceAcceptance, itemAcceptance)) {
                simpleItem->setSpecifyAcceptance(true);
            }
        }
        built.append(simpleItem);
        build->next++;
        if (slice.elapsed() >= _downloadSliceMsecs) {
            break;
        }
    }
    build->items->append(built);

    // The fold of sections and landing patterns into their items, then the
    // controller's connections: each about as long a slice, on the same time.
    if (build->next >= count) {
        QmlObjectListModel* items = build->items;
        if (build->scanIndex < 0) {
            _scanForLandingPatterns(items, _masterController);
            build->scanIndex = 0;
        }
        while (slice.elapsed() < _downloadSliceMsecs || _downloadSliceMsecs == 0) {
            if (!_scanForSettingsStep(items, build->scanIndex)) {
                break;
            }
            if (_downloadSliceMsecs == 0) {
                break;
            }
        }
        while (build->scanIndex >= items->count() && build->connectNext < items->count()
               && (slice.elapsed() < _downloadSliceMsecs || _downloadSliceMsecs == 0)) {
            auto* item = items->value<VisualMissionItem*>(build->connectNext++);
            // Read, not edited: clean here rather than all at once when shown.
            item->setDirty(false);
            _connectVisualItem(item);
            if (auto* takeoff = qobject_cast<TakeoffMissionItem*>(item)) {
                build->takeoffItem = takeoff;
            }
            if (_downloadSliceMsecs == 0) {
                break;
            }
        }
    }

    if (build->next < count || build->scanIndex < build->items->count() || build->connectNext < build->items->count()) {
        if (build->next < count) {
            _progressPctChanged(double(build->next) / count);
        }
        _downloadBuildTimer.setSingleShot(true);
        _downloadBuildTimer.setInterval(0);
        _downloadBuildTimer.callOnTimeout(this, &MissionController::_buildDownloadSlice, Qt::UniqueConnection);
        _downloadBuildTimer.start();
        return;
    }

    // Complete: the built list becomes the mission.
    _downloadBuild = nullptr;
    // The legs before the items (see removeAll).
    _clearFlightPathSegments();
    if (_visualItems) {
        _deinitAllVisualItems();
        const QList<QObject*> oldItems = _visualItems->objectList();
        _visualItems->clear();
        _retire(oldItems);
        _visualItems->deleteLater();
    }
    _visualItems         = nullptr;
    _settingsItem        = nullptr;
    _takeoffMissionItem  = build->takeoffItem;
    _currentPlanViewItem = nullptr;
    _splitSegment        = nullptr;

    _visualItems  = build->items;
    _settingsItem = build->settingsItem;
    delete build;

    _initAllVisualItems(true);
    _setVehicleHoldsPlan(true);

    emit takeoffMissionItemChanged();
    emit containsItemsChanged(containsItems());
    emit newItemsFromVehicle();
    _itemsRequested = false;
    if (count > 0) {
        _progressPctChanged(1);
    }
    emit syncInProgressChanged(syncInProgress());
}

bool MissionController::_scanForLandingPatterns(QmlObjectListModel* visualItems, PlanMasterController* masterController)
{
    // The fixed-wing landing first, then, when it found nothing, the VTOL
    // landing. Each replaces the simple items of a landing sequence at the end
    // of the list by its item.
    return FixedWingLandingComplexItem::scanForItem(visualItems, _flyView, masterController)
        || VTOLLandingComplexItem::scanForItem(visualItems, _flyView, masterController);
}

void MissionController::_scanForAdditionalSettings(QmlObjectListModel* visualItems, PlanMasterController* masterController)
{
    _scanForLandingPatterns(visualItems, masterController);
    int scanIndex = 0;
    while (_scanForSettingsStep(visualItems, scanIndex)) {
    }
}

bool MissionController::_scanForSettingsStep(QmlObjectListModel* visualItems, int& scanIndex)
{
    // The order in which a simple item writes its wire items (speed items,
    // the item, camera items) is the order in which they are taken back.
    if (scanIndex >= visualItems->count()) {
        return false;
    }
    auto* visualItem = visualItems->value<VisualMissionItem*>(scanIndex);
    qCDebug(MissionControllerLog) << "MissionController::_scanForAdditionalSettings count:scanIndex" << visualItems->count() << scanIndex;

    if (!_flyView) {
        if (auto* settingsItem = qobject_cast<MissionSettingsItem*>(visualItem)) {
            scanIndex++;
            if (scanIndex < visualItems->count()) {
                settingsItem->scanForMissionSettings(visualItems, scanIndex);
            }
            return true;
        }
    }

    auto* simpleItem = qobject_cast<SimpleMissionItem*>(visualItem);
    if (simpleItem && simpleItem->command() == transferCmdNavWaypoint) {
        // Camera items after it and a speed item before it are taken
        // into its sections; taking the speed item moves it down.
        scanIndex -= simpleItem->scanForSections(visualItems, scanIndex);
    }
    scanIndex++;
    return true;
}
