/*
 * Keeps a shape's vertices as a path of coordinates and as a model of vertex objects, which must
 * agree in order and number whenever no edit is under way. Adding and removing change the path
 * first and the model second, so slots on the model's signals find the path up to date. Loading
 * fills both from one parsed list, and the selection and dirty setters report whether anything
 * changed so that the shape knows when to signal. The static helpers at the end do the geometry
 * and use no stored state.
 */
#include "VntVertexPath.h"

#include "JsonHelper.h"
#include "QmlObjectListModel.h"
#include "VntGeo.h"
#include "VntQGeoCoordinate.h"

VntVertexPath::VntVertexPath(QObject* owner)
    : _model(new QmlObjectListModel(owner))
    , _owner(owner)
{
}

QList<QGeoCoordinate> VntVertexPath::coordinateList() const
{
    QList<QGeoCoordinate> coords;
    coords.reserve(_path.count());
    for (const QVariant& vertex : _path) {
        coords.append(vertex.value<QGeoCoordinate>());
    }
    return coords;
}

QList<QGeoCoordinate> VntVertexPath::modelCoordinateList() const
{
    QList<QGeoCoordinate> coords;
    coords.reserve(_model->count());
    for (int i = 0; i < _model->count(); i++) {
        coords.append(_model->value<VntQGeoCoordinate*>(i)->coordinate());
    }
    return coords;
}

void VntVertexPath::append(const QGeoCoordinate& coordinate)
{
    _path.append(QVariant::fromValue(coordinate));
    _model->append(new VntQGeoCoordinate(coordinate, _owner));
}

void VntVertexPath::append(const QList<QGeoCoordinate>& coordinates)
{
    QList<QObject*> objects;
    for (const QGeoCoordinate& coordinate : coordinates) {
        objects.append(new VntQGeoCoordinate(coordinate, _owner));
        _path.append(QVariant::fromValue(coordinate));
    }
    // One call for the whole list, made once the path is complete, so the model does not announce
    // vertices the path still lacks.
    _model->append(objects);
}

void VntVertexPath::insert(int index, const QGeoCoordinate& coordinate)
{
    _path.insert(index, QVariant::fromValue(coordinate));
    _model->insert(index, new VntQGeoCoordinate(coordinate, _owner));
}

void VntVertexPath::removeAt(int index)
{
    _path.removeAt(index);
    if (QObject* vertex = _model->removeAt(index)) {
        // deleteLater() leaves the deletion to the event loop, so a handler still running for this
        // vertex does not lose the object under it.
        vertex->deleteLater();
    }
}

void VntVertexPath::setPathCoordinate(int index, const QGeoCoordinate& coordinate)
{
    _path[index] = QVariant::fromValue(coordinate);
}

void VntVertexPath::updateModelCoordinate(int index)
{
    // The local variable hides the method of the same name within its own initializer, so this->
    // is required.
    const QGeoCoordinate coordinate = this->coordinate(index);
    auto* vertex = _model->value<VntQGeoCoordinate*>(index);
    if (vertex && vertex->coordinate() != coordinate) {
        vertex->setCoordinate(coordinate);
    }
}

void VntVertexPath::clearModel()
{
    _model->clearAndDeleteContents();
}

void VntVertexPath::saveToJson(QJsonObject& json, const char* key) const
{
    QJsonValue jsonValue;
    JsonHelper::saveGeoCoordinateArray(_path, false /* writeAltitude */, jsonValue);
    json.insert(QLatin1String(key), jsonValue);
}

bool VntVertexPath::loadFromJson(const QJsonObject& json, const char* key, QString& errorString)
{
    if (!JsonHelper::validateRequiredKeys(json, QStringList(QLatin1String(key)), errorString)) {
        return false;
    }

    // Read aside first: a bad coordinate must not leave the path and the
    // vertex model holding different vertices.
    QVariantList rgPath;
    if (!JsonHelper::loadGeoCoordinateArray(json[QLatin1String(key)], false /* altitudeRequired */, rgPath, errorString)) {
        return false;
    }

    // The path is replaced but the model is appended to, which is why both must be empty on entry:
    // with 3 old vertices and 4 loaded ones, the path would hold 4 and the model 7.
    _path = rgPath;
    QList<QObject*> objects;
    for (const QVariant& vertex : qAsConst(_path)) {
        objects.append(new VntQGeoCoordinate(vertex.value<QGeoCoordinate>(), _owner));
    }
    _model->append(objects);
    return true;
}

bool VntVertexPath::setDirty(bool dirty)
{
    if (!dirty) {
        // The vertex objects' own flags go with the shape's.
        _model->setDirty(false);
    }
    // Compared only after the model was cleaned, so vertex objects lose their flags even if the
    // shape's own flag was already clear.
    if (_dirty == dirty) {
        return false;
    }
    _dirty = dirty;
    return true;
}

void VntVertexPath::beginModelReset()
{
    // A plain flag, not a depth count: an inner begin and end pair would mark the outer bracket
    // closed too early. inOneReset() avoids that by opening a bracket only when none is active.
    _resetActive = true;
    _model->beginReset();
}

void VntVertexPath::endModelReset()
{
    _resetActive = false;
    _model->endReset();
}

bool VntVertexPath::checkIndex(int index, const char* operation, LogCategory category) const
{
    if (contains(index)) {
        return true;
    }
    qCWarning(category) << "Call to" << operation << "with bad vertexIndex:count" << index << _path.count();
    return false;
}

bool VntVertexPath::select(int index, const char* shapeName, const char* vertexKind, LogCategory category)
{
    if (index == _selected) {
        return false;
    }

    // -1 passes without a warning as the request to select nothing. With 4 vertices and vertex 2
    // selected, index 9 warns, becomes -1 and returns true; asked again, it warns and returns
    // false because -1 is already selected.
    if (index < -1 || index >= _path.count()) {
        qCWarning(category) << QStringLiteral("%1: Selected vertex index (%2) is out of bounds! "
                                              "%3 vertices indexes range is [%4..%5].")
                                   .arg(QLatin1String(shapeName)).arg(index).arg(QLatin1String(vertexKind)).arg(0).arg(_path.count() - 1);
        index = -1;
        if (index == _selected) {
            return false;
        }
    }

    _selected = index;
    return true;
}

int VntVertexPath::selectionAfterRemoval(int removed, int selected)
{
    if (removed == selected) {
        return -1;
    }
    // Removing vertex 1 while 3 is selected gives 2, and removing 3 while 1 is selected leaves 1,
    // so the same vertex stays selected.
    return removed < selected ? selected - 1 : selected;
}

QGeoCoordinate VntVertexPath::midpoint(const QGeoCoordinate& first, const QGeoCoordinate& second)
{
    // Goes half the distance along the initial bearing. Averaging the longitudes would fail across
    // the antimeridian, where 179 and -179 average to 0. The result keeps the altitude of first.
    return first.atDistanceAndAzimuth(first.distanceTo(second) / 2, first.azimuthTo(second));
}

QList<QPointF> VntVertexPath::nedPoints(const QList<QGeoCoordinate>& coordinates)
{
    QList<QPointF> points;
    for (int i = 0; i < coordinates.count(); i++) {
        double y = 0, x = 0, down = 0;
        // Vertex 0 is the origin itself: spared the conversion's rounding.
        if (i != 0) {
            // The conversion returns north before east, so north lands in y and east in x.
            convertGeoToNed(coordinates[i], coordinates[0], y, x, down);
        }
        points.append(QPointF(x, y));
    }
    return points;
}

// setLength() and setAngle() both keep p1 fixed, so p2 ends up distance away from the vertex, at a
// right angle to the edge. QLineF measures angles for a y axis pointing down; here y points north,
// so subtracting 90 turns left. The edge (0,0) to (0,100) with distance 10 becomes (-10,0) to
// (-10,100).
QLineF VntVertexPath::offsetEdge(const QPointF& from, const QPointF& to, double distance)
{
    QLineF offsetEdge;
    QLineF tempEdge(from, to);

    tempEdge.setLength(distance);
    tempEdge.setAngle(tempEdge.angle() - 90.0);
    offsetEdge.setP1(tempEdge.p2());

    // The edge now runs backwards, so the turn is reversed as well to reach the same side.
    tempEdge.setPoints(to, from);
    tempEdge.setLength(distance);
    tempEdge.setAngle(tempEdge.angle() + 90.0);
    offsetEdge.setP2(tempEdge.p2());

    return offsetEdge;
}
