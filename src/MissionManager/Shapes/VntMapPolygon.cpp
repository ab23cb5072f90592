/*
 * Keeps a path of coordinates and a model of vertex objects in step while a polygon is edited,
 * replaced, loaded or saved. Edits go to the shared _vertices and then emit pathChanged, which
 * recalculates the centre. Count and dirty changes come back through the model's signals. Geometry
 * is worked out on a flat plane in metres with vertex 0 as origin, and results are converted back
 * to coordinates. Offsetting, file loading and winding reversal replace all vertices through
 * _replaceVertices, which clears and refills inside one reset.
 */
#include "VntMapPolygon.h"
#include "VntPlaneGeometry.h"

#include "KMLExportDocument.h"
#include "KMLHelper.h"
#include "QmlObjectListModel.h"
#include "SHPFileHelper.h"
#include "ShapeFileHelper.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"

#include <QDomElement>
#include <QLineF>

#include <algorithm>

VNT_LOGGING_CATEGORY(VntMapPolygonLog, "VntMapPolygonLog")

VntMapPolygon::VntMapPolygon(QObject* parent)
    : QObject(parent)
    , _vertices(this)
{
    _init();
}

void VntMapPolygon::_init()
{
    connect(_vertices.model(), &QmlObjectListModel::dirtyChanged, this, &VntMapPolygon::_polygonModelDirtyChanged);
    connect(_vertices.model(), &QmlObjectListModel::countChanged, this, &VntMapPolygon::_polygonModelCountChanged);
    // Code that changes the path has to emit pathChanged, or the centre goes stale. Being
    // connected at construction, _updateCenter runs before receivers that connect later, so they
    // read a centre that matches the new path.
    connect(this, &VntMapPolygon::pathChanged,  this, &VntMapPolygon::_updateCenter);
    connect(this, &VntMapPolygon::countChanged, this, &VntMapPolygon::isValidChanged);
    connect(this, &VntMapPolygon::countChanged, this, &VntMapPolygon::isEmptyChanged);
}

const VntMapPolygon& VntMapPolygon::operator=(const VntMapPolygon& other)
{
    clear();
    appendVertices(other.coordinateList());
    setDirty(true);
    return *this;
}

void VntMapPolygon::clear()
{
    // Views bound to the path see it shrink to one vertex before it empties.
    while (_vertices.count() > 1) {
        _vertices.removeLastFromPath();
    }
    // Sent with at most one vertex left in the path, so _updateCenter turns the centre into an
    // invalid coordinate. The vertex objects are still complete at this point; they go with
    // clearModel() below.
    emit pathChanged();

    _vertices.clearPath();
    _vertices.clearModel();

    emit cleared();
    setDirty(true);
}

void VntMapPolygon::appendVertex(const QGeoCoordinate& coordinate)
{
    _vertices.append(coordinate);
    emit pathChanged();
}

void VntMapPolygon::appendVertices(const QVariantList& varCoords)
{
    QList<QGeoCoordinate> coordinates;
    for (const QVariant& varCoord : varCoords) {
        // A variant that does not convert still takes up a place, so 5 entries give 5 vertices and
        // the indexes match the caller's list.
        coordinates.append(varCoord.canConvert<QGeoCoordinate>() ? varCoord.value<QGeoCoordinate>() : QGeoCoordinate());
    }
    appendVertices(coordinates);
}

void VntMapPolygon::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    // _replaceVertices calls this method from inside its own bracket, so inOneReset has to cope
    // with being nested.
    _vertices.inOneReset(*this, [this, &coordinates] { _vertices.append(coordinates); });
    emit pathChanged();
}

void VntMapPolygon::adjustVertex(int vertexIndex, const QGeoCoordinate coordinate)
{
    if (!_vertices.checkIndex(vertexIndex, "adjustVertex", VntMapPolygonLog)) {
        return;
    }

    // The path goes first: updateModelCoordinate gets only the index, not the new coordinate.
    _vertices.setPathCoordinate(vertexIndex, coordinate);
    _vertices.updateModelCoordinate(vertexIndex);
    // A centre drag moves every vertex and tells the views once at its end.
    if (!_centerDrag) {
        emit pathChanged();
    }
    setDirty(true);
}

void VntMapPolygon::splitPolygonSegment(int vertexIndex)
{
    if (!_vertices.checkIndex(vertexIndex, "splitPolygonSegment", VntMapPolygonLog)) {
        return;
    }

    // With 4 vertices, index 1 gives 2 and the midpoint is inserted there. Index 3 gives 0, the
    // closing edge, and the midpoint is appended as vertex 4, so vertex 0 stays the origin of the
    // local plane.
    const int nextIndex = vertexIndex + 1 > _vertices.count() - 1 ? 0 : vertexIndex + 1;
    const QGeoCoordinate newVertex = VntVertexPath::midpoint(vertexCoordinate(vertexIndex), vertexCoordinate(nextIndex));

    if (nextIndex == 0) {
        appendVertex(newVertex);
    } else {
        _vertices.insert(nextIndex, newVertex);
        emit pathChanged();
    }
}

void VntMapPolygon::removeVertex(int vertexIndex)
{
    if (!_vertices.checkIndex(vertexIndex, "removePolygonCoordinate", VntMapPolygonLog)) {
        return;
    }
    if (_vertices.count() <= 3) {
        // A polygon never drops below a triangle this way.
        return;
    }

    _vertices.removeAt(vertexIndex);
    // Runs after the removal, so the new selection is checked against the shortened polygon.
    selectVertex(VntVertexPath::selectionAfterRemoval(vertexIndex, _vertices.selected()));
    emit pathChanged();
}

QGeoCoordinate VntMapPolygon::vertexCoordinate(int vertex) const
{
    if (_vertices.contains(vertex)) {
        return _vertices.coordinate(vertex);
    }
    qCWarning(VntMapPolygonLog) << "VntMapPolygon::vertexCoordinate bad vertex requested:count" << vertex << _vertices.count();
    return QGeoCoordinate();
}

QList<QGeoCoordinate> VntMapPolygon::coordinateList() const
{
    return _vertices.coordinateList();
}

QList<QPointF> VntMapPolygon::nedPolygon() const
{
    // From the vertex objects: while clear() shrinks the path they still hold the polygon.
    return VntVertexPath::nedPoints(_vertices.modelCoordinateList());
}

// Local plane form of the path, empty below 3 vertices. Vertex 0 is the origin, so it becomes (0,
// 0).
QPolygonF VntMapPolygon::_toPolygonF() const
{
    QPolygonF polygon;
    if (_vertices.count() > 2) {
        for (int i = 0; i < _vertices.count(); i++) {
            polygon.append(_pointFFromCoord(_vertices.coordinate(i)));
        }
    }
    return polygon;
}

QPointF VntMapPolygon::_pointFFromCoord(const QGeoCoordinate& coordinate) const
{
    if (_vertices.count() == 0) {
        return QPointF(0, 0);
    }
    double y, x, down;
    convertGeoToNed(coordinate, _vertices.coordinate(0), y, x, down);
    // x is east and y is north negated, so y grows downwards as on a screen: a point 50 m east and
    // 100 m north of vertex 0 becomes (50, -100). _coordFromPointF negates y again, and the two
    // must stay inverses about the same vertex 0.
    return QPointF(x, -y);
}

QGeoCoordinate VntMapPolygon::_coordFromPointF(const QPointF& point) const
{
    QGeoCoordinate coordinate;
    if (_vertices.count() != 0) {
        convertNedToGeo(-point.y(), point.x(), 0, _vertices.coordinate(0), coordinate);
    }
    return coordinate;
}

void VntMapPolygon::_updateCenter()
{
    if (_ignoreCenterUpdates) {
        return;
    }

    // Stays invalid below 3 vertices. Two invalid coordinates compare equal, so a polygon that is
    // still being started does not emit centerChanged for each vertex.
    QGeoCoordinate center;
    if (_vertices.count() > 2) {
        // The mean of the vertices, not the area centroid.
        const QPolygonF polygon = _toPolygonF();
        QPointF sum(0, 0);
        for (const QPointF& point : polygon) {
            sum += point;
        }
        // For local points (0, 0), (100, 0), (100, -100) and (0, -100) the sum is (200, -200), and
        // a quarter of it, (50, -50), lies 50 m east and 50 m north of vertex 0.
        center = _coordFromPointF(sum / polygon.count());
    }

    if (_center != center) {
        _center = center;
        emit centerChanged(center);
    }
}

void VntMapPolygon::setCenter(QGeoCoordinate newCenter)
{
    if (newCenter == _center) {
        return;
    }

    // Without a centre drag, adjustVertex emits pathChanged for each vertex. Unblocked,
    // _updateCenter would then announce centres averaged from a half-moved polygon.
    _ignoreCenterUpdates = true;

    // Measured once from the old centre and applied to each vertex. While the centre is invalid
    // both values are 0 and the vertices stay put.
    const double distance = _center.distanceTo(newCenter);
    const double azimuth  = _center.azimuthTo(newCenter);
    for (int i = 0; i < count(); i++) {
        adjustVertex(i, vertexCoordinate(i).atDistanceAndAzimuth(distance, azimuth));
    }
    // During a drag the loop above was silent, so this single signal announces all the moves.
    if (_centerDrag) {
        emit pathChanged();
    }

    _ignoreCenterUpdates = false;

    _center = newCenter;
    emit centerChanged(newCenter);
}

double VntMapPolygon::area() const
{
    if (_vertices.count() < 3) {
        return 0;
    }

    // Shoelace formula on (east, north) points. For (0, 0), (0, 10), (20, 10), (20, 0) the terms
    // are 0, 0, -200 and -200, and half of 400 gives 200 square metres. The sum is negative for a
    // clockwise ring, hence fabs. Where edges cross, parts with opposite winding cancel out.
    const QList<QPointF> points = nedPolygon();
    double coveredArea = 0.0;
    for (int i = 0; i < points.count(); i++) {
        const QPointF& previous = points[i == 0 ? points.count() - 1 : i - 1];
        coveredArea += previous.x() * points[i].y() - previous.y() * points[i].x();
    }
    return 0.5 * std::fabs(coveredArea);
}

bool VntMapPolygon::containsCoordinate(const QGeoCoordinate& coordinate) const
{
    if (_vertices.count() <= 2) {
        return false;
    }
    // The tested point is projected about the same vertex 0 as the polygon, so both lie in one
    // plane.
    return _toPolygonF().containsPoint(_pointFFromCoord(coordinate), Qt::OddEvenFill);
}

bool VntMapPolygon::offset(double distance)
{
    QList<QGeoCoordinate> rgNewPolygon;

    if (count() > 2) {
        const QList<QPointF> rgNedVertices = nedPolygon();
        const int n = rgNedVertices.count();

        // Each edge moved sideways by distance, to the left of its direction.
        QList<QLineF> rgOffsetEdges;
        for (int i = 0; i < n; i++) {
            // On a clockwise ring the left of an edge is the outside. For the square (0, 0), (0,
            // 10), (10, 10), (10, 0) and distance 2, the first edge runs north and moves to x =
            // -2, and the last runs west and moves to y = -2.
            rgOffsetEdges.append(VntVertexPath::offsetEdge(rgNedVertices[i], rgNedVertices[i + 1 == n ? 0 : i + 1], distance));
        }

        // Each new vertex is where the offset edges around the old one meet.
        const QGeoCoordinate tangentOrigin = vertexCoordinate(0);
        for (int i = 0; i < n; i++) {
            const int prevIndex = i == 0 ? n - 1 : i - 1;
            QPointF newVertex;
            // Only parallel lines fail. Crossings beyond the ends of the segments count too, and
            // outward corners need them: in the square above, the moved first and last edges do
            // not touch, but their lines meet at (-2, -2), the new vertex 0. Returning here comes
            // before any vertex is replaced.
            if (rgOffsetEdges[prevIndex].intersects(rgOffsetEdges[i], &newVertex) == QLineF::NoIntersection) {
                qCWarning(VntMapPolygonLog) << "Intersection failed";
                return false;
            }
            QGeoCoordinate coordinate;
            convertNedToGeo(newVertex.y(), newVertex.x(), 0, tangentOrigin, coordinate);
            rgNewPolygon.append(coordinate);
        }
    }

    _replaceVertices(rgNewPolygon);
    return !rgNewPolygon.isEmpty();
}

bool VntMapPolygon::loadKMLOrSHPFile(const QString& file)
{
    QString errorString;
    QList<QGeoCoordinate> rgCoords;

    bool loaded = false;
    // A false result alone does not mean failure: with an empty errorString it selects the shape
    // file loader. Errors are recognised by the text.
    const bool isKML = ShapeFileHelper::_validateSupportedFile(file, errorString);
    if (errorString.isEmpty()) {
        loaded = isKML ? KMLHelper::loadPolygonFromFile(file, rgCoords, errorString)
                       : SHPFileHelper::loadPolygonFromFile(file, rgCoords, errorString);
    }
    if (!loaded || !errorString.isEmpty()) {
        if (VntApplication* app = vntApp()) {
            app->showAppMessage(errorString);
        } else {
            qCWarning(VntMapPolygonLog) << errorString;
        }
        return false;
    }

    // The file was read into a local list, so the old vertices are given up only once loading has
    // succeeded.
    _replaceVertices(rgCoords);
    return true;
}

void VntMapPolygon::verifyClockwiseWinding()
{
    if (_vertices.count() <= 2) {
        return;
    }
    // Reversal turns A, B, C, D into D, C, B, A, so vertex indexes held elsewhere no longer fit
    // and vertex 0 changes. A ring that is already clockwise is not touched or marked dirty.
    if (!VntPlaneGeometry::isClockwise(coordinateList())) {
        QList<QGeoCoordinate> rgReversed = coordinateList();
        std::reverse(rgReversed.begin(), rgReversed.end());

        _replaceVertices(rgReversed);
    }
}

void VntMapPolygon::beginReset()
{
    _vertices.beginModelReset();
}

void VntMapPolygon::endReset()
{
    _vertices.endModelReset();
    // Goes before centerChanged because it brings _center up to date. centerChanged is then sent
    // even if the centre is the same, so a receiver can get it twice.
    emit pathChanged();
    emit centerChanged(_center);
}

// clear() runs before coordinates is read, so the list must not be storage that clear() empties;
// the callers pass local lists. An empty list leaves an empty polygon.
void VntMapPolygon::_replaceVertices(const QList<QGeoCoordinate>& coordinates)
{
    _vertices.inOneReset(*this, [this, &coordinates] {
        clear();
        appendVertices(coordinates);
    });
}

void VntMapPolygon::saveToJson(QJsonObject& json)
{
    _vertices.saveToJson(json, jsonPolygonKey);
    setDirty(false);
}

bool VntMapPolygon::loadFromJson(const QJsonObject& json, bool required, QString& errorString)
{
    Q_UNUSED(required)

    errorString.clear();
    // Empties the polygon before the key is read, so a failed load returns with no vertices and
    // with the dirty mark that clear() set.
    clear();

    if (!_vertices.loadFromJson(json, jsonPolygonKey, errorString)) {
        return false;
    }

    // Cleared before pathChanged, so that an edit made by a receiver of that signal keeps its
    // dirty mark.
    setDirty(false);
    emit pathChanged();
    return true;
}

QDomElement VntMapPolygon::kmlPolygonElement(KMLExportDocument& kmlExportDocument)
{
    QDomElement polygonElement = kmlExportDocument.createElement(QStringLiteral("Polygon"));
    // The KML schema places altitudeMode ahead of outerBoundaryIs, so this order matters.
    kmlExportDocument.addTextElement(polygonElement, QStringLiteral("altitudeMode"), QStringLiteral("clampToGround"));

    QDomElement outerBoundaryIsElement = kmlExportDocument.createElement(QStringLiteral("outerBoundaryIs"));
    QDomElement linearRingElement      = kmlExportDocument.createElement(QStringLiteral("LinearRing"));
    outerBoundaryIsElement.appendChild(linearRingElement);
    polygonElement.appendChild(outerBoundaryIsElement);

    QString coordString;
    for (const QVariant& varCoord : _vertices.path()) {
        coordString += QStringLiteral("%1\n").arg(KMLExportDocument::kmlCoordString(varCoord.value<QGeoCoordinate>()));
    }
    if (_vertices.count() != 0) {
        // KML rings are closed: the first vertex once more.
        coordString += QStringLiteral("%1\n").arg(KMLExportDocument::kmlCoordString(_vertices.coordinate(0)));
    }
    kmlExportDocument.addTextElement(linearRingElement, QStringLiteral("coordinates"), coordString);

    return polygonElement;
}

bool VntMapPolygon::isValid() const
{
    // Counts the vertex objects, not the path, in line with the model signal that leads to
    // isValidChanged. While clear() shortens the path, the answer does not change until the model
    // is emptied.
    return _vertices.model()->count() > 2;
}

bool VntMapPolygon::empty() const
{
    return _vertices.model()->count() == 0;
}

void VntMapPolygon::setDirty(bool dirty)
{
    if (_vertices.setDirty(dirty)) {
        emit dirtyChanged(dirty);
    }
}

void VntMapPolygon::setCenterDrag(bool centerDrag)
{
    if (centerDrag != _centerDrag) {
        _centerDrag = centerDrag;
        emit centerDragChanged(centerDrag);
    }
}

void VntMapPolygon::setInteractive(bool interactive)
{
    if (_interactive != interactive) {
        _interactive = interactive;
        emit interactiveChanged(interactive);
    }
}

void VntMapPolygon::setTraceMode(bool traceMode)
{
    if (traceMode != _traceMode) {
        _traceMode = traceMode;
        emit traceModeChanged(traceMode);
    }
}

void VntMapPolygon::setShowAltColor(bool showAltColor)
{
    if (showAltColor != _showAltColor) {
        _showAltColor = showAltColor;
        emit showAltColorChanged(showAltColor);
    }
}

void VntMapPolygon::selectVertex(int index)
{
    if (_vertices.select(index, "VntMapPolygon", "Polygon", VntMapPolygonLog)) {
        emit selectedVertexChanged(_vertices.selected());
    }
}

void VntMapPolygon::_polygonModelCountChanged(int count)
{
    emit countChanged(count);
}

void VntMapPolygon::_polygonModelDirtyChanged(bool dirty)
{
    // Only a dirty model is passed on. A model that turns clean must not clear the polygon's flag,
    // which may stand for other changes.
    if (dirty) {
        setDirty(true);
    }
}
