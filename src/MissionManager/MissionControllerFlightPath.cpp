// What the plan view draws and reports about a mission: the flight path as a
// polyline and as reusable legs (FlightPathSegment, with terrain heights and a
// collision flag), the direction arrows, each item's leg values, and the
// mission statistics (distances, times, battery estimate, altitude range),
// carried through the items by the running flight-status record.
//
// Both recalculations run from compressed queued signals: once per pass of
// the event loop however many edits asked for them.

#include "MissionController.h"

#include "AppSettings.h"
#include "ComplexMissionItem.h"
#include "FirmwarePlugin.h"
#include "FlightPathSegment.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QElapsedTimer>

#include <cmath>

namespace {

// Values compared with the result of classOf(). The first two also serve as vtolMode in the
// flight-status record: 2 while a VTOL hovers, 1 while it flies forward.
constexpr int pathClassFixedWing  = 1;
constexpr int pathClassMultiRotor = 2;
constexpr int pathClassRoverBoat  = 10;
constexpr int pathClassVTOL       = 20;

// MAVLink command numbers, compared with SimpleMissionItem::command().
constexpr int pathCmdNavWaypoint       = 16;
constexpr int pathCmdReturnToLaunch    = 20;
constexpr int pathCmdNavLand           = 21;
constexpr int pathCmdNavTakeoff        = 22;
constexpr int pathCmdNavLandLocal      = 23;
constexpr int pathCmdNavTakeoffLocal   = 24;
constexpr int pathCmdNavFollow         = 25;
constexpr int pathCmdNavVtolTakeoff    = 84;
constexpr int pathCmdNavVtolLand       = 85;
constexpr int pathCmdNavRoi            = 80;
constexpr int pathCmdDoSetRoiLocation  = 195;
constexpr int pathCmdDoSetRoiWpnextOffset = 196;
constexpr int pathCmdDoSetRoiNone      = 197;
constexpr int pathCmdDoSetRoi          = 201;
constexpr int pathCmdDoVtolTransition  = 3000;
// Modes read from param1 of command 201, which can either start or end a region of interest.
constexpr int pathRoiModeNone          = 0;
constexpr int pathRoiModeLocation      = 3;
constexpr int pathVtolStateMultiRotor  = 3;
constexpr int pathVtolStateFixedWing   = 4;
constexpr double pathDefaultSpeed3D    = 6.0;
constexpr double pathAutoSpeedScale    = 0.01;   // PC_AutoVXY is in cm/s

// The region-of-interest tests of the insertion rules.
bool pathStartsRoi(SimpleMissionItem* item)
{
    // Commands 195 and 196 start a region whatever their parameters. Command 201 does so only with
    // param1 at 3; at 0 it ends one instead, and with other modes it does neither.
    const int command = item->command();
    return command == pathCmdDoSetRoiLocation || command == pathCmdDoSetRoiWpnextOffset
           || (command == pathCmdDoSetRoi && static_cast<int>(item->missionItem().param1()) == pathRoiModeLocation);
}

bool pathEndsRoi(SimpleMissionItem* item)
{
    const int command = item->command();
    return command == pathCmdDoSetRoiNone
           || (command == pathCmdDoSetRoi && static_cast<int>(item->missionItem().param1()) == pathRoiModeNone);
}

int classOf(Vehicle* vehicle)
{
    // 0 for a missing vehicle equals none of the class constants, so each class test is then
    // simply false.
    return vehicle ? VntMAVLink::vehicleClass(vehicle->vehicleType()) : 0;
}

AppSettings* pathAppSettings()
{
    // Each link of the chain may be missing; callers get nullptr then and use their fallback.
    VntToolbox* tools = vntApp() ? vntApp()->toolbox() : nullptr;
    return tools && tools->settingsManager() ? tools->settingsManager()->appSettings() : nullptr;
}

// Takes the accessor as a member pointer, so that it is called only once the settings are known to
// exist. Callers that divide by the result pass 1 as fallback, never 0.
double appSettingValue(Fact* (AppSettings::*fact)(), double fallback)
{
    AppSettings* settings = pathAppSettings();
    return settings ? (settings->*fact)()->rawValue().toDouble() : fallback;
}

} // namespace

//-----------------------------------------------------------------------------
// The flight-status record

void MissionController::_resetMissionFlightStatus()
{
    // Starts from a fresh record, since the totals are summed up and would otherwise grow with
    // each run. The steps below build on each other: vehicle defaults first, then what the vehicle
    // class, the parameters and the battery data override.
    _missionFlightStatus = MissionFlightStatus_t();
    MissionFlightStatus_t& status = _missionFlightStatus;

    if (_controllerVehicle) {
        status.cruiseSpeed  = _controllerVehicle->defaultCruiseSpeed();
        status.hoverSpeed   = _controllerVehicle->defaultHoverSpeed();
        status.climbSpeed   = _controllerVehicle->defaultClimbSpeed();
        status.descentSpeed = _controllerVehicle->defaultDescentSpeed();
    }
    status.speed3D = pathDefaultSpeed3D;
    const bool hovers = classOf(_controllerVehicle) == pathClassMultiRotor || classOf(_managerVehicle) == pathClassVTOL;
    status.vehicleSpeed = hovers ? status.hoverSpeed : status.cruiseSpeed;

    // The flag is worked out by _recalcFlightPathSegments, so that run has to come first. With a
    // VTOL takeoff in the mission the record starts in hover, otherwise in forward flight.
    status.vtolMode = _missionContainsVTOLTakeoff ? pathClassMultiRotor : pathClassFixedWing;

    // The vendor's horizontal automatic speed of the vehicle in the air.
    VntToolbox* tools = vntApp() ? vntApp()->toolbox() : nullptr;
    // The parameter is read from the active vehicle, which need not be the one the plan is edited
    // for.
    Vehicle* activeVehicle = tools && tools->multiVehicleManager() ? tools->multiVehicleManager()->activeVehicle() : nullptr;
    ParameterManager* parameters = activeVehicle ? activeVehicle->parameterManager() : nullptr;
    const QString autoSpeedName = QStringLiteral("PC_AutoVXY");
    if (parameters && parameters->parameterExists(-1, autoSpeedName)) {
        // A parameter value of 500 gives 5 m/s. Only vehicleSpeed is replaced; leg times are
        // computed from hoverSpeed and cruiseSpeed and do not change.
        status.vehicleSpeed = parameters->getParameter(-1, autoSpeedName)->rawValue().toDouble() * pathAutoSpeedScale;
    }

    if (FirmwarePlugin* plugin = _controllerVehicle ? _controllerVehicle->firmwarePlugin() : nullptr) {
        plugin->batteryData(_controllerVehicle, status.mAhBattery, status.hoverAmps, status.cruiseAmps);
    }
    // A capacity of 0 means there is no battery data; _updateBatteryEstimate then returns at once
    // and batteriesRequired stays -1.
    if (status.mAhBattery != 0) {
        const double reserve = appSettingValue(&AppSettings::batteryPercentRemainingAnnounce, 0);
        // Converts mAh to amp-minutes and holds back the reserve: 5000 mAh with a reserve of 20
        // percent gives 5 * 60 * 0.8 = 240.
        status.ampMinutesAvailable = static_cast<double>(status.mAhBattery) / 1000.0 * 60.0 * ((100.0 - reserve) / 100.0);
    }

    // Sends the starting values; _emitStatistics sends the final ones at the end of the
    // recalculation.
    emit missionDistanceChanged(status.totalDistance);
    emit missionTimeChanged();
    emit missionHoverDistanceChanged(status.hoverDistance);
    emit missionCruiseDistanceChanged(status.cruiseDistance);
    emit missionHoverTimeChanged();
    emit missionCruiseTimeChanged();
    emit missionMaxTelemetryChanged(status.maxTelemetryDistance);
    emit batteryChangePointChanged(status.batteryChangePoint);
    emit batteriesRequiredChanged(status.batteriesRequired);
}

// Works the estimate out anew from the summed hover and cruise times, so it can be called any
// number of times. An index of -1 refreshes the numbers without placing the battery change.
void MissionController::_updateBatteryEstimate(int waypointIndex)
{
    MissionFlightStatus_t& status = _missionFlightStatus;
    if (status.mAhBattery == 0) {
        return;
    }
    status.hoverAmpsTotal  = status.hoverTime / 60.0 * status.hoverAmps;
    status.cruiseAmpsTotal = status.cruiseTime / 60.0 * status.cruiseAmps;
    // With 240 amp-minutes per battery, 600 s of hover at 20 A uses 200 and needs one battery; 900
    // s uses 300 and needs two.
    status.batteriesRequired = static_cast<int>(std::ceil((status.hoverAmpsTotal + status.cruiseAmpsTotal) / status.ampMinutesAvailable));
    // Set once, by the first call with an index that finds two batteries needed. It names the item
    // before the one flown to: a leg into item 7 puts the change at 6.
    if (waypointIndex != -1 && status.batteriesRequired == 2 && status.batteryChangePoint == -1) {
        status.batteryChangePoint = waypointIndex - 1;
    }
}

// Adds one leg to the totals and to either the hover or the cruise share. Callers pass the time
// for both ways of flying and the vehicle class picks one. vtolInHover matters only for a VTOL: a
// multirotor always hovers here, and other classes always cruise.
void MissionController::_accumulateLeg(bool vtolInHover, double hoverTime, double cruiseTime, double extraTime, double distance, int seqNum)
{
    MissionFlightStatus_t& status = _missionFlightStatus;
    const int vehicleClass = classOf(_controllerVehicle);
    const bool hover = (vehicleClass == pathClassVTOL && vtolInHover) || vehicleClass == pathClassMultiRotor;
    status.totalDistance += distance;
    if (hover) {
        status.hoverDistance += distance;
        status.totalTime += hoverTime;
        status.hoverTime += hoverTime;
        // Runs between the travel time and the extra time, so the battery change is judged on the
        // flying up to this item. The extra time enters the estimate through the call with -1 at
        // the end, which cannot place a change.
        _updateBatteryEstimate(seqNum);
        status.totalTime += extraTime;
        status.hoverTime += extraTime;
    } else {
        status.cruiseDistance += distance;
        status.totalTime += cruiseTime;
        status.cruiseTime += cruiseTime;
        _updateBatteryEstimate(seqNum);
        status.totalTime += extraTime;
        status.cruiseTime += extraTime;
    }
    _updateBatteryEstimate(-1);
}

//-----------------------------------------------------------------------------
// The flight path

FlightPathSegment* MissionController::flightPathSegment(VisualMissionItem* from, VisualMissionItem* to) const
{
    // The order of the pair counts: the leg from A to B is not found under B to A. A pair without
    // a leg gives nullptr.
    return _flightPathSegmentHashTable.value(VisualItemPair(from, to), nullptr);
}

void MissionController::_clearFlightPathSegments()
{
    // The two lists only refer to the segments, so they are cleared, not deleted from. They go
    // first so that no view is left holding a segment that is about to be destroyed.
    _simpleFlightPathSegments.clear();
    _directionArrows.clear();
    for (FlightPathSegment* segment : qAsConst(_flightPathSegmentHashTable)) {
        segment->deleteLater();
    }
    _flightPathSegmentHashTable.clear();
}

// Builds the leg between two items and ties it to them: their coordinate and altitude signals move
// its ends, and its own signals ask for the statistics or the terrain profile again. The
// controller becomes its parent.
FlightPathSegment* MissionController::_newFlightPathSegment(const VisualItemPair& pair)
{
    VisualMissionItem* from = pair.first;
    VisualMissionItem* to   = pair.second;

    // Vehicles other than fixed wings are taken to climb on the spot, so the leg into the takeoff
    // item is level at the takeoff altitude. From 100 m at home to a takeoff at 150 m, a
    // multirotor's leg runs from 150 to 150, a fixed wing's from 100 to 150.
    const bool takeoffStraightUp = to->isTakeoffItem() && classOf(_controllerVehicle) != pathClassFixedWing;
    const double altitude2 = to->amslEntryAlt();
    const double altitude1 = takeoffStraightUp ? altitude2 : from->amslExitAlt();

    FlightPathSegment::SegmentType segmentType = FlightPathSegment::SegmentTypeGeneric;
    if (to->isTakeoffItem()) {
        segmentType = FlightPathSegment::SegmentTypeTakeoff;
    } else if (to->isLandCommand()) {
        segmentType = FlightPathSegment::SegmentTypeLand;
    }

    // Terrain heights are queried for the plan view only, not in the fly view.
    auto* segment = new FlightPathSegment(segmentType, from->exitCoordinate(), altitude1, to->coordinate(), altitude2,
                                          !_flyView /* queryTerrainData */, this);

    // The start altitude must follow the item it was taken from. Following the previous item on a
    // straight climb would tilt the level leg as soon as that item's altitude changed.
    if (takeoffStraightUp) {
        connect(to, &VisualMissionItem::amslEntryAltChanged, segment, &FlightPathSegment::setCoord1AMSLAlt);
    } else {
        connect(from, &VisualMissionItem::amslExitAltChanged, segment, &FlightPathSegment::setCoord1AMSLAlt);
    }
    connect(from, &VisualMissionItem::exitCoordinateChanged, segment, &FlightPathSegment::setCoordinate1);
    connect(to,   &VisualMissionItem::coordinateChanged,     segment, &FlightPathSegment::setCoordinate2);
    connect(to,   &VisualMissionItem::amslEntryAltChanged,   segment, &FlightPathSegment::setCoord2AMSLAlt);
    connect(to,   &VisualMissionItem::coordinateChanged,     this, &MissionController::_recalcMissionFlightStatusSignal);

    // Queued, so the terrain profile is asked for only after the code that changed the segment has
    // returned. Altitude changes ask for the statistics instead, and that run ends by asking for
    // the terrain profile itself.
    connect(segment, &FlightPathSegment::totalDistanceChanged,      this, &MissionController::recalcTerrainProfile, Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::coord1AMSLAltChanged,      this, &MissionController::_recalcMissionFlightStatusSignal);
    connect(segment, &FlightPathSegment::coord2AMSLAltChanged,      this, &MissionController::_recalcMissionFlightStatusSignal);
    connect(segment, &FlightPathSegment::amslTerrainHeightsChanged, this, &MissionController::recalcTerrainProfile, Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::terrainCollisionChanged,   this, &MissionController::recalcTerrainProfile, Qt::QueuedConnection);
    return segment;
}

FlightPathSegment* MissionController::_takeOrCreateSegment(const VisualItemPair& pair, QHash<VisualItemPair, FlightPathSegment*>& oldTable)
{
    // take() removes the segment from the old table, so what is left there at the end of the run
    // is what the path no longer uses. A reused segment keeps its state and connections, including
    // terrain heights it already has.
    FlightPathSegment* segment = oldTable.take(pair);
    if (!segment) {
        segment = _newFlightPathSegment(pair);
    }
    _flightPathSegmentHashTable[pair] = segment;
    return segment;
}

void MissionController::_recalcFlightPathSegments()
{
    QElapsedTimer elapsed;
    elapsed.start();
    _flightPathRecalcCount++;
    // Has to be cleared before the statistics are asked for below, because
    // _recalcMissionFlightStatus returns at once while it is set.
    _flightPathRecalcPending = false;

    if (!_visualItems || _visualItems->count() == 0) {
        _lastFlightPathRecalcNsecs = elapsed.nsecsElapsed();
        return;
    }

    VisualMissionItem* lastItem = _visualItems->value<VisualMissionItem*>(0);
    const bool homePositionValid = _settingsItem && _settingsItem->coordinate().isValid();
    qCDebug(MissionControllerLog) << "_recalcFlightPathSegments homePositionValid" << homePositionValid;

    // A rover or boat is linked to home from the start. Other vehicles are linked only when a
    // takeoff comes before the first item of the path.
    bool linkStartToHome        = classOf(_controllerVehicle) == pathClassRoverBoat;
    bool firstCoordinateNotFound = true;
    bool foundRTL                = false;
    bool roiActive               = false;
    bool previousItemIncomplete  = false;
    bool haveLastPair            = false;
    VisualItemPair lastPair;

    // Keeps the previous legs at hand while the table is filled anew, so that unchanged pairs of
    // items get their old segment back.
    QHash<VisualItemPair, FlightPathSegment*> oldTable = _flightPathSegmentHashTable;
    _flightPathSegmentHashTable.clear();
    _missionContainsVTOLTakeoff = false;
    _waypointPath.clear();

    // From here to the matching endReset calls the lists are rebuilt in one go. There must be no
    // return in between, or the views would be left in the middle of a reset.
    _simpleFlightPathSegments.beginReset();
    _directionArrows.beginReset();
    _incompleteComplexItemLines.beginReset();
    _simpleFlightPathSegments.clear();
    _directionArrows.clear();
    // These lines belong to their list and are deleted with it, unlike the segments in the two
    // lists above.
    _incompleteComplexItemLines.clearAndDeleteContents();

    lastItem->setSimpleFlightPathSegment(nullptr);

    for (int i = 1; i < _visualItems->count(); i++) {
        auto* item        = _visualItems->value<VisualMissionItem*>(i);
        auto* simpleItem  = qobject_cast<SimpleMissionItem*>(item);
        auto* complexItem = qobject_cast<ComplexMissionItem*>(item);

        // The old pointer may name a segment that is dropped at the end of this run. It is set
        // again only when a leg leaves this item.
        item->setSimpleFlightPathSegment(nullptr);

        if (simpleItem) {
            // While a region of interest is active only its end is looked for, so a second start
            // changes nothing. Legs made in the meantime get the special visual.
            if (roiActive) {
                if (pathEndsRoi(simpleItem)) {
                    roiActive = false;
                }
            } else if (pathStartsRoi(simpleItem)) {
                roiActive = true;
            }
            const int command = simpleItem->command();
            if (command == pathCmdNavTakeoff || command == pathCmdNavVtolTakeoff) {
                // The last takeoff met decides; _resetMissionFlightStatus reads the flag to choose
                // the starting mode.
                _missionContainsVTOLTakeoff = command == pathCmdNavVtolTakeoff;
                // A takeoff behind a waypoint does not link the path to home, since the path has
                // already begun elsewhere.
                if (firstCoordinateNotFound) {
                    linkStartToHome = true;
                }
            }
            if (command == pathCmdReturnToLaunch) {
                foundRTL = true;
                // Nothing behind a return to launch is flown, so the path stops here; the leg home
                // is added after the loop.
                break;
            }
        }

        // Leaves lastItem as it is, so the next leg runs straight from the item before this one to
        // the item after it.
        if (!item->specifiesCoordinate() || item->isStandaloneCoordinate()) {
            continue;
        }
        if (complexItem && complexItem->isIncomplete()) {
            // A pattern that is not built yet interrupts the path.
            previousItemIncomplete = true;
            continue;
        }
        // The first item after an unfinished pattern gets no incoming leg, as the pattern has no
        // exit to start it from. It only becomes the start of the next leg.
        if (previousItemIncomplete) {
            previousItemIncomplete  = false;
            firstCoordinateNotFound = false;
            lastItem = item;
            continue;
        }

        // A leg that would start at the settings item needs a valid home and a link to it.
        // Otherwise the path begins at this item, without a leg.
        if (lastItem != _settingsItem || (homePositionValid && linkStartToHome)) {
            const bool addDirectionArrow = i > 1;
            // Remembered even when no segment is made for it, so that the last leg can be
            // completed after the loop.
            lastPair = VisualItemPair(lastItem, item);
            haveLastPair = true;
            // In the fly view the leg into item 1 is skipped here; elsewhere it is drawn but gets
            // no arrow.
            if (!_flyView || addDirectionArrow) {
                FlightPathSegment* segment = _takeOrCreateSegment(lastPair, oldTable);
                _simpleFlightPathSegments.append(segment);
                segment->setSpecialVisual(roiActive);
                if (addDirectionArrow) {
                    _directionArrows.append(segment);
                }
                lastItem->setSimpleFlightPathSegment(segment);
            }
        }
        _waypointPath.append(QVariant::fromValue(item->coordinate()));
        firstCoordinateNotFound = false;
        lastItem = item;
    }

    // Waits until after the loop because a takeoff met on the way may still set the link; home
    // then has to go in front of the points already collected.
    if (linkStartToHome && homePositionValid) {
        _waypointPath.prepend(QVariant::fromValue(_settingsItem->coordinate()));
    }

    // Needs a valid home and at least one item to return from; with only a return to launch in the
    // list, lastItem is still the settings item and no leg is made.
    if (foundRTL && lastItem != _settingsItem && homePositionValid) {
        lastPair = VisualItemPair(lastItem, _settingsItem);
        haveLastPair = true;
        // Only the fly view's polyline is led back to home; the segment for this leg is made in
        // both views.
        if (_flyView) {
            _waypointPath.append(QVariant::fromValue(_settingsItem->coordinate()));
        }
        FlightPathSegment* segment = _takeOrCreateSegment(lastPair, oldTable);
        _simpleFlightPathSegments.append(segment);
        segment->setSpecialVisual(roiActive);
        lastItem->setSimpleFlightPathSegment(segment);
    }

    // The last leg of the path gets an arrow even when it is the leg into item 1, which the loop
    // leaves without one.
    if (haveLastPair) {
        FlightPathSegment* segment = _flightPathSegmentHashTable.value(lastPair, nullptr);
        if (!segment) {
            segment = oldTable.take(lastPair);
        }
        // Reached in the fly view when the leg into item 1 is the only one: the loop made no
        // segment for it, and the previous run may have left none to reuse.
        if (!segment) {
            VisualMissionItem* from = lastPair.first;
            VisualMissionItem* to   = lastPair.second;
            const bool fromSimple = from->isSimpleItem();
            segment = new FlightPathSegment(FlightPathSegment::SegmentTypeGeneric,
                                            fromSimple ? from->coordinate() : from->exitCoordinate(),
                                            fromSimple ? from->amslEntryAlt() : from->amslExitAlt(),
                                            to->coordinate(), to->amslEntryAlt(),
                                            !_flyView /* queryTerrainData */, this);
        }
        _flightPathSegmentHashTable[lastPair] = segment;
        _directionArrows.append(segment);
    }

    _simpleFlightPathSegments.endReset();
    _directionArrows.endReset();
    _incompleteComplexItemLines.endReset();

    // Whatever nobody took is no longer part of the path. The lists have been rebuilt by now, so
    // they do not refer to these segments any more.
    for (FlightPathSegment* segment : qAsConst(oldTable)) {
        segment->deleteLater();
    }

    // Asked for after the legs and the VTOL takeoff flag are up to date, as the statistics start
    // from that flag.
    emit _recalcMissionFlightStatusSignal();

    if (_waypointPath.isEmpty()) {
        // The map's polyline redraws as empty only from a path of two points.
        _waypointPath.append(QVariant::fromValue(QGeoCoordinate(0, 0)));
        // Two equal points make a line of no length, so nothing shows on the map.
        _waypointPath.append(QVariant::fromValue(QGeoCoordinate(0, 0)));
    }

    emit waypointPathChanged();
    emit recalcTerrainProfile();
    _lastFlightPathRecalcNsecs = elapsed.nsecsElapsed();
}

//-----------------------------------------------------------------------------
// The mission statistics

void MissionController::_emitStatistics()
{
    const MissionFlightStatus_t& status = _missionFlightStatus;
    emit missionMaxTelemetryChanged(status.maxTelemetryDistance);
    emit missionDistanceChanged(status.totalDistance);
    emit missionHoverDistanceChanged(status.hoverDistance);
    emit missionCruiseDistanceChanged(status.cruiseDistance);
    emit missionTimeChanged();
    emit missionHoverTimeChanged();
    emit missionCruiseTimeChanged();
    emit batteryChangePointChanged(status.batteryChangePoint);
    emit batteriesRequiredChanged(status.batteriesRequired);
    // Both ends of the altitude range are NaN when no item gave an altitude.
    emit minAMSLAltitudeChanged(_minAMSLAltitude);
    emit maxAMSLAltitudeChanged(_maxAMSLAltitude);
}

// Walks the items in order with one running record. On arrival each flown item is handed the
// record with its own gimbal angles already in it, but not yet its speeds or VTOL mode. After the
// walk come the leg home and, once the altitude range is final, a second pass that places each
// item within it.
void MissionController::_recalcMissionFlightStatus()
{
    // A pending flight-path run asks for this itself when it is done.
    if (_flightPathRecalcPending || !_visualItems || _visualItems->count() == 0) {
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    _flightStatusRecalcCount++;

    VisualMissionItem* lastItem = _visualItems->value<VisualMissionItem*>(0);
    const bool homePositionValid = _settingsItem && _settingsItem->coordinate().isValid();
    qCDebug(MissionControllerLog) << "_recalcMissionFlightStatus";

    lastItem->setAltDifference(0);
    lastItem->setAzimuth(0);
    lastItem->setDistance(0);
    lastItem->setDistanceFromStart(0);

    // NaN stands for an empty range: std::fmin and std::fmax return the other argument when one is
    // NaN, so the first altitude simply replaces it.
    _minAMSLAltitude = qQNaN();
    _maxAMSLAltitude = qQNaN();

    _resetMissionFlightStatus();
    MissionFlightStatus_t& status = _missionFlightStatus;

    const int  controllerClass      = classOf(_controllerVehicle);
    const bool vehicleIsMultiRotor  = controllerClass == pathClassMultiRotor;
    const bool vehicleIsVTOL        = controllerClass == pathClassVTOL;
    const bool showGimbalOnlyWhenSet = _planViewSettings && _planViewSettings->showGimbalOnlyWhenSet()->rawValue().toBool();
    // Offline, or with the progress at 1, the mission-wide settings may be written into the items;
    // at other times the items are left as they are.
    const bool writeMissionSettings = _masterController->offline() || fuzzyCompare(_progressPct, 1.0);

    bool firstCoordinateItem = true;
    bool linkStartToHome     = false;
    bool foundRTL            = false;
    double totalHorizontalDistance = 0;
    MissionSettingsItem* settingsItem = nullptr;

    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item        = _visualItems->value<VisualMissionItem*>(i);
        auto* simpleItem  = qobject_cast<SimpleMissionItem*>(item);
        auto* complexItem = qobject_cast<ComplexMissionItem*>(item);

        if (!settingsItem) {
            settingsItem = qobject_cast<MissionSettingsItem*>(item);
        }
        if (simpleItem && simpleItem->command() == pathCmdReturnToLaunch) {
            // Unlike the path run, the walk goes on, so that the items behind the return to launch
            // still have their old azimuth and distances cleared. The flag keeps them out of the
            // totals.
            foundRTL = true;
        }

        item->setAzimuth(0);
        item->setDistance(0);
        item->setDistanceFromStart(0);

        if (simpleItem) {
            const int command = simpleItem->command();
            if (command == pathCmdNavRoi || command == pathCmdDoSetRoiLocation || command == pathCmdDoSetRoiWpnextOffset) {
                // A region of interest takes the gimbal over.
                status.gimbalYaw   = qQNaN();
                status.gimbalPitch = qQNaN();
            }
        }
        const double specifiedGimbalYaw = item->specifiedGimbalYaw();
        // An angle normally carries on until another item sets a new one. With the setting on, an
        // item without an angle puts NaN in the record, so the gimbal shows only where it is set.
        if (!qIsNaN(specifiedGimbalYaw) || showGimbalOnlyWhenSet) {
            status.gimbalYaw = specifiedGimbalYaw;
        }
        const double specifiedGimbalPitch = item->specifiedGimbalPitch();
        if (!qIsNaN(specifiedGimbalPitch) || showGimbalOnlyWhenSet) {
            status.gimbalPitch = specifiedGimbalPitch;
        }

        if (i > 0 && !foundRTL) {
            item->setMissionFlightStatus(status);

            if (firstCoordinateItem && simpleItem && settingsItem && homePositionValid
                && (simpleItem->command() == pathCmdNavTakeoff || simpleItem->command() == pathCmdNavVtolTakeoff)) {
                linkStartToHome = true;
                if (vehicleIsMultiRotor || vehicleIsVTOL) {
                    // Time for the vertical climb from home, which the horizontal leg below does
                    // not contain: from 100 m to 150 m at 2.5 m/s adds 20 s of hover. Without
                    // settings the ascent speed counts as 1 m/s.
                    const double climb = std::fabs(settingsItem->amslEntryAlt() - item->amslExitAlt());
                    const double climbTime = climb / appSettingValue(&AppSettings::offlineEditingAscentSpeed, 1);
                    status.totalTime += climbTime;
                    status.hoverTime += climbTime;
                    _updateBatteryEstimate(-1);
                }
            }

            // An item's delay counts whether or not it has a coordinate. It adds no distance, and
            // the index of -1 keeps it from placing the battery change.
            _accumulateLeg(status.vtolMode == pathClassMultiRotor, 0, 0, item->additionalTimeDelay(), 0, -1);

            if (item->specifiesCoordinate()) {
                // A pattern may climb above or drop below its entry point, so its own lowest and
                // highest altitudes are used instead of the entry altitude.
                if (simpleItem) {
                    _minAMSLAltitude = std::fmin(_minAMSLAltitude, item->amslEntryAlt());
                    _maxAMSLAltitude = std::fmax(_maxAMSLAltitude, item->amslEntryAlt());
                } else if (complexItem) {
                    _minAMSLAltitude = std::fmin(_minAMSLAltitude, complexItem->minAMSLAltitude());
                    _maxAMSLAltitude = std::fmax(_maxAMSLAltitude, complexItem->maxAMSLAltitude());
                }

                // The vendor's mission-wide yaw and acceptance radius go into the waypoints.
                if (settingsItem) {
                    // NaN records that the mission sets no yaw of its own.
                    status.settingsVehicleYaw = settingsItem->specifyVehicleYaw() ? settingsItem->vehicleYaw()->rawValue().toDouble() : qQNaN();
                    if (settingsItem->acceptanceChecked()) {
                        status.settingsAcceptance = settingsItem->acceptance()->rawValue().toDouble();
                    }
                    if (writeMissionSettings && simpleItem) {
                        const int command = simpleItem->command();
                        const bool navigates = command == pathCmdNavWaypoint || command == pathCmdNavTakeoff
                                               || command == pathCmdNavLandLocal || command == pathCmdNavTakeoffLocal
                                               || command == pathCmdNavFollow;
                        if (navigates) {
                            // A yaw given in the item wins over the mission-wide one. NaN is
                            // written to param4 as well, so switching the mission-wide yaw off
                            // takes an earlier value out of the item again.
                            if (!simpleItem->specifyYaw() && settingsItem->vehicleYawTouched()) {
                                simpleItem->missionItem().setParam4(status.settingsVehicleYaw);
                                if (!qIsNaN(status.settingsVehicleYaw)) {
                                    simpleItem->setMissionVehicleYaw(status.settingsVehicleYaw);
                                }
                            }
                            // The acceptance radius goes into two of the five commands that take
                            // the yaw.
                            if (settingsItem->acceptanceTouched() && (command == pathCmdNavWaypoint || command == pathCmdNavTakeoff)) {
                                simpleItem->missionItem().setParam2(status.settingsAcceptance);
                            }
                        }
                    }
                }

                // A standalone coordinate has widened the altitude range above but is no stop on
                // the path: it gets no leg and does not become lastItem.
                if (!item->isStandaloneCoordinate()) {
                    if (simpleItem) {
                        const double specifiedVehicleYaw = simpleItem->specifiedVehicleYaw();
                        // Without a yaw of its own, an item takes the direction of travel from the
                        // exit of the item before it.
                        if (qIsNaN(specifiedVehicleYaw) && lastItem != simpleItem) {
                            status.vehicleYaw = lastItem->exitCoordinate().azimuthTo(simpleItem->coordinate());
                        } else if (!qIsNaN(specifiedVehicleYaw)) {
                            status.vehicleYaw = specifiedVehicleYaw;
                        }
                        simpleItem->setMissionVehicleYaw(status.vehicleYaw);
                    }

                    // The way from home counts only when a takeoff linked it; otherwise the
                    // distances start at the first item of the path.
                    if (lastItem != _settingsItem || linkStartToHome) {
                        const double altDifference = item->amslEntryAlt() - lastItem->amslExitAlt();
                        const double distance      = lastItem->exitCoordinate().distanceTo(item->coordinate());
                        const double azimuth       = lastItem->exitCoordinate().azimuthTo(item->coordinate());
                        totalHorizontalDistance += distance;
                        item->setAltDifference(altDifference);
                        item->setAzimuth(azimuth);
                        item->setDistance(distance);
                        item->setDistanceFromStart(totalHorizontalDistance);
                        if (settingsItem) {
                            // The greatest distance from home to an item's coordinate so far.
                            // distanceTo() measures along the ground and ignores altitude.
                            status.maxTelemetryDistance = qMax(status.maxTelemetryDistance, settingsItem->exitCoordinate().distanceTo(item->coordinate()));
                        }
                        // For 120 m, a hover speed of 6 m/s gives 20 s and a cruise speed of 15
                        // m/s gives 8 s; only the time that fits the current mode is added.
                        _accumulateLeg(status.vtolMode == pathClassMultiRotor, distance / status.hoverSpeed, distance / status.cruiseSpeed,
                                       0, distance, item->sequenceNumber());
                    }

                    if (complexItem) {
                        const double complexDistance = complexItem->complexDistance();
                        status.maxTelemetryDistance = qMax(status.maxTelemetryDistance, complexItem->greatestDistanceTo(complexItem->exitCoordinate()));
                        // The way flown inside the pattern counts as a second leg, after the one
                        // to its entry.
                        _accumulateLeg(status.vtolMode == pathClassMultiRotor, complexDistance / status.hoverSpeed, complexDistance / status.cruiseSpeed,
                                       0, complexDistance, item->sequenceNumber());
                        // Added after setDistanceFromStart, so a pattern's distance from the start
                        // is measured to its entry, while the next item's includes the whole
                        // pattern.
                        totalHorizontalDistance += complexDistance;
                    }

                    firstCoordinateItem = false;
                    lastItem = item;
                }
            }
        }

        // Speeds take effect for the items after this one.
        const double specifiedFlightSpeed = item->specifiedFlightSpeed();
        if (!qIsNaN(specifiedFlightSpeed)) {
            // The speed goes to the mode being flown: to hoverSpeed for a multirotor or a hovering
            // VTOL, to cruiseSpeed otherwise. The other speed stays as it was.
            if (vehicleIsMultiRotor || (vehicleIsVTOL && status.vtolMode == pathClassMultiRotor)) {
                status.hoverSpeed = specifiedFlightSpeed;
            } else {
                status.cruiseSpeed = specifiedFlightSpeed;
            }
            status.vehicleSpeed = specifiedFlightSpeed;
        }
        const double climbSpeed = item->specifiedClimbSpeed();
        if (!qIsNaN(climbSpeed)) {
            status.climbSpeed = climbSpeed;
        }
        const double descentSpeed = item->specifiedDescentSpeed();
        if (!qIsNaN(descentSpeed)) {
            status.descentSpeed = descentSpeed;
        }
        const double speed3D = item->specified3DSpeed();
        if (!qIsNaN(speed3D)) {
            status.speed3D = speed3D;
        }

        if (simpleItem && vehicleIsVTOL) {
            // Comes after the item's own leg has been counted, so a change of mode applies from
            // the next item on.
            switch (simpleItem->command()) {
            case pathCmdNavLand:
            case pathCmdNavTakeoff:
            case pathCmdNavVtolTakeoff:
                status.vtolMode = pathClassFixedWing;
                break;
            case pathCmdNavVtolLand:
                status.vtolMode = pathClassMultiRotor;
                break;
            case pathCmdDoVtolTransition: {
                const int state = static_cast<int>(simpleItem->missionItem().param1());
                // 3 switches to hover and 4 to forward flight; another state leaves the mode as it
                // is.
                if (state == pathVtolStateMultiRotor) {
                    status.vtolMode = pathClassMultiRotor;
                } else if (state == pathVtolStateFixedWing) {
                    status.vtolMode = pathClassFixedWing;
                }
                break;
            }
            default:
                break;
            }
        }
    }
    // In the loop only simple items receive a yaw; this gives the last item of the path the final
    // one even when it is a pattern.
    lastItem->setMissionVehicleYaw(status.vehicleYaw);

    // The leg back home after a return to launch.
    if (foundRTL && lastItem != _settingsItem && homePositionValid) {
        const double distance      = _settingsItem->exitCoordinate().distanceTo(lastItem->coordinate());
        const double altDifference = lastItem->amslEntryAlt() - _settingsItem->amslExitAlt();
        // Descending 60 m at 1.5 m/s adds 40 s. It is passed as extra time, since it takes time
        // without covering ground.
        const double landTime      = std::fabs(altDifference) / appSettingValue(&AppSettings::offlineEditingDescentSpeed, 1);
        _accumulateLeg(status.vtolMode == pathClassMultiRotor, distance / status.hoverSpeed, distance / status.cruiseSpeed,
                       landTime, distance, -1);
    }

    // With battery data, 0 says that no change point was found; -1 is left to mean that there is
    // no battery data.
    if (status.mAhBattery != 0 && status.batteryChangePoint == -1) {
        status.batteryChangePoint = 0;
    }

    // Home belongs to the altitude range only when the mission takes off from there.
    if (linkStartToHome && _settingsItem) {
        const double homeAltitude = _settingsItem->plannedHomePositionAltitude()->rawValue().toDouble();
        _minAMSLAltitude = std::fmin(_minAMSLAltitude, homeAltitude);
        _maxAMSLAltitude = std::fmax(_maxAMSLAltitude, homeAltitude);
    }

    _emitStatistics();

    // Where each item's altitude (and the terrain under it) sits in the mission's altitude range.
    const double altitudeRange = _maxAMSLAltitude - _minAMSLAltitude;
    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (!item->specifiesCoordinate()) {
            continue;
        }
        const double amslAltitude = item->amslEntryAlt();
        // Items all at one height leave no range to divide by, so they are placed at 0.
        if (altitudeRange == 0.0) {
            item->setAltPercent(0);
            item->setTerrainPercent(qQNaN());
            item->setTerrainCollision(false);
        } else {
            // In a range from 100 m to 200 m an item at 150 m sits at 0.5. Terrain at 160 m sits
            // at 0.6 and collides, as 150 is below 160; terrain at 80 m gives -0.2, so the terrain
            // value can leave the span from 0 to 1.
            item->setAltPercent((amslAltitude - _minAMSLAltitude) / altitudeRange);
            const double terrainAltitude = item->terrainAltitude();
            // NaN means that the terrain height is not known, and no collision is reported on a
            // guess.
            if (qIsNaN(terrainAltitude)) {
                item->setTerrainPercent(qQNaN());
                item->setTerrainCollision(false);
            } else {
                item->setTerrainPercent((terrainAltitude - _minAMSLAltitude) / altitudeRange);
                item->setTerrainCollision(amslAltitude < terrainAltitude);
            }
        }
    }

    // Starting a running timer begins its wait anew, so runs in quick succession put off its
    // timeout.
    _updateTimer.start(updateTimerMsecs);
    emit recalcTerrainProfile();
    _lastFlightStatusRecalcNsecs = elapsed.nsecsElapsed();
}
