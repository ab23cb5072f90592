/*
 * Keeps the mission part of a plan as an ordered list of items, with the mission settings and
 * planned home at index 0, and lets a view insert, remove, select and place the others. start()
 * comes before any editing, because it attaches the manager vehicle and creates the settings item
 * that insertion relies on. An edit renumbers the list and regroups child items at once, then asks
 * for the slower work: path and flight status through queued signals, the bounding box through a
 * timer. Selecting an item replays the list to decide what may be inserted after it. Long plans
 * are disposed of in short slices, so the event loop keeps running.
 */
#include "MissionController.h"
#include "PlanItemWindow.h"

#include "FixedWingLandingComplexItem.h"
#include "KMLPlanExportDocument.h"
#include "VTOLLandingComplexItem.h"

#include "AppSettings.h"
#include "ComplexMissionItem.h"
#include "CorridorScanComplexItem.h"
#include "FirmwarePlugin.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SurveyComplexItem.h"
#include "StructureScanComplexItem.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"
#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

VNT_LOGGING_CATEGORY(MissionControllerLog, "MissionControllerLog")

namespace {

// Compared with the result of _vehicleClass(), which is 0 without a controller vehicle; 0 matches
// none of these, so such a plan takes the default branches.
constexpr int classFixedWing  = 1;
constexpr int classMultiRotor = 2;
constexpr int classVTOL       = 20;

// MAVLink command numbers, kept as plain integers because SimpleMissionItem::command() is compared
// with them directly.
constexpr int cmdNavWaypoint          = 16;
constexpr int cmdNavReturnToLaunch    = 20;
constexpr int cmdNavLand              = 21;
constexpr int cmdNavTakeoff           = 22;
constexpr int cmdNavVtolTakeoff       = 84;
constexpr int cmdNavVtolLand          = 85;
constexpr int cmdDoLandStart          = 189;
constexpr int cmdDoSetRoiLocation     = 195;
constexpr int cmdDoSetRoiWpnextOffset = 196;
constexpr int cmdDoSetRoiNone         = 197;
constexpr int cmdDoSetRoi             = 201;
// Values of the first parameter of cmdDoSetRoi. That one command both starts and ends a region of
// interest, so startsRoi() and endsRoi() have to look at the parameter as well as the command.
constexpr int roiModeNone             = 0;
constexpr int roiModeLocation         = 3;

// Distance north of the first waypoint at which a plan's home is placed.
constexpr double homeOffsetMeters = 30.0;

// Null while there is no application object, so callers check the result before asking it for a
// tool.
VntToolbox* toolbox()
{
    return vntApp() ? vntApp()->toolbox() : nullptr;
}

// A standalone coordinate is a position the item refers to without the path leading through it, so
// it counts neither for the insertion rules nor as a previous position.
bool isFlyThrough(VisualMissionItem* item)
{
    return item->specifiesCoordinate() && !item->isStandaloneCoordinate();
}

// The two dedicated commands start a region of interest whatever their parameters. The general one
// does so only with mode 3 in its first parameter, which is cut to an integer before it is
// compared.
bool startsRoi(SimpleMissionItem* item)
{
    const int command = item->command();
    return command == cmdDoSetRoiLocation || command == cmdDoSetRoiWpnextOffset
           || (command == cmdDoSetRoi && static_cast<int>(item->missionItem().param1()) == roiModeLocation);
}

// The counterpart of startsRoi(). The general command with a mode other than 0 or 3 satisfies
// neither function and so leaves the region of interest as it was.
bool endsRoi(SimpleMissionItem* item)
{
    const int command = item->command();
    return command == cmdDoSetRoiNone
           || (command == cmdDoSetRoi && static_cast<int>(item->missionItem().param1()) == roiModeNone);
}

} // namespace

// Either vehicle may be null here. The list exists from now on but stays empty until start() adds
// the settings item, so methods that need the home check _settingsItem first.
MissionController::MissionController(PlanMasterController* masterController)
    : PlanElementController(masterController)
    , _controllerVehicle(masterController->controllerVehicle())
    , _managerVehicle(masterController->managerVehicle())
{
    _missionManager = _managerVehicle ? _managerVehicle->missionManager() : nullptr;
    _visualItems = new QmlObjectListModel(this);

    VntToolbox* tools = toolbox();
    SettingsManager* settings = tools ? tools->settingsManager() : nullptr;
    _planViewSettings = settings ? settings->planViewSettings() : nullptr;
    _appSettings      = settings ? settings->appSettings() : nullptr;

    _travelBoundingCube.reset();
    _resetMissionFlightStatus();

    _updateTimer.setSingleShot(true);
    connect(&_updateTimer, &QTimer::timeout, this, &MissionController::_updateTimeout);

    // Waiving the takeoff item changes which insertions are allowed for the present selection, so
    // the rules are worked out again as soon as the setting changes.
    if (_planViewSettings) {
        connect(_planViewSettings->takeoffItemNotRequired(), &Fact::rawValueChanged, this, &MissionController::_takeoffItemNotRequiredChanged);
    }

    // Named slots: the application merges pending queued calls of these
    // signals only for connections it can tell apart by their slot.
    connect(this, SIGNAL(_recalcMissionFlightStatusSignal()), this, SLOT(_recalcMissionFlightStatus()), Qt::QueuedConnection);
    connect(this, SIGNAL(_recalcFlightPathSegmentsSignal()),  this, SLOT(_recalcFlightPathSegments()),  Qt::QueuedConnection);
    // A pending flight-path run asks for the flight status itself when it is
    // done: a status request queued ahead of it waits for that one.
    connect(this, &MissionController::_recalcFlightPathSegmentsSignal, this, [this]() { _flightPathRecalcPending = true; });
    // A single shot with interval zero fires when control returns to the event loop. Each slice
    // starts the timer again while work is left, so input and painting get their turn between
    // slices.
    _retireTimer.setSingleShot(true);
    _retireTimer.setInterval(0);
    connect(&_retireTimer, &QTimer::timeout, this, &MissionController::_retireSlice);
    _pathBuildTimer.setSingleShot(true);
    _pathBuildTimer.setInterval(0);
    connect(&_pathBuildTimer, &QTimer::timeout, this, &MissionController::_buildFlightPathSlice);
    _firstTerrainQueryTimer.setSingleShot(true);
    connect(&_firstTerrainQueryTimer, &QTimer::timeout, this, &MissionController::_askFirstTerrainQueries);
    // Registers the signals whose pending queued calls are merged. Without an application object
    // they are still delivered, but a burst of changes then costs one run for each emission.
    if (vntApp()) {
        vntApp()->addCompressedSignal(QMetaMethod::fromSignal(&MissionController::_recalcMissionFlightStatusSignal));
        vntApp()->addCompressedSignal(QMetaMethod::fromSignal(&MissionController::_recalcFlightPathSegmentsSignal));
        vntApp()->addCompressedSignal(QMetaMethod::fromSignal(&MissionController::recalcTerrainProfile));
    }
}

MissionController::~MissionController()
{
    // Dropped without signals: the plan master controller is going away too.
    if (_fileBuild) {
        // The timer stops before the build is deleted, so no further slice can reach the freed
        // items.
        _fileBuildTimer.stop();
        delete _fileBuild->items;
        delete _fileBuild;
        _fileBuild = nullptr;
    }
    _cancelDownloadBuild();
    _cancelFlightPathBuild();
    // Cuts the items' connections while they still exist; the QObject base destroys the children
    // only after this body, and signals they send then must not reach a half-destroyed controller.
    _deinitAllVisualItems();
}

void MissionController::start(bool flyView)
{
    qCDebug(MissionControllerLog) << "start flyView" << flyView;
    // Called directly because the signal connected next reports only later changes. On the first
    // start there is no settings item yet, so the vehicle's home cannot be taken here;
    // _initAllVisualItems() tries again once the item is there.
    _managerVehicleChanged(_masterController->managerVehicle());
    // The unique connection keeps a second start() from handling each vehicle change twice.
    connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &MissionController::_managerVehicleChanged, Qt::UniqueConnection);

    PlanElementController::start(flyView);
    if (!_settingsItem) {
        _addMissionSettings(_visualItems);
        _initAllVisualItems();
    }
}

int MissionController::_vehicleClass() const
{
    return _controllerVehicle ? VntMAVLink::vehicleClass(_controllerVehicle->vehicleType()) : 0;
}

// False without a vehicle or firmware plugin, which makes the region of interest insertions fall
// back to the general cmdDoSetRoi form.
bool MissionController::_commandSupported(int command) const
{
    FirmwarePlugin* plugin = _controllerVehicle ? _controllerVehicle->firmwarePlugin() : nullptr;
    if (!plugin) {
        return false;
    }
    return plugin->supportedMissionCommands(0).contains(static_cast<MAV_CMD>(command));
}

//-----------------------------------------------------------------------------
// The manager vehicle

void MissionController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // Handles are stored so that the connections can be dropped without the previous vehicle or
    // its mission manager: either may be destroyed by now, and disconnecting a handle whose sender
    // is gone does nothing.
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _managerConnections.clear();
    _missionManager = nullptr;
    // The plan being built is the previous manager's.
    _cancelDownloadBuild();

    _managerVehicle = managerVehicle;
    // Cleared ahead of the null check, so the plan also stops counting as held by a vehicle when
    // the manager vehicle goes away.
    _setVehicleHoldsPlan(false);
    if (!managerVehicle) {
        qCWarning(MissionControllerLog) << "MissionController::managerVehicleChanged managerVehicle=NULL";
        return;
    }

    _missionManager = managerVehicle->missionManager();
    if (_missionManager) {
        _managerConnections << connect(_missionManager, &PlanManager::inProgressChanged, this, &MissionController::_inProgressChanged);
        // Forwarded without arguments. Direct connections run in the order they were made, so
        // listeners to this controller's sendComplete and removeAllComplete are called before
        // _managerSendComplete() and _managerRemoveAllComplete() have updated the state. Swapping
        // these lines changes what those listeners see.
        _managerConnections << connect(_missionManager, &PlanManager::sendComplete, this, [this]() { emit sendComplete(); });
        _managerConnections << connect(_missionManager, &PlanManager::removeAllComplete, this, [this]() { emit removeAllComplete(); });
        _managerConnections << connect(_missionManager, &PlanManager::newMissionItemsAvailable, this, &MissionController::_newMissionItemsAvailableFromVehicle);
        _managerConnections << connect(_missionManager, &PlanManager::sendComplete, this, &MissionController::_managerSendComplete);
        _managerConnections << connect(_missionManager, &PlanManager::removeAllComplete, this, &MissionController::_managerRemoveAllComplete);
        _managerConnections << connect(_missionManager, &PlanManager::progressPct, this, &MissionController::_progressPctChanged);
        _managerConnections << connect(_missionManager, &PlanManager::currentIndexChanged, this, &MissionController::_currentMissionIndexChanged);
        _managerConnections << connect(_missionManager, &PlanManager::lastCurrentIndexChanged, this, &MissionController::resumeMissionIndexChanged);
        _managerConnections << connect(_missionManager, &PlanManager::resumeMissionReady, this, &MissionController::resumeMissionReady);
        _managerConnections << connect(_missionManager, &PlanManager::resumeMissionUploadFail, this, &MissionController::resumeMissionUploadFail);
    }
    // The speeds change times but not the shape of the path, so a new flight status is enough and
    // the legs are left alone.
    _managerConnections << connect(managerVehicle, &Vehicle::defaultCruiseSpeedChanged,  this, &MissionController::_recalcMissionFlightStatusSignal);
    _managerConnections << connect(managerVehicle, &Vehicle::defaultHoverSpeedChanged,   this, &MissionController::_recalcMissionFlightStatusSignal);
    _managerConnections << connect(managerVehicle, &Vehicle::defaultClimbSpeedChanged,   this, &MissionController::_recalcMissionFlightStatusSignal);
    _managerConnections << connect(managerVehicle, &Vehicle::defaultDescentSpeedChanged, this, &MissionController::_recalcMissionFlightStatusSignal);
    _managerConnections << connect(managerVehicle, &Vehicle::vehicleTypeChanged, this, &MissionController::complexMissionItemNamesChanged);
    if (!_flyView) {
        _managerConnections << connect(managerVehicle, &Vehicle::homePositionChanged, this, &MissionController::_takePlannedHomeFromVehicle);
        _takePlannedHomeFromVehicle();
    }

    // The available pattern names depend on the vehicle class and the resume index on the mission
    // manager, so views have to read both again after a change.
    emit complexMissionItemNamesChanged();
    emit resumeMissionIndexChanged();
}

// Copies the vehicle's home into the plan, in the plan view only. A plan that has items but no
// valid home yet still takes it, and so does an empty plan whose home was set before; only the
// combination of valid home and items is protected.
void MissionController::_takePlannedHomeFromVehicle()
{
    if (_flyView || !_settingsItem || !_managerVehicle) {
        return;
    }
    const QGeoCoordinate home = _managerVehicle->homePosition();
    if (!home.isValid()) {
        return;
    }
    // A plan being edited keeps the home it was planned from.
    if (_settingsItem->coordinate().isValid() && containsItems()) {
        return;
    }
    qCDebug(MissionControllerLog) << "planned home from the vehicle's home" << home;
    _settingsItem->_setCoordinateWorker(home);
    // A QGeoCoordinate without altitude returns NaN for it. The planned altitude then keeps its
    // value instead of being overwritten with NaN.
    if (!qIsNaN(home.altitude())) {
        _settingsItem->plannedHomePositionAltitude()->setRawValue(home.altitude());
    }
}

void MissionController::_inProgressChanged(bool inProgress)
{
    emit syncInProgressChanged(inProgress);
}

//-----------------------------------------------------------------------------
// The item list

MissionSettingsItem* MissionController::_addMissionSettings(QmlObjectListModel* visualItems)
{
    qCDebug(MissionControllerLog) << "_addMissionSettings";
    auto* settingsItem = new MissionSettingsItem(_masterController, _flyView, visualItems);
    // Index 0 belongs to the settings item: _initAllVisualItems() looks for it there, loops over
    // mission items start at 1, and insertion and removal refuse position 0.
    visualItems->insert(0, settingsItem);
    // The list can also be one that is not shown yet. Its settings item must not replace that of
    // the current plan, so _settingsItem changes only for the current list.
    if (visualItems == _visualItems) {
        _settingsItem = settingsItem;
    }
    return settingsItem;
}

// Takes over objects for deletion in slices by _retireSlice(). They are sorted by their position
// among this controller's children, because a dying QObject is looked up in its parent's child
// list from the front; deleting in that order finds each one early instead of searching past
// thousands of others. Objects with another parent get INT_MAX and come last, in the order they
// were given.
void MissionController::_retire(const QList<QObject*>& objects)
{
    if (objects.isEmpty()) {
        return;
    }
    for (QObject* object : objects) {
        if (object) {
            _retired.append(object);
        }
    }
    QHash<const QObject*, int> position;
    const QObjectList& hanging = children();
    position.reserve(hanging.count());
    for (int i = 0; i < hanging.count(); i++) {
        position.insert(hanging[i], i);
    }
    std::stable_sort(_retired.begin(), _retired.end(), [&position](const QPointer<QObject>& a, const QPointer<QObject>& b) {
        return position.value(a.data(), INT_MAX) < position.value(b.data(), INT_MAX);
    });
    if (!_retireTimer.isActive()) {
        _retireTimer.start();
    }
}

// Deletes retired objects until the time slice is used up. The clock is read before each deletion,
// so a slice can overrun by one object's destructor. What is left stays in _retired and the timer
// is started again.
void MissionController::_retireSlice()
{
    QElapsedTimer slice;
    slice.start();
    int done = 0;
    while (done < _retired.count() && slice.elapsed() < retireSliceMsecs) {
        // The entry is a QPointer and reads null if the object was destroyed in the meantime, for
        // example together with its parent. Deleting null does nothing, so such entries just drop
        // out.
        delete _retired[done].data();
        done++;
    }
    // Finished entries are removed in one step after the loop, which moves the remaining ones once
    // rather than once for each deleted object.
    _retired.erase(_retired.begin(), _retired.begin() + done);
    if (!_retired.isEmpty()) {
        _retireTimer.start();
    }
}

QVariantList MissionController::mapWindowItems(const QGeoRectangle& area, int columns, int rows, int keepSequenceNumber) const
{
    QVariantList items;
    if (!_visualItems) {
        return items;
    }
    for (int index : PlanItemWindow::pick(*_visualItems, area, columns, rows, keepSequenceNumber)) {
        QObject* item = _visualItems->objectList().at(index);
        // The key is the item's address in hexadecimal, so 0x1f40 becomes "1f40". It stays the
        // same while the item lives, even when insertions change its index, and lets a view match
        // an item between two windows. After deletion the address may be used again.
        items.append(QVariantMap { { QStringLiteral("key"), QString::number(quintptr(item), 16) },
                                   { QStringLiteral("item"), QVariant::fromValue(item) } });
    }
    return items;
}

QVariantList MissionController::mapWindowPath(double toleranceDegrees) const
{
    return PlanItemWindow::thinPath(_waypointPath, toleranceDegrees);
}

// Brings a complete list into use; its first entry must be the settings item, otherwise nothing is
// connected. With itemsConnected set the loop is skipped, and with it the search for the takeoff
// item, so the caller must have connected the items and set _takeoffMissionItem itself.
void MissionController::_initAllVisualItems(bool itemsConnected)
{
    // A new plan: the vehicle's only when a download made it.
    _setVehicleHoldsPlan(false);
    if (!_settingsItem) {
        _settingsItem = _visualItems->value<MissionSettingsItem*>(0);
        if (!_settingsItem) {
            qWarning() << "First item not MissionSettingsItem";
            return;
        }
    }
    // A moved home changes the first leg, so everything is recalculated. _recalcAll() may itself
    // place a missing home; a nested call then finds a valid home and leaves it alone, which ends
    // the recursion.
    _listConnections << connect(_settingsItem, &VisualMissionItem::coordinateChanged, this, &MissionController::_recalcAll);
    _listConnections << connect(_settingsItem, &VisualMissionItem::coordinateChanged, this, &MissionController::plannedHomePositionChanged);

    for (int i = 0; !itemsConnected && i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        _initVisualItem(item);
        if (auto* takeoff = qobject_cast<TakeoffMissionItem*>(item)) {
            _takeoffMissionItem = takeoff;
        }
    }

    // Runs before the list's dirty and count signals are connected, so what the recalculation does
    // to the list is not reported as an edit.
    _recalcAll();

    _listConnections << connect(_visualItems, &QmlObjectListModel::dirtyChanged, this, &MissionController::_visualItemsDirtyChanged);
    _listConnections << connect(_visualItems, &QmlObjectListModel::countChanged, this, &MissionController::_updateContainsItems);

    emit visualItemsChanged();
    emit containsItemsChanged(containsItems());
    emit plannedHomePositionChanged(plannedHomePosition());
    _takePlannedHomeFromVehicle();

    if (!_flyView) {
        setCurrentPlanViewSeqNum(0, true);
    }
    // Comes last because taking the home and selecting an item may touch items. A caller that
    // wants the new list to count as changed, as removeAll() does, sets the flag again afterwards.
    _visualItems->setDirty(false);
}

void MissionController::_initVisualItem(VisualMissionItem* item)
{
    // The recalculation signals are emitted at once: only their connection to
    // the recalculation slots is queued (and compressed), so changes spread
    // over several items or passes still cost one run per pass.
    _visualItems->setDirty(false);
    _connectVisualItem(item);
}

void MissionController::_connectVisualItem(VisualMissionItem* item)
{
    // A plan holds up to 65,535 items: each is followed through few
    // connections. planChanged carries every change the plan follows (its
    // path, flight status, numbering and, for simple items, command); the
    // item is captured rather than found by sender(), which searches every
    // connection to the controller.
    connect(item, &VisualMissionItem::planChanged, this, [this, item](VisualMissionItem::PlanChange change) { _itemPlanChanged(item, change); });
    // The ends of the item's legs; its coordinate comes with planChanged. A
    // simple item signals its exit coordinate with its coordinate and its
    // exit altitude right after its entry altitude.
    auto followLegEnds = [this, item]() { _followLegEnds(item); };
    if (item->isSimpleItem()) {
        connect(item, &VisualMissionItem::amslExitAltChanged, this, followLegEnds);
    } else {
        connect(item, &VisualMissionItem::exitCoordinateChanged, this, followLegEnds);
        connect(item, &VisualMissionItem::amslEntryAltChanged,   this, followLegEnds);
        connect(item, &VisualMissionItem::amslExitAltChanged,    this, followLegEnds);
    }

    if (item->isMissionSettingItem()) {
        connect(static_cast<MissionSettingsItem*>(item), &MissionSettingsItem::acceptanceChanged,
                this, &MissionController::_recalcMissionFlightStatusSignal);
    } else if (item->isSimpleItem()) {
        if (!qobject_cast<SimpleMissionItem*>(item)) {
            qWarning() << "isSimpleItem == true, yet not SimpleMissionItem";
            return;
        }
    } else {
        auto* complexItem = qobject_cast<ComplexMissionItem*>(item);
        if (!complexItem) {
            qWarning() << "ComplexMissionItem not found";
            return;
        }
        // Distances and heights of a pattern affect only the figures, so they ask for the flight
        // status. Whether the pattern is complete also concerns the legs to and from it, so that
        // change asks for the path.
        connect(complexItem, &ComplexMissionItem::complexDistanceChanged,    this, &MissionController::_recalcMissionFlightStatusSignal);
        connect(complexItem, &ComplexMissionItem::greatestDistanceToChanged, this, &MissionController::_recalcMissionFlightStatusSignal);
        connect(complexItem, &ComplexMissionItem::minAMSLAltitudeChanged,    this, &MissionController::_recalcMissionFlightStatusSignal);
        connect(complexItem, &ComplexMissionItem::maxAMSLAltitudeChanged,    this, &MissionController::_recalcMissionFlightStatusSignal);
        connect(complexItem, &ComplexMissionItem::isIncompleteChanged,       this, &MissionController::_recalcFlightPathSegmentsSignal);
    }
}

// Detaches the controller from the current list, its settings item and its items, without deleting
// anything. It has to run while _visualItems still holds the items, before the list is cleared or
// replaced.
void MissionController::_deinitAllVisualItems()
{
    for (const QMetaObject::Connection& connection : qAsConst(_listConnections)) {
        disconnect(connection);
    }
    _listConnections.clear();
    if (!_visualItems) {
        return;
    }
    for (int i = 0; i < _visualItems->count(); i++) {
        if (QObject* item = _visualItems->get(i)) {
            // Drops all connections from the item to this controller. The lambdas from
            // _connectVisualItem() were made with the controller as context object, so they go as
            // well.
            disconnect(item, nullptr, this, nullptr);
        }
    }
}

// An edited plan is no longer the one the vehicle holds. Becoming clean does not set the flag
// again, since saving to a file, for instance, says nothing about the vehicle.
void MissionController::_visualItemsDirtyChanged(bool dirty)
{
    if (dirty) {
        _setVehicleHoldsPlan(false);
    }
    emit dirtyChanged(dirty);
}

void MissionController::_updateContainsItems()
{
    emit containsItemsChanged(containsItems());
}

void MissionController::_takeoffItemNotRequiredChanged()
{
    // Forced, because the selected number is unchanged and the call would otherwise return before
    // working out the rules.
    setCurrentPlanViewSeqNum(_currentPlanViewSeqNum, true);
}

void MissionController::_itemPlanChanged(VisualMissionItem* item, int change)
{
    switch (change) {
    case VisualMissionItem::PathChange:
        // A moved item moves its legs at once, and the path it is on.
        _followLegEnds(item);
        emit _recalcFlightPathSegmentsSignal();
        break;
    case VisualMissionItem::FlightStatusChange:
        emit _recalcMissionFlightStatusSignal();
        break;
    case VisualMissionItem::SequenceChange:
        _renumberItems();
        break;
    case VisualMissionItem::CommandChange:
        _itemCommandChanged();
        break;
    default:
        break;
    }
}

void MissionController::_itemCommandChanged()
{
    // A new command can give an item a coordinate or take it away, which turns a child into a
    // parent or the reverse. The grouping is therefore redone before the path is requested.
    _rebuildChildItems();
    emit _recalcFlightPathSegmentsSignal();
}

// Brings all derived data up to date after a change to the list. Home, numbers and child groups
// are done when this returns; the path follows from the event loop, and the bounding box when no
// further change has restarted the timer for updateTimerMsecs.
void MissionController::_recalcAll()
{
    if (!_flyView) {
        _placeHomeNearFirstCoordinate(QGeoCoordinate());
    }
    _renumberItems();
    _rebuildChildItems();
    emit _recalcFlightPathSegmentsSignal();
    _updateTimer.start(updateTimerMsecs);
}

// Numbers the items in list order, leaving room for those that stand for several mission commands.
// If the first three items end at 0, 1 and 9, they are numbered 0, 1 and 2, and the fourth gets
// 10.
void MissionController::_renumberItems()
{
    // Setting a number can make the item report a SequenceChange, which leads back here through
    // _itemPlanChanged(). The flag lets only the outermost run do the numbering.
    if (_inRecalcSequence) {
        return;
    }
    _inRecalcSequence = true;
    int sequenceNumber = 0;
    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        item->setSequenceNumber(sequenceNumber);
        sequenceNumber = item->lastSequenceNumber() + 1;
    }
    _inRecalcSequence = false;
}

// The number after the end of the list, whatever index the new item will get. For an insertion in
// the middle it is provisional until _renumberItems() runs.
int MissionController::_nextSequenceNumber()
{
    if (_visualItems->count() == 0) {
        qWarning() << "Internal error: Empty visual item list";
        return 0;
    }
    return _visualItems->value<VisualMissionItem*>(_visualItems->count() - 1)->lastSequenceNumber() + 1;
}

// Groups simple items without a coordinate under the nearest item before them that has one, or
// under the settings item. For settings, speed command, waypoint A, two camera commands, waypoint
// B, the settings item gets one child, A two and B none. A complex item without a coordinate
// becomes neither parent nor child.
void MissionController::_rebuildChildItems()
{
    if (!_settingsItem) {
        return;
    }
    // Each parent's list is replaced once, when its last child is known; an
    // item without children never makes a list.
    VisualMissionItem* currentParent = _settingsItem;
    QList<QObject*> children;
    for (int i = 1; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        item->setParentItem(nullptr);
        item->setHasCurrentChildItem(false);
        if (item->isMissionSettingItem() || item->specifiesCoordinate()) {
            currentParent->setChildItems(children);
            children.clear();
            currentParent = item;
        } else if (item->isSimpleItem()) {
            item->setParentItem(currentParent);
            children.append(item);
            if (item->isCurrentItem()) {
                currentParent->setHasCurrentChildItem(true);
            }
        }
    }
    // The last parent has no following coordinate item to close its group, so its list is handed
    // over here.
    currentParent->setChildItems(children);
}

// Gives a plan without a valid home one near its first valid coordinate, or near mapCenter if no
// item has any. An existing home is never moved, and if both positions are invalid the home stays
// unset.
void MissionController::_placeHomeNearFirstCoordinate(const QGeoCoordinate& mapCenter)
{
    if (!_settingsItem || _settingsItem->coordinate().isValid()) {
        return;
    }
    QGeoCoordinate firstCoordinate;
    for (int i = 1; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (item->specifiesCoordinate() && item->coordinate().isValid()) {
            firstCoordinate = item->coordinate();
            break;
        }
    }
    if (!firstCoordinate.isValid()) {
        firstCoordinate = mapCenter;
    }
    if (firstCoordinate.isValid()) {
        // Azimuth 0 is due north. For a first waypoint at latitude 47.0 the home lands at about
        // 47.00027 on the same longitude, so the two markers do not cover each other.
        QGeoCoordinate home = firstCoordinate.atDistanceAndAzimuth(homeOffsetMeters, 0);
        home.setAltitude(0);
        if (home != _settingsItem->coordinate()) {
            _settingsItem->_setCoordinateWorker(home);
        }
    }
}

//-----------------------------------------------------------------------------
// Insertion

bool MissionController::_insertIndexValid(int& visualItemIndex) const
{
    // Minus one means append and is replaced through the reference by the real index. Callers that
    // must still know an append was asked for keep a copy of the argument first.
    if (visualItemIndex == -1) {
        visualItemIndex = _visualItems->count();
        return true;
    }
    // Position 0 is the settings item's; anything outside the list is a caller's error.
    if (visualItemIndex < 1 || visualItemIndex > _visualItems->count()) {
        qCWarning(MissionControllerLog) << "Insert with bad index - count:index" << _visualItems->count() << visualItemIndex;
        return false;
    }
    return true;
}

// Searches backwards from newIndex for a simple, flown-through item with an altitude. Complex
// items are passed over, so after a survey the altitude of the waypoint before it is found. An
// appended item arrives as -1, the loop starts at -2 and never runs, and the result is false. On
// false the outputs are left untouched.
bool MissionController::_previousAltitude(int newIndex, double* altitude, int* altitudeMode)
{
    if (newIndex > _visualItems->count()) {
        return false;
    }
    for (int i = newIndex - 1; i > 0; i--) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (item && item->specifiesCoordinate() && !item->isStandaloneCoordinate() && item->isSimpleItem()) {
            auto* simpleItem = qobject_cast<SimpleMissionItem*>(item);
            if (simpleItem && simpleItem->specifiesAltitude()) {
                *altitude     = simpleItem->altitude()->rawValue().toDouble();
                *altitudeMode = simpleItem->altitudeMode();
                return true;
            }
        }
    }
    return false;
}

// Completes an insertion; the item must already be in the list. The map position serves only to
// place a missing home. The work matches _recalcAll() apart from that position, followed by the
// selection.
void MissionController::_afterInsert(VisualMissionItem* item, const QGeoCoordinate& mapCenter, bool makeCurrentItem)
{
    if (!_flyView) {
        _placeHomeNearFirstCoordinate(mapCenter);
    }
    _renumberItems();
    _rebuildChildItems();
    emit _recalcFlightPathSegmentsSignal();
    _updateTimer.start(updateTimerMsecs);
    if (makeCurrentItem) {
        // Only now does the item have its final number, because _renumberItems() has run; the
        // provisional one may have belonged to the end of the list.
        setCurrentPlanViewSeqNum(item->sequenceNumber(), true);
    }
    if (_controllerVehicle) {
        // Once the plan has an item chosen for this vehicle, the offline class settings no longer
        // change the vehicle. removeVisualItem() and removeAll() turn this back on when only the
        // settings item remains.
        _controllerVehicle->stopFollowingOfflineEditingClassSettings();
    }
}

// Creates and inserts a simple item, or returns null for a bad index before anything is created.
// Position and command are set before the item is connected, so they trigger no recalculation; the
// command also has to come before specifiesAltitude(), whose answer may depend on it.
SimpleMissionItem* MissionController::_addSimpleItemAt(const QGeoCoordinate& coordinate, int command, int visualItemIndex, bool makeCurrentItem)
{
    // An appended item (-1) takes no altitude from the items before it.
    const int requestedIndex = visualItemIndex;
    if (!_insertIndexValid(visualItemIndex)) {
        return nullptr;
    }
    const int sequenceNumber = _nextSequenceNumber();
    auto* item = new SimpleMissionItem(_masterController, _flyView, false /* forLoad */, this);
    item->setSequenceNumber(sequenceNumber);
    item->setCoordinate(coordinate);
    item->setCommand(command);
    _initVisualItem(item);

    if (item->specifiesAltitude()) {
        MissionCommandTree* tree = toolbox() ? toolbox()->missionCommandTree() : nullptr;
        MissionCommandUIInfo* info = tree ? tree->genericUiInfo(command) : nullptr;
        double previousAltitude = 0;
        int previousAltitudeMode = 0;
        // Landing commands keep their own altitude rather than taking over the cruising altitude
        // before them. A command without an info entry is treated as not landing.
        if ((!info || !info->isLandCommand()) && _previousAltitude(requestedIndex, &previousAltitude, &previousAltitudeMode)) {
            item->altitude()->setRawValue(previousAltitude);
            // The altitude mode is copied only when no mode is set for the whole plan; otherwise
            // the item would leave the plan's common mode.
            if (_globalAltitudeMode == VantoraQmlGlobal::AltitudeModeNone) {
                item->setAltitudeMode(static_cast<VantoraQmlGlobal::AltitudeMode>(previousAltitudeMode));
            }
        }
    }

    _visualItems->insert(visualItemIndex, item);
    _afterInsert(item, coordinate, makeCurrentItem);
    return item;
}

VisualMissionItem* MissionController::insertSimpleMissionItem(const QGeoCoordinate& coordinate, int visualItemIndex, bool makeCurrentItem)
{
    return _addSimpleItemAt(coordinate, cmdNavWaypoint, visualItemIndex, makeCurrentItem);
}

// The map position is ignored: the item is given the settings item to work with instead. Unlike
// _addSimpleItemAt(), this copies the previous altitude mode even when a global mode is set.
VisualMissionItem* MissionController::insertTakeoffItem(const QGeoCoordinate& /*coordinate*/, int visualItemIndex, bool makeCurrentItem)
{
    const int requestedIndex = visualItemIndex;
    if (!_insertIndexValid(visualItemIndex)) {
        return nullptr;
    }
    const int sequenceNumber = _nextSequenceNumber();
    auto* item = new TakeoffMissionItem(_masterController, _flyView, _settingsItem, false /* forLoad */, this);
    item->setCommand(_vehicleClass() == classVTOL ? cmdNavVtolTakeoff : cmdNavTakeoff);
    _takeoffMissionItem = item;
    // Emitted before the item is in the list, so a listener can read the takeoff item but cannot
    // find it among the visual items yet.
    emit takeoffMissionItemChanged();
    item->setSequenceNumber(sequenceNumber);
    _initVisualItem(item);

    if (item->specifiesAltitude()) {
        double previousAltitude = 0;
        int previousAltitudeMode = 0;
        if (_previousAltitude(requestedIndex, &previousAltitude, &previousAltitudeMode)) {
            item->altitude()->setRawValue(previousAltitude);
            item->setAltitudeMode(static_cast<VantoraQmlGlobal::AltitudeMode>(previousAltitudeMode));
        }
    }

    _visualItems->insert(visualItemIndex, item);
    _recalcAll();
    if (makeCurrentItem) {
        setCurrentPlanViewSeqNum(item->sequenceNumber(), true);
    }
    if (_controllerVehicle) {
        _controllerVehicle->stopFollowingOfflineEditingClassSettings();
    }
    return item;
}

// Fixed wings and VTOLs get their landing pattern. Other classes, and a plan without a vehicle,
// get a return to launch.
VisualMissionItem* MissionController::insertLandItem(const QGeoCoordinate& coordinate, int visualItemIndex, bool makeCurrentItem)
{
    switch (_vehicleClass()) {
    case classFixedWing:
        return insertComplexMissionItem(fixedWingLandingComplexItemName(), coordinate, visualItemIndex, makeCurrentItem);
    case classVTOL:
        return insertComplexMissionItem(vtolLandingComplexItemName(), coordinate, visualItemIndex, makeCurrentItem);
    default:
        return _addSimpleItemAt(coordinate, cmdNavReturnToLaunch, visualItemIndex, makeCurrentItem);
    }
}

VisualMissionItem* MissionController::insertROIMissionItem(const QGeoCoordinate& coordinate, int visualItemIndex, bool makeCurrentItem)
{
    SimpleMissionItem* item = _addSimpleItemAt(coordinate, cmdDoSetRoiLocation, visualItemIndex, makeCurrentItem);
    // The fallback changes command and parameter of the finished item, which keeps its position.
    // With command 201 and mode 3 startsRoi() still recognises it, so the selection rules worked
    // out during the insertion remain right.
    if (item && !_commandSupported(cmdDoSetRoiLocation)) {
        item->setCommand(cmdDoSetRoi);
        item->missionItem().setParam1(roiModeLocation);
    }
    return item;
}

VisualMissionItem* MissionController::insertCancelROIMissionItem(int visualItemIndex, bool makeCurrentItem)
{
    SimpleMissionItem* item = _addSimpleItemAt(QGeoCoordinate(), cmdDoSetRoiNone, visualItemIndex, makeCurrentItem);
    // As for the start of a region of interest: command 201 with mode 0 still satisfies endsRoi(),
    // so the item ends the region in either form.
    if (item && !_commandSupported(cmdDoSetRoiNone)) {
        item->setCommand(cmdDoSetRoi);
        item->missionItem().setParam1(roiModeNone);
    }
    return item;
}

VisualMissionItem* MissionController::insertComplexMissionItem(const QString& itemName, const QGeoCoordinate& mapCenterCoordinate, int visualItemIndex, bool makeCurrentItem)
{
    // The pattern types register here as they are built.
    VisualMissionItem* item = nullptr;
    if (itemName == surveyComplexItemName()) {
        item = new SurveyComplexItem(_masterController, _flyView, QString() /* kmlOrShpFile */, _visualItems);
        // Only the survey is positioned from the map centre here. For the other patterns the
        // centre is merely passed on and used to place a missing home.
        item->setCoordinate(mapCenterCoordinate);
    } else if (itemName == structureScanComplexItemName()) {
        item = new StructureScanComplexItem(_masterController, _flyView, QString(), _visualItems);
    } else if (itemName == corridorScanComplexItemName()) {
        item = new CorridorScanComplexItem(_masterController, _flyView, QString(), _visualItems);
    } else if (itemName == fixedWingLandingComplexItemName()) {
        item = new FixedWingLandingComplexItem(_masterController, _flyView, _visualItems);
    } else if (itemName == vtolLandingComplexItemName()) {
        item = new VTOLLandingComplexItem(_masterController, _flyView, _visualItems);
    } else {
        qWarning() << "Internal error: Unknown complex item:" << itemName;
        return nullptr;
    }
    return _addComplexItemAt(mapCenterCoordinate, item, visualItemIndex, makeCurrentItem);
}

VisualMissionItem* MissionController::insertComplexMissionItemFromKMLOrSHP(const QString& itemName, const QString& file, int visualItemIndex, bool makeCurrentItem)
{
    VisualMissionItem* item = nullptr;
    if (itemName == surveyComplexItemName()) {
        item = new SurveyComplexItem(_masterController, _flyView, file, _visualItems);
    } else if (itemName == structureScanComplexItemName()) {
        item = new StructureScanComplexItem(_masterController, _flyView, file, _visualItems);
    } else if (itemName == corridorScanComplexItemName()) {
        item = new CorridorScanComplexItem(_masterController, _flyView, file, _visualItems);
    } else {
        qWarning() << "Internal error: Unknown complex item:" << itemName;
        return nullptr;
    }
    // There is no map centre to offer. A missing home is placed from the first valid item
    // coordinate, and stays unset if the file gave the item none.
    return _addComplexItemAt(QGeoCoordinate(), item, visualItemIndex, makeCurrentItem);
}

// Inserts an item built by the caller and takes it over in either case: with a bad index it is
// scheduled for deletion and null is returned, so the caller must not use its pointer after a null
// result.
VisualMissionItem* MissionController::insertComplexItem(VisualMissionItem* complexItem, const QGeoCoordinate& mapCenterCoordinate, int visualItemIndex, bool makeCurrentItem)
{
    return _addComplexItemAt(mapCenterCoordinate, complexItem, visualItemIndex, makeCurrentItem);
}

VisualMissionItem* MissionController::_addComplexItemAt(const QGeoCoordinate& mapCenter, VisualMissionItem* item, int visualItemIndex, bool makeCurrentItem)
{
    if (!item) {
        return nullptr;
    }
    if (!_insertIndexValid(visualItemIndex)) {
        item->deleteLater();
        return nullptr;
    }
    const int sequenceNumber = _nextSequenceNumber();
    item->setSequenceNumber(sequenceNumber);
    item->setWizardMode(true);
    _initVisualItem(item);
    _visualItems->insert(visualItemIndex, item);
    if (!item->isSimpleItem()) {
        // A pattern's extent can change without a change of the list, so its bounding cube is
        // followed separately to keep the mission's box current.
        connect(item, &VisualMissionItem::boundingCubeChanged, this, &MissionController::_complexBoundingBoxChanged);
    }
    _afterInsert(item, mapCenter, makeCurrentItem);
    return item;
}

void MissionController::removeVisualItem(int viIndex)
{
    // Index 0 is refused as well, since the plan cannot exist without its settings item.
    if (viIndex <= 0 || viIndex >= _visualItems->count()) {
        qWarning() << "MissionController::removeVisualItem called with bad index - count:index" << _visualItems->count() << viIndex;
        return;
    }

    QObject* item = _visualItems->removeAt(viIndex);
    // Both stored pointers are cleared before the item goes, as they would otherwise dangle after
    // its deletion.
    if (item == _takeoffMissionItem) {
        _takeoffMissionItem = nullptr;
        emit takeoffMissionItemChanged();
    }
    if (item == _currentPlanViewItem) {
        _currentPlanViewItem = nullptr;
    }
    // Detached first, because deleteLater() keeps the object alive until control is back in the
    // event loop. Callers still working with it are not cut off, while its signals no longer reach
    // the plan.
    disconnect(item, nullptr, this, nullptr);
    item->deleteLater();

    _recalcAll();

    // The selection goes to the item that moved into the gap, or to the new last one. Removing
    // index 4 of five items leaves four and selects index 3; removing index 2 selects the former
    // index 3. The settings item always remains, so the index stays valid.
    if (viIndex >= _visualItems->count()) {
        viIndex = _visualItems->count() - 1;
    }
    // Forced, because the successor may have taken over exactly the number that was selected
    // before.
    setCurrentPlanViewSeqNum(_visualItems->value<VisualMissionItem*>(viIndex)->sequenceNumber(), true);
    _visualItems->setDirty(true);

    if (_visualItems->count() == 1 && _controllerVehicle) {
        _controllerVehicle->followOfflineEditingClassSettings();
    }
}

// Replaces the plan with one that holds only a settings item, in a new list object. Builds from a
// file or a download are cancelled first, and the old items are detached before the list is
// emptied, so clearing it starts no recalculation.
void MissionController::removeAll()
{
    cancelFileLoad();
    // A download still being built would replace the empty plan with the
    // plan of the vehicle the station just left.
    _cancelDownloadBuild();
    if (!_visualItems) {
        return;
    }
    _deinitAllVisualItems();
    // The legs go first: a view that drew a long plan as a window draws
    // every leg again once the emptied list is short, which for tens of
    // thousands of legs stalled the window for seconds.
    _clearFlightPathSegments();
    // The pointers are copied before the list is emptied, as _retire() needs them afterwards. It
    // deletes them in slices, so clearing a long plan does not block the window.
    const QList<QObject*> oldItems = _visualItems->objectList();
    _visualItems->clear();
    _retire(oldItems);
    _visualItems->deleteLater();
    // The old settings, takeoff and selected items are about to be deleted, so these pointers are
    // reset before the new list is built; only the settings pointer is filled again right away.
    _settingsItem = nullptr;
    _takeoffMissionItem = nullptr;
    _currentPlanViewItem = nullptr;
    _visualItems = new QmlObjectListModel(this);
    _addMissionSettings(_visualItems);
    _initAllVisualItems();
    // _initAllVisualItems() leaves the list clean, but emptying a plan is a change the user may
    // want to save or send.
    _visualItems->setDirty(true);
    _resetMissionFlightStatus();
    if (_controllerVehicle) {
        _controllerVehicle->followOfflineEditingClassSettings();
    }
}

//-----------------------------------------------------------------------------
// Selection and the insertion rules

template<typename T>
void MissionController::_setFlag(T& member, T value, void (MissionController::*signal)())
{
    // The signal goes out only on a real change. setCurrentPlanViewSeqNum() bypasses this and
    // writes the members directly, because it passes through intermediate values that listeners
    // should not see.
    if (member != value) {
        member = value;
        emit (this->*signal)();
    }
}

void MissionController::setOnlyInsertTakeoffValid(bool value)    { _setFlag(_onlyInsertTakeoffValid, value, &MissionController::onlyInsertTakeoffValidChanged); }
void MissionController::setIsInsertTakeoffValid(bool value)      { _setFlag(_isInsertTakeoffValid, value, &MissionController::isInsertTakeoffValidChanged); }
void MissionController::setIsInsertLandValid(bool value)         { _setFlag(_isInsertLandValid, value, &MissionController::isInsertLandValidChanged); }
void MissionController::setIsROIActive(bool value)               { _setFlag(_isROIActive, value, &MissionController::isROIActiveChanged); }
void MissionController::setIsROIBeginCurrentItem(bool value)     { _setFlag(_isROIBeginCurrentItem, value, &MissionController::isROIBeginCurrentItemChanged); }
void MissionController::setFlyThroughCommandsAllowed(bool value) { _setFlag(_flyThroughCommandsAllowed, value, &MissionController::flyThroughCommandsAllowedChanged); }
void MissionController::setPreviousCoordinate(const QGeoCoordinate& coordinate) { _setFlag(_previousCoordinate, coordinate, &MissionController::previousCoordinateChanged); }
void MissionController::setSplitSegment(FlightPathSegment* segment) { _setFlag(_splitSegment, segment, &MissionController::splitSegmentChanged); }

// In degrees clockwise from north. It only stores the value for addWayPoint() and adjustWayPoint()
// and moves nothing itself. It shares its signal with the distance and emits even for an unchanged
// value.
void MissionController::setAngleToLastWayPoint(double angle)
{
    _angleToLastWayPoint = angle;
    emit wayPointAngleDistanceChanged();
}

void MissionController::setDistanceToLastWayPoint(double distance)
{
    _distanceToLastWayPoint = distance;
    emit wayPointAngleDistanceChanged();
}

void MissionController::setWayPointDistanceShow(bool show)
{
    _wayPointDistanceShow = show;
    emit wayPointDistanceShowChanged();
}

VantoraQmlGlobal::AltitudeMode MissionController::globalAltitudeModeDefault() const
{
    return _globalAltitudeMode == VantoraQmlGlobal::AltitudeModeNone ? VantoraQmlGlobal::AltitudeModeRelative : _globalAltitudeMode;
}

void MissionController::setGlobalAltitudeMode(VantoraQmlGlobal::AltitudeMode altMode)
{
    if (altMode != _globalAltitudeMode) {
        _globalAltitudeMode = altMode;
        emit globalAltitudeModeChanged();
    }
}

// Selects the item with this number and works out, in one pass over the list, what may be inserted
// there. A number no item carries leaves no selection, with number and index at -1. Force is
// needed when the list or the rules changed but the number did not. Numbers must be current, so
// _renumberItems() has to run first.
void MissionController::setCurrentPlanViewSeqNum(int sequenceNumber, bool force)
{
    if (!_visualItems || (!force && sequenceNumber == _currentPlanViewSeqNum)) {
        return;
    }

    _splitSegment           = nullptr;
    _currentPlanViewItem    = nullptr;
    _currentPlanViewSeqNum  = -1;
    _currentPlanViewVIIndex = -1;
    const bool takeoffNotRequired = _planViewSettings && _planViewSettings->takeoffItemNotRequired()->rawValue().toBool();
    // An empty plan holds just the settings item, so a count of 1 means the takeoff has to come
    // first, unless the setting waives it.
    _onlyInsertTakeoffValid    = !takeoffNotRequired && _visualItems->count() == 1;
    _isInsertTakeoffValid      = true;
    _isInsertLandValid         = true;
    _flyThroughCommandsAllowed = true;
    _isROIActive               = false;
    _isROIBeginCurrentItem     = false;
    _previousCoordinate        = QGeoCoordinate();

    int takeoffSeqNum        = -1;
    int landSeqNum           = -1;
    int lastFlyThroughSeqNum = -1;

    for (int viIndex = 0; viIndex < _visualItems->count(); viIndex++) {
        auto* item = _visualItems->value<VisualMissionItem*>(viIndex);
        auto* simpleItem = qobject_cast<SimpleMissionItem*>(item);
        const int seq = item->sequenceNumber();

        // A takeoff cannot follow something already flown through. Number 0 is the settings item
        // itself; with it selected the insertion point is the start of the mission, so the test is
        // left out.
        if (sequenceNumber != 0 && seq <= sequenceNumber && isFlyThrough(item)) {
            _isInsertTakeoffValid = false;
        }
        // A second takeoff is ruled out wherever the first one stands, even behind the selection.
        if (qobject_cast<TakeoffMissionItem*>(item)) {
            takeoffSeqNum = seq;
            _isInsertTakeoffValid = false;
        }
        // Only the first landing counts, as everything from there on is behind it. The test for -1
        // keeps later ones from replacing it.
        if (landSeqNum == -1 && simpleItem) {
            const int command = simpleItem->command();
            if (command == cmdNavReturnToLaunch || command == cmdNavLand || command == cmdNavVtolLand || command == cmdDoLandStart) {
                landSeqNum = seq;
            }
        }
        if (landSeqNum == -1 && item->inherits("FixedWingLandingComplexItem")) {
            landSeqNum = seq;
        }
        if (simpleItem) {
            // Strictly before the selection, so each match replaces the last and the nearest one
            // remains. With waypoints 1, 2 and 3 and number 3 selected, this ends up as the
            // position of 2.
            if (seq < sequenceNumber && isFlyThrough(item)) {
                _previousCoordinate = item->coordinate();
            }
            // Replays starts and ends up to and including the selected item, which gives the state
            // at that point of the mission. A start while a region is already active changes
            // nothing.
            if (seq <= sequenceNumber) {
                if (_isROIActive) {
                    if (endsRoi(simpleItem)) {
                        _isROIActive = false;
                    }
                } else if (startsRoi(simpleItem)) {
                    _isROIActive = true;
                }
            }
            if (seq == sequenceNumber && startsRoi(simpleItem)) {
                _isROIBeginCurrentItem = true;
            }
        }
        if (viIndex != 0 && (!item->isSimpleItem() || isFlyThrough(item))) {
            lastFlyThroughSeqNum = seq;
        }

        if (seq == sequenceNumber) {
            item->setIsCurrentItem(true);
            item->setHasCurrentChildItem(false);
            _currentPlanViewItem    = item;
            _currentPlanViewSeqNum  = sequenceNumber;
            _currentPlanViewVIIndex = viIndex;
            // A selected item without a position of its own is also marked at its parent, the item
            // that has one. This relies on _rebuildChildItems() having set the parents.
            if (!item->specifiesCoordinate() && item->parentItem()) {
                item->parentItem()->setHasCurrentChildItem(true);
            }
        } else {
            item->setIsCurrentItem(false);
        }
    }

    // These rules need numbers found anywhere in the list, so they follow the loop. With takeoff 1
    // and waypoints 2 and 3, selecting 0 forbids both waypoint and landing, selecting 2 forbids
    // only the landing because 3 still follows, and selecting 3 allows both.
    if (takeoffSeqNum != -1 && sequenceNumber < takeoffSeqNum) {
        _isInsertLandValid         = false;
        _flyThroughCommandsAllowed = false;
    }
    if (lastFlyThroughSeqNum != -1 && sequenceNumber < lastFlyThroughSeqNum) {
        _isInsertLandValid = false;
    }
    // A plan takes one landing, and nothing is flown through after it. With a landing at 4, a
    // waypoint may still be inserted at 3 but not at 4 or later.
    if (landSeqNum != -1) {
        _isInsertLandValid = false;
        if (sequenceNumber >= landSeqNum) {
            _flyThroughCommandsAllowed = false;
        }
    }
    // Applied last because it overrides what the earlier rules left open in an empty plan.
    if (_onlyInsertTakeoffValid) {
        _isInsertLandValid         = false;
        _flyThroughCommandsAllowed = false;
    }

    // Emitted together after all members have their final values, so a listener reading several of
    // them gets a consistent set. They go out even for unchanged values, since the old ones were
    // overwritten at the top.
    emit currentPlanViewSeqNumChanged();
    emit currentPlanViewVIIndexChanged();
    emit currentPlanViewItemChanged();
    emit splitSegmentChanged();
    emit onlyInsertTakeoffValidChanged();
    emit isInsertTakeoffValidChanged();
    emit isInsertLandValidChanged();
    emit isROIActiveChanged();
    emit isROIBeginCurrentItemChanged();
    emit flyThroughCommandsAllowedChanged();
    emit previousCoordinateChanged();
}

//-----------------------------------------------------------------------------
// Waypoint placement, altitudes, resume, names, pre-check

void MissionController::addWayPoint()
{
    auto* current = _visualItems->value<SimpleMissionItem*>(_currentPlanViewVIIndex);
    if (!current || (current->command() != cmdNavWaypoint && current->command() != cmdNavTakeoff)) {
        return;
    }
    // Splits the polar offset into north and east metres: angle 90 and distance 100 give 0 north
    // and 100 east. The offset has no vertical part; the altitude is copied from the selected item
    // afterwards.
    const double radians = qDegreesToRadians(_angleToLastWayPoint);
    const double north = std::cos(radians) * _distanceToLastWayPoint;
    const double east  = std::sin(radians) * _distanceToLastWayPoint;
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, current->coordinate(), coordinate);
    coordinate.setAltitude(current->altitude()->rawValue().toDouble());
    // The new waypoint becomes the selection, so calling this again continues from it and builds a
    // chain. The local pointer still refers to the item the offset was measured from.
    insertSimpleMissionItem(coordinate, _currentPlanViewVIIndex + 1, true);
    current->announceCoordinate();
}

void MissionController::adjustWayPoint()
{
    auto* current = _visualItems->value<SimpleMissionItem*>(_currentPlanViewVIIndex);
    if (!current || (current->command() != cmdNavWaypoint && current->command() != cmdNavTakeoff)) {
        return;
    }
    // Here the selected item itself moves, measured from the nearest earlier waypoint or takeoff;
    // with angle 90 and distance 100 it ends up 100 m east of that one. Other items in between are
    // skipped, and without such a predecessor nothing happens.
    for (int i = _currentPlanViewVIIndex - 1; i > 0; i--) {
        auto* previous = _visualItems->value<SimpleMissionItem*>(i);
        if (previous && (previous->command() == cmdNavWaypoint || previous->command() == cmdNavTakeoff)) {
            const double radians = qDegreesToRadians(_angleToLastWayPoint);
            QGeoCoordinate coordinate;
            convertNedToGeo(std::cos(radians) * _distanceToLastWayPoint, std::sin(radians) * _distanceToLastWayPoint, 0,
                            previous->coordinate(), coordinate);
            coordinate.setAltitude(current->altitude()->rawValue().toDouble());
            current->setCoordinate(coordinate);
            current->announceCoordinate();
            return;
        }
    }
}

void MissionController::applyDefaultMissionAltitude()
{
    const double altitude = _appSettings ? _appSettings->defaultMissionItemAltitude()->rawValue().toDouble() : 0.0;
    // Starts behind the settings item, so the planned home keeps its altitude.
    for (int i = 1; i < _visualItems->count(); i++) {
        _visualItems->value<VisualMissionItem*>(i)->applyNewAltitude(altitude);
    }
}

// The plan number to resume from, or 0 if there is nothing to resume. Firmware that does not store
// home as item 0 counts one lower than the plan: a last index of 4 there is plan item 5, and the
// result is 4, one item earlier. If 5 is the last item's number, the mission counts as finished
// and the result is 0.
int MissionController::resumeMissionIndex() const
{
    if (!_flyView || !_missionManager) {
        return 0;
    }
    FirmwarePlugin* plugin = _controllerVehicle ? _controllerVehicle->firmwarePlugin() : nullptr;
    const bool homeIsItemZero = plugin && plugin->homeIsFirstMissionItem();
    int resumeIndex = _missionManager->lastCurrentIndex() + (homeIsItemZero ? 0 : 1);
    const int lastSequenceNumber = _visualItems->count() > 0
        ? _visualItems->value<VisualMissionItem*>(_visualItems->count() - 1)->sequenceNumber() : 0;
    if (resumeIndex > 1 && resumeIndex != lastSequenceNumber) {
        return resumeIndex - 1;
    }
    return 0;
}

void MissionController::resumeMission(int resumeIndex)
{
    if (!_missionManager) {
        return;
    }
    FirmwarePlugin* plugin = _controllerVehicle ? _controllerVehicle->firmwarePlugin() : nullptr;
    const bool homeIsItemZero = plugin && plugin->homeIsFirstMissionItem();
    // Turns the plan number back into the vehicle's count, the reverse of resumeMissionIndex():
    // without home as item 0, plan item 4 is the vehicle's item 3.
    _missionManager->generateResumeMission(homeIsItemZero ? resumeIndex : resumeIndex - 1);
}

QStringList MissionController::complexMissionItemNames() const
{
    QStringList names { surveyComplexItemName(), corridorScanComplexItemName() };
    const int vehicleClass = _vehicleClass();
    // Without a vehicle the class is 0, so the structure scan is not offered until a multirotor or
    // VTOL is known.
    if (vehicleClass == classMultiRotor || vehicleClass == classVTOL) {
        names << structureScanComplexItemName();
    }
    return names;
}

// The first obstacle found is reported, so the order is the priority: no real vehicle, then a
// mission being flown, then a mismatch. An armed vehicle in another flight mode passes the second
// test.
MissionController::SendToVehiclePreCheckState MissionController::sendToVehiclePreCheck()
{
    if (!_managerVehicle || _managerVehicle->isOfflineEditingVehicle()) {
        return SendToVehiclePreCheckStateNoActiveVehicle;
    }
    if (_managerVehicle->armed() && _managerVehicle->flightMode() == _managerVehicle->missionFlightMode()) {
        return SendToVehiclePreCheckStateActiveMission;
    }
    // Classes are compared rather than exact types, so a plan made for one vehicle type may go to
    // another type of the same class and firmware.
    if (_controllerVehicle->firmwareType() != _managerVehicle->firmwareType()
        || VntMAVLink::vehicleClass(_controllerVehicle->vehicleType()) != VntMAVLink::vehicleClass(_managerVehicle->vehicleType())) {
        return SendToVehiclePreCheckStateFirwmareVehicleMismatch;
    }
    return SendToVehiclePreCheckStateOk;
}

//-----------------------------------------------------------------------------
// Recalculation (the flight path and statistics: MissionControllerFlightPath.cpp)

void MissionController::_complexBoundingBoxChanged()
{
    // Restarting the running timer postpones the calculation, so dragging a pattern costs one run
    // after the last change.
    _updateTimer.start(updateTimerMsecs);
}

void MissionController::_updateTimeout()
{
    QGeoCoordinate firstCoordinate;
    QGeoCoordinate takeoffCoordinate;
    // Latitudes are shifted by 90 and longitudes by 180, giving ranges of 0 to 180 and 0 to 360;
    // latitude -33 becomes 57. Each bound starts at the opposite extreme, so the first position
    // replaces it. If no item counts, the bounds stay inverted, with north at -90 and south at 90
    // after shifting back.
    double north = 0.0;
    double south = 180.0;
    double east  = 0.0;
    double west  = 360.0;
    double minAlt = VntGeoBoundingCube::MaxAlt;
    double maxAlt = VntGeoBoundingCube::MinAlt;

    for (int i = 1; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (item->isSimpleItem()) {
            auto* simpleItem = qobject_cast<SimpleMissionItem*>(item);
            const int command = simpleItem ? simpleItem->command() : 0;
            // Other simple items, such as a region of interest, carry positions the vehicle does
            // not fly to, so they do not stretch the box.
            if (!simpleItem || (command != cmdNavWaypoint && command != cmdNavLand && command != cmdNavTakeoff)) {
                continue;
            }
            const QGeoCoordinate coordinate = simpleItem->coordinate();
            if (!coordinate.isValid()) {
                continue;
            }
            if (command == cmdNavTakeoff) {
                takeoffCoordinate = coordinate;
            } else if (!firstCoordinate.isValid()) {
                firstCoordinate = coordinate;
            }
            const double lat = coordinate.latitude() + 90.0;
            const double lon = coordinate.longitude() + 180.0;
            const double alt = simpleItem->missionItem().param7();
            // fmin and fmax return the other operand when one is NaN, so an item without a usable
            // altitude still counts with its position and leaves the height range as it was.
            north  = std::fmax(north, lat);
            south  = std::fmin(south, lat);
            east   = std::fmax(east, lon);
            west   = std::fmin(west, lon);
            minAlt = std::fmin(minAlt, alt);
            maxAlt = std::fmax(maxAlt, alt);
        } else {
            VntGeoBoundingCube* cube = item->boundingCube();
            if (!cube || !cube->isValid()) {
                continue;
            }
            if (!firstCoordinate.isValid() && item->coordinate().isValid()) {
                firstCoordinate = item->coordinate();
            }
            // A pattern contributes its own cube, whose north-west point carries the lowest
            // altitude and whose south-east point the highest. The box built below keeps the same
            // convention.
            north  = std::fmax(north, cube->pointNW().latitude() + 90.0);
            south  = std::fmin(south, cube->pointSE().latitude() + 90.0);
            west   = std::fmin(west, cube->pointNW().longitude() + 180.0);
            east   = std::fmax(east, cube->pointSE().longitude() + 180.0);
            minAlt = std::fmin(minAlt, cube->pointNW().altitude());
            maxAlt = std::fmax(maxAlt, cube->pointSE().altitude());
        }
    }

    // Without a takeoff item the mission is taken to begin at its first counted position, and
    // without that at the planned home.
    if (!takeoffCoordinate.isValid()) {
        takeoffCoordinate = firstCoordinate.isValid() ? firstCoordinate : plannedHomePosition();
    }

    const QGeoCoordinate pointNW(north - 90.0, west - 180.0, minAlt);
    const QGeoCoordinate pointSE(south - 90.0, east - 180.0, maxAlt);
    // Compared before storing, so a run that changes neither the box nor the takeoff position does
    // not make listeners repeat their work.
    if (pointNW != _travelBoundingCube.pointNW() || pointSE != _travelBoundingCube.pointSE() || takeoffCoordinate != _takeoffCoordinate) {
        _travelBoundingCube.setPointNW(pointNW);
        _travelBoundingCube.setPointSE(pointSE);
        _takeoffCoordinate = takeoffCoordinate;
        emit missionBoundingCubeChanged();
        qCDebug(MissionControllerLog) << "Bounding cube:" << pointNW << pointSE;
    }
}

//-----------------------------------------------------------------------------
// State and transfer

QGeoCoordinate MissionController::plannedHomePosition() const
{
    return _settingsItem ? _settingsItem->coordinate() : QGeoCoordinate();
}

bool MissionController::containsItems() const
{
    // The settings item is always in the list once started and does not count as content, hence
    // more than one.
    return _visualItems && _visualItems->count() > 1;
}

bool MissionController::syncInProgress() const
{
    // A received or opened plan is built in slices after the transfer or reading itself has ended.
    // Until that build is done the shown plan is still the old one, so it counts as in progress.
    return (_missionManager && _missionManager->inProgress()) || _downloadBuild || _fileBuild;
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

// Saving, loading and the transfer to and from the vehicle:
// MissionControllerFiles.cpp and MissionControllerTransfer.cpp.

void MissionController::addMissionToKML(KMLPlanExportDocument& document)
{
    // The converted items live as long as this call.
    QObject holder;
    // The list holds plain pointers to items that belong to the holder and vanish with it on
    // return, so the document must not keep them beyond this call.
    QList<MissionItem*> missionItems;
    if (_visualItems->count() > 0) {
        _convertToMissionItems(_visualItems, missionItems, &holder);
    }
    document.addMission(_controllerVehicle, missionItems);
    for (int i = 0; i < _visualItems->count(); i++) {
        // Patterns add their own shapes in a second pass, because the converted mission items
        // carry only the single commands and not the outline they came from.
        if (auto* complexItem = _visualItems->value<ComplexMissionItem*>(i)) {
            complexItem->addKMLVisuals(document);
        }
    }
}
