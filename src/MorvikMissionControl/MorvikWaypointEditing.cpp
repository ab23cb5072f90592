// The editing operations of MorvikWaypointMission: adding, inserting,
// placing, removing, swapping, moving and rotating waypoints, the loop
// waypoint and the vehicle's position as a waypoint.

#include "MorvikWaypointMission.h"

#include "MorvikMessages.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntToolbox.h"
#include "WaypointItem.h"
#include "Fact.h"

#include <QMutexLocker>
#include <QtMath>

#include <cmath>

namespace {

constexpr int kTakeoffFirstMsecs  = 3000;
constexpr int kSameIndexMsecs     = 5000;
constexpr int kDeleteMsecs        = 3000;
constexpr int kLoopMsecs          = 3000;
constexpr int kVehiclePointMsecs  = 4000;

// setTakeoffCoordinateAndMoveAll: positions count as equal at 10^-8 degrees,
// and the move gives up after this many passes.
constexpr double kMoveAllScale     = 1e8;
constexpr int    kMoveAllMaxPasses = 51;
// Dragging the whole route by one waypoint gives up after this many passes
// (by coordinate, by latitude and longitude).
constexpr int    kDragAllMaxPasses        = 100;
constexpr int    kDragAllMaxPassesDegrees = 50;

// The two-point rotation leaves a line within this many degrees of its target alone.
constexpr double kRotateTolerance = 0.05;

// The cast cuts toward zero instead of rounding, so 0.000000019 and 0.000000011 degrees both give
// 1. Values on two sides of a step differ however close they are: 0.0000000199 gives 1 and
// 0.0000000201 gives 2. The pass limits above end a move that keeps missing its target this way.
qint64 scaledDegrees(double degrees)
{
    return static_cast<qint64>(degrees * kMoveAllScale);
}

// Altitude takes no part, so a target built from latitude and longitude alone can be matched.
bool samePlace(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return scaledDegrees(a.latitude()) == scaledDegrees(b.latitude())
        && scaledDegrees(a.longitude()) == scaledDegrees(b.longitude());
}

// Qt's atDistanceAndAzimuth hands on the altitude of the point it starts from. The moves below use
// this to put back the altitude that belongs to the point being placed.
QGeoCoordinate withAltitude(QGeoCoordinate coordinate, double altitude)
{
    coordinate.setAltitude(altitude);
    return coordinate;
}

} // namespace

// ---------------------------------------------------------------------------
// Shared steps

WaypointItem* MorvikWaypointMission::_newWaypoint(const QGeoCoordinate& coordinate)
{
    // The item gets the mission's flight altitude, not the coordinate's own. The mission is its
    // QObject parent, but it is in neither list yet: the caller inserts it into _wayPoints and its
    // coordinate into _wayPointsModel at the same index.
    auto* waypoint = new WaypointItem(coordinate, _flightAlt, _flightSpeed, _turnRadius, _vehicleYaw, this);
    // A route kept in the vehicle's frames: a new waypoint flies the flight
    // altitude in the frame the page shows that in.
    if (_useItemFrame) {
        waypoint->setFrame(flightAltFrame());
    }
    return waypoint;
}

// Point numbers count the takeoff point as 0, so point n is list index n - 1. There is no range
// check here: callers must keep point within 0 to the waypoint count.
QGeoCoordinate MorvikWaypointMission::_pointCoordinate(int point) const
{
    return point == 0 ? _takeoffCoordinate : _wayPointsModel.at(point - 1).value<QGeoCoordinate>();
}

bool MorvikWaypointMission::_requireTakeoff()
{
    if (_takeoffCoordinate.isValid()) {
        return true;
    }
    MorvikMessages::showIndicator(kTakeoffFirstMsecs, tr("Please add takeoff point first!"));
    return false;
}

// Common end of an edit that changed the route. During a bulk load it only notes that something
// changed, and _endBulkLoad does the work once. The centre is not part of it: callers that need it
// call updateCenter as well.
void MorvikWaypointMission::_refresh()
{
    if (_bulkLoad) {
        _bulkLoadPending = true;
        return;
    }
    emit wayPointsModelChanged();
    invalidateTerrainData();
    updateFlightSummary();
}

// A plain flag, not a counter: the first _endBulkLoad ends the load, so begin and end pairs cannot
// be nested.
void MorvikWaypointMission::_beginBulkLoad()
{
    _bulkLoad = true;
    _bulkLoadPending = false;
}

void MorvikWaypointMission::_endBulkLoad()
{
    // Lowered before the work below, because updateCenter would otherwise only set the pending
    // flag again and return.
    _bulkLoad = false;
    if (_bulkLoadPending) {
        _bulkLoadPending = false;
        emit wayPointsModelChanged();
        invalidateTerrainData();
        updateFlightSummary();
        updateCenter();
    }
}

// Writes one position to both lists, which must agree index by index. It checks no range and emits
// no signal of the mission; callers do that once after placing all their points.
void MorvikWaypointMission::_placeWaypoint(int index, const QGeoCoordinate& coordinate)
{
    _wayPointsModel[index] = QVariant::fromValue(coordinate);
    waypointAt(index)->setCoordinate(coordinate);
}

// ---------------------------------------------------------------------------
// Adding

void MorvikWaypointMission::appendWaypoint(QGeoCoordinate coordinate)
{
    // The first coordinate given to a route without a takeoff point becomes that point, and no
    // waypoint is added. Only the next call appends one.
    QMutexLocker locker(&_mutex);

    if (!_takeoffCoordinate.isValid()) {
        setTakeoffCoordinate(coordinate);
        emit addTakeoffPointSignal();
        // At the flight altitude above home; where that cannot be known, at
        // the altitude given.
        double takeoffAltitude = _flightAlt;
        if (_takeoffAltFor(_flightAlt, takeoffAltitude)) {
            setTakeoffAlt(takeoffAltitude);
        }
        return;
    }

    _wayPointsModel.append(QVariant::fromValue(coordinate));
    _wayPoints->beginReset();
    _wayPoints->append(_newWaypoint(coordinate));
    _wayPoints->endReset();
    if (_wayPoints->count() == 1) {
        // Writes the first waypoint's coordinate again with the altitude its item holds, so the
        // entry in _wayPointsModel carries that altitude too.
        adjustCoordinate(0, coordinate);
        setSelectedWayPointIndex(0);
    }
    _refresh();
    updateCenter();
}

void MorvikWaypointMission::addWaypoint(int index)
{
    QMutexLocker locker(&_mutex);

    if (!_requireTakeoff()) {
        return;
    }
    const int count = _wayPoints->count();
    // index names the waypoint the split leg starts at, so the last waypoint is refused. With 3
    // waypoints, 0 and 1 are accepted; with fewer than 2, nothing is.
    if (index < 0 || index > count - 2) {
        return;
    }
    const QGeoCoordinate a = _wayPointsModel.at(index).value<QGeoCoordinate>();
    const QGeoCoordinate b = _wayPointsModel.at(index + 1).value<QGeoCoordinate>();
    // Half the distance along the great circle from a, not the mean of the degrees.
    const QGeoCoordinate middle = a.atDistanceAndAzimuth(a.distanceTo(b) * 0.5, a.azimuthTo(b));

    _wayPointsModel.insert(index + 1, QVariant::fromValue(middle));
    _wayPoints->insert(index + 1, _newWaypoint(middle));
    emit wayPointsModelChanged();
    // The terrain state is reset step by step here instead of through _refresh, so a bulk load
    // does not hold these steps back. The old collision lines go at once, and the timer starts the
    // new check.
    _isTerrainPathDataReady = false;
    emit isTerrainPathDataReadyChanged();
    emit insertWaypointSignal(index);
    _clearCollisionLines();
    _terrainQueryTimer->start();
    updateFlightSummary();
}

void MorvikWaypointMission::addWaypoint(int index, double angle, double distance)
{
    addWaypoint(index, angle, distance, false);
}

// Here index is a point number: the new waypoint is measured from point index and follows it, 0
// being the takeoff point. With 3 waypoints, index 3 measures from the last one and appends. On an
// empty route index is not checked and the waypoint is measured from the takeoff point.
void MorvikWaypointMission::addWaypoint(int index, double angle, double distance, bool isIntersectionAngle)
{
    QMutexLocker locker(&_mutex);

    if (!_requireTakeoff()) {
        return;
    }
    const int count = _wayPoints->count();
    int at = 0;
    QGeoCoordinate point;
    if (count == 0) {
        point = _takeoffCoordinate.atDistanceAndAzimuth(distance, angle);
    } else {
        if (index < 0 || index > count) {
            return;
        }
        const QGeoCoordinate base = index > 0 ? _pointCoordinate(index) : _takeoffCoordinate;
        double azimuth = angle;
        if (isIntersectionAngle && index > 0) {
            // Measured from the previous leg: 180 continues it straight on.
            const QGeoCoordinate reference = _pointCoordinate(index - 1);
            // The azimuth back to the previous point, less the angle. After a leg flown due north
            // that azimuth is 180: an angle of 180 gives 0, north again, and 90 gives 90, a right
            // turn to the east.
            azimuth = base.azimuthTo(reference) - angle;
        }
        point = base.atDistanceAndAzimuth(distance, azimuth);
        // Point index sits at list index - 1, so inserting at index puts the new waypoint directly
        // behind its base.
        at = index;
    }

    _wayPointsModel.insert(at, QVariant::fromValue(point));
    _wayPoints->beginReset();
    _wayPoints->insert(at, _newWaypoint(point));
    _wayPoints->endReset();
    emit wayPointsModelChanged();
    updateCenter();
    _isTerrainPathDataReady = false;
    emit isTerrainPathDataReadyChanged();
    emit insertWaypointSignal(index);
    _selectedWayPointIndex = at;
    emit selectedWayPointIndexChanged();
    _clearCollisionLines();
    _terrainQueryTimer->start();
    updateFlightSummary();
}

// Closes the loop by appending a waypoint at the first one's position. It does not take the mutex
// itself, because appendWaypoint does. A single waypoint is refused, as it would be first and last
// at once.
void MorvikWaypointMission::addCloseLoopWaypoint()
{
    const int count = _wayPointsModel.count();
    if (count < 2) {
        return;
    }
    const QGeoCoordinate first = _wayPointsModel.first().value<QGeoCoordinate>();
    const QGeoCoordinate last = _wayPointsModel.last().value<QGeoCoordinate>();
    if (fuzzyEqual(first.latitude(), last.latitude()) && fuzzyEqual(first.longitude(), last.longitude())) {
        MorvikMessages::showIndicator(kLoopMsecs, tr("Added already"));
        return;
    }
    appendWaypoint(first);
    // appendWaypoint returns nothing, so the new waypoint is fetched as the last of the list.
    // _newWaypoint does not pass on the turn mode, hence the separate step.
    if (WaypointItem* closing = waypointAt(_wayPoints->count() - 1)) {
        closing->setTurnMode(_turnMode);
    }
}

// The last waypoint counts as the loop waypoint only when it lies on the first one. This is the
// same test that addCloseLoopWaypoint uses to refuse a second one, and any other last waypoint
// stays.
void MorvikWaypointMission::deleteLoopWaypoint()
{
    const int count = _wayPointsModel.count();
    if (count < 2) {
        return;
    }
    const QGeoCoordinate first = _wayPointsModel.first().value<QGeoCoordinate>();
    const QGeoCoordinate last = _wayPointsModel.last().value<QGeoCoordinate>();
    if (fuzzyEqual(first.latitude(), last.latitude()) && fuzzyEqual(first.longitude(), last.longitude())) {
        removeWaypoint(count - 1);
    } else {
        MorvikMessages::showIndicator(kLoopMsecs, tr("Remove already"));
    }
}

void MorvikWaypointMission::addWaypointByVehicle()
{
    QMutexLocker locker(&_mutex);

    VntApplication* app = vntApp();
    MultiVehicleManager* vehicles = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    Vehicle* vehicle = vehicles ? vehicles->activeVehicle() : nullptr;
    if (!vehicle || !vehicle->coordinate().isValid()) {
        MorvikMessages::showIndicator(kVehiclePointMsecs, tr("Vehicle coordinate is not available !"));
        return;
    }

    const double altitude = vehicle->altitudeRelative()->rawValue().toDouble();
    const QGeoCoordinate point = withAltitude(vehicle->coordinate(), altitude);
    _wayPointsModel.append(QVariant::fromValue(point));
    _wayPoints->beginReset();
    // Built directly rather than by _newWaypoint, because this waypoint flies at the vehicle's
    // present relative altitude and not at _flightAlt.
    _wayPoints->append(new WaypointItem(point, altitude, _flightSpeed, _turnRadius, _vehicleYaw, this));
    _wayPoints->endReset();
    _refresh();
    updateCenter();
    MorvikMessages::showIndicator(kVehiclePointMsecs,
                                  tr("Coordinate added, altitude: %1 m").arg(QString::number(altitude, 'g', 6)));
}

// Appends a copy of item that the mission adopts; item itself stays as it is with its holder. No
// takeoff point is needed, and neither the selection nor the centre is updated here.
void MorvikWaypointMission::appendWaypointCopy(WaypointItem* item)
{
    if (!item) {
        return;
    }
    QMutexLocker locker(&_mutex);

    auto* copy = new WaypointItem(*item);
    copy->adoptBy(this);
    _wayPoints->append(copy);
    _wayPointsModel.append(QVariant::fromValue(copy->coord()));
    _refresh();
}

// ---------------------------------------------------------------------------
// Removing and swapping

void MorvikWaypointMission::removeWaypoint(int index)
{
    QMutexLocker locker(&_mutex);

    if (index < 0 || index > _wayPoints->count() - 1) {
        return;
    }
    if (QObject* item = _wayPoints->removeAt(index)) {
        // Deleted only once control is back in the event loop, so code that still holds the item
        // during this call, such as a slot it triggered, does not lose it midway.
        item->deleteLater();
    }
    _wayPointsModel.removeAt(index);

    const int remaining = _wayPoints->count();
    // The selection goes to the waypoint before the removed one. Removing index 2 selects 1;
    // removing index 0 of 4 selects 2, the last of the 3 that remain; removing the only waypoint
    // gives 0.
    setSelectedWayPointIndex(index >= 1 ? index - 1 : qMax(remaining - 1, 0));
    if (index == 0 && remaining > 0) {
        // The waypoint that has moved up to the front is written back to _wayPointsModel from its
        // item, so both agree on position and altitude.
        adjustCoordinate(0, waypointAt(0)->coord());
    }

    emit wayPointsModelChanged();
    setNotSaved();
    emit deleteWaypointSignal(index);
    invalidateTerrainData();
    updateFlightSummary();
    updateCenter();
    MorvikMessages::showIndicator(kDeleteMsecs, tr("Delete waypoint %1").arg(index));
}

void MorvikWaypointMission::removeAllWaypoint()
{
    QMutexLocker locker(&_mutex);

    // The items stay alive, children of the mission: a view may still hold one.
    _wayPoints->clear();
    _wayPointsModel.clear();
    emit wayPointsModelChanged();
    setNotSaved();
    // Unlike the insertions, this does not start the query timer, as no waypoint is left to check
    // a leg to. The updateCenter call below returns early on the empty list, so _center keeps its
    // last value.
    _isTerrainPathDataReady = false;
    emit isTerrainPathDataReadyChanged();
    _clearCollisionLines();
    updateFlightSummary();
    updateCenter();
    emit deleteTakeoffPointSignal();
}

// Exchanges two waypoints with all they hold by putting copies in each other's place: A B C D with
// indexes 1 and 3 becomes A D C B. Both copies are made before the list is touched.
void MorvikWaypointMission::swapWaypoint(int index1, int index2)
{
    QMutexLocker locker(&_mutex);

    const int count = _wayPoints->count();
    if (index1 == index2 || index1 < 0 || index2 < 0 || index1 >= count || index2 >= count) {
        return;
    }
    auto* copy1 = new WaypointItem(*waypointAt(index1));
    auto* copy2 = new WaypointItem(*waypointAt(index2));
    copy1->adoptBy(this);
    copy2->adoptBy(this);

    if (QObject* old = _wayPoints->removeAt(index1)) {
        old->deleteLater();
    }
    // Inserting at the index just removed restores the list's length, so index2 still names its
    // original waypoint in the next step, whichever index is the larger.
    _wayPoints->insert(index1, copy2);
    if (QObject* old = _wayPoints->removeAt(index2)) {
        old->deleteLater();
    }
    _wayPoints->insert(index2, copy1);

    // Both coordinates are read before either is written, since the first adjustCoordinate
    // overwrites the entry at index1. Each call then finds the exchanged item in place and keeps
    // that item's altitude.
    const QGeoCoordinate a = _wayPointsModel.at(index1).value<QGeoCoordinate>();
    const QGeoCoordinate b = _wayPointsModel.at(index2).value<QGeoCoordinate>();
    adjustCoordinate(index1, b);
    adjustCoordinate(index2, a);
    _refresh();
}

// ---------------------------------------------------------------------------
// Placing

void MorvikWaypointMission::adjustCoordinate(int index, QGeoCoordinate coordinate)
{
    if (index < 0 || index > _wayPoints->count() - 1) {
        return;
    }
    WaypointItem* item = waypointAt(index);
    coordinate.setAltitude(item->coord().altitude());
    item->setCoordinate(coordinate);
    _wayPointsModel[index] = QVariant::fromValue(coordinate);
    _refresh();
    updateCenter();
}

// The drag form: moveAll carries the takeoff point and all waypoints along until waypoint index
// reaches coordinate. Either way it ends in _afterDrag, which signals at once even during a bulk
// load, while the form without moveAll goes through _refresh.
void MorvikWaypointMission::adjustCoordinate(int index, QGeoCoordinate coordinate, bool moveAll)
{
    if (!coordinate.isValid() || index < 0 || index >= _wayPoints->count()) {
        return;
    }
    if (!moveAll) {
        WaypointItem* item = waypointAt(index);
        _placeWaypoint(index, withAltitude(coordinate, item->coord().altitude()));
    } else {
        const int passes = _moveAllTo(index, coordinate, kDragAllMaxPasses, "adjustCoordinate break: ");
        const QGeoCoordinate reached = _wayPointsModel.at(index).value<QGeoCoordinate>();
        qCDebug(MorvikMissionLog) << "adjustCoordinate: " << passes << scaledDegrees(reached.latitude())
                                  << scaledDegrees(reached.longitude()) << scaledDegrees(coordinate.latitude())
                                  << scaledDegrees(coordinate.longitude());
    }
    _afterDrag();
}

void MorvikWaypointMission::adjustCoordinate(int index, double lat, double lon, bool moveAll)
{
    // Has no altitude, which does no harm: a single move puts the item's altitude in, and a move
    // of the whole route uses only the target's latitude and longitude.
    const QGeoCoordinate coordinate(lat, lon);
    if (!coordinate.isValid() || index < 0 || index >= _wayPoints->count()) {
        return;
    }
    if (!moveAll) {
        adjustCoordinate(index, coordinate, false);
        return;
    }
    _moveAllTo(index, coordinate, kDragAllMaxPassesDegrees, "adjustCoordinate  qreal break: ");
    _afterDrag();
}

// Moves the takeoff point by distance and azimuth and rebuilds the route around it, so each
// waypoint keeps its distance and bearing from the takeoff point. The takeoff point must be valid,
// which both callers check, and they also signal the change of the waypoints.
void MorvikWaypointMission::_moveRouteWithTakeoff(double distance, double azimuth)
{
    // Distances and bearings are taken before the takeoff point moves: each
    // waypoint is placed again from the moved point along its own.
    QList<double> distances;
    QList<double> azimuths;
    for (const QVariant& entry : qAsConst(_wayPointsModel)) {
        const QGeoCoordinate point = entry.value<QGeoCoordinate>();
        distances.append(_takeoffCoordinate.distanceTo(point));
        azimuths.append(_takeoffCoordinate.azimuthTo(point));
    }
    const QGeoCoordinate takeoff =
        withAltitude(_takeoffCoordinate.atDistanceAndAzimuth(distance, azimuth), _takeoffCoordinate.altitude());
    setTakeoffCoordinate(takeoff);
    for (int j = 0; j < distances.count(); j++) {
        // The point computed from takeoff carries the takeoff point's altitude, so the waypoint's
        // own flight altitude is put in its place.
        _placeWaypoint(j, withAltitude(takeoff.atDistanceAndAzimuth(distances[j], azimuths[j]), waypointAt(j)->flightAlt()));
    }
}

// Returns the number of moves made, at most maxPasses. index must be valid, as the callers check.
int MorvikWaypointMission::_moveAllTo(int index, const QGeoCoordinate& target, int maxPasses, const char* breakText)
{
    // Without a takeoff point there is nothing to carry the route along.
    if (!_takeoffCoordinate.isValid()) {
        return 0;
    }
    // The great-circle steps do not land exactly: repeat until the dragged
    // waypoint sits on the target at 10^-8 degrees.
    int pass = 0;
    while (!samePlace(_wayPointsModel.at(index).value<QGeoCoordinate>(), target)) {
        if (pass >= maxPasses) {
            qCDebug(MorvikMissionLog) << breakText << pass;
            break;
        }
        const QGeoCoordinate dragged = _wayPointsModel.at(index).value<QGeoCoordinate>();
        // The takeoff point is moved by the gap the dragged waypoint still has. A waypoint set out
        // again at its old bearing from another latitude lands slightly off, so the next pass
        // measures the gap that is left and moves by that.
        _moveRouteWithTakeoff(dragged.distanceTo(target), dragged.azimuthTo(target));
        pass++;
    }
    return pass;
}

void MorvikWaypointMission::_afterDrag()
{
    emit wayPointsModelChanged();
    invalidateTerrainData();
    updateFlightSummary();
    updateCenter();
}

// index is a list index here, not a point number: the waypoint is placed at distance and bearing
// angle from the one before it, and waypoint 0 from the takeoff point. Its altitude stays, as
// adjustCoordinate keeps it.
void MorvikWaypointMission::adjustWaypoint(int index, double angle, double distance)
{
    QMutexLocker locker(&_mutex);

    if (!_requireTakeoff()) {
        return;
    }
    const int count = _wayPoints->count();
    if (index > 0 && index < count) {
        adjustCoordinate(index, waypointAt(index - 1)->coord().atDistanceAndAzimuth(distance, angle));
    } else if (index == 0 && count > 0) {
        adjustCoordinate(0, _takeoffCoordinate.atDistanceAndAzimuth(distance, angle));
    }
    qCDebug(MorvikMissionLog) << "adjustWaypoint: " << index << angle << distance;
}

void MorvikWaypointMission::adjustWaypoint(int baseWaypoint, int adjustWaypoint, double angle, double distance)
{
    this->adjustWaypoint(baseWaypoint, adjustWaypoint, angle, distance, false);
    qCDebug(MorvikMissionLog) << "adjustWaypoint: " << baseWaypoint << adjustWaypoint << angle << distance;
}

// Both arguments are point numbers, with 0 for the takeoff point: base 2 and adjust 3 place list
// index 2 from list index 1. The two differ once past the check below, so at most one of the three
// cases applies, and a number out of range changes nothing.
void MorvikWaypointMission::adjustWaypoint(int baseWaypoint, int adjustWaypoint, double angle, double distance,
                                           bool isIntersectionAngle)
{
    Q_UNUSED(isIntersectionAngle)
    QMutexLocker locker(&_mutex);

    if (!_requireTakeoff()) {
        return;
    }
    if (baseWaypoint == adjustWaypoint) {
        MorvikMessages::showIndicator(
            kSameIndexMsecs, tr("Base waypoint is the same with adjust waypoint index, can not excute the action!"));
        return;
    }
    const int count = _wayPoints->count();
    auto isWaypoint = [count](int point) { return point >= 1 && point <= count; };
    if (isWaypoint(baseWaypoint) && isWaypoint(adjustWaypoint)) {
        adjustCoordinate(adjustWaypoint - 1, waypointAt(baseWaypoint - 1)->coord().atDistanceAndAzimuth(distance, angle));
    }
    if (baseWaypoint == 0 && count > 0 && isWaypoint(adjustWaypoint)) {
        adjustCoordinate(adjustWaypoint - 1, _takeoffCoordinate.atDistanceAndAzimuth(distance, angle));
    }
    if (isWaypoint(baseWaypoint) && adjustWaypoint == 0) {
        // The takeoff point takes that waypoint's altitude.
        setTakeoffCoordinate(waypointAt(baseWaypoint - 1)->coord().atDistanceAndAzimuth(distance, angle));
        qCDebug(MorvikMissionLog) << "adjustWaypoint setTakeoffCoordinate: " << _takeoffCoordinate;
    }
}

// ---------------------------------------------------------------------------
// Moving the whole route

void MorvikWaypointMission::setTakeoffCoordinateAndMoveAll(double lat, double lon)
{
    setTakeoffCoordinateAndMoveAll(QGeoCoordinate(lat, lon));
}

// Each pass moves by the distance still left to coord. The takeoff point keeps its own altitude,
// so only the latitude and longitude of coord count. A route without a takeoff point is left
// alone.
void MorvikWaypointMission::setTakeoffCoordinateAndMoveAll(QGeoCoordinate coord)
{
    if (!_takeoffCoordinate.isValid() || !coord.isValid()) {
        return;
    }
    // The great-circle steps do not land exactly: repeat until the takeoff
    // point sits on the target at 10^-8 degrees.
    for (int pass = 0; pass < kMoveAllMaxPasses && !samePlace(_takeoffCoordinate, coord); pass++) {
        _moveRouteWithTakeoff(_takeoffCoordinate.distanceTo(coord), _takeoffCoordinate.azimuthTo(coord));
    }
    _refresh();
    updateCenter();
}

// Moves every point from its own place by the same distance and azimuth, where
// _moveRouteWithTakeoff sets the waypoints out again from the takeoff point.
void MorvikWaypointMission::setCenter(QGeoCoordinate newCenter)
{
    if (newCenter == _center) {
        return;
    }
    const double distance = _center.distanceTo(newCenter);
    const double azimuth = _center.azimuthTo(newCenter);
    for (int j = 0; j < _wayPointsModel.count(); j++) {
        const QGeoCoordinate point = _wayPointsModel.at(j).value<QGeoCoordinate>();
        _placeWaypoint(j, withAltitude(point.atDistanceAndAzimuth(distance, azimuth), waypointAt(j)->flightAlt()));
    }
    emit wayPointsModelChanged();
    // Stored before the signal, so a listener that writes the same centre back is stopped by the
    // comparison at the top.
    _center = newCenter;
    emit centerChanged(newCenter);
    setTakeoffCoordinate(
        withAltitude(_takeoffCoordinate.atDistanceAndAzimuth(distance, azimuth), _takeoffCoordinate.altitude()));
    // A custom return point moves along only while it is in use; one that is switched off stays
    // where it was.
    if (_customReturnCoordEnable && _customReturnCoord.isValid()) {
        setCustomReturnCoord(withAltitude(_customReturnCoord.atDistanceAndAzimuth(distance, azimuth),
                                          _customReturnCoord.altitude()));
    }
    setNotSaved();
}

// The centre is the mean of the takeoff point and all waypoints, which is why the sums are divided
// by count + 1: latitudes 10 for the takeoff point and 11 and 12 for two waypoints give 33 / 3 =
// 11. Without waypoints the old centre stays and nothing is signalled.
void MorvikWaypointMission::updateCenter()
{
    if (_bulkLoad) {
        _bulkLoadPending = true;
        return;
    }
    const int count = _wayPointsModel.count();
    if (count == 0) {
        return;
    }
    double latitude = _takeoffCoordinate.latitude();
    double longitude = _takeoffCoordinate.longitude();
    for (const QVariant& entry : qAsConst(_wayPointsModel)) {
        const QGeoCoordinate point = entry.value<QGeoCoordinate>();
        latitude += point.latitude();
        longitude += point.longitude();
    }
    _center.setLatitude(latitude / (count + 1));
    _center.setLongitude(longitude / (count + 1));
    emit centerChanged(_center);
    setNotSaved();
}

// ---------------------------------------------------------------------------
// Rotating

QList<QPointF> MorvikWaypointMission::waypointsToPlane(const QGeoCoordinate& origin, const QVariantList& coordinates) const
{
    QList<QPointF> points;
    for (const QVariant& entry : coordinates) {
        double north = 0;
        double east = 0;
        double down = 0;
        if (!_wayPointsModel.isEmpty()) {
            convertGeoToNed(entry.value<QGeoCoordinate>(), origin, north, east, down);
        }
        points.append(QPointF(east, -north));
    }
    return points;
}

// The inverse of waypointsToPlane, with the same sign change on y. The plane holds no height, so
// _rotateAbout sets each altitude afterwards. The result is invalid without waypoints or a valid
// origin.
QGeoCoordinate MorvikWaypointMission::planeToCoordinate(const QGeoCoordinate& origin, const QPointF& point) const
{
    if (_wayPointsModel.isEmpty() || !origin.isValid()) {
        return QGeoCoordinate();
    }
    QGeoCoordinate coordinate;
    convertNedToGeo(-point.y(), point.x(), 0, origin, coordinate);
    return coordinate;
}

// Turns the waypoints, and with turnTakeoff the takeoff point, in the flat plane around pivot.
// Altitudes stay as they are.
void MorvikWaypointMission::_rotateAbout(const QGeoCoordinate& pivot, double angle, bool turnTakeoff)
{
    const double a = qDegreesToRadians(angle);
    const double cosA = std::cos(a);
    const double sinA = std::sin(a);
    auto turned = [&](const QPointF& planar) {
        const double north = -planar.y();
        const double east = planar.x();
        // A positive angle turns clockwise as seen on the map: at 90 degrees a point 100 m north
        // of the pivot goes to north 0, east 100.
        const double north2 = north * cosA - east * sinA;
        const double east2 = east * cosA + north * sinA;
        return planeToCoordinate(pivot, QPointF(east2, -north2));
    };

    // All plane positions are taken before the first write, since the loop below overwrites
    // _wayPointsModel.
    const QList<QPointF> points = waypointsToPlane(pivot, _wayPointsModel);
    const QList<QPointF> takeoff = waypointsToPlane(pivot, { QVariant::fromValue(_takeoffCoordinate) });
    for (int j = 0; j < points.count(); j++) {
        _placeWaypoint(j, withAltitude(turned(points[j]), waypointAt(j)->flightAlt()));
    }
    emit wayPointsModelChanged();
    // The takeoff write also recomputes the centre.
    setTakeoffCoordinate(turnTakeoff ? withAltitude(turned(takeoff.first()), _takeoffCoordinate.altitude())
                                     : _takeoffCoordinate);
    setNotSaved();
}

void MorvikWaypointMission::rotateAllWaypoint(double angle)
{
    const int count = _wayPointsModel.count();
    if (angle == 0 || count == 0) {
        return;
    }
    // The pivot is summed up here instead of read from _center, which updateCenter leaves
    // unchanged while a bulk load runs.
    double latitude = _takeoffCoordinate.latitude();
    double longitude = _takeoffCoordinate.longitude();
    for (const QVariant& entry : qAsConst(_wayPointsModel)) {
        const QGeoCoordinate point = entry.value<QGeoCoordinate>();
        latitude += point.latitude();
        longitude += point.longitude();
    }
    _rotateAbout(QGeoCoordinate(latitude / (count + 1), longitude / (count + 1)), angle, true);
}

// waypointInd is a point number, so the waypoint count itself is allowed and names the last
// waypoint.
void MorvikWaypointMission::rotateAllWaypoint(int waypointInd, double angle, bool byCenter)
{
    Q_UNUSED(byCenter)
    const int count = _wayPointsModel.count();
    if (angle == 0 || count == 0 || waypointInd < 0 || waypointInd > count) {
        return;
    }
    // About the takeoff point, the takeoff point stays exactly where it is.
    _rotateAbout(_pointCoordinate(waypointInd), angle, waypointInd != 0);
}

// Turns the whole route about point waypointBase until the line from waypoint1 to waypoint2 has
// the bearing angle. All three are point numbers. False means that nothing was turned: an argument
// was refused or the line already lies close enough.
bool MorvikWaypointMission::rotateAllWaypoint(int waypoint1, int waypoint2, int waypointBase, double angle)
{
    const int count = _wayPointsModel.count();
    auto isPoint = [count](int point) { return point >= 0 && point <= count; };
    if (angle == 0 || waypoint1 == waypoint2 || count == 0 || !isPoint(waypoint1) || !isPoint(waypoint2)
        || !isPoint(waypointBase)) {
        return false;
    }
    double t = _pointCoordinate(waypoint1).azimuthTo(_pointCoordinate(waypoint2));
    if (std::abs(t - angle) < kRotateTolerance) {
        return false;
    }
    // Bearings come as 0 to 360 and are folded to -180 to 180. For a line at 350 and a target of
    // 20, t becomes -10 and the route turns by 30, not by -330.
    if (t > 180) {
        t -= 360;
    }
    rotateAllWaypoint(waypointBase, angle - t, false);
    return true;
}
