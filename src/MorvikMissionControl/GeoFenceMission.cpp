/*
 * Lets one object be either kind of fence: the constructor picks the type and fills that type's
 * fields, and each setter then changes its own field alone, so setting a polygon does not turn a
 * circle fence into a polygon one.
 */
#include "GeoFenceMission.h"

#include "MorvikMapPolygon.h"
#include "VntGeo.h"

#include <QQmlEngine>

GeoFenceMission::GeoFenceMission(bool inclusion, double radius, const QGeoCoordinate& center, QObject* parent)
    : QObject(parent)
    , _geoFenceType(GeoFenceCircleType)
    , _inclusion(inclusion)
    , _circleCenter(center)
    , _circleRadius(radius)
{
}

GeoFenceMission::GeoFenceMission(bool inclusion, MorvikMapPolygon* polygon, QObject* parent)
    : QObject(parent)
    , _geoFenceType(GeoFencePolygonType)
    , _inclusion(inclusion)
{
    // Goes through the setter so that the polygon also gets its parent and ownership.
    setPolygonFence(polygon);
}

void GeoFenceMission::setGeoFenceType(int type)
{
    if (type != _geoFenceType) {
        _geoFenceType = type;
        emit geoFenceTypeChanged();
    }
}

void GeoFenceMission::setInclusion(bool inclusion)
{
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        emit inclusionChanged();
    }
}

void GeoFenceMission::setCircleCenter(const QGeoCoordinate& center)
{
    _circleCenter = center;
    emit centerCircleChanged();
}

void GeoFenceMission::setCircleRadius(double radius)
{
    if (!fuzzyCompare(radius, _circleRadius)) {
        _circleRadius = radius;
        emit radiusCircleChanged();
    }
}

void GeoFenceMission::setPolygonFence(MorvikMapPolygon* polygon)
{
    if (polygon == _polygonFence) {
        return;
    }
    _polygonFence = polygon;
    // Null only empties the field. A polygon that is replaced keeps the fence as its parent.
    if (polygon) {
        // Removing the fence frees its polygon.
        polygon->setParent(this);
        QQmlEngine::setObjectOwnership(polygon, QQmlEngine::CppOwnership);
    }
    emit polygonFenceChanged();
}
