#include "VntPlaneGeometry.h"

#include "VntGeo.h"

#include <algorithm>

bool VntPlaneGeometry::transectsBounded(double size, double spacing)
{
    return spacing > 0 && size >= 0 && size / spacing <= kMaxTransects;
}

void VntPlaneGeometry::reverseTransectPoints(QList<QList<QGeoCoordinate>>& transects)
{
    for (QList<QGeoCoordinate>& transect : transects) {
        std::reverse(transect.begin(), transect.end());
    }
}

bool VntPlaneGeometry::isClockwise(const QList<QGeoCoordinate>& coordinates)
{
    if (coordinates.count() <= 2) {
        return true;
    }
    double sum = 0;
    for (int i = 0; i < coordinates.count(); i++) {
        const QGeoCoordinate& coord1 = coordinates[i];
        const QGeoCoordinate& coord2 = coordinates[i + 1 == coordinates.count() ? 0 : i + 1];
        // The short way round: an edge across the antimeridian steps a few
        // hundredths of a degree, not most of a turn the other way.
        sum += wrapLongitude(coord2.longitude() - coord1.longitude()) * (coord2.latitude() + coord1.latitude());
    }
    return !(sum < 0.0);
}
