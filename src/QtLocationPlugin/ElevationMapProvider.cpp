#include "ElevationMapProvider.h"

#include <cmath>

ElevationProvider::ElevationProvider(const QString& referrer, const QString& imageFormat, quint32 averageSize,
                                     MapProvider::MapStyle mapStyle, QObject* parent)
    : MapProvider(referrer, imageFormat, averageSize, mapStyle, parent)
{
}

AirmapElevationProvider::AirmapElevationProvider(QObject* parent)
    : ElevationProvider(QString(), QStringLiteral("bin"), 2786, MapProvider::StreetMap, parent)
{
}

int AirmapElevationProvider::lonToTileX(double lon, int z) const
{
    Q_UNUSED(z)
    return static_cast<int>(std::floor((lon + 180.0) / tileSizeDegrees));
}

int AirmapElevationProvider::latToTileY(double lat, int z) const
{
    Q_UNUSED(z)
    return static_cast<int>(std::floor((lat + 90.0) / tileSizeDegrees));
}

VntTileRange AirmapElevationProvider::getTileCount(int zoom, double topleftLon, double topleftLat,
                                                   double bottomRightLon, double bottomRightLat) const
{
    VntTileRange range;
    range.x0    = lonToTileX(topleftLon, zoom);
    range.x1    = lonToTileX(bottomRightLon, zoom);
    range.y0    = latToTileY(bottomRightLat, zoom);
    range.y1    = latToTileY(topleftLat, zoom);
    range.count = static_cast<quint64>(qint64(range.y1 - range.y0 + 1) * qint64(range.x1 - range.x0 + 1));
    range.size  = range.count * _averageSize;
    return range;
}

QString AirmapElevationProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The elevation service's request is added with the providers' URL rules.
    Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(zoom) Q_UNUSED(networkManager)
    return QString();
}
