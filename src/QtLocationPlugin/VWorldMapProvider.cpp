#include "VWorldMapProvider.h"

VWorldStreetMapProvider::VWorldStreetMapProvider(QObject* parent)
    : MapProvider(QString(), QStringLiteral("png"), 13652, MapProvider::StreetMap, parent)
{
}

QString VWorldStreetMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The service's URL rule is added with the providers' URL rules.
    Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(zoom) Q_UNUSED(networkManager)
    return QString();
}

VWorldSatMapProvider::VWorldSatMapProvider(QObject* parent)
    : MapProvider(QString(), QStringLiteral("jpg"), 13652, MapProvider::SatelliteMapDay, parent)
{
}

QString VWorldSatMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The service's URL rule is added with the providers' URL rules.
    Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(zoom) Q_UNUSED(networkManager)
    return QString();
}
