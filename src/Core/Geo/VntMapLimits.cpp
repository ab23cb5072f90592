#include "VntMapLimits.h"

#include <QtGlobal>

#include <cmath>

namespace VntMapLimits {

bool isOnGlobe(const QGeoCoordinate& coordinate)
{
    // NaN is ruled out by name: bounded later with qBound, a NaN latitude
    // would come out at the map's north edge.
    return std::isfinite(coordinate.latitude()) && std::isfinite(coordinate.longitude()) && coordinate.isValid();
}

bool isDrawable(const QGeoCoordinate& coordinate)
{
    return isOnGlobe(coordinate) && std::fabs(coordinate.latitude()) <= kMercatorLatitude;
}

QGeoCoordinate clampedToMap(const QGeoCoordinate& coordinate)
{
    if (!isOnGlobe(coordinate)) {
        return QGeoCoordinate();
    }
    QGeoCoordinate clamped(coordinate);
    clamped.setLatitude(qBound(-kMercatorLatitude, coordinate.latitude(), kMercatorLatitude));
    return clamped;
}

double mercatorY(double latitude)
{
    if (std::isnan(latitude)) {
        return latitude;
    }
    const double sine = std::sin(qBound(-kMercatorLatitude, latitude, kMercatorLatitude) * M_PI / 180.0);
    return 0.5 - std::log((1 + sine) / (1 - sine)) / (4 * M_PI);
}

} // namespace VntMapLimits
