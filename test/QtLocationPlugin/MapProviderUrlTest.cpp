/*
 * Checks the exact tile requests that UrlFactory builds for its map types, and how they follow the
 * settings. init() puts the same keys into the shared AppSettings, then a test asks the one
 * factory for a request and compares its URL, headers or redirect attribute. A test that changes a
 * service base puts the default back at its end, because init() resets keys and not bases. The
 * last test alone sends HTTP requests: it runs providers of its own against a loopback server in
 * the same process.
 */
#include "AppSettings.h"
#include "GoogleMapProvider.h"
#include "LoopbackHttpServer.h"
#include "MapProvider.h"
#include "SettingsManager.h"
#include "UrlFactory.h"
#include "VntApplication.h"
#include "VntMapServices.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

// The tile URL of every provider, byte for byte, with the service bases of
// the settings' defaults, and the rules that keep keys with their services.
class MapProviderUrlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tileUrls_data();
    void tileUrls();
    void referrers_data();
    void referrers();
    void keysOnlyFromSettings();
    void userMapboxTokenWins();
    void keyedRequestsStayOnOrigin();
    void malformedBasesRefused_data();
    void malformedBasesRefused();
    void configuredBaseIsUsed();
    void googleVersionsFromTheScriptPage();

private:
    // Not a slot, so Qt Test does not run it as a test.
    QString _lang() const;

    // Borrowed from the application's toolbox. The providers read the same object, so a value left
    // changed here reaches the tests that follow.
    AppSettings* _settings = nullptr;
    // A child of the test object, which deletes it. One factory serves nearly all the tests, so a
    // changed setting has to show in the URLs of providers that already exist.
    UrlFactory*  _factory  = nullptr;

    // Has to pass the check that refuses the bad key in keysOnlyFromSettings(); otherwise the
    // TianDiTu rows would get an empty URL.
    static constexpr const char* kTianDiTuKey  = "00112233445566778899aabbccddeeff";
    static constexpr const char* kMapboxToken  = "pk.eyJ1IjoiYWVyb2Rlc2siLCJhIjoidGVzdCJ9.c2lnbmF0dXJlLW9ubHk";
};

void MapProviderUrlTest::initTestCase()
{
    _settings = vntApp()->toolbox()->settingsManager()->appSettings();
    _factory = new UrlFactory(this);
}

// Qt Test calls this before each test function and each data row, so the keys that
// keysOnlyFromSettings() empties are back for the next one.
void MapProviderUrlTest::init()
{
    // Keys are set per test; the bases keep their defaults.
    _settings->tianDiTuKey()->setRawValue(QString::fromLatin1(kTianDiTuKey));
    _settings->mapboxDefaultToken()->setRawValue(QString::fromLatin1(kMapboxToken));
    // A user token takes precedence over the default one. Without this line the token from
    // userMapboxTokenWins() would stay in force and change the Mapbox URLs of later tests.
    _settings->mapboxToken()->setRawValue(QString());
}

// Gives the text for %L in the expected URLs. The language of one provider serves the Google, Bing
// and VWorld rows alike, so those rows hold only while these providers report the same language.
QString MapProviderUrlTest::_lang() const
{
    return _factory->getProvider(QStringLiteral("Bing Street"))->language();
}

void MapProviderUrlTest::tileUrls_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QString>("url"); // %L: the provider's language

    // The expected values fit two sums: the host number is (x + 2y) mod 4, and the word after the
    // last s= is the first (3x + y) mod 8 letters of "Galileo". Here both sums are 5, which gives
    // mt1 and "Galil".
    QTest::newRow("google street") << "Google Street" << 1 << 2 << 3
                                   << "http://mt1.google.com/vt/lyrs=n@406799443&hl=%L&x=1&y=2&z=3&s=Galil";
    // At y = 10000 an additional empty s= stands between x and y; the next row shows that it is
    // gone again at y = 100000. The closing word is empty for another reason: 10000 mod 8 is 0.
    QTest::newRow("google street y 10000") << "Google Street" << 0 << 10000 << 15
                                           << "http://mt0.google.com/vt/lyrs=n@406799443&hl=%L&x=0&s=&y=10000&z=15&s=";
    QTest::newRow("google street y 100000") << "Google Street" << 1 << 100000 << 17
                                            << "http://mt1.google.com/vt/lyrs=n@406799443&hl=%L&x=1&y=100000&z=17&s=Gal";
    QTest::newRow("google street word 7") << "Google Street" << 2 << 1 << 4
                                          << "http://mt0.google.com/vt/lyrs=n@406799443&hl=%L&x=2&y=1&z=4&s=Galileo";
    QTest::newRow("google satellite") << "Google Satellite" << 1 << 2 << 3
                                      << "http://khm1.google.com/kh/v=692&hl=%L&x=1&y=2&z=3&s=Galil";
    // The tile name is a quad key, one digit per zoom level, made of the x bit plus twice the y
    // bit. With x = 011 and y = 101 in binary the digits are 2, 1 and 3. The host is (3 + 10) mod
    // 4 = 1.
    QTest::newRow("bing street") << "Bing Street" << 3 << 5 << 3
                                 << "http://ecn.t1.tiles.virtualearth.net/tiles/r213.png?g=563&mkt=%L";
    QTest::newRow("bing satellite") << "Bing Satellite" << 3 << 5 << 3
                                    << "http://ecn.t1.tiles.virtualearth.net/tiles/a213.jpeg?g=563&mkt=%L";
    // TianDiTu counts its hosts modulo 8, so (1 + 2 * 3) mod 8 gives t7. TILEROW takes y and
    // TILECOL takes x; swapping them would still give a well-formed URL, but for another tile.
    QTest::newRow("tianditu") << "TianDiTu Satellite" << 1 << 3 << 5
                              << "https://t7.tianditu.gov.cn/img_w/wmts?SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0"
                                 "&LAYER=img&STYLE=default&TILEMATRIXSET=w&FORMAT=tiles&TILEMATRIX=5&TILEROW=3"
                                 "&TILECOL=1&tk=00112233445566778899aabbccddeeff";
    // At zoom 7 the tiles 106/44 and 111/53 both belong to VWorld, so the limits of the coverage
    // are inclusive. The rows for x = 105 and y = 43 lie one tile outside.
    QTest::newRow("vworld street in coverage") << "VWorld Street" << 106 << 44 << 7
                                               << "http://xdworld.vworld.kr:8080/2d/Base/service/7/106/44.png";
    QTest::newRow("vworld street corner") << "VWorld Street" << 111 << 53 << 7
                                          << "http://xdworld.vworld.kr:8080/2d/Base/service/7/111/53.png";
    // Outside the coverage the VWorld types hand out a Bing tile of the same kind, r...png for
    // street and a...jpeg for satellite. The host follows Bing's rule: (105 + 88) mod 4 = 1.
    QTest::newRow("vworld street west of coverage") << "VWorld Street" << 105 << 44 << 7
                                                    << "http://ecn.t1.tiles.virtualearth.net/tiles/r1303201.png?g=563&mkt=%L";
    QTest::newRow("vworld street north of coverage") << "VWorld Street" << 106 << 43 << 7
                                                     << "http://ecn.t0.tiles.virtualearth.net/tiles/r1303032.png?g=563&mkt=%L";
    QTest::newRow("vworld street zoom 5") << "VWorld Street" << 3 << 1 << 5
                                          << "http://ecn.t1.tiles.virtualearth.net/tiles/r00013.png?g=563&mkt=%L";
    QTest::newRow("vworld street zoom 19") << "VWorld Street" << 0 << 0 << 19
                                           << QStringLiteral("http://ecn.t0.tiles.virtualearth.net/tiles/r") + QString(19, QLatin1Char('0')) + ".png?g=563&mkt=%L";
    // Zoom 19 still falls back to Bing, while zoom 20 gives no URL at all.
    QTest::newRow("vworld street zoom 20") << "VWorld Street" << 106 << 44 << 20 << "";
    QTest::newRow("vworld satellite in coverage") << "VWorld Satellite" << 106 << 44 << 7
                                                  << "http://xdworld.vworld.kr:8080/2d/Satellite/service/7/106/44.jpeg";
    QTest::newRow("vworld satellite fallback") << "VWorld Satellite" << 105 << 44 << 7
                                               << "http://ecn.t1.tiles.virtualearth.net/tiles/a1303201.jpeg?g=563&mkt=%L";
    QTest::newRow("mapbox street") << "Mapbox Street" << 1 << 2 << 3
                                   << QStringLiteral("https://api.mapbox.com/styles/v1/mapbox/streets-v10/tiles/3/1/2"
                                                     "?access_token=") + kMapboxToken;
    QTest::newRow("mapbox satellite") << "Mapbox Satellite" << 1 << 2 << 3
                                      << QStringLiteral("https://api.mapbox.com/styles/v1/mapbox/satellite-v9/tiles/3/1/2"
                                                        "?access_token=") + kMapboxToken;
    // Elevation tiles are squares of 0.01 degrees counted from 180 west and 90 south, and the zoom
    // plays no part. Column 18850 is 188.5 - 180 = 8.5 east, row 13725 is 137.25 - 90 = 47.25
    // north. The points are latitude first, south-west corner before north-east.
    QTest::newRow("elevation origin") << "Airmap Elevation" << 18000 << 9000 << 1
                                      << "https://api.airmap.com/elevation/v1/ele/carpet?points=0,0,0.01,0.01";
    QTest::newRow("elevation zurich") << "Airmap Elevation" << 18850 << 13725 << 7
                                      << "https://api.airmap.com/elevation/v1/ele/carpet?points=47.25,8.5,47.26,8.51";
    QTest::newRow("elevation south-west") << "Airmap Elevation" << 0 << 0 << 1
                                          << "https://api.airmap.com/elevation/v1/ele/carpet?points=-90,-180,-89.99,-179.99";
}

void MapProviderUrlTest::tileUrls()
{
    QFETCH(QString, type);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, zoom);
    QFETCH(QString, url);

    // No network manager: the Google providers then skip their version request.
    const QNetworkRequest request = _factory->getTileURL(type, x, y, zoom, nullptr);
    // replace() works in place, so it gets a copy and the fetched url stays as it was for the test
    // below.
    QCOMPARE(QString::fromLatin1(request.url().toEncoded()), QString(url).replace("%L", _lang()));
    // A request without a URL carries no headers either, so there is nothing more to compare for
    // the zoom 20 row.
    if (!url.isEmpty()) {
        QCOMPARE(request.rawHeader("Accept"), QByteArray("*/*"));
        QVERIFY(!request.hasRawHeader("User-Agent"));
    }
}

void MapProviderUrlTest::referrers_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("referrer");

    QTest::newRow("google") << "Google Satellite" << QByteArray("https://www.google.com/maps/preview");
    QTest::newRow("bing") << "Bing Street" << QByteArray("https://www.bing.com/maps/");
    QTest::newRow("tianditu") << "TianDiTu Satellite" << QByteArray("https://www.tianditu.gov.cn/maps/");
    QTest::newRow("vworld") << "VWorld Satellite" << QByteArray("www.vworld.kr");
    QTest::newRow("mapbox") << "Mapbox Street" << QByteArray("https://www.mapbox.com/");
    QTest::newRow("elevation") << "Airmap Elevation" << QByteArray("https://api.airmap.com/");
}

void MapProviderUrlTest::referrers()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, referrer);
    // Headers come only with a URL, so the tile has to be one that every listed type can serve.
    // 106/44 at zoom 7 also lies inside VWorld's coverage.
    QCOMPARE(_factory->getTileURL(type, 106, 44, 7, nullptr).rawHeader("Referrer"), referrer);
}

void MapProviderUrlTest::keysOnlyFromSettings()
{
    // Without configured keys the keyed services give no URL at all.
    _settings->tianDiTuKey()->setRawValue(QString());
    _settings->mapboxDefaultToken()->setRawValue(QString());
    QVERIFY(_factory->getTileURL(QStringLiteral("TianDiTu Satellite"), 1, 3, 5, nullptr).url().isEmpty());
    QVERIFY(_factory->getTileURL(QStringLiteral("Mapbox Street"), 1, 2, 3, nullptr).url().isEmpty());

    // A key that is not a key (it would add URL syntax) counts as none.
    _settings->tianDiTuKey()->setRawValue(QStringLiteral("00112233445566778899aabbccddee&x"));
    // The TianDiTu value above has 32 characters, just like the good key, so a check of the length
    // alone would let it pass. In the Mapbox value the & would begin a second query parameter.
    _settings->mapboxDefaultToken()->setRawValue(QStringLiteral("pk.abc&redirect=http://example.org"));
    QVERIFY(_factory->getTileURL(QStringLiteral("TianDiTu Satellite"), 1, 3, 5, nullptr).url().isEmpty());
    QVERIFY(_factory->getTileURL(QStringLiteral("Mapbox Street"), 1, 2, 3, nullptr).url().isEmpty());
}

// Both tokens are set here, the default one by init(), so the URL shows which of them is
// preferred.
void MapProviderUrlTest::userMapboxTokenWins()
{
    _settings->mapboxToken()->setRawValue(QStringLiteral("pk.user.token"));
    QCOMPARE(_factory->getTileURL(QStringLiteral("Mapbox Satellite"), 1, 2, 3, nullptr).url().toEncoded(),
             QByteArray("https://api.mapbox.com/styles/v1/mapbox/satellite-v9/tiles/3/1/2?access_token=pk.user.token"));
}

// The key is part of the query. With the manual policy Qt does not follow a redirect by itself, so
// a reply cannot send the request on to another host.
void MapProviderUrlTest::keyedRequestsStayOnOrigin()
{
    for (const QString type : {QStringLiteral("TianDiTu Satellite"), QStringLiteral("Mapbox Street")}) {
        const QNetworkRequest request = _factory->getTileURL(type, 1, 3, 5, nullptr);
        // An empty URL would mean that the key was refused, and the attribute would then say
        // nothing about a keyed request.
        QVERIFY(!request.url().isEmpty());
        QCOMPARE(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::ManualRedirectPolicy));
    }
}

void MapProviderUrlTest::malformedBasesRefused_data()
{
    QTest::addColumn<QString>("base");

    // Everything between the scheme and the @ is user info, so the host of this base is the name
    // after the @, although the text starts like the default.
    QTest::newRow("user info moves the host") << "https://api.mapbox.com@attacker.example";
    QTest::newRow("path") << "https://api.mapbox.com/proxy";
    QTest::newRow("query") << "https://api.mapbox.com?x=1";
    QTest::newRow("fragment") << "https://api.mapbox.com#x";
    QTest::newRow("other scheme") << "ftp://api.mapbox.com";
    QTest::newRow("no host") << "https://";
    // Without a scheme the text parses as a relative path and has no host.
    QTest::newRow("not a url") << "api.mapbox.com";
}

void MapProviderUrlTest::malformedBasesRefused()
{
    QFETCH(QString, base);
    _settings->mapboxApiBase()->setRawValue(base);
    // Must come before the call that warns. Qt Test also fails the row if the expected message
    // never arrives, so the refusal has to be logged as well as made.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Map service base is not a scheme and host"));
    QVERIFY(_factory->getTileURL(QStringLiteral("Mapbox Street"), 1, 2, 3, nullptr).url().isEmpty());
    _settings->mapboxApiBase()->setRawValue(_settings->mapboxApiBase()->rawDefaultValue());
    // A refused base leaves no trace: the same provider builds URLs again as soon as the setting
    // is good.
    QVERIFY(!_factory->getTileURL(QStringLiteral("Mapbox Street"), 1, 2, 3, nullptr).url().isEmpty());
}

// A base may carry a port, a closing slash and the marker {n}, which stands for the host number.
// Tile 1/3 gives (1 + 6) mod 8 = 7 and so the host tiles7; the Bing base has no marker and is used
// as it is.
void MapProviderUrlTest::configuredBaseIsUsed()
{
    _settings->bingTileBase()->setRawValue(QStringLiteral("http://127.0.0.1:8765"));
    _settings->tianDiTuTileBase()->setRawValue(QStringLiteral("https://tiles{n}.example.net:8443/"));
    QCOMPARE(_factory->getTileURL(QStringLiteral("Bing Street"), 3, 5, 3, nullptr).url().toEncoded(),
             QByteArray("http://127.0.0.1:8765/tiles/r213.png?g=563&mkt=") + _lang().toUtf8());
    QCOMPARE(_factory->getTileURL(QStringLiteral("TianDiTu Satellite"), 1, 3, 5, nullptr).url().host(),
             QStringLiteral("tiles7.example.net"));
    QCOMPARE(_factory->getTileURL(QStringLiteral("TianDiTu Satellite"), 1, 3, 5, nullptr).url().port(), 8443);
    _settings->bingTileBase()->setRawValue(_settings->bingTileBase()->rawDefaultValue());
    _settings->tianDiTuTileBase()->setRawValue(_settings->tianDiTuTileBase()->rawDefaultValue());
}

// The Google providers begin with built-in versions and replace them with those found in a script
// page. The page is fetched in the background, so the order here matters: first URL, event loop,
// then the URLs with the new versions.
void MapProviderUrlTest::googleVersionsFromTheScriptPage()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    // One answer serves both providers: the street version stands after lyrs= in the first
    // address, the satellite version after v= in the second.
    server.setHandler([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response{
            200,
            "var a=[\"https://mt0.google.com/vt?lyrs=m@571000000&hl=en\",\"https://khm1.google.com/kh?v=979&x=1\"];",
            0, false};
    });
    _settings->googleMapsApiBase()->setRawValue(server.base());

    // Fresh providers: each asks once per run, on its first tile.
    GoogleStreetMapProvider street;
    GoogleSatelliteMapProvider satellite;
    QNetworkAccessManager manager;
    // No event loop has run since the request went out, so this URL still has the built-in
    // version. It contains no question mark, which is why path() returns everything after the
    // host.
    QCOMPARE(street.getTileURL(1, 2, 3, &manager).url().path(), QStringLiteral("/vt/lyrs=n@406799443&hl=")
                                                                   + street.language() + "&x=1&y=2&z=3&s=Galil");
    // Asks again while the first reply is still pending; this must not start a second download.
    street.getTileURL(1, 2, 3, &manager);
    satellite.getTileURL(1, 2, 3, &manager);

    // The QTRY macros run the event loop until the value matches or the time is up. Without it
    // neither the server nor the reply would make progress.
    QTRY_COMPARE(street.mapVersion(), QStringLiteral("m@571000000"));
    QTRY_COMPARE(satellite.satelliteVersion(), QStringLiteral("979"));
    // Three tile URLs from two providers, but one request for each provider.
    QCOMPARE(server.requests().count(), 2);
    for (const auto& request : server.requests()) {
        QCOMPARE(request.target, QByteArray("/maps/api/js?v=3.2&sensor=false"));
    }

    street.getTileURL(5, 6, 7, &manager);
    // Gives an unwanted third request time to reach the server; comparing the count at once would
    // miss it.
    QTest::qWait(100);
    QCOMPARE(server.requests().count(), 2);
    QVERIFY(street.getTileURL(1, 2, 3, &manager).url().toEncoded().contains("/vt/lyrs=m@571000000&hl="));
    QVERIFY(satellite.getTileURL(1, 2, 3, &manager).url().toEncoded().contains("/kh/v=979&hl="));

    _settings->googleMapsApiBase()->setRawValue(_settings->googleMapsApiBase()->rawDefaultValue());
}

// initTestCase() reaches the settings through vntApp(), so the application object has to exist
// before the first test. A stock Qt Test main would not create it.
VNT_TEST_APP_MAIN(MapProviderUrlTest)
#include "MapProviderUrlTest.moc"
