/*
 * Sends a geofence to the vehicle as a flat list of mission items and rebuilds polygons, circles
 * and the breach return point from the items read back. Sending works on copies kept in separate
 * lists, and these become the held fence only when the transfer reports success. A load collects
 * consecutive vertex items into polygons, using the vertex count that each of them carries.
 * PlanManager does the transfer itself and reports back through the signals connected in the
 * constructor, one transfer at a time.
 */
#include "GeoFenceManager.h"

#include "Fact.h"
#include "MissionItem.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntFenceCircle.h"
#include "VntFencePolygon.h"
#include "VntLoggingCategory.h"

#include <cmath>

VNT_LOGGING_CATEGORY(GeoFenceManagerLog, "GeoFenceManagerLog")

namespace {

constexpr int cmdFenceReturnPoint         = 5000;   // MAV_CMD_NAV_FENCE_RETURN_POINT
constexpr int cmdFencePolygonInclusion    = 5001;   // MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION
constexpr int cmdFencePolygonExclusion    = 5002;   // MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION
constexpr int cmdFenceCircleInclusion     = 5003;   // MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION
constexpr int cmdFenceCircleExclusion     = 5004;   // MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION
constexpr int frameGlobal                 = 0;      // MAV_FRAME_GLOBAL
constexpr int frameGlobalRelativeAlt      = 3;      // MAV_FRAME_GLOBAL_RELATIVE_ALT
constexpr uint64_t capabilityMissionFence = 0x4000; // MAV_PROTOCOL_CAPABILITY_MISSION_FENCE
constexpr unsigned minimumProtocolVersion = 200;

// A vertex count as sent in param1; 0 for a value that is no number.
int vertexCount(double param1)
{
    // The cast drops any fraction. NaN and infinity are caught first because converting them to
    // int is undefined behaviour.
    return std::isfinite(param1) ? static_cast<int>(param1) : 0;
}

} // namespace

GeoFenceManager::GeoFenceManager(Vehicle* vehicle)
    : PlanManager(vehicle, FencePlan)
{
    connect(this, &PlanManager::inProgressChanged,        this, &GeoFenceManager::inProgressChanged);
    connect(this, &PlanManager::error,                    this, &GeoFenceManager::error);
    connect(this, &PlanManager::removeAllComplete,        this, &GeoFenceManager::removeAllComplete);
    // The send and load results go through slots instead of being relayed directly, so the held
    // fence is up to date before listeners hear sendComplete or loadComplete.
    connect(this, &PlanManager::sendComplete,             this, &GeoFenceManager::_sendComplete);
    connect(this, &PlanManager::newMissionItemsAvailable, this, &GeoFenceManager::_planManagerLoadComplete);
}

GeoFenceManager::~GeoFenceManager()
{
    _clear(_polygons);
    _clear(_circles);
    _clear(_sendPolygons);
    _clear(_sendCircles);
}

bool GeoFenceManager::supported() const
{
    return (_vehicle->capabilityBits() & capabilityMissionFence) && _vehicle->maxProtoVersion() >= minimumProtocolVersion;
}

void GeoFenceManager::_clear(QList<VntFencePolygon*>& polygons)
{
    // The list is emptied before its elements are deleted, so code that reacts to a deletion finds
    // an empty list and not dangling pointers.
    const QList<VntFencePolygon*> old = polygons;
    polygons.clear();
    qDeleteAll(old);
}

void GeoFenceManager::_clear(QList<VntFenceCircle*>& circles)
{
    const QList<VntFenceCircle*> old = circles;
    circles.clear();
    qDeleteAll(old);
}

// Leaves the send lists alone: a transfer still running keeps its elements and, if it succeeds,
// makes them the held fence again.
void GeoFenceManager::clearHeldFence()
{
    _clear(_polygons);
    _clear(_circles);
    _breachReturnPoint = QGeoCoordinate();
}

void GeoFenceManager::sendFenceToVehicle(const QGeoCoordinate& breachReturn, QmlObjectListModel& polygons, QmlObjectListModel& circles)
{
    if (inProgress()) {
        // The running transfer still reports into the elements it was given.
        qCDebug(GeoFenceManagerLog) << "sendFenceToVehicle called while transaction in progress";
        return;
    }

    // The elements are copied, so edits to the plan during the transfer do not alter what is later
    // recorded as held. The copies belong to this manager.
    _clear(_sendPolygons);
    _clear(_sendCircles);
    for (int i = 0; i < polygons.count(); i++) {
        if (auto* polygon = polygons.value<VntFencePolygon*>(i)) {
            _sendPolygons.append(new VntFencePolygon(*polygon, this));
        }
    }
    for (int i = 0; i < circles.count(); i++) {
        if (auto* circle = circles.value<VntFenceCircle*>(i)) {
            _sendCircles.append(new VntFenceCircle(*circle, this));
        }
    }

    // Unlike the polygons and circles, the return point is held at once, before the outcome is
    // known; _sendComplete() resets it on an error.
    _breachReturnPoint = breachReturn;

    QList<MissionItem*> items;
    for (const VntFencePolygon* polygon : qAsConst(_sendPolygons)) {
        const int command = polygon->inclusion() ? cmdFencePolygonInclusion : cmdFencePolygonExclusion;
        const QVariantList path = polygon->path();
        for (const QVariant& vertex : path) {
            // A vertex of another type turns into an invalid coordinate instead of being skipped,
            // so the number of items still matches the count sent with them.
            const QGeoCoordinate coordinate = vertex.userType() == qMetaTypeId<QGeoCoordinate>() ? vertex.value<QGeoCoordinate>() : QGeoCoordinate();
            // Each vertex item repeats the polygon's vertex count: a polygon of 4 gives four items
            // with a count of 4. Loading relies on this to tell where one polygon ends and the
            // next begins, as there is no separator item.
            items.append(new MissionItem(0, command, frameGlobal, polygon->count(), 0, 0, 0,
                                         coordinate.latitude(), coordinate.longitude(), 0, false, false, this));
        }
    }
    for (const VntFenceCircle* circle : qAsConst(_sendCircles)) {
        const int command = circle->inclusion() ? cmdFenceCircleInclusion : cmdFenceCircleExclusion;
        items.append(new MissionItem(0, command, frameGlobal, circle->radius()->rawValue().toDouble(), 0, 0, 0,
                                     circle->center().latitude(), circle->center().longitude(), 0, false, false, this));
    }
    // An invalid coordinate means no return point, and then no item is sent for it. This item
    // alone carries an altitude, hence its relative frame.
    if (_breachReturnPoint.isValid()) {
        items.append(new MissionItem(0, cmdFenceReturnPoint, frameGlobalRelativeAlt, 0, 0, 0, 0,
                                     _breachReturnPoint.latitude(), _breachReturnPoint.longitude(),
                                     _breachReturnPoint.altitude(), false, false, this));
    }

    // Also reached with an empty list when the fence has no elements and no return point.
    writeMissionItems(items);
}

void GeoFenceManager::_sendComplete(bool error)
{
    if (error) {
        // After a failed send the old fence is dropped too, as the vehicle may no longer hold it.
        _clear(_polygons);
        _clear(_circles);
        _breachReturnPoint = QGeoCoordinate();
    } else {
        _clear(_polygons);
        _clear(_circles);
        _polygons = _sendPolygons;
        _circles  = _sendCircles;
        // Ownership has moved to the held lists, so the send lists are emptied without deleting.
        // Otherwise the _clear() calls below would delete the elements just taken over.
        _sendPolygons.clear();
        _sendCircles.clear();
    }
    _clear(_sendPolygons);
    _clear(_sendCircles);
    emit sendComplete(error);
}

// Turns the item list back into fence elements in one pass. Three inclusion items with a count of
// 3 fill pending one by one; the third completes the polygon, which is stored, and pending is
// emptied for the next. An error ends the pass but keeps the elements finished before it, and
// loadComplete still follows, so listeners can receive both signals.
void GeoFenceManager::_planManagerLoadComplete(bool removeAllRequested)
{
    Q_UNUSED(removeAllRequested)

    _clear(_polygons);
    _clear(_circles);

    // Vertices gather here until the polygon has as many as its items announce.
    VntFencePolygon pending(true);
    int expectedVertexCount = 0;
    int expectedCommand     = 0;

    for (const MissionItem* item : qAsConst(_missionItems)) {
        const int command = item->command();
        if (command == cmdFencePolygonInclusion || command == cmdFencePolygonExclusion) {
            // An empty pending means this item opens a polygon, and its count and command become
            // the measure for the items that follow.
            if (pending.count() == 0) {
                expectedVertexCount = vertexCount(item->param1());
                expectedCommand     = command;
            } else if (vertexCount(item->param1()) != expectedVertexCount) {
                emit error(ErrFenceBadPolygonItem, tr("GeoFence load: Vertex count change mid-polygon - actual:expected"));
                break;
            } else if (command != expectedCommand) {
                emit error(ErrFenceBadPolygonItem, tr("GeoFence load: Polygon type changed before last load complete - actual:expected"));
                break;
            }
            pending.appendVertex(QGeoCoordinate(item->param5(), item->param6()));
            if (pending.count() == expectedVertexCount) {
                pending.setInclusion(command == cmdFencePolygonInclusion);
                // Stored as a copy, because pending is a local object that is reused for the next
                // polygon.
                _polygons.append(new VntFencePolygon(pending, this));
                pending.clear();
            }
        } else if (command == cmdFenceCircleInclusion || command == cmdFenceCircleExclusion) {
            // A circle may not interrupt a polygon: vertices still waiting here mean that fewer
            // arrived than announced.
            if (pending.count() != 0) {
                emit error(ErrFenceIncompletePolygon, tr("GeoFence load: Incomplete polygon loaded"));
                break;
            }
            _circles.append(new VntFenceCircle(QGeoCoordinate(item->param5(), item->param6()), item->param1(),
                                               command == cmdFenceCircleInclusion, this));
        } else if (command == cmdFenceReturnPoint) {
            _breachReturnPoint = QGeoCoordinate(item->param5(), item->param6(), item->param7());
        } else {
            emit error(ErrFenceUnsupportedCommand, tr("GeoFence load: Unsupported command %1").arg(command));
            break;
        }
    }

    emit loadComplete();
}
