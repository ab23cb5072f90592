// The fly view's map for window tests: the Qt Location map inside it and the
// conversions between coordinates and window (scene) points as it draws now.
#pragma once

#include "VntQmlTestHelpers.h"

#include <QGeoCoordinate>
#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>

namespace VntFlyViewMap
{
    // The Qt Location map of the fly view under root. The fly view replaces
    // it when its provider changes: ask each time.
    inline QQuickItem* qtMap(QObject* root)
    {
        QObject* flightMap = VntQmlTest::findItem(root, QStringLiteral("MorvikViewMapping1Map"));
        return flightMap ? qobject_cast<QQuickItem*>(flightMap->property("map").value<QObject*>()) : nullptr;
    }

    // Where coordinate is drawn in the window; far off when there is no map.
    inline QPointF scenePoint(QQuickItem* map, const QGeoCoordinate& coordinate)
    {
        QPointF point;
        if (!map || !QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, point),
                                               Q_ARG(QGeoCoordinate, coordinate), Q_ARG(bool, false))) {
            return QPointF(-1e9, -1e9);
        }
        return map->mapToScene(point);
    }

    // The coordinate drawn at a window point; invalid when there is no map.
    inline QGeoCoordinate coordinateAt(QQuickItem* map, const QPointF& scene)
    {
        QGeoCoordinate coordinate;
        if (!map || !QMetaObject::invokeMethod(map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, coordinate),
                                               Q_ARG(QPointF, map->mapFromScene(scene)), Q_ARG(bool, false))) {
            return QGeoCoordinate();
        }
        return coordinate;
    }
}
