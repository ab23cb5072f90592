/*
 * Builds street and satellite tile URLs that carry a data version, and refreshes those versions
 * from a script page. Each buildTileURL() first calls _requestGoogleVersions(), which sends at
 * most one request per provider object, then formats the URL through _tileUrl() with the version
 * held at that moment. The reply ends later in _googleVersionCompleted() or _networkReplyError(),
 * and both give up _googleReply. The mutex covers only the starting of the request.
 */
#include "GoogleMapProvider.h"

#include "UrlFactory.h"
#include "VntMapEngine.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QRegExp>

GoogleMapProvider::GoogleMapProvider(const QString& imageFormat, quint32 averageSize, MapProvider::MapStyle mapStyle,
                                     QObject* parent)
    : MapProvider(VntMapServices::referrer(VntMapServices::Base::GoogleMapsWeb, QStringLiteral("/maps/preview")), imageFormat,
                  averageSize, mapStyle, parent)
{
}

GoogleMapProvider::~GoogleMapProvider()
{
    // deleteLater() leaves the reply alive until the event loop runs, so it is disconnected first
    // to keep its signals from reaching a provider that is going away.
    if (_googleReply) {
        _googleReply->disconnect(this);
        _googleReply->deleteLater();
    }
}

void GoogleMapProvider::_googleSecWords(int x, int y, QString& sec1, QString& sec2) const
{
    sec1 = (y >= 10000 && y < 100000) ? QStringLiteral("&s=") : QString();
    // Column 5, row 3 gives 18 mod 8 = 2 and so the word "Ga"; a remainder of 0 gives an empty
    // word.
    const int length = ((x * 3) + y) % 8;
    sec2 = QString::fromLatin1(kSecurityWord).left(length);
}

QString GoogleMapProvider::_tileUrl(VntMapServices::Base base, const QString& head, const QString& version, int x,
                                    int y, int zoom) const
{
    const QString origin = VntMapServices::base(base, serverNumber(x, y, 4));
    if (origin.isEmpty()) {
        return QString();
    }
    QString sec1;
    QString sec2;
    _googleSecWords(x, y, sec1, sec2);
    // The arg() with three strings fills %1 to %3 in one pass, and the later calls fill the rest
    // in order. sec1 lands directly behind the column, so column 5, row 12000 gives
    // "x=5&s=&y=12000".
    return origin + QStringLiteral("%1%2&hl=%3&x=%4%5&y=%6&z=%7&s=%8")
                        .arg(head, version, _language)
                        .arg(x)
                        .arg(sec1)
                        .arg(y)
                        .arg(zoom)
                        .arg(sec2);
}

void GoogleMapProvider::_requestGoogleVersions(QNetworkAccessManager* networkManager)
{
    QMutexLocker locker(&_googleVersionMutex);
    if (_googleVersionRetrieved) {
        return;
    }
    // Set before the checks below, so a call that returns early uses up the attempt too and later
    // tiles do not try again.
    _googleVersionRetrieved = true;
    if (!networkManager) {
        return;
    }
    const QString base = VntMapServices::base(VntMapServices::Base::GoogleMapsApi);
    if (base.isEmpty()) {
        return;
    }

    // The manager belongs to the caller, so its own proxy is put back once the request has been
    // issued.
    const QNetworkProxy savedProxy = networkManager->proxy();
    networkManager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    QNetworkRequest request(QUrl(base + QStringLiteral("/maps/api/js?v=3.2&sensor=false")));
    request.setRawHeader("User-Agent", getVntMapEngine()->userAgent().toLatin1());
    _googleReply = networkManager->get(request);
    connect(_googleReply, &QNetworkReply::finished, this, &GoogleMapProvider::_googleVersionCompleted);
    connect(_googleReply, &QObject::destroyed, this, &GoogleMapProvider::_replyDestroyed);
    connect(_googleReply, &QNetworkReply::errorOccurred, this,
            &GoogleMapProvider::_networkReplyError);
    networkManager->setProxy(savedProxy);
}

void GoogleMapProvider::_networkReplyError(QNetworkReply::NetworkError error)
{
    qWarning() << "Could not connect to google maps. Error:" << error;
    if (_googleReply) {
        _googleReply->deleteLater();
        _googleReply = nullptr;
    }
}

void GoogleMapProvider::_replyDestroyed()
{
    // Matters when the reply is deleted from elsewhere, for example together with its manager: the
    // destructor would otherwise use a dangling pointer.
    _googleReply = nullptr;
}

void GoogleMapProvider::_googleVersionCompleted()
{
    // After a failure errorOccurred comes before finished, so _networkReplyError() has already
    // cleared the pointer and this slot has nothing left to do.
    if (!_googleReply || _googleReply->error() != QNetworkReply::NoError) {
        qCDebug(VntMapUrlEngineLog) << "Error collecting Google maps version info";
        return;
    }
    const QString html = QString::fromUtf8(_googleReply->readAll());

    QRegExp reg(QStringLiteral("\"*https?://mt\\D?\\d..*/vt\\?lyrs=m@(\\d*)"), Qt::CaseInsensitive);
    // The stored version keeps the "m@" in front because _tileUrl() puts it straight after
    // "lyrs=": a page with "lyrs=m@123" yields "m@123". Without a match the previous version
    // stays.
    if (reg.indexIn(html) != -1) {
        _versionGoogleMap = QStringLiteral("m@") + reg.capturedTexts().value(1);
    }
    // The domain becomes part of the pattern, so its text must be valid inside a regular
    // expression. Only the digits are kept here: "/kh?v=900" yields "900".
    reg = QRegExp(QStringLiteral("\"*https?://khm\\D?\\d.") + VntMapServices::googleApiDomain()
                      + QStringLiteral("/kh\\?v=(\\d*)"),
                  Qt::CaseInsensitive);
    if (reg.indexIn(html) != -1) {
        _versionGoogleSatellite = reg.capturedTexts().value(1);
    }

    // This slot is called by the reply itself, so the deletion has to wait for the event loop.
    _googleReply->deleteLater();
    _googleReply = nullptr;
}

GoogleStreetMapProvider::GoogleStreetMapProvider(QObject* parent)
    : GoogleMapProvider(QStringLiteral("png"), 4913, MapProvider::StreetMap, parent)
{
}

QString GoogleStreetMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // Does not wait for the answer: this tile, and those asked for before the page arrives, use
    // the initial version.
    _requestGoogleVersions(networkManager);
    return _tileUrl(VntMapServices::Base::GoogleStreetTiles, QStringLiteral("/vt/lyrs="), _versionGoogleMap, x, y,
                    zoom);
}

GoogleSatelliteMapProvider::GoogleSatelliteMapProvider(QObject* parent)
    : GoogleMapProvider(QStringLiteral("jpg"), 56887, MapProvider::SatelliteMapDay, parent)
{
}

QString GoogleSatelliteMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    _requestGoogleVersions(networkManager);
    return _tileUrl(VntMapServices::Base::GoogleSatelliteTiles, QStringLiteral("/kh/v="), _versionGoogleSatellite,
                    x, y, zoom);
}
