/*
 * Checks the toolbox's MorvikMapCorrection against bounds, constants and distances worked out by
 * hand. The conversion tests call wgs84ToGcj02 and gcj02ToWgs84 on the shared instance, with
 * regionBounds and roundTrip taking their rows from the _data slot of the same name. The flag test
 * writes the shared map provider setting, first with fresh instances to watch set-up, then with
 * the toolbox's own instance to watch later changes. It puts the provider read at the start back
 * at its end.
 */
#include "Fact.h"
#include "FlightMapSettings.h"
#include "MorvikMapCorrection.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QSignalSpy>
#include <QtTest>

// The GCJ-02 correction: its region, its series, the round trip, and the flag
// that follows the map provider setting.
class MapCorrectionTest : public QObject
{
    Q_OBJECT

private slots:
    void regionBounds_data();
    void regionBounds();
    void seriesAtTheOrigin();
    void knownOffset();
    void roundTrip_data();
    void roundTrip();
    void flagFollowsProvider();
};

// Each bound has a row that must be converted and one a small step beyond that must not, such as
// latitude 0.8293 against 0.8292. The other coordinate stays well inside the region, so a failing
// row points at a single bound.
void MapCorrectionTest::regionBounds_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<bool>("converted");
    QTest::newRow("west bound") << 30.0 << 72.004 << true;
    QTest::newRow("west of it") << 30.0 << 72.0039 << false;
    QTest::newRow("east bound") << 30.0 << 137.8374 << true;
    QTest::newRow("inside east") << 30.0 << 137.835 << true;
    QTest::newRow("east of it") << 30.0 << 137.838 << false;
    QTest::newRow("south bound") << 0.8293 << 100.0 << true;
    QTest::newRow("south of it") << 0.8292 << 100.0 << false;
    QTest::newRow("north bound") << 55.8271 << 100.0 << true;
    QTest::newRow("north of it") << 55.8272 << 100.0 << false;
    QTest::newRow("Europe") << 47.4 << 8.5 << false;
}

void MapCorrectionTest::regionBounds()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(bool, converted);
    MorvikMapCorrection* correction = vntApp()->toolbox()->morvikMapCorrection();
    const QGeoCoordinate start(latitude, longitude, 120.0);
    for (const QGeoCoordinate& result : {correction->wgs84ToGcj02(start), correction->gcj02ToWgs84(start)}) {
        // The expected coordinate is built without an altitude because QGeoCoordinate's ==
        // compares altitudes too, with two missing ones counting as equal. A comparison with
        // start, which has 120, would differ even outside the region.
        QCOMPARE(result == QGeoCoordinate(latitude, longitude), !converted);
        // Latitude and longitude only: the altitude is not carried.
        QVERIFY(qIsNaN(result.altitude()));
        // distanceTo ignores altitude, so the 120 in start does not affect the metres.
        if (converted) {
            // Offsets of some hundreds of metres.
            QVERIFY(start.distanceTo(result) > 50 && start.distanceTo(result) < 2000);
        }
    }
}

void MapCorrectionTest::seriesAtTheOrigin()
{
    // knownOffset rests on these same two values, so if both tests fail, look here first.
    QCOMPARE(MorvikMapCorrection::latitudeOffsetSeries(0, 0), -100.0);
    QCOMPARE(MorvikMapCorrection::longitudeOffsetSeries(0, 0), 300.0);
}

void MapCorrectionTest::knownOffset()
{
    // At latitude 35, longitude 105 the series are -100 and 300 metres:
    // dφ = -100·180 / ((a(1−e²)/m^1.5)·π), dλ = 300·180 / ((a/√m)·cos φ·π).
    MorvikMapCorrection* correction = vntApp()->toolbox()->morvikMapCorrection();
    const QGeoCoordinate result = correction->wgs84ToGcj02(QGeoCoordinate(35.0, 105.0));
    const double r = 35.0 / 180.0 * 3.141592653589793;
    // At 35 degrees the squared sine is about 0.329, so m is about 0.9978.
    const double m = 1.0 - 0.006693421622965943 * std::sin(r) * std::sin(r);
    // 6335552.717 is a(1−e²) already multiplied out, with a = 6378245. The result is about
    // -0.000901 degrees.
    const double dLat = -100.0 * 180.0 / ((6335552.717000426 / (m * std::sqrt(m))) * 3.141592653589793);
    // The cosine accounts for parallels getting shorter away from the equator, so 300 metres here
    // come to about 0.003286 degrees.
    const double dLon = 300.0 * 180.0 / ((6378245.0 / std::sqrt(m)) * std::cos(r) * 3.141592653589793);
    // QCOMPARE on doubles allows roughly one part in 10^12, so a, e² and π must match those of the
    // conversion almost to the last digit.
    QCOMPARE(result.latitude(), 35.0 + dLat);
    QCOMPARE(result.longitude(), 105.0 + dLon);
}

void MapCorrectionTest::roundTrip_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("atMost");
    QTest::newRow("Harbin") << 45.0 << 126.0 << 5.0;
    QTest::newRow("Beijing") << 39.9 << 116.4 << 5.0;
    QTest::newRow("Shenzhen") << 22.5 << 114.05 << 5.0;
}

void MapCorrectionTest::roundTrip()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, atMost);
    MorvikMapCorrection* correction = vntApp()->toolbox()->morvikMapCorrection();
    const QGeoCoordinate start(latitude, longitude);
    const QGeoCoordinate back = correction->gcj02ToWgs84(correction->wgs84ToGcj02(start));
    // One step back, no iteration: near the start, not on it.
    QVERIFY(back != start);
    QVERIFY2(start.distanceTo(back) < atMost, qPrintable(QString::number(start.distanceTo(back))));
    // The lower limit of one centimetre means that a more exact inverse fails this test too;
    // whoever refines gcj02ToWgs84 has to change these expectations with it.
    QVERIFY(start.distanceTo(back) > 0.01);
}

void MapCorrectionTest::flagFollowsProvider()
{
    FlightMapSettings* settings = vntApp()->toolbox()->settingsManager()->flightMapSettings();
    const QVariant provider = settings->mapProvider()->rawValue();

    // At set-up: announced once when the provider is "GoogleCN", never otherwise.
    for (const char* name : {"Bing", "GoogleCN"}) {
        settings->mapProvider()->setRawValue(QString::fromLatin1(name));
        MorvikMapCorrection fresh(vntApp(), vntApp()->toolbox());
        // The spy has to sit between the constructor and setToolbox, since the announcement comes
        // during set-up and a later spy would miss it.
        QSignalSpy changed(&fresh, &MorvikMapCorrection::isMapCorrectionEnabledChanged);
        fresh.setToolbox(vntApp()->toolbox());
        const bool corrected = QByteArray(name) == "GoogleCN";
        QCOMPARE(changed.count(), corrected ? 1 : 0);
        QCOMPARE(fresh.isMapCorrectionEnabled(), corrected);
    }

    MorvikMapCorrection* correction = vntApp()->toolbox()->morvikMapCorrection();
    QSignalSpy changed(correction, &MorvikMapCorrection::isMapCorrectionEnabledChanged);
    // The loop above left the provider at "GoogleCN", so this write is a real change.
    settings->mapProvider()->setRawValue(QStringLiteral("Bing"));
    QVERIFY(!correction->isMapCorrectionEnabled());
    settings->mapProvider()->setRawValue(QStringLiteral("GoogleCN"));
    QVERIFY(correction->isMapCorrectionEnabled());
    // A change of the map type announces the flag again, unchanged.
    const int before = changed.count();
    // The new type is chosen to differ from the stored one: "Street" becomes "Satellite" and
    // anything else becomes "Street". Writing a fixed value could leave the setting as it was.
    settings->mapType()->setRawValue(settings->mapType()->rawValue().toString() == QLatin1String("Street")
                                         ? QStringLiteral("Satellite") : QStringLiteral("Street"));
    QCOMPARE(changed.count(), before + 1);
    QVERIFY(correction->isMapCorrectionEnabled());
    settings->mapProvider()->setRawValue(provider);
}

VNT_TEST_APP_MAIN(MapCorrectionTest)
#include "MapCorrectionTest.moc"
