/*
 * Builds tile requests for TianDiTu's WMTS service, whose URLs carry a service key. getTileURL
 * takes the request made by the base class and passes it to keepOnOrigin before returning it,
 * while buildTileURL supplies the URL text for the satellite layer. Host and key both come from
 * VntMapServices, and if either is empty the URL is empty too.
 */
#include "TianDiTuMapProvider.h"

#include "VntMapServices.h"

TianDiTuMapProvider::TianDiTuMapProvider(const QString& imageFormat, quint32 averageSize,
                                         MapProvider::MapStyle mapStyle, QObject* parent)
    : MapProvider(VntMapServices::referrer(VntMapServices::Base::TianDiTuWeb, QStringLiteral("/maps/")), imageFormat,
                  averageSize, mapStyle, parent)
{
}

QNetworkRequest TianDiTuMapProvider::getTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    QNetworkRequest request = MapProvider::getTileURL(x, y, zoom, networkManager);
    VntMapServices::keepOnOrigin(request);
    return request;
}

TianDiTuSatelliteMapProvider::TianDiTuSatelliteMapProvider(QObject* parent)
    : TianDiTuMapProvider(QStringLiteral("jpg"), 19597, MapProvider::SatelliteMapDay, parent)
{
}

QString TianDiTuSatelliteMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    Q_UNUSED(networkManager)
    const QString origin = VntMapServices::base(VntMapServices::Base::TianDiTuTiles, serverNumber(x, y, 8));
    const QString key = VntMapServices::tianDiTuKey();
    if (origin.isEmpty() || key.isEmpty()) {
        return QString();
    }
    // TILEROW takes y and TILECOL takes x, so the arguments go in as zoom, y, x: tile x=5, y=3 at
    // zoom 4 gives TILEMATRIX=4, TILEROW=3, TILECOL=5.
    const QString url = origin
                        + QStringLiteral("/img_w/wmts?SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=img"
                                         "&STYLE=default&TILEMATRIXSET=w&FORMAT=tiles&TILEMATRIX=%1&TILEROW=%2"
                                         "&TILECOL=%3&tk=")
                              .arg(zoom)
                              .arg(y)
                              .arg(x)
                        + key;
    // The key goes to its own service only.
    return VntMapServices::sameOrigin(QUrl(url), origin) ? url : QString();
}
