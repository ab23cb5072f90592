/*
 * Draws the side view of a whole plan from the controller's visual items: terrain, missing
 * terrain, flight path and collisions, each as its own line node. Changes lead to a repaint, where
 * updatePaintNode walks the items twice, first to count vertices and find the altitude range, then
 * to place the vertices through _drawSegment. Both walks rely on _segments giving the same
 * segments, since the node sizes come from the first. The controller is a plain QObject reached by
 * property and signal names, so a renamed property shows up only at run time.
 */
#include "TerrainProfile.h"

#include "FlightPathSegment.h"
#include "QmlObjectListModel.h"
#include "TerrainProfileGeometry.h"
#include "VisualMissionItem.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"

#include <QMetaMethod>
#include <QSGGeometryNode>
#include <QThread>

#include <cmath>

VNT_LOGGING_CATEGORY(TerrainProfileLog, "TerrainProfileLog")

namespace {

// A number property of object, NaN when it has none.
double profileNumber(const QObject* object, const char* name)
{
    // A null object and an unknown property both end as an invalid QVariant, which keeps "no
    // value" distinct from a real 0.
    const QVariant value = object ? object->property(name) : QVariant();
    return value.isValid() ? value.toDouble() : qQNaN();
}

// The smaller (or larger) of two values where NaN means "none".
double profileExtreme(double a, double b, bool lowest)
{
    // NaN is tested first because comparisons with it are false, which would make the result of
    // qMin and qMax depend on the argument order. Two NaNs give NaN, so a range without values
    // stays "none".
    if (std::isnan(a)) {
        return b;
    }
    if (std::isnan(b)) {
        return a;
    }
    return lowest ? qMin(a, b) : qMax(a, b);
}

// The object held by a property, as a T. Null when the owner is null, the property is missing or
// its object has another type.
template<class T>
T* profileObject(const QObject* object, const char* name)
{
    return object ? qobject_cast<T*>(object->property(name).value<QObject*>()) : nullptr;
}

} // namespace

TerrainProfile::TerrainProfile(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(QQuickItem::ItemHasContents, true);
    connect(this, &QQuickItem::heightChanged, this, &QQuickItem::update);
    connect(this, &TerrainProfile::visibleWidthChanged, this, &QQuickItem::update);
    connect(this, &TerrainProfile::_updateSignal, this, &QQuickItem::update, Qt::QueuedConnection);
    if (vntApp()) {
        vntApp()->addCompressedSignal(QMetaMethod::fromSignal(&TerrainProfile::_updateSignal));
    }
}

void TerrainProfile::setVisibleWidth(double visibleWidth)
{
    // The comparison is relative, so from 0 even a tiny non-zero width counts as a change.
    if (!qFuzzyCompare(_visibleWidth, visibleWidth)) {
        _visibleWidth = visibleWidth;
        emit visibleWidthChanged();
    }
}

void TerrainProfile::setPixelsPerMeter(double pixelsPerMeter)
{
    if (!qFuzzyCompare(_pixelsPerMeter, pixelsPerMeter)) {
        _pixelsPerMeter = pixelsPerMeter;
        emit pixelsPerMeterChanged();
    }
}

void TerrainProfile::setMinAMSLAlt(double minAMSLAlt)
{
    if (!qFuzzyCompare(_minAMSLAlt, minAMSLAlt)) {
        _minAMSLAlt = minAMSLAlt;
        emit minAMSLAltChanged();
    }
}

void TerrainProfile::setMaxAMSLAlt(double maxAMSLAlt)
{
    if (!qFuzzyCompare(_maxAMSLAlt, maxAMSLAlt)) {
        _maxAMSLAlt = maxAMSLAlt;
        emit maxAMSLAltChanged();
    }
}

void TerrainProfile::setMissionController(QObject* missionController)
{
    if (_missionController == missionController) {
        return;
    }
    if (_missionController) {
        // Removes every connection from the old controller to this item. The item's connections to
        // itself stay.
        disconnect(_missionController, nullptr, this, nullptr);
    }
    _missionController = missionController;
    _visualItems = profileObject<QmlObjectListModel>(missionController, "visualItems");
    emit missionControllerChanged();
    if (!missionController) {
        return;
    }
    const QMetaObject* meta = missionController->metaObject();
    // The signal is looked up by its signature at run time; the index is -1 when the controller
    // has none, and the connection is then skipped.
    const int itemsChanged = meta->indexOfSignal("visualItemsChanged()");
    if (itemsChanged >= 0) {
        // The slot is found by name as well, so _newVisualItems must stay a declared slot with
        // this exact signature.
        connect(missionController, meta->method(itemsChanged), this,
                metaObject()->method(metaObject()->indexOfSlot("_newVisualItems()")));
    }
    // This connection runs from the item to itself and survives a change of controller;
    // UniqueConnection keeps each further controller from adding another.
    connect(this, &TerrainProfile::visibleWidthChanged, this, &TerrainProfile::_updateSignal,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    const int recalc = meta->indexOfSignal("recalcTerrainProfile()");
    if (recalc >= 0) {
        connect(missionController, meta->method(recalc), this,
                metaObject()->method(metaObject()->indexOfSignal("_updateSignal()")), Qt::QueuedConnection);
    }
}

void TerrainProfile::_newVisualItems()
{
    // The controller may now hold a different list object, so the pointer is fetched again before
    // the repaint is requested.
    _visualItems = profileObject<QmlObjectListModel>(_missionController, "visualItems");
    emit _updateSignal();
}

// Collects an item's flight segments in route order: those of a complex item first, then the
// simple one. complexDistance is set only together with complexWithoutSegments, and lets the
// caller step over an item that has nothing to draw.
QList<FlightPathSegment*> TerrainProfile::_segments(QObject* item, bool& complexWithoutSegments, double& complexDistance) const
{
    QList<FlightPathSegment*> segments;
    complexWithoutSegments = false;
    complexDistance = 0;
    if (!item) {
        return segments;
    }
    // Having this property at all is what marks an item as complex; its list may still be null or
    // empty.
    const QVariant complexSegments = item->property("flightPathSegments");
    if (complexSegments.isValid()) {
        auto* list = qobject_cast<QmlObjectListModel*>(complexSegments.value<QObject*>());
        if (!list || list->count() == 0) {
            complexWithoutSegments = true;
            complexDistance = item->property("complexDistance").toDouble();
        } else {
            for (int i = 0; i < list->count(); ++i) {
                if (auto* segment = list->value<FlightPathSegment*>(i)) {
                    segments.append(segment);
                }
            }
        }
    }
    FlightPathSegment* simple = nullptr;
    if (auto* visualItem = qobject_cast<VisualMissionItem*>(item)) {
        simple = visualItem->simpleFlightPathSegment();
    } else {
        simple = profileObject<FlightPathSegment>(item, "simpleFlightPathSegment");
    }
    if (simple) {
        segments.append(simple);
    }
    return segments;
}

// Counts, scales, allocates and then draws, in that order: y positions need the final altitude
// range, x positions need the scale, and vertices need nodes of the right size.
QSGNode* TerrainProfile::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* /*updatePaintNodeData*/)
{
    using namespace TerrainProfileGeometry;

    QmlObjectListModel* items = _visualItems;
    const int itemCount = items ? items->count() : 0;

    // First pass: how many vertices of each kind, and the terrain's range.
    int flightSegments = 0;
    int collisionSegments = 0;
    int missingTerrainSegments = 0;
    int terrainPoints = 0;
    double lowestTerrain = qQNaN();
    double highestTerrain = qQNaN();
    for (int i = 0; i < itemCount; ++i) {
        bool complexWithoutSegments;
        double complexDistance;
        for (const FlightPathSegment* segment : _segments(items->get(i), complexWithoutSegments, complexDistance)) {
            // A flight line needs both end altitudes. _drawSegment repeats this test, and the two
            // must stay alike or the vertex count no longer fits.
            if (!std::isnan(segment->coord1AMSLAlt()) && !std::isnan(segment->coord2AMSLAlt())) {
                flightSegments++;
            }
            if (segment->terrainCollision()) {
                collisionSegments++;
            }
            const QVariantList heights = segment->amslTerrainHeights();
            if (heights.isEmpty()) {
                missingTerrainSegments++;
            } else {
                terrainPoints += heights.count();
                for (const QVariant& height : heights) {
                    // A NaN height counts as a point but leaves the range alone.
                    lowestTerrain = profileExtreme(lowestTerrain, height.toDouble(), true);
                    highestTerrain = profileExtreme(highestTerrain, height.toDouble(), false);
                }
            }
        }
    }

    const double controllerMin = profileNumber(_missionController, "minAMSLAltitude");
    const double controllerMax = profileNumber(_missionController, "maxAMSLAltitude");
    // The range covers both sources: a controller range of 100 to 180 m and terrain of 90 to 150 m
    // give 90 to 180 m.
    double minAMSL = profileExtreme(controllerMin, lowestTerrain, true);
    double maxAMSL = profileExtreme(controllerMax, highestTerrain, false);
    widenRange(minAMSL, maxAMSL);
    _minAMSLAlt = minAMSL;
    _maxAMSLAlt = maxAMSL;

    // The counter rises only while this category is enabled, so it numbers logged paints.
    if (TerrainProfileLog().isDebugEnabled()) {
        qCDebug(TerrainProfileLog) << "missionController min/max" << controllerMin << controllerMax;
        qCDebug(TerrainProfileLog) << QStringLiteral("updatePaintNode counter:%1 cFlightProfileSegments:%2 cTerrainProfilePoints:%3 "
                                                     "cMissingTerrainSegments:%4 cTerrainCollisionSegments:%5 _minAMSLAlt:%6 "
                                                     "_maxAMSLAlt:%7 maxTerrainHeight:%8")
                                      .arg(_logCounter++).arg(flightSegments).arg(terrainPoints).arg(missingTerrainSegments)
                                      .arg(collisionSegments).arg(_minAMSLAlt).arg(_maxAMSLAlt).arg(highestTerrain);
    }

    // Without a distance there is no horizontal scale: everything stays at x 0.
    const double missionDistance = profileNumber(_missionController, "missionDistance");
    // A missing distance is NaN, which also fails the test. 1000 pixels over 4000 m give 0.25
    // pixels per metre.
    _pixelsPerMeter = missionDistance > 0 ? _visibleWidth / missionDistance : 0;

    QSGNode* root = oldNode;
    if (!root) {
        // Colours and drawing modes are matched by position. The terrain is one strip with a
        // vertex for each height; the other kinds are separate lines of two vertices, hence the
        // doubled counts below.
        root = createRoot({ QColor("green"), QColor("yellow"), QColor("orange"), QColor("red") },
                          { QSGGeometry::DrawLineStrip, QSGGeometry::DrawLines, QSGGeometry::DrawLines, QSGGeometry::DrawLines },
                          2, window());
    }
    allocate(child(root, TerrainLine), terrainPoints);
    allocate(child(root, MissingTerrainLine), 2 * missingTerrainSegments);
    allocate(child(root, FlightLine), 2 * flightSegments);
    allocate(child(root, CollisionLine), 2 * collisionSegments);

    // Second pass: the vertices, along the route.
    int vertexIndex[4] = { 0, 0, 0, 0 };
    double distance = 0;
    for (int i = 0; i < itemCount; ++i) {
        bool complexWithoutSegments;
        double complexDistance;
        const QList<FlightPathSegment*> segments = _segments(items->get(i), complexWithoutSegments, complexDistance);
        if (complexWithoutSegments) {
            // Nothing is drawn for this stretch, but later segments must still start at their true
            // distance. The terrain strip crosses the gap as a straight line.
            distance += complexDistance;
        }
        for (const FlightPathSegment* segment : segments) {
            // The segment is drawn from its start, so the distance is advanced only afterwards.
            _drawSegment(segment, distance, root, vertexIndex);
            distance += segment->totalDistance();
        }
    }

    // The scale is published on the GUI thread: with a threaded render loop
    // this runs on the render thread, where QML bindings must not run.
    auto publish = [this]() {
        setImplicitWidth(_visibleWidth);
        setWidth(implicitWidth());
        emit pixelsPerMeterChanged();
        emit minAMSLAltChanged();
        emit maxAMSLAltChanged();
    };
    if (QThread::currentThread() == thread()) {
        publish();
    } else {
        // The queued call reads the members when it runs, so it publishes the values current at
        // that moment.
        QMetaObject::invokeMethod(this, publish, Qt::QueuedConnection);
    }
    return root;
}

// Writes one segment's vertices, starting at distance metres along the route. vertexIndex holds
// the next free vertex of each line kind and carries over from call to call, so segments fill the
// nodes one after another.
void TerrainProfile::_drawSegment(const FlightPathSegment* segment, double distance, QSGNode* root, int vertexIndex[4]) const
{
    using namespace TerrainProfileGeometry;

    const double itemHeight = height();
    auto x = [this](double d) { return float(d * _pixelsPerMeter); };
    auto y = [this, itemHeight](double h) { return yFor(h, _minAMSLAlt, _maxAMSLAlt, itemHeight); };
    const double end = distance + segment->totalDistance();
    const bool flight = !std::isnan(segment->coord1AMSLAlt()) && !std::isnan(segment->coord2AMSLAlt());

    if (flight) {
        QSGGeometryNode* node = child(root, FlightLine);
        setVertex(node, vertexIndex[FlightLine]++, x(distance), y(segment->coord1AMSLAlt()));
        setVertex(node, vertexIndex[FlightLine]++, x(end), y(segment->coord2AMSLAlt()));
    }

    const QVariantList heights = segment->amslTerrainHeights();
    if (heights.isEmpty()) {
        QSGGeometryNode* node = child(root, MissingTerrainLine);
        // Missing terrain is drawn along the bottom edge, since y grows downwards and itemHeight
        // is the lowest position.
        setVertex(node, vertexIndex[MissingTerrainLine]++, x(distance), float(itemHeight));
        setVertex(node, vertexIndex[MissingTerrainLine]++, x(end), float(itemHeight));
    } else {
        QSGGeometryNode* node = child(root, TerrainLine);
        double d = distance;
        for (int i = 0; i < heights.count(); ++i) {
            if (i > 0) {
                // The last interval may differ from the others: from 100 m, three heights with 30
                // m between them and a final 10 m lie at 100, 130 and 140 m.
                d += i == heights.count() - 1 ? segment->finalDistanceBetween() : segment->distanceBetween();
            }
            setVertex(node, vertexIndex[TerrainLine]++, x(d), y(heights[i].toDouble()));
        }
    }

    // A collision marks the whole segment from end to end, not the place where the terrain is met.
    if (segment->terrainCollision()) {
        QSGGeometryNode* node = child(root, CollisionLine);
        setVertex(node, vertexIndex[CollisionLine]++, x(distance), y(segment->coord1AMSLAlt()));
        setVertex(node, vertexIndex[CollisionLine]++, x(end), y(segment->coord2AMSLAlt()));
    }
}
