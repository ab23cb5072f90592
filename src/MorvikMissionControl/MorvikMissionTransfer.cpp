// Sending the current mission to the vehicle, and rebuilding the vehicle's
// mission or fence list into "Vehicle mission" or "Vehicle fence".

#include "MorvikMissionController.h"

#include "FirmwarePlugin.h"
#include "GeoFenceManager.h"
#include "GeoFenceMission.h"
#include "MissionItem.h"
#include "MissionManager.h"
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

namespace {

constexpr int kTransferCmdWaypoint       = 16;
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

constexpr int kDownloadZoomLevel = 13;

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
        MorvikMessages::showDialog(tr("Error: the first command is not takeoff!"), tr("Mission load"));
        mission->deleteLater();
        return;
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

    // The takeoff point: another tool's NAV_TAKEOFF (and ArduPilot's) is
    // often at 0°, 0°, "here" for MAVLink. The flight altitude: another
    // tool's takeoff has its pitch in param1, the altitude of the first
    // waypoint is what the route flies then. The takeoff altitude stays the
    // NAV_TAKEOFF's own while it is one.
    QGeoCoordinate takeoffPoint = MorvikVehicleRoute::takeoffPlace(_missionItems, index, homeFirst);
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
    const double takeoffAlt = std::isfinite(takeoff->param7()) && takeoff->param7() >= 0 ? takeoff->param7() : flightAlt;
    if (takeoffPoint.isValid()) {
        takeoffPoint.setAltitude(takeoffAlt);
    } else {
        takeoffPoint = QGeoCoordinate(takeoff->param5(), takeoff->param6(), takeoffAlt);
    }

    // The mission's flight speed is the NAV_TAKEOFF's param3, which ArduPilot
    // does not keep (it reads back 0): the speed most legs fly then.
    double flightSpeed = takeoff->param3();
    if (!(std::isfinite(flightSpeed) && flightSpeed > 0)) {
        flightSpeed = MorvikVehicleRoute::usualLegSpeed(_missionItems, index + 1, end);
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

    mission->setTakeoffCoordinate(takeoffPoint);
    mission->setFlightAlt(flightAlt);
    mission->setTakeoffAlt(takeoffAlt);
    mission->setTurnRadiusEnable(takeoff->param2() != 0);
    mission->setTurnRadius(takeoff->param2());
    mission->setFlightSpeed(flightSpeed);
    const double takeoffHeading = takeoff->param4();

    WaypointItem* current = nullptr;
    double climbSpeed = 3;
    double descentSpeed = 2;
    double lastWaypointAlt = 0;
    bool sameHeading = true;
    auto flush = [&]() {
        if (current) {
            mission->appendWaypointCopy(current);
            delete current;
            current = nullptr;
        }
    };

    for (int i = index + 1; i < end; i++) {
        const MissionItem* item = _missionItems[i];
        switch (item->command()) {
        case kTransferCmdWaypoint: {
            flush();
            lastWaypointAlt = item->param7();
            current = new WaypointItem(QGeoCoordinate(item->param5(), item->param6(), item->param7()), mission);
            current->setTurnRadius(item->param2());
            current->setDelayTime(item->param1());
            current->setVehicleYaw(item->param4());
            current->setFlightAlt(item->param7());
            current->setFrame(item->frame());
            current->setFlightSpeed(flightSpeed);
            current->setClimbSpeed(climbSpeed);
            current->setDescentSpeed(descentSpeed);
            if (!fuzzySame(item->param4(), takeoffHeading)) {
                sameHeading = false;
            }
            if (sameHeading) {
                mission->setYawEnable(true);
                mission->setVehicleYaw(item->param4());
            }
            break;
        }
        case kTransferCmdChangeSpeed: {
            const int type = static_cast<int>(item->param1());
            if (type == kSpeedTypeFlight) {
                if (mission->wayPoints()->count() == 0 && !current) {
                    mission->setEntrySpeed(item->param2());
                } else {
                    flightSpeed = item->param2();
                }
            } else if (type == kSpeedTypeClimb) {
                climbSpeed = item->param2();
            } else if (type == kSpeedTypeDescent) {
                descentSpeed = item->param2();
            }
            break;
        }
        case kTransferCmdLand:
            if (current) {
                WaypointAction* action = addWaypointAction(current, mission, WaypointAction::CoordCmdLand);
                action->setLandAlt(item->param7());
                action->setLandYaw(item->param4());
            }
            break;
        case kTransferCmdDelay:
            if (current) {
                addWaypointAction(current, mission, WaypointAction::CoordCmdDelayUntil)
                    ->setDelayUntilSec(std::trunc(item->param1()));
            }
            break;
        case kTransferCmdConditionYaw:
            if (current) {
                addWaypointAction(current, mission, WaypointAction::CoordCmdWaitForYaw)->setConditioanYaw(item->param1());
            }
            break;
        case kTransferCmdDoJump:
            if (current) {
                WaypointAction* action = addWaypointAction(current, mission, WaypointAction::CoordCmdDojump);
                action->setJumpRepeat(static_cast<int>(item->param2()));
                action->setJumpIndex(static_cast<int>(item->param1()));
            }
            break;
        case kTransferCmdSetServo:
            if (current) {
                WaypointAction* action = addWaypointAction(current, mission, WaypointAction::CoordCmdDoSetServo);
                action->setServoIndex(static_cast<int>(item->param1()));
                action->setServoPWM(static_cast<int>(item->param2()));
            }
            break;
        case kTransferCmdCamTriggerDist:
            if (current) {
                const int kind = fuzzySame(item->param1(), 0) ? WaypointAction::CoordCmdStopTakePhoto
                                                              : WaypointAction::CoordCmdStartTakePhoto;
                addWaypointAction(current, mission, kind)->setCamTriDis(item->param1());
            }
            break;
        case kTransferCmdImageCapture:
            if (current && fuzzySame(item->param3(), 1)) {
                addWaypointAction(current, mission, WaypointAction::CoordCmdTakeOnePhoto);
            }
            break;
        default:
            break;
        }
    }
    flush();

    mission->setMissionFinishAcion(finish);
    if (finish == MorvikMission::ReturnToHome) {
        if (returnLeg.first >= 0) {
            mission->setReturnAlt(returnLeg.end.altitude());
            // Over anything but the takeoff point it flies back to its own
            // return point.
            const QGeoCoordinate& home = returnLeg.end;
            if (!MorvikVehicleRoute::samePlace(home.latitude(), home.longitude(), takeoffPoint.latitude(),
                                               takeoffPoint.longitude())) {
                mission->setCustomReturnCoordEnable(true);
                mission->setCustomReturnCoord(home);
            }
        } else {
            mission->setReturnAlt(lastWaypointAlt);
        }
    } else if (finish == MorvikMission::LandNow) {
        mission->setLandAltQuietly(last->param7());
        qCDebug(MorvikMissionControllerLog) << "_item->param7():  " << last->param7();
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

    if (QObject* map = flightViewMap()) {
        // The whole route, as large as it fits in the open map.
        QList<QGeoCoordinate> route{ mission->takeoffCoordinate() };
        for (const WaypointItem* waypoint : mission->waypointItems()) {
            route.append(waypoint->coord());
        }
        if (mission->customReturnCoordEnable()) {
            route.append(mission->customReturnCoord());
        }
        MorvikRouteView::show(map, route, { mission->takeoffCoordinate(), kDownloadZoomLevel });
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
