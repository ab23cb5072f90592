// The terrain of a waypoint route: the debounced query along the flight path
// (takeoff point, waypoints, return point), its answer applied to the
// waypoints' terrain-following altitudes, the return leg, the legs that hit
// the terrain and the readiness, and the waypoints' distances from the start.

#include "MorvikWaypointMission.h"

#include "FlightPath.h"
#include "MissionItem.h"
#include "MorvikTerrainLeg.h"
#include "QmlObjectListModel.h"
#include "WaypointItem.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Vehicle items the flight-path item list keeps.
constexpr int kPathCmdNavWaypoint = 16;
constexpr int kPathCmdNavTakeoff  = 22;

QGeoCoordinate raisedBy(QGeoCoordinate coordinate, double altitude)
{
    coordinate.setAltitude(coordinate.altitude() + altitude);
    return coordinate;
}

QGeoCoordinate atAltitude(QGeoCoordinate coordinate, double altitude)
{
    coordinate.setAltitude(altitude);
    return coordinate;
}

} // namespace

// ---------------------------------------------------------------------------
// The query

void MorvikWaypointMission::_buildFlightPath()
{
    QList<QGeoCoordinate> path;
    path.append(_takeoffCoordinate);
    for (WaypointItem* item : waypointItems()) {
        path.append(item->coord());
    }
    _returnLeg = _missionFinishAcion == ReturnToHome;
    if (_returnLeg) {
        path.append(_customReturnCoordEnable ? _customReturnCoord : _takeoffCoordinate);
    }
    _flightPath = path;
}

void MorvikWaypointMission::_abandonTerrainQuery()
{
    MorvikTerrainLeg::releaseQuery(_terrainQuery, this, true);
    _terrainQuery = nullptr;
}

void MorvikWaypointMission::elevationQuery()
{
    // Only the newest query's answer is applied; an abandoned one is stopped
    // and deleted, not left running.
    _abandonTerrainQuery();
    _buildFlightPath();

    // A route without waypoints (a takeoff point alone, perhaps with its own
    // return point) has nothing to check.
    if (_flightPath.count() < 2 || _wayPoints->count() == 0 || !_takeoffCoordinate.isValid()) {
        return;
    }
    _terrainQuery = new TerrainPolyPathQuery(false);
    _setTerrainQueryFailed(false);
    _routeChangedSinceQuery = false;
    _terrainDataRecieveCount = 0;
    emit terrainPathDataRecieveCountChanged();
    // The query reports after every leg but the last.
    _terrainDataQueryCount = std::max(_flightPath.count() - 2, 1);
    emit terrainPathDataQueryCountChanged();
    _isTerrainPathDataReady = false;
    emit isTerrainPathDataReadyChanged();
    connect(_terrainQuery, &TerrainPolyPathQuery::terrainPathDataUpdate, this,
            &MorvikWaypointMission::terrainPathCountUpdate, Qt::QueuedConnection);
    connect(_terrainQuery, &TerrainPolyPathQuery::terrainDataReceived, this,
            &MorvikWaypointMission::pathTerrainData, Qt::QueuedConnection);
    _terrainQuery->requestData(_flightPath);
}

void MorvikWaypointMission::terrainPathCountUpdate(int count)
{
    if (!MorvikTerrainLeg::fromQueryInFlight(sender(), _terrainQuery)) {
        return;
    }
    _terrainDataRecieveCount = count == 0 ? 1 : count;
    emit terrainPathDataRecieveCountChanged();
}

void MorvikWaypointMission::pathTerrainData(bool success, QList<TerrainPathQuery::PathHeightInfo_t> rgPathHeightInfo)
{
    if (!MorvikTerrainLeg::fromQueryInFlight(sender(), _terrainQuery)) {
        return;
    }
    _terrainHeights.clear();
    _setTerrainQueryFailed(!success);
    if (success && _wayPoints->count() > 0) {
        _terrainHeights = rgPathHeightInfo;
        if (_terrainHeights.count() == 1) {
            _terrainDataRecieveCount = 1;
            emit terrainPathDataRecieveCountChanged();
        }
        qCDebug(MorvikMissionLog) << "WaypointMission pathTerrainData recieve: " << _terrainHeights.count();
        buildRawFlightPath();
        // An answer for a route edited since its query (or whose return
        // altitude it has just raised) is drawn but not flown: the query the
        // edit restarted brings the one that is.
        _isTerrainPathDataReady = !_routeChangedSinceQuery;
        emit isTerrainPathDataReadyChanged();
    } else {
        setReadyToFly(false);
        emit readyToFlyChanged();
    }
    MorvikTerrainLeg::releaseQuery(_terrainQuery, this, false);
    _terrainQuery = nullptr;
}

void MorvikWaypointMission::_setTerrainQueryFailed(bool failed)
{
    if (failed != _terrainQueryFailed) {
        _terrainQueryFailed = failed;
        emit terrainQueryFailedChanged();
    }
}

// ---------------------------------------------------------------------------
// The answer

double MorvikWaypointMission::terrainMargin(const TerrainPathQuery::PathHeightInfo_t& leg)
{
    if (leg.heights.isEmpty()) {
        return 0;
    }
    const auto range = std::minmax_element(leg.heights.cbegin(), leg.heights.cend());
    const double relief = *range.second - *range.first;
    if (relief < 20) {
        return 0;
    }
    if (relief < 50) {
        return 5;
    }
    if (relief < 100) {
        return 20;
    }
    return 50;
}

void MorvikWaypointMission::buildRawFlightPath()
{
    const QList<WaypointItem*> waypoints = waypointItems();
    if (waypoints.isEmpty() || _terrainHeights.isEmpty() || _terrainHeights.first().heights.isEmpty()) {
        return;
    }
    _clearCollisionLines();

    const double takeoffGround = _terrainHeights.first().heights.first();
    const bool follow = _followTerrain || _followRadar;
    const int legs = _flightPath.count() - 1;
    for (int k = 0; k < legs; k++) {
        if (k >= _terrainHeights.count()) {
            qCWarning(MorvikMissionLog) << "WaypointItem buildRawFlightPath: i>_rgPathHeightInfo.count" << k
                                        << _terrainHeights.count();
            return;
        }
        const TerrainPathQuery::PathHeightInfo_t& leg = _terrainHeights.at(k);
        if (_returnLeg && k == legs - 1) {
            _applyReturnLeg(leg, takeoffGround);
            break;
        }
        if (k >= waypoints.count()) {
            // The waypoints changed since the query: the next answer applies.
            return;
        }
        if (leg.heights.isEmpty()) {
            continue;
        }
        QGeoCoordinate start = _flightPath.at(k);
        QGeoCoordinate end = _flightPath.at(k + 1);
        const double margin = terrainMargin(leg);
        if (follow) {
            WaypointItem* waypoint = waypoints.at(k);
            waypoint->setCoordAltitudeQuietly(waypoint->flightAlt() + leg.heights.last());
            // The line runs at each end's flightAlt over the terrain there.
            // A waypoint's stored altitude already holds the terrain of an
            // earlier answer, which must not be counted twice.
            if (k > 0) {
                start.setAltitude(waypoints.at(k - 1)->flightAlt());
            }
            end.setAltitude(waypoint->flightAlt());
            start = raisedBy(start, leg.heights.first() - margin);
            end = raisedBy(end, leg.heights.last() - margin);
        } else {
            start = raisedBy(start, takeoffGround - margin);
            end = raisedBy(end, takeoffGround - margin);
        }
        if (MorvikTerrainLeg::segmentCollides(start, end, leg)) {
            _terrainCollisionLines->append(new FlightPath(start, end, this));
        }
    }

    setReadyToFly(_terrainCollisionLines->count() == 0 && !_routeChangedSinceQuery);
    emit readyToFlyChanged();

    // Both lists hold what buildMissionItems gives; the flight-path list only
    // its takeoff and waypoints, copied rather than the whole list built a
    // second time (mission items are heavy: a 300-waypoint route has over
    // 1,200).
    _clearFlightPathItems();
    QList<MissionItem*> stored;
    _appendMissionItems(stored);
    _setMissionItems(stored);
    for (const MissionItem* item : qAsConst(stored)) {
        if (item->command() == kPathCmdNavTakeoff || item->command() == kPathCmdNavWaypoint) {
            _flightPathItems.append(new MissionItem(*item, this));
        }
    }

    updateDistanceFromStart();
    emit updateTerrainProfile();
}

void MorvikWaypointMission::_applyReturnLeg(const TerrainPathQuery::PathHeightInfo_t& leg, double takeoffGround)
{
    const int count = _flightPath.count();
    const QGeoCoordinate last = _flightPath.at(count - 2);
    const double margin = terrainMargin(leg);
    const double lineAltitude = takeoffGround + _returnAlt - margin;
    const QGeoCoordinate start = atAltitude(last, lineAltitude);
    const QGeoCoordinate end = atAltitude(_flightPath.at(count - 1), lineAltitude);

    _returnPoint = last;
    // The return leg flies above home. A terrain-following route's last
    // waypoint goes up above sea level (or terrain): above home it is its
    // height over the terrain under it (the return leg's start) plus that
    // terrain's height over the takeoff point's, not the altitude it holds.
    double lastAltitude = last.altitude();
    const QList<WaypointItem*> waypoints = waypointItems();
    if ((_followTerrain || _followRadar) && returnAltFrame() == kFrameRelativeAlt && !waypoints.isEmpty()
        && !leg.heights.isEmpty()) {
        lastAltitude = waypoints.last()->flightAlt() + leg.heights.first() - takeoffGround;
    } else if (_useItemFrame) {
        // A route kept in the vehicle's frames: the last waypoint's height in
        // the return's frame (NaN where it cannot be known: the return then
        // flies the height the page shows).
        lastAltitude = _lastWaypointAltInReturnFrame(last.altitude(), leg.heights.isEmpty() ? qQNaN() : leg.heights.first());
    }
    // The check measures the return altitude above home; one given above sea
    // level or terrain (a route kept in the vehicle's frames) flies as given.
    if (returnAltFrame() != kFrameRelativeAlt || !MorvikTerrainLeg::segmentCollides(start, end, leg)) {
        if (std::isnan(lastAltitude) || lastAltitude < _returnAlt) {
            _returnPoint.setAltitude(_returnAlt);
        } else {
            _returnPoint.setAltitude(lastAltitude);
            setReturnAlt(lastAltitude);
        }
        return;
    }
    const double highest = leg.heights.isEmpty() ? takeoffGround : *std::max_element(leg.heights.cbegin(), leg.heights.cend());
    const double altitude = highest - takeoffGround + margin;
    _returnPoint.setAltitude(altitude);
    setReturnAlt(altitude);
}

void MorvikWaypointMission::updateDistanceFromStart()
{
    const QList<WaypointItem*> waypoints = waypointItems();
    if (waypoints.isEmpty()) {
        return;
    }
    double sum = waypoints.first()->coord().distanceTo(_takeoffCoordinate);
    for (int i = 0; i < waypoints.count(); i++) {
        waypoints[i]->setDistanceFromStart(sum);
        if (i + 1 < waypoints.count()) {
            sum += waypoints[i]->coord().distanceTo(waypoints[i + 1]->coord());
        }
    }
}

// ---------------------------------------------------------------------------
// Stored terrain state

void MorvikWaypointMission::setTerrainHeights(const QList<TerrainPathQuery::PathHeightInfo_t>& heights)
{
    _terrainHeights = heights;
    emit updateTerrainProfile();
}

void MorvikWaypointMission::setFlightPathItems(const QList<MissionItem*>& items)
{
    _clearFlightPathItems();
    _flightPathItems = items;
    for (MissionItem* item : items) {
        if (item && !item->parent()) {
            item->setParent(this);
        }
    }
    emit updateTerrainProfile();
}

void MorvikWaypointMission::_clearFlightPathItems()
{
    const QList<MissionItem*> items = _flightPathItems;
    _flightPathItems.clear();
    qDeleteAll(items);
}
