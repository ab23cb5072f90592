/*
 * Edits an open map line whose vertices live in a VntVertexPath, which changes the path and the
 * vertex model but emits nothing; the path, dirty and selection signals come from here. An edit
 * changes the vertices and emits pathChanged, while count, validity and emptiness follow from the
 * model's countChanged through the connections made in _init(). Bulk changes run between
 * beginReset() and endReset(), and a nested one shares the bracket already open. Saving and a
 * successful JSON load leave the line clean, whereas clear() and adjustVertex() mark it dirty.
 */
#include "VntMapPolyline.h"

#include "KMLHelper.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"

#include <QLineF>

VNT_LOGGING_CATEGORY(VntMapPolylineLog, "VntMapPolylineLog")

VntMapPolyline::VntMapPolyline(QObject* parent)
    : QObject(parent)
    , _vertices(this)
{
    _init();
}

// The model's countChanged is relayed as this object's own, which in turn raises isValidChanged
// and isEmptyChanged. Those two therefore go out even when their value stays the same, as from 3
// to 4 vertices.
void VntMapPolyline::_init()
{
    connect(_vertices.model(), &QmlObjectListModel::dirtyChanged, this, &VntMapPolyline::_polylineModelDirtyChanged);
    connect(_vertices.model(), &QmlObjectListModel::countChanged, this, &VntMapPolyline::_polylineModelCountChanged);
    connect(this, &VntMapPolyline::countChanged, this, &VntMapPolyline::isValidChanged);
    connect(this, &VntMapPolyline::countChanged, this, &VntMapPolyline::isEmptyChanged);
}

// The path is emptied before the model, so a slot on pathChanged sees count() as 0 while isValid()
// and empty(), which ask the model, still answer for the old vertices.
void VntMapPolyline::clear()
{
    _vertices.clearPath();
    emit pathChanged();

    _vertices.clearModel();

    emit cleared();
    setDirty(true);
}

void VntMapPolyline::appendVertex(const QGeoCoordinate& coordinate)
{
    _vertices.append(coordinate);
    emit pathChanged();
}

void VntMapPolyline::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    // The bracket's close tells the views; under a reset the view opened, its own close does.
    _vertices.inOneReset(*this, [this, &coordinates] { _vertices.append(coordinates); });
}

void VntMapPolyline::adjustVertex(int vertexIndex, const QGeoCoordinate coordinate)
{
    if (!_vertices.checkIndex(vertexIndex, "adjustVertex", VntMapPolylineLog)) {
        return;
    }

    // The path moves and is announced before the vertex object, so a slot reacting to the object's
    // change already reads the new coordinate from the path.
    _vertices.setPathCoordinate(vertexIndex, coordinate);
    emit pathChanged();
    _vertices.updateModelCoordinate(vertexIndex);
    setDirty(true);
}

void VntMapPolyline::splitSegment(int vertexIndex)
{
    if (vertexIndex < 0 || vertexIndex + 1 >= _vertices.count()) {
        return;
    }

    // Splitting segment 1 of A, B, C, D inserts at index 2 and gives A, B, M, C, D; the vertices
    // from the old index 2 on move up by one.
    _vertices.insert(vertexIndex + 1, VntVertexPath::midpoint(vertexCoordinate(vertexIndex), vertexCoordinate(vertexIndex + 1)));
    emit pathChanged();
}

void VntMapPolyline::removeVertex(int vertexIndex)
{
    if (!_vertices.checkIndex(vertexIndex, "removeVertex", VntMapPolylineLog)) {
        return;
    }
    if (_vertices.count() <= 2) {
        // A line never drops below one segment this way.
        return;
    }

    _vertices.removeAt(vertexIndex);
    // Must follow the removal, because selectVertex() checks against the shortened path. With
    // vertex 3 of 4 selected, removing vertex 1 selects 2, which is the same vertex under its new
    // index.
    selectVertex(VntVertexPath::selectionAfterRemoval(vertexIndex, _vertices.selected()));
    emit pathChanged();
}

QGeoCoordinate VntMapPolyline::vertexCoordinate(int vertex) const
{
    if (_vertices.contains(vertex)) {
        return _vertices.coordinate(vertex);
    }
    qCWarning(VntMapPolylineLog) << "VntMapPolyline::vertexCoordinate bad vertex requested";
    return QGeoCoordinate();
}

QList<QGeoCoordinate> VntMapPolyline::coordinateList() const
{
    return _vertices.coordinateList();
}

QList<QPointF> VntMapPolyline::nedPolyline() const
{
    return VntVertexPath::nedPoints(_vertices.coordinateList());
}

// Works on a flat plane in metres and converts back at the end. For (0,0), (0,100), (100,100),
// which runs north and then east, a distance of 10 shifts the segments to x = -10 and y = 110,
// giving (-10,0), (-10,110), (100,110). A line without straight runs yields as many points as it
// has vertices: start, joins, end.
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
        rgOffsetEdges.append(VntVertexPath::offsetEdge(rgNedVertices[i], rgNedVertices[i + 1], distance));
    }

    // Has to be vertex 0, the origin nedPolyline() measured from; another origin would shift the
    // whole result. Points hold east in x and north in y, while the conversion takes north first,
    // hence the swapped arguments.
    const QGeoCoordinate tangentOrigin = vertexCoordinate(0);
    auto toCoordinate = [&tangentOrigin](const QPointF& point) {
        QGeoCoordinate coordinate;
        convertNedToGeo(point.y(), point.x(), 0, tangentOrigin, coordinate);
        return coordinate;
    };

    rgNewPolyline.append(toCoordinate(rgOffsetEdges[0].p1()));
    // Inner vertices where consecutive offset segments meet; a straight run
    // (parallel segments) takes the end of the second segment.
    for (int i = 1; i < rgOffsetEdges.count(); i++) {
        QPointF newVertex;
        // The intersection point is also set when the segments meet only in their extensions, as
        // on the outer side of a bend, so NoIntersection is the one case tested.
        if (rgOffsetEdges[i - 1].intersects(rgOffsetEdges[i], &newVertex) == QLineF::NoIntersection) {
            newVertex = rgOffsetEdges[i].p2();
        }
        rgNewPolyline.append(toCoordinate(newVertex));
    }
    rgNewPolyline.append(toCoordinate(rgOffsetEdges.last().p2()));

    return rgNewPolyline;
}

// distanceTo() ignores altitude, so this is the length over ground; it is 0 for fewer than two
// vertices.
double VntMapPolyline::length() const
{
    double length = 0;
    for (int i = 0; i < _vertices.count() - 1; i++) {
        length += _vertices.coordinate(i).distanceTo(_vertices.coordinate(i + 1));
    }
    return length;
}

bool VntMapPolyline::loadKMLFile(const QString& kmlFile)
{
    QString errorString;
    QList<QGeoCoordinate> rgCoords;
    if (!KMLHelper::loadPolylineFromFile(kmlFile, rgCoords, errorString)) {
        if (VntApplication* app = vntApp()) {
            app->showAppMessage(errorString);
        } else {
            qCWarning(VntMapPolylineLog) << errorString;
        }
        return false;
    }

    // The file is already parsed into rgCoords, so a failure above has not touched the line.
    // appendVertices() finds this bracket open and opens none of its own.
    _vertices.inOneReset(*this, [this, &rgCoords] {
        clear();
        appendVertices(rgCoords);
    });
    return true;
}

void VntMapPolyline::beginReset()
{
    _vertices.beginModelReset();
}

void VntMapPolyline::endReset()
{
    _vertices.endModelReset();
    emit pathChanged();
}

void VntMapPolyline::saveToJson(QJsonObject& json)
{
    _vertices.saveToJson(json, jsonPolylineKey);
    setDirty(false);
}

bool VntMapPolyline::loadFromJson(const QJsonObject& json, bool required, QString& errorString)
{
    Q_UNUSED(required)

    errorString.clear();
    // VntVertexPath::loadFromJson() expects an empty path and model. clear() also sets dirty,
    // which a failed load leaves set and a successful one resets below.
    clear();

    if (!_vertices.loadFromJson(json, jsonPolylineKey, errorString)) {
        return false;
    }

    setDirty(false);
    emit pathChanged();
    return true;
}

bool VntMapPolyline::isValid() const
{
    // Asks the model rather than the path, since isValidChanged is raised from the model's
    // countChanged.
    return _vertices.model()->count() > 1;
}

bool VntMapPolyline::empty() const
{
    return _vertices.model()->count() == 0;
}

void VntMapPolyline::setDirty(bool dirty)
{
    if (_vertices.setDirty(dirty)) {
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
    if (_vertices.select(index, "VntMapPolyline", "Polyline", VntMapPolylineLog)) {
        // Sends the stored selection, not the argument: an index outside the line has become -1 by
        // now.
        emit selectedVertexChanged(_vertices.selected());
    }
}

void VntMapPolyline::_polylineModelCountChanged(int count)
{
    emit countChanged(count);
}

void VntMapPolyline::_polylineModelDirtyChanged(bool dirty)
{
    // A model turning clean is ignored, so only setDirty(false) on the line itself clears its
    // flag.
    if (dirty) {
        setDirty(true);
    }
}
