#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

// The tiles of one map type at one zoom level over a rectangle: inclusive
// column and row ranges, the number of tiles and their estimated bytes.
struct VntTileRange
{
    int       x0    = 0;
    int       x1    = 0;
    int       y0    = 0;
    int       y1    = 0;
    quint64   count = 0;
    quint64   size  = 0;
};

// Base of the map providers: one provider serves one map type. It turns a tile
// address (column, row, zoom) into a network request and knows the Web-Mercator
// tile grid, its image format and the average size of its tiles.
//
// Providers are built once by the URL factory, before any other thread sees
// them, and are only read afterwards, so they may be asked from the tile cache
// worker thread as well as from the GUI thread.
class MapProvider : public QObject
{
    Q_OBJECT

public:
    // The map's look as Qt Location's map-type styles number it (the values
    // of QGeoMapType::MapStyle, whose header Qt does not publish).
    enum MapStyle { NoMap = 0, StreetMap = 1, SatelliteMapDay = 2, CustomMap = 100 };
    Q_ENUM(MapStyle)

    MapProvider(const QString& referrer, const QString& imageFormat, quint32 averageSize,
                MapStyle mapStyle = CustomMap, QObject* parent = nullptr);

    // The tile's request: the URL of buildTileURL with the headers "Accept",
    // "Referrer" and "User-Agent". An empty URL gives a default request with
    // no headers; callers treat that tile as unavailable.
    virtual QNetworkRequest getTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager);

    // Web-Mercator tile column and row of a position at a zoom level, within
    // the zoom's tiles: a pole is in the first or last row, longitude 180 in
    // the last column.
    virtual int lonToTileX(double lon, int z) const;
    virtual int latToTileY(double lat, int z) const;

    virtual bool isElevationProvider() const { return false; }

    // Which of the resource images ":/res/NoTileBytes%1.dat" this provider's
    // service sends in place of a tile it does not have; -1 for none.
    virtual int noTileImageIndex() const { return -1; }

    // The tiles and estimated bytes of the rectangle at one zoom level. The
    // corners are used as given, without reordering.
    virtual VntTileRange getTileCount(int zoom, double topleftLon, double topleftLat,
                                      double bottomRightLon, double bottomRightLat) const;

    // Format of downloaded tile bytes: "png", "jpg" or "gif" by their
    // signature, else this provider's own format; empty for 2 bytes or fewer.
    QString getImageFormat(const QByteArray& image) const;

    // "png", "jpg" or "gif" when the bytes carry that image signature, else
    // empty. Unlike getImageFormat() it never falls back to a default.
    static QString sniffImageFormat(const QByteArray& image);

    QString               imageFormat() const { return _imageFormat; }
    quint32               averageSize() const { return _averageSize; }
    MapStyle              mapStyle() const { return _mapStyle; }
    QString               referrer() const { return _referrer; }
    QString               language() const { return _language; }

    // Bing-style quad key: one digit per zoom level, from the highest bit down.
    static QString quadKey(int x, int y, int zoom);
    // Spreads requests over a service's numbered hosts: (x + 2y) mod max,
    // with the sign of x + 2y.
    static int serverNumber(int x, int y, int max);

protected:
    // The tile's URL as text; empty when the service has no tile there.
    virtual QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) = 0;

    QString               _referrer;
    QString               _imageFormat;
    quint32               _averageSize;
    QByteArray            _userAgent; // never filled: requests carry no User-Agent of the provider's own
    QString               _language;  // the first user-interface language of the system, such as "zh-CN"
    MapStyle              _mapStyle;
};
