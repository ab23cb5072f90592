/*
 * Holds what the map providers share: the request with its headers, the recognition of image
 * bytes, and the tile grid. getTileURL() asks the subclass for the URL through buildTileURL() and
 * wraps the text in a request. Positions go through lonToTileX() and latToTileY(), which are
 * virtual, so getTileCount() follows a subclass that has its own grid. quadKey() and
 * serverNumber() are helpers for building URLs.
 */
#include "MapProvider.h"

#include "VntMapLimits.h"

#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cmath>

MapProvider::MapProvider(const QString& referrer, const QString& imageFormat, quint32 averageSize,
                         MapProvider::MapStyle mapStyle, QObject* parent)
    : QObject(parent)
    , _referrer(referrer)
    , _imageFormat(imageFormat)
    , _averageSize(averageSize)
    , _mapStyle(mapStyle)
{
    const QStringList languages = QLocale::system().uiLanguages();
    // With no language reported _language stays empty, and URLs that include it carry an empty
    // value.
    if (!languages.isEmpty()) {
        _language = languages.first();
    }
}

QNetworkRequest MapProvider::getTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    const QString url = buildTileURL(x, y, zoom, networkManager);
    if (url.isEmpty()) {
        return QNetworkRequest();
    }
    QNetworkRequest request;
    request.setUrl(QUrl(url));
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("*/*"));
    request.setRawHeader(QByteArrayLiteral("Referrer"), _referrer.toUtf8());
    // Empty bytes set no header at all.
    request.setRawHeader(QByteArrayLiteral("User-Agent"), _userAgent);
    return request;
}

QString MapProvider::sniffImageFormat(const QByteArray& image)
{
    static const QByteArray pngSignature("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A", 8);
    static const QByteArray jpegSignature("\xFF\xD8\xFF", 3);
    // Four bytes cover both GIF versions, "GIF87a" and "GIF89a".
    static const QByteArray gifSignature("GIF8", 4);

    if (image.startsWith(pngSignature)) {
        return QStringLiteral("png");
    }
    if (image.startsWith(jpegSignature)) {
        return QStringLiteral("jpg");
    }
    if (image.startsWith(gifSignature)) {
        return QStringLiteral("gif");
    }
    return QString();
}

QString MapProvider::getImageFormat(const QByteArray& image) const
{
    // The shortest signature tested, that of JPEG, takes three bytes.
    if (image.size() <= 2) {
        return QString();
    }
    const QString sniffed = sniffImageFormat(image);
    return sniffed.isEmpty() ? _imageFormat : sniffed;
}

QString MapProvider::quadKey(int x, int y, int zoom)
{
    QString key;
    for (int i = zoom; i > 0; --i) {
        // Each pass reads one bit of the column (worth 1) and of the row (worth 2). Column 3 (011)
        // and row 5 (101) at zoom 3 give 2, 1, 3, so "213"; zoom 0 gives an empty key.
        const int mask = 1 << (i - 1);
        char digit = '0';
        if (x & mask) {
            digit += 1;
        }
        if (y & mask) {
            digit += 2;
        }
        key.append(QLatin1Char(digit));
    }
    return key;
}

int MapProvider::serverNumber(int x, int y, int max)
{
    // max must not be zero. Column 3, row 5 with four hosts gives 13 mod 4 = 1.
    return (x + 2 * y) % max;
}

namespace {

// The tile of a position 0..1 across the world at zoom z; NaN gives tile 0.
int tileOf(double fraction, int z)
{
    const double tiles = std::pow(2.0, z);
    const double tile = std::floor(fraction * tiles);
    // Longitude 180 at zoom 3 is fraction 1 and tile 8, which is held to 7. Negative values fail
    // the comparison just as NaN does and end in tile 0.
    return tile >= 0 ? static_cast<int>(std::min(tile, tiles - 1)) : 0;
}

} // namespace

int MapProvider::lonToTileX(double lon, int z) const
{
    return tileOf((lon + 180.0) / 360.0, z);
}

int MapProvider::latToTileY(double lat, int z) const
{
    return tileOf(VntMapLimits::mercatorY(lat), z);
}

VntTileRange MapProvider::getTileCount(int zoom, double topleftLon, double topleftLat,
                                       double bottomRightLon, double bottomRightLat) const
{
    VntTileRange range;
    range.x0    = lonToTileX(topleftLon, zoom);
    range.x1    = lonToTileX(bottomRightLon, zoom);
    range.y0    = latToTileY(topleftLat, zoom);
    range.y1    = latToTileY(bottomRightLat, zoom);
    // Both ends are inclusive, so columns 2 to 4 and rows 1 to 2 make 6 tiles. The product is
    // taken in 64 bits because a whole zoom level can exceed 32: zoom 20 has 2^40 tiles.
    range.count = static_cast<quint64>(qint64(range.y1 - range.y0 + 1) * qint64(range.x1 - range.x0 + 1));
    range.size  = range.count * _averageSize;
    return range;
}
