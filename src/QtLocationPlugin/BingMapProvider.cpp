/*
 * Builds tile URLs for a road map and an aerial map. The two leaf providers differ in layer, image
 * format and average size, and both hand their tile address to bingTileUrl(). That function is
 * static and takes the language as an argument, so it can be used without a Bing provider object.
 */
#include "BingMapProvider.h"

#include "VntMapServices.h"

BingMapProvider::BingMapProvider(const QString& imageFormat, quint32 averageSize, MapProvider::MapStyle mapStyle,
                                 QObject* parent)
    : MapProvider(VntMapServices::referrer(VntMapServices::Base::BingWeb, QStringLiteral("/maps/")), imageFormat,
                  averageSize, mapStyle, parent)
{
}

QString BingMapProvider::bingTileUrl(Layer layer, int x, int y, int zoom, const QString& language)
{
    const QString origin = VntMapServices::base(VntMapServices::Base::BingTiles, serverNumber(x, y, 4));
    if (origin.isEmpty()) {
        return QString();
    }
    // Both patterns take the same three values in the same order, so one arg() call serves either.
    // Column 3, row 5 at zoom 3 has the quad key "213", which gives /tiles/r213.png for the road
    // layer and /tiles/a213.jpeg for the other.
    const QString path = layer == Layer::Road ? QStringLiteral("/tiles/r%1.png?g=%2&mkt=%3")
                                              : QStringLiteral("/tiles/a%1.jpeg?g=%2&mkt=%3");
    return origin + path.arg(quadKey(x, y, zoom), QString::fromLatin1(kBingVersion), language);
}

BingRoadMapProvider::BingRoadMapProvider(QObject* parent)
    : BingMapProvider(QStringLiteral("png"), 1297, MapProvider::StreetMap, parent)
{
}

QString BingRoadMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    Q_UNUSED(networkManager)
    return bingTileUrl(Layer::Road, x, y, zoom, _language);
}

BingSatelliteMapProvider::BingSatelliteMapProvider(QObject* parent)
    : BingMapProvider(QStringLiteral("jpg"), 19597, MapProvider::SatelliteMapDay, parent)
{
}

QString BingSatelliteMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    Q_UNUSED(networkManager)
    return bingTileUrl(Layer::Aerial, x, y, zoom, _language);
}
