/*
 * Edits a polygon's vertices and maintains its centre, both ways round: vertex edits can recompute
 * the centre through updateCenter, and setCenter shifts the vertices to follow a new centre.
 * Vertex changes go to the shared vertex path first and are then announced with pathChanged. After
 * the batch append the caller has to run updateCenter itself.
 */
#include "MorvikMapPolygon.h"

#include "QmlObjectListModel.h"
#include "VntGeo.h"

#include <QPointF>

Q_LOGGING_CATEGORY(MorvikMapPolygonLog, "MorvikMapPolygonLog")

MorvikMapPolygon::MorvikMapPolygon(QObject* parent)
    : QObject(parent)
    , _vertices(this)
{
}

void MorvikMapPolygon::appendVertex(QGeoCoordinate coordinate)
{
    _vertices.append(coordinate);
    emit pathChanged();
    if (_vertices.count() > 2) {
        updateCenter();
    }
}

void MorvikMapPolygon::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    _vertices.append(coordinates);
    emit pathChanged();
}

void MorvikMapPolygon::adjustVertex(int vertexIndex, QGeoCoordinate coordinate)
{
    if (!_vertices.contains(vertexIndex)) {
        return;
    }
    _vertices.setPathCoordinate(vertexIndex, coordinate);
    _vertices.updateModelCoordinate(vertexIndex);
    emit pathChanged();
    updateCenter();
}

void MorvikMapPolygon::removeVertex(int vertexIndex)
{
    // Four vertices may drop to three; with three the request is ignored.
    if (!_vertices.contains(vertexIndex) || _vertices.count() < 4) {
        return;
    }
    _vertices.removeAt(vertexIndex);
    emit pathChanged();
    updateCenter();
}

void MorvikMapPolygon::splitPolygonSegment(int vertexIndex)
{
    // The map only offers handles between existing vertices, but QML can pass
    // anything: an index outside the vertices would read outside the list.
    if (!_vertices.contains(vertexIndex)) {
        qCDebug(MorvikMapPolygonLog) << "splitPolygonSegment: no vertex" << vertexIndex << "of" << _vertices.count();
        return;
    }
    // The last vertex wraps round to the first: of four vertices, index 1 pairs with 2 and index 3
    // with 0.
    const int next = vertexIndex + 1 > _vertices.count() - 1 ? 0 : vertexIndex + 1;
    const QGeoCoordinate from = _vertices.coordinate(vertexIndex);
    const QGeoCoordinate to = _vertices.coordinate(next);
    const QGeoCoordinate middle = from.atDistanceAndAzimuth(from.distanceTo(to) * 0.5, from.azimuthTo(to));
    if (next != 0) {
        _vertices.insert(next, middle);
        emit pathChanged();
    } else {
        // The closing edge's midpoint goes to the end of the list, so existing vertices keep their
        // indexes.
        appendVertex(middle);
    }
}

void MorvikMapPolygon::updateCenter()
{
    // This also keeps the divisions below from dividing by zero.
    if (_vertices.count() < 3) {
        return;
    }
    const QList<QPointF> points = VntVertexPath::nedPoints(_vertices.coordinateList());
    double east = 0;
    double north = 0;
    for (const QPointF& point : points) {
        east += point.x();
        north += point.y();
    }
    QGeoCoordinate center;
    // Points hold east in x and north in y, but the conversion takes north first. Offsets (0,0),
    // (100,0), (100,100) and (0,100) average to 50 m north and 50 m east of vertex 0.
    convertNedToGeo(north / points.count(), east / points.count(), 0, _vertices.coordinate(0), center);
    _center = center;
    emit centerChanged();
}

void MorvikMapPolygon::setCenter(const QGeoCoordinate& center)
{
    if (center == _center) {
        return;
    }
    // From an invalid centre there is no displacement: the vertices stay.
    if (_center.isValid()) {
        // Measured once from the old centre, so every vertex gets the same shift: a centre dragged
        // 50 m east moves each one 50 m at azimuth 90. _center must therefore be replaced only
        // afterwards.
        const double distance = _center.distanceTo(center);
        const double azimuth = _center.azimuthTo(center);
        for (int i = 0; i < _vertices.count(); i++) {
            _vertices.setPathCoordinate(i, _vertices.coordinate(i).atDistanceAndAzimuth(distance, azimuth));
            _vertices.updateModelCoordinate(i);
        }
    }
    emit pathChanged();
    _center = center;
    emit centerChanged();
}
