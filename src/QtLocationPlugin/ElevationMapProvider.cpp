/*
 * Maps positions onto a grid counted in steps of tileSizeDegrees from longitude -180 and latitude
 * -90, and turns a cell back into its corner coordinates for the request. getTileCount() takes its
 * ranges from lonToTileX() and latToTileY(), and buildTileURL() undoes their offsets, so all of
 * them must keep the same origin and cell size.
 */
#include "ElevationMapProvider.h"

#include "VntMapServices.h"

#include <algorithm>
#include <cmath>

ElevationProvider::ElevationProvider(const QString& referrer, const QString& imageFormat, quint32 averageSize,
                                     MapProvider::MapStyle mapStyle, QObject* parent)
    : MapProvider(referrer, imageFormat, averageSize, mapStyle, parent)
{
}

AirmapElevationProvider::AirmapElevationProvider(QObject* parent)
    : ElevationProvider(VntMapServices::referrer(VntMapServices::Base::ElevationApi, QStringLiteral("/")),
                        QStringLiteral("bin"), 2786, MapProvider::StreetMap, parent)
{
}

namespace {

// The tile of degrees from the start of a span of spanDegrees, within the
// span's tiles (the span's far end is in its last tile); NaN gives tile 0.
int tileOf(double degrees, double spanDegrees)
{
    const double tile = std::floor(degrees / AirmapElevationProvider::tileSizeDegrees);
    // Rounded because 0.01 has no exact binary form and the quotient may fall just beside the
    // whole number. Longitude 180 lies 360 degrees into the span and is held to column 35999, the
    // last one.
    const double last = std::round(spanDegrees / AirmapElevationProvider::tileSizeDegrees) - 1;
    // The limit is applied before the cast, so a value too large for int is not converted.
    return tile >= 0 ? static_cast<int>(std::min(tile, last)) : 0;
}

} // namespace

int AirmapElevationProvider::lonToTileX(double lon, int z) const
{
    Q_UNUSED(z)
    return tileOf(lon + 180.0, 360.0);
}

int AirmapElevationProvider::latToTileY(double lat, int z) const
{
    Q_UNUSED(z)
    return tileOf(lat + 90.0, 180.0);
}

VntTileRange AirmapElevationProvider::getTileCount(int zoom, double topleftLon, double topleftLat,
                                                   double bottomRightLon, double bottomRightLat) const
{
    VntTileRange range;
    range.x0    = lonToTileX(topleftLon, zoom);
    range.x1    = lonToTileX(bottomRightLon, zoom);
    // Rows count northwards here, so the smaller row belongs to the bottom latitude, the reverse
    // of MapProvider::getTileCount(). From latitude 47.375 to 47.395 the rows are 13737 to 13739,
    // three in all because both ends count.
    range.y0    = latToTileY(bottomRightLat, zoom);
    range.y1    = latToTileY(topleftLat, zoom);
    range.count = static_cast<quint64>(qint64(range.y1 - range.y0 + 1) * qint64(range.x1 - range.x0 + 1));
    range.size  = range.count * _averageSize;
    return range;
}

// Row 13739 and column 18854 ask for the points 47.39,8.54,47.4,8.55: latitude comes before
// longitude in each pair.
QString AirmapElevationProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    Q_UNUSED(zoom)
    Q_UNUSED(networkManager)
    const QString origin = VntMapServices::base(VntMapServices::Base::ElevationApi);
    if (origin.isEmpty()) {
        return QString();
    }
    // The tile's south-west and north-east corners; 'g' with 6 significant
    // digits hides the floating-point noise of y * 0.01 - 90.
    return origin
           + QStringLiteral("/elevation/v1/ele/carpet?points=%1,%2,%3,%4")
                 .arg(static_cast<double>(y) * tileSizeDegrees - 90.0)
                 .arg(static_cast<double>(x) * tileSizeDegrees - 180.0)
                 .arg(static_cast<double>(y + 1) * tileSizeDegrees - 90.0)
                 .arg(static_cast<double>(x + 1) * tileSizeDegrees - 180.0);
}
