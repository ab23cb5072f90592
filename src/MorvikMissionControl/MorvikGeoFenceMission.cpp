/*
 * Holds a mission's geofences, circles and polygons alike, and turns them into MAVLink fence
 * items. New fences, whether created around a point or handed in, go through _appendFence(), which
 * also makes them the current one. The fence list and the current index form the shared state:
 * removal sets the index back to the first fence. buildMissionItems() walks the list in order and
 * appends to the caller's list, one item per circle and one per polygon vertex.
 */
#include "MorvikGeoFenceMission.h"

#include "GeoFenceMission.h"
#include "MissionItem.h"
#include "MorvikMapPolygon.h"
#include "QmlObjectListModel.h"

namespace {

// Published MAVLink fence commands.
constexpr int kCmdFenceVertexInclusion = 5001;
constexpr int kCmdFenceVertexExclusion = 5002;
constexpr int kCmdFenceCircleInclusion = 5003;
constexpr int kCmdFenceCircleExclusion = 5004;
constexpr int kFenceFrameGlobal        = 0;

} // namespace

MorvikGeoFenceMission::MorvikGeoFenceMission(const QString& name, QObject* parent)
    : MorvikMission(name, FenceType, parent)
    , _fences(new QmlObjectListModel(this))
{
}

QList<GeoFenceMission*> MorvikGeoFenceMission::fenceList() const
{
    QList<GeoFenceMission*> list;
    for (int i = 0; i < _fences->count(); i++) {
        list.append(_fences->value<GeoFenceMission*>(i));
    }
    return list;
}

void MorvikGeoFenceMission::setVisibleOnMap(bool visible)
{
    if (visible != _visibleOnMap) {
        _visibleOnMap = visible;
        emit visibleOnMapChanged();
    }
}

void MorvikGeoFenceMission::setCurrentFenceIndex(int index)
{
    if (index != _currentFenceIndex) {
        _currentFenceIndex = index;
        emit currentFenceIndexChanged();
    }
}

void MorvikGeoFenceMission::_appendFence(GeoFenceMission* fence)
{
    _fences->append(fence);
    _currentFenceIndex = _fences->count() - 1;
    emit currentFenceIndexChanged();
}

void MorvikGeoFenceMission::createDefaultCircleFence(QGeoCoordinate centercor, double distance)
{
    // The radius and the invalid centre are placeholders that the two setters replace before the
    // fence enters the list.
    auto* fence = new GeoFenceMission(true, kDefaultCircleRadius, QGeoCoordinate(), this);
    fence->setCircleRadius(distance);
    fence->setCircleCenter(centercor);
    _appendFence(fence);
}

void MorvikGeoFenceMission::createDefaultPolygonFence(QGeoCoordinate centercor, double distance)
{
    const double halfDiagonal = distance * kHalfDiagonalFactor;
    QList<QGeoCoordinate> corners;
    // Northwest, northeast, southeast, southwest: going round clockwise keeps the edges from
    // crossing. The corners lie halfDiagonal from the centre, so 100 gives sides of about 141.
    for (double azimuth : { -45.0, 45.0, 135.0, 225.0 }) {
        corners.append(centercor.atDistanceAndAzimuth(halfDiagonal, azimuth));
    }
    auto* polygon = new MorvikMapPolygon();
    polygon->appendVertices(corners);
    // The polygon's centre is still invalid: this write moves nothing.
    polygon->setCenter(centercor);
    _appendFence(new GeoFenceMission(true, polygon, this));
}

void MorvikGeoFenceMission::removeFence(int index)
{
    if (index >= 0 && index < _fences->count()) {
        if (QObject* fence = _fences->removeAt(index)) {
            fence->deleteLater();
        }
    }
    // The later fences have moved up, so the old index could name another fence or lie past the
    // end; the first is chosen as long as one is left.
    if (_fences->count() > 0 && _currentFenceIndex != 0) {
        _currentFenceIndex = 0;
        emit currentFenceIndexChanged();
    }
}

void MorvikGeoFenceMission::createMissionFromVehicle(QList<MissionItem*> _missionItems)
{
    Q_UNUSED(_missionItems)
}

void MorvikGeoFenceMission::addFence(GeoFenceMission* fence)
{
    if (fence) {
        _appendFence(fence);
    }
}

void MorvikGeoFenceMission::buildMissionItems(QList<MissionItem*>& items)
{
    for (GeoFenceMission* fence : fenceList()) {
        if (fence->geoFenceType() == GeoFenceMission::GeoFenceCircleType) {
            const QGeoCoordinate center = fence->circleCenter();
            items.append(new MissionItem(0, fence->inclusion() ? kCmdFenceCircleInclusion : kCmdFenceCircleExclusion,
                                         kFenceFrameGlobal, fence->circleRadius(), 0, 0, 0, center.latitude(),
                                         center.longitude(), 0, false, false, this));
            continue;
        }
        MorvikMapPolygon* polygon = fence->polygonFence();
        if (!polygon) {
            continue;
        }
        const QList<QGeoCoordinate> vertices = polygon->coordinateList();
        // MAVLink's vertex commands carry the polygon's vertex count in the first parameter, and
        // the receiver uses it to tell where a polygon ends. A square gives four items, each with
        // 4, which must stay together in this order.
        for (const QGeoCoordinate& vertex : vertices) {
            items.append(new MissionItem(0, fence->inclusion() ? kCmdFenceVertexInclusion : kCmdFenceVertexExclusion,
                                         kFenceFrameGlobal, vertices.count(), 0, 0, 0, vertex.latitude(),
                                         vertex.longitude(), 0, false, false, this));
        }
    }
}

void MorvikGeoFenceMission::createMissionFile()
{
    _createUniqueMissionFile();
    updateDate();
}
