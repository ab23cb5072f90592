// Sending the current mission to the vehicle, and rebuilding the vehicle's
// mission or fence list into "Vehicle mission" or "Vehicle fence".

#include "MorvikMissionController.h"

#include "FirmwarePlugin.h"
#include "GeoFenceManager.h"
#include "GeoFenceMission.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MorvikFlightComparison.h"
#include "MorvikFlightDescription.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapPolygon.h"
#include "MorvikMessages.h"
#include "MorvikPlanManager.h"
#include "MorvikRouteView.h"
#include "MorvikVehicleRoute.h"
#include "MorvikWaypointMission.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntToolbox.h"
#include "WaypointAction.h"
#include "WaypointItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kTransferCmdWaypoint       = 16;
constexpr int kTransferCmdLoiterTime     = 19;
constexpr int kTransferCmdReturnToLaunch = 20;
constexpr int kTransferCmdLand           = 21;
constexpr int kTransferCmdTakeoff        = 22;
constexpr int kTransferCmdDelay          = 112;
constexpr int kTransferCmdConditionYaw   = 115;
constexpr int kTransferCmdDoJump         = 177;
constexpr int kTransferCmdChangeSpeed    = 178;
constexpr int kTransferCmdSetServo       = 183;
constexpr int kTransferCmdCamTriggerDist = 206;
constexpr int kTransferCmdImageCapture   = 2000;
constexpr int kTransferFenceVertexIn     = 5001;
constexpr int kTransferFenceVertexOut    = 5002;
constexpr int kTransferFenceCircleIn     = 5003;
constexpr int kTransferFenceCircleOut    = 5004;

// DO_CHANGE_SPEED speed types.
constexpr int kSpeedTypeFlight  = 1;
constexpr int kSpeedTypeClimb   = 2;
constexpr int kSpeedTypeDescent = 3;

constexpr int kTransferFrameGlobal = 0;   // altitude above sea level

constexpr int kDownloadZoomLevel = 13;
// How long what a read-back could not keep is announced, ms (the page keeps
// saying it).
constexpr int kReadBackNoteMsecs = 3000;

// The names earlier downloads carry, also in their Chinese form.
QStringList downloadNames(bool fence)
{
    return fence ? QStringList{ MorvikMissionController::tr("Vehicle fence"), QStringLiteral("\u98de\u673a\u56f4\u680f") }
                 : QStringList{ MorvikMissionController::tr("Vehicle mission"), QStringLiteral("\u98de\u673a\u4efb\u52a1") };
}

QStringList downloadPatterns(bool fence)
{
    return fence ? QStringList{ QStringLiteral("Vehicle fence*.mission"), QStringLiteral("\u98de\u673a\u56f4\u680f*.mission") }
                 : QStringList{ QStringLiteral("Vehicle mission*.mission"), QStringLiteral("\u98de\u673a\u4efb\u52a1*.mission") };
}

bool fuzzySame(double a, double b)
{
    return fuzzyCompare(a, b) && !std::isnan(a);
}

// How the upload of mission, the route rebuilt from the vehicle's list
// held, flies otherwise than held, one sentence each: both lists described
// as the vehicle reads them (the upload's as the vehicle will hold it: a
// firmware that keeps home in item 0 keeps it there in place of the
// upload's first item), then compared.
QStringList flightDifferences(MorvikWaypointMission* mission, const QList<MissionItem*>& held, Vehicle* vehicle, bool homeFirst)
{
    MorvikFlightContext context;
    context.autopilot = vehicle && vehicle->px4Firmware() ? MorvikFlightContext::PX4 : MorvikFlightContext::ArduPilot;
    context.fixedWing = vehicle && vehicle->fixedWing();
    context.homeFirst = homeFirst;
    if (vehicle) {
        context.home = vehicle->homePosition();
    }
    QList<MissionItem*> planned;
    mission->buildUnchangedUploadItems(planned);
    if (homeFirst && !held.isEmpty() && !planned.isEmpty()) {
        delete planned.takeFirst();
        planned.prepend(new MissionItem(*held.first(), nullptr));
    }
    const MorvikFlightDescription was = MorvikFlightDescription::describe(held, context);
    const MorvikFlightDescription will = MorvikFlightDescription::describe(planned, context);
    qDeleteAll(planned);
    return MorvikFlightComparison::differences(was, will);
}

Vehicle* transferVehicle()
{
    VntApplication* app = vntApp();
    MultiVehicleManager* vehicles = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    return vehicles ? vehicles->activeVehicle() : nullptr;
}

WaypointAction* addWaypointAction(WaypointItem* waypoint, MorvikWaypointMission* mission, int kind)
{
    auto* action = new WaypointAction(waypoint, mission, kind);
    waypoint->addAction(action);
    return action;
}

} // namespace

// ---------------------------------------------------------------------------
// Sending and the operations of the mission list page

void MorvikMissionController::sendToVehicle()
{
    MorvikMission* mission = currentMission();
    if (!mission) {
        return;
    }
    qDeleteAll(_uploadItems);
    _uploadItems.clear();
    mission->buildMissionItems(_uploadItems);

    const bool fence = mission->missionType() == MorvikMission::FenceType;
    if (!fence) {
        int waypoints = 0;
        for (const MissionItem* item : qAsConst(_uploadItems)) {
            if (item->command() == kTransferCmdWaypoint) {
                waypoints++;
            }
        }
        _totalMissionItemCount = waypoints;
        emit totalMissionItemCountChanged();
    }
    if (_uploadItems.isEmpty()) {
        return;
    }
    // The list is the controller's to delete, whoever made the items.
    for (MissionItem* item : qAsConst(_uploadItems)) {
        item->setParent(this);
    }
    if (fence) {
        _fenceManager->writeMissionItems(_uploadItems, 1);
    } else {
        _resumeSequence = _lastMissionSeq;
        _resumeWaypointIndex = _currentWayPointIndex;
        noteMissionSent(mission);
        _noteFollowedUpload(_uploadItems);
        _planManager->writeMissionItems(_uploadItems, 0);
    }
}

bool MorvikMissionController::uploadChangesFlyingMission() const
{
    MorvikMission* mission = currentMission();
    Vehicle* vehicle = transferVehicle();
    if (!mission || mission->missionType() == MorvikMission::FenceType || !vehicle || vehicle->isOfflineEditingVehicle()) {
        return false;
    }
    return vehicle->armed() && vehicle->flying() && vehicle->flightMode() == vehicle->missionFlightMode();
}

QString MorvikMissionController::flyingUploadPrompt() const
{
    Vehicle* vehicle = transferVehicle();
    const MorvikMission* mission = currentMission();
    if (!vehicle || !mission) {
        return QString();
    }
    return tr("Vehicle %1 is flying its mission. Uploading \"%2\" changes its mission in flight.")
        .arg(vehicle->id())
        .arg(mission->name());
}

void MorvikMissionController::showVehiclePlan(Vehicle* vehicle, int planType)
{
    if (!vehicle || vehicle->isOfflineEditingVehicle()) {
        return;
    }
    PlanManager* manager = planType == 1 ? static_cast<PlanManager*>(vehicle->geoFenceManager())
                                         : static_cast<PlanManager*>(vehicle->missionManager());
    if (!manager) {
        return;
    }
    if (!manager->inProgress()) {
        manager->loadAfterOutsideWrite();
        return;
    }
    // A transfer of the vehicle's own manager is running: the read follows
    // it, once the manager has finished reporting its end.
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<PlanManager> guarded(manager);
    *connection = connect(manager, &PlanManager::inProgressChanged, this, [this, guarded, connection](bool busy) {
        if (busy) {
            return;
        }
        QObject::disconnect(*connection);
        QTimer::singleShot(0, this, [guarded]() {
            if (guarded) {
                guarded->loadAfterOutsideWrite();
            }
        });
    });
}

void MorvikMissionController::loadMissionFromVehicle()
{
    _planManager->setPlanType(0);
    _planManager->requestMissionList();
}

void MorvikMissionController::loadFenceFromVehicle()
{
    _fenceManager->setPlanType(1);
    _fenceManager->requestMissionList();
}

void MorvikMissionController::clearMission()
{
    _planManager->setPlanType(0);
    _planManager->removeAll();
}

void MorvikMissionController::clearFences()
{
    _fenceManager->setPlanType(1);
    _fenceManager->removeAll();
}

// ---------------------------------------------------------------------------
// Rebuilding what the vehicle holds

void MorvikMissionController::_removeEarlierDownloads(bool fence)
{
    // Files: only those the station itself wrote for a download.
    const QString folder = MorvikMission::missionsFolder();
    if (!folder.isEmpty()) {
        const QStringList recorded = downloadedMissionFiles();
        const QStringList patterns = downloadPatterns(fence);
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& info : files) {
            if (recorded.contains(info.fileName()) && QDir::match(patterns, info.fileName())
                && !QFile::remove(info.absoluteFilePath())) {
                qCDebug(MorvikMissionControllerLog) << "Earlier download not removed:" << info.fileName();
            }
        }
    }

    const QStringList names = downloadNames(fence);
    for (int i = _missions->count() - 1; i >= 0; i--) {
        auto* mission = qobject_cast<MorvikMission*>(_missions->get(i));
        if (mission && names.contains(mission->name())) {
            deleteMisson(i);
            i = qMin(i, _missions->count());
        }
    }
    _currentMissionIndex = -1;
    emit currentMissionIndexChanged();
    emit missionsChanged();
}

void MorvikMissionController::_insertDownloaded(MorvikMission* mission)
{
    _missions->insert(0, mission);
    if (_currentMissionIndex != 0) {
        _currentMissionIndex = 0;
        emit currentMissionIndexChanged();
    }
    emit missionsChanged();
}

void MorvikMissionController::createMissionFromVehicle(QList<MissionItem*> _missionItems)
{
    if (_missionItems.isEmpty()) {
        // A clear or an empty download: the vehicle holds nothing any more.
        _removeEarlierDownloads(false);
        return;
    }

    auto* mission = new MorvikWaypointMission(tr("Vehicle mission"), this);
    mission->setUseItemFrame(true);
    noteUploadedMissionName(mission->name());

    // The firmware's home in item 0, and the speed items our own upload puts
    // before the takeoff, come before the NAV_TAKEOFF.
    Vehicle* vehicle = transferVehicle();
    const bool homeFirst = vehicle && vehicle->firmwarePlugin() && vehicle->firmwarePlugin()->homeIsFirstMissionItem();
    int index = homeFirst ? 1 : 0;
    while (index < _missionItems.count() && _missionItems[index]->command() == kTransferCmdChangeSpeed) {
        index++;
    }
    if (index >= _missionItems.count() || _missionItems[index]->command() != kTransferCmdTakeoff) {
        // The vehicle holds something else now: the earlier download is not
        // what it holds, and goes with its file.
        mission->deleteLater();
        _removeEarlierDownloads(false);
        MorvikMessages::showDialog(tr("Error: the first command is not takeoff!"), tr("Mission load"));
        return;
    }

    // ArduPilot keeps altitudes in whole centimetres and sends them back as
    // 32-bit floats a hair below them (624.09 m comes back as 624.0899658),
    // and cuts what it is sent down to a centimetre: sent again as read, an
    // altitude would come back a centimetre lower after every trip. The
    // route takes its altitudes as the centimetres the vehicle holds. The
    // vehicle's own list stays as read, for the comparison.
    const QList<MissionItem*> held = _missionItems;
    const bool centimetres = vehicle && vehicle->apmFirmware();
    const auto inCentimetres = [centimetres](double altitude) {
        return centimetres && std::isfinite(altitude) ? std::round(altitude * 100) / 100 : altitude;
    };
    std::vector<std::unique_ptr<MissionItem>> centimetreCopies;
    if (centimetres) {
        for (MissionItem*& item : _missionItems) {
            if (!std::isfinite(item->param7())) {
                continue;
            }
            centimetreCopies.push_back(std::make_unique<MissionItem>(*item));
            centimetreCopies.back()->setParam7(inCentimetres(item->param7()));
            item = centimetreCopies.back().get();
        }
    }

    const MissionItem* takeoff = _missionItems[index];
    int end = _missionItems.count();
    const MissionItem* last = _missionItems.last();
    int finish = MorvikMission::HoverStill;
    if (end - 1 > index) {
        if (last->command() == kTransferCmdReturnToLaunch) {
            finish = MorvikMission::ReturnToHome;
            end--;
        } else if (last->command() == kTransferCmdLand) {
            finish = MorvikMission::LandNow;
            end--;
        }
    }

    // The takeoff point is where the vehicle takes off and comes back to:
    // its home, from the list's item 0 or as the vehicle told it. Without
    // one, the NAV_TAKEOFF's own position (another tool's, and ArduPilot's,
    // is often 0°, 0°, "here" for MAVLink), else the first waypoint stands
    // in for it (the upload's return leg flies over it), and the note says so.
    // The flight altitude: another tool's takeoff has its pitch in param1,
    // the altitude of the first waypoint is what the route flies then. The
    // takeoff altitude stays the NAV_TAKEOFF's own while it is one.
    // What the converter alone knows for the read-back note (what the
    // upload flies otherwise is the comparison's below).
    QStringList notes;
    const bool listHasHome = homeFirst && index > 0
        && MorvikVehicleRoute::hasPosition(_missionItems[0]->param5(), _missionItems[0]->param6());
    const QGeoCoordinate vehicleHome = vehicle ? vehicle->homePosition() : QGeoCoordinate();
    // The line of the note that names the stand-in, which goes once the
    // vehicle tells its home and the route takes off there.
    QString homeStandInNote;
    QGeoCoordinate takeoffPoint;
    if (listHasHome) {
        takeoffPoint = QGeoCoordinate(_missionItems[0]->param5(), _missionItems[0]->param6());
    } else if (vehicleHome.isValid() && MorvikVehicleRoute::hasPosition(vehicleHome.latitude(), vehicleHome.longitude())) {
        takeoffPoint = QGeoCoordinate(vehicleHome.latitude(), vehicleHome.longitude());
    } else {
        takeoffPoint = MorvikVehicleRoute::takeoffPlace(_missionItems, index);
        if (takeoffPoint.isValid() && !MorvikVehicleRoute::hasPosition(takeoff->param5(), takeoff->param6())) {
            homeStandInNote = tr("The takeoff point is the first waypoint's: the takeoff has no position of its own and the "
                                 "vehicle's home is not known.");
            notes << homeStandInNote;
        }
    }
    double firstWaypointAlt = qQNaN();
    for (int i = index + 1; i < end && std::isnan(firstWaypointAlt); i++) {
        if (_missionItems[i]->command() == kTransferCmdWaypoint && std::isfinite(_missionItems[i]->param7())) {
            firstWaypointAlt = _missionItems[i]->param7();
        }
    }
    double flightAlt = takeoff->param1();
    if (!(std::isfinite(flightAlt) && flightAlt > 0)) {
        flightAlt = std::isnan(firstWaypointAlt) ? takeoff->param7() : firstWaypointAlt;
    }
    // A takeoff altitude above sea level (another tool's, frame 0) is flown
    // above home by the upload: taken from home's altitude.
    double homeAlt = qQNaN();
    if (listHasHome && std::isfinite(_missionItems[0]->param7())) {
        homeAlt = _missionItems[0]->param7();
    } else if (vehicle && vehicle->homePosition().isValid()) {
        homeAlt = vehicle->homePosition().altitude();
    }
    mission->setHomeAltitude(homeAlt);
    double takeoffAlt = std::isfinite(takeoff->param7()) && takeoff->param7() >= 0 ? takeoff->param7() : flightAlt;
    if (takeoff->frame() == kTransferFrameGlobal && std::isfinite(takeoff->param7()) && std::isfinite(homeAlt)) {
        takeoffAlt = inCentimetres(takeoff->param7() - homeAlt);
    }
    // A landing altitude goes up above home ("Land altitude(Ralative)"):
    // another tool's above sea level is taken from home's altitude, or kept
    // as it is when that is not known.
    auto landAltAboveHome = [&](const MissionItem* land) {
        if (land->frame() != kTransferFrameGlobal || !std::isfinite(land->param7()) || !std::isfinite(homeAlt)) {
            return land->param7();
        }
        return inCentimetres(land->param7() - homeAlt);
    };
    if (takeoffPoint.isValid()) {
        takeoffPoint.setAltitude(takeoffAlt);
    } else {
        takeoffPoint = QGeoCoordinate(takeoff->param5(), takeoff->param6(), takeoffAlt);
    }

    // The mission's flight speed is the NAV_TAKEOFF's param3, which ArduPilot
    // does not keep (it reads back 0): the speed most legs fly then.
    // A list whose only speed comes before the first waypoint flies every
    // leg at it.
    const int head = homeFirst ? 1 : 0;
    double flightSpeed = takeoff->param3();
    if (!(std::isfinite(flightSpeed) && flightSpeed > 0)) {
        flightSpeed = MorvikVehicleRoute::usualLegSpeed(_missionItems, head, end);
        if (std::isnan(flightSpeed)) {
            flightSpeed = MorvikVehicleRoute::speedAtFirstWaypoint(_missionItems, head, end);
        }
        if (std::isnan(flightSpeed)) {
            flightSpeed = mission->flightSpeed();
        }
    }

    // Our own upload's return leg before the RTL is the return flight, not
    // waypoints of the route.
    MorvikVehicleRoute::ReturnLeg returnLeg;
    if (finish == MorvikMission::ReturnToHome) {
        returnLeg = MorvikVehicleRoute::returnLeg(_missionItems, index + 1, end);
        if (returnLeg.first >= 0) {
            end = returnLeg.first;
        }
    }

    // A landing at a place of its own lands there, not where the route's
    // waypoint before it is: a copter flies there at the height it flies at,
    // then lands, so that place becomes a waypoint of the route (the last
    // one for a final NAV_LAND). A plane glides to its touchdown point from
    // the waypoint before: a waypoint over that point would cut its approach
    // short, so its landing stays at the waypoint before (the note says
    // that the landing moves).
    const bool fixedWing = vehicle && vehicle->fixedWing();
    const auto landsElsewhere = [&](const MissionItem* land, const QGeoCoordinate& from) {
        return !fixedWing && MorvikVehicleRoute::hasPosition(land->param5(), land->param6())
            && !(from.isValid() && MorvikVehicleRoute::samePlace(from.latitude(), from.longitude(), land->param5(), land->param6()));
    };
    bool landAtOwnPlace = false;
    if (finish == MorvikMission::LandNow) {
        QGeoCoordinate lastPlace;
        for (int i = end - 1; i > index && !lastPlace.isValid(); i--) {
            const MissionItem* item = _missionItems[i];
            if (item->command() == kTransferCmdWaypoint || item->command() == kTransferCmdLoiterTime
                || item->command() == kTransferCmdLand) {
                lastPlace = QGeoCoordinate(item->param5(), item->param6());
            }
        }
        landAtOwnPlace = landsElsewhere(last, lastPlace);
    }

    mission->setTakeoffCoordinate(takeoffPoint);
    mission->setFlightAlt(flightAlt);
    mission->setTakeoffAlt(takeoffAlt);
    mission->setTurnRadiusEnable(takeoff->param2() != 0);
    mission->setTurnRadius(takeoff->param2());
    mission->setFlightSpeed(flightSpeed);
    const double takeoffHeading = takeoff->param4();

    WaypointItem* current = nullptr;
    // The speed the next leg flies at: a speed set before the first
    // waypoint holds on after it until the next one.
    double legSpeed = flightSpeed;
    double climbSpeed = 3;
    double descentSpeed = 2;
    // A DO_CHANGE_SPEED: its speed for the waypoints after it.
    auto applySpeed = [&](const MissionItem* item) {
        const int type = static_cast<int>(item->param1());
        if (MorvikVehicleRoute::isFlightSpeedType(item->param1())) {
            if (mission->wayPoints()->count() == 0 && !current) {
                mission->setEntrySpeed(item->param2());
            }
            legSpeed = item->param2();
        } else if (type == kSpeedTypeClimb) {
            climbSpeed = item->param2();
        } else if (type == kSpeedTypeDescent) {
            descentSpeed = item->param2();
        }
    };
    // Those before the takeoff too (our own upload puts its first ones there).
    for (int i = head; i < index; i++) {
        if (_missionItems[i]->command() == kTransferCmdChangeSpeed) {
            applySpeed(_missionItems[i]);
        }
    }
    double lastWaypointAlt = 0;
    int lastWaypointFrame = -1;
    bool sameHeading = true;
    int waypointCount = 0;
    // The DO_JUMPs, with the vehicle's item number they jump to.
    struct Jump {
        int waypoint;
        int action;
        int target;
    };
    QList<Jump> jumps;
    MorvikVehicleRoute::ItemPlaces places;
    places.setHead(index, homeFirst);
    // Photos by distance started after the takeoff, before the first
    // waypoint: the route starts them at its first waypoint (the note says so).
    QList<QPair<const MissionItem*, int>> photosBeforeFirst;

    auto flush = [&]() {
        if (current) {
            mission->appendWaypointCopy(current);
            delete current;
            current = nullptr;
        }
    };
    auto addPhotosByDistance = [&](const MissionItem* item, int vehicleIndex) {
        places.addAction(vehicleIndex, waypointCount - 1, current->actions().count());
        WaypointAction* camera = addWaypointAction(current, mission, WaypointAction::CoordCmdStartTakePhoto);
        camera->setCamTriDis(item->param1());
        camera->setCamTriAtOnce(fuzzySame(item->param3(), 1));
    };
    auto startWaypoint = [&](const MissionItem* item, const QGeoCoordinate& at, int vehicleIndex) {
        flush();
        lastWaypointAlt = at.altitude();
        lastWaypointFrame = item ? item->frame() : lastWaypointFrame;
        current = new WaypointItem(at, mission);
        current->setFlightAlt(at.altitude());
        if (lastWaypointFrame >= 0) {
            current->setFrame(lastWaypointFrame);
        }
        current->setFlightSpeed(waypointCount == 0 ? flightSpeed : legSpeed);
        current->setClimbSpeed(climbSpeed);
        current->setDescentSpeed(descentSpeed);
        if (vehicleIndex >= 0) {
            places.addWaypoint(vehicleIndex, waypointCount);
        }
        waypointCount++;
        for (const auto& photos : qAsConst(photosBeforeFirst)) {
            addPhotosByDistance(photos.first, photos.second);
        }
        photosBeforeFirst.clear();
    };
    // A landing's own place, flown to at the height the route flies at
    // there, in its frame: the last waypoint's, or the takeoff's without one.
    auto startLandingPlace = [&](const MissionItem* land) {
        const double altitude = lastWaypointFrame >= 0 ? lastWaypointAlt : takeoffAlt;
        startWaypoint(nullptr, QGeoCoordinate(land->param5(), land->param6(), altitude), -1);
        current->setDelayTime(0);
        current->setVehicleYaw(qQNaN());
        sameHeading = false;
    };
    // An action of the current waypoint, or nothing before the first.
    auto action = [&](int vehicleIndex, int kind) -> WaypointAction* {
        if (!current) {
            places.addNotKept(vehicleIndex);
            return nullptr;
        }
        places.addAction(vehicleIndex, waypointCount - 1, current->actions().count());
        return addWaypointAction(current, mission, kind);
    };

    for (int i = index + 1; i < end; i++) {
        const MissionItem* item = _missionItems[i];
        switch (item->command()) {
        case kTransferCmdWaypoint: {
            startWaypoint(item, QGeoCoordinate(item->param5(), item->param6(), item->param7()), i);
            current->setTurnRadius(item->param2());
            current->setDelayTime(item->param1());
            current->setVehicleYaw(item->param4());
            if (!fuzzySame(item->param4(), takeoffHeading)) {
                sameHeading = false;
            }
            if (sameHeading) {
                mission->setYawEnable(true);
                mission->setVehicleYaw(item->param4());
            }
            break;
        }
        case kTransferCmdLoiterTime:
            // Flown to and held there for its time, as a waypoint with that
            // hold time is (its heading, radius and exit are a plane's).
            if (!MorvikVehicleRoute::hasPosition(item->param5(), item->param6())) {
                places.addNotKept(i);
                break;
            }
            startWaypoint(item, QGeoCoordinate(item->param5(), item->param6(), item->param7()), i);
            current->setDelayTime(item->param1());
            current->setVehicleYaw(qQNaN());
            sameHeading = false;
            break;
        case kTransferCmdChangeSpeed:
            places.addBetween(i, static_cast<int>(item->param1()));
            applySpeed(item);
            break;
        case kTransferCmdLand:
            if (landsElsewhere(item, current ? current->coord() : QGeoCoordinate())) {
                startLandingPlace(item);
            }
            if (WaypointAction* land = action(i, WaypointAction::CoordCmdLand)) {
                land->setLandAlt(landAltAboveHome(item));
                land->setLandYaw(item->param4());
            }
            break;
        case kTransferCmdDelay:
            if (WaypointAction* delay = action(i, WaypointAction::CoordCmdDelayUntil)) {
                delay->setDelayUntilSec(std::trunc(item->param1()));
            }
            break;
        case kTransferCmdConditionYaw:
            if (WaypointAction* yaw = action(i, WaypointAction::CoordCmdWaitForYaw)) {
                yaw->setConditioanYaw(item->param1());
            }
            break;
        case kTransferCmdDoJump:
            if (WaypointAction* jump = action(i, WaypointAction::CoordCmdDojump)) {
                jump->setJumpRepeat(static_cast<int>(item->param2()));
                jump->setJumpIndex(static_cast<int>(item->param1()));
                jumps.append({ waypointCount - 1, current->actions().count() - 1, static_cast<int>(item->param1()) });
            }
            break;
        case kTransferCmdSetServo:
            if (WaypointAction* servo = action(i, WaypointAction::CoordCmdDoSetServo)) {
                servo->setServoIndex(static_cast<int>(item->param1()));
                servo->setServoPWM(static_cast<int>(item->param2()));
            }
            break;
        case kTransferCmdCamTriggerDist:
            if (fuzzySame(item->param1(), 0)) {
                if (WaypointAction* camera = action(i, WaypointAction::CoordCmdStopTakePhoto)) {
                    camera->setCamTriDis(item->param1());
                }
            } else if (current) {
                addPhotosByDistance(item, i);
            } else {
                photosBeforeFirst.append({ item, i });
            }
            break;
        case kTransferCmdImageCapture:
            if (fuzzySame(item->param3(), 1)) {
                action(i, WaypointAction::CoordCmdTakeOnePhoto);
                break;
            }
            places.addNotKept(i);
            break;
        default:
            places.addNotKept(i);
            break;
        }
    }
    if (landAtOwnPlace) {
        startLandingPlace(last);
    }
    flush();

    // The jumps go to the items they went to: the same waypoint (or speed
    // item or action) at the number the upload gives it. A jump to an item
    // the route does not hold is taken out (the note names it), and so is
    // one to such a jump.
    for (bool removed = true; removed;) {
        removed = false;
        QList<int> counts;
        for (const WaypointItem* waypoint : mission->waypointItems()) {
            counts << waypoint->actions().count();
        }
        for (int j = 0; j < jumps.count(); j++) {
            if (places.uploadSequence(jumps[j].target, counts) >= 0) {
                continue;
            }
            const Jump gone = jumps.takeAt(j);
            mission->waypointAt(gone.waypoint)->removeAction(gone.action);
            places.removeAction(gone.waypoint, gone.action);
            for (Jump& other : jumps) {
                if (other.waypoint == gone.waypoint && other.action > gone.action) {
                    other.action--;
                }
            }
            removed = true;
            break;
        }
    }
    QList<int> counts;
    for (const WaypointItem* waypoint : mission->waypointItems()) {
        counts << waypoint->actions().count();
    }
    for (const Jump& jump : qAsConst(jumps)) {
        mission->waypointAt(jump.waypoint)->actions().at(jump.action)->setJumpIndex(places.uploadSequence(jump.target, counts));
    }

    mission->setMissionFinishAcion(finish);
    if (finish == MorvikMission::ReturnToHome) {
        if (returnLeg.first >= 0) {
            mission->setReturnAlt(returnLeg.end.altitude());
            mission->setReturnFrame(returnLeg.frame);
            // Over anything but the takeoff point it flies back to its own
            // return point.
            const QGeoCoordinate& home = returnLeg.end;
            if (!MorvikVehicleRoute::samePlace(home.latitude(), home.longitude(), takeoffPoint.latitude(),
                                               takeoffPoint.longitude())) {
                mission->setCustomReturnCoordEnable(true);
                mission->setCustomReturnCoord(home);
            }
        } else {
            // RTL straight from the last waypoint: the return flies at its
            // altitude, in its frame.
            mission->setReturnAlt(lastWaypointAlt);
            if (lastWaypointFrame >= 0) {
                mission->setReturnFrame(lastWaypointFrame);
            }
        }
    } else if (finish == MorvikMission::LandNow) {
        mission->setLandAltQuietly(landAltAboveHome(last));
        qCDebug(MorvikMissionControllerLog) << "_item->param7():  " << last->param7();
    }

    // What the page says before the route goes up again: what the upload
    // of the route as it stands flies otherwise than the vehicle's list.
    notes << flightDifferences(mission, held, vehicle, homeFirst);
    mission->setReadBackNote(notes.join(QLatin1Char('\n')));
    if (!notes.isEmpty()) {
        MorvikMessages::showIndicator(kReadBackNoteMsecs, notes.join(QLatin1Char(' ')));
    }

    // Built: the earlier download goes now, then the new one takes its place.
    _removeEarlierDownloads(false);
    mission->createMissionFileFromVehicle();
    if (!mission->missionFilePath().isEmpty()) {
        noteDownloadedMissionFile(QFileInfo(mission->missionFilePath()).fileName());
    }
    _insertDownloaded(mission);
    emit mission->flightAltChanged();
    emit mission->flightSpeedChanged();
    emit mission->takeoffCoordinateChanged();
    emit mission->flightAltChanged();
    mission->refreshWaypointItems();
    noteUploadedMissionName(mission->name());
    _takeoffAtHomeOnceTold(homeStandInNote.isEmpty() ? nullptr : mission, vehicle, homeStandInNote);

    showRouteInFlyView(mission);
}

void MorvikMissionController::showRouteInFlyView(QObject* object)
{
    auto* mission = qobject_cast<MorvikWaypointMission*>(object);
    QObject* map = flightViewMap();
    if (!mission || !map) {
        return;
    }
    // The whole route, as large as it fits in the open map.
    QList<QGeoCoordinate> route{ mission->takeoffCoordinate() };
    for (const WaypointItem* waypoint : mission->waypointItems()) {
        route.append(waypoint->coord());
    }
    if (mission->customReturnCoordEnable()) {
        route.append(mission->customReturnCoord());
    }
    if (MorvikRouteView::show(map, route, { mission->takeoffCoordinate(), kDownloadZoomLevel })
        && map->metaObject()->indexOfMethod("routeFitted(QVariant)") >= 0) {
        QMetaObject::invokeMethod(map, "routeFitted", Q_ARG(QVariant, QVariant::fromValue<QObject*>(mission)));
    }
}

void MorvikMissionController::createFenceFromVehicle(QList<MissionItem*> _missionItems)
{
    if (_missionItems.isEmpty()) {
        _removeEarlierDownloads(true);
        return;
    }

    auto* fenceMission = new MorvikGeoFenceMission(tr("Vehicle fence"), this);
    MorvikMapPolygon* polygon = nullptr;
    int polygonCount = 0;
    int polygonCommand = 0;

    for (const MissionItem* item : qAsConst(_missionItems)) {
        const int command = item->command();
        if (command == kTransferFenceCircleIn || command == kTransferFenceCircleOut) {
            auto* fence = new GeoFenceMission(command == kTransferFenceCircleIn, item->param1(),
                                              QGeoCoordinate(item->param5(), item->param6()), fenceMission);
            fenceMission->addFence(fence);
        } else if (command == kTransferFenceVertexIn || command == kTransferFenceVertexOut) {
            if (!polygon) {
                polygon = new MorvikMapPolygon;
                polygonCount = static_cast<int>(item->param1());
                polygonCommand = command;
                polygon->appendVertex(QGeoCoordinate(item->param5(), item->param6()));
            } else if (!fuzzySame(item->param1(), polygonCount) || command != polygonCommand) {
                // A vertex count or kind changing inside a polygon: the list is not trusted.
                qCDebug(MorvikMissionControllerLog) << "Fence list abandoned at a vertex of count" << item->param1();
                delete polygon;
                delete fenceMission;
                return;
            } else {
                polygon->appendVertex(QGeoCoordinate(item->param5(), item->param6()));
                // Completed from its second vertex on: a polygon announced
                // with one vertex never completes.
                if (polygon->count() == polygonCount) {
                    fenceMission->addFence(new GeoFenceMission(polygonCommand == kTransferFenceVertexIn, polygon, fenceMission));
                    polygon = nullptr;
                }
            }
        }
    }
    // A polygon cut short at the end of the list is dropped.
    delete polygon;

    if (fenceMission->fences()->count() == 0) {
        delete fenceMission;
        return;
    }

    // Drawn once selected, as a fence read from its file is: the map moves
    // to it below. "Show/Hide" hides it.
    fenceMission->setVisibleOnMap(true);
    _removeEarlierDownloads(true);
    fenceMission->createMissionFile();
    if (!fenceMission->missionFilePath().isEmpty()) {
        noteDownloadedMissionFile(QFileInfo(fenceMission->missionFilePath()).fileName());
        writeMissionFile(fenceMission);
    }
    _insertDownloaded(fenceMission);

    if (QObject* map = flightViewMap()) {
        QObject* first = fenceMission->fences()->get(0);
        QMetaObject::invokeMethod(map, "locateFenceItem", Q_ARG(QVariant, QVariant::fromValue(first)));
    }
}
