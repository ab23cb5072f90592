#pragma once

#include <QByteArray>
#include <QGeoCodingManagerEngine>
#include <QGeoServiceProvider>
#include <QVariantMap>

class QNetworkAccessManager;
class QGeoAddress;
class QGeoShape;
class QGeoCoordinate;
class QUrl;

// The "Vantora" provider's geocoding: addresses go to Google's geocoding
// service, coordinates to AMap's reverse-geocoding service (whose key comes
// from the settings, "amapKey"). Service bases come from the settings too
// (VntMapServices). Every request is answered by a QGeoCodeReplyVnt; a request
// that cannot be sent (no base or key configured, an invalid coordinate) gives
// a reply that fails with a readable text.
//
// GUI thread only.
class QGeoCodingManagerEngineVnt : public QGeoCodingManagerEngine
{
    Q_OBJECT

public:
    // Parameters: "useragent" (sent as User-Agent; default
    // "Qt Location based application").
    QGeoCodingManagerEngineVnt(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                               QString* errorString);
    ~QGeoCodingManagerEngineVnt() override;

    // Forward geocoding of a text; limit and offset are not used.
    QGeoCodeReply* geocode(const QString& address, int limit, int offset, const QGeoShape& bounds) override;
    QGeoCodeReply* geocode(const QGeoAddress& address, const QGeoShape& bounds) override;
    // The bounds are not used.
    QGeoCodeReply* reverseGeocode(const QGeoCoordinate& coordinate, const QGeoShape& bounds) override;

    // Street, district, city, state and country joined by ", " (empty parts kept).
    static QString addressToQuery(const QGeoAddress& address);
    // A rectangle as "topLeftLon,topLeftLat,bottomRightLon,bottomRightLat" (6 significant digits).
    static QString boundsToQueryText(const QGeoShape& bounds);

    // The reverse-geocoding request of a coordinate on AMap's service
    // ("/v3/geocode/regeo" with output, location "lon,lat" to 6 decimals, key,
    // radius 1000 and extensions "base"); empty when the coordinate is invalid
    // or no service base or key is configured. Shared by every caller that
    // looks up an address, so the request is formed in one place.
    static QUrl reverseGeocodeUrl(const QGeoCoordinate& coordinate);

    QByteArray userAgent() const { return _userAgent; }

private slots:
    void replyFinished();
    void replyError(QGeoCodeReply::Error errorCode, const QString& errorString);

private:
    QGeoCodeReply* _send(const QUrl& url, int answer);
    QGeoCodeReply* _connect(QGeoCodeReply* reply);

    QNetworkAccessManager* _networkManager = nullptr;
    QByteArray             _userAgent;
};
