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
    // (north up, east right), its edges taken the short way round (an area
    // across the antimeridian winds as it would anywhere else); polygons of
    // fewer than three vertices count as clockwise.
    bool isClockwise(const QList<QGeoCoordinate>& coordinates);

    // The most transects a survey pattern lays over its area: a hundred
    // kilometres at ten metres apart. An area with a vertex at a pole or
    // half the globe away (read from a vehicle or typed) would ask for
    // millions of lines, and the window would hang while they are made.
    constexpr int kMaxTransects = 10000;

    // True when lines spacing metres apart across size metres stay within
    // kMaxTransects; false for a size or spacing that is no number, and for
    // a spacing of 0 or less.
    bool transectsBounded(double size, double spacing);
}
