#pragma once

#include <QGeoCoordinate>
#include <QList>

// Small helpers of the survey patterns shared by the plan's survey item and
// the vendor's mapping-area mission.
namespace VntPlaneGeometry
{
    // Reverses the points inside every transect; the transects keep their order.
    void reverseTransectPoints(QList<QList<QGeoCoordinate>>& transects);

    // True when the closed polygon through coordinates runs clockwise
    // (north up, east right); polygons of fewer than three vertices count as
    // clockwise.
    bool isClockwise(const QList<QGeoCoordinate>& coordinates);
}
