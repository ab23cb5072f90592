#include "BingMapProvider.h"

BingMapProvider::BingMapProvider(const QString& imageFormat, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent)
    : MapProvider(QString(), imageFormat, averageSize, mapStyle, parent)
{
}

BingRoadMapProvider::BingRoadMapProvider(QObject* parent)
    : BingMapProvider(QStringLiteral("png"), 1297, MapProvider::StreetMap, parent)
{
}

QString BingRoadMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The service's URL rule is added with the providers' URL rules.
    Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(zoom) Q_UNUSED(networkManager)
    return QString();
}

BingSatelliteMapProvider::BingSatelliteMapProvider(QObject* parent)
    : BingMapProvider(QStringLiteral("jpg"), 19597, MapProvider::SatelliteMapDay, parent)
{
}

QString BingSatelliteMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The service's URL rule is added with the providers' URL rules.
    Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(zoom) Q_UNUSED(networkManager)
    return QString();
}
