/*
 * Runs the geocoding engine end to end against a loopback server, so that both the requests it
 * sends and the replies it builds can be checked without the real services. The settings are
 * pointed at the server once, and a single handler answers every request with the current _status
 * and _body. A test therefore sets those two fields first, then calls the engine, waits in
 * _waitDone() and compares the reply or the recorded request. init() clears the fields and the
 * request list before each data row, but it leaves the settings alone, so a test that changes one
 * has to put it back.
 */
#include "AppSettings.h"
#include "LoopbackHttpServer.h"
#include "QGeoCodingManagerEngineVnt.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntMapServices.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QGeoAddress>
#include <QGeoCircle>
#include <QGeoCodeReply>
#include <QGeoRectangle>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

// Forward geocoding against Google's answer form and reverse geocoding against
// AMap's, both served by a loopback server configured as the services' bases.
class GeoCodingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void reverseAnswers_data();
    void reverseAnswers();
    void reverseRequest();
    void reverseWithoutKeySendsNothing();
    void forwardAnswers_data();
    void forwardAnswers();
    void forwardRequest_data();
    void forwardRequest();
    void transportErrorHidesKey();
    void redaction_data();
    void redaction();

private:
    QGeoCodeReply* _waitDone(QGeoCodeReply* reply);

    // Borrowed from the application's toolbox in initTestCase() and never deleted here.
    AppSettings*        _settings = nullptr;
    LoopbackHttpServer  _server;
    // The handler reads this when a request arrives, not when the handler is installed, so it must
    // be set before the engine is called.
    QByteArray          _body;
    int                 _status = 200;

    // Exactly 32 hexadecimal digits, in mixed case, so that it passes as a key and a change of
    // case on the way to the server would show.
    static constexpr const char* kAMapKey = "0123456789abcdef0123456789ABCDEF";
};

void GeoCodingTest::initTestCase()
{
    // The server has to listen before base() is used below: it asks for port 0, and the real port
    // is known only once the system has assigned one.
    QVERIFY(_server.start());
    _server.setHandler([this](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response{_status, _body, 0, false};
    });
    _settings = vntApp()->toolbox()->settingsManager()->appSettings();
    // Both services share one server. They are told apart by the path of the request, which
    // reverseRequest() and forwardRequest() check.
    _settings->amapApiBase()->setRawValue(_server.base());
    _settings->googleGeocodingBase()->setRawValue(_server.base());
    _settings->amapKey()->setRawValue(QString::fromLatin1(kAMapKey));
}

// Qt Test calls this before each data row as well, so a test may expect exactly one recorded
// request per row.
void GeoCodingTest::init()
{
    _server.clearRequests();
    _status = 200;
    _body.clear();
}

// Waits until the reply has finished or failed and hands the same pointer back, so that calls can
// be nested. A reply that is already done is returned at once, because its signals are past and
// the spies would only run into the timeout. A timeout is not reported here: the reply comes back
// unfinished and the caller's comparisons have to catch it.
QGeoCodeReply* GeoCodingTest::_waitDone(QGeoCodeReply* reply)
{
    if (!reply->isFinished() && reply->error() == QGeoCodeReply::NoError) {
        QSignalSpy finished(reply, &QGeoCodeReply::finished);
        // In Qt 5 error names both the getter and the signal, so the overload has to be picked by
        // its parameters.
        QSignalSpy failed(reply, QOverload<QGeoCodeReply::Error, const QString&>::of(&QGeoCodeReply::error));
        QTest::qWaitFor([&]() { return finished.count() + failed.count() > 0; }, kVntWaitMs);
    }
    return reply;
}

void GeoCodingTest::reverseAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    // The error code travels as int, a type Qt Test can store and print without registration; the
    // tests cast the reply's error to match.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorString");
    QTest::addColumn<int>("locations");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("street");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");

    // The location string holds longitude before latitude. The expected city "PCD" is province,
    // city and district joined, and the expected street "TS" is township and street.
    const QByteArray full = R"({"status":"1","regeocode":{"addressComponent":{"province":"P","city":"C",
        "district":"D","township":"T","streetNumber":{"street":"S","location":"113.389412,23.042126"}}}})";
    // The same answer with an array where the city's string was. It must count as an empty part,
    // which turns "PCD" into "PD", and must not fail the reply.
    QByteArray emptyCity = full;
    emptyCity.replace("\"city\":\"C\"", "\"city\":[]");

    QTest::newRow("full") << full << int(QGeoCodeReply::NoError) << QString() << 1 << "PCD" << "TS"
                          << 113.389412 << 23.042126;
    QTest::newRow("city empty array") << emptyCity << int(QGeoCodeReply::NoError) << QString() << 1 << "PD" << "TS"
                                      << 113.389412 << 23.042126;
    // The error string is the status value "0", not the text in info.
    QTest::newRow("status 0") << QByteArray(R"({"status":"0","info":"INVALID_USER_KEY"})")
                              << int(QGeoCodeReply::CommunicationError) << "0" << 0 << "" << "" << 0.0 << 0.0;
    // The status has to be the string "1". The number 1 is refused, and since it is no string, the
    // error string stays empty.
    QTest::newRow("status number 1") << QByteArray(R"({"status":1})") << int(QGeoCodeReply::CommunicationError)
                                     << "" << 0 << "" << "" << 0.0 << 0.0;
    QTest::newRow("not json") << QByteArray("<html>") << int(QGeoCodeReply::CommunicationError) << "" << 0 << ""
                              << "" << 0.0 << 0.0;
    // Success without an address is no error: the reply finishes with an empty list.
    QTest::newRow("status 1 without regeocode") << QByteArray(R"({"status":"1"})") << int(QGeoCodeReply::NoError)
                                                << QString() << 0 << "" << "" << 0.0 << 0.0;
}

void GeoCodingTest::reverseAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, error);
    QFETCH(QString, errorString);
    QFETCH(int, locations);

    _body = body;
    QGeoCodingManagerEngineVnt engine({}, nullptr, nullptr);
    // Each failing answer has to log a warning containing "returned". The expectation must be in
    // place before the call, and Qt Test fails the row if the message never comes.
    if (error != QGeoCodeReply::NoError) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("returned"));
    }
    // The coordinate asked for differs from the one in the body, so the checks below prove that
    // the location is taken from the answer: 113.389412, not 113.
    QGeoCodeReply* reply = _waitDone(engine.reverseGeocode(QGeoCoordinate(23, 113), QGeoShape()));
    QCOMPARE(int(reply->error()), error);
    QCOMPARE(reply->errorString(), errorString);
    // Holds for the error rows too: a failed reply must also end up finished.
    QCOMPARE(reply->isFinished(), true);
    QCOMPARE(reply->locations().count(), locations);
    // The remaining columns are only placeholders in rows without a location, and first() needs a
    // non-empty list.
    if (locations) {
        QFETCH(QString, city);
        QFETCH(QString, street);
        QFETCH(double, lon);
        QFETCH(double, lat);
        const QGeoLocation location = reply->locations().first();
        QCOMPARE(location.address().city(), city);
        QCOMPARE(location.address().street(), street);
        QCOMPARE(location.coordinate().longitude(), lon);
        QCOMPARE(location.coordinate().latitude(), lat);
    }
}

void GeoCodingTest::reverseRequest()
{
    _body = R"({"status":"1"})";
    QGeoCodingManagerEngineVnt engine({{QStringLiteral("useragent"), QStringLiteral("Aerodesk-test")}}, nullptr,
                                      nullptr);
    // QGeoCoordinate takes latitude first, while the request carries longitude first with six
    // decimals: (47.25, 8.5) becomes 8.500000,47.250000.
    _waitDone(engine.reverseGeocode(QGeoCoordinate(47.25, 8.5), QGeoShape()));
    QCOMPARE(_server.requests().count(), 1);
    const auto& request = _server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    // Compared byte for byte, which also fixes the order of the query items and the spelling of
    // the key.
    QCOMPARE(request.target, QByteArray("/v3/geocode/regeo?output=JSON&location=8.500000,47.250000&key=")
                                 + kAMapKey + "&radius=1000&extensions=base");
    // The server stores header names in lower case, so the lookup must use lower case as well.
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Aerodesk-test"));
}

// Tries three unusable keys: an empty one, one of 32 characters whose last is not hexadecimal, and
// one of only 16 digits. Each must end in an error without any request.
void GeoCodingTest::reverseWithoutKeySendsNothing()
{
    QGeoCodingManagerEngineVnt engine({}, nullptr, nullptr);
    // Without a "useragent" parameter the engine falls back to this default.
    QCOMPARE(engine.userAgent(), QByteArray("Qt Location based application"));

    // A key that is not 32 hexadecimal digits is no key: it could carry URL syntax.
    for (const QString& key : {QString(), QStringLiteral("0123456789abcdef0123456789ABCDE&"),
                               QStringLiteral("0123456789abcdef")}) {
        _settings->amapKey()->setRawValue(key);
        QGeoCodeReply* reply = engine.reverseGeocode(QGeoCoordinate(47.25, 8.5), QGeoShape());
        // The spy is attached after the call has returned and must still count one error. The
        // engine therefore has to report the bad key later, when a caller has had the chance to
        // connect to its signals.
        QSignalSpy engineError(&engine, &QGeoCodingManagerEngine::error);
        _waitDone(reply);
        QCOMPARE(reply->error(), QGeoCodeReply::CommunicationError);
        QCOMPARE(engineError.count(), 1);
    }
    // The settings outlive this test and init() does not reset them; transportErrorHidesKey()
    // needs the valid key again.
    _settings->amapKey()->setRawValue(QString::fromLatin1(kAMapKey));
    QCOMPARE(_server.requests().count(), 0);
}

void GeoCodingTest::forwardAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorString");
    QTest::addColumn<int>("locations");

    // Two results, of which only the first may become a location. The street number precedes the
    // route in the list, yet the street must read "Main St 5", so the parts are placed by type and
    // not by position. The country code comes from short_name.
    QTest::newRow("ok") << QByteArray(R"({"status":"OK","results":[{"formatted_address":"Main St 5, 8000 Zurich",
        "address_components":[{"long_name":"5","types":["street_number"]},{"long_name":"Main St","types":["route"]},
        {"long_name":"Zurich","types":["locality","political"]},{"long_name":"Switzerland","short_name":"CH",
        "types":["country"]},{"long_name":"8000","types":["postal_code"]}],
        "geometry":{"location":{"lat":47.37,"lng":8.54},
        "viewport":{"northeast":{"lat":47.38,"lng":8.55},"southwest":{"lat":47.36,"lng":8.53}}}},
        {"formatted_address":"second","geometry":{"location":{"lat":1,"lng":2}}}]})")
                        << int(QGeoCodeReply::NoError) << QString() << 1;
    // Finding nothing is a success with an empty list, not an error.
    QTest::newRow("zero results") << QByteArray(R"({"status":"ZERO_RESULTS","results":[]})")
                                  << int(QGeoCodeReply::NoError) << QString() << 0;
    QTest::newRow("denied") << QByteArray(R"({"status":"REQUEST_DENIED","results":[]})")
                            << int(QGeoCodeReply::CommunicationError) << "REQUEST_DENIED" << 0;
    // An AMap-style status is not the forward service's success.
    QTest::newRow("status 1") << QByteArray(R"({"status":"1"})") << int(QGeoCodeReply::CommunicationError) << "1"
                              << 0;
}

void GeoCodingTest::forwardAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, error);
    QFETCH(QString, errorString);
    QFETCH(int, locations);

    _body = body;
    QGeoCodingManagerEngineVnt engine({}, nullptr, nullptr);
    // Attached before the request so that no signal of the engine is missed.
    QSignalSpy engineFinished(&engine, &QGeoCodingManagerEngine::finished);
    if (error != QGeoCodeReply::NoError) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("returned"));
    }
    // The two -1 values are limit and offset. forwardRequest() passes the same and shows that they
    // add no query items.
    QGeoCodeReply* reply = _waitDone(engine.geocode(QStringLiteral("Main St 5, Zurich"), -1, -1, QGeoShape()));
    QCOMPARE(int(reply->error()), error);
    QCOMPARE(reply->errorString(), errorString);
    QCOMPARE(reply->locations().count(), locations);
    // Qt finishes a reply on error as well.
    QCOMPARE(engineFinished.count(), 1);
    if (locations) {
        const QGeoLocation location = reply->locations().first();
        QCOMPARE(location.coordinate(), QGeoCoordinate(47.37, 8.54));
        QCOMPARE(location.address().city(), QStringLiteral("Zurich"));
        QCOMPARE(location.address().street(), QStringLiteral("Main St 5"));
        QCOMPARE(location.address().countryCode(), QStringLiteral("CH"));
        QCOMPARE(location.address().postalCode(), QStringLiteral("8000"));
        QCOMPARE(location.address().text(), QStringLiteral("Main St 5, 8000 Zurich"));
        // The corner combines both viewport points: latitude 47.38 from northeast and longitude
        // 8.53 from southwest.
        QCOMPARE(location.boundingBox().topLeft(), QGeoCoordinate(47.38, 8.53));
    }
}

void GeoCodingTest::forwardRequest_data()
{
    QTest::addColumn<bool>("structured");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QGeoShape>("bounds");
    QTest::addColumn<QString>("expectedAddress");
    QTest::addColumn<QString>("expectedBounds");

    // Five empty parts joined by ", " leave four separators; empty parts are not dropped.
    QTest::newRow("empty address parts") << true << QString() << QGeoShape() << ", , , , " << QString();
    // Only a rectangle is sent as bounds. A circle must leave the item out altogether.
    QTest::newRow("circle bounds") << false << "Zurich" << QGeoShape(QGeoCircle(QGeoCoordinate(1, 2), 100))
                                   << "Zurich" << QString();
    // The order is west, north, east, south, with six significant digits: 47.123456789 becomes
    // 47.1235.
    QTest::newRow("rectangle bounds")
        << false << "Zurich" << QGeoShape(QGeoRectangle(QGeoCoordinate(47.5, 8.25), QGeoCoordinate(47.123456789, 8.75)))
        << "Zurich" << "8.25,47.5,8.75,47.1235";
    // Sent unescaped, "&" would start a new query item and "#" would cut off the rest as a
    // fragment. Either would change the address or the list of keys.
    QTest::newRow("reserved characters") << false << "A+B & C #3 =x" << QGeoShape() << "A+B & C #3 =x" << QString();
}

void GeoCodingTest::forwardRequest()
{
    QFETCH(bool, structured);
    QFETCH(QString, address);
    QFETCH(QGeoShape, bounds);
    QFETCH(QString, expectedAddress);
    QFETCH(QString, expectedBounds);

    _body = R"({"status":"ZERO_RESULTS"})";
    QGeoCodingManagerEngineVnt engine({}, nullptr, nullptr);
    // Only the language part of the locale may reach the request: German in Switzerland gives
    // "de", without the country.
    engine.setLocale(QLocale(QLocale::German, QLocale::Switzerland));
    _waitDone(structured ? engine.geocode(QGeoAddress(), bounds) : engine.geocode(address, -1, -1, bounds));

    QCOMPARE(_server.requests().count(), 1);
    // The recorded target is just path and query, which QUrl parses as a relative URL.
    const QUrl url(QString::fromLatin1(_server.requests().first().target));
    QCOMPARE(url.path(), QStringLiteral("/maps/api/geocode/json"));
    const QUrlQuery query(url);
    // queryItems() keeps the order of the request, so this comparison pins order and completeness,
    // including the absence of an empty bounds item.
    QStringList keys;
    for (const auto& item : query.queryItems()) {
        keys.append(item.first);
    }
    QCOMPARE(keys, expectedBounds.isEmpty() ? (QStringList{"sensor", "language", "address"})
                                            : (QStringList{"sensor", "language", "address", "bounds"}));
    QCOMPARE(query.queryItemValue("sensor"), QStringLiteral("false"));
    QCOMPARE(query.queryItemValue("language"), QStringLiteral("de"));
    QCOMPARE(query.queryItemValue("address", QUrl::FullyDecoded), expectedAddress);
    QCOMPARE(query.queryItemValue("bounds", QUrl::FullyDecoded), expectedBounds);
}

// A 404 makes Qt's network reply describe the failure with the full URL, key included. The reply's
// error string must carry the masked form instead.
void GeoCodingTest::transportErrorHidesKey()
{
    _status = 404;
    QGeoCodingManagerEngineVnt engine({}, nullptr, nullptr);
    QGeoCodeReply* reply = _waitDone(engine.reverseGeocode(QGeoCoordinate(47.25, 8.5), QGeoShape()));
    QCOMPARE(reply->error(), QGeoCodeReply::CommunicationError);
    QVERIFY2(!reply->errorString().contains(QLatin1String(kAMapKey)), qPrintable(reply->errorString()));
    // Finding "key=***" shows that the URL was masked; the check above would also pass for a
    // message without any URL.
    QVERIFY2(reply->errorString().contains(QLatin1String("key=***")), qPrintable(reply->errorString()));
}

// Covers where a secret item can stand: last, in the middle, first after "?", and before a closing
// quote. The value ends at "&" or the quote, while dots belong to it.
void GeoCodingTest::redaction_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tk last") << "https://t7.host/img_w/wmts?TILEROW=3&TILECOL=1&tk=abc123"
                             << "https://t7.host/img_w/wmts?TILEROW=3&TILECOL=1&tk=***";
    QTest::newRow("key in the middle") << "Error transferring https://h/v3?output=JSON&key=abc&radius=1000 - server"
                                       << "Error transferring https://h/v3?output=JSON&key=***&radius=1000 - server";
    QTest::newRow("access_token first") << "https://api.host/styles/v1/x?access_token=pk.a.b"
                                        << "https://api.host/styles/v1/x?access_token=***";
    // An item name must match as a whole and follow "?" or "&". "monkey" merely ends in key, "tks"
    // merely begins with tk, and the last "key=3" is part of the value of x.
    QTest::newRow("other items untouched") << "https://h/p?monkey=1&tks=2&x=key=3"
                                           << "https://h/p?monkey=1&tks=2&x=key=3";
    QTest::newRow("quoted url") << "\"https://h/p?key=abc\" returned" << "\"https://h/p?key=***\" returned";
}

void GeoCodingTest::redaction()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(VntMapServices::redacted(text), expected);
}

VNT_TEST_APP_MAIN(GeoCodingTest)
#include "GeoCodingTest.moc"
