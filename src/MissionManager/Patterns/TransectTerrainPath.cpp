/*
 * Turns transects and the ground heights along them into a flight path that keeps a set distance
 * above the terrain. The points are held in parallel arrays, where one index stands for the same
 * point in each, together with the distance to the next point. The heights are checked by
 * answerFits(), then build() fills the arrays, adjustForMaxRates() raises points next to legs that
 * are too steep, dropPointsWithinTolerance() thins the added points and flightPath() copies out
 * the result. Without heights, build() gives each point the distance to the surface alone.
 */
#include "TransectTerrainPath.h"

#include <QtMath>

#include <cmath>

namespace {

// The sphere QGeoCoordinate measures distances and azimuths on, in metres.
constexpr double terrainPathEarthRadius = 6371007.2;

// Leaving out empty transects makes neighbours in the result follow each other in flight, so
// build() finds one hop between each pair, matching legCount(). The pointers refer into the
// caller's list, which must outlive the result unchanged.
QList<const QList<TransectPoint>*> nonEmptyTransects(const QList<QList<TransectPoint>>& transects)
{
    QList<const QList<TransectPoint>*> result;
    for (const QList<TransectPoint>& transect : transects) {
        if (!transect.isEmpty()) {
            result.append(&transect);
        }
    }
    return result;
}

} // namespace

// Hops between transects count as legs and empty transects add none: transects of 4, 0 and 3
// points give 7 points and 6 legs.
int TransectTerrainPath::legCount(const QList<QList<TransectPoint>>& transects)
{
    int points = 0;
    for (const QList<TransectPoint>& transect : transects) {
        points += transect.count();
    }
    return points > 1 ? points - 1 : 0;
}

bool TransectTerrainPath::answerFits(const QList<QList<TransectPoint>>& transects, const QList<PathHeightInfo_t>& answer, QString& reason)
{
    const int legs = legCount(transects);
    if (answer.count() != legs) {
        reason = QStringLiteral("terrain answer has %1 legs, the path has %2").arg(answer.count()).arg(legs);
        return false;
    }
    for (int i = 0; i < answer.count(); i++) {
        const QList<double>& heights = answer[i].heights;
        // Two heights are the least a leg can have: they stand for its ends, and
        // _appendLegInterior() divides by the count less one.
        if (heights.count() < 2) {
            reason = QStringLiteral("terrain answer for leg %1 holds %2 heights").arg(i).arg(heights.count());
            return false;
        }
        for (double height : heights) {
            // A NaN height would make the altitude NaN, and as comparisons with NaN are false, the
            // rate limits would pass it on into the flight path.
            if (!std::isfinite(height)) {
                reason = QStringLiteral("terrain answer for leg %1 holds an unknown height").arg(i);
                return false;
            }
        }
    }
    return true;
}

void TransectTerrainPath::_append(double latitude, double longitude, double altitude, int kind)
{
    _latitude.append(latitude);
    _longitude.append(longitude);
    _altitude.append(altitude);
    _kind.append(kind);
    // Stays 0 until a leg leaves this point and the caller writes its length through last(); the
    // final point of the path keeps 0.
    _distanceToNext.append(0);
}

// Adds only the points strictly between the two ends, which build() appends itself. A 90 m leg
// with 4 heights has steps of 30 m and gets points at 30 m and 60 m; with 2 heights nothing is
// added and the step is the whole leg.
void TransectTerrainPath::_appendLegInterior(const QGeoCoordinate& from, const QGeoCoordinate& to, const PathHeightInfo_t& info, double distanceToSurface)
{
    const int    heights = info.heights.count();
    const double legLength = from.distanceTo(to);
    const double step = legLength / (heights - 1);

    // Great-circle points at equal steps from `from` along its azimuth to
    // `to`, as QGeoCoordinate::atDistanceAndAzimuth places them, with the
    // trigonometry of the leg computed once.
    const double lat1 = qDegreesToRadians(from.latitude());
    const double lon1 = qDegreesToRadians(from.longitude());
    const double azimuth = qDegreesToRadians(from.azimuthTo(to));
    const double sinLat1 = std::sin(lat1), cosLat1 = std::cos(lat1);
    const double sinAz = std::sin(azimuth), cosAz = std::cos(azimuth);

    // The last stored point must be `from` at this moment, so build() has to append it before
    // calling here.
    _distanceToNext.last() = step;
    for (int l = 1; l <= heights - 2; l++) {
        const double ratio = step * l / terrainPathEarthRadius;
        const double sinRatio = std::sin(ratio), cosRatio = std::cos(ratio);
        const double sinLat2 = sinLat1 * cosRatio + cosLat1 * sinRatio * cosAz;
        const double lat2 = std::asin(sinLat2);
        double lon2 = lon1 + std::atan2(sinAz * sinRatio * cosLat1, cosRatio - sinLat1 * sinLat2);
        // Keeps the longitude in range when a leg crosses the antimeridian: 180.5 degrees becomes
        // -179.5.
        if (lon2 > M_PI) {
            lon2 -= 2 * M_PI;
        } else if (lon2 < -M_PI) {
            lon2 += 2 * M_PI;
        }
        _append(qRadiansToDegrees(lat2), qRadiansToDegrees(lon2), info.heights[l] + distanceToSurface, TransectPoint::TerrainAdded);
        _distanceToNext.last() = step;
    }
}

void TransectTerrainPath::build(const QList<QList<TransectPoint>>& transects, const QList<PathHeightInfo_t>* answer, double distanceToSurface)
{
    _latitude.clear();
    _longitude.clear();
    _altitude.clear();
    _kind.clear();
    _distanceToNext.clear();

    int reserve = 0;
    for (const QList<TransectPoint>& transect : transects) {
        reserve += transect.count();
    }
    if (answer) {
        for (const PathHeightInfo_t& info : *answer) {
            // Slightly more than needed, because each leg's heights include its ends, already
            // counted as points: one leg with 4 heights reserves 6 places and fills 4.
            reserve += info.heights.count();
        }
    }
    _latitude.reserve(reserve);
    _longitude.reserve(reserve);
    _altitude.reserve(reserve);
    _kind.reserve(reserve);
    _distanceToNext.reserve(reserve);

    const QList<const QList<TransectPoint>*> used = nonEmptyTransects(transects);
    // Runs through the answer in flight order and must advance once per leg, hops included. For
    // two transects of 2 points, leg 0 is the first transect, leg 1 the hop and leg 2 the second
    // transect.
    int leg = 0;
    for (int t = 0; t < used.count(); t++) {
        const QList<TransectPoint>& transect = *used[t];
        if (transect.count() == 1) {
            // A lone point: its ground height starts the leg that leaves it,
            // or ends the one that reached it.
            double ground = 0;
            if (answer && !answer->isEmpty()) {
                // With a transect of 2 points followed by a lone point, the answer has 2 legs and
                // `leg` is 2 here, so the last height of leg 1 is taken.
                ground = leg < answer->count() ? answer->at(leg).heights.first() : answer->at(leg - 1).heights.last();
            }
            _append(transect[0].coordinate.latitude(), transect[0].coordinate.longitude(), distanceToSurface + ground, transect[0].kind);
        }
        for (int i = 0; i + 1 < transect.count(); i++) {
            const TransectPoint& from = transect[i];
            const TransectPoint& to   = transect[i + 1];
            double fromAltitude = distanceToSurface;
            double toAltitude   = distanceToSurface;
            const PathHeightInfo_t* info = answer ? &answer->at(leg++) : nullptr;
            if (info) {
                fromAltitude += info->heights.first();
                toAltitude   += info->heights.last();
            }
            // Later `from` points were already appended as the `to` of the leg before. Appending
            // them again would put zero-length legs into the path.
            if (i == 0) {
                _append(from.coordinate.latitude(), from.coordinate.longitude(), fromAltitude, from.kind);
            }
            if (info) {
                _appendLegInterior(from.coordinate, to.coordinate, *info, distanceToSurface);
            } else {
                _distanceToNext.last() = from.coordinate.distanceTo(to.coordinate);
            }
            _append(to.coordinate.latitude(), to.coordinate.longitude(), toAltitude, to.kind);
        }
        if (t + 1 < used.count()) {
            const QGeoCoordinate& exit  = transect.last().coordinate;
            const QGeoCoordinate& entry = used[t + 1]->first().coordinate;
            if (answer) {
                // Fills in terrain points between the transects only; the exit is already stored
                // and the entry is appended in the next round.
                _appendLegInterior(exit, entry, answer->at(leg++), distanceToSurface);
            } else {
                _distanceToNext.last() = exit.distanceTo(entry);
            }
        }
    }
}

// Points are only ever raised, so the path never gets closer to the ground than build() placed it.
// Returns the number of passes over the path, or 0 if the speed is NaN or neither limit is set.
int TransectTerrainPath::adjustForMaxRates(double flightSpeed, double maxClimbRate, double maxDescentRate)
{
    if (std::isnan(flightSpeed)) {
        return 0;
    }
    // Written as a negated comparison so that a NaN rate, like zero or a negative one, switches
    // its limit off.
    if (!(maxClimbRate > 0) && !(maxDescentRate > 0)) {
        return 0;
    }

    const int n = _altitude.count();
    int passes = 0;

    if (maxClimbRate > 0) {
        // A climb that is too steep raises the lower (earlier) point, which can
        // make the leg before it too steep in turn: walking the path backwards
        // carries each raise along in the same pass, so the loop settles after
        // one pass that changes and one that confirms, however long the slope.
        bool changed = true;
        while (changed) {
            changed = false;
            passes++;
            for (int i = n - 2; i >= 0; i--) {
                const double seconds = _distanceToNext[i] / flightSpeed;
                const double rate = (_altitude[i + 1] - _altitude[i]) / seconds;
                // The slack absorbs rounding, which could otherwise make a leg just set to the
                // limit look too steep again and keep the loop running. On a zero-length leg the
                // two altitudes become equal, the rate is then NaN and the test is false.
                if (rate > 0 && rate - maxClimbRate > rateSlack) {
                    // With legs of 10 s and a limit of 2 m/s, altitudes 50, 60, 100 become 50, 80,
                    // 100 and then 60, 80, 100 in one backward walk.
                    _altitude[i] = _altitude[i + 1] - seconds * maxClimbRate;
                    changed = true;
                }
            }
        }
    }

    // Running after the climb limit does not undo it: a raised point still ends a descent, and a
    // climb that starts there only gets flatter. With 10 s legs and a limit of 2 m/s, altitudes
    // 100, 60, 50 become 100, 80, 60.
    if (maxDescentRate > 0) {
        // A descent that is too steep raises the later point, which can make
        // the next leg too steep: walking forwards carries the raise along.
        bool changed = true;
        while (changed) {
            changed = false;
            passes++;
            for (int i = 0; i + 1 < n; i++) {
                const double seconds = _distanceToNext[i] / flightSpeed;
                const double rate = (_altitude[i + 1] - _altitude[i]) / seconds;
                if (rate < 0 && rate + maxDescentRate < -rateSlack) {
                    _altitude[i + 1] = _altitude[i] - seconds * maxDescentRate;
                    changed = true;
                }
            }
        }
    }

    return passes;
}

void TransectTerrainPath::dropPointsWithinTolerance(double tolerance)
{
    const int n = _altitude.count();
    if (n == 0) {
        return;
    }
    int kept = 1;
    double lastKeptAltitude = _altitude[0];
    for (int i = 1; i < n; i++) {
        // Comparing with the last kept point, not the previous one, stops a gentle slope from
        // vanishing step by step: at tolerance 10, altitudes 100, 106, 112 lose 106 but keep 112.
        // Points of other kinds stay at any altitude, as they mark the transects and where image
        // taking starts and stops.
        if (_kind[i] == TransectPoint::TerrainAdded && std::fabs(_altitude[i] - lastKeptAltitude) <= tolerance) {
            continue;
        }
        // Compacts in place; `kept` never passes `i`, so no point is overwritten before it has
        // been read.
        _latitude[kept]  = _latitude[i];
        _longitude[kept] = _longitude[i];
        _altitude[kept]  = _altitude[i];
        _kind[kept]      = _kind[i];
        lastKeptAltitude = _altitude[i];
        kept++;
    }
    _latitude.resize(kept);
    _longitude.resize(kept);
    _altitude.resize(kept);
    _kind.resize(kept);
    // Distances no longer describe the thinned path; rates are limited before.
    _distanceToNext.fill(0, kept);
}

QList<TransectPoint> TransectTerrainPath::flightPath() const
{
    QList<TransectPoint> path;
    path.reserve(_altitude.count());
    for (int i = 0; i < _altitude.count(); i++) {
        TransectPoint point;
        // The altitude travels inside the coordinate, where _adjustTransectsForTerrain() reads it
        // for the altitude bounds.
        point.coordinate = QGeoCoordinate(_latitude[i], _longitude[i], _altitude[i]);
        point.kind = _kind[i];
        path.append(point);
    }
    return path;
}
