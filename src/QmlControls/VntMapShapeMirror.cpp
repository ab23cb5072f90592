/*
 * Draws a QML map's polylines, polygons and circles again, as painted items placed on the map.
 * setMap() connects to the map's view signals and scans its children; a scan creates one mirror
 * per shape, keyed by the source item, and drops mirrors whose source has left the map. Changes of
 * the source or of the view call the mirror's refresh(). Its updatePolish() reads style and
 * geometry from the source, turns coordinates into map pixels through project(), and leaves points
 * relative to the item for paint().
 */
#include "VntMapShapeMirror.h"
#include "VntMapShapeMirrorItem.h"

#include "VntLoggingCategory.h"

#include <QGeoCircle>
#include <QGeoPath>
#include <QGeoPolygon>
#include <QGeoShape>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

VNT_LOGGING_CATEGORY(VntMapShapeMirrorLog, "VntMapShapeMirrorLog")

namespace {

// A circle is drawn as a polygon of this many points on its rim: at the
// largest circle a screen shows, the chords stay within a pixel or two.
constexpr int mirrorCirclePoints = 90;

// How far past the map's edges a shape is still drawn: a line through the
// edge keeps its width and joins.
constexpr qreal mirrorEdgeMargin = 16;

// The map's view changes with these properties.
const char* const mirrorMapViewSignals[] = {
    "centerChanged", "zoomLevelChanged", "bearingChanged", "tiltChanged",
    "fieldOfViewChanged", "widthChanged", "heightChanged", "visibleRegionChanged",
};

bool isMirroredMapShape(const QQuickItem* item)
{
    // inherits() compares class names along the meta-object chain, so derived types match too and
    // the map item classes need not be known at compile time.
    return item->inherits("QDeclarativePolylineMapItem") || item->inherits("QDeclarativePolygonMapItem")
           || item->inherits("QDeclarativeCircleMapItem");
}

bool isMirroredMapItemGroup(const QQuickItem* item)
{
    return item->inherits("QDeclarativeGeoMapItemGroup");
}

// Connects every notify signal of sender's properties to receiver's method.
void connectMirrorNotifySignals(QObject* sender, QObject* receiver, const QMetaMethod& method, QList<QMetaObject::Connection>& out)
{
    const QMetaObject* meta = sender->metaObject();
    // The count includes inherited properties, so changes of visibility, opacity or z are covered
    // as well. A signal shared by several properties is connected once for each of them, so one
    // change may call the method repeatedly.
    for (int i = 0; i < meta->propertyCount(); i++) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal()) {
            out << QObject::connect(sender, property.notifySignal(), receiver, method);
        }
    }
}

QColor mirrorColorOf(const QObject* object, const char* name)
{
    return object ? object->property(name).value<QColor>() : QColor();
}

// A missing style object gives width 0, for which paint() draws no outline.
qreal mirrorWidthOf(const QObject* object)
{
    return object ? object->property("width").toReal() : 0;
}

} // namespace

VntMapShapeMirrorItem::VntMapShapeMirrorItem(VntMapShapeMirror* owner, QQuickItem* source)
    : QQuickPaintedItem(nullptr)
    , _owner(owner)
    , _source(source)
{
    setObjectName(source->objectName().isEmpty() ? QStringLiteral("mapShapeMirror")
                                                 : source->objectName() + QStringLiteral("Mirror"));
    setAntialiasing(true);
    // The mirror lies over other map items and must let presses through to them.
    setAcceptedMouseButtons(Qt::NoButton);
    // The notify signals are known only as QMetaMethod at run time, so the receiver has to be one
    // too. It is found by its signature: refresh() must stay a slot without parameters.
    const QMetaMethod refresh = metaObject()->method(metaObject()->indexOfSlot("refresh()"));
    connectMirrorNotifySignals(source, this, refresh, _connections);
    // Colour and width of the outline sit in a grouped object with signals of its own: "line" for
    // a polyline, "border" for the closed shapes. A group the source lacks reads as null and is
    // skipped.
    for (const char* group : { "line", "border" }) {
        if (QObject* style = source->property(group).value<QObject*>()) {
            connectMirrorNotifySignals(style, this, refresh, _connections);
        }
    }
}

VntMapShapeMirrorItem::~VntMapShapeMirrorItem()
{
    for (const QMetaObject::Connection& connection : qAsConst(_connections)) {
        QObject::disconnect(connection);
    }
}

void VntMapShapeMirrorItem::paint(QPainter* painter)
{
    if (_points.size() < 2) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addPolygon(_points);
    if (_closed) {
        // The points do not repeat the first one, so this adds the last edge. The fill comes
        // before the stroke, whose inner half then covers the fill's rim.
        path.closeSubpath();
        if (_fill.alpha() > 0) {
            painter->fillPath(path, _fill);
        }
    }
    if (_lineWidth > 0 && _lineColor.alpha() > 0) {
        QPen pen(_lineColor, _lineWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->strokePath(path, pen);
    }
}

void VntMapShapeMirrorItem::updatePolish()
{
    QQuickItem* map = _owner ? _owner->map() : nullptr;
    if (!_source || !map) {
        return;
    }
    // Above the map's tiles and with the source's rank among the map's
    // items (a source in a group ranks as its group).
    qreal z = _source->z();
    // Ends with the z of the ancestor directly below the map: a source with z 5 in a group with z
    // 2 ranks as 2.
    for (QQuickItem* up = _source->parentItem(); up && up != map; up = up->parentItem()) {
        z = up->z();
    }
    setZ(z);
    setOpacity(_source->opacity());
    const QGeoShape shape = _source->property("geoShape").value<QGeoShape>();
    QList<QGeoCoordinate> coordinates;
    // Closed is the assumption; just the path case clears it and reads its own style. The other
    // shapes take theirs from "border" after the switch. An unknown shape type yields no
    // coordinates and ends up hidden.
    _closed = true;
    switch (shape.type()) {
    case QGeoShape::PathType:
        coordinates = QGeoPath(shape).path();
        _closed = false;
        _lineColor = mirrorColorOf(_source->property("line").value<QObject*>(), "color");
        _lineWidth = mirrorWidthOf(_source->property("line").value<QObject*>());
        _fill = Qt::transparent;
        break;
    case QGeoShape::PolygonType:
        coordinates = QGeoPolygon(shape).path();
        break;
    case QGeoShape::CircleType: {
        const QGeoCircle circle(shape);
        if (circle.isValid() && circle.radius() > 0) {
            for (int i = 0; i < mirrorCirclePoints; i++) {
                // With 90 points the step is 4 degrees, from 0 to 356; paint() closes the ring.
                coordinates << circle.center().atDistanceAndAzimuth(circle.radius(), 360.0 * i / mirrorCirclePoints);
            }
        }
        break;
    }
    default:
        break;
    }
    if (_closed) {
        QObject* border = _source->property("border").value<QObject*>();
        _lineColor = mirrorColorOf(border, "color");
        _lineWidth = mirrorWidthOf(border);
        _fill = _source->property("color").value<QColor>();
    }

    QPolygonF points;
    points.reserve(coordinates.size());
    for (const QGeoCoordinate& coordinate : qAsConst(coordinates)) {
        if (coordinate.isValid()) {
            points << _owner->project(coordinate);
        }
    }
    // A stroke reaches half its width beyond the points, and 2 pixels are added around that: a
    // width of 6 gives a margin of 5.
    const qreal margin = _lineWidth / 2 + 2;
    const QRectF area = QRectF(0, 0, map->width(), map->height()).adjusted(-mirrorEdgeMargin, -mirrorEdgeMargin, mirrorEdgeMargin, mirrorEdgeMargin);
    // The cut to the map area bounds the item's size, and with it the surface it paints on,
    // however far the view is zoomed in. On an 800 x 600 map it is at most 832 x 632. Points
    // outside are kept, so edges that cross the border keep their direction.
    const QRectF bounds = points.size() >= 2 ? points.boundingRect().adjusted(-margin, -margin, margin, margin).intersected(area) : QRectF();
    const bool shown = _source->isVisible() && !bounds.isEmpty();
    setVisible(shown);
    if (!shown) {
        _points.clear();
        return;
    }
    // Rounds outwards to whole pixels, so nothing of the bounds is cut off: 10.4 to 50.2 becomes
    // 10 to 51.
    const QRectF rect = bounds.toAlignedRect();
    setPosition(rect.topLeft());
    setSize(rect.size());
    // From map pixels to item pixels: with the corner at (100, 50), the point (130, 80) becomes
    // (30, 30).
    _points = points.translated(-rect.topLeft());
    // Needed even when position and size stay the same, as after a change of colour alone.
    update();
}

VntMapShapeMirror::VntMapShapeMirror(QQuickItem* parent)
    : QQuickItem(parent)
{
}

VntMapShapeMirror::~VntMapShapeMirror()
{
    _clear();
}

void VntMapShapeMirror::setMap(QQuickItem* map)
{
    if (map == _map) {
        return;
    }
    // Must run before _map changes hands: it removes the mirrors, connections and method index
    // that belong to the former map.
    _clear();
    _map = map;
    if (_map) {
        const QMetaObject* meta = _map->metaObject();
        // Looked up once here, because project() needs it for each point. The index holds only for
        // this map's meta-object, and a negative one makes project() skip the call.
        _fromCoordinate = meta->indexOfMethod("fromCoordinate(QGeoCoordinate,bool)");
        if (_fromCoordinate < 0) {
            qCWarning(VntMapShapeMirrorLog) << "not a map:" << meta->className();
        }
        for (int i = 0; i < meta->methodCount(); i++) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal) {
                continue;
            }
            for (const char* name : mirrorMapViewSignals) {
                // Matching by name lets a map type that lacks one of these signals simply go
                // without it.
                if (method.name() == name) {
                    _connections << connect(_map, method, this, metaObject()->method(metaObject()->indexOfMethod("_viewChanged()")));
                }
            }
        }
        _watch(_map);
        _scan();
    }
    emit mapChanged();
}

QQuickItem* VntMapShapeMirror::mirrorOf(QQuickItem* item) const
{
    return _mirrors.value(item);
}

QPointF VntMapShapeMirror::project(const QGeoCoordinate& coordinate) const
{
    QPointF point;
    if (_map && _fromCoordinate >= 0) {
        // The call must be direct, since a queued one cannot return a value. The false argument
        // turns off clipping to the viewport, so coordinates outside the view still get a
        // position.
        _map->metaObject()->method(_fromCoordinate).invoke(_map, Qt::DirectConnection, Q_RETURN_ARG(QPointF, point),
                                                           Q_ARG(QGeoCoordinate, coordinate), Q_ARG(bool, false));
    }
    return point;
}

void VntMapShapeMirror::_watch(QQuickItem* item)
{
    // Items come and go with the plan and the vehicles: one scan per turn of
    // the event loop, however many changed.
    _connections << connect(item, &QQuickItem::childrenChanged, this, [this]() {
        if (!_scanQueued) {
            _scanQueued = true;
            QTimer::singleShot(0, this, [this]() {
                // Cleared before the scan, so that changes made during it queue another. New
                // mirrors are themselves children of the map and raise the signal; the following
                // scan finds their sources already known, so the chain ends.
                _scanQueued = false;
                _scan();
            });
        }
    });
}

void VntMapShapeMirror::_scanChildren(QQuickItem* parent)
{
    // A copy of the list, because the loop adds mirrors to the map while it runs.
    const QList<QQuickItem*> children = parent->childItems();
    for (QQuickItem* child : children) {
        if (qobject_cast<VntMapShapeMirrorItem*>(child)) {
            continue;
        }
        if (isMirroredMapShape(child)) {
            if (!_mirrors.contains(child)) {
                auto* mirror = new VntMapShapeMirrorItem(this, child);
                // The map as visual parent makes the mirror's position count in map pixels, while
                // the QObject parent set next ties its lifetime to this object.
                mirror->setParentItem(_map);
                mirror->setParent(this);
                _mirrors.insert(child, mirror);
                // The pointer serves only as a key here, as the item is already being destroyed.
                // This connection is not kept in _connections and outlasts _clear(); take() then
                // finds no entry and nothing happens.
                connect(child, &QObject::destroyed, this, [this, child]() {
                    if (VntMapShapeMirrorItem* gone = _mirrors.take(child)) {
                        gone->deleteLater();
                        emit countChanged();
                    }
                });
                mirror->refresh();
            }
        } else if (isMirroredMapItemGroup(child)) {
            bool known = false;
            for (const QPointer<QQuickItem>& group : qAsConst(_groups)) {
                known = known || group == child;
            }
            // A group is watched once, or repeated scans would pile up connections. Its children
            // are scanned each time, as they may have changed.
            if (!known) {
                _groups << child;
                _watch(child);
            }
            _scanChildren(child);
        }
    }
}

void VntMapShapeMirror::_scan()
{
    if (!_map) {
        return;
    }
    const int before = _mirrors.count();
    _scanChildren(_map);
    // Items no longer on the map (removed from it) lose their drawing.
    bool removed = false;
    for (auto it = _mirrors.begin(); it != _mirrors.end();) {
        // The keys are raw pointers. They can be followed here because the destroyed handler takes
        // a dying source out of the map.
        QQuickItem* source = it.key();
        bool onMap = false;
        for (QQuickItem* up = source->parentItem(); up; up = up->parentItem()) {
            onMap = onMap || up == _map;
        }
        if (!onMap) {
            if (it.value()) {
                it.value()->deleteLater();
            }
            it = _mirrors.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // The flag catches an exchange: one shape added and one removed leaves the count equal, yet
    // the signal is still due.
    if (removed || before != _mirrors.count()) {
        emit countChanged();
    }
}

void VntMapShapeMirror::_viewChanged()
{
    for (const QPointer<VntMapShapeMirrorItem>& mirror : qAsConst(_mirrors)) {
        if (mirror) {
            mirror->refresh();
        }
    }
}

void VntMapShapeMirror::_clear()
{
    // Connections go first: deleting the mirrors changes the map's children, which would otherwise
    // queue a scan.
    for (const QMetaObject::Connection& connection : qAsConst(_connections)) {
        disconnect(connection);
    }
    _connections.clear();
    for (const QPointer<VntMapShapeMirrorItem>& mirror : qAsConst(_mirrors)) {
        delete mirror.data();
    }
    _mirrors.clear();
    // Emptied together with the connections, so that a group met again is watched anew.
    _groups.clear();
    _fromCoordinate = -1;
}

