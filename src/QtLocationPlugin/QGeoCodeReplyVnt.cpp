/*
 * Turns the JSON answer of a geocoding request into locations of a QGeoCodeReply. The finished
 * signal leads to networkReplyFinished(), which picks the reader for the service given at
 * construction; errors lead to networkReplyError(). Each path ends in setFinished() or setError(),
 * which tell the listeners, so results must be stored before that. _networkReply is shared by all
 * paths, and null means that the network side is over.
 */
#include "QGeoCodeReplyVnt.h"

#include "VntMapServices.h"

#include <QGeoAddress>
#include <QGeoCoordinate>
#include <QGeoLocation>
#include <QGeoRectangle>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

QGeoCodeReplyVnt::QGeoCodeReplyVnt(QNetworkReply* networkReply, Answer answer, QObject* parent)
    : QGeoCodeReply(parent)
    , _networkReply(networkReply)
    , _answer(answer)
{
    connect(networkReply, &QNetworkReply::finished, this, &QGeoCodeReplyVnt::networkReplyFinished);
    connect(networkReply, &QNetworkReply::errorOccurred, this,
            &QGeoCodeReplyVnt::networkReplyError);
    // The limit also bounds the work in _readGoogleAnswer(), which stops after one location.
    setLimit(1);
    setOffset(0);
}

QGeoCodeReplyVnt::QGeoCodeReplyVnt(const QString& errorString, QObject* parent)
    : QGeoCodeReply(parent)
{
    setLimit(1);
    setOffset(0);
    // Nobody can be connected to this object while its constructor runs, so the error is raised
    // from the event loop. Using this as the timer's context drops the call if the object is
    // deleted first.
    QTimer::singleShot(0, this, [this, errorString]() { setError(QGeoCodeReply::CommunicationError, errorString); });
}

QGeoCodeReplyVnt::~QGeoCodeReplyVnt()
{
    _releaseNetworkReply();
}

void QGeoCodeReplyVnt::abort()
{
    if (_networkReply) {
        // Aborting can call networkReplyError() before it returns, and that already releases the
        // reply. The release below then finds null and does nothing.
        _networkReply->abort();
    }
    _releaseNetworkReply();
    QGeoCodeReply::abort();
}

void QGeoCodeReplyVnt::networkReplyFinished()
{
    if (!_networkReply || _networkReply->error() != QNetworkReply::NoError) {
        return; // networkReplyError() handles it
    }

    // Text that is not a JSON object gives an empty object. Its status is then empty too, so both
    // readers end in _failWithStatus() with an empty text.
    const QJsonObject root = QJsonDocument::fromJson(_networkReply->readAll()).object();
    if (_answer == Answer::GoogleGeocode) {
        _readGoogleAnswer(root);
    } else {
        _readAMapAnswer(root);
    }
    // Comes after the readers because _failWithStatus() still takes the URL from the network
    // reply.
    _releaseNetworkReply();
}

// Needs a non-null _networkReply, so it may be called only before the release in
// networkReplyFinished().
void QGeoCodeReplyVnt::_failWithStatus(const QString& status)
{
    qWarning() << VntMapServices::redacted(_networkReply->request().url()) << "returned" << status;
    setError(QGeoCodeReply::CommunicationError, status);
}

void QGeoCodeReplyVnt::_readGoogleAnswer(const QJsonObject& root)
{
    const QString status = root.value(QStringLiteral("status")).toString();
    // Finding nothing is a success: the reply finishes without an error and with no locations.
    if (status == QLatin1String("ZERO_RESULTS")) {
        setFinished(true);
        return;
    }
    if (status != QLatin1String("OK")) {
        _failWithStatus(status);
        return;
    }

    QList<QGeoLocation> locations;
    const QJsonArray results = root.value(QStringLiteral("results")).toArray();
    for (const QJsonValue& resultValue : results) {
        // A limit of zero or less means no limit. The test comes before parsing, so results beyond
        // the limit are not read.
        if (limit() > 0 && locations.count() >= limit()) {
            break;
        }
        const QJsonObject result = resultValue.toObject();
        const QJsonObject geometry = result.value(QStringLiteral("geometry")).toObject();
        const QJsonObject position = geometry.value(QStringLiteral("location")).toObject();

        QGeoAddress address;
        address.setText(result.value(QStringLiteral("formatted_address")).toString());
        QString route;
        QString streetNumber;
        const QJsonArray components = result.value(QStringLiteral("address_components")).toArray();
        for (const QJsonValue& componentValue : components) {
            const QJsonObject component = componentValue.toObject();
            const QString longName = component.value(QStringLiteral("long_name")).toString();
            const QJsonArray types = component.value(QStringLiteral("types")).toArray();
            // A component can carry several types, and the first branch that matches decides where
            // its name goes.
            const auto has = [&types](const char* type) { return types.contains(QLatin1String(type)); };
            if (has("street_number")) {
                streetNumber = longName;
            } else if (has("route")) {
                // "postal_town" is only a substitute for "locality": it fills an empty city, while
                // a locality replaces whatever is there. The order of the two in the answer
                // therefore does not matter.
                route = longName;
            } else if (has("locality") || (has("postal_town") && address.city().isEmpty())) {
                address.setCity(longName);
            } else if (has("sublocality") || has("sublocality_level_1")) {
                address.setDistrict(longName);
            } else if (has("administrative_area_level_2")) {
                address.setCounty(longName);
            } else if (has("administrative_area_level_1")) {
                address.setState(longName);
            } else if (has("country")) {
                address.setCountry(longName);
                address.setCountryCode(component.value(QStringLiteral("short_name")).toString());
            } else if (has("postal_code")) {
                address.setPostalCode(longName);
            }
        }
        // Joined after the loop because number and route can come in either order: "Main Street"
        // and "12" become "Main Street 12".
        address.setStreet(streetNumber.isEmpty() ? route : route + QLatin1Char(' ') + streetNumber);

        QGeoLocation location;
        location.setAddress(address);
        if (position.contains(QStringLiteral("lat")) && position.contains(QStringLiteral("lng"))) {
            location.setCoordinate(QGeoCoordinate(position.value(QStringLiteral("lat")).toDouble(),
                                                  position.value(QStringLiteral("lng")).toDouble()));
        }
        const QJsonObject viewport = geometry.value(QStringLiteral("viewport")).toObject();
        const QJsonObject northEast = viewport.value(QStringLiteral("northeast")).toObject();
        const QJsonObject southWest = viewport.value(QStringLiteral("southwest")).toObject();
        if (!northEast.isEmpty() && !southWest.isEmpty()) {
            // The service names the north-east and south-west corners, but QGeoRectangle takes top
            // left and bottom right, so the values are crossed. North-east (48, 9) and south-west
            // (47, 8) become (48, 8) and (47, 9).
            location.setBoundingBox(QGeoRectangle(
                QGeoCoordinate(northEast.value(QStringLiteral("lat")).toDouble(),
                               southWest.value(QStringLiteral("lng")).toDouble()),
                QGeoCoordinate(southWest.value(QStringLiteral("lat")).toDouble(),
                               northEast.value(QStringLiteral("lng")).toDouble())));
        }
        locations.append(location);
    }
    // Stored before setFinished(), whose signal makes listeners read the locations.
    setLocations(locations);
    setFinished(true);
}

void QGeoCodeReplyVnt::_readAMapAnswer(const QJsonObject& root)
{
    // Only the string "1" means success; the number 1 does not.
    const QJsonValue statusValue = root.value(QStringLiteral("status"));
    if (statusValue.toString() != QLatin1String("1")) {
        _failWithStatus(statusValue.toString());
        return;
    }

    QString city;
    QString street;
    QGeoCoordinate coordinate;

    const QJsonObject component = root.value(QStringLiteral("regeocode")).toObject()
                                      .value(QStringLiteral("addressComponent")).toObject();
    // A non-string value (AMap sends [] for an empty field) adds nothing.
    city += component.value(QStringLiteral("province")).toString();
    // Province, city and district are joined without a separator into the one city text. With
    // province "P", an empty city and district "D" the result is "PD".
    city += component.value(QStringLiteral("city")).toString();
    city += component.value(QStringLiteral("district")).toString();
    street += component.value(QStringLiteral("township")).toString();

    if (component.contains(QStringLiteral("streetNumber"))) {
        const QJsonObject streetNumber = component.value(QStringLiteral("streetNumber")).toObject();
        if (streetNumber.contains(QStringLiteral("location"))) {
            const QString locationText = streetNumber.value(QStringLiteral("location")).toString();
            qDebug() << "location:  " << locationText;
            const QStringList parts = locationText.split(QLatin1Char(','));
            bool lonOk = false;
            bool latOk = false;
            // The text has longitude first: "116.5,39.9" is longitude 116.5, latitude 39.9.
            // value() gives an empty string for a missing part, which fails the conversion instead
            // of reading past the list.
            const double lon = parts.value(0).toDouble(&lonOk);
            const double lat = parts.value(1).toDouble(&latOk);
            // Both values are set together or not at all, so malformed text leaves the coordinate
            // invalid while the address is still delivered.
            if (parts.count() == 2 && lonOk && latOk) {
                coordinate.setLongitude(lon);
                coordinate.setLatitude(lat);
            }
        }
        // The street name follows the township, again without a separator.
        street += streetNumber.value(QStringLiteral("street")).toString();
    }

    // An answer without an address component ends with no location.
    if (!component.isEmpty()) {
        QGeoAddress address;
        address.setCity(city);
        address.setStreet(street);
        QGeoLocation location;
        location.setAddress(address);
        location.setCoordinate(coordinate);
        setLocations({location});
    }
    setFinished(true);
}

void QGeoCodeReplyVnt::networkReplyError(QNetworkReply::NetworkError error)
{
    Q_UNUSED(error)
    if (!_networkReply) {
        // The reply was already released, for instance by abort(), so there is no error text left
        // to read.
        return;
    }
    // The text is copied before the release clears the pointer. The release comes before
    // setError(), so listeners run when the network side is already closed, and a later finished
    // signal does not reach this object.
    const QString text = VntMapServices::redacted(_networkReply->errorString());
    _releaseNetworkReply();
    setError(QGeoCodeReply::CommunicationError, text);
}

void QGeoCodeReplyVnt::_releaseNetworkReply()
{
    if (_networkReply) {
        // Disconnected first so that no further signal arrives, and deleted later because the
        // caller may be a slot of this very reply. Clearing the pointer makes repeated calls
        // harmless, which abort() followed by the destructor relies on.
        _networkReply->disconnect(this);
        _networkReply->deleteLater();
        _networkReply = nullptr;
    }
}
