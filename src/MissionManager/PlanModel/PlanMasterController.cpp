/*
 * Joins the mission, geofence and rally point controllers into one plan that is loaded, saved,
 * downloaded and uploaded as a whole. Transfers run as chains: a completion signal from the
 * vehicle's managers starts the next step, and one-shot flags tell a chain's own reports from
 * others. File loads pass through _startLoad(), the mission controller and _finishLoad(), with
 * _pendingLoad holding what waits in between. The element controllers are started before a vehicle
 * is attached through _activeVehicleChanged(), which rewires the manager connections and decides
 * whether the vehicle's plan replaces the one shown.
 */
#include "PlanMasterController.h"

#include "ComplexMissionItem.h"

#include "AppSettings.h"
#include "AutoRouteController.h"
#include "BlankPlanCreator.h"
#include "CorridorScanPlanCreator.h"
#include "GeoFenceManager.h"
#include "JsonHelper.h"
#include "KMLPlanExportDocument.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "StructureScanPlanCreator.h"
#include "SurveyPlanCreator.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VisualMissionItem.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include "VntFileLimits.h"
#include "VntWholeFile.h"
#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTextStream>

VNT_LOGGING_CATEGORY(PlanMasterControllerLog, "PlanMasterControllerLog")

namespace {

// Every pattern item of the list has what it needs to write its items: a
// pattern still drawn, or waiting for terrain heights, would go out without
// (or with only part of) its items.
bool patternsReadyForSave(QmlObjectListModel* items)
{
    // A null list counts as ready. Simple items are skipped here, unlike in readyForSaveState(),
    // which asks them too.
    for (int i = 0; items && i < items->count(); i++) {
        auto* item = items->value<VisualMissionItem*>(i);
        if (item && !item->isSimpleItem() && item->readyForSaveState() != VisualMissionItem::ReadyForSave) {
            return false;
        }
    }
    return true;
}

VntToolbox* toolbox()
{
    // Null while there is no application object, so callers have to test the result.
    return vntApp() ? vntApp()->toolbox() : nullptr;
}

Vehicle* newOfflineEditingVehicle(QObject* parent)
{
    VntToolbox* tools = toolbox();
    return new Vehicle(tools ? tools->firmwarePluginManager() : nullptr, parent);
}

} // namespace

// Both vehicle pointers start at the same offline editing vehicle, the state
// _activeVehicleChanged() returns to when no vehicle is active.
PlanMasterController::PlanMasterController(QObject* parent)
    : QObject(parent)
    , _multiVehicleManager(toolbox() ? toolbox()->multiVehicleManager() : nullptr)
    , _controllerVehicle(newOfflineEditingVehicle(this))
    , _managerVehicle(_controllerVehicle)
    , _missionController(this)
    , _geoFenceController(this)
    , _rallyPointController(this)
{
    // The element controllers' states are the plan's: forwarded signal to signal.
    const QList<PlanElementController*> elements { &_missionController, &_geoFenceController, &_rallyPointController };
    for (PlanElementController* element : elements) {
        connect(element, &PlanElementController::dirtyChanged,         this, &PlanMasterController::dirtyChanged);
    }
    for (PlanElementController* element : elements) {
        connect(element, &PlanElementController::containsItemsChanged, this, &PlanMasterController::containsItemsChanged);
    }
    for (PlanElementController* element : elements) {
        connect(element, &PlanElementController::syncInProgressChanged, this, &PlanMasterController::syncInProgressChanged);
    }
    // Offline this is also the manager vehicle, whose class decides whether the structure scan
    // creator is offered.
    connect(_controllerVehicle, &Vehicle::vehicleTypeChanged, this, &PlanMasterController::_updatePlanCreatorsList);
    // Sliced and unsliced loads both report here; loadFile() relies on the unsliced report
    // arriving before _startLoad() returns.
    connect(&_missionController, &MissionController::fileLoadFinished, this, &PlanMasterController::_missionFileLoadFinished);
}

PlanMasterController::~PlanMasterController()
{
    // QObject would drop these connections too, but only after this class's members are destroyed.
    // Cutting them here keeps a manager's signal from reaching a half-destroyed plan.
    _disconnectManagerVehicle(_managerVehicle);
}

Vehicle* PlanMasterController::managerVehicle() const
{
    return _managerVehicle.data();
}

void PlanMasterController::start()
{
    // The element controllers start first, because _activeVehicleChanged() may at once ask them to
    // show the vehicle's plan.
    _missionController.start(_flyView);
    _geoFenceController.start(_flyView);
    _rallyPointController.start(_flyView);

    if (_multiVehicleManager) {
        // The signal reports only later changes, so the vehicle already active is taken over by a
        // direct call.
        _activeVehicleChanged(_multiVehicleManager->activeVehicle());
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this, &PlanMasterController::_activeVehicleChanged);
    } else {
        _activeVehicleChanged(nullptr);
    }

    // _activeVehicleChanged() may have done this already; a repeat is harmless, as creators are
    // added only when missing.
    _updatePlanCreatorsList();
}

// Ties the plan to one vehicle: activeVehicleChanged is not connected here, so a later switch is
// not followed. Both flags are set before _activeVehicleChanged() runs, since it reads _flyView to
// choose what to show, and _connectManagerVehicle() reads the delete flag before handing this plan
// to the reroute controller.
void PlanMasterController::startStaticActiveVehicle(Vehicle* vehicle, bool deleteWhenSendCompleted)
{
    _flyView = true;
    _deleteWhenSendCompleted = deleteWhenSendCompleted;
    _missionController.start(_flyView);
    _geoFenceController.start(_flyView);
    _rallyPointController.start(_flyView);
    _activeVehicleChanged(vehicle);
}

//-----------------------------------------------------------------------------
// The manager vehicle

void PlanMasterController::_connectManagerVehicle(Vehicle* vehicle)
{
    // The vehicle's reroutes take their clearances from the plan last opened
    // on it (not from a plan that only uploads a file and goes away).
    if (AutoRouteController* reroute = vehicle->autoRouteController(); reroute && !_deleteWhenSendCompleted) {
        reroute->setMasterController(this);
    }
    // _planAwaitsInitialRequest is set by _showPlanFromManagerVehicle() when the vehicle's first
    // plan request was still open. It is cleared before acting, so one completion shows the plan
    // at most once.
    _managerConnections << connect(vehicle, &Vehicle::initialPlanRequestCompleteChanged, this, [this](bool complete) {
        if (!complete || !_planAwaitsInitialRequest) {
            return;
        }
        _planAwaitsInitialRequest = false;
        // An edit made meanwhile is kept, as with any download not asked for.
        if (_flyView || !dirty()) {
            qCDebug(PlanMasterControllerLog) << "initial plan request complete: showing the plan from the manager vehicle";
            _showPlanFromManagerVehicle();
        }
    });
    if (MissionManager* missionManager = vehicle->missionManager()) {
        // The mission manager announces a finished download as newMissionItemsAvailable, where the
        // other two managers use loadComplete. Each connection is kept in _managerConnections so
        // that a vehicle change can cut exactly these.
        _managerConnections << connect(missionManager, &MissionManager::newMissionItemsAvailable, this, &PlanMasterController::_loadMissionComplete);
        _managerConnections << connect(missionManager, &MissionManager::sendComplete, this, &PlanMasterController::_sendMissionComplete);
    }
    if (GeoFenceManager* fenceManager = vehicle->geoFenceManager()) {
        _managerConnections << connect(fenceManager, &GeoFenceManager::loadComplete, this, &PlanMasterController::_loadGeoFenceComplete);
        _managerConnections << connect(fenceManager, &GeoFenceManager::sendComplete, this, &PlanMasterController::_sendGeoFenceComplete);
    }
    if (RallyPointManager* rallyManager = vehicle->rallyPointManager()) {
        _managerConnections << connect(rallyManager, &RallyPointManager::loadComplete, this, &PlanMasterController::_loadRallyPointsComplete);
        _managerConnections << connect(rallyManager, &RallyPointManager::sendComplete, this, &PlanMasterController::_sendRallyPointsComplete);
    }
}

void PlanMasterController::_disconnectManagerVehicle(Vehicle* /*vehicle*/)
{
    // Only this controller's own connections: the vehicle itself and other
    // plans (the fly view's and the plan view's share a vehicle) keep theirs.
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _managerConnections.clear();
    // A request the old vehicle had open must not make the next vehicle's completion show a plan.
    _planAwaitsInitialRequest = false;
}

void PlanMasterController::_activeVehicleChanged(Vehicle* activeVehicle)
{
    // Offline the manager is the editing vehicle and not null, so the null passed by start() still
    // gets past this test and runs the offline branch.
    if (_managerVehicle == activeVehicle) {
        return;
    }
    qCDebug(PlanMasterControllerLog) << "_activeVehicleChanged" << activeVehicle;

    const bool newOnlineVehicle = activeVehicle != nullptr;
    if (_managerVehicle) {
        _disconnectManagerVehicle(_managerVehicle);
    }

    if (activeVehicle) {
        _managerVehicle = activeVehicle;

        // The controller vehicle follows these two settings, so the plan is
        // edited for the connected vehicle's firmware and vehicle class.
        VntToolbox* tools = toolbox();
        AppSettings* appSettings = tools && tools->settingsManager() ? tools->settingsManager()->appSettings() : nullptr;
        if (appSettings) {
            const int firmwareType = activeVehicle->firmwareType();
            // Firmware other than PX4 and ArduPilot is stored as class 0.
            const int firmwareClass = (firmwareType == Vehicle::mavAutopilotPx4 || firmwareType == Vehicle::mavAutopilotArduPilot) ? firmwareType : 0;
            appSettings->offlineEditingFirmwareClass()->setRawValue(firmwareClass);
            appSettings->offlineEditingVehicleClass()->setRawValue(VntMAVLink::vehicleClass(activeVehicle->vehicleType()));
        }

        // Connected before a plan is asked for below, so that the managers' reports find their
        // handlers.
        _connectManagerVehicle(activeVehicle);
        _offline = false;
    } else {
        // The editing vehicle stands in as manager, so code that asks _managerVehicle still has a
        // vehicle. Its managers are not connected, as offline there are no transfers to follow.
        _managerVehicle = _controllerVehicle;
        _offline = true;
    }

    // _offline and _managerVehicle are both set before either signal goes out, so a slot sees them
    // agree.
    emit offlineChanged(_offline);
    emit managerVehicleChanged(_managerVehicle);

    // The fly view follows the vehicle without regard to edits. The plan view replaces or clears a
    // clean plan, but leaves a dirty one alone and asks through promptForPlanUsageOnVehicleChange.
    // An empty plan is filled when a vehicle arrives and needs nothing when one leaves.
    if (_flyView) {
        if (newOnlineVehicle) {
            _showPlanFromManagerVehicle();
        } else {
            removeAll();
        }
    } else if (containsItems()) {
        if (dirty()) {
            emit promptForPlanUsageOnVehicleChange();
        } else if (newOnlineVehicle) {
            _showPlanFromManagerVehicle();
        } else {
            removeAll();
        }
    } else if (newOnlineVehicle) {
        _showPlanFromManagerVehicle();
    }

    // Announced whichever branch ran, even if the values did not change.
    emit containsItemsChanged(containsItems());
    emit syncInProgressChanged();
    emit dirtyChanged(dirty());

    _updatePlanCreatorsList();
}

void PlanMasterController::_showPlanFromManagerVehicle()
{
    // An initial request that is open while no transfer runs has nothing left to wait for, so it
    // is marked complete before the plan is shown.
    if (_managerVehicle && !_managerVehicle->initialPlanRequestComplete() && !syncInProgress()) {
        _managerVehicle->_setInitialPlanRequestComplete(true);
    }
    // Still open here means a transfer is running; the lambda in _connectManagerVehicle() shows
    // the plan once it completes.
    _planAwaitsInitialRequest = !_offline && _managerVehicle && !_managerVehicle->initialPlanRequestComplete();
    // The order is mission, geofence, rally points, and a true result ends it: the next controller
    // is asked only when the one before returned false.
    if (!_missionController.showPlanFromManagerVehicle()) {
        if (!_geoFenceController.showPlanFromManagerVehicle()) {
            _rallyPointController.showPlanFromManagerVehicle();
        }
    }
}

// Unlike _activeVehicleChanged(), this does not look at dirty(), so a caller that wants to keep
// edits has to ask first.
void PlanMasterController::showPlanFromManagerVehicle()
{
    if (!_offline) {
        qCDebug(PlanMasterControllerLog) << "showPlanFromManagerVehicle: Plan View - New vehicle available, show plan from new manager vehicle";
        _showPlanFromManagerVehicle();
    } else {
        qCDebug(PlanMasterControllerLog) << "showPlanFromManagerVehicle: Plan View - No new vehicle, clear any previous plan";
        removeAll();
    }
}

// A missing link is refused silently, and only a high-latency link shows the caller's message. A
// link without a configuration counts as usable.
bool PlanMasterController::_managerLinkUsable(const QString& highLatencyMessage) const
{
    VehicleLinkManager* links = _managerVehicle ? _managerVehicle->vehicleLinkManager() : nullptr;
    // The vehicle's link manager hands out a weak reference. lock() keeps the link alive for the
    // checks below, and gives null once the link is gone.
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link) {
        return false;
    }
    const SharedLinkConfigurationPtr config = link->configuration();
    if (config && config->isHighLatency()) {
        if (vntApp()) {
            vntApp()->showAppMessage(highLatencyMessage);
        }
        return false;
    }
    return true;
}

//-----------------------------------------------------------------------------
// Download chain: mission, geofence, rally points

void PlanMasterController::loadFromVehicle()
{
    // A refused call leaves the plan as it is. Edits are not checked, so keeping them is up to the
    // caller.
    if (!_managerLinkUsable(tr("Download not supported on high latency links."))) {
        return;
    }
    if (_offline) {
        qCWarning(PlanMasterControllerLog) << "PlanMasterController::loadFromVehicle called while offline";
        return;
    }
    if (_flyView) {
        qCWarning(PlanMasterControllerLog) << "PlanMasterController::loadFromVehicle called from Fly view";
        return;
    }
    if (syncInProgress()) {
        qCWarning(PlanMasterControllerLog) << "PlanMasterController::loadFromVehicle called while syncInProgress";
        return;
    }

    // Set before the request, so that a report arriving during the call is already recognised as
    // part of this chain.
    _loadGeoFenceNext = true;
    qCDebug(PlanMasterControllerLog) << "PlanMasterController::loadFromVehicle calling _missionController.loadFromVehicle";
    _missionController.loadFromVehicle();
    // What comes from the vehicle is no edit. The handlers below clear the flag again after
    // starting their own step.
    setDirty(false);
}

void PlanMasterController::_loadMissionComplete()
{
    // The mission controller takes this report itself: nothing waits any more.
    _planAwaitsInitialRequest = false;
    // _loadGeoFenceNext is set only by loadFromVehicle(), so mission downloads that it did not
    // start end here and do not pull in the geofence and rally points.
    if (_flyView || !_loadGeoFenceNext) {
        return;
    }
    // The flags move on before the geofence step starts, because the unsupported branch calls
    // _loadGeoFenceComplete() directly, and that returns at once unless _loadRallyPointsNext is
    // set.
    _loadGeoFenceNext    = false;
    _loadRallyPointsNext = true;
    if (_geoFenceController.supported()) {
        qCDebug(PlanMasterControllerLog) << "PlanMasterController::_loadMissionComplete loading geofence";
        _geoFenceController.loadFromVehicle();
    } else {
        qCDebug(PlanMasterControllerLog) << "PlanMasterController::_loadMissionComplete geofence not supported, skipping";
        // Emptied so that no fence of an earlier plan stays beside the downloaded mission.
        _geoFenceController.removeAll();
        _loadGeoFenceComplete();
    }
    setDirty(false);
}

void PlanMasterController::_loadGeoFenceComplete()
{
    // Geofence loads outside the chain stop here, as _loadRallyPointsNext is set only by the
    // mission step.
    if (_flyView || !_loadRallyPointsNext) {
        return;
    }
    _loadRallyPointsNext = false;
    if (_rallyPointController.supported()) {
        qCDebug(PlanMasterControllerLog) << "PlanMasterController::_loadGeoFenceComplete loading rally points";
        _rallyPointController.loadFromVehicle();
    } else {
        qCDebug(PlanMasterControllerLog) << "PlanMasterController::_loadGeoFenceComplete rally points not supported, skipping";
        // As with the geofence, rally points of an earlier plan must not remain beside the new
        // mission.
        _rallyPointController.removeAll();
        _loadRallyPointsComplete();
    }
    setDirty(false);
}

void PlanMasterController::_loadRallyPointsComplete()
{
    // End of the download chain. Both flags were cleared by the steps before, so there is nothing
    // to reset.
    qCDebug(PlanMasterControllerLog) << "PlanMasterController::_loadRallyPointsComplete";
}

//-----------------------------------------------------------------------------
// Upload chain: mission, geofence, rally points

void PlanMasterController::sendToVehicle()
{
    if (!_managerLinkUsable(tr("Upload not supported on high latency links."))) {
        return;
    }
    if (_offline) {
        qCWarning(PlanMasterControllerLog) << "PlanMasterController::sendToVehicle called while offline";
        return;
    }
    // A transfer in either direction blocks the upload; its completion reports could otherwise be
    // taken for steps of this chain.
    if (syncInProgress()) {
        qCWarning(PlanMasterControllerLog) << "PlanMasterController::sendToVehicle called while syncInProgress";
        return;
    }
    // A pattern still drawn, or waiting for terrain heights, would go out
    // without (or with only part of) its items.
    if (!patternsReadyForSave(_missionController.visualItems())) {
        if (vntApp()) {
            vntApp()->showAppMessage(tr("Plan not uploaded: a pattern is not complete yet or is still waiting for terrain data."));
        }
        return;
    }

    // The plan turns clean only once every step went through (see _finishSendChain).
    _sendFenceNext   = true;
    _sendChainFailed = false;
    qCDebug(PlanMasterControllerLog) << "PlanMasterController::sendToVehicle start mission sendToVehicle";
    // The flags above are set first, because a report that comes during this call must already
    // find the chain open.
    _missionController.sendToVehicle();
}

void PlanMasterController::_sendMissionComplete(bool error)
{
    // Only sendToVehicle() sets _sendFenceNext, so the end of any other mission send does not
    // start a geofence upload.
    if (!_sendFenceNext) {
        return;
    }
    _sendFenceNext   = false;
    _sendRallyNext   = true;
    // An error does not stop the chain; it is only remembered. If the mission fails and the other
    // two steps succeed, the flag goes from false to true here and stays true through both later
    // ORs, so the plan ends up dirty.
    _sendChainFailed = _sendChainFailed || error;
    if (_geoFenceController.supported()) {
        qCDebug(PlanMasterControllerLog) << "PlanMasterController::sendToVehicle start geofence sendToVehicle";
        _geoFenceController.sendToVehicle();
    } else {
        qCDebug(PlanMasterControllerLog) << "PlanMasterController::sendToVehicle geofence not supported skipping";
        // No manager will report a step that was never sent, so it is reported here as done
        // without error. _sendRallyNext is already set, which lets the call through.
        _sendGeoFenceComplete(false);
    }
}

void PlanMasterController::_sendGeoFenceComplete(bool error)
{
    // Set only by the mission step, so a geofence sent on its own does not start a rally point
    // upload.
    if (!_sendRallyNext) {
        return;
    }
    _sendRallyNext   = false;
    _sendChainFailed = _sendChainFailed || error;
    if (_rallyPointController.supported()) {
        qCDebug(PlanMasterControllerLog) << "PlanMasterController::sendToVehicle start rally sendToVehicle";
        // Raised before the send, so that even an immediate report is accepted by
        // _sendRallyPointsComplete().
        _rallySendPending = true;
        _rallyPointController.sendToVehicle();
    } else {
        qCDebug(PlanMasterControllerLog) << "PlanMasterController::sendToVehicle rally points not support skipping";
        // Nothing was sent, so no report will follow and the chain has to be ended here.
        _finishSendChain();
    }
}

void PlanMasterController::_sendRallyPointsComplete(bool error)
{
    // The rally step is last: it ends the chain only when the chain sent it.
    if (!_rallySendPending) {
        return;
    }
    _rallySendPending = false;
    _sendChainFailed = _sendChainFailed || error;
    _finishSendChain();
}

void PlanMasterController::_finishSendChain()
{
    qCDebug(PlanMasterControllerLog) << "PlanMasterController::sendToVehicle Rally Point send complete";
    // A failed step leaves the vehicle's plan different from ours.
    setDirty(_sendChainFailed);
    _sendChainFailed = false;
    if (_deleteWhenSendCompleted) {
        // This can run inside a signal of the vehicle's manager or inside sendToVehicle(), so
        // deletion waits for the event loop. sendPlanToVehicle() also still uses the controller
        // after its send call returns.
        deleteLater();
    }
}

//-----------------------------------------------------------------------------
// Plan-wide state

bool PlanMasterController::containsItems() const
{
    return _missionController.containsItems() || _geoFenceController.containsItems() || _rallyPointController.containsItems();
}

bool PlanMasterController::syncInProgress() const
{
    return _missionController.syncInProgress() || _geoFenceController.syncInProgress() || _rallyPointController.syncInProgress();
}

bool PlanMasterController::dirty() const
{
    return _missionController.dirty() || _geoFenceController.dirty() || _rallyPointController.dirty();
}

// The plan has no dirty flag of its own: dirty() is derived from the three controllers, so a new
// value has to reach all of them.
void PlanMasterController::setDirty(bool dirty)
{
    _missionController.setDirty(dirty);
    _geoFenceController.setDirty(dirty);
    _rallyPointController.setDirty(dirty);
}

// Gives the state of the first item in list order that is not ready, and ReadyForSave for an empty
// or null list. Simple items count here too, while saveFile() and sendToVehicle() test only the
// patterns.
int PlanMasterController::readyForSaveState()
{
    QmlObjectListModel* items = _missionController.visualItems();
    for (int i = 0; items && i < items->count(); i++) {
        auto* item = items->value<VisualMissionItem*>(i);
        if (item && item->readyForSaveState() != VisualMissionItem::ReadyForSave) {
            return item->readyForSaveState();
        }
    }
    return VisualMissionItem::ReadyForSave;
}

// Resetting _pendingLoad also clears missionRunning, so a report still to come from the mission
// controller is ignored by _missionFileLoadFinished().
void PlanMasterController::removeAll()
{
    // A file still loading is dropped with the plan.
    _pendingLoad = PendingLoad();
    _missionController.removeAll();
    _geoFenceController.removeAll();
    _rallyPointController.removeAll();
    // Offline an emptied plan has nothing left to save and belongs to no file. Online the file
    // name and dirty state are not touched here.
    if (_offline) {
        setDirty(false);
        _currentPlanFile.clear();
        emit currentPlanFileChanged();
    }
}

void PlanMasterController::removeAllFromVehicle()
{
    if (_offline) {
        qWarning() << "PlanMasterController::removeAllFromVehicle called while offline";
        return;
    }
    _missionController.removeAllFromVehicle();
    // Only the mission is removed unconditionally; the other two are asked first whether the
    // vehicle supports them.
    if (_geoFenceController.supported()) {
        _geoFenceController.removeAllFromVehicle();
    }
    if (_rallyPointController.supported()) {
        _rallyPointController.removeAllFromVehicle();
    }
    setDirty(false);
}

QStringList PlanMasterController::loadNameFilters() const
{
    // The extensions are passed as arguments, so a translation cannot alter them. A file with any
    // other suffix, picked through the second filter, is read by _startLoad() as a plan file.
    return {
        tr("Supported types (*.%1 *.%2 *.%3 *.%4)").arg(QStringLiteral("plan"), QStringLiteral("mission"), QStringLiteral("waypoints"), QStringLiteral("txt")),
        tr("All Files (*)"),
    };
}

QStringList PlanMasterController::saveNameFilters() const
{
    return { tr("Plan Files (*.%1)").arg(fileExtension()), tr("All Files (*)") };
}

void PlanMasterController::_updatePlanCreatorsList()
{
    // A fly view offers no plan creators, so its list stays unbuilt.
    if (_flyView) {
        return;
    }
    // Built on the first call and then changed in place. planCreatorsChanged therefore goes out
    // once, before the structure scan creator is added; later changes happen inside the same
    // model.
    if (!_planCreators) {
        _planCreators = new QmlObjectListModel(this);
        _planCreators->append(new BlankPlanCreator(this, this));
        _planCreators->append(new SurveyPlanCreator(this, this));
        _planCreators->append(new CorridorScanPlanCreator(this, this));
        emit planCreatorsChanged(_planCreators);
    }

    // No structure scans for fixed-wing vehicles.
    constexpr int structureScanIndex = 3;
    constexpr int classFixedWing     = 1;     // MAV_TYPE_FIXED_WING stands for the class
    Vehicle* vehicle = managerVehicle();
    const bool fixedWing = vehicle && VntMAVLink::vehicleClass(vehicle->vehicleType()) == classFixedWing;
    if (!fixedWing) {
        // The three creators above fill indexes 0 to 2. A count of 3 is not 3 + 1, so the
        // structure scan creator is appended at index 3; at 4 it is already there. No vehicle at
        // all counts as not fixed-wing. A creator added to the first three would need
        // structureScanIndex raised to match.
        if (_planCreators->count() != structureScanIndex + 1) {
            _planCreators->append(new StructureScanPlanCreator(this, this));
        }
    } else if (_planCreators->count() == structureScanIndex + 1) {
        // Taking the creator out of the list does not free it; deleteLater() does so once control
        // is back in the event loop.
        _planCreators->removeAt(structureScanIndex)->deleteLater();
    }
}

//-----------------------------------------------------------------------------
// Files

void PlanMasterController::loadFromFile(const QString& filename)
{
    // May return while items are still being built. The outcome comes with fileLoadFinished, and
    // _finishLoad() shows an error to the user.
    _startLoad(filename, true /* sliced */);
}

// Without slices the whole load, including _finishLoad(), has run when _startLoad() returns, so
// the two _last fields hold this file's result. An empty file name gives false with an empty
// message.
bool PlanMasterController::loadFile(const QString& filename, QString& errorMessage)
{
    _startLoad(filename, false /* sliced */);
    errorMessage = _lastLoadError;
    return _lastLoadSucceeded;
}

void PlanMasterController::_startLoad(const QString& filename, bool sliced)
{
    // A load still building is dropped: the newest file wins.
    _missionController.cancelFileLoad();
    _pendingLoad = PendingLoad();
    // Failure is the default until _finishLoad() records otherwise.
    _lastLoadSucceeded = false;
    _lastLoadError.clear();
    // An empty name ends here without a message and without fileLoadFinished.
    if (filename.isEmpty()) {
        return;
    }
    // Stored before the first check that can fail, because _finishLoad() takes the name for its
    // message and the sliced flag from this record.
    _pendingLoad.filename = filename;
    _pendingLoad.sliced   = sliced;

    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The second argument is false because the plan has not been changed yet, so it keeps its
        // file name.
        _finishLoad(false, false, file.errorString() + QLatin1Char(' ') + filename);
        return;
    }

    const QFileInfo fileInfo(filename);
    const QString suffix = fileInfo.suffix();
    QString reason;

    // The size is checked before anything is read (a hostile file must cost
    // neither memory nor a frozen window); the plan is left untouched.
    const bool waypointText = suffix == QLatin1String("waypoints") || suffix == QLatin1String("txt");
    // Waypoint text has its own limit. All other files share the plan file limit, and the suffix
    // only changes the wording of the message.
    const bool sizeOk = waypointText
        ? VntFileLimits::sizeWithin(file, VntFileLimits::waypointFileBytes, tr("waypoint files"), reason)
        : VntFileLimits::sizeWithin(file, VntFileLimits::planFileBytes,
                                    suffix == QLatin1String("mission") ? tr("mission files") : tr("plan files"), reason);
    if (!sizeOk) {
        _finishLoad(false, false, reason);
        return;
    }

    // A mission file's items are built like a plan file's mission (in slices
    // for the window); the file is read before the call returns.
    if (suffix == QLatin1String("mission")) {
        // Raised before the load starts: an unsliced load reports within the call, and
        // _missionFileLoadFinished() drops reports while this is false.
        _pendingLoad.missionRunning = true;
        _missionController.startLegacyMissionFileLoad(file, sliced);
    } else if (waypointText) {
        // The stream and the file end with this function, so the text has to be read during the
        // call, even when the items are built later.
        QTextStream stream(&file);
        _pendingLoad.missionRunning = true;
        _missionController.startWaypointTextFileLoad(stream, sliced);
    } else {
        _startPlanJson(file);
    }
}

void PlanMasterController::_startPlanJson(QFile& file)
{
    QString reason;
    QJsonDocument document;
    // Reads the whole file into memory, which is acceptable because _startLoad() has already
    // checked its size.
    if (!JsonHelper::isJsonFile(file.readAll(), document, reason)) {
        _finishLoad(false, false, reason);
        return;
    }
    const QJsonObject json = document.object();

    const QList<JsonHelper::KeyValidateInfo> groundStationInfo { { "groundStation", QJsonValue::String, true } };
    const QList<JsonHelper::KeyValidateInfo> sectionInfo {
        { "mission",     QJsonValue::Object, true },
        { "geoFence",    QJsonValue::Object, true },
        { "rallyPoints", QJsonValue::Object, true },
    };
    int version = 0;
    // The checks stop at the first failure, whose text stays in reason. File type and version come
    // before the sections, so a file of another kind is reported as such and not for a missing
    // section.
    if (!JsonHelper::validateKeys(json, groundStationInfo, reason)
        || !JsonHelper::validateFileTypeAndVersion(json, QStringLiteral("Plan"), 1, 1, version, reason)
        || !JsonHelper::validateKeys(json, sectionInfo, reason)) {
        _finishLoad(false, false, reason);
        return;
    }

    // The mission's items may take a while (built in slices for the window);
    // the geofence and the rally points follow once it is complete.
    _pendingLoad.geoFence    = json[QStringLiteral("geoFence")].toObject();
    // planSections, set below, tells _missionFileLoadFinished() that these two stored sections are
    // still to be loaded.
    _pendingLoad.rallyPoints = json[QStringLiteral("rallyPoints")].toObject();
    _pendingLoad.planSections   = true;
    _pendingLoad.missionRunning = true;
    // The record has to be complete by now, as an unsliced load comes back to
    // _missionFileLoadFinished() inside this call.
    _missionController.startFileLoad(json[QStringLiteral("mission")].toObject(), _pendingLoad.sliced);
}

void PlanMasterController::_missionFileLoadFinished(bool success, const QString& errorString)
{
    // A report that no load waits for, as after removeAll(), must not finish anything.
    if (!_pendingLoad.missionRunning) {
        return;
    }
    _pendingLoad.missionRunning = false;
    QString reason = errorString;
    // A failing section stops the chain: the sections before it stay loaded.
    // A mission file has no other sections: the geofence and rally points stay.
    if (_pendingLoad.planSections) {
        // The order matters, as && skips what follows a failure: a failed mission leaves both
        // other elements alone, and a failed geofence leaves the rally points as they were. The
        // failing load puts its text into reason.
        success = success
                  && _geoFenceController.load(_pendingLoad.geoFence, reason)
                  && _rallyPointController.load(_pendingLoad.rallyPoints, reason);
    }
    _pendingLoad.geoFence    = QJsonObject();
    _pendingLoad.rallyPoints = QJsonObject();
    _finishLoad(success, true, reason);
}

void PlanMasterController::_finishLoad(bool success, bool planTouched, const QString& reason)
{
    // Copied and reset before any signal goes out. A slot that starts another load then fills a
    // fresh record that is not wiped afterwards, while this load's name and sliced flag stay
    // readable.
    const PendingLoad load = _pendingLoad;
    _pendingLoad = PendingLoad();
    _lastLoadSucceeded = success;
    _lastLoadError.clear();

    if (success) {
        // Offline-editing settings the file asks for, now that all of it loaded.
        _missionController.applyLoadedVehicleSettings();
        const QFileInfo fileInfo(load.filename);
        // Only the last suffix is replaced: route.v2.waypoints becomes route.v2 with the plan
        // extension in the same folder. A later saveToCurrent() thus writes a plan file beside an
        // imported one and does not overwrite it.
        _currentPlanFile = fileInfo.absoluteDir().absolutePath() + QLatin1Char('/') + fileInfo.completeBaseName()
                           + QLatin1Char('.') + fileExtension();
    } else {
        _missionController.discardLoadedVehicleSettings();
        _lastLoadError = tr("Error loading Plan file (%1). %2").arg(load.filename, reason);
        // Only the window's load shows its error here. loadFile() hands the text to its caller,
        // and sendPlanToVehicle() shows it itself, so showing it here too would repeat it.
        if (load.sliced) {
            qCWarning(PlanMasterControllerLog) << _lastLoadError;
            if (vntApp()) {
                vntApp()->showAppMessage(_lastLoadError);
            }
        }
        // Nothing was changed, so the current plan and its file name still belong together.
        if (!planTouched) {
            emit fileLoadFinished(false);
            return;
        }
        // The plan may now hold part of the failed file. Without a name, saveToCurrent() cannot
        // write that mixture over an existing file.
        _currentPlanFile.clear();
    }
    emit currentPlanFileChanged();
    if (!_offline) {
        // Still to be sent to the vehicle.
        setDirty(true);
    }
    // Sent last, when the file name, the dirty state and the _last fields already hold the final
    // result.
    emit fileLoadFinished(success);
}

void PlanMasterController::saveToCurrent()
{
    // There is no name for an emptied offline plan or after a failed save; the call then does
    // nothing.
    if (!_currentPlanFile.isEmpty()) {
        saveToFile(_currentPlanFile);
    }
}

void PlanMasterController::saveToFile(const QString& filename)
{
    QString errorMessage;
    // False with an empty message means that the file name was empty, which is not reported to the
    // user.
    if (!saveFile(filename, errorMessage) && !errorMessage.isEmpty()) {
        qCWarning(PlanMasterControllerLog) << errorMessage;
        if (vntApp()) {
            vntApp()->showAppMessage(errorMessage);
        }
    }
}

bool PlanMasterController::saveFile(const QString& filename, QString& errorMessage)
{
    if (filename.isEmpty()) {
        return false;
    }
    if (!patternsReadyForSave(_missionController.visualItems())) {
        errorMessage = tr("Plan not saved: a pattern is not complete yet or is still waiting for terrain data.");
        return false;
    }
    QString planFilename = filename;
    // Only a name without a dot gets the extension: survey is extended, survey.v2 is used as
    // given. Dots in folder names do not count, as only the last part of the path is examined.
    if (!QFileInfo(filename).fileName().contains(QLatin1Char('.'))) {
        planFilename += QLatin1Char('.') + fileExtension();
    }

    // Written beside the target and moved over it only when complete: a
    // failed save never leaves half a plan where the last good one was.
    QString reason;
    const bool written = VntWholeFile::write(planFilename, saveToJson().toJson(QJsonDocument::Indented), &reason,
                                             VntWholeFile::Text);

    if (!written) {
        errorMessage = tr("Plan save error %1 : %2").arg(filename, reason);
        // After a failed write the plan has no current file, so saveToCurrent() does nothing until
        // a save or load sets a name again.
        _currentPlanFile.clear();
        emit currentPlanFileChanged();
        // The plan stays dirty: its changes are not on disk.
        return false;
    }

    if (_currentPlanFile != planFilename) {
        _currentPlanFile = planFilename;
        emit currentPlanFileChanged();
    }
    if (_offline) {
        // Online the plan stays dirty until it is sent.
        setDirty(false);
    }
    return true;
}

void PlanMasterController::saveToKml(const QString& filename)
{
    QString errorMessage;
    if (!saveKmlFile(filename, errorMessage) && !errorMessage.isEmpty()) {
        qCWarning(PlanMasterControllerLog) << errorMessage;
        if (vntApp()) {
            vntApp()->showAppMessage(errorMessage);
        }
    }
}

bool PlanMasterController::saveKmlFile(const QString& filename, QString& errorMessage)
{
    if (filename.isEmpty()) {
        return false;
    }
    QString kmlFilename = filename;
    if (!QFileInfo(filename).fileName().contains(QLatin1Char('.'))) {
        kmlFilename += QStringLiteral(".%1").arg(kmlFileExtension());
    }
    // An export only: the current file name and the dirty state stay as they are, since a KML file
    // does not stand in for the saved plan.
    KMLPlanExportDocument planKML;
    _missionController.addMissionToKML(planKML);
    // Whole or not at all, as the plan itself.
    QString reason;
    if (!VntWholeFile::write(kmlFilename, planKML.toString(1).toUtf8(), &reason, VntWholeFile::Text)) {
        errorMessage = tr("KML save error %1 : %2").arg(filename, reason);
        return false;
    }
    return true;
}

QJsonDocument PlanMasterController::saveToJson()
{
    QJsonObject planJson;
    planJson[QStringLiteral("groundStation")] = QStringLiteral("Vantora");
    // File type and version have to fit what _startPlanJson() validates, or saved plans could not
    // be opened again.
    planJson[QStringLiteral("fileType")]      = QStringLiteral("Plan");
    planJson[QStringLiteral("version")]       = 1;

    QJsonObject missionJson;
    QJsonObject fenceJson;
    QJsonObject rallyJson;
    _missionController.save(missionJson);
    _geoFenceController.save(fenceJson);
    _rallyPointController.save(rallyJson);
    // Stored only after the controllers have filled them: the assignment copies the object, so
    // anything added later would not reach the document. All three sections are written, even
    // empty ones, because the reader checks for each.
    planJson[QStringLiteral("mission")]     = missionJson;
    planJson[QStringLiteral("geoFence")]    = fenceJson;
    planJson[QStringLiteral("rallyPoints")] = rallyJson;
    return QJsonDocument(planJson);
}

// Uploads a file through a temporary controller without a parent, which frees itself when the
// chain ends. True means that the upload has started, not that it has succeeded; a later failure
// is not reported to this caller.
bool PlanMasterController::sendPlanToVehicle(Vehicle* vehicle, const QString& filename)
{
    if (!vehicle) {
        qCWarning(PlanMasterControllerLog) << "sendPlanToVehicle: no vehicle";
        return false;
    }
    auto* controller = new PlanMasterController();
    controller->_flyView = true;
    // Set before _activeVehicleChanged(), so that the vehicle's reroute controller is not pointed
    // at a plan about to be deleted.
    controller->_deleteWhenSendCompleted = true;
    controller->_missionController.start(true);
    controller->_geoFenceController.start(true);
    controller->_rallyPointController.start(true);
    controller->_activeVehicleChanged(vehicle);

    QString errorMessage;
    // Loaded without slices, so the whole plan is in place before sendToVehicle() reads it.
    if (!controller->loadFile(filename, errorMessage)) {
        qCWarning(PlanMasterControllerLog) << "sendPlanToVehicle:" << errorMessage;
        if (vntApp() && !errorMessage.isEmpty()) {
            vntApp()->showAppMessage(errorMessage);
        }
        controller->deleteLater();
        return false;
    }
    controller->sendToVehicle();
    // Refused (no link, a high-latency link, a transfer running): nothing will
    // ever end the chain, so nothing would free the temporary controller.
    if (!controller->sendChainInProgress()) {
        controller->deleteLater();
        return false;
    }
    return true;
}
