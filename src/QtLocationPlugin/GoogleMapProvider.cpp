#include "GoogleMapProvider.h"

GoogleMapProvider::GoogleMapProvider(const QString& imageFormat, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent)
    : MapProvider(QString(), imageFormat, averageSize, mapStyle, parent)
{
}

GoogleStreetMapProvider::GoogleStreetMapProvider(QObject* parent)
    : GoogleMapProvider(QStringLiteral("png"), 4913, MapProvider::StreetMap, parent)
{
}

QString GoogleStreetMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The service's URL rule is added with the providers' URL rules.
    Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(zoom) Q_UNUSED(networkManager)
    return QString();
}

GoogleSatelliteMapProvider::GoogleSatelliteMapProvider(QObject* parent)
    : GoogleMapProvider(QStringLiteral("jpg"), 56887, MapProvider::SatelliteMapDay, parent)
{
}

QString GoogleSatelliteMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The service's URL rule is added with the providers' URL rules.
    Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(zoom) Q_UNUSED(networkManager)
    return QString();
}
