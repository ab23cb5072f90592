/*
 * Turns geocoding requests into HTTP GETs for two services and hands back a reply object at once,
 * before any answer has arrived. Both directions build a URL and meet in _send(), which starts the
 * download and wraps it in a QGeoCodeReplyVnt. Requests that cannot be sent skip _send() and get a
 * reply built from an error text. Either way the reply passes through _connect(), so its finished
 * and error signals come out again as the engine's own.
 */
#include "QGeoCodingManagerEngineVnt.h"

#include "QGeoCodeReplyVnt.h"
#include "VntMapServices.h"

#include <QGeoAddress>
#include <QGeoCoordinate>
#include <QGeoRectangle>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Percent-encodes everything but the unreserved characters: a "+" or "&" in an
// address must reach the service as itself, not as a blank or a new item.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QGeoCodingManagerEngineVnt::QGeoCodingManagerEngineVnt(const QVariantMap& parameters,
                                                       QGeoServiceProvider::Error* error, QString* errorString)
    : QGeoCodingManagerEngine(parameters)
    , _networkManager(new QNetworkAccessManager(this))
{
    if (parameters.contains(QStringLiteral("useragent"))) {
        _userAgent = parameters.value(QStringLiteral("useragent")).toString().toLatin1();
    } else {
        _userAgent = "Qt Location based application";
    }
    // Both out-pointers may be null. Construction reports success even without a configured
    // service or key; that shows up later, in the reply to each request.
    if (error) {
        *error = QGeoServiceProvider::NoError;
    }
    if (errorString) {
        errorString->clear();
    }
}

QGeoCodingManagerEngineVnt::~QGeoCodingManagerEngineVnt() = default;

QString QGeoCodingManagerEngineVnt::addressToQuery(const QGeoAddress& address)
{
    // A city alone, "Berlin", gives ", , Berlin, , ".
    return QStringList{address.street(), address.district(), address.city(), address.state(), address.country()}
        .join(QStringLiteral(", "));
}

QString QGeoCodingManagerEngineVnt::boundsToQueryText(const QGeoShape& bounds)
{
    // A shape of another type converts to an invalid rectangle without usable corners, so callers
    // check the type first, as geocode() does.
    const QGeoRectangle rect(bounds);
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rect.topLeft().longitude(), 0, 'g', 6)
        .arg(rect.topLeft().latitude(), 0, 'g', 6)
        .arg(rect.bottomRight().longitude(), 0, 'g', 6)
        .arg(rect.bottomRight().latitude(), 0, 'g', 6);
}

QGeoCodeReply* QGeoCodingManagerEngineVnt::geocode(const QGeoAddress& address, const QGeoShape& bounds)
{
    // The -1 values are placeholders, since the text overload ignores limit and offset.
    return geocode(addressToQuery(address), -1, -1, bounds);
}

QGeoCodeReply* QGeoCodingManagerEngineVnt::geocode(const QString& address, int limit, int offset,
                                                   const QGeoShape& bounds)
{
    Q_UNUSED(limit)
    Q_UNUSED(offset)

    const QString base = VntMapServices::base(VntMapServices::Base::GoogleGeocoding);
    if (base.isEmpty()) {
        return _connect(new QGeoCodeReplyVnt(tr("No geocoding service is configured"), this));
    }

    // The language is the first two letters of the locale name, "de" for "de_DE". Both values go
    // in with one arg() call, which substitutes in a single pass: an encoded comma, "%2C",
    // contains "%2", which a further arg() would take for a marker. The bounds are therefore
    // appended, not substituted.
    QString query = QStringLiteral("sensor=false&language=%1&address=%2")
                        .arg(encoded(locale().name().left(2)), encoded(address));
    if (bounds.type() == QGeoShape::RectangleType) {
        query += QStringLiteral("&bounds=") + encoded(boundsToQueryText(bounds));
    }
    QUrl url(base + QStringLiteral("/maps/api/geocode/json"));
    // The values are already percent-encoded, so strict mode takes the query as it stands without
    // trying to correct it.
    url.setQuery(query, QUrl::StrictMode);
    return _send(url, int(QGeoCodeReplyVnt::Answer::GoogleGeocode));
}

QGeoCodeReply* QGeoCodingManagerEngineVnt::reverseGeocode(const QGeoCoordinate& coordinate, const QGeoShape& bounds)
{
    Q_UNUSED(bounds)

    if (!coordinate.isValid()) {
        return _connect(new QGeoCodeReplyVnt(tr("Invalid coordinate"), this));
    }
    const QUrl url = reverseGeocodeUrl(coordinate);
    // The coordinate was checked above, so an empty URL here comes from the base, the key or the
    // origin check.
    if (url.isEmpty()) {
        return _connect(new QGeoCodeReplyVnt(tr("No reverse geocoding service or key is configured"), this));
    }
    return _send(url, int(QGeoCodeReplyVnt::Answer::AMapRegeo));
}

QUrl QGeoCodingManagerEngineVnt::reverseGeocodeUrl(const QGeoCoordinate& coordinate)
{
    const QString base = VntMapServices::base(VntMapServices::Base::AMapApi);
    const QString key = VntMapServices::amapKey();
    if (!coordinate.isValid() || base.isEmpty() || key.isEmpty()) {
        return QUrl();
    }
    // Longitude comes first: latitude 39.99, longitude 116.48 gives "116.480000,39.990000". Fixed
    // notation keeps exponents out of small values.
    const QUrl url(base
                   + QStringLiteral("/v3/geocode/regeo?output=JSON&location=%1,%2&key=%3&radius=1000&extensions=base")
                         .arg(coordinate.longitude(), 0, 'f', 6)
                         .arg(coordinate.latitude(), 0, 'f', 6)
                         .arg(key));
    return VntMapServices::sameOrigin(url, base) ? url : QUrl();
}

QGeoCodeReply* QGeoCodingManagerEngineVnt::_send(const QUrl& url, int answer)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", _userAgent);
    VntMapServices::keepOnOrigin(request);

    QNetworkReply* networkReply = _networkManager->get(request);
    networkReply->setParent(nullptr); // the geocode reply owns it
    // The cast is unchecked, so callers must pass a value of QGeoCodeReplyVnt::Answer.
    return _connect(new QGeoCodeReplyVnt(networkReply, QGeoCodeReplyVnt::Answer(answer), this));
}

QGeoCodeReply* QGeoCodingManagerEngineVnt::_connect(QGeoCodeReply* reply)
{
    connect(reply, &QGeoCodeReply::finished, this, &QGeoCodingManagerEngineVnt::replyFinished);
    connect(reply, QOverload<QGeoCodeReply::Error, const QString&>::of(&QGeoCodeReply::error), this,
            &QGeoCodingManagerEngineVnt::replyError);
    return reply;
}

void QGeoCodingManagerEngineVnt::replyFinished()
{
    // One slot serves all replies, so sender() tells which one finished; it is null when the slot
    // is called directly instead of by a signal.
    auto reply = qobject_cast<QGeoCodeReply*>(sender());
    if (reply) {
        emit finished(reply);
    }
}

void QGeoCodingManagerEngineVnt::replyError(QGeoCodeReply::Error errorCode, const QString& errorString)
{
    auto reply = qobject_cast<QGeoCodeReply*>(sender());
    if (reply) {
        emit error(reply, errorCode, errorString);
    }
}
