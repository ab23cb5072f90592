/*
 * Keeps the path, the drag handles, the centre and the area of a map shape in step while its
 * vertices are edited. An edit goes through _writeVertex or straight to _vertices and is then
 * announced with pathChanged; the adjusts and the delete do this through _refresh, which derives
 * centre and area anew. The centre is worked out from the path but the area from the handle
 * objects, so an edit that reached only one of them would make the two disagree. The mission
 * methods pass the vertex coordinates to the mission controller and take no result back.
 */
#include "MorvikPolygon.h"

#include "MorvikMissionController.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntToolbox.h"

#include <QPointF>

#include <cmath>

Q_LOGGING_CATEGORY(MorvikPolygonLog, "MorvikPolygonLog")

namespace {

// Looked up on each call instead of being kept; without an application or toolbox it gives null,
// which both callers check for.
MorvikMissionController* missionController()
{
    VntApplication* app = vntApp();
    return app && app->toolbox() ? app->toolbox()->morvikMissionController() : nullptr;
}

} // namespace

MorvikPolygon::MorvikPolygon(const QList<QGeoCoordinate>& coordinates, QObject* parent)
    : QObject(parent)
    , _vertices(this)
    , _polyGonColor(QStringLiteral("purple"))
{
    _init(coordinates);
}

MorvikPolygon::MorvikPolygon(const QList<QGeoCoordinate>& coordinates, bool isLineStyle, bool flag, const QString& color,
                             double opacity, QObject* parent)
    : QObject(parent)
    , _vertices(this)
    , _polyGonColor(color)
    , _polyGonOpacity(opacity)
    , _isLineStyle(isLineStyle)
    , _showCenter(false)
    , _showSplitHandle(false)
{
    Q_UNUSED(flag)
    _init(coordinates);
}

void MorvikPolygon::_init(const QList<QGeoCoordinate>& coordinates)
{
    _colorList = { QStringLiteral("green"), QStringLiteral("red"),    QStringLiteral("yellow"),
                   QStringLiteral("blue"),  QStringLiteral("purple"), QStringLiteral("white") };
    // The first entry is an integer 0: QML shows it as "0", not "0.0".
    _opacityList = { 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7 };
    _vertices.append(coordinates);
    if (_vertices.count() > 0) {
        _vertices.select(0, "MorvikPolygon", "Polygon", MorvikPolygonLog);
    }
    // With two vertices or fewer this leaves _center invalid, a state that setCenter and
    // createMappingMission test for.
    updateCenter();
    emit pathChanged();
    updateArea();
}

// ---------------------------------------------------------------------------
// Properties

void MorvikPolygon::setCenter(const QGeoCoordinate& center)
{
    if (center == _center) {
        return;
    }
    // Distance and azimuth are measured from the old centre, so _center may be replaced only after
    // the loop. Without a valid old centre there is no displacement: the vertices stay and only
    // the centre is stored. The 0 keeps each vertex's altitude.
    if (_center.isValid()) {
        const double distance = _center.distanceTo(center);
        const double azimuth = _center.azimuthTo(center);
        for (int i = 0; i < _vertices.count(); i++) {
            _writeVertex(i, _vertices.coordinate(i).atDistanceAndAzimuth(distance, azimuth, 0));
        }
    }
    emit pathChanged();
    _center = center;
    emit centerChanged(_center);
}

void MorvikPolygon::setSelectedVertexIndex(int index)
{
    // The signal carries selected() and not index, since an index out of range ends up as -1.
    if (_vertices.select(index, "MorvikPolygon", "Polygon", MorvikPolygonLog)) {
        emit selectedVertexChanged(_vertices.selected());
    }
}

void MorvikPolygon::setPolyGonColor(const QString& color)
{
    _polyGonColor = color;
    emit polyGonColorChanged();
}

void MorvikPolygon::setPolygonArea(double area)
{
    // A written area stands only until the next updateArea, which overwrites it.
    if (area != _polygonArea) {
        _polygonArea = area;
        emit areaChanged();
    }
}

void MorvikPolygon::setPolyGonOpacity(double opacity)
{
    if (opacity != _polyGonOpacity) {
        _polyGonOpacity = opacity;
        emit opacityChanged();
    }
}

void MorvikPolygon::setIsLineStyle(bool isLineStyle)
{
    if (isLineStyle != _isLineStyle) {
        _isLineStyle = isLineStyle;
        emit isLineStyleChanged();
    }
}

void MorvikPolygon::setShowCenter(bool showCenter)
{
    if (showCenter != _showCenter) {
        _showCenter = showCenter;
        emit showCenterChanged();
    }
}

void MorvikPolygon::setShowSplitHandle(bool showSplitHandle)
{
    if (showSplitHandle != _showSplitHandle) {
        _showSplitHandle = showSplitHandle;
        emit showSplitHandleChanged();
    }
}

// ---------------------------------------------------------------------------
// Vertex operations

void MorvikPolygon::_writeVertex(int index, const QGeoCoordinate& coordinate)
{
    // Both copies have to be written, path and handle object. The index is not checked here;
    // callers test it or loop over the existing vertices.
    _vertices.setPathCoordinate(index, coordinate);
    _vertices.updateModelCoordinate(index);
}

void MorvikPolygon::_refresh()
{
    updateCenter();
    emit pathChanged();
    updateArea();
}

void MorvikPolygon::shiftVertexs(int direction)
{
    // Needs a copy, because each write overwrites a vertex that a later step still reads. For
    // vertices A B C D, direction 1 gives D A B C and direction 0 gives B C D A. With no vertex
    // the loop, and with it the modulo by n, is not reached.
    const QList<QGeoCoordinate> old = _vertices.coordinateList();
    const int n = old.count();
    for (int i = 0; i < n; i++) {
        _writeVertex(i, direction != 0 ? old[(i + n - 1) % n] : old[(i + 1) % n]);
    }
    emit pathChanged();
}

void MorvikPolygon::reverseVertexs()
{
    const QList<QGeoCoordinate> old = _vertices.coordinateList();
    const int n = old.count();
    // For A B C D the writes are B to slot 3, C to slot 2 and D to slot 1, giving A D C B.
    for (int i = 0; i <= n - 2; i++) {
        _writeVertex(n - 1 - i, old[i + 1]);
    }
    emit pathChanged();
}

void MorvikPolygon::splitPolygonSegment(int vertexIndex)
{
    if (!_vertices.contains(vertexIndex)) {
        return;
    }
    // The edge from the last vertex leads back to vertex 0. Its midpoint is appended, because an
    // insert at 0 would make it the new start of the shape.
    const int next = vertexIndex == _vertices.count() - 1 ? 0 : vertexIndex + 1;
    const QGeoCoordinate a = _vertices.coordinate(vertexIndex);
    const QGeoCoordinate b = _vertices.coordinate(next);
    const QGeoCoordinate middle = a.atDistanceAndAzimuth(a.distanceTo(b) * 0.5, a.azimuthTo(b), 0);
    if (next != 0) {
        _vertices.insert(next, middle);
        emit pathChanged();
    } else {
        appendVertex(middle);
    }
}

void MorvikPolygon::appendVertex(QGeoCoordinate coordinate)
{
    _vertices.append(coordinate);
    emit pathChanged();
}

void MorvikPolygon::adjustVertexLatitude(double lat, int index)
{
    if (!_vertices.contains(index)) {
        return;
    }
    // Changes one field of a copy, so longitude and altitude are carried over.
    QGeoCoordinate coordinate = _vertices.coordinate(index);
    coordinate.setLatitude(lat);
    _writeVertex(index, coordinate);
    _refresh();
}

void MorvikPolygon::adjustVertexLongitude(double lon, int index)
{
    if (!_vertices.contains(index)) {
        return;
    }
    QGeoCoordinate coordinate = _vertices.coordinate(index);
    coordinate.setLongitude(lon);
    _writeVertex(index, coordinate);
    _refresh();
}

void MorvikPolygon::adjustVertexAltitude(double alt, int index)
{
    if (!_vertices.contains(index)) {
        return;
    }
    QGeoCoordinate coordinate = _vertices.coordinate(index);
    coordinate.setAltitude(alt);
    _writeVertex(index, coordinate);
    _refresh();
}

void MorvikPolygon::adjustVertex(QGeoCoordinate coordinate, int index)
{
    if (!_vertices.contains(index)) {
        return;
    }
    _writeVertex(index, coordinate);
    _refresh();
}

void MorvikPolygon::deleteVertex(int index)
{
    if (!_vertices.contains(index)) {
        return;
    }
    // One reset: the handles are rebuilt once, not shifted row by row.
    _vertices.beginModelReset();
    _vertices.removeAt(index);
    _vertices.endModelReset();
    // With two vertices or fewer left the centre keeps its last value, while the area becomes 0.
    _refresh();
}

// ---------------------------------------------------------------------------
// Centre and area

QPolygonF MorvikPolygon::toLocalPlane(const QVariantList& vertices)
{
    QPolygonF points;
    if (vertices.isEmpty()) {
        return points;
    }
    const QGeoCoordinate origin = vertices.first().value<QGeoCoordinate>();
    for (const QVariant& vertex : vertices) {
        double north = 0, east = 0, down = 0;
        convertGeoToNed(vertex.value<QGeoCoordinate>(), origin, north, east, down);
        points.append(QPointF(east, -north));
    }
    return points;
}

void MorvikPolygon::updateCenter()
{
    if (_vertices.count() <= 2) {
        return;
    }
    const QPolygonF points = toLocalPlane(_vertices.path());
    double sumX = 0, sumY = 0;
    for (const QPointF& point : points) {
        sumX += point.x();
        sumY += point.y();
    }
    // The plane's y axis points south, hence the minus on the way back. A 10 m square to the
    // north-east of vertex 0 has the points (0,0), (10,0), (10,-10) and (0,-10), mean (5,-5): 5 m
    // north and 5 m east. The origin must be vertex 0, as in toLocalPlane.
    const double meanX = sumX / points.count();
    const double meanY = sumY / points.count();
    QGeoCoordinate center;
    convertNedToGeo(-meanY, meanX, 0, _vertices.coordinate(0), center);
    _center = center;
    emit centerChanged(_center);
}

void MorvikPolygon::updateArea()
{
    // The handles' coordinates: they are what the operator sees.
    const QList<QPointF> points = VntVertexPath::nedPoints(_vertices.modelCoordinateList());
    const int n = points.count();
    double area = 0;
    if (n >= 3) {
        // Each y is multiplied by the x difference of its neighbours. The square (0,0), (10,0),
        // (10,10), (0,10) adds 0 + 0 + 100 + 100 = 200, so the area is 100. The sign depends only
        // on the direction of travel and is dropped by fabs.
        double sum = 0;
        for (int i = 0; i < n; i++) {
            const QPointF& previous = points[(i + n - 1) % n];
            const QPointF& next = points[(i + 1) % n];
            sum += points[i].y() * (previous.x() - next.x());
        }
        area = std::fabs(sum) / 2;
    }
    _polygonArea = area;
    emit areaChanged();
}

// ---------------------------------------------------------------------------
// Missions

void MorvikPolygon::createMappingMission()
{
    if (_vertices.count() > 0) {
        // A centre 50 m from vertex 0 asks for a spacing of 10 m; without a valid centre 0 is
        // passed.
        const double pathDis = _center.isValid() ? _center.distanceTo(_vertices.coordinate(0)) / kPathSpacingDivisor : 0;
        if (MorvikMissionController* controller = missionController()) {
            controller->createMappingMission(_vertices.coordinateList(), pathDis);
        }
    }
    qCDebug(MorvikPolygonLog) << "createMappingMission";
}

void MorvikPolygon::createWaypointMission()
{
    if (_vertices.count() > 0) {
        if (MorvikMissionController* controller = missionController()) {
            controller->createWaypointMission(_vertices.coordinateList());
        }
    }
    qCDebug(MorvikPolygonLog) << "createWaypointMission";
}
