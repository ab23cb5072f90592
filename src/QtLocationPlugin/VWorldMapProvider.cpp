/*
 * Chooses per tile between VWorld and Bing. Both buildTileURL methods answer zooms above 19 with
 * an empty URL, then ask inVWorldCoverage: a tile inside goes to vworldTileUrl with the layer's
 * path, any other to Bing's road or aerial layer in the provider's language.
 */
#include "VWorldMapProvider.h"

#include "BingMapProvider.h"
#include "VntMapServices.h"

#include <cmath>

namespace {

// Whether a tile lies in VWorld's coverage (South Korea) at its zoom; VWorld
// serves zoom levels 6 to 19, and Bing fills in everywhere else.
bool inVWorldCoverage(int x, int y, int zoom)
{
    if (zoom <= 5) {
        return false;
    }
    // The bounds are tile numbers at zoom 6, doubled per further level, with an upper margin that
    // grows with the gap. Zoom 6 (gap 0, p 1) accepts x 53 to 54 and y 22 to 25; zoom 7 (gap 1, p
    // 2) accepts x 106 to 111 and y 44 to 53.
    const int    gap  = zoom - 6;
    const double p    = std::pow(2.0, gap);
    const int    xMin = int(53 * p);
    const int    xMax = int(55 * p + (2 * gap - 1));
    const int    yMin = int(22 * p);
    const int    yMax = int(26 * p + (2 * gap - 1));
    return x >= xMin && x <= xMax && y >= yMin && y <= yMax;
}

QString vworldTileUrl(const QString& layerPath, int x, int y, int zoom)
{
    const QString origin = VntMapServices::base(VntMapServices::Base::VWorldTiles);
    if (origin.isEmpty()) {
        return QString();
    }
    // The path takes its numbers in the order zoom, x, y.
    return origin + layerPath.arg(zoom).arg(x).arg(y);
}

} // namespace

VWorldStreetMapProvider::VWorldStreetMapProvider(QObject* parent)
    : MapProvider(VntMapServices::vworldWebHost(), QStringLiteral("png"), 13652, MapProvider::StreetMap, parent)
{
}

QString VWorldStreetMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    Q_UNUSED(networkManager)
    if (zoom > 19) {
        return QString();
    }
    if (inVWorldCoverage(x, y, zoom)) {
        return vworldTileUrl(QStringLiteral("/2d/Base/service/%1/%2/%3.png"), x, y, zoom);
    }
    return BingMapProvider::bingTileUrl(BingMapProvider::Layer::Road, x, y, zoom, _language);
}

VWorldSatMapProvider::VWorldSatMapProvider(QObject* parent)
    : MapProvider(VntMapServices::vworldWebHost(), QStringLiteral("jpg"), 13652, MapProvider::SatelliteMapDay, parent)
{
}

QString VWorldSatMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    Q_UNUSED(networkManager)
    if (zoom > 19) {
        return QString();
    }
    if (inVWorldCoverage(x, y, zoom)) {
        return vworldTileUrl(QStringLiteral("/2d/Satellite/service/%1/%2/%3.jpeg"), x, y, zoom);
    }
    return BingMapProvider::bingTileUrl(BingMapProvider::Layer::Aerial, x, y, zoom, _language);
}
