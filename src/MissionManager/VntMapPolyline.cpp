/*
 * Keeps an editable map line as a coordinate list and a parallel model of vertex objects, which
 * have to hold the same vertices in the same order. Edits change both lists and lead to
 * pathChanged, and the model's count and dirty signals are passed on as the line's own. Loading a
 * KML file wraps clear and appendVertices in one reset, whose endReset sends the final
 * pathChanged. Offsets are computed on a flat plane around the first vertex and returned as a new
 * list, leaving the line itself alone.
 */
#include "VntMapPolyline.h"

#include "JsonHelper.h"
#include "KMLHelper.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntQGeoCoordinate.h"

#include <QLineF>

VNT_LOGGING_CATEGORY(VntMapPolylineLog, "VntMapPolylineLog")

VntMapPolyline::VntMapPolyline(QObject* parent)
    : QObject(parent)
    , _polylineModel(new QmlObjectListModel(this))
{
    _init();
}

void VntMapPolyline::_init()
{
    connect(_polylineModel, &QmlObjectListModel::dirtyChanged, this, &VntMapPolyline::_polylineModelDirtyChanged);
    connect(_polylineModel, &QmlObjectListModel::countChanged, this, &VntMapPolyline::_polylineModelCountChanged);
    connect(this, &VntMapPolyline::countChanged, this, &VntMapPolyline::isValidChanged);
    connect(this, &VntMapPolyline::countChanged, this, &VntMapPolyline::isEmptyChanged);
}

void VntMapPolyline::clear()
{
    _polylinePath.clear();
    // Goes out with the path already empty but the model not yet cleared, so its handlers must not
    // match the two by index.
    emit pathChanged();

    _polylineModel->clearAndDeleteContents();

    emit cleared();
    setDirty(true);
}

void VntMapPolyline::appendVertex(const QGeoCoordinate& coordinate)
{
    _polylinePath.append(QVariant::fromValue(coordinate));
    _polylineModel->append(new VntQGeoCoordinate(coordinate, this));
    emit pathChanged();
}

void VntMapPolyline::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    const bool opened = _beginResetIfNotActive();

    QList<QObject*> objects;
    for (const QGeoCoordinate& coordinate : coordinates) {
        objects.append(new VntQGeoCoordinate(coordinate, this));
        _polylinePath.append(QVariant::fromValue(coordinate));
    }
    _polylineModel->append(objects);

    // The bracket's close tells the views; under a reset the view opened, its own close does.
    _endResetIfNotActive(opened);
}

void VntMapPolyline::adjustVertex(int vertexIndex, const QGeoCoordinate coordinate)
{
    if (vertexIndex < 0 || vertexIndex >= _polylinePath.count()) {
        qCWarning(VntMapPolylineLog) << "Call to adjustVertex with bad vertexIndex:count" << vertexIndex << _polylinePath.count();
        return;
    }

    _polylinePath[vertexIndex] = QVariant::fromValue(coordinate);
    // Sent before the vertex object is moved, so a handler sees the new position in the path and
    // may still see the old one in the model.
    emit pathChanged();
    auto* vertex = _polylineModel->value<VntQGeoCoordinate*>(vertexIndex);
    if (vertex && vertex->coordinate() != coordinate) {
        vertex->setCoordinate(coordinate);
    }
    setDirty(true);
}

void VntMapPolyline::splitSegment(int vertexIndex)
{
    // The last vertex starts no segment: with 3 vertices, indexes 0 and 1 can be split and 2
    // returns without a change.
    if (vertexIndex < 0 || vertexIndex + 1 >= _polylinePath.count()) {
        return;
    }

    const QGeoCoordinate firstVertex  = vertexCoordinate(vertexIndex);
    const QGeoCoordinate secondVertex = vertexCoordinate(vertexIndex + 1);
    const QGeoCoordinate newVertex = firstVertex.atDistanceAndAzimuth(firstVertex.distanceTo(secondVertex) / 2,
                                                                      firstVertex.azimuthTo(secondVertex));

    _polylinePath.insert(vertexIndex + 1, QVariant::fromValue(newVertex));
    _polylineModel->insert(vertexIndex + 1, new VntQGeoCoordinate(newVertex, this));
    emit pathChanged();
}

void VntMapPolyline::removeVertex(int vertexIndex)
{
    if (vertexIndex < 0 || vertexIndex > _polylinePath.count() - 1) {
        qCWarning(VntMapPolylineLog) << "Call to removeVertex with bad vertexIndex:count" << vertexIndex << _polylinePath.count();
        return;
    }
    if (_polylinePath.count() <= 2) {
        // A line never drops below one segment this way.
        return;
    }

    _polylinePath.removeAt(vertexIndex);
    if (QObject* vertex = _polylineModel->removeAt(vertexIndex)) {
        vertex->deleteLater();
    }
    // Done after the removal, since selectVertex checks the new count. With vertex 2 selected,
    // removing 0 selects 1 and removing 3 changes nothing.
    if (vertexIndex == _selectedVertex) {
        selectVertex(-1);
    } else if (vertexIndex < _selectedVertex) {
        selectVertex(_selectedVertex - 1);
    }
    emit pathChanged();
}

QGeoCoordinate VntMapPolyline::vertexCoordinate(int vertex) const
{
    if (vertex >= 0 && vertex < _polylinePath.count()) {
        return _polylinePath[vertex].value<QGeoCoordinate>();
    }
    qCWarning(VntMapPolylineLog) << "VntMapPolyline::vertexCoordinate bad vertex requested";
    return QGeoCoordinate();
}

QList<QGeoCoordinate> VntMapPolyline::coordinateList() const
{
    QList<QGeoCoordinate> coords;
    coords.reserve(_polylinePath.count());
    for (const QVariant& vertex : _polylinePath) {
        coords.append(vertex.value<QGeoCoordinate>());
    }
    return coords;
}

// Gives (east, north) offsets from the first vertex, which stays exactly (0,0) because it skips
// the conversion.
QList<QPointF> VntMapPolyline::nedPolyline() const
{
    QList<QPointF> nedPolyline;
    if (_polylinePath.isEmpty()) {
        return nedPolyline;
    }

    const QGeoCoordinate tangentOrigin = _polylinePath[0].value<QGeoCoordinate>();
    for (int i = 0; i < _polylinePath.count(); i++) {
        double y = 0, x = 0, down = 0;
        if (i != 0) {
            convertGeoToNed(_polylinePath[i].value<QGeoCoordinate>(), tangentOrigin, y, x, down);
        }
        nedPolyline.append(QPointF(x, y));
    }
    return nedPolyline;
}

// A negative distance shifts to the right instead. For flat points (0,0), (0,10), (10,10) and
// distance 1 the shifted segments are (-1,0) to (-1,10) and (0,11) to (10,11); they meet at
// (-1,11), so the result is (-1,0), (-1,11), (10,11).
QList<QGeoCoordinate> VntMapPolyline::offsetPolyline(double distance) const
{
    QList<QGeoCoordinate> rgNewPolyline;
    if (count() < 2) {
        return rgNewPolyline;
    }

    const QList<QPointF> rgNedVertices = nedPolyline();

    // Each segment moved sideways by distance, to the left of its direction.
    QList<QLineF> rgOffsetEdges;
    for (int i = 0; i < rgNedVertices.count() - 1; i++) {
        QLineF offsetEdge;
        QLineF tempEdge(rgNedVertices[i], rgNedVertices[i + 1]);

        tempEdge.setLength(distance);
        // Subtracting 90 turns left because QLineF takes y as downward while north is positive
        // here: an eastward segment has angle 0, becomes 270 and points north.
        tempEdge.setAngle(tempEdge.angle() - 90.0);
        offsetEdge.setP1(tempEdge.p2());

        // Reversing the segment puts its end at p1, where the second shift starts; the turn is
        // reversed with it.
        tempEdge.setPoints(rgNedVertices[i + 1], rgNedVertices[i]);
        tempEdge.setLength(distance);
        tempEdge.setAngle(tempEdge.angle() + 90.0);
        offsetEdge.setP2(tempEdge.p2());

        rgOffsetEdges.append(offsetEdge);
    }

    const QGeoCoordinate tangentOrigin = vertexCoordinate(0);
    // Swaps back to north, east order and uses the origin nedPolyline used; another origin would
    // displace the whole result.
    auto toCoordinate = [&tangentOrigin](const QPointF& point) {
        QGeoCoordinate coordinate;
        convertNedToGeo(point.y(), point.x(), 0, tangentOrigin, coordinate);
        return coordinate;
    };

    // The outer ends have one neighbour, so they take their own segment's shifted end. At least
    // two vertices were checked above, so there is a first segment.
    rgNewPolyline.append(toCoordinate(rgOffsetEdges[0].p1()));
    // Inner vertices where consecutive offset segments meet; a straight run
    // (parallel segments) takes the end of the second segment.
    for (int i = 1; i < rgOffsetEdges.count(); i++) {
        QPointF newVertex;
        if (rgOffsetEdges[i - 1].intersects(rgOffsetEdges[i], &newVertex) == QLineF::NoIntersection) {
            newVertex = rgOffsetEdges[i].p2();
        }
        rgNewPolyline.append(toCoordinate(newVertex));
    }
    rgNewPolyline.append(toCoordinate(rgOffsetEdges.last().p2()));

    return rgNewPolyline;
}

// Sums the ground distance between neighbours, without altitude; fewer than two vertices give 0.
double VntMapPolyline::length() const
{
    double length = 0;
    for (int i = 0; i < _polylinePath.count() - 1; i++) {
        length += _polylinePath[i].value<QGeoCoordinate>().distanceTo(_polylinePath[i + 1].value<QGeoCoordinate>());
    }
    return length;
}

bool VntMapPolyline::loadKMLFile(const QString& kmlFile)
{
    QString errorString;
    QList<QGeoCoordinate> rgCoords;
    // Reads into a separate list, so a failed load leaves the current line as it was.
    if (!KMLHelper::loadPolylineFromFile(kmlFile, rgCoords, errorString)) {
        if (VntApplication* app = vntApp()) {
            app->showAppMessage(errorString);
        } else {
            qCWarning(VntMapPolylineLog) << errorString;
        }
        return false;
    }

    // appendVertices finds this reset open and sends no pathChanged at its end; endReset here
    // tells the views once the new vertices are in place.
    const bool opened = _beginResetIfNotActive();
    clear();
    appendVertices(rgCoords);
    _endResetIfNotActive(opened);
    return true;
}

// Not nestable: the flag holds one level, so an inner endReset would close the outer reset.
void VntMapPolyline::beginReset()
{
    _resetActive = true;
    _polylineModel->beginReset();
}

void VntMapPolyline::endReset()
{
    _resetActive = false;
    _polylineModel->endReset();
    emit pathChanged();
}

// Pass the result to _endResetIfNotActive, which closes the reset only for the call that opened
// it.
bool VntMapPolyline::_beginResetIfNotActive()
{
    if (_resetActive) {
        return false;
    }
    beginReset();
    return true;
}

void VntMapPolyline::_endResetIfNotActive(bool opened)
{
    if (opened) {
        endReset();
    }
}

// Altitudes are not written. Filling the JSON counts as saving, so dirty is cleared here.
void VntMapPolyline::saveToJson(QJsonObject& json)
{
    QJsonValue jsonValue;
    JsonHelper::saveGeoCoordinateArray(_polylinePath, false /* writeAltitude */, jsonValue);
    json.insert(QLatin1String(jsonPolylineKey), jsonValue);
    setDirty(false);
}

bool VntMapPolyline::loadFromJson(const QJsonObject& json, bool required, QString& errorString)
{
    Q_UNUSED(required)

    errorString.clear();
    // From here on a failure returns with the line empty and dirty, not with its old vertices.
    clear();

    if (!JsonHelper::validateRequiredKeys(json, QStringList(QLatin1String(jsonPolylineKey)), errorString)) {
        return false;
    }

    // Read aside first: a bad coordinate must not leave the path and the
    // vertex model holding different vertices.
    QVariantList rgPath;
    if (!JsonHelper::loadGeoCoordinateArray(json[QLatin1String(jsonPolylineKey)], false /* altitudeRequired */, rgPath, errorString)) {
        return false;
    }

    _polylinePath = rgPath;
    QList<QObject*> objects;
    for (const QVariant& vertex : qAsConst(_polylinePath)) {
        objects.append(new VntQGeoCoordinate(vertex.value<QGeoCoordinate>(), this));
    }
    _polylineModel->append(objects);

    // Has to follow the append, since the model can report dirty while it fills.
    setDirty(false);
    emit pathChanged();
    return true;
}

bool VntMapPolyline::isValid() const
{
    return _polylineModel->count() > 1;
}

bool VntMapPolyline::empty() const
{
    return _polylineModel->count() == 0;
}

void VntMapPolyline::setDirty(bool dirty)
{
    // Runs even if the line is already clean, and the model's resulting change to clean is ignored
    // by _polylineModelDirtyChanged.
    if (!dirty) {
        _polylineModel->setDirty(false);
    }
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

void VntMapPolyline::setInteractive(bool interactive)
{
    if (_interactive != interactive) {
        _interactive = interactive;
        emit interactiveChanged(interactive);
    }
}

void VntMapPolyline::setTraceMode(bool traceMode)
{
    if (traceMode != _traceMode) {
        _traceMode = traceMode;
        emit traceModeChanged(traceMode);
    }
}

void VntMapPolyline::selectVertex(int index)
{
    if (index == _selectedVertex) {
        return;
    }

    // Valid indexes run from 0 to count() - 1, and -1 means none; a bad index clears the selection
    // after a warning.
    if (index < -1 || index >= count()) {
        qCWarning(VntMapPolylineLog) << QStringLiteral("VntMapPolyline: Selected vertex index (%1) is out of bounds! "
                                                       "Polyline vertices indexes range is [%2..%3].")
                                            .arg(index).arg(0).arg(count() - 1);
        index = -1;
        if (index == _selectedVertex) {
            return;
        }
    }

    _selectedVertex = index;
    emit selectedVertexChanged(_selectedVertex);
}

void VntMapPolyline::_polylineModelCountChanged(int count)
{
    emit countChanged(count);
}

void VntMapPolyline::_polylineModelDirtyChanged(bool dirty)
{
    if (dirty) {
        setDirty(true);
    }
}
