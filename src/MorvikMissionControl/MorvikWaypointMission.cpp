/*
 * Holds an editable waypoint route with its shared settings and turns it into the MAVLink mission
 * items a vehicle flies. Setters store a value, signal it, copy shared ones into the waypoints
 * and, where heights or the return leg may change, call invalidateTerrainData(), whose timer leads
 * to elevationQuery(). Waypoints live in two lists matched by index, objects in _wayPoints and
 * coordinates in _wayPointsModel, so both must be extended together. For an upload, the builders
 * weigh the last terrain answer against the present route, may rebuild the flight path for the
 * moment, let _appendMissionItems() write the items and then put the stored path back.
 */
#include "MorvikWaypointMission.h"

#include "MissionItem.h"
#include "MorvikAltitudeFrames.h"
#include "MorvikMessages.h"
#include "PlanItemWindow.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "WaypointAction.h"
#include "WaypointItem.h"

#include <QMutexLocker>
#include <QSet>
#include <QSettings>
#include <QTime>
#include <QTimer>

#include <cmath>

namespace {

// Published MAVLink command and frame numbers the items use.
constexpr int kCmdNavWaypoint       = 16;
constexpr int kCmdNavReturnToLaunch = 20;
constexpr int kCmdNavLand           = 21;
constexpr int kCmdNavTakeoff        = 22;
constexpr int kCmdConditionDelay    = 112;
constexpr int kCmdConditionYaw      = 115;
constexpr int kCmdDoJump            = 177;
constexpr int kCmdDoChangeSpeed     = 178;
constexpr int kCmdDoSetServo        = 183;
constexpr int kCmdDoSetCamTriggDist = 206;
constexpr int kCmdImageStartCapture = 2000;
// MAVLink frames say what an item's altitude is measured from: 0 is mean sea level, 3 is home and
// 10 is the terrain below. Frame 2 marks commands without a position, such as speed changes and
// jumps.
constexpr int kFrameGlobal          = 0;
constexpr int kFrameMission         = 2;
constexpr int kFrameRelativeAlt     = 3;
constexpr int kFrameTerrainAlt      = 10;

// DO_CHANGE_SPEED speed types.
constexpr int kSpeedGround  = 1;
constexpr int kSpeedClimb   = 2;
constexpr int kSpeedDescent = 3;

// Turn distance as a share of the leg to the next waypoint, by turn mode.
constexpr double kTurnShareMode1 = 0.3;
constexpr double kTurnShareMode2 = 0.5;

// Where customReturnCoordEnable places the return point from the takeoff point.
constexpr double kCustomReturnDistance = 50;

// An invalid point gives 0, so a route whose takeoff is not set yet still has a finite distance
// and time, simply without that leg. Height differences do not count towards the result.
double groundDistance(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    if (!a.isValid() || !b.isValid()) {
        return 0;
    }
    return QGeoCoordinate(a.latitude(), a.longitude()).distanceTo(QGeoCoordinate(b.latitude(), b.longitude()));
}

} // namespace

MorvikWaypointMission::MorvikWaypointMission(const QString& name, QObject* parent)
    : MorvikMission(name, WayPointType, parent)
    , _wayPoints(new QmlObjectListModel(this))
    , _terrainCollisionLines(new QmlObjectListModel(this))
    , _terrainQueryTimer(new QTimer(this))
{
    // Single shot, so that a burst of edits, each of which restarts the timer in
    // invalidateTerrainData(), ends in one terrain query after the last of them.
    _terrainQueryTimer->setSingleShot(true);
    _terrainQueryTimer->setInterval(kTerrainQueryDelayMsecs);
    connect(_terrainQueryTimer, &QTimer::timeout, this, &MorvikWaypointMission::elevationQuery);
    // The first and last waypoints, and with them the route's frames, may be others now.
    connect(this, &MorvikWaypointMission::wayPointsModelChanged, this, &MorvikWaypointMission::altitudeFramesChanged);
}

MorvikWaypointMission::~MorvikWaypointMission()
{
    _abandonTerrainQuery();
    _clearFlightPathItems();
}

// The setters use this to drop writes that change nothing. NaN equals nothing here, itself
// included, so writing NaN goes through each time. Zero is matched exactly because qFuzzyCompare()
// works relative to the smaller value and would tell 0 from any tiny number. For other values it
// accepts about one part in 10^12: 100 and 100.00000000001 count as equal.
bool MorvikWaypointMission::fuzzyEqual(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) {
        return false;
    }
    if (a == 0 || b == 0) {
        return a == b;
    }
    return qFuzzyCompare(a, b);
}

QList<WaypointItem*> MorvikWaypointMission::waypointItems() const
{
    QList<WaypointItem*> items;
    for (int i = 0; i < _wayPoints->count(); i++) {
        items.append(_wayPoints->value<WaypointItem*>(i));
    }
    return items;
}

// An index outside the list gives null rather than an error. Callers lean on this for the last
// waypoint: in an empty route they ask for index -1 and test the result.
WaypointItem* MorvikWaypointMission::waypointAt(int index) const
{
    return index >= 0 && index < _wayPoints->count() ? _wayPoints->value<WaypointItem*>(index) : nullptr;
}

// ---------------------------------------------------------------------------
// Common steps

void MorvikWaypointMission::setNotSaved()
{
    _setNotSaved();
}

void MorvikWaypointMission::invalidateTerrainData()
{
    // buildMissionItems() reads this flag to tell that the stored flight path may belong to an
    // earlier state of the route.
    _routeChangedSinceQuery = true;
    // Starting a running timer begins its wait anew, so the query is put off until the edits
    // pause.
    _terrainQueryTimer->start();
    // While this is false, buildMissionItems() refuses a terrain-following route, whose waypoint
    // heights would still come from the answer before the edit.
    _isTerrainPathDataReady = false;
    emit isTerrainPathDataReadyChanged();
    _clearCollisionLines();
}

void MorvikWaypointMission::_clearCollisionLines()
{
    _terrainCollisionLines->beginReset();
    const int count = _terrainCollisionLines->count();
    // The legs are gathered before clear(), since afterwards the model no longer leads to them.
    // They go through deleteLater() only once the reset has ended, so views can let go of them
    // before they are destroyed.
    QList<QObject*> legs;
    for (int i = 0; i < count; i++) {
        legs.append(_terrainCollisionLines->get(i));
    }
    _terrainCollisionLines->clear();
    _terrainCollisionLines->endReset();
    for (QObject* leg : legs) {
        leg->deleteLater();
    }
}

// ---------------------------------------------------------------------------
// Property writes

void MorvikWaypointMission::setSelectedWayPointIndex(int index)
{
    // A negative, unchanged or too large index is ignored, which also means that waypointAt()
    // below is asked for an index inside the list.
    if (index < 0 || index == _selectedWayPointIndex || index >= _wayPoints->count()) {
        return;
    }
    _selectedWayPointIndex = index;
    emit selectedWayPointIndexChanged();
    // The values did not change, but the waypoint they are shown for did. Signalling them again
    // makes bindings to the newly selected waypoint read them afresh.
    WaypointItem* item = waypointAt(index);
    emit item->flightSpeedChanged();
    emit item->turnRadiusChanged();
    emit item->vehicleYawChanged();
    emit item->coordinateChanged();
    emit item->delayTimeChanged();
    emit item->coordinateChanged();
}

// Unlike setSelectedWayPointIndex(), this takes any index, -1 or the present one included, and
// signals in each case. Code reading the selection therefore has to allow for an index that
// matches no waypoint.
void MorvikWaypointMission::forceSelectedWayPointIndex(int index)
{
    _selectedWayPointIndex = index;
    emit selectedWayPointIndexChanged();
}

void MorvikWaypointMission::setTurnMode(int mode)
{
    if (mode == _turnMode) {
        return;
    }
    _turnMode = mode;
    emit turnModeChanged();
    // _appendMissionItems() takes the turn mode from the waypoints, not from the mission, so a
    // mode kept only here would have no effect on the upload.
    for (WaypointItem* item : waypointItems()) {
        item->setTurnMode(mode);
    }
    setNotSaved();
}

void MorvikWaypointMission::setMissionLoop(int loop)
{
    if (loop != _missionLoop) {
        _missionLoop = loop;
        emit missionLoopChanged();
    }
}

// There is no test for an equal value: setting the same point again still marks the mission
// unsaved and restarts the terrain wait. The summary is refreshed because the leg to the first
// waypoint, and the return leg without a custom point, are measured from here.
void MorvikWaypointMission::setTakeoffCoordinate(const QGeoCoordinate& coordinate)
{
    _takeoffCoordinate = coordinate;
    emit takeoffCoordinateChanged();
    setNotSaved();
    invalidateTerrainData();
    updateFlightSummary();
    updateCenter();
}

void MorvikWaypointMission::setCustomReturnCoord(const QGeoCoordinate& coordinate)
{
    _customReturnCoord = coordinate;
    emit customReturnCoordChanged();
    setNotSaved();
    invalidateTerrainData();
    updateFlightSummary();
}

void MorvikWaypointMission::setMissionFinishAcion(int action)
{
    if (action == _missionFinishAcion) {
        return;
    }
    _missionFinishAcion = action;
    emit missionFinishAcionChanged();
    // Done before the terrain data is invalidated, so that the coming query and any upload find
    // the return altitude already in the frame of the route.
    if (action == ReturnToHome) {
        _returnInRouteFrame();
    }
    setNotSaved();
    invalidateTerrainData();
    updateFlightSummary();
}

// The summary is left alone, because its distances are taken over the ground and do not depend on
// the takeoff height.
void MorvikWaypointMission::setTakeoffAlt(double altitude)
{
    _takeoffCoordinate.setAltitude(altitude);
    emit takeoffCoordinateChanged();
    setNotSaved();
    invalidateTerrainData();
}

void MorvikWaypointMission::setFlightAlt(double altitude)
{
    _setFlightAlt(altitude, true);
}

void MorvikWaypointMission::setFlightAltKeepTakeoff(double altitude)
{
    _setFlightAlt(altitude, false);
}

// The flight altitude is given in flightAltFrame. The takeoff flies it above
// home, every waypoint in its own frame: where that is another, the height is
// converted (through home's altitude, or the terrain under the waypoint), and
// where that cannot be known it is left as it is, so that every height goes up
// as the page shows it.
void MorvikWaypointMission::_setFlightAlt(double altitude, bool withTakeoff)
{
    if (fuzzyEqual(altitude, _flightAlt)) {
        return;
    }
    // This is the frame the number was entered in: the first waypoint's when waypoints keep their
    // own frames, otherwise the one set by the follow switches.
    const int frame = flightAltFrame();
    _flightAlt = altitude;
    emit flightAltChanged();
    double takeoffAltitude = altitude;
    if (withTakeoff && _takeoffAltFor(altitude, takeoffAltitude)) {
        setTakeoffAlt(takeoffAltitude);
    }
    const QList<WaypointItem*> items = waypointItems();
    for (int i = 0; i < items.count(); i++) {
        WaypointItem* item = items[i];
        // Without per-waypoint frames the whole route shares one frame and the number is copied as
        // it is. With them, only a waypoint in another frame needs converting. A NaN result, as
        // when the ground height there is unknown, leaves that waypoint's height untouched.
        if (!_useItemFrame || item->frame() == frame) {
            item->setFlightAlt(altitude);
            continue;
        }
        const double converted =
            MorvikAltitudeFrames::convert(altitude, frame, item->frame(), _homeAltitude, _groundUnderWaypoint(i));
        if (!std::isnan(converted)) {
            item->setFlightAlt(converted);
        }
    }
    setNotSaved();
    invalidateTerrainData();
}

// Returns false when a real flight altitude cannot be expressed above home, and the caller then
// keeps the takeoff height it has. A flight altitude that is NaN itself returns true, so that
// clearing the altitude clears the takeoff height as well.
bool MorvikWaypointMission::_takeoffAltFor(double flightAltitude, double& takeoffAltitude) const
{
    const int frame = flightAltFrame();
    if (frame == MorvikAltitudeFrames::kAboveHome) {
        takeoffAltitude = flightAltitude;
        return true;
    }
    takeoffAltitude =
        MorvikAltitudeFrames::convertAtHome(flightAltitude, frame, MorvikAltitudeFrames::kAboveHome, _homeAltitude);
    return !std::isnan(takeoffAltitude) || std::isnan(flightAltitude);
}

double MorvikWaypointMission::_groundUnderWaypoint(int index) const
{
    // Leg index of the answer ends at waypoint index, point index + 1 of the
    // flight path it was asked for.
    const WaypointItem* item = waypointAt(index);
    // Three things must hold before the answer can be read: the waypoint exists, the answer has a
    // leg for it, and the path it was asked for has its end point. For waypoint 0 that is leg 0
    // and path point 1, since path point 0 is the takeoff.
    if (!item || index >= _terrainHeights.count() || index + 1 >= _flightPath.count()
        || _terrainHeights.at(index).heights.isEmpty()) {
        return qQNaN();
    }
    const QGeoCoordinate asked = _flightPath.at(index + 1);
    const QGeoCoordinate now = item->coord();
    // 1e-9 degrees of latitude is about 0.1 mm, so this absorbs rounding and nothing more. A
    // waypoint moved since the query gives NaN, because the stored height is that of the ground at
    // its old place.
    constexpr double kSamePlaceDegrees = 1e-9;
    if (std::fabs(asked.latitude() - now.latitude()) > kSamePlaceDegrees
        || std::fabs(asked.longitude() - now.longitude()) > kSamePlaceDegrees) {
        return qQNaN();
    }
    return _terrainHeights.at(index).heights.last();
}

// Makes the last waypoint's height comparable with the return altitude. Without per-waypoint
// frames, both are taken to be in the return's frame already. The ground height may be NaN when it
// is not known, and the result can then be NaN too, which callers must test for.
double MorvikWaypointMission::_lastWaypointAltInReturnFrame(double altitude, double ground) const
{
    const WaypointItem* last = waypointAt(_wayPoints->count() - 1);
    const int frame = _useItemFrame && last ? last->frame() : returnAltFrame();
    return MorvikAltitudeFrames::convert(altitude, frame, returnAltFrame(), _homeAltitude, ground);
}

// A route kept in the vehicle's frames that did not come back (it landed or
// hovered) has its return altitude above home, as a new route's. Its return
// flies in the route's frame, the last waypoint's, where the leg starts and
// whose height it is compared with: the height the page showed, converted at
// home, or the last waypoint's own where home's altitude is not known.
void MorvikWaypointMission::_returnInRouteFrame()
{
    const WaypointItem* last = waypointAt(_wayPoints->count() - 1);
    // Nothing is done for an empty route, for a route in one shared frame, or when the return
    // already uses the last waypoint's frame. An unknown frame is left out because heights cannot
    // be converted into it.
    if (!_useItemFrame || !last || last->frame() == returnAltFrame() || !MorvikAltitudeFrames::isKnown(last->frame())) {
        return;
    }
    double altitude = MorvikAltitudeFrames::convertAtHome(_returnAlt, returnAltFrame(), last->frame(), _homeAltitude);
    if (std::isnan(altitude)) {
        altitude = last->flightAlt();
    }
    setReturnFrame(last->frame());
    setReturnAlt(altitude);
}

// The first waypoint stands for the route when waypoints keep their own frames; an empty route
// counts as above home. Otherwise both follow modes mean a height over the terrain.
int MorvikWaypointMission::flightAltFrame() const
{
    if (_useItemFrame) {
        const WaypointItem* first = waypointAt(0);
        return first ? first->frame() : MorvikAltitudeFrames::kAboveHome;
    }
    return _followTerrain || _followRadar ? MorvikAltitudeFrames::kAboveTerrain : MorvikAltitudeFrames::kAboveHome;
}

// In a route with per-waypoint frames, one waypoint in another frame, or the return alone, is
// enough to make this false. An empty one is judged by the return's frame only.
bool MorvikWaypointMission::heightsAboveHome() const
{
    if (!_useItemFrame) {
        return !_followTerrain && !_followRadar;
    }
    if (returnAltFrame() != MorvikAltitudeFrames::kAboveHome) {
        return false;
    }
    for (int i = 0; i < _wayPoints->count(); i++) {
        if (waypointAt(i)->frame() != MorvikAltitudeFrames::kAboveHome) {
            return false;
        }
    }
    return true;
}

// Heights converted earlier with the old value are not worked out again; the new one serves later
// conversions.
void MorvikWaypointMission::setHomeAltitude(double altitude)
{
    _homeAltitude = altitude;
}

// Generates setters for values kept both in the mission and in each waypoint. A changed value
// overwrites what the waypoints had, individual settings included, and marks the mission unsaved.
// An equal value stops at once and leaves the waypoints alone, so a caller that must reach them
// regardless has to loop over them itself, as setYawEnable() does.
#define VNT_MISSION_COPIED_SETTER(Name, member, signal, itemSetter, summary) \
    void MorvikWaypointMission::Name(double value)                          \
    {                                                                       \
        if (fuzzyEqual(value, member)) {                                    \
            return;                                                         \
        }                                                                   \
        member = value;                                                     \
        emit signal();                                                      \
        for (WaypointItem* item : waypointItems()) {                        \
            item->itemSetter(value);                                        \
        }                                                                   \
        setNotSaved();                                                      \
        if (summary) {                                                      \
            updateFlightSummary();                                          \
        }                                                                   \
    }

// The flight speed asks for a new summary because updateFlightSummary() divides leg lengths by it.
VNT_MISSION_COPIED_SETTER(setVehicleYaw, _vehicleYaw, vehicleYawChanged, setVehicleYaw, false)
VNT_MISSION_COPIED_SETTER(setTurnRadius, _turnRadius, turnRadiusChanged, setTurnRadius, false)
VNT_MISSION_COPIED_SETTER(setFlightSpeed, _flightSpeed, flightSpeedChanged, setFlightSpeed, true)
VNT_MISSION_COPIED_SETTER(setClimbSpeed, _climbSpeed, climbSpeedChanged, setClimbSpeed, false)
VNT_MISSION_COPIED_SETTER(setDescentSpeed, _descentSpeed, descentSpeedChanged, setDescentSpeed, false)
VNT_MISSION_COPIED_SETTER(setDelayTime, _delayTime, delayTimeChanged, setDelayTime, false)

#undef VNT_MISSION_COPIED_SETTER

void MorvikWaypointMission::setEntrySpeed(double speed)
{
    // This speed is not copied to the waypoints. _appendMissionItems() uses it for the way to the
    // first waypoint, in place of that waypoint's own flight speed.
    if (!fuzzyEqual(speed, _entrySpeed)) {
        _entrySpeed = speed;
        emit entrySpeedChanged();
        setNotSaved();
    }
}

void MorvikWaypointMission::setFlightDistanceSum(double distance)
{
    if (distance != _flightDistanceSum) {
        _flightDistanceSum = distance;
        emit flightDistanceChanged();
    }
}

void MorvikWaypointMission::setReturnAlt(double altitude)
{
    if (fuzzyEqual(altitude, _returnAlt)) {
        return;
    }
    _returnAlt = altitude;
    emit returnAltChanged();
    invalidateTerrainData();
    // The custom return point carries the return altitude as its own, so the two have to move
    // together.
    if (_customReturnCoordEnable) {
        _customReturnCoord.setAltitude(_returnAlt);
        emit customReturnCoordChanged();
    }
}

void MorvikWaypointMission::setLandAlt(double altitude)
{
    if (!fuzzyEqual(altitude, _landAlt)) {
        _landAlt = altitude;
        emit landAltChanged();
        invalidateTerrainData();
    }
}

// Generates setters that store and signal a changed value and do no more: the mission is not
// marked unsaved and no terrain check is started. The comparison is exact, which suits the
// integers, flags and strings used with it.
#define VNT_MISSION_PLAIN_SETTER(Name, Type, member, signal) \
    void MorvikWaypointMission::Name(Type value)             \
    {                                                        \
        if (value != member) {                               \
            member = value;                                  \
            emit signal();                                   \
        }                                                    \
    }

VNT_MISSION_PLAIN_SETTER(setWaypointCount, int, _waypointCount, waypointCountChanged)
VNT_MISSION_PLAIN_SETTER(setMissionCount, int, _missionCount, missionCountChanged)
VNT_MISSION_PLAIN_SETTER(setTerrainDataQueryCount, int, _terrainDataQueryCount, terrainPathDataQueryCountChanged)
VNT_MISSION_PLAIN_SETTER(setTerrainDataRecieveCount, int, _terrainDataRecieveCount, terrainPathDataRecieveCountChanged)
VNT_MISSION_PLAIN_SETTER(setFlightTime, const QString&, _flightTime, flightTimeChanged)
VNT_MISSION_PLAIN_SETTER(setIsTerrainPathDataReady, bool, _isTerrainPathDataReady, isTerrainPathDataReadyChanged)
VNT_MISSION_PLAIN_SETTER(setUseMouseAddWaypoint, bool, _useMouseAddWaypoint, useMouseAddWaypointChanged)

#undef VNT_MISSION_PLAIN_SETTER

void MorvikWaypointMission::setUseItemFrame(bool use)
{
    if (use != _useItemFrame) {
        _useItemFrame = use;
        emit useItemFrameChanged();
        // The frame of the flight altitude depends on this switch, see flightAltFrame(), so
        // readers of the frames have to be told as well.
        emit altitudeFramesChanged();
    }
}

void MorvikWaypointMission::setReturnFrame(int frame)
{
    if (frame != _returnFrame) {
        _returnFrame = frame;
        emit altitudeFramesChanged();
    }
}

void MorvikWaypointMission::setReadBackNote(const QString& note)
{
    if (note != _readBackNote) {
        _readBackNote = note;
        emit readBackNoteChanged();
    }
}

void MorvikWaypointMission::setFollowTerrain(bool follow)
{
    if (follow == _followTerrain) {
        return;
    }
    _followTerrain = follow;
    // Following the terrain applies to the route as a whole, so frames kept by single waypoints
    // are given up. This has to happen before setFlightAlt() below, which would otherwise convert
    // the height for each waypoint instead of setting one number.
    setUseItemFrame(false);
    emit followTerrainChanged();
    emit altitudeFramesChanged();
    // Heights over the terrain make no sense as heights above home, so leaving the mode starts
    // again from a fixed altitude.
    if (!follow) {
        setFlightAlt(kAltitudeWithoutTerrain);
    }
    invalidateTerrainData();
}

void MorvikWaypointMission::setFollowRadar(bool follow)
{
    if (follow == _followRadar) {
        return;
    }
    _followRadar = follow;
    setUseItemFrame(false);
    emit followRadarChanged();
    emit altitudeFramesChanged();
    invalidateTerrainData();
}

void MorvikWaypointMission::setSpeedEnable(bool enable)
{
    if (enable == _speedEnable) {
        return;
    }
    _speedEnable = enable;
    emit flightSpeedChanged();
    emit speedEnableChanged();
    // Switching on replaces the speeds of all waypoints with the mission's. Switching off changes
    // none of them.
    if (enable) {
        for (WaypointItem* item : waypointItems()) {
            item->setFlightSpeed(_flightSpeed);
        }
    }
}

void MorvikWaypointMission::setYawEnable(bool enable)
{
    if (enable == _yawEnable) {
        return;
    }
    _yawEnable = enable;
    // NaN stands for "no yaw given" and travels unchanged into the mission items.
    const double yaw = enable ? 0 : qQNaN();
    setVehicleYaw(yaw);
    // setVehicleYaw() returns early if the mission's yaw is already 0, while single waypoints may
    // hold other values. This loop reaches them in that case too.
    for (WaypointItem* item : waypointItems()) {
        item->setVehicleYaw(yaw);
    }
    emit yawEnableChanged();
}

void MorvikWaypointMission::setTurnRadiusEnable(bool enable)
{
    if (enable == _turnRadiusEnable) {
        return;
    }
    _turnRadiusEnable = enable;
    const double radius = enable ? 10 : 0;
    setTurnRadius(radius);
    // Repeats the copy for the case where the mission already has this radius and setTurnRadius()
    // returned without touching the waypoints.
    for (WaypointItem* item : waypointItems()) {
        item->setTurnRadius(radius);
    }
    emit turnRadiusEnableChanged();
}

void MorvikWaypointMission::setCustomReturnCoordEnable(bool enable)
{
    _customReturnCoordEnable = enable;
    if (enable) {
        // Azimuth 0 is north, so the point starts 50 m north of the takeoff, at the return
        // altitude. Enabling again puts it back there, even if it had been moved.
        QGeoCoordinate point = _takeoffCoordinate.atDistanceAndAzimuth(kCustomReturnDistance, 0);
        point.setAltitude(_returnAlt);
        setCustomReturnCoord(point);
    }
    emit customReturnCoordEnaableChanged();
}

void MorvikWaypointMission::setLoopWaypointIndex(int index)
{
    if (index != _loopWaypointIndex) {
        _loopWaypointIndex = index;
        emit loopWaypointIndexChanged();
        setNotSaved();
    }
}

void MorvikWaypointMission::setJumpIndex(int index)
{
    if (index != _jumpIndex) {
        _jumpIndex = index;
        emit jumpIndexChanged();
        setNotSaved();
    }
}

// ---------------------------------------------------------------------------
// Summary and views

void MorvikWaypointMission::updateFlightSummary()
{
    // During a bulk load the work is only noted as pending, which spares a walk over the whole
    // route for each added waypoint.
    if (_bulkLoad) {
        _bulkLoadPending = true;
        return;
    }
    const QList<WaypointItem*> items = waypointItems();
    _waypointCount = items.count();
    emit waypointCountChanged();

    double distance = 0;
    double time = 0;
    const int n = items.count();
    for (int i = 0; i < n; i++) {
        if (i < n - 1) {
            const double d = groundDistance(items[i]->coord(), items[i + 1]->coord());
            // A leg is flown at the speed of the waypoint it leads to, matching the upload, where
            // the speed item comes before its waypoint. 100 m towards a waypoint with speed 10
            // adds 10 s. A speed of 0 makes the time infinite or NaN, which leaves the time text
            // empty below.
            time += d / items[i + 1]->flightSpeed();
            distance += d;
        } else if (_missionFinishAcion == ReturnToHome) {
            const double d = groundDistance(items[i]->coord(), _customReturnCoordEnable ? _customReturnCoord : _takeoffCoordinate);
            time += d / kTakeoffReturnSpeed;
            distance += d;
        }
        // Separate from the branches above, so that a route of one waypoint gets both its way out
        // and, if it returns home, its way back.
        if (i == 0) {
            const double d = groundDistance(items[0]->coord(), _takeoffCoordinate);
            time += d / kTakeoffReturnSpeed;
            distance += d;
        }
        time += items[i]->delayTime();
    }

    _flightDistanceSum = distance;
    emit flightDistanceChanged();
    setMissionDistance(distance);

    QString text;
    // Splits the seconds by hand: 3725 gives 1 hour with 125 left, then 2 minutes and 5 seconds,
    // shown as 01:02:05. QTime holds less than a day, so 24 hours or more give an empty text, as
    // does a time that is not finite.
    if (std::isfinite(time) && time >= 0) {
        const double hours = std::floor(time / 3600);
        time -= hours * 3600;
        const double minutes = std::floor(time / 60);
        const double seconds = std::floor(time - minutes * 60);
        const QTime clock{ int(hours), int(minutes), int(seconds) };
        if (hours < 24 && clock.isValid()) {
            text = clock.toString(QStringLiteral("hh:mm:ss"));
        }
    }
    _flightTime = text;
    emit flightTimeChanged();
}

QVariantList MorvikWaypointMission::mapWindowItems(const QGeoRectangle& area, int columns, int rows, const QVariantList& keepIndexes) const
{
    QSet<int> kept;
    for (const QVariant& index : keepIndexes) {
        kept.insert(index.toInt());
    }
    // Coordinates are read from one list and objects from the other at the same index. The smaller
    // count keeps the index valid in both if one is briefly longer.
    const QList<int> picked = PlanItemWindow::pick(
        qMin(_wayPointsModel.count(), _wayPoints->count()), [this](int i) { return _wayPointsModel.at(i).value<QGeoCoordinate>(); },
        [&kept](int i) { return kept.contains(i); }, area, columns, rows);
    QVariantList items;
    for (int index : picked) {
        QObject* item = _wayPoints->get(index);
        // The key is the object's address in hexadecimal. It stays the same for a waypoint while
        // it lives, even if its index shifts, so a view can recognise it between calls.
        items.append(QVariantMap { { QStringLiteral("key"), QString::number(quintptr(item), 16) },
                                   { QStringLiteral("item"), QVariant::fromValue(item) },
                                   { QStringLiteral("index"), index } });
    }
    return items;
}

QVariantList MorvikWaypointMission::mapWindowPath(double toleranceDegrees) const
{
    QVariantList path;
    path.reserve(_wayPointsModel.count() + 1);
    if (_takeoffCoordinate.isValid()) {
        path.append(QVariant::fromValue(_takeoffCoordinate));
    }
    // The list overload of append() adds the coordinates one by one; they do not end up as a
    // single nested list.
    path.append(_wayPointsModel);
    return PlanItemWindow::thinPath(path, toleranceDegrees);
}

void MorvikWaypointMission::refreshWaypointItems()
{
    for (WaypointItem* item : waypointItems()) {
        emit item->flightSpeedChanged();
        emit item->turnRadiusChanged();
        emit item->vehicleYawChanged();
        emit item->coordinateChanged();
        emit item->delayTimeChanged();
    }
}

void MorvikWaypointMission::appendWaypoints(const QList<QGeoCoordinate>& coordinates)
{
    {
        // Both lists grow under one lock and in the same order, so their indexes keep matching.
        // The block ends before the summary and centre are worked out, which then run without this
        // lock.
        QMutexLocker locker(&_mutex);
        QList<QObject*> items;
        for (const QGeoCoordinate& coordinate : coordinates) {
            items.append(new WaypointItem(coordinate, this));
            _wayPointsModel.append(QVariant::fromValue(coordinate));
        }
        _wayPoints->insert(_wayPoints->count(), items);
        emit wayPointsModelChanged();
    }
    updateFlightSummary();
    updateCenter();
}

// ---------------------------------------------------------------------------
// The default configuration

void MorvikWaypointMission::saveConfiguration()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kConfigurationGroup));
    settings.setValue(QStringLiteral("flightAlt"), _flightAlt);
    settings.setValue(QStringLiteral("flightSpeed"), _flightSpeed);
    settings.setValue(QStringLiteral("followTerrain"), _followTerrain);
    settings.setValue(QStringLiteral("followRadar"), _followRadar);
    settings.setValue(QStringLiteral("missionFinishAcion"), _missionFinishAcion);
    settings.setValue(QStringLiteral("turnRadius"), _turnRadius);
    settings.setValue(QStringLiteral("turnRadiusEnable"), _turnRadiusEnable);
    settings.setValue(QStringLiteral("yawEnable"), _yawEnable);
    // A missing yaw is written as the word "null", which readConfiguration() turns back into NaN.
    if (std::isnan(_vehicleYaw)) {
        settings.setValue(QStringLiteral("vehicleYaw"), QStringLiteral("null"));
    } else {
        settings.setValue(QStringLiteral("vehicleYaw"), _vehicleYaw);
    }
    settings.endGroup();
}

void MorvikWaypointMission::readConfiguration()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kConfigurationGroup));

    // The altitude and speed go through their setters, so waypoints already present receive them
    // too. Without stored values 100 and 10 are used.
    setFlightAlt(settings.contains(QStringLiteral("flightAlt")) ? settings.value(QStringLiteral("flightAlt")).toDouble() : 100);
    setFlightSpeed(settings.contains(QStringLiteral("flightSpeed")) ? settings.value(QStringLiteral("flightSpeed")).toDouble() : 10);
    if (settings.contains(QStringLiteral("followTerrain"))) {
        // Written directly rather than through setFollowTerrain(), which on switching off would
        // replace the altitude just read with its fixed one. It must be read before followRadar,
        // whose check compares against it.
        _followTerrain = settings.value(QStringLiteral("followTerrain")).toBool();
        emit followTerrainChanged();
    }
    if (settings.contains(QStringLiteral("followRadar"))) {
        // Both are never read as true.
        const bool radar = settings.value(QStringLiteral("followRadar")).toBool();
        // If both are stored as true, terrain following wins and the radar flag keeps the value it
        // had.
        if (radar != _followTerrain) {
            _followRadar = radar;
        }
        emit followRadarChanged();
    }
    if (settings.contains(QStringLiteral("missionFinishAcion"))) {
        const int action = settings.value(QStringLiteral("missionFinishAcion")).toInt();
        // A stored number outside the range of finish actions is dropped and the present action
        // stays.
        if (action >= ReturnToHome && action <= LandNow) {
            _missionFinishAcion = action;
        }
        emit missionFinishAcionChanged();
    }
    if (settings.contains(QStringLiteral("turnRadiusEnable"))) {
        // The switch comes first because it sets the radius to 10 or 0; the stored radius then
        // replaces that. In the other order the stored value would be lost.
        setTurnRadiusEnable(settings.value(QStringLiteral("turnRadiusEnable")).toBool());
    }
    if (settings.contains(QStringLiteral("turnRadius"))) {
        setTurnRadius(settings.value(QStringLiteral("turnRadius")).toDouble());
    } else {
        setTurnRadiusEnable(false);
        setTurnRadius(0);
    }
    if (settings.contains(QStringLiteral("yawEnable"))) {
        setYawEnable(settings.value(QStringLiteral("yawEnable")).toBool());
    }
    if (settings.contains(QStringLiteral("vehicleYaw"))) {
        // The stored yaw is applied after the switch and has the last word: a number turns yaw on,
        // while "null", either spelling of NaN or an empty text turns it off.
        const QString text = settings.value(QStringLiteral("vehicleYaw")).toString();
        if (text == QLatin1String("NaN") || text == QLatin1String("nan") || text == QLatin1String("null") || text.isEmpty()) {
            _vehicleYaw = qQNaN();
            setYawEnable(false);
        } else {
            _vehicleYaw = text.toDouble();
            _yawEnable = true;
        }
    } else {
        setYawEnable(false);
    }
    if (settings.contains(QStringLiteral("customReturnCoordEnable"))) {
        setCustomReturnCoordEnable(settings.value(QStringLiteral("customReturnCoordEnable")).toBool());
    }
    settings.endGroup();
}

// ---------------------------------------------------------------------------
// The mission's file

void MorvikWaypointMission::createMissionFile()
{
    _createMissionFile(true);
}

void MorvikWaypointMission::createMissionFileFromVehicle()
{
    _createMissionFile(false);
}

void MorvikWaypointMission::_createMissionFile(bool withDefaults)
{
    requestAddress(_takeoffCoordinate);
    updateDate();
    // A route read from a vehicle skips the stored defaults, which would otherwise overwrite the
    // altitude, speed and finish action it came with.
    if (withDefaults) {
        readConfiguration();
    }
    updateFlightSummary();
    // Last: the file is written with the finished mission (a route read back
    // from a vehicle gets no other write until it is edited).
    _createUniqueMissionFile();
}

// ---------------------------------------------------------------------------
// The vehicle mission items

void MorvikWaypointMission::buildMissionItems(QList<MissionItem*>& items)
{
    QMutexLocker locker(&_mutex);

    // Terrain-following altitudes come from the terrain answer of the route
    // as it is now: without one, or while an edit waits for its new answer
    // (the waypoints still carry the previous answer's altitudes), nothing
    // is flown.
    if (_followTerrain && (_terrainHeights.isEmpty() || !_isTerrainPathDataReady)) {
        MorvikMessages::showIndicator(kTerrainNotReadyMsecs,
                                      tr("Follow terrain is enable, but terrain data is not ready, mission upload failed!"));
        return;
    }
    // An edit uploaded before its terrain check ran (the check waits 1 s
    // after the last edit; appended waypoints start none), or a route never
    // checked yet: the stored flight path is the previous route's, and a
    // finish changed to "Return to home", a moved takeoff or return point,
    // or a new last waypoint would go up with the old return leg or none.
    // Such an upload flies the route as it stands, its return point made as
    // without a terrain answer; the stored path stays for the pending check,
    // whose answer belongs to it.
    const QList<QGeoCoordinate> storedPath = _flightPath;
    const bool storedReturnLeg = _returnLeg;
    // Overwrites _flightPath and _returnLeg with those of the present route. The copies taken
    // above serve both for the comparison and for putting them back after the items are written.
    _buildFlightPath();
    const bool pathStale = _routeChangedSinceQuery || _flightPath != storedPath || _returnLeg != storedReturnLeg;
    const bool withoutTerrain = _terrainHeights.isEmpty() || pathStale;
    if (_terrainHeights.isEmpty()) {
        _clearCollisionLines();
    }
    // With a return leg the path ends at the return destination and the last waypoint is the point
    // before it, hence at least two points.
    if (withoutTerrain && _returnLeg && _flightPath.count() >= 2) {
        double returnAlt = _returnAlt;
        _returnPoint = _returnPointWithoutTerrain(returnAlt);
        // Brings the stored return altitude in line with the one being uploaded. If it changes,
        // setReturnAlt() also starts a new terrain check.
        setReturnAlt(returnAlt);
    }
    _appendMissionItems(items);
    _flightPath = storedPath;
    _returnLeg = storedReturnLeg;
}

// The return begins above the last waypoint, at the higher of its height and the return altitude.
// With a return altitude of 50 and a last waypoint at 80 the result is 80; with 120 it is 120. A
// return altitude that is NaN gives way to the waypoint's height. The path must hold at least two
// points, which callers check.
QGeoCoordinate MorvikWaypointMission::_returnPointWithoutTerrain(double& returnAlt) const
{
    QGeoCoordinate point = _flightPath.at(_flightPath.count() - 2);
    // The last waypoint's height in the return's frame: a route kept in the
    // vehicle's frames may fly it in another. One that cannot be converted
    // leaves the return at the height the page shows.
    const double last = _lastWaypointAltInReturnFrame(point.altitude(), qQNaN());
    returnAlt = std::isnan(last) || _returnAlt > last ? _returnAlt : last;
    point.setAltitude(returnAlt);
    return point;
}

// Builds the items without lasting effect on the mission: the path, the return flag and the return
// point are all put back, and the return altitude is worked out in a local copy instead of being
// set. With a terrain answer present, the stored path and return point are used as they are. A
// terrain-following route without an answer adds nothing and shows no message.
void MorvikWaypointMission::buildUnchangedUploadItems(QList<MissionItem*>& items)
{
    QMutexLocker locker(&_mutex);
    if (_followTerrain && _terrainHeights.isEmpty()) {
        return;
    }
    const QList<QGeoCoordinate> flightPath = _flightPath;
    const bool returnLeg = _returnLeg;
    const QGeoCoordinate returnPoint = _returnPoint;
    if (_terrainHeights.isEmpty()) {
        // The flight path of the route as it stands, and its return point
        // as buildMissionItems makes it without a terrain answer (its return
        // altitude left as it is).
        _buildFlightPath();
        if (_returnLeg && _flightPath.count() >= 2) {
            double returnAlt = _returnAlt;
            _returnPoint = _returnPointWithoutTerrain(returnAlt);
        }
    }
    _appendMissionItems(items);
    _flightPath = flightPath;
    _returnLeg = returnLeg;
    _returnPoint = returnPoint;
}

void MorvikWaypointMission::_appendMissionItems(QList<MissionItem*>& items)
{
    // Both builders already hold this mutex when they call, so it has to be one that the same
    // thread can lock again.
    QMutexLocker locker(&_mutex);

    const QList<WaypointItem*> waypoints = waypointItems();
    // Without waypoints nothing is added, not even the takeoff, so the list stays as the caller
    // passed it.
    if (waypoints.isEmpty()) {
        return;
    }

    int seq = 0;
    // Numbers the items from 0 in the order they are added, so inserting one shifts the sequence
    // numbers of all that follow, which jump items refer to. The objects are neither kept nor
    // deleted here; that falls to whoever holds the list.
    auto add = [&items, &seq](int command, int frame, double p1, double p2, double p3, double p4, double p5, double p6, double p7) {
        items.append(new MissionItem(seq++, command, frame, p1, p2, p3, p4, p5, p6, p7, true, false, nullptr));
    };
    // The first parameter picks which speed is meant and the second gives it. The -1 is the
    // throttle, where MAVLink takes it as "no change".
    auto speed = [&add](int type, double value) { add(kCmdDoChangeSpeed, kFrameMission, type, value, -1, 0, 0, 0, 0); };

    WaypointItem* first = waypoints.first();
    speed(kSpeedGround, _entrySpeed);
    speed(kSpeedClimb, first->climbSpeed());
    speed(kSpeedDescent, first->descentSpeed());
    add(kCmdNavTakeoff, kFrameRelativeAlt, _flightAlt, _turnRadius, _flightSpeed, _vehicleYaw, _takeoffCoordinate.latitude(),
        _takeoffCoordinate.longitude(), _takeoffCoordinate.altitude());
    speed(kSpeedGround, _entrySpeed);

    // The shared frame for routes without per-waypoint frames. Radar following sends heights over
    // the terrain, while terrain following sends heights above sea level. The radar switch is
    // tested first and wins if both are set.
    int waypointFrame = kFrameRelativeAlt;
    if (_followRadar) {
        waypointFrame = kFrameTerrainAlt;
    } else if (_followTerrain) {
        waypointFrame = kFrameGlobal;
    }

    for (int i = 0; i < waypoints.count(); i++) {
        WaypointItem* waypoint = waypoints[i];
        // Speed items come before the waypoint because they have to be in force on the way to it.
        // The first leg uses the entry speed.
        speed(kSpeedGround, i == 0 ? _entrySpeed : waypoint->flightSpeed());
        speed(kSpeedClimb, waypoint->climbSpeed());
        speed(kSpeedDescent, waypoint->descentSpeed());

        // Sent as the waypoint's acceptance radius. For a next leg of 200 m, mode 1 gives 60 m and
        // mode 2 gives 100 m. It stays 0 for the last waypoint, for two waypoints at the same
        // place and for other modes.
        float turnDistance = 0;
        if (i + 1 < waypoints.count()) {
            const double d = waypoint->coord().distanceTo(waypoints[i + 1]->coord());
            if (d > 0) {
                if (waypoint->turnMode() == 1) {
                    turnDistance = float(kTurnShareMode1 * d);
                } else if (waypoint->turnMode() == 2) {
                    turnDistance = float(kTurnShareMode2 * d);
                }
            }
        }
        const QGeoCoordinate c = waypoint->coord();
        add(kCmdNavWaypoint, _useItemFrame ? waypoint->frame() : waypointFrame, waypoint->delayTime(), double(turnDistance), 0,
            waypoint->vehicleYaw(), c.latitude(), c.longitude(), c.altitude());

        // Actions follow their waypoint directly and in their own order, since MAVLink ties such
        // commands to the navigation item before them.
        for (WaypointAction* action : waypoint->actions()) {
            switch (action->action()) {
            case WaypointAction::CoordCmdLand:
                add(kCmdNavLand, kFrameRelativeAlt, 0, 0, 0, action->landYaw(), c.latitude(), c.longitude(), action->landAlt());
                break;
            case WaypointAction::CoordCmdDojump:
                add(kCmdDoJump, kFrameMission, action->jumpIndex(), action->jumpRepeat(), 0, 0, 0, 0, 0);
                break;
            case WaypointAction::CoordCmdDoSetServo:
                add(kCmdDoSetServo, kFrameMission, action->servoIndex(), action->servoPWM(), 0, 0, 0, 0, 0);
                break;
            case WaypointAction::CoordCmdDelayUntil:
                add(kCmdConditionDelay, kFrameMission, action->delayUntilSec(), 0, 0, 0, 0, 0, 0);
                break;
            case WaypointAction::CoordCmdWaitForYaw:
                add(kCmdConditionYaw, kFrameMission, action->conditioanYaw(), WaypointAction::kYawRate,
                    WaypointAction::kYawDirection, WaypointAction::kYawRelative, 0, 0, 0);
                break;
            case WaypointAction::CoordCmdStartTakePhoto:
                add(kCmdDoSetCamTriggDist, kFrameMission, action->camTriDis(), -1, action->camTriAtOnce() ? 1 : 0, 0, 0, 0, 0);
                break;
            case WaypointAction::CoordCmdStopTakePhoto:
                // A trigger distance of 0 is how this command switches distance triggering off;
                // there is no separate stop command.
                add(kCmdDoSetCamTriggDist, kFrameMission, 0, -1, 0, 0, 0, 0, 0);
                break;
            case WaypointAction::CoordCmdTakeOnePhoto:
                // The first picture's sequence number 0, not "not given":
                // ArduPilot refuses the item with a NaN there.
                add(kCmdImageStartCapture, kFrameMission, 0, 0, 1, 0, qQNaN(), qQNaN(), qQNaN());
                break;
            default:
                break; // no kind: no item, no sequence number
            }
        }
    }

    // Stands before the finish items, so the return or landing comes after the last repetition. A
    // loop count of 0 or less adds no jump.
    if (_missionLoop > 0) {
        add(kCmdDoJump, kFrameMission, 1, _missionLoop, 0, 0, 0, 0, 0);
    }

    const QGeoCoordinate last = waypoints.last()->coord();
    switch (_missionFinishAcion) {
    case ReturnToHome:
        if (_returnLeg) {
            // A route kept in the vehicle's frames flies back in the frame
            // its return altitude was given in (above sea level or terrain).
            const int frame = returnAltFrame();
            // The return point is left out if it coincides with the last waypoint, which would be
            // the same place twice. With a last waypoint at 80 and a return altitude of 120, it
            // stays in and the vehicle first climbs on the spot.
            if (!fuzzyEqual(_returnPoint.latitude(), last.latitude()) || !fuzzyEqual(_returnPoint.longitude(), last.longitude())
                || !fuzzyEqual(_returnPoint.altitude(), last.altitude())) {
                add(kCmdNavWaypoint, frame, 0, 0, 0, qQNaN(), _returnPoint.latitude(), _returnPoint.longitude(),
                    _returnPoint.altitude());
            }
            const QGeoCoordinate home = _customReturnCoordEnable ? _customReturnCoord : _takeoffCoordinate;
            // Home is approached at the return point's height, not at the altitude stored with the
            // takeoff or custom point, so the leg back is flown level in its frame.
            add(kCmdNavWaypoint, frame, 0, 0, 0, qQNaN(), home.latitude(), home.longitude(), _returnPoint.altitude());
        }
        add(kCmdNavReturnToLaunch, kFrameMission, 0, 0, 0, 0, 0, 0, 0);
        break;
    case LandNow:
        // param3 0, not "not given": ArduPilot refuses the item with a NaN there.
        add(kCmdNavLand, kFrameRelativeAlt, 0, 0, 0, qQNaN(), last.latitude(), last.longitude(), _landAlt);
        break;
    // Other finish actions add nothing, so the mission ends with the items of the last waypoint or
    // the loop's jump.
    default:
        break;
    }
}
