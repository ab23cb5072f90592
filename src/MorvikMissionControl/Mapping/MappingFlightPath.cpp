// The survey pattern of a mapping-area mission: the area shrunk or grown by
// the margin, parallel lines at the route angle and spacing clipped to it,
// ordered from the entry corner and flown back and forth, the shot points of
// hover-and-trigger, and the figures shown while planning.

#include "MorvikMappingAreaMission.h"

#include "FlightPath.h"
#include "MissionItem.h"
#include "QmlObjectListModel.h"
#include "RadarCalibrationMission.h"
#include "SurveyComplexItem.h"
#include "VntGeo.h"
#include "VntPlaneGeometry.h"

#include <QLineF>
#include <QPolygonF>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

// A vertex whose neighbours lie on one straight line through it (a split
// midpoint) has no bisector: it is left out of the offset.
bool mappingRunsStraightOn(const QPointF& previous, const QPointF& vertex, const QPointF& next)
{
    // The cross product over the lengths is the sine of the angle at the vertex and a negative dot
    // product puts the neighbours on opposite sides. With neighbours 5 m west and 5 m east, cross
    // is 0 and dot is -25: straight on. A spike that doubles back has a positive dot and is kept.
    const QPointF a = previous - vertex;
    const QPointF b = next - vertex;
    const double lengths = std::hypot(a.x(), a.y()) * std::hypot(b.x(), b.y());
    if (lengths == 0) {
        return false;
    }
    const double cross = a.x() * b.y() - a.y() * b.x();
    const double dot = a.x() * b.x() + a.y() * b.y();
    return dot < 0 && std::abs(cross) <= 1e-6 * lengths;
}

QList<QPointF> mappingWithoutStraightVertices(const QList<QPointF>& points)
{
    // Each vertex is tested against its neighbours in the full list, not in kept, so several
    // midpoints on one side are all dropped. The modulo joins the last vertex to the first.
    QList<QPointF> kept;
    const int n = points.count();
    for (int i = 0; i < n; i++) {
        if (!mappingRunsStraightOn(points[(i + n - 1) % n], points[i], points[(i + 1) % n])) {
            kept.append(points[i]);
        }
    }
    return kept;
}

bool mappingFinite(double value)
{
    return std::isfinite(value);
}

} // namespace

// Turns clockwise for a positive angle with y pointing up, hence the minus sign: 90 degrees about
// (0, 0) takes (0, 1) to (1, 0).
QPointF MorvikMappingAreaMission::rotatePoint(const QPointF& point, const QPointF& origin, double angle)
{
    const double radians = -angle * M_PI / 180.0;
    const double x = point.x() - origin.x();
    const double y = point.y() - origin.y();
    return QPointF(x * std::cos(radians) - y * std::sin(radians) + origin.x(),
                   x * std::sin(radians) + y * std::cos(radians) + origin.y());
}

// Moves each vertex along the bisector of its corner, outwards for a positive margin on a
// clockwise polygon. In a clockwise square of 100 m with margin -10, the corner (0, 100) moves
// 14.14 m to (10, 90), which puts both sides 10 m further in.
QPolygonF MorvikMappingAreaMission::offsetPolygon(const QPolygonF& polygon, double margin)
{
    const int n = polygon.count();
    if (n < 3) {
        return polygon;
    }
    QPolygonF result;
    for (int i = 0; i < n; i++) {
        const QPointF& vertex = polygon[i];
        const QPointF a = polygon[i == 0 ? n - 1 : i - 1] - vertex;
        const QPointF b = polygon[i == n - 1 ? 0 : i + 1] - vertex;
        const double lengthA = std::hypot(a.x(), a.y());
        const double lengthB = std::hypot(b.x(), b.y());
        QPointF u = a / lengthA;
        QPointF v = b / lengthB;
        const double cosTheta = u.x() * v.x() + u.y() * v.y();
        // The root is the sine of half the corner angle, which turns the distance between sides
        // into the distance along the bisector. An angle of 0 would divide by zero, so such a
        // vertex stays where it is.
        const double distance = qFuzzyCompare(cosTheta, 1.0) ? 0 : -margin / std::sqrt((1 - cosTheta) / 2);
        // At a reflex corner the sum of the two directions points out of the area; flipping both
        // makes w point inwards at every corner, so the sign of margin means the same everywhere.
        if (a.x() * b.y() - a.y() * b.x() < 0) {
            u = -u;
            v = -v;
        }
        const QPointF w = u + v;
        const double lengthW = std::hypot(w.x(), w.y());
        const QPointF moved = vertex + w * distance / lengthW;
        // A sharp vertex would move far beyond the margin: no usable offset.
        if (!(std::hypot(moved.x() - vertex.x(), moved.y() - vertex.y()) <= std::abs(margin) + kOffsetSlack)) {
            // The negated comparison is also true for NaN, which two equal neighbouring vertices
            // produce through a length of 0. One such vertex rejects the whole polygon.
            return QPolygonF();
        }
        result.append(moved);
    }
    return result;
}

// Rebuilds everything derived from the area in one pass: offset polygon, clipped lines, ordered
// transects, mission points, map lines and figures. The early returns leave the previous transects
// in place.
void MorvikMappingAreaMission::rebuildSinglePolygon()
{
    const int vertexCount = _vertices.count();
    if (_vertices.model()->count() < 3 || vertexCount < 3) {
        return;
    }
    const QList<QGeoCoordinate> vertices = _vertices.modelCoordinateList().mid(0, vertexCount);
    const QGeoCoordinate origin = vertices.first();

    // The offset assumes the station's clockwise winding: a negative margin
    // then keeps the path inside the area, whichever way it was drawn.
    QList<QPointF> points = VntVertexPath::nedPoints(vertices);
    if (!VntPlaneGeometry::isClockwise(vertices)) {
        std::reverse(points.begin(), points.end());
    }
    // Has to come before the offset: at an exactly straight vertex u + v is zero, the division
    // gives NaN and the whole offset would be refused.
    points = mappingWithoutStraightVertices(points);
    const QPolygonF offset = offsetPolygon(QPolygonF(points.toVector()), _polygonMargin);
    if (offset.isEmpty()) {
        return;
    }

    // The area of the margin-adjusted polygon (shoelace formula).
    double area = 0;
    const int n = offset.count();
    if (n >= 3) {
        for (int i = 0; i < n; i++) {
            area += offset[i].y() * (offset[(i + n - 1) % n].x() - offset[(i + 1) % n].x());
        }
        // The sum is negative for one winding and positive for the other. A square from (10, 10)
        // to (90, 90) sums to -12800 in clockwise order, so 6400 square metres.
        area = std::abs(area) / 2;
    }
    _flightArea = area;
    emit flightAreaChanged();

    QPolygonF polygon = offset;
    polygon.append(offset.first());
    const QRectF box = polygon.boundingRect();
    const QPointF center = box.center();
    // Written as !(width > 0) so that NaN is refused along with zero; the stepping loop below
    // needs a finite box.
    if ((box.width() == 0 && box.height() == 0) || !(box.width() > 0) || !(box.height() > 0)
        || center == QPointF(0, 0) || !mappingFinite(box.width()) || !mappingFinite(box.height()) || !mappingFinite(center.x())
        || !mappingFinite(center.y()) || !mappingFinite(box.x()) || !mappingFinite(box.y())) {
        return;
    }

    // Lines longer than the area in every direction, whatever the angle.
    const double maxWidth = std::max(box.width(), box.height()) + kLineOverhang;
    const double half = maxWidth / 2;
    // Raises the member itself, so the loop has a step that moves x on.
    if (_pathDistance < kMinPathDistance) {
        _pathDistance = kMinPathDistance;
    }
    // An area reaching a pole or half round the globe gets no transects
    // (and the figures of none) rather than millions of them.
    QList<QLineF> lines;
    if (VntPlaneGeometry::transectsBounded(maxWidth, _pathDistance)) {
        // Lines start out parallel to the y axis and are turned about the box centre by the route
        // angle. With the centre at x = 100, maxWidth 200 and a spacing of 50, they stand at 0,
        // 50, 100 and 150; the end value 200 is left out.
        for (double x = center.x() - half; x < center.x() - half + maxWidth; x += _pathDistance) {
            lines.append(QLineF(rotatePoint(QPointF(x, center.y() - half), center, _routeAngle),
                                rotatePoint(QPointF(x, center.y() + half), center, _routeAngle)));
        }
    } else {
        qCWarning(MorvikMissionLog) << "Mapping area too large for transects:" << maxWidth << "m at" << _pathDistance << "m";
    }
    QList<QLineF> clipped;
    SurveyComplexItem::intersectLinesWithPolygon(lines, polygon, clipped);
    QList<QLineF> aligned;
    // The alternation further down works only if all transects start out pointing the same way.
    SurveyComplexItem::alignLineDirections(clipped, aligned);

    QList<QList<QGeoCoordinate>> transects;
    for (const QLineF& line : qAsConst(aligned)) {
        QGeoCoordinate first;
        QGeoCoordinate last;
        // In the plane x is east and y is north, while the conversion takes north first.
        convertNedToGeo(line.p1().y(), line.p1().x(), 0, origin, first);
        convertNedToGeo(line.p2().y(), line.p2().x(), 0, origin, last);
        transects.append({ first, last });
    }
    // The four entry points combine two independent flips: 0 does neither, 1 reverses the order of
    // the transects, 2 their points and 3 both. This must precede the alternation: with two
    // transects, reversing the order afterwards would put the turned one first and start at the
    // wrong corner.
    if (_entryPoint == 2 || _entryPoint == 3) {
        VntPlaneGeometry::reverseTransectPoints(transects);
    }
    if (_entryPoint == 1 || _entryPoint == 3) {
        std::reverse(transects.begin(), transects.end());
    }
    // Lawn-mower: every second transect is flown the other way.
    for (int i = 1; i < transects.count(); i += 2) {
        std::reverse(transects[i].begin(), transects[i].end());
    }

    // Following the radar takes precedence when terrain following is also set.
    const int frame = _followRadar ? PathPoint::TerrainFrame : _followTerrain ? PathPoint::AmslFrame : PathPoint::RelativeFrame;
    // A held terrain answer belongs to the previous transects from now on.
    _transectPoints.clear();
    _transectsNewerThanQuery = true;
    setIsTerrainPathDataReady(false);
    for (const QList<QGeoCoordinate>& transect : qAsConst(transects)) {
        const QGeoCoordinate& entry = transect.first();
        const QGeoCoordinate& exit = transect.last();
        QList<PathPoint> transectPoints{ { entry, PathPoint::PointTransectEntry, frame } };
        const double length = entry.distanceTo(exit);
        if (_cameraTriggerMode == HoverAndTrig && length > _triggerDistance) {
            const double azimuth = entry.azimuthTo(exit);
            // A transect of 105 m with shots every 25 m gets 4 of them, at 25, 50, 75 and 100 m,
            // between the entry and the exit point.
            const int shots = int(std::floor(length / _triggerDistance));
            for (int k = 1; k <= shots; k++) {
                transectPoints.append({ entry.atDistanceAndAzimuth(k * _triggerDistance, azimuth, 0), PathPoint::PointShot, frame });
            }
        }
        transectPoints.append({ exit, PathPoint::PointTransectExit, frame });
        _transectPoints.append(transectPoints);
    }

    _terrainCollisionLines->beginReset();
    _terrainCollisionLines->clearAndDeleteContents();
    _visualTransects.clear();
    // The list is flat: entries 2i and 2i + 1 are the ends of transect i, in flying order.
    for (const QList<QGeoCoordinate>& transect : qAsConst(transects)) {
        for (const QGeoCoordinate& coordinate : transect) {
            _visualTransects.append(QVariant::fromValue(coordinate));
        }
    }
    _terrainCollisionLines->endReset();
    emit visualTransectsChanged();

    _photoCountEstimate = 0;
    _flightDistanceSum = 0;
    for (int i = 0; i < transects.count(); i++) {
        const double length = transects[i].first().distanceTo(transects[i].last());
        if (_triggerDistance > 0) {
            _photoCountEstimate += int(std::floor(length / _triggerDistance));
        }
        _flightDistanceSum += length;
        if (i + 1 < transects.count()) {
            // Adds the hop to the next transect. Two transects of 105 m whose facing ends are 50 m
            // apart make 260 m.
            _flightDistanceSum += transects[i].last().distanceTo(transects[i + 1].first());
        }
    }
    if (!transects.isEmpty()) {
        const QGeoCoordinate& first = transects.first().first();
        const QGeoCoordinate& last = transects.last().last();
        const bool home = _missionFinishAcion == ReturnToHome;
        // Needs both calibration items: the first is flown between take-off and the entry, the
        // second after the last transect. With fewer, the direct legs are counted.
        if (_radarCaliEnable && _radarModel->count() > 1) {
            const QGeoCoordinate before = _radarModel->value<RadarCalibrationMission*>(0)->center();
            const QGeoCoordinate after = _radarModel->value<RadarCalibrationMission*>(1)->center();
            _flightDistanceSum += _takeoffCoordinate.distanceTo(before) + before.distanceTo(first) + last.distanceTo(after);
            if (home) {
                _flightDistanceSum += after.distanceTo(_takeoffCoordinate);
            }
        } else {
            _flightDistanceSum += _takeoffCoordinate.distanceTo(first);
            if (home) {
                _flightDistanceSum += last.distanceTo(_takeoffCoordinate);
            }
        }
    }
    _flightTime = flightTimeText(_flightDistanceSum, _flightSpeed);

    emit flightTimeChanged();
    emit flightDistanceSumChanged();
    emit photoCountEstimateChanged();
    // Comes last, when points and figures already belong to the new transects.
    _restartTerrainQuery();
}

QString MorvikMappingAreaMission::flightTimeText(double distance, double speed)
{
    const double total = std::floor(distance / speed);
    // A day or more (or no speed) is no time of day: the text is empty.
    if (!mappingFinite(total) || total < 0 || total >= 24 * 3600) {
        return QString();
    }
    int seconds = int(total);
    // For example, 18500 m at 5 m/s is 3700 s, shown as 01:01:40.
    const int hours = seconds / 3600;
    seconds -= hours * 3600;
    const int minutes = seconds / 60;
    seconds -= minutes * 60;
    return QTime(hours, minutes, seconds).toString(QStringLiteral("hh:mm:ss"));
}
