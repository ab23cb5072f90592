#include "MapboxMapProvider.h"

MapboxMapProvider::MapboxMapProvider(const QString& mapName, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent)
    : MapProvider(QString(), QStringLiteral("jpg"), averageSize, mapStyle, parent)
    , _mapName(mapName)
{
}

QString MapboxMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The service's URL rule is added with the providers' URL rules.
    Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(zoom) Q_UNUSED(networkManager)
    return QString();
}

MapboxStreetMapProvider::MapboxStreetMapProvider(QObject* parent)
    : MapboxMapProvider(QStringLiteral("streets-v10"), 5648, MapProvider::StreetMap, parent)
{
}

MapboxSatelliteMapProvider::MapboxSatelliteMapProvider(QObject* parent)
    : MapboxMapProvider(QStringLiteral("satellite-v9"), 15739, MapProvider::SatelliteMapDay, parent)
{
}
