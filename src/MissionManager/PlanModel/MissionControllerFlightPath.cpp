// What the plan view draws and reports about a mission: the flight path as a
// polyline and as reusable legs (FlightPathSegment, with terrain heights and a
// collision flag), the direction arrows, each item's leg values, and the
// mission statistics (distances, times, battery estimate, altitude range),
// carried through the items by the running flight-status record.
//
// Both recalculations run from compressed queued signals: once per pass of
// the event loop however many edits asked for them. The flight path of a large
// plan is made over several passes (see below); the statistics wait for it.

#include "MissionController.h"

#include "AppSettings.h"
#include "ComplexMissionItem.h"
#include "FirmwarePlugin.h"
#include "FlightPathSegment.h"
#include "FlightPathTerrainQuery.h"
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
#include <QPointer>
#include <QSet>

#include <cmath>

namespace {

constexpr int pathClassFixedWing  = 1;
// These class numbers serve twice: they are compared with classOf() and also stored in the status
// record's vtolMode, where pathClassMultiRotor means hovering and pathClassFixedWing means
// cruising.
constexpr int pathClassMultiRotor = 2;
constexpr int pathClassRoverBoat  = 10;
constexpr int pathClassVTOL       = 20;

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
constexpr int pathRoiModeNone          = 0;
constexpr int pathRoiModeLocation      = 3;
// The transition command's param1 uses these two values, which differ from the class numbers kept
// in vtolMode. The statistics loop translates them: param1 3 becomes pathClassMultiRotor (2) and 4
// becomes pathClassFixedWing (1).
constexpr int pathVtolStateMultiRotor  = 3;
constexpr int pathVtolStateFixedWing   = 4;
constexpr double pathDefaultSpeed3D    = 6.0;
constexpr double pathAutoSpeedScale    = 0.01;   // PC_AutoVXY is in cm/s

// The region-of-interest tests of the insertion rules.
bool pathStartsRoi(SimpleMissionItem* item)
{
    // The generic ROI command starts a region only when its param1, cut to an integer, is the
    // location mode. The same command with mode 0 ends one instead, so the command number alone
    // does not decide.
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

// Without a vehicle the result is 0, which equals none of the path classes. Tests written as "is a
// multirotor" then fail, while tests written as "is not a fixed wing" succeed.
int classOf(Vehicle* vehicle)
{
    return vehicle ? VntMAVLink::vehicleClass(vehicle->vehicleType()) : 0;
}

AppSettings* pathAppSettings()
{
    // Each step of the chain may be null, so callers get a null pointer instead of a crash and
    // have to bring their own fallback.
    VntToolbox* tools = vntApp() ? vntApp()->toolbox() : nullptr;
    return tools && tools->settingsManager() ? tools->settingsManager()->appSettings() : nullptr;
}

// The setting is passed as a pointer to its AppSettings getter, so one helper serves them all. The
// fallback is returned when there are no settings. Callers that divide by the result pass 1, those
// that treat it as a percentage pass 0.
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
    // The whole record is replaced first, so sums, the battery change point and yaw values from
    // the previous run cannot leak into this one. Without a vehicle the speeds keep the record's
    // own defaults.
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

    // The flag comes from the last finished flight path, so the statistics have to run after the
    // path or they would start in the mode of the previous plan. A VTOL takeoff means the mission
    // begins hovering.
    status.vtolMode = _missionContainsVTOLTakeoff ? pathClassMultiRotor : pathClassFixedWing;

    // The vendor's horizontal automatic speed of the vehicle in the air.
    VntToolbox* tools = vntApp() ? vntApp()->toolbox() : nullptr;
    Vehicle* activeVehicle = tools && tools->multiVehicleManager() ? tools->multiVehicleManager()->activeVehicle() : nullptr;
    ParameterManager* parameters = activeVehicle ? activeVehicle->parameterManager() : nullptr;
    const QString autoSpeedName = QStringLiteral("PC_AutoVXY");
    // This parameter, when the active vehicle has it, overrides the speed chosen above from the
    // plan's own vehicle. A value of 800 gives 8.0 m/s. Only vehicleSpeed changes: leg times are
    // still computed from hoverSpeed and cruiseSpeed.
    if (parameters && parameters->parameterExists(-1, autoSpeedName)) {
        status.vehicleSpeed = parameters->getParameter(-1, autoSpeedName)->rawValue().toDouble() * pathAutoSpeedScale;
    }

    if (FirmwarePlugin* plugin = _controllerVehicle ? _controllerVehicle->firmwarePlugin() : nullptr) {
        plugin->batteryData(_controllerVehicle, status.mAhBattery, status.hoverAmps, status.cruiseAmps);
    }
    // A capacity of 0 stands for no battery data: the available charge is not computed here and
    // _updateBatteryEstimate() returns at once.
    if (status.mAhBattery != 0) {
        const double reserve = appSettingValue(&AppSettings::batteryPercentRemainingAnnounce, 0);
        // Converts the capacity to ampere-minutes and leaves out the reserve. With 5000 mAh and a
        // reserve of 30 percent: 5 Ah * 60 * 0.7 = 210 ampere-minutes for each battery.
        status.ampMinutesAvailable = static_cast<double>(status.mAhBattery) / 1000.0 * 60.0 * ((100.0 - reserve) / 100.0);
    }

    // Listeners first hear the cleared values here. The computed totals follow at the end of the
    // run from _emitStatistics().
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

// Recomputes the battery need from the times summed so far, so it can be called after any change
// to them and repeated without counting twice. An index of -1 updates the totals but leaves the
// change point alone.
void MissionController::_updateBatteryEstimate(int waypointIndex)
{
    MissionFlightStatus_t& status = _missionFlightStatus;
    if (status.mAhBattery == 0) {
        return;
    }
    // Times are in seconds and the available charge in ampere-minutes, hence the division by 60.
    // At 10 A, 1320 s of hovering uses 220 ampere-minutes; with 210 available per battery, the
    // ratio of 1.05 rounds up to 2 batteries.
    status.hoverAmpsTotal  = status.hoverTime / 60.0 * status.hoverAmps;
    status.cruiseAmpsTotal = status.cruiseTime / 60.0 * status.cruiseAmps;
    status.batteriesRequired = static_cast<int>(std::ceil((status.hoverAmpsTotal + status.cruiseAmpsTotal) / status.ampMinutesAvailable));
    // The change point is taken once, at the first numbered leg that finds two batteries needed,
    // and names the item before it: if the leg to item 7 passes the limit, the change is at 6.
    // Later legs find it set and keep it.
    if (waypointIndex != -1 && status.batteriesRequired == 2 && status.batteryChangePoint == -1) {
        status.batteryChangePoint = waypointIndex - 1;
    }
}

// Callers pass the leg's time for both modes and this method picks one. For 120 m at 5 m/s hover
// and 15 m/s cruise they pass 24 s and 8 s; a VTOL in fixed-wing mode counts the 8 s as cruise
// time.
void MissionController::_accumulateLeg(bool vtolInHover, double hoverTime, double cruiseTime, double extraTime, double distance, int seqNum)
{
    MissionFlightStatus_t& status = _missionFlightStatus;
    const int vehicleClass = classOf(_controllerVehicle);
    // The hover flag matters for a VTOL alone. A multirotor is counted as hovering whatever the
    // flag says, and all other classes, including no vehicle, as cruising.
    const bool hover = (vehicleClass == pathClassVTOL && vtolInHover) || vehicleClass == pathClassMultiRotor;
    status.totalDistance += distance;
    if (hover) {
        status.hoverDistance += distance;
        status.totalTime += hoverTime;
        status.hoverTime += hoverTime;
        // The estimate runs with the item's number before the extra time is added, so the battery
        // change point is judged on the flying time to the item and not on a delay spent there.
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
    // Brings the battery totals up to date with the extra time. The -1 keeps this second estimate
    // from setting a change point.
    _updateBatteryEstimate(-1);
}

//-----------------------------------------------------------------------------
// The flight path
//
// The path is made in slices of about flightPathSliceMsecs, each followed by
// a pass of the event loop, and shown (legs, arrows, polyline) only once it is
// whole: until then the previous path stays. A change asking for a new path
// while one is being made starts it again, keeping the legs made so far for
// reuse. Legs follow nothing themselves: the controller follows each item
// once and sets the ends of the item's legs. The first terrain query of each
// new leg is asked after the path is made, a few at a time.

// The path being made: the walk over the items and what it has made so far.
struct MissionController::PathBuild {
    // Legs of the path shown (and of a replaced build) not taken yet; those
    // left at the end are deleted.
    QHash<VisualItemPair, FlightPathSegment*> reusable;
    // Legs whose kind no longer fits their pair, or that a newer leg replaced. They wait here for
    // the end of the build because the path still shown may be using them.
    QList<FlightPathSegment*>                 discarded;
    // Becomes _flightPathSegmentHashTable when the path is shown, and so the stock of reusable
    // legs for the next build.
    QHash<VisualItemPair, FlightPathSegment*> table;
    // The same legs found by item: the one arriving and the one leaving. It lets _followLegEnds()
    // keep a half-made path right while items are being edited between slices.
    QHash<VisualMissionItem*, ItemLegs>       legs;
    QList<QObject*>                           segments;
    QList<QObject*>                           arrows;
    QVariantList                              waypointPath;
    // The leg each item starts, set on the items once the path is shown.
    QVector<QPair<VisualMissionItem*, FlightPathSegment*>> startedLegs;
    // Item 0 is the starting point held in lastItem, so the walk begins at the item after it.
    int                next = 1;   // next visual item index
    VisualMissionItem* lastItem = nullptr;
    // Where the leg after lastItem starts. Coordinates are shared, not copied,
    // between an item's legs and the polyline.
    QGeoCoordinate     lastExit;
    bool               homePositionValid = false;
    // Set from the start for rovers and boats, or by a takeoff met before any item with a
    // position. It decides whether the first leg starts at the home position.
    bool               linkStartToHome = false;
    bool               firstCoordinateNotFound = true;
    bool               foundRTL = false;
    bool               roiActive = false;
    // Remembers across items, and so across slices, that an unfinished pattern has broken the
    // path.
    bool               previousItemIncomplete = false;
    // Tells whether lastPair holds a real pair. A plan with no legs leaves it false, and then no
    // final arrow is made.
    bool               haveLastPair = false;
    bool               containsVTOLTakeoff = false;
    VisualItemPair     lastPair;
    // Sums the time spent inside the slices. The waits between them are not counted, so the
    // reported duration is work and not elapsed time.
    qint64             busyNsecs = 0;
};

// Where the leg from one item to the next starts and ends: from the first
// item's exit, or straight above the second for a multirotor's takeoff.
struct MissionController::LegEnds {
    FlightPathSegment::SegmentType type = FlightPathSegment::SegmentTypeGeneric;
    QGeoCoordinate coordinate1;
    double         altitude1 = 0;
    QGeoCoordinate coordinate2;
    double         altitude2 = 0;
};

// Looks in the path being shown, not in one being made. The result is null for two items with no
// leg between them.
FlightPathSegment* MissionController::flightPathSegment(VisualMissionItem* from, VisualMissionItem* to) const
{
    return _flightPathSegmentHashTable.value(VisualItemPair(from, to), nullptr);
}

void MissionController::_cancelFlightPathBuild()
{
    // The timer is stopped and the member cleared before anything is freed, so no later slice can
    // reach the build through _pathBuild.
    _pathBuildTimer.stop();
    PathBuild* build = _pathBuild;
    _pathBuild = nullptr;
    if (!build) {
        return;
    }
    // The legs of the path shown stay; only what the build made goes.
    const QList<FlightPathSegment*> shownList = _flightPathSegmentHashTable.values();
    // Reused legs are in the build's table and on display at the same time. If a build took over
    // two shown legs and created one, the set spares the two and the new one is deleted.
    const QSet<FlightPathSegment*> shown(shownList.begin(), shownList.end());
    for (FlightPathSegment* segment : qAsConst(build->table)) {
        if (!shown.contains(segment)) {
            segment->deleteLater();
        }
    }
    for (FlightPathSegment* segment : qAsConst(build->discarded)) {
        if (!shown.contains(segment)) {
            segment->deleteLater();
        }
    }
    delete build;
}

void MissionController::_clearFlightPathSegments()
{
    _cancelFlightPathBuild();
    // The lists the views draw from are emptied before the legs are given up, so no view still
    // lists a leg that is on its way out.
    _simpleFlightPathSegments.clear();
    _directionArrows.clear();
    QList<QObject*> legs;
    legs.reserve(_flightPathSegmentHashTable.count());
    // The legs are collected from the table and not from the arrows, since the arrow list can hold
    // the last leg twice.
    for (FlightPathSegment* segment : qAsConst(_flightPathSegmentHashTable)) {
        legs.append(segment);
    }
    _retire(legs);
    _flightPathSegmentHashTable.clear();
    _legsOfItem.clear();
    // This list holds plain pointers to the legs just given up. It has to be emptied and its timer
    // stopped, or the next tick would ask a query of a leg that may be gone.
    _firstTerrainQueries.clear();
    _firstTerrainQueryNext = 0;
    _firstTerrainQueryTimer.stop();
}

// Must stay the same test as takeoffStraightUp in _legEnds(). If the two differed, an edit would
// move the leg's first altitude to another value than a rebuild gives it. A missing vehicle counts
// as climbing straight up.
bool MissionController::_climbsStraightUp(const FlightPathSegment* segment) const
{
    return segment->segmentType() == FlightPathSegment::SegmentTypeTakeoff && classOf(_controllerVehicle) != pathClassFixedWing;
}

MissionController::LegEnds MissionController::_legEnds(const VisualItemPair& pair, const QGeoCoordinate& fromExit,
                                                      const QGeoCoordinate& toCoordinate) const
{
    VisualMissionItem* from = pair.first;
    VisualMissionItem* to   = pair.second;
    LegEnds ends;
    // The item at the far end decides the kind of leg, and _takeOrCreateSegment() will not reuse a
    // leg of another kind.
    if (to->isTakeoffItem()) {
        ends.type = FlightPathSegment::SegmentTypeTakeoff;
    } else if (to->isLandCommand()) {
        ends.type = FlightPathSegment::SegmentTypeLand;
    }
    const bool takeoffStraightUp = to->isTakeoffItem() && classOf(_controllerVehicle) != pathClassFixedWing;
    ends.coordinate1 = fromExit;
    ends.coordinate2 = toCoordinate;
    ends.altitude2   = to->amslEntryAlt();
    // Lifts just the altitude; the start coordinate stays at the first item's exit. With an exit
    // at 100 m and a takeoff item at 150 m, the leg runs level at 150 m, while for a fixed wing it
    // climbs from 100 m to 150 m.
    ends.altitude1   = takeoffStraightUp ? ends.altitude2 : from->amslExitAlt();
    return ends;
}

FlightPathSegment* MissionController::_takeOrCreateSegment(const VisualItemPair& pair, PathBuild& build,
                                                           const QGeoCoordinate& fromExit, const QGeoCoordinate& toCoordinate)
{
    const LegEnds ends = _legEnds(pair, fromExit, toCoordinate);
    // Taking the leg out of the stock marks it as used: whatever is still in reusable when the
    // path is finished gets deleted.
    FlightPathSegment* segment = build.reusable.take(pair);
    if (segment && segment->segmentType() != ends.type) {
        // An item at the address of a removed one, or a command changed: a leg of another kind.
        build.discarded.append(segment);
        segment = nullptr;
    }
    // All four ends are set again because the pair is the same two items but not necessarily in
    // the same places. The leg object itself survives, so it need not ask its first terrain query
    // again.
    if (segment) {
        // A kept leg heard its items' changes, unless an end was replaced.
        segment->setCoordinate1(ends.coordinate1);
        segment->setCoordinate2(ends.coordinate2);
        segment->setCoord1AMSLAlt(ends.altitude1);
        segment->setCoord2AMSLAlt(ends.altitude2);
    } else {
        // The leg is created without sending its terrain query. _askFirstTerrainQueries() releases
        // it later, which keeps a large plan from sending thousands at once. Legs of the fly view
        // have no terrain queries at all.
        segment = new FlightPathSegment(ends.type, ends.coordinate1, ends.altitude1, ends.coordinate2, ends.altitude2,
                                        !_flyView /* queryTerrainData */, this, FlightPathSegment::FirstTerrainQuery::WhenAsked);
        segment->setProfileObserver([this]() { _legProfileChanged(); });
    }
    build.table[pair] = segment;
    // Both items get a reference to the leg, so a change of either one can find it. After a return
    // to launch the home item has an arriving leg as well as a leaving one, and moving home then
    // moves both.
    build.legs[pair.first].out = segment;
    build.legs[pair.second].in = segment;
    return segment;
}

// Called with an item that has changed, it moves the ends of that item's legs in place, so that a
// simple move needs no new path.
void MissionController::_followLegEnds(VisualMissionItem* item)
{
    bool altitudeChanged = _setLegEndsOf(_legsOfItem, item);
    if (_pathBuild) {
        // A reused leg is in both tables and is set twice. The second pass sees no difference any
        // more, so the result of the first has to be kept. The |= also makes sure the second call
        // is always made.
        altitudeChanged |= _setLegEndsOf(_pathBuild->legs, item);
    }
    // Statistics are asked for here on a change of altitude only. If a path is being made, that
    // request returns early and the finished path asks again.
    if (altitudeChanged) {
        emit _recalcMissionFlightStatusSignal();
    }
}

bool MissionController::_setLegEndsOf(const QHash<VisualMissionItem*, ItemLegs>& legs, VisualMissionItem* item)
{
    // Only the item's own ends are read: the item at the other end of a leg
    // may be gone, its leg waiting for the path being made.
    const auto found = legs.constFind(item);
    // An item without legs, such as one with no position, has nothing to update.
    if (found == legs.constEnd()) {
        return false;
    }
    bool altitudeChanged = false;
    if (FlightPathSegment* in = found->in) {
        const double altitude1 = in->coord1AMSLAlt();
        const double altitude2 = in->coord2AMSLAlt();
        in->setCoordinate2(item->coordinate());
        in->setCoord2AMSLAlt(item->amslEntryAlt());
        // On a straight climb both altitudes belong to the arriving item, so the start has to
        // follow it too. Otherwise the leg would slope after the takeoff altitude was edited.
        if (_climbsStraightUp(in)) {
            in->setCoord1AMSLAlt(item->amslEntryAlt());
        }
        // Compares what the leg held before with what it holds now, so setting the same altitude
        // again does not trigger a new run of the statistics.
        altitudeChanged |= !fuzzyCompare(altitude1, in->coord1AMSLAlt()) || !fuzzyCompare(altitude2, in->coord2AMSLAlt());
    }
    if (FlightPathSegment* out = found->out) {
        out->setCoordinate1(item->exitCoordinate());
        // The start altitude of a straight climb is owned by the takeoff item at the other end.
        // Writing this item's exit altitude would undo the lift made in _legEnds().
        if (!_climbsStraightUp(out)) {
            const double altitude1 = out->coord1AMSLAlt();
            out->setCoord1AMSLAlt(item->amslExitAlt());
            altitudeChanged |= !fuzzyCompare(altitude1, out->coord1AMSLAlt());
        }
    }
    return altitudeChanged;
}

void MissionController::_recalcFlightPathSegments()
{
    // Has to be cleared before the first slice runs at the end of this method:
    // _buildFlightPathSlice() returns without work while a request is pending.
    _flightPathRecalcPending = false;

    if (!_visualItems || _visualItems->count() == 0) {
        _cancelFlightPathBuild();
        _flightPathRecalcCount++;
        _lastFlightPathRecalcNsecs = 0;
        return;
    }

    auto* build = new PathBuild;
    // Copies the table but shares the legs. The table of the shown path stays whole while the
    // build takes legs out of its own copy.
    build->reusable = _flightPathSegmentHashTable;
    if (PathBuild* replaced = _pathBuild) {
        // Started again: what the replaced build made may be reused.
        _pathBuildTimer.stop();
        for (auto it = replaced->table.constBegin(); it != replaced->table.constEnd(); ++it) {
            // Of two legs for one pair, the newer one (of the item's kind now) is kept.
            FlightPathSegment*& slot = build->reusable[it.key()];
            if (slot && slot != it.value()) {
                build->discarded.append(slot);
            }
            slot = it.value();
        }
        build->discarded.append(replaced->discarded);
        delete replaced;
        _pathBuild = nullptr;
    }
    build->lastItem          = _visualItems->value<VisualMissionItem*>(0);
    build->lastExit          = build->lastItem->exitCoordinate();
    build->homePositionValid = _settingsItem && _settingsItem->coordinate().isValid();
    // Rovers and boats have no takeoff item to link the path to home, so their first leg starts
    // there whenever home is valid.
    build->linkStartToHome   = classOf(_controllerVehicle) == pathClassRoverBoat;
    build->startedLegs.reserve(_visualItems->count());
    // One place more than there are items, for the home position that may be put in front.
    build->waypointPath.reserve(_visualItems->count() + 1);
    _pathBuild = build;
    qCDebug(MissionControllerLog) << "_recalcFlightPathSegments homePositionValid" << build->homePositionValid;
    // The first slice runs at once, so a small plan is finished within this call and never waits
    // for the timer.
    _buildFlightPathSlice();
}

// Adds one item and returns false when the walk has to stop, which happens at a return to launch.
// Items that add nothing to the path still return true, so the walk goes on past them.
bool MissionController::_addItemToPath(PathBuild& build, int i)
{
    auto* item        = _visualItems->value<VisualMissionItem*>(i);
    auto* simpleItem  = qobject_cast<SimpleMissionItem*>(item);
    auto* complexItem = qobject_cast<ComplexMissionItem*>(item);

    if (simpleItem) {
        // The region state is updated before the items without a flown position are filtered out
        // below, since a command that starts or ends a region may be among them. Legs made while
        // it is active get the special look.
        if (build.roiActive) {
            if (pathEndsRoi(simpleItem)) {
                build.roiActive = false;
            }
        } else if (pathStartsRoi(simpleItem)) {
            build.roiActive = true;
        }
        const int command = simpleItem->command();
        if (command == pathCmdNavTakeoff || command == pathCmdNavVtolTakeoff) {
            // The last takeoff met decides: a plain takeoff after a VTOL takeoff sets this back to
            // false.
            build.containsVTOLTakeoff = command == pathCmdNavVtolTakeoff;
            // A takeoff links to home only while no item with a position has come before it. Home,
            // a speed change and then a takeoff still gives a leg from home.
            if (build.firstCoordinateNotFound) {
                build.linkStartToHome = true;
            }
        }
        if (command == pathCmdReturnToLaunch) {
            build.foundRTL = true;
            return false;
        }
    }

    // An item with no position, or with one the vehicle does not fly to, leaves lastItem alone.
    // The next leg then joins the items on either side of it.
    if (!item->specifiesCoordinate() || item->isStandaloneCoordinate()) {
        return true;
    }
    if (complexItem && complexItem->isIncomplete()) {
        // A pattern that is not built yet interrupts the path.
        build.previousItemIncomplete = true;
        return true;
    }
    // The first complete item after the gap becomes a new starting point and gets no leg. With
    // items A, an unfinished pattern, C and D, there is a leg from C to D but none from A to C.
    if (build.previousItemIncomplete) {
        build.previousItemIncomplete  = false;
        build.firstCoordinateNotFound = false;
        build.lastItem = item;
        build.lastExit = item->exitCoordinate();
        return true;
    }

    const QGeoCoordinate coordinate = item->coordinate();
    // Any leg not starting at the home item is made. The one from home needs both a valid home
    // position and a reason to link to it.
    if (build.lastItem != _settingsItem || (build.homePositionValid && build.linkStartToHome)) {
        const bool addDirectionArrow = i > 1;
        // The pair is remembered even when the fly view skips the leg below, because
        // _finishFlightPath() needs it for the last arrow.
        build.lastPair = VisualItemPair(build.lastItem, item);
        build.haveLastPair = true;
        if (!_flyView || addDirectionArrow) {
            FlightPathSegment* segment = _takeOrCreateSegment(build.lastPair, build, build.lastExit, coordinate);
            build.segments.append(segment);
            segment->setSpecialVisual(build.roiActive);
            if (addDirectionArrow) {
                build.arrows.append(segment);
            }
            // The items are not told yet: until the path is whole they go on pointing to the legs
            // that are still shown.
            build.startedLegs.append({ build.lastItem, segment });
        }
    }
    build.waypointPath.append(QVariant::fromValue(coordinate));
    build.firstCoordinateNotFound = false;
    build.lastItem = item;
    // A simple item is left where it was entered, so its one coordinate serves for both. A pattern
    // can end far from its start.
    build.lastExit = item->isSimpleItem() ? coordinate : item->exitCoordinate();
    return true;
}

void MissionController::_buildFlightPathSlice()
{
    PathBuild* build = _pathBuild;
    // A request queued since the last slice starts the path again.
    if (!build || _flightPathRecalcPending) {
        return;
    }
    QElapsedTimer slice;
    slice.start();
    const int count = _visualItems->count();
    // The time is checked after an item and not before, so each slice handles at least one item
    // and the build moves on even if the slice length is 0.
    while (build->next < count) {
        if (!_addItemToPath(*build, build->next++)) {
            // A return to launch ends the walk. Moving next to the end makes the test below see
            // the path as complete.
            build->next = count;
            break;
        }
        if (slice.elapsed() >= _flightPathSliceMsecs) {
            break;
        }
    }
    if (build->next < count) {
        build->busyNsecs += slice.nsecsElapsed();
        // Leaves the rest to the next tick. _pathBuild stays set, which holds the statistics back
        // and lets edits reach the unfinished legs.
        _pathBuildTimer.start();
        return;
    }
    _finishFlightPath(*build);
    build->busyNsecs += slice.nsecsElapsed();
    _lastFlightPathRecalcNsecs = build->busyNsecs;
    // Cleared before the signals below go out: while it is set, _recalcMissionFlightStatus()
    // returns without computing anything.
    _pathBuild = nullptr;
    delete build;
    _flightPathRecalcCount++;

    emit _recalcMissionFlightStatusSignal();
    emit waypointPathChanged();
    emit recalcTerrainProfile();
    if (firstTerrainQueriesWaiting() > 0) {
        _firstTerrainQueryTimer.start(0);
    }
}

// Completes the walk and swaps the new path in. Everything shown is replaced in one call with no
// return to the event loop, so no view can draw half of the old path and half of the new one.
void MissionController::_finishFlightPath(PathBuild& build)
{
    if (build.linkStartToHome && build.homePositionValid) {
        build.waypointPath.prepend(QVariant::fromValue(_settingsItem->coordinate()));
    }

    if (build.foundRTL && build.homePositionValid) {
        // The leg back home after a return to launch.
        build.lastPair = VisualItemPair(build.lastItem, _settingsItem);
        build.haveLastPair = true;
        // The plan view draws this leg but does not add home to the end of its polyline; the fly
        // view has home there as well.
        if (_flyView) {
            build.waypointPath.append(QVariant::fromValue(_settingsItem->coordinate()));
        }
        FlightPathSegment* segment = _takeOrCreateSegment(build.lastPair, build, build.lastExit, _settingsItem->coordinate());
        build.segments.append(segment);
        segment->setSpecialVisual(build.roiActive);
        build.startedLegs.append({ build.lastItem, segment });
    }

    if (build.haveLastPair) {
        // The last leg carries a second arrow; in the fly view it may be one
        // that is not drawn, made here with the ends as they are.
        FlightPathSegment* segment = build.table.value(build.lastPair, nullptr);
        // The pair may have been skipped in the walk, as the fly view does with the first leg. A
        // leg from the previous path is tried before a new one is made.
        if (!segment) {
            segment = build.reusable.take(build.lastPair);
        }
        if (!segment) {
            VisualMissionItem* from = build.lastPair.first;
            VisualMissionItem* to   = build.lastPair.second;
            const bool fromSimple = from->isSimpleItem();
            segment = new FlightPathSegment(FlightPathSegment::SegmentTypeGeneric,
                                            fromSimple ? from->coordinate() : from->exitCoordinate(),
                                            fromSimple ? from->amslEntryAlt() : from->amslExitAlt(),
                                            to->coordinate(), to->amslEntryAlt(),
                                            !_flyView /* queryTerrainData */, this);
        }
        // Entered in the table so that it is owned like the other legs: the next build can reuse
        // it, and _clearFlightPathSegments() finds it.
        build.table[build.lastPair] = segment;
        build.arrows.append(segment);
    }

    // Read by _resetMissionFlightStatus() to choose the starting VTOL mode, so it must be set
    // before the statistics are asked for.
    _missionContainsVTOLTakeoff = build.containsVTOLTakeoff;
    _waypointPath = build.waypointPath;
    // The lists and item pointers move to the new legs before the leftovers are deleted further
    // down, so nothing shown refers to a leg that is going away.
    _simpleFlightPathSegments.swapObjectList(build.segments);
    // The legs shown are asked their first terrain query in order (legs kept
    // from the path before have theirs already).
    _firstTerrainQueries    = _flyView ? QList<QObject*>() : build.segments;
    _firstTerrainQueryNext  = 0;
    _directionArrows.swapObjectList(build.arrows);
    _incompleteComplexItemLines.clearAndDeleteContents();
    // All items are cleared first because startedLegs names just those that start a leg. An item
    // that has become the last one would otherwise keep its old leg.
    for (int i = 0; i < _visualItems->count(); i++) {
        _visualItems->value<VisualMissionItem*>(i)->setSimpleFlightPathSegment(nullptr);
    }
    for (const auto& started : qAsConst(build.startedLegs)) {
        started.first->setSimpleFlightPathSegment(started.second);
    }
    _flightPathSegmentHashTable = build.table;
    _legsOfItem = build.legs;
    for (FlightPathSegment* segment : qAsConst(build.reusable)) {
        segment->deleteLater();
    }
    for (FlightPathSegment* segment : qAsConst(build.discarded)) {
        segment->deleteLater();
    }

    if (_waypointPath.isEmpty()) {
        // The map's polyline redraws as empty only from a path of two points.
        _waypointPath.append(QVariant::fromValue(QGeoCoordinate(0, 0)));
        _waypointPath.append(QVariant::fromValue(QGeoCoordinate(0, 0)));
    }
}

void MissionController::_legProfileChanged()
{
    // Legs change in bursts (a path's terrain answers): the profile is drawn
    // again once per pass of the event loop.
    if (_legProfileChangeQueued) {
        return;
    }
    _legProfileChangeQueued = true;
    // With this object as the context, Qt drops the queued call if the controller is destroyed
    // before it runs.
    QMetaObject::invokeMethod(this, [this]() {
        // Cleared before the signal, so a leg that changes while listeners react queues another
        // redraw instead of being lost.
        _legProfileChangeQueued = false;
        emit recalcTerrainProfile();
    }, Qt::QueuedConnection);
}

void MissionController::_askFirstTerrainQueries()
{
    // Each query is an object of its own until answered: a path of thousands
    // of legs asks a bounded number at a time, in short slices.
    QElapsedTimer slice;
    slice.start();
    // Stops when no legs are left, when enough queries are unanswered, or when the slice is used
    // up. The extra millisecond matters for a slice length of 0, where the time test would
    // otherwise never pass and no query would be asked.
    while (firstTerrainQueriesWaiting() > 0 && FlightPathTerrainQuery::liveCount() < maxFirstTerrainQueries
           && slice.elapsed() < _flightPathSliceMsecs + 1) {
        // The plain cast relies on the list being filled from the build's segments, which are all
        // legs. The index moves on before the query is sent, so no leg is taken twice.
        static_cast<FlightPathSegment*>(_firstTerrainQueries[_firstTerrainQueryNext++])->sendFirstTerrainQuery();
    }
    if (firstTerrainQueriesWaiting() == 0) {
        _firstTerrainQueries.clear();
        _firstTerrainQueryNext = 0;
        return;
    }
    // Bounded: wait for answers before asking more.
    _firstTerrainQueryTimer.start(FlightPathTerrainQuery::liveCount() < maxFirstTerrainQueries ? 0 : firstTerrainQueryWaitMsecs);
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
    emit minAMSLAltitudeChanged(_minAMSLAltitude);
    emit maxAMSLAltitudeChanged(_maxAMSLAltitude);
}

void MissionController::_recalcMissionFlightStatus()
{
    // A pending or unfinished flight-path run asks for this itself when it is done.
    if (_flightPathRecalcPending || _pathBuild || !_visualItems || _visualItems->count() == 0) {
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    _flightStatusRecalcCount++;

    // Item 0 is where the mission starts. From here on lastItem is the last item flown to, from
    // whose exit the next leg is measured.
    VisualMissionItem* lastItem = _visualItems->value<VisualMissionItem*>(0);
    const bool homePositionValid = _settingsItem && _settingsItem->coordinate().isValid();
    qCDebug(MissionControllerLog) << "_recalcMissionFlightStatus";

    lastItem->setAltDifference(0);
    lastItem->setAzimuth(0);
    lastItem->setDistance(0);
    lastItem->setDistanceFromStart(0);

    // NaN stands for "no altitude yet". fmin and fmax return the other operand when one is NaN, so
    // the first altitude found becomes both limits without a special case.
    _minAMSLAltitude = qQNaN();
    _maxAMSLAltitude = qQNaN();

    _resetMissionFlightStatus();
    MissionFlightStatus_t& status = _missionFlightStatus;

    const int  controllerClass      = classOf(_controllerVehicle);
    const bool vehicleIsMultiRotor  = controllerClass == pathClassMultiRotor;
    const bool vehicleIsVTOL        = controllerClass == pathClassVTOL;
    const bool showGimbalOnlyWhenSet = _planViewSettings && _planViewSettings->showGimbalOnlyWhenSet()->rawValue().toBool();
    // The mission-wide yaw and acceptance radius are written into the waypoints only when offline
    // or when the progress stands at 1. Otherwise this run leaves param2 and param4 as they are.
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
        // From this item on no legs or delays are counted, since the vehicle flies home. The loop
        // still goes on so that the later items have their old values cleared.
        if (simpleItem && simpleItem->command() == pathCmdReturnToLaunch) {
            foundRTL = true;
        }

        // Cleared for every item, since those that get no leg below would go on showing the
        // distances of an earlier run.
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
        // NaN means the item says nothing about the gimbal. Normally the last angle then carries
        // on: after an item with yaw 45, the next one also shows 45. With the setting on, NaN
        // replaces it and the next one shows no angle.
        if (!qIsNaN(specifiedGimbalYaw) || showGimbalOnlyWhenSet) {
            status.gimbalYaw = specifiedGimbalYaw;
        }
        const double specifiedGimbalPitch = item->specifiedGimbalPitch();
        if (!qIsNaN(specifiedGimbalPitch) || showGimbalOnlyWhenSet) {
            status.gimbalPitch = specifiedGimbalPitch;
        }

        if (i > 0 && !foundRTL) {
            // The item receives the status as it is on arrival, before its own delay, leg and
            // speed change are counted. A speed set by item 3 is first seen by item 4.
            item->setMissionFlightStatus(status);

            if (firstCoordinateItem && simpleItem && settingsItem && homePositionValid
                && (simpleItem->command() == pathCmdNavTakeoff || simpleItem->command() == pathCmdNavVtolTakeoff)) {
                linkStartToHome = true;
                // Vehicles that take off vertically need time for the climb, which the leg's
                // horizontal distance does not show. From 100 m to 150 m at 2.5 m/s adds 20 s,
                // always as hover time.
                if (vehicleIsMultiRotor || vehicleIsVTOL) {
                    const double climb = std::fabs(settingsItem->amslEntryAlt() - item->amslExitAlt());
                    const double climbTime = climb / appSettingValue(&AppSettings::offlineEditingAscentSpeed, 1);
                    status.totalTime += climbTime;
                    status.hoverTime += climbTime;
                    _updateBatteryEstimate(-1);
                }
            }

            // A delay at the item passes through the same sums as a leg of no length, so it is
            // charged to hover or cruise according to the current mode.
            _accumulateLeg(status.vtolMode == pathClassMultiRotor, 0, 0, item->additionalTimeDelay(), 0, -1);

            if (item->specifiesCoordinate()) {
                if (simpleItem) {
                    _minAMSLAltitude = std::fmin(_minAMSLAltitude, item->amslEntryAlt());
                    _maxAMSLAltitude = std::fmax(_maxAMSLAltitude, item->amslEntryAlt());
                } else if (complexItem) {
                    // A pattern can fly higher or lower than its entry, so it reports its own
                    // limits; a simple item has a single altitude to add.
                    _minAMSLAltitude = std::fmin(_minAMSLAltitude, complexItem->minAMSLAltitude());
                    _maxAMSLAltitude = std::fmax(_maxAMSLAltitude, complexItem->maxAMSLAltitude());
                }

                // The vendor's mission-wide yaw and acceptance radius go into the waypoints.
                if (settingsItem) {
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
                            // A yaw set on the waypoint itself wins over the mission-wide one. If
                            // the mission-wide yaw was touched and then switched off, param4
                            // receives NaN, which takes the earlier value out again.
                            if (!simpleItem->specifyYaw() && settingsItem->vehicleYawTouched()) {
                                simpleItem->missionItem().setParam4(status.settingsVehicleYaw);
                                if (!qIsNaN(status.settingsVehicleYaw)) {
                                    simpleItem->setMissionVehicleYaw(status.settingsVehicleYaw);
                                }
                            }
                            if (settingsItem->acceptanceTouched() && (command == pathCmdNavWaypoint || command == pathCmdNavTakeoff)) {
                                simpleItem->missionItem().setParam2(status.settingsAcceptance);
                            }
                        }
                    }
                }

                // A position that is not flown to has counted for the altitude range above, but it
                // gets no leg and does not become lastItem.
                if (!item->isStandaloneCoordinate()) {
                    if (simpleItem) {
                        const double specifiedVehicleYaw = simpleItem->specifiedVehicleYaw();
                        // Without a yaw of its own the item faces along the leg that reaches it:
                        // flying due east gives 90 degrees. The value stays in the status for the
                        // items after it.
                        if (qIsNaN(specifiedVehicleYaw) && lastItem != simpleItem) {
                            status.vehicleYaw = lastItem->exitCoordinate().azimuthTo(simpleItem->coordinate());
                        } else if (!qIsNaN(specifiedVehicleYaw)) {
                            status.vehicleYaw = specifiedVehicleYaw;
                        }
                        simpleItem->setMissionVehicleYaw(status.vehicleYaw);
                    }

                    // The stretch from home counts as a leg only after a linked takeoff. Without
                    // one, the distances start at the first item flown to.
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
                            // Measured in a straight line from home and not along the path: the
                            // farthest point matters here, however long the way to it.
                            status.maxTelemetryDistance = qMax(status.maxTelemetryDistance, settingsItem->exitCoordinate().distanceTo(item->coordinate()));
                        }
                        _accumulateLeg(status.vtolMode == pathClassMultiRotor, distance / status.hoverSpeed, distance / status.cruiseSpeed,
                                       0, distance, item->sequenceNumber());
                    }

                    if (complexItem) {
                        const double complexDistance = complexItem->complexDistance();
                        status.maxTelemetryDistance = qMax(status.maxTelemetryDistance, complexItem->greatestDistanceTo(complexItem->exitCoordinate()));
                        _accumulateLeg(status.vtolMode == pathClassMultiRotor, complexDistance / status.hoverSpeed, complexDistance / status.cruiseSpeed,
                                       0, complexDistance, item->sequenceNumber());
                        // Added after the item's distance from start was set, so that value is the
                        // distance to the pattern's entry. With 200 m to the entry and 1000 m
                        // inside, the pattern shows 200 and the next item starts from 1200.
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
            // The speed goes to the mode flown at that moment. A VTOL told 12 m/s while hovering
            // keeps its cruise speed for the time after the transition.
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

        // The mode changes after the item's own leg has been counted. The leg to a VTOL takeoff
        // therefore still counts as hovering and the next one as cruising.
        if (simpleItem && vehicleIsVTOL) {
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
    lastItem->setMissionVehicleYaw(status.vehicleYaw);

    // The leg back home after a return to launch.
    if (foundRTL && lastItem != _settingsItem && homePositionValid) {
        const double distance      = _settingsItem->exitCoordinate().distanceTo(lastItem->coordinate());
        const double altDifference = lastItem->amslEntryAlt() - _settingsItem->amslExitAlt();
        // The descent at home is passed as extra time, since it adds no distance. Coming down 60 m
        // at 1.5 m/s adds 40 s.
        const double landTime      = std::fabs(altDifference) / appSettingValue(&AppSettings::offlineEditingDescentSpeed, 1);
        _accumulateLeg(status.vtolMode == pathClassMultiRotor, distance / status.hoverSpeed, distance / status.cruiseSpeed,
                       landTime, distance, -1);
    }

    // With battery data present, -1 is turned into 0 to report that no change point was found.
    // Without battery data it is left as it was.
    if (status.mAhBattery != 0 && status.batteryChangePoint == -1) {
        status.batteryChangePoint = 0;
    }

    // When the mission starts from home, the ground there is part of the altitude profile, so the
    // range must include it for the percentages below to fit.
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
        // With a single altitude the range is 0 and the divisions below would be by zero, so such
        // a mission shows all its items at 0 and gives no terrain mark.
        if (altitudeRange == 0.0) {
            item->setAltPercent(0);
            item->setTerrainPercent(qQNaN());
            item->setTerrainCollision(false);
        } else {
            // With limits of 100 m and 200 m, an item at 150 m gives 0.5 and terrain at 120 m
            // gives 0.2. Terrain can fall outside 0 to 1, since it takes no part in the range.
            item->setAltPercent((amslAltitude - _minAMSLAltitude) / altitudeRange);
            const double terrainAltitude = item->terrainAltitude();
            // An unknown terrain height is not reported as a collision; both values are set again
            // once a later run finds the height.
            if (qIsNaN(terrainAltitude)) {
                item->setTerrainPercent(qQNaN());
                item->setTerrainCollision(false);
            } else {
                item->setTerrainPercent((terrainAltitude - _minAMSLAltitude) / altitudeRange);
                item->setTerrainCollision(amslAltitude < terrainAltitude);
            }
        }
    }

    _updateTimer.start(updateTimerMsecs);
    emit recalcTerrainProfile();
    _lastFlightStatusRecalcNsecs = elapsed.nsecsElapsed();
}
