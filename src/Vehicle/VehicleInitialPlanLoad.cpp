/*
 * Chains the first reads of mission, geofence and rally points: the end of one load, reported
 * through missionLoaded or geoFenceLoaded, sets off the next request. Loads may end before start()
 * is called, so these notifications record their flag at once but move on only after the start.
 * The _request methods look at the flags first, and so pass over a part that is already loaded.
 */
#include "VehicleInitialPlanLoad.h"

#include "GeoFenceManager.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntLoggingCategory.h"

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

VehicleInitialPlanLoad::VehicleInitialPlanLoad(Vehicle* vehicle, Step skipGeoFence, Step skipRallyPoints)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _skipGeoFence(std::move(skipGeoFence))
    , _skipRallyPoints(std::move(skipRallyPoints))
{
    setObjectName(QStringLiteral("initialPlanLoad"));
}

VehicleInitialPlanLoad* VehicleInitialPlanLoad::of(const Vehicle* vehicle)
{
    // The lookup goes by object name, so this string has to match the one set in the constructor.
    return vehicle ? vehicle->findChild<VehicleInitialPlanLoad*>(QStringLiteral("initialPlanLoad"), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

void VehicleInitialPlanLoad::start()
{
    if (_started || _vehicle->isOfflineEditingVehicle()) {
        return;
    }
    _started = true;
    VehicleLinkManager* links = _vehicle->vehicleLinkManager();
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    const bool canTransfer = link && !link->isLogReplay() && link->configuration() && !link->configuration()->isHighLatency();
    if (!canTransfer) {
        qCDebug(VehicleLog) << "initial plan request skipped: the link carries no transfers";
        // Both flags are set before the callback, so that a missionLoaded arriving later runs
        // through both _request methods without asking the vehicle for anything.
        _geoFenceLoaded = true;
        _rallyLoaded    = true;
        _skipRallyPoints();
        return;
    }
    // A mission load already under way is not started again: its end arrives through
    // missionLoaded, which moves on now that _started is set.
    if (_missionLoaded) {
        _requestGeoFence();
    } else if (!_vehicle->missionManager()->inProgress()) {
        qCDebug(VehicleLog) << "initial plan request: mission";
        _vehicle->missionManager()->loadFromVehicle();
    }
}

void VehicleInitialPlanLoad::missionLoaded()
{
    _missionLoaded = true;
    if (_started) {
        _requestGeoFence();
    }
}

void VehicleInitialPlanLoad::geoFenceLoaded()
{
    _geoFenceLoaded = true;
    if (_started) {
        _requestRallyPoints();
    }
}

void VehicleInitialPlanLoad::rallyPointsLoaded()
{
    _rallyLoaded = true;
}

void VehicleInitialPlanLoad::_requestGeoFence()
{
    GeoFenceManager* fence = _vehicle->geoFenceManager();
    if (_geoFenceLoaded) {
        _requestRallyPoints();
    } else if (fence->inProgress()) {
        // Its end (a load of the user's) moves on.
    } else if (fence->supported()) {
        qCDebug(VehicleLog) << "initial plan request: geofence";
        fence->loadFromVehicle();
    } else {
        _skipGeoFence();
    }
}

void VehicleInitialPlanLoad::_requestRallyPoints()
{
    RallyPointManager* rally = _vehicle->rallyPointManager();
    // A repeated geoFenceLoaded leads here again; a load that is done or running then causes no
    // second request.
    if (_rallyLoaded || rally->inProgress()) {
        return;
    }
    if (rally->supported()) {
        qCDebug(VehicleLog) << "initial plan request: rally points";
        rally->loadFromVehicle();
    } else {
        _skipRallyPoints();
    }
}
