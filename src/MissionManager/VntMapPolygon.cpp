/*
 * Keeps an editable map polygon in two parallel forms, a list of coordinates for drawing and a
 * model of vertex objects for handles; an edit has to change both at the same index. Edits
 * announce themselves with pathChanged, which recomputes the centre, while the model's count and
 * dirty signals are passed on as the polygon's own. Offsetting, file loading and winding
 * correction run clear and appendVertices inside one reset, closed by the call that opened it.
 * Area, offset and containment are worked out on a flat plane with the first vertex as origin.
 */
#include "VntMapPolygon.h"

#include "JsonHelper.h"
#include "KMLExportDocument.h"
#include "KMLHelper.h"
#include "QmlObjectListModel.h"
#include "SHPFileHelper.h"
#include "ShapeFileHelper.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntQGeoCoordinate.h"

#include <QDomElement>
#include <QLineF>

#include <algorithm>

VNT_LOGGING_CATEGORY(VntMapPolygonLog, "VntMapPolygonLog")

VntMapPolygon::VntMapPolygon(QObject* parent)
    : QObject(parent)
    , _polygonModel(new QmlObjectListModel(this))
{
    _init();
}

void VntMapPolygon::_init()
{
    connect(_polygonModel, &QmlObjectListModel::dirtyChanged, this, &VntMapPolygon::_polygonModelDirtyChanged);
    connect(_polygonModel, &QmlObjectListModel::countChanged, this, &VntMapPolygon::_polygonModelCountChanged);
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

bool VntMapPolygon::_validIndex(int vertexIndex, const char* operation) const
{
    if (vertexIndex < 0 || vertexIndex >= _polygonPath.count()) {
        qCWarning(VntMapPolygonLog) << "Call to" << operation << "with bad vertexIndex:count" << vertexIndex << _polygonPath.count();
        return false;
    }
    return true;
}

void VntMapPolygon::clear()
{
    // Views bound to the path see it shrink to one vertex before it empties.
    while (_polygonPath.count() > 1) {
        _polygonPath.removeLast();
    }
    // Sent while at most one vertex is left and not repeated once the list is empty. With fewer
    // than three vertices _updateCenter answers it by resetting the centre to an invalid
    // coordinate.
    emit pathChanged();

    _polygonPath.clear();
    _polygonModel->clearAndDeleteContents();

    emit cleared();
    setDirty(true);
}

void VntMapPolygon::appendVertex(const QGeoCoordinate& coordinate)
{
    // The path grows before the model, so a countChanged handler already finds the new vertex in
    // it.
    _polygonPath.append(QVariant::fromValue(coordinate));
    _polygonModel->append(new VntQGeoCoordinate(coordinate, this));
    emit pathChanged();
}

void VntMapPolygon::appendVertices(const QVariantList& varCoords)
{
    QList<QGeoCoordinate> coordinates;
    for (const QVariant& varCoord : varCoords) {
        // An entry that is no coordinate becomes an invalid one instead of being skipped, so the
        // vertex count matches the input.
        coordinates.append(varCoord.canConvert<QGeoCoordinate>() ? varCoord.value<QGeoCoordinate>() : QGeoCoordinate());
    }
    appendVertices(coordinates);
}

void VntMapPolygon::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    const bool opened = _beginResetIfNotActive();

    QList<QObject*> objects;
    for (const QGeoCoordinate& coordinate : coordinates) {
        objects.append(new VntQGeoCoordinate(coordinate, this));
        _polygonPath.append(QVariant::fromValue(coordinate));
    }
    _polygonModel->append(objects);

    _endResetIfNotActive(opened);
    // When a caller holds the reset, endReset has not run here and this signal is what updates the
    // centre.
    emit pathChanged();
}

void VntMapPolygon::adjustVertex(int vertexIndex, const QGeoCoordinate coordinate)
{
    if (!_validIndex(vertexIndex, "adjustVertex")) {
        return;
    }

    _polygonPath[vertexIndex] = QVariant::fromValue(coordinate);
    auto* vertex = _polygonModel->value<VntQGeoCoordinate*>(vertexIndex);
    if (vertex && vertex->coordinate() != coordinate) {
        vertex->setCoordinate(coordinate);
    }
    // A centre drag moves every vertex and tells the views once at its end.
    if (!_centerDrag) {
        emit pathChanged();
    }
    setDirty(true);
}

void VntMapPolygon::splitPolygonSegment(int vertexIndex)
{
    if (!_validIndex(vertexIndex, "splitPolygonSegment")) {
        return;
    }

    // The polygon is closed, so the last vertex pairs with the first: of 4 vertices, index 3 gives
    // 0 and index 1 gives 2.
    const int nextIndex = vertexIndex + 1 > _polygonPath.count() - 1 ? 0 : vertexIndex + 1;
    const QGeoCoordinate firstVertex  = vertexCoordinate(vertexIndex);
    const QGeoCoordinate secondVertex = vertexCoordinate(nextIndex);

    const double distance = firstVertex.distanceTo(secondVertex);
    const double azimuth  = firstVertex.azimuthTo(secondVertex);
    // Half the distance along the bearing works across the 180 degree meridian, where averaging
    // longitudes 179 and -179 would give 0.
    const QGeoCoordinate newVertex = firstVertex.atDistanceAndAzimuth(distance / 2, azimuth);

    // The closing segment's midpoint goes after the last vertex; inserting it at 0 would renumber
    // the others and change the origin vertex.
    if (nextIndex == 0) {
        appendVertex(newVertex);
    } else {
        _polygonPath.insert(nextIndex, QVariant::fromValue(newVertex));
        _polygonModel->insert(nextIndex, new VntQGeoCoordinate(newVertex, this));
        emit pathChanged();
    }
}

void VntMapPolygon::removeVertex(int vertexIndex)
{
    if (vertexIndex < 0 || vertexIndex > _polygonPath.count() - 1) {
        qCWarning(VntMapPolygonLog) << "Call to removePolygonCoordinate with bad vertexIndex:count" << vertexIndex << _polygonPath.count();
        return;
    }
    if (_polygonPath.count() <= 3) {
        // A polygon never drops below a triangle this way.
        return;
    }

    _polygonPath.removeAt(vertexIndex);
    if (QObject* vertex = _polygonModel->removeAt(vertexIndex)) {
        vertex->deleteLater();
    }
    // Runs after both removals because selectVertex checks against the reduced count. With vertex
    // 4 selected, removing vertex 1 moves the selection to 3, the same vertex as before.
    if (vertexIndex == _selectedVertex) {
        selectVertex(-1);
    } else if (vertexIndex < _selectedVertex) {
        selectVertex(_selectedVertex - 1);
    }
    emit pathChanged();
}

QGeoCoordinate VntMapPolygon::vertexCoordinate(int vertex) const
{
    if (vertex >= 0 && vertex < _polygonPath.count()) {
        return _polygonPath[vertex].value<QGeoCoordinate>();
    }
    qCWarning(VntMapPolygonLog) << "VntMapPolygon::vertexCoordinate bad vertex requested:count" << vertex << _polygonPath.count();
    return QGeoCoordinate();
}

QList<QGeoCoordinate> VntMapPolygon::coordinateList() const
{
    QList<QGeoCoordinate> coords;
    coords.reserve(_polygonPath.count());
    for (const QVariant& vertex : _polygonPath) {
        coords.append(vertex.value<QGeoCoordinate>());
    }
    return coords;
}

// Points are (east, north) from the first vertex, with height dropped. North is positive here,
// unlike in _pointFFromCoord, so the two kinds of points must not be mixed.
QList<QPointF> VntMapPolygon::nedPolygon() const
{
    QList<QPointF> nedPolygon;
    if (_polygonModel->count() == 0) {
        return nedPolygon;
    }

    const QGeoCoordinate tangentOrigin = _polygonModel->value<VntQGeoCoordinate*>(0)->coordinate();
    for (int i = 0; i < _polygonModel->count(); i++) {
        double y, x, down;
        const QGeoCoordinate vertex = _polygonModel->value<VntQGeoCoordinate*>(i)->coordinate();
        if (i == 0) {
            // Spares the conversion its rounding for the origin itself.
            x = y = 0;
        } else {
            convertGeoToNed(vertex, tangentOrigin, y, x, down);
        }
        nedPolygon.append(QPointF(x, y));
    }
    return nedPolygon;
}

QPolygonF VntMapPolygon::_toPolygonF() const
{
    QPolygonF polygon;
    if (_polygonPath.count() > 2) {
        for (int i = 0; i < _polygonPath.count(); i++) {
            polygon.append(_pointFFromCoord(_polygonPath[i].value<QGeoCoordinate>()));
        }
    }
    return polygon;
}

QPointF VntMapPolygon::_pointFFromCoord(const QGeoCoordinate& coordinate) const
{
    if (_polygonPath.isEmpty()) {
        return QPointF(0, 0);
    }
    double y, x, down;
    convertGeoToNed(coordinate, _polygonPath[0].value<QGeoCoordinate>(), y, x, down);
    // North is negated because y runs downward in this frame: 20 north and 5 east of the first
    // vertex becomes (5, -20). _coordFromPointF undoes the sign, so both must change together.
    return QPointF(x, -y);
}

QGeoCoordinate VntMapPolygon::_coordFromPointF(const QPointF& point) const
{
    QGeoCoordinate coordinate;
    if (!_polygonPath.isEmpty()) {
        convertNedToGeo(-point.y(), point.x(), 0, _polygonPath[0].value<QGeoCoordinate>(), coordinate);
    }
    return coordinate;
}

void VntMapPolygon::_updateCenter()
{
    // Set while setCenter moves the vertices one at a time; a centre computed halfway would mix
    // moved and unmoved ones.
    if (_ignoreCenterUpdates) {
        return;
    }

    QGeoCoordinate center;
    if (_polygonPath.count() > 2) {
        // The mean of the vertices, not the area centroid.
        const QPolygonF polygon = _toPolygonF();
        QPointF sum(0, 0);
        for (const QPointF& point : polygon) {
            sum += point;
        }
        // For points (0,0), (10,0), (10,-10) and (0,-10) the mean is (5,-5), which converts to 5
        // east and 5 north of the first vertex.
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

    _ignoreCenterUpdates = true;

    const double distance = _center.distanceTo(newCenter);
    const double azimuth  = _center.azimuthTo(newCenter);
    for (int i = 0; i < count(); i++) {
        adjustVertex(i, vertexCoordinate(i).atDistanceAndAzimuth(distance, azimuth));
    }
    // adjustVertex stays silent during a drag, so the single pathChanged for the whole move is
    // sent here, with centre updates still off.
    if (_centerDrag) {
        emit pathChanged();
    }

    _ignoreCenterUpdates = false;

    _center = newCenter;
    emit centerChanged(newCenter);
}

// Shoelace sum over the flat points. For (0,0), (0,10), (10,10), (10,0) the terms are 0, 0, -100
// and -100, so the area is 100; the absolute value makes winding irrelevant.
double VntMapPolygon::area() const
{
    if (_polygonPath.count() < 3) {
        return 0;
    }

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
    if (_polygonPath.count() <= 2) {
        return false;
    }
    // The coordinate gets the same projection as the vertices. With odd-even filling, a region the
    // outline wraps twice counts as outside.
    return _toPolygonF().containsPoint(_pointFFromCoord(coordinate), Qt::OddEvenFill);
}

// Left of the direction is outside for clockwise vertices, so a positive distance grows such a
// polygon and a negative one shrinks it; counter-clockwise it is the reverse. With clockwise
// (0,0), (0,10), (10,10), (10,0) and distance 1, vertex (0,10) moves to (-1,11).
bool VntMapPolygon::offset(double distance)
{
    QList<QGeoCoordinate> rgNewPolygon;

    if (count() > 2) {
        const QList<QPointF> rgNedVertices = nedPolygon();
        const int n = rgNedVertices.count();

        // Each edge moved sideways by distance, to the left of its direction.
        QList<QLineF> rgOffsetEdges;
        for (int i = 0; i < n; i++) {
            const int nextIndex = i + 1 == n ? 0 : i + 1;
            QLineF offsetEdge;
            QLineF tempEdge(rgNedVertices[i], rgNedVertices[nextIndex]);

            tempEdge.setLength(distance);
            // QLineF measures angles as if y ran downward, so subtracting 90 turns left here: a
            // northward edge has angle 270, becomes 180 and points west.
            tempEdge.setAngle(tempEdge.angle() - 90.0);
            offsetEdge.setP1(tempEdge.p2());

            // The far end is shifted with the edge reversed, so the turn changes sign to stay on
            // the same side.
            tempEdge.setPoints(rgNedVertices[nextIndex], rgNedVertices[i]);
            tempEdge.setLength(distance);
            tempEdge.setAngle(tempEdge.angle() + 90.0);
            offsetEdge.setP2(tempEdge.p2());

            rgOffsetEdges.append(offsetEdge);
        }

        // Each new vertex is where the offset edges around the old one meet.
        const QGeoCoordinate tangentOrigin = vertexCoordinate(0);
        for (int i = 0; i < n; i++) {
            const int prevIndex = i == 0 ? n - 1 : i - 1;
            QPointF newVertex;
            // The crossing may lie beyond both segments, as it does when a polygon grows. Parallel
            // neighbours, such as three vertices in a line, have none; returning here leaves the
            // polygon unchanged because nothing has been replaced yet.
            if (rgOffsetEdges[prevIndex].intersects(rgOffsetEdges[i], &newVertex) == QLineF::NoIntersection) {
                qCWarning(VntMapPolygonLog) << "Intersection failed";
                return false;
            }
            QGeoCoordinate coordinate;
            convertNedToGeo(newVertex.y(), newVertex.x(), 0, tangentOrigin, coordinate);
            rgNewPolygon.append(coordinate);
        }
    }

    // appendVertices finds this reset active and leaves it open, so model views see one
    // replacement, not an emptying followed by a refill.
    const bool opened = _beginResetIfNotActive();
    clear();
    appendVertices(rgNewPolygon);
    _endResetIfNotActive(opened);
    return !rgNewPolygon.isEmpty();
}

bool VntMapPolygon::loadKMLOrSHPFile(const QString& file)
{
    QString errorString;
    QList<QGeoCoordinate> rgCoords;

    bool loaded = false;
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

    // Reached only after a complete read, so a failed load keeps the old vertices.
    const bool opened = _beginResetIfNotActive();
    clear();
    appendVertices(rgCoords);
    _endResetIfNotActive(opened);
    return true;
}

void VntMapPolygon::verifyClockwiseWinding()
{
    if (_polygonPath.count() <= 2) {
        return;
    }

    double sum = 0;
    for (int i = 0; i < _polygonPath.count(); i++) {
        const QGeoCoordinate coord1 = _polygonPath[i].value<QGeoCoordinate>();
        const QGeoCoordinate coord2 = _polygonPath[i + 1 == _polygonPath.count() ? 0 : i + 1].value<QGeoCoordinate>();
        // Positive for clockwise order. As (longitude, latitude), (0,0), (0,1), (1,1), (1,0) sums
        // to 2 and is kept; the reverse order sums to -2 and is turned round. A sum of zero is
        // left alone.
        sum += (coord2.longitude() - coord1.longitude()) * (coord2.latitude() + coord1.latitude());
    }

    if (sum < 0.0) {
        QList<QGeoCoordinate> rgReversed = coordinateList();
        std::reverse(rgReversed.begin(), rgReversed.end());

        const bool opened = _beginResetIfNotActive();
        clear();
        appendVertices(rgReversed);
        _endResetIfNotActive(opened);
    }
}

// Pairs do not nest, because _resetActive is a single flag: an inner endReset would end the outer
// reset. Code that may run inside a reset uses the two helpers below instead.
void VntMapPolygon::beginReset()
{
    _resetActive = true;
    _polygonModel->beginReset();
}

void VntMapPolygon::endReset()
{
    // Cleared before the signals, so a handler that edits the polygon opens a reset of its own.
    _resetActive = false;
    _polygonModel->endReset();
    emit pathChanged();
    emit centerChanged(_center);
}

bool VntMapPolygon::_beginResetIfNotActive()
{
    if (_resetActive) {
        return false;
    }
    beginReset();
    return true;
}

void VntMapPolygon::_endResetIfNotActive(bool opened)
{
    if (opened) {
        endReset();
    }
}

void VntMapPolygon::saveToJson(QJsonObject& json)
{
    QJsonValue jsonValue;
    JsonHelper::saveGeoCoordinateArray(_polygonPath, false /* writeAltitude */, jsonValue);
    json.insert(QLatin1String(jsonPolygonKey), jsonValue);
    setDirty(false);
}

// Clears first, so a failed load leaves an empty, dirty polygon rather than the previous one.
bool VntMapPolygon::loadFromJson(const QJsonObject& json, bool required, QString& errorString)
{
    Q_UNUSED(required)

    errorString.clear();
    clear();

    if (!JsonHelper::validateRequiredKeys(json, QStringList(QLatin1String(jsonPolygonKey)), errorString)) {
        return false;
    }

    // Read aside first: a bad coordinate must not leave the path and the
    // vertex model holding different vertices.
    QVariantList rgPath;
    if (!JsonHelper::loadGeoCoordinateArray(json[QLatin1String(jsonPolygonKey)], false /* altitudeRequired */, rgPath, errorString)) {
        return false;
    }

    _polygonPath = rgPath;
    QList<QObject*> objects;
    for (const QVariant& vertex : qAsConst(_polygonPath)) {
        objects.append(new VntQGeoCoordinate(vertex.value<QGeoCoordinate>(), this));
    }
    _polygonModel->append(objects);

    // Comes after the append, which can mark the polygon dirty through the model; loaded vertices
    // count as saved.
    setDirty(false);
    emit pathChanged();
    return true;
}

// The element is returned unattached, for the caller to place in the document. A triangle gives
// four coordinate lines.
QDomElement VntMapPolygon::kmlPolygonElement(KMLExportDocument& kmlExportDocument)
{
    QDomElement polygonElement = kmlExportDocument.createElement(QStringLiteral("Polygon"));
    kmlExportDocument.addTextElement(polygonElement, QStringLiteral("altitudeMode"), QStringLiteral("clampToGround"));

    QDomElement outerBoundaryIsElement = kmlExportDocument.createElement(QStringLiteral("outerBoundaryIs"));
    QDomElement linearRingElement      = kmlExportDocument.createElement(QStringLiteral("LinearRing"));
    outerBoundaryIsElement.appendChild(linearRingElement);
    polygonElement.appendChild(outerBoundaryIsElement);

    QString coordString;
    for (const QVariant& varCoord : qAsConst(_polygonPath)) {
        coordString += QStringLiteral("%1\n").arg(KMLExportDocument::kmlCoordString(varCoord.value<QGeoCoordinate>()));
    }
    if (!_polygonPath.isEmpty()) {
        // KML rings are closed: the first vertex once more.
        coordString += QStringLiteral("%1\n").arg(KMLExportDocument::kmlCoordString(_polygonPath.first().value<QGeoCoordinate>()));
    }
    kmlExportDocument.addTextElement(linearRingElement, QStringLiteral("coordinates"), coordString);

    return polygonElement;
}

bool VntMapPolygon::isValid() const
{
    return _polygonModel->count() > 2;
}

bool VntMapPolygon::empty() const
{
    return _polygonModel->count() == 0;
}

void VntMapPolygon::setDirty(bool dirty)
{
    if (!dirty) {
        // The vertex objects' own flags go with the polygon's.
        _polygonModel->setDirty(false);
    }
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

// While this is on, adjustVertex sends no pathChanged and setCenter sends one after the last
// vertex.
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

// -1 stands for no selection, and an index out of range, such as 4 with 4 vertices, falls back to
// it after a warning.
void VntMapPolygon::selectVertex(int index)
{
    if (index == _selectedVertex) {
        return;
    }

    if (index < -1 || index >= count()) {
        qCWarning(VntMapPolygonLog) << QStringLiteral("VntMapPolygon: Selected vertex index (%1) is out of bounds! "
                                                      "Polygon vertices indexes range is [%2..%3].")
                                           .arg(index).arg(0).arg(count() - 1);
        index = -1;
        if (index == _selectedVertex) {
            return;
        }
    }

    _selectedVertex = index;
    emit selectedVertexChanged(_selectedVertex);
}

void VntMapPolygon::_polygonModelCountChanged(int count)
{
    emit countChanged(count);
}

// Only a change to dirty is passed on; the polygon turns clean through setDirty(false) alone.
void VntMapPolygon::_polygonModelDirtyChanged(bool dirty)
{
    if (dirty) {
        setDirty(true);
    }
}
