// The terrain along a mapping-area mission's flight: the query, the raw
// flight path built from its answer (climb, clearance over high ground,
// terrain following or collision checks, exit and landing), the flat path
// without terrain data, and the vehicle's mission items.

#include "MorvikMappingAreaMission.h"

#include "FlightPath.h"
#include "MissionItem.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "MorvikTerrainLeg.h"
#include "QmlObjectListModel.h"
#include "RadarCalibrationMission.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntToolbox.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMappingCmdNavWaypoint          = 16;
constexpr int kMappingCmdNavReturnToLaunch    = 20;
constexpr int kMappingCmdNavLand              = 21;
constexpr int kMappingCmdNavTakeoff           = 22;
constexpr int kMappingCmdDoChangeSpeed        = 178;
constexpr int kMappingCmdDoSetCamTriggDist    = 206;
constexpr int kMappingCmdImageStartCapture    = 2000;
// Frame 2 goes on items that carry no position, such as speed changes. Frame 3 goes on waypoints
// whose altitude is counted from the takeoff ground, so any sea-level height must have that ground
// height subtracted first.
constexpr int kMappingFrameMission            = 2;
constexpr int kMappingFrameRelative           = 3;
// Metres between terrain samples, used to turn a sample index back into a position. It has to
// match the spacing of the samples in the answers, or obstacles are placed at the wrong point of
// the leg.
constexpr double kMappingSampleSpacing        = 30.0;
constexpr double kMappingExitSpeed            = 12.0;
constexpr double kMappingRadarApproachSpeed   = 10.0;

const double kMappingNaN = std::numeric_limits<double>::quiet_NaN();

using MappingLeg = TerrainPathQuery::PathHeightInfo_t;

// Keeps latitude and longitude and replaces only the altitude. The altitude has no reference of
// its own: the clearance search and collision checks pass heights above sea level, while path
// points in the relative frame pass heights above the takeoff ground.
QGeoCoordinate mappingAt(const QGeoCoordinate& position, double altitude)
{
    QGeoCoordinate point = position;
    point.setAltitude(altitude);
    return point;
}

// The strict comparison keeps the first of equal peaks, so index 0 means that nothing on the leg
// rises above its start. Callers use that as the level-flight case. A leg without samples yields
// height 0 and index 0.
double mappingMaxHeight(const MappingLeg& leg, int* index = nullptr)
{
    double highest = leg.heights.isEmpty() ? 0 : leg.heights.first();
    int at = 0;
    for (int i = 1; i < leg.heights.count(); i++) {
        if (leg.heights[i] > highest) {
            highest = leg.heights[i];
            at = i;
        }
    }
    if (index) {
        *index = at;
    }
    return highest;
}

double mappingFirstHeight(const MappingLeg& leg)
{
    return leg.heights.isEmpty() ? 0 : leg.heights.first();
}

double mappingLastHeight(const MappingLeg& leg)
{
    return leg.heights.isEmpty() ? 0 : leg.heights.last();
}

} // namespace

// ---------------------------------------------------------------------------
// The query

void MorvikMappingAreaMission::_abandonTerrainQuery()
{
    // The pointer is cleared straight after the release, so a queued signal from the old query no
    // longer matches the query held here.
    MorvikTerrainLeg::releaseQuery(_terrainQuery, this, true);
    _terrainQuery = nullptr;
}

// Builds one polyline whose order fixes the meaning of each answered leg: takeoff, first radar
// centre, survey points, second radar centre, takeoff again. Leg i joins points i and i+1. For two
// transects a-b and c-d with a return and no radar, the six points give five legs: takeoff-a, a-b,
// b-c, c-d, d-takeoff. buildRawFlightPath walks the legs in this order, so the two must change
// together.
void MorvikMappingAreaMission::elevationQuery()
{
    // Only the newest query's answer is applied; an abandoned one is stopped
    // and deleted, not left running.
    _abandonTerrainQuery();

    const bool radar = _radarCaliEnable && !(_radarModel->count() == 0);
    QList<QGeoCoordinate> path{ _takeoffCoordinate };
    // What the path contained is remembered here, because the radar and finish settings can change
    // before the answer arrives. The path builders use these flags to interpret the legs.
    _queryIncludesRadar = radar;
    if (radar) {
        path.append(_radarModel->value<RadarCalibrationMission*>(0)->center());
    }
    for (const QList<PathPoint>& transect : qAsConst(_transectPoints)) {
        for (const PathPoint& point : transect) {
            path.append(point.coordinate);
        }
    }
    if (_radarCaliEnable && _radarModel->count() > 1) {
        path.append(_radarModel->value<RadarCalibrationMission*>(1)->center());
    }
    _queryIncludesReturn = _missionFinishAcion == ReturnToHome;
    if (_queryIncludesReturn) {
        path.append(_takeoffCoordinate);
    }
    qCDebug(MorvikMissionLog) << "MorvikMappingAreaMission elevationQuery now: " << _transectPoints.count() << path.count();
    // The snapshot keeps the transects that belong to the coming answer. The builders read it
    // instead of _transectPoints, so the leg count still fits if the survey is rebuilt meanwhile.
    _queriedTransects = _transectPoints;
    _transectsNewerThanQuery = false;

    // A path of one point has no leg to sample, so no query is made. The mission is still marked
    // not ready below.
    if (path.count() > 1) {
        _terrainQuery = new TerrainPolyPathQuery(false);
        _setTerrainQueryFailed(false);
        _terrainDataRecieveCount = 0;
        _terrainDataQueryCount = path.count() - 2;
        emit terrainPathDataQueryCountChanged();
        _isTerrainPathDataReady = false;
        emit isTerrainPathDataReadyChanged();
        // Both connections are made before requestData. Queued delivery means a handler may run
        // after its query has been replaced, which is why each handler checks the sender first.
        connect(_terrainQuery, &TerrainPolyPathQuery::terrainPathDataUpdate, this,
                &MorvikMappingAreaMission::terrainPathCountUpdate, Qt::QueuedConnection);
        connect(_terrainQuery, &TerrainPolyPathQuery::terrainDataReceived, this,
                &MorvikMappingAreaMission::pathTerrainData, Qt::QueuedConnection);
        _terrainQuery->requestData(path);
    }
    // The mission cannot be flown on an older answer while a new one is awaited.
    // buildRawFlightPath may set it ready again.
    setReadyToFly(false);
    emit readyToFlyChanged();
}

void MorvikMappingAreaMission::terrainPathCountUpdate(int count)
{
    if (!MorvikTerrainLeg::fromQueryInFlight(sender(), _terrainQuery)) {
        return;
    }
    _terrainDataRecieveCount = count;
    emit terrainPathDataRecieveCountChanged();
}

// Replaces the held heights and rebuilds the path on success. On failure the heights stay empty,
// and that emptiness is what later lets buildFlatFlightPath run instead.
void MorvikMappingAreaMission::pathTerrainData(bool success, QList<TerrainPathQuery::PathHeightInfo_t> rgPathHeightInfo)
{
    if (!MorvikTerrainLeg::fromQueryInFlight(sender(), _terrainQuery)) {
        return;
    }
    _terrainHeights.clear();
    _setTerrainQueryFailed(!success);
    if (success) {
        _terrainHeights = rgPathHeightInfo;
        qCDebug(MorvikMissionLog) << "MappingAreaMission pathTerrainData recieve: " << _terrainHeights.count();
        buildRawFlightPath();
        // An answer for transects rebuilt since its query is drawn but not
        // flown: the next query's answer is.
        _isTerrainPathDataReady = !_transectsNewerThanQuery;
        emit isTerrainPathDataReadyChanged();
    } else {
        setReadyToFly(false);
        emit readyToFlyChanged();
    }
    // Released only after the answer has been used, and then cleared so that any further signal
    // from this query is ignored.
    MorvikTerrainLeg::releaseQuery(_terrainQuery, this, false);
    _terrainQuery = nullptr;
}

void MorvikMappingAreaMission::_setTerrainQueryFailed(bool failed)
{
    // The signal goes out only on a real change, so repeated failures do not notify listeners
    // again.
    if (failed != _terrainQueryFailed) {
        _terrainQueryFailed = failed;
        emit terrainQueryFailedChanged();
    }
}

// ---------------------------------------------------------------------------
// Helpers

bool MorvikMappingAreaMission::getCoordFromHeightIndex(int index, const QGeoCoordinate& start,
                                                       const QGeoCoordinate& end, const MappingLeg& leg, QGeoCoordinate& out)
{
    // Number of sample intervals on the leg. A 100 m leg gives ceil(100 / 30) = 4, so index 1 lies
    // a quarter of the way along and index 2 halfway.
    const int n = int(std::ceil(end.distanceTo(start) / kMappingSampleSpacing));
    if (index < 0 || index > leg.heights.count() - 1) {
        return false;
    }
    QGeoCoordinate position;
    // The last sample is pinned to the leg's end instead of being computed from the spacing, so
    // rounding cannot place it short of or beyond that point.
    if (index == leg.heights.count() - 1) {
        position = QGeoCoordinate(end.latitude(), end.longitude());
    } else if (n == 0) {
        out = start;
        return true;
    } else {
        // Where the terrain service took sample index: evenly in latitude and
        // longitude, the short way round (across the antimeridian where the
        // leg crosses it).
        const double fraction = double(index) / n;
        // Wrapping the difference keeps the interpolation on the short side. From 179 to -179
        // degrees the raw difference is -358, which wraps to 2, so the midpoint comes out at the
        // antimeridian.
        const double longitudeSpan = wrapLongitude(end.longitude() - start.longitude());
        position = QGeoCoordinate(start.latitude() + (end.latitude() - start.latitude()) * fraction,
                                  wrapLongitude(start.longitude() + longitudeSpan * fraction));
    }
    // The returned altitude is the terrain height at the sample, without clearance. Callers add
    // _altTolerance themselves.
    out = mappingAt(position, leg.heights[index]);
    return true;
}

// Walks from index back towards the start and returns the first sample whose height plus
// _altTolerance rises above the straight line from start to end. Altitudes and heights must share
// the sea-level reference. The result -1 means no obstacle was found, and also covers a leg
// shorter than one sample spacing or an index past the samples.
int MorvikMappingAreaMission::findObstacleBefore(int index, const QGeoCoordinate& start, const QGeoCoordinate& end,
                                                 const MappingLeg& leg) const
{
    const double d = end.distanceTo(start);
    if (d < kMappingSampleSpacing || index >= leg.heights.count()) {
        return -1;
    }
    double position = d;
    const int lastButOne = leg.heights.count() - 2;
    // Samples 0 and 1 are not tested, so terrain right beside the start does not count as an
    // obstacle.
    for (int j = index; j >= 2; j--) {
        // Height of the straight line at this distance from the start. From 50 m up to 110 m over
        // 300 m, the line is at 80 m halfway; with a tolerance of 10 m, terrain of 75 m there
        // counts as an obstacle because 85 exceeds 80.
        const double line = start.altitude() + (end.altitude() - start.altitude()) / d * position;
        if (leg.heights[j] + _altTolerance > line) {
            return j;
        }
        position -= j == lastButOne ? leg.finalDistanceBetween : leg.distanceBetween;
    }
    return -1;
}

// The indicator is shown only while this mission is the controller's current one and is not in the
// Saved state. Otherwise, or without a controller, the message goes to the log. It has no effect
// on readiness, which depends on the collision legs.
void MorvikMappingAreaMission::_showCollision(const QString& text)
{
    MorvikMissionController* controller = _cameraTable();
    const bool editing = controller && controller->currentMissionName() == name()
        && controller->missionStatus() != MorvikMissionController::Saved;
    if (editing) {
        MorvikMessages::showIndicator(kCollisionMessageMsecs, text);
    } else {
        qCDebug(MorvikMissionLog) << "_terrainCollisionLines: " << (controller ? controller->currentMissionName() : QString())
                                  << name() << (controller ? controller->missionStatus() : -1);
    }
}

// Each leg added here keeps the mission from becoming ready, because buildRawFlightPath requires
// the list to be empty at its end. The legs are parented to the mission and deleted when the list
// is next cleared.
void MorvikMappingAreaMission::_addCollisionLeg(const QGeoCoordinate& from, const QGeoCoordinate& to)
{
    auto* leg = new FlightPath(from, to, this);
    leg->setTerrainCollision(FlightPath::Collided);
    _terrainCollisionLines->append(leg);
}

// Drops intermediate points whose altitude is close to both neighbours, to save waypoints where
// the ground is even. The first and last points are kept, so a caller protects a point by placing
// it at an end of the list or adding it afterwards.
void MorvikMappingAreaMission::_thin(QList<PathPoint>& points) const
{
    if (points.count() < 3) {
        return;
    }
    const double threshold = _flightAlt < 50 ? 10 : 30;
    int i = 1;
    while (i <= points.count() - 2) {
        const double a = points[i - 1].coordinate.altitude();
        const double b = points[i].coordinate.altitude();
        const double c = points[i + 1].coordinate.altitude();
        // After a removal i stays put, so the next point is compared with the last one kept and a
        // slow slope cannot be thinned away entirely. With threshold 10, altitudes 100, 104, 112,
        // 113 lose only 104: then 112 differs from 100 by 12 and stays.
        if (std::abs(a - b) < threshold && std::abs(b - c) < threshold) {
            points.removeAt(i);
        } else {
            i++;
        }
    }
}

// The clearance search over one leg: points above the obstacles between P0
// and the highest terrain, nearest first. False when the search failed.
bool MorvikMappingAreaMission::_clearanceSearch(int highest, QGeoCoordinate summit, const QGeoCoordinate& from,
                                                const MappingLeg& leg, double groundZero, QList<PathPoint>& out) const
{
    // Points are collected from the summit back towards the start and reach the caller's list only
    // on success, so a failed search adds nothing to it.
    QList<PathPoint> recorded;
    int q = highest;
    // With the summit within the first two samples there is nothing between it and the start that
    // findObstacleBefore would test. No point is recorded, yet the search counts as successful.
    if (highest > 2) {
        while (true) {
            // The summit is raised by the clearance while still above sea level, because the
            // obstacle test needs that reference. The recorded point has groundZero subtracted to
            // fit the relative frame.
            const QGeoCoordinate raised = mappingAt(summit, summit.altitude() + _altTolerance);
            recorded.append({ mappingAt(raised, raised.altitude() - groundZero), PathPoint::PointPlain, kMappingFrameRelative });
            const int r = findObstacleBefore(q, from, raised, leg);
            if (r == -1) {
                break;
            }
            int next = -1;
            double top = -10000;
            // The highest sample between the start and the obstacle becomes the next summit, not
            // the obstacle itself. If the summit is at 8, the obstacle at 5 and the highest of
            // samples 1 to 5 at 4, the next round aims at sample 4 and tests from sample 3 down.
            for (int j = 1; j <= r; j++) {
                if (leg.heights[j] > top) {
                    top = leg.heights[j];
                    next = j;
                }
            }
            if (!getCoordFromHeightIndex(next, from, raised, leg, summit)) {
                return false;
            }
            // The new index is below the obstacle just found, which was itself no higher than the
            // old index. It shrinks every round, so the loop ends.
            q = next - 1;
            if (!(q > 2)) {
                break;
            }
        }
    }
    // The search ran from the summit backwards, so the points are turned round into flying order
    // before they are appended.
    std::reverse(recorded.begin(), recorded.end());
    out.append(recorded);
    return true;
}

// ---------------------------------------------------------------------------
// The raw flight path

void MorvikMappingAreaMission::buildRawFlightPath()
{
    if (_terrainHeights.isEmpty() || _queriedTransects.isEmpty()) {
        return;
    }
    const QList<MappingLeg>& legs = _terrainHeights;
    const bool follow = _followTerrain || _followRadar;
    const bool radar = _queryIncludesRadar && !(_radarModel->count() == 0);
    // Terrain height at takeoff, the zero of the relative frame. Below, sums with g0 are heights
    // above sea level, and g0 is subtracted when a point is stored.
    const double g0 = mappingFirstHeight(legs[0]);
    const PathPoint firstTarget = _queriedTransects.first().first();
    const PathPoint lastExit = _queriedTransects.last().last();
    RadarCalibrationMission* before = (_radarModel->count() == 0) ? nullptr : _radarModel->value<RadarCalibrationMission*>(0);
    RadarCalibrationMission* after = _radarModel->count() > 1 ? _radarModel->value<RadarCalibrationMission*>(1) : nullptr;
    const QGeoCoordinate x = _queryIncludesRadar && before ? before->center() : firstTarget.coordinate;

    _flightPathPoints.clear();
    // From here on each way out of the method has to call endReset exactly once, through abandon,
    // legMissing or directly. Otherwise the collision list stays in its reset state.
    _terrainCollisionLines->beginReset();
    _terrainCollisionLines->clearAndDeleteContents();
    auto abandon = [this]() {
        _flightPathPoints.clear();
        _terrainCollisionLines->clearAndDeleteContents();
        _terrainCollisionLines->endReset();
    };
    auto append = [this](const QGeoCoordinate& position, double altitude, int kind) {
        _flightPathPoints.append({ mappingAt(position, altitude), kind, kMappingFrameRelative });
    };

    // 1, 2: the entry.
    const double approach = _queryIncludesRadar && before ? before->flightAlt() + g0
                                                          : (follow ? mappingLastHeight(legs[0]) : g0) + _flightAlt;
    int summitIndex = 0;
    const double highest0 = mappingMaxHeight(legs[0], &summitIndex);
    if (_missionEntryMode == MissionEntryExitModeSimple) {
        // The climb clears both the target altitude and the highest ground on the leg. With
        // takeoff ground 100, flight altitude 60, a peak of 155 and tolerance 10, approach is 160
        // and climb 165, stored as 65.
        const double climb = std::max(approach, highest0 + _altTolerance);
        _takeoffCoordinate.setAltitude(climb - g0);
        append(_takeoffCoordinate, climb - g0, PathPoint::PointTakeoff);
        // When the ground forced a higher climb, the aircraft holds that height until it is over x
        // and descends only there, since the peak may lie anywhere on the leg.
        if (climb > approach) {
            append(x, climb - g0, PathPoint::PointPlain);
        }
    } else {
        _takeoffCoordinate.setAltitude(_missionEntryTakeoffAlt);
        // No ground on this leg is higher than the takeoff point, so the aircraft flies level at
        // the takeoff altitude.
        if (summitIndex == 0) {
            append(_takeoffCoordinate, _missionEntryTakeoffAlt, PathPoint::PointTakeoff);
            append(x, _missionEntryTakeoffAlt, PathPoint::PointPlain);
        } else {
            QGeoCoordinate summit;
            if (!getCoordFromHeightIndex(summitIndex, _takeoffCoordinate, x, legs[0], summit)) {
                qCDebug(MorvikMissionLog) << "getCoordFromHeightIndex error!!! ";
            } else {
                append(_takeoffCoordinate, _missionEntryTakeoffAlt, PathPoint::PointTakeoff);
                // A climb is needed only if the peak plus clearance is above the takeoff altitude.
                // The search then adds the points of a stepped climb, starting from the takeoff
                // altitude expressed above sea level.
                if (highest0 + _altTolerance > g0 + _missionEntryTakeoffAlt) {
                    const QGeoCoordinate from = mappingAt(_takeoffCoordinate, g0 + _missionEntryTakeoffAlt);
                    if (!_clearanceSearch(summitIndex, summit, from, legs[0], g0, _flightPathPoints)) {
                        abandon();
                        return;
                    }
                    // The summit height is held until over x if it exceeds the height wanted
                    // there. Descending straight from the summit could meet ground beyond it.
                    if (highest0 + _altTolerance > approach) {
                        append(x, highest0 + _altTolerance - g0, PathPoint::PointPlain);
                    }
                } else if (g0 + _missionEntryTakeoffAlt > approach) {
                    append(x, _missionEntryTakeoffAlt, PathPoint::PointPlain);
                }
            }
        }
    }

    // 3: the first target above its terrain.
    if (!(follow && !_queryIncludesRadar)) {
        const double target = _queryIncludesRadar && before ? before->flightAlt() : _flightAlt;
        if (mappingLastHeight(legs[0]) > target + g0) {
            _addCollisionLeg(_takeoffCoordinate, x);
            _showCollision(tr("Collision detected!!! Please increase the path altitude!"));
        }
    }

    // 4: the radar calibration before the survey (leg 1: R0 centre -> F).
    int leg = 1;
    if (radar && before) {
        // Leg 0 leads to the radar centre, so a second leg must exist to reach the survey.
        if (legs.count() < 2) {
            qCDebug(MorvikMissionLog) << "pathHeightInfo error: " << _queriedTransects.count() << 1 << legs.count();
            _terrainCollisionLines->endReset();
            return;
        }
        const MappingLeg& leg1 = legs[1];
        const QGeoCoordinate center = before->center();
        const double radarAlt = before->flightAlt();
        if (_missionEntryMode == MissionEntryExitModeSimple) {
            append(center, radarAlt, PathPoint::PointRadarBefore);
            const double z1 = (follow ? mappingLastHeight(leg1) : g0) + _flightAlt;
            // Same rule as the entry climb, applied from the radar centre to the first survey
            // point: climb over the centre, cross level, and come down over the survey point if
            // the terrain required more height than the survey does.
            const double s1 = std::max(z1, mappingMaxHeight(leg1) + _altTolerance);
            append(center, s1 - g0, PathPoint::PointPlain);
            if (s1 > z1) {
                append(firstTarget.coordinate, s1 - g0, PathPoint::PointPlain);
            }
        } else {
            int p = 0;
            const double highest1 = mappingMaxHeight(leg1, &p);
            if (p == 0) {
                append(center, radarAlt, PathPoint::PointRadarBefore);
                append(firstTarget.coordinate, radarAlt, PathPoint::PointPlain);
            } else {
                QGeoCoordinate summit;
                if (!getCoordFromHeightIndex(p, center, firstTarget.coordinate, leg1, summit)) {
                    qCDebug(MorvikMissionLog) << "getCoordFromHeightIndex error!!! ";
                } else {
                    append(center, radarAlt, PathPoint::PointRadarBefore);
                    if (highest1 + _altTolerance > radarAlt + g0) {
                        // Here the climb starts from the calibration altitude instead of the
                        // takeoff altitude. If the search fails, the whole path is dropped,
                        // including the entry points already added.
                        if (!_clearanceSearch(p, summit, mappingAt(center, radarAlt + g0), leg1, g0, _flightPathPoints)) {
                            abandon();
                            return;
                        }
                        if (highest1 + _altTolerance > g0 + _flightAlt) {
                            append(firstTarget.coordinate, highest1 + _altTolerance - g0, PathPoint::PointPlain);
                        }
                    } else if (radarAlt + g0 > (follow ? mappingLastHeight(leg1) : g0) + _flightAlt) {
                        append(firstTarget.coordinate, radarAlt, PathPoint::PointPlain);
                    }
                }
            }
        }
        // Legs 0 and 1 are used up by the entry and the calibration, so the survey legs start at
        // 2.
        leg = 2;
    }

    // 5
    emit takeoffCoordinateChanged();

    // 6: the transects and the connections between them.
    const int followFrame = _followTerrain ? PathPoint::AmslFrame : PathPoint::TerrainFrame;
    // Guards each read of the leg cursor. When it returns true it has already closed the list
    // reset, so the caller must return at once and not call endReset again.
    auto legMissing = [&]() {
        if (leg < legs.count()) {
            return false;
        }
        qCDebug(MorvikMissionLog) << "pathHeightInfo error: " << _queriedTransects.count() << leg << legs.count();
        _terrainCollisionLines->endReset();
        return true;
    };
    for (int j = 0; j < _queriedTransects.count(); j++) {
        const QList<PathPoint>& transect = _queriedTransects[j];
        if (transect.count() < 2) {
            continue;
        }
        for (int i = 0; i + 1 < transect.count(); i++) {
            if (legMissing()) {
                return;
            }
            // The cursor moves on by one for each transect segment and each connection, in the
            // order elevationQuery listed the points. Skipping one would pair all later segments
            // with the wrong ground.
            const MappingLeg& heights = legs[leg++];
            PathPoint a = transect[i];
            PathPoint b = transect[i + 1];
            // When following, the altitude is the local ground plus the flight altitude; otherwise
            // it is relative to takeoff. The copies keep the transect's own kind and frame, which
            // later decide the camera items.
            a.coordinate.setAltitude(_flightAlt + (follow ? mappingFirstHeight(heights) : 0));
            b.coordinate.setAltitude(_flightAlt + (follow ? mappingLastHeight(heights) : 0));
            QList<PathPoint> pending;
            // For later segments this point was already added as the end of the previous one, so
            // adding it again would duplicate a waypoint.
            if (i == 0) {
                pending.append(a);
            }
            if (follow) {
                const int n = heights.heights.count() - 1;
                QList<double> smoothed;
                smoothHeights(heights.heights, smoothed);
                const double length = a.coordinate.distanceTo(b.coordinate);
                const double azimuth = a.coordinate.azimuthTo(b.coordinate);
                // Only inner samples are placed, evenly along the segment; the ends are the
                // transect points themselves. With fewer than two intervals the loop does not run,
                // so an empty or single-sample leg causes no division by zero.
                for (int s = 1; s <= n - 1; s++) {
                    pending.append({ mappingAt(a.coordinate.atDistanceAndAzimuth(length * s / n, azimuth), smoothed[s] + _flightAlt),
                                     PathPoint::PointPlain, followFrame });
                }
                // Thinning comes before b is added, so b cannot be removed, and a survives as the
                // first element. Entry, exit and shot points therefore keep their camera actions.
                _thin(pending);
            }
            pending.append(b);
            _flightPathPoints.append(pending);
            // Without terrain following the survey altitude is relative to takeoff, so g0 is added
            // to both ends before comparing them with sea-level heights.
            if (!follow && MorvikTerrainLeg::segmentCollides(mappingAt(a.coordinate, _flightAlt + g0), mappingAt(b.coordinate, _flightAlt + g0), heights)) {
                _addCollisionLeg(a.coordinate, b.coordinate);
            }
        }
        if (j + 1 < _queriedTransects.count()) {
            if (legMissing()) {
                return;
            }
            const MappingLeg& heights = legs[leg++];
            const QGeoCoordinate h = mappingAt(transect.last().coordinate, _flightAlt);
            const QGeoCoordinate f = mappingAt(_queriedTransects[j + 1].first().coordinate, _flightAlt);
            if (follow) {
                const int n = heights.heights.count() - 1;
                const double length = h.distanceTo(f);
                const double azimuth = h.azimuthTo(f);
                // A connection adds only its inner samples, since both ends are already points of
                // the neighbouring transects. It uses the sampled heights directly, without the
                // smoothing applied inside transects.
                QList<PathPoint> pending;
                for (int s = 1; s <= n - 1; s++) {
                    pending.append({ mappingAt(h.atDistanceAndAzimuth(length * s / n, azimuth), heights.heights[s] + _flightAlt),
                                     PathPoint::PointPlain, followFrame });
                }
                _thin(pending);
                _flightPathPoints.append(pending);
            } else if (MorvikTerrainLeg::segmentCollides(mappingAt(h, _flightAlt + g0), mappingAt(f, _flightAlt + g0), heights)) {
                _addCollisionLeg(h, f);
            }
        }
    }

    // 7: the exit.
    if (_queryIncludesReturn || _queryIncludesRadar) {
        // Finds the leg that leaves the last survey point. It is the last leg, or the one before
        // it when a second radar centre lies between the survey and home. With seven legs, the
        // last two being exit to radar and radar to home, x is 5.
        const int x = legs.count() - ((_queryIncludesRadar && _queryIncludesReturn) ? 2 : 1);
        // Leg x - 1 is read below for the altitude at the end of the survey, so x has to be at
        // least 1.
        if (x < 1 || x >= legs.count()) {
            qCDebug(MorvikMissionLog) << "pathHeightInfo error: " << _queriedTransects.count() << x << legs.count();
            _terrainCollisionLines->endReset();
            return;
        }
        const MappingLeg& exitLeg = legs[x];
        // The exit as the queried transect holds it.
        const PathPoint exitPoint = lastExit;
        // Marks where the exit speed begins. buildMissionItems turns it into a speed change and
        // not a waypoint.
        _flightPathPoints.append({ exitPoint.coordinate, PathPoint::PointExitStart, kMappingFrameRelative });
        const double hmax = mappingMaxHeight(exitLeg) + _altTolerance;
        const double k = _queryIncludesRadar && after ? after->flightAlt() + g0 : (follow ? mappingFirstHeight(exitLeg) : g0) + _flightAlt;
        const double l = (follow ? mappingLastHeight(legs[x - 1]) : g0) + _flightAlt;
        // The exit is flown at the greatest of the survey's end altitude, the altitude wanted next
        // and the cleared peak, so it does not start with a descent. With takeoff ground 100,
        // flight altitude 60, a peak of 170 and tolerance 10, the heights are 160, 160 and 180,
        // and y is 80.
        const double y = std::max(l, std::max(k, hmax)) - g0;
        // The climb is made on the spot over the exit point, so the crossing that follows is level
        // at full clearance height.
        append(exitPoint.coordinate, y, PathPoint::PointPlain);
        if (_queryIncludesRadar && after) {
            append(after->center(), y, PathPoint::PointPlain);
            append(after->center(), after->flightAlt(), PathPoint::PointRadarAfter);
        } else {
            append(_takeoffCoordinate, y, PathPoint::PointReturn);
        }
        _returnAlt = y;
        emit returnAltChanged();
        if (_queryIncludesRadar && after && _missionFinishAcion == ReturnToHome && _queryIncludesReturn) {
            const MappingLeg& back = legs.last();
            const double n = mappingMaxHeight(back) + _altTolerance;
            // The leg from the second radar centre to home has its own peak. If that needs more
            // height than the calibration altitude, the aircraft climbs over the centre first;
            // otherwise it goes home at the calibration altitude.
            if (n > after->flightAlt() + g0) {
                append(after->center(), n - g0, PathPoint::PointPlain);
                append(_takeoffCoordinate, n - g0, PathPoint::PointReturn);
                _returnAlt = n - g0;
                emit returnAltChanged();
            } else {
                append(_takeoffCoordinate, after->flightAlt(), PathPoint::PointReturn);
                _returnAlt = after->flightAlt();
            }
            // The first sample of the home leg is the ground at the radar centre itself. Ground
            // above the calibration altitude there means the figure could not be flown.
            if (mappingFirstHeight(back) > after->flightAlt() + g0) {
                _addCollisionLeg(exitPoint.coordinate, after->center());
                _showCollision(tr("Collision detected!!! Please increase the afte-mission radar calibraion path altitude!"));
            }
        }
    }

    // 8: landing.
    if (_missionFinishAcion == LandNow) {
        const QGeoCoordinate place = _queryIncludesRadar && after ? after->center() : lastExit.coordinate;
        append(place, _landAlt, PathPoint::PointLand);
    }

    // 9, 10
    _wayPointCount = _flightPathPoints.count();
    emit wayPointCountChanged();
    _terrainCollisionLines->endReset();
    // Radar items that were not part of the query have no terrain behind them and no points in
    // this path, so they are removed. This stays after the last use of before and after, which
    // point into that list.
    if (!_queryIncludesRadar && !(_radarModel->count() == 0)) {
        _clearRadarItems();
        emit radarIndexChanged();
    }
    // A single collision leg is enough to keep the mission from being ready, so this must follow
    // all the checks above.
    setReadyToFly(!_terrainHeights.isEmpty() && (_terrainCollisionLines->count() == 0));
    emit readyToFlyChanged();
    double distance = 0;
    for (int i = 1; i < _flightPathPoints.count(); i++) {
        // distanceTo ignores altitude, so the total is the distance over the ground; climbs on the
        // spot add nothing.
        distance += _flightPathPoints[i - 1].coordinate.distanceTo(_flightPathPoints[i].coordinate);
    }
    setMissionDistance(distance);
    emit missionDistanceChanged();
    emit updateTerrainProfile();
    _setMissionItems({});
}

// ---------------------------------------------------------------------------
// Without terrain data

bool MorvikMappingAreaMission::buildFlatFlightPath()
{
    // The flat path is only for the case where no heights are held. With heights present the
    // method leaves the existing path alone and returns false.
    if (!_terrainHeights.isEmpty()) {
        return false;
    }
    _flightPathPoints.clear();
    // The efficient entry and terrain following both take their altitudes from ground samples, so
    // neither can be built here. The path has been cleared by now, so a refusal leaves it empty.
    if (_missionEntryMode == MissionEntryExitModeEfficiency || _queriedTransects.isEmpty() || _followTerrain) {
        MorvikMessages::showDialog(tr("No terrain data, waypoint create failed"), tr("Error"));
        return false;
    }
    RadarCalibrationMission* before = (_radarModel->count() == 0) ? nullptr : _radarModel->value<RadarCalibrationMission*>(0);
    RadarCalibrationMission* after = _radarModel->count() > 1 ? _radarModel->value<RadarCalibrationMission*>(1) : nullptr;
    const bool radar = _queryIncludesRadar && before;
    const PathPoint lastExit = _queriedTransects.last().last();
    const QGeoCoordinate x = radar ? before->center() : _queriedTransects.first().first().coordinate;
    auto append = [this](const QGeoCoordinate& position, double altitude, int kind) {
        _flightPathPoints.append({ mappingAt(position, altitude), kind, kMappingFrameRelative });
    };

    // Without samples the flight altitude above the takeoff ground is used for the entry and the
    // survey alike, and no clearance over terrain is worked out.
    append(_takeoffCoordinate, _flightAlt, PathPoint::PointTakeoff);
    append(x, _flightAlt, radar ? PathPoint::PointRadarBefore : PathPoint::PointPlain);
    _takeoffCoordinate.setAltitude(_flightAlt);
    emit takeoffCoordinateChanged();
    for (const QList<PathPoint>& transect : qAsConst(_queriedTransects)) {
        for (const PathPoint& point : transect) {
            // Kind and frame are carried over from the transect, so the camera items come out as
            // they would on a path built from terrain.
            _flightPathPoints.append({ mappingAt(point.coordinate, _flightAlt), point.kind, point.frame });
        }
    }
    if (_queryIncludesReturn || _queryIncludesRadar) {
        if (_missionFinishAcion == ReturnToHome) {
            _flightPathPoints.append({ lastExit.coordinate, PathPoint::PointExitStart, kMappingFrameRelative });
        }
        if (_queryIncludesRadar && after) {
            append(after->center(), after->flightAlt(), PathPoint::PointRadarAfter);
        } else {
            append(_takeoffCoordinate, _flightAlt, PathPoint::PointReturn);
        }
        if (_queryIncludesRadar && after && _missionFinishAcion == ReturnToHome) {
            append(_takeoffCoordinate, std::max(after->flightAlt(), _flightAlt), PathPoint::PointReturn);
            _returnAlt = after->flightAlt();
            emit returnAltChanged();
        }
        if (_missionFinishAcion == LandNow) {
            append(_queryIncludesRadar && after ? after->center() : lastExit.coordinate, _landAlt, PathPoint::PointLand);
        }
    } else if (_missionFinishAcion == LandNow) {
        append(lastExit.coordinate, _landAlt, PathPoint::PointLand);
    }
    if (!_queryIncludesRadar && !(_radarModel->count() == 0)) {
        _clearRadarItems();
        emit radarIndexChanged();
    }
    _wayPointCount = _flightPathPoints.count();
    emit wayPointCountChanged();
    return true;
}

// ---------------------------------------------------------------------------
// The vehicle's mission items

void MorvikMappingAreaMission::appendRadarCalibrationItems(int index, QList<MissionItem*>& items, int& sequence,
                                                           bool& speedPending)
{
    if (index < 0 || index >= _radarModel->count()) {
        return;
    }
    const auto* item = _radarModel->value<RadarCalibrationMission*>(index);
    const QGeoCoordinate c = item->center();
    const double r = item->radius();
    // The factor is twice the square root of two: the diagonal of a square with side 2r. For r =
    // 10 the side points are 20 m from the centre and the far point about 28.3 m.
    const double wide = 2.828427124 * r;
    // Two squares touch at the centre, one to the west and one to the east. The path returns to
    // the centre after each, and successive points lie 2r apart. West is flown anticlockwise and
    // east clockwise, which gives turns in both directions.
    const QList<QGeoCoordinate> figure = {
        c, c.atDistanceAndAzimuth(2 * r, 315), c.atDistanceAndAzimuth(wide, 270), c.atDistanceAndAzimuth(2 * r, 225), c,
        c.atDistanceAndAzimuth(2 * r, 45), c.atDistanceAndAzimuth(wide, 90), c.atDistanceAndAzimuth(2 * r, 135), c,
    };
    auto speed = [&](double value) {
        items.append(new MissionItem(sequence++, kMappingCmdDoChangeSpeed, kMappingFrameMission, 1, value, -1, 0, 0, 0, 0, true, false, nullptr));
    };
    for (int i = 0; i < figure.count(); i++) {
        // Applies only ahead of the first point, since the flag is cleared at once. Clearing it
        // also stops the next plain waypoint from adding the survey speed again.
        if (speedPending) {
            speed(kMappingRadarApproachSpeed);
            speedPending = false;
        }
        const QGeoCoordinate point = mappingAt(figure[i], c.altitude());
        items.append(new MissionItem(sequence++, kMappingCmdNavWaypoint, kMappingFrameRelative, 0, r, 0, kMappingNaN, point.latitude(),
                                     point.longitude(), point.altitude(), true, false, nullptr));
        // The calibration speed is set after the centre point, so the way to the centre is flown
        // at the earlier speed and only the figure at the item's own.
        if (i == 0) {
            speed(item->flightSpeed());
        }
        // On a mission that returns home, the calibration speed is replaced at the last point: by
        // the survey speed after the first calibration, by the exit speed after the second.
        if (i == figure.count() - 1 && _missionFinishAcion == ReturnToHome) {
            speed(index == 0 ? _flightSpeed : kMappingExitSpeed);
        }
    }
}

// Translates the path points in order into vehicle commands, one point often giving several items.
// The items are created without a parent, so the owner of the list is responsible for deleting
// them. On a refusal nothing is appended.
void MorvikMappingAreaMission::buildMissionItems(QList<MissionItem*>& items)
{
    if (!(_isTerrainPathDataReady && !_flightPathPoints.isEmpty())) {
        // The held answer belongs to an earlier path: it is not flown.
        if (!_terrainHeights.isEmpty()) {
            MorvikMessages::showDialog(tr("No terrain data, waypoint create failed"), tr("Error"));
            return;
        }
        if (!buildFlatFlightPath()) {
            return;
        }
    }
    int sequence = 0;
    bool speedPending = true;
    const double yaw = _vehicleYaw;
    auto speed = [&](double value) {
        items.append(new MissionItem(sequence++, kMappingCmdDoChangeSpeed, kMappingFrameMission, 1, value, -1, 0, 0, 0, 0, true, false, nullptr));
    };
    // Sends the survey speed once, after the first waypoint. Callers add their waypoint before
    // calling it, because a plain waypoint checks the same flag to choose its yaw.
    auto pendingSpeed = [&]() {
        if (speedPending) {
            speed(_flightSpeed);
            speedPending = false;
        }
    };
    auto waypoint = [&](const PathPoint& point, double p1, double p2, double p4) {
        items.append(new MissionItem(sequence++, kMappingCmdNavWaypoint, point.frame, p1, p2, 0, p4, point.coordinate.latitude(),
                                     point.coordinate.longitude(), point.coordinate.altitude(), true, false, nullptr));
    };
    for (const PathPoint& point : qAsConst(_flightPathPoints)) {
        switch (point.kind) {
        case PathPoint::PointTakeoff:
            items.append(new MissionItem(sequence++, kMappingCmdNavTakeoff, point.frame, _flightAlt, _turnAroundDistance,
                                         _flightSpeed, kMappingNaN, point.coordinate.latitude(), point.coordinate.longitude(),
                                         point.coordinate.altitude(), true, false, nullptr));
            // The pending flag is left set here, so the first waypoint or calibration after
            // takeoff still adds its own speed item.
            speed(_flightSpeed);
            break;
        case PathPoint::PointPlain:
            // The first plain waypoint gets NaN instead of a yaw, which leaves the heading to the
            // autopilot; later ones hold the mission yaw.
            waypoint(point, 0, _turnAroundDistance, speedPending ? kMappingNaN : yaw);
            pendingSpeed();
            break;
        case PathPoint::PointTransectEntry:
        case PathPoint::PointTransectExit:
            waypoint(point, 0, _turnAroundDistance, yaw);
            pendingSpeed();
            // The trigger item follows its waypoint, so the camera changes state when that point
            // is reached. The entry sets the shot distance, and the exit sends 0, which stops
            // distance triggering.
            items.append(new MissionItem(sequence++, kMappingCmdDoSetCamTriggDist, point.frame,
                                         point.kind == PathPoint::PointTransectEntry ? _triggerDistance : 0, 0, 1, 0, 0,
                                         0, 0, true, false, nullptr));
            break;
        case PathPoint::PointShot:
            // The vehicle waits at the point only in hover mode; in other modes the hold time is 0
            // and the photo is taken without a stop.
            waypoint(point, _cameraTriggerMode == HoverAndTrig ? _hoverDelayTime : 0, 0, yaw);
            pendingSpeed();
            // Sequence number 0 in param4: ArduPilot refuses the item with a NaN there.
            items.append(new MissionItem(sequence++, kMappingCmdImageStartCapture, kMappingFrameMission, 0, 0, 1, 0, kMappingNaN, kMappingNaN,
                                         kMappingNaN, true, false, nullptr));
            break;
        // No waypoint is written, because the point repeats the position of the last survey point
        // just flown. Only the speed changes from there on.
        case PathPoint::PointExitStart:
            speed(kMappingExitSpeed);
            break;
        case PathPoint::PointReturn:
            // The waypoint brings the vehicle over home at the planned height before the return
            // command takes over, so the crossing uses the clearance worked out for it.
            waypoint(point, 0, _turnAroundDistance, yaw);
            items.append(new MissionItem(sequence++, kMappingCmdNavReturnToLaunch, point.frame, 0, 0, 0, 0, 0, 0, 0, true,
                                         false, nullptr));
            break;
        case PathPoint::PointLand:
            items.append(new MissionItem(sequence++, kMappingCmdNavLand, point.frame, 0, 0, 0, yaw, point.coordinate.latitude(),
                                         point.coordinate.longitude(), _landAlt, true, false, nullptr));
            break;
        case PathPoint::PointRadarBefore:
            // Index 0 is the calibration before the survey and index 1 the one after it, matching
            // the order in which the path builders read the radar list.
            appendRadarCalibrationItems(0, items, sequence, speedPending);
            break;
        case PathPoint::PointRadarAfter:
            appendRadarCalibrationItems(1, items, sequence, speedPending);
            break;
        default:
            break;
        }
    }
}
