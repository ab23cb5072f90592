/*
 * Builds tile URLs for named map styles that need an access token. getTileURL() runs the base
 * version, which calls buildTileURL() here, and then passes the request to keepOnOrigin(). The
 * street and satellite classes supply only a style name, an average size and a map style.
 */
#include "MapboxMapProvider.h"

#include "VntMapServices.h"

#include <QUrl>

MapboxMapProvider::MapboxMapProvider(const QString& mapName, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent)
    : MapProvider(VntMapServices::referrer(VntMapServices::Base::MapboxWeb, QStringLiteral("/")), QStringLiteral("jpg"),
                  averageSize, mapStyle, parent)
    , _mapName(mapName)
{
}

QNetworkRequest MapboxMapProvider::getTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    QNetworkRequest request = MapProvider::getTileURL(x, y, zoom, networkManager);
    VntMapServices::keepOnOrigin(request);
    return request;
}

QString MapboxMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    Q_UNUSED(networkManager)
    const QString origin = VntMapServices::base(VntMapServices::Base::MapboxApi);
    const QString token = VntMapServices::mapboxToken();
    // Without a token no URL is built, so the base returns a default request instead of one
    // without a key.
    if (origin.isEmpty() || token.isEmpty()) {
        return QString();
    }
    // The path order is zoom, column, row: zoom 3, column 2, row 1 ends in /tiles/3/2/1. The token
    // is appended with + rather than arg(), so a percent sign in it cannot be taken for a
    // placeholder.
    const QString url = origin
                        + QStringLiteral("/styles/v1/mapbox/%1/tiles/%2/%3/%4?access_token=")
                              .arg(_mapName)
                              .arg(zoom)
                              .arg(x)
                              .arg(y)
                        + token;
    // The token goes to its own service only.
    return VntMapServices::sameOrigin(QUrl(url), origin) ? url : QString();
}

MapboxStreetMapProvider::MapboxStreetMapProvider(QObject* parent)
    : MapboxMapProvider(QStringLiteral("streets-v10"), 5648, MapProvider::StreetMap, parent)
{
}

MapboxSatelliteMapProvider::MapboxSatelliteMapProvider(QObject* parent)
    : MapboxMapProvider(QStringLiteral("satellite-v9"), 15739, MapProvider::SatelliteMapDay, parent)
{
}
