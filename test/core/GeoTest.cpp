#include "VntGeo.h"
#include "VntQGeoCoordinate.h"

#include <QGeoCoordinate>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>


class GeoTest : public QObject
{
    Q_OBJECT

private slots:
    void nedSpecialCases()
    {
        double x = 1, y = 1, z = 1;
        const QGeoCoordinate origin(47.3977419, 8.5455938, 488);
        convertGeoToNed(origin, origin, x, y, z);
        QCOMPARE(x, 0.0);
        QCOMPARE(y, 0.0);
        QCOMPARE(z, 0.0);

        convertGeoToNed(QGeoCoordinate(0.001, 0), QGeoCoordinate(0, 0, 10), x, y, z);
        QVERIFY(std::fabs(x - 111.19) < 0.01);
        QCOMPARE(y, 0.0);
        QVERIFY(std::isnan(z));

        QGeoCoordinate back;
        convertNedToGeo(0, 0, 5, QGeoCoordinate(10, 20, 100), back);
        QCOMPARE(back.latitude(), 10.0);
        QCOMPARE(back.longitude(), 20.0);
        QCOMPARE(back.altitude(), 95.0);
    }

    void nedNearlyEqualPointsGiveNoNaN()
    {
        // Pairs a few millimetres apart whose computed cosine rounds to just above 1.
        const double pairs[][4] = {
            { -5.4627480084692337, -57.184181938250987, -5.4627479675644315, -57.184182034913782 },
            { -32.678004240026937, -119.53076820552945, -32.678004287016527, -119.53076818499743 },
            { -4.1001040701679017, 26.703136905915386, -4.1001041136665188, 26.703136831444624 },
            { 79.467127914243093, -28.464784206701125, 79.467127966770761, -28.464784248113311 },
        };
        const double degToRad = 0.017453292519943295;
        bool fixtureHitsFault = false;
        for (const auto& p : pairs) {
            const double lat0 = p[0] * degToRad, lat = p[2] * degToRad, dlon = (p[3] - p[1]) * degToRad;
            fixtureHitsFault |= std::sin(lat0) * std::sin(lat) + std::cos(lat0) * std::cos(lat) * std::cos(dlon) > 1.0;

            const QGeoCoordinate origin(p[0], p[1], 0);
            const QGeoCoordinate point(p[2], p[3], 0);
            double x, y, z;
            convertGeoToNed(point, origin, x, y, z);
            QVERIFY(std::isfinite(x) && std::isfinite(y));
            QVERIFY(std::hypot(x, y) < 0.05);
        }
        QVERIFY2(fixtureHitsFault, "no pair reaches a cosine above 1 on this platform");
    }

    void nedRoundTrip_data()
    {
        QTest::addColumn<double>("lat0");
        QTest::addColumn<double>("lon0");
        QTest::addColumn<double>("north");
        QTest::addColumn<double>("east");

        QTest::newRow("zurich 30 km")   << 47.3977419 << 8.5455938 << 30000.0 << -20000.0;
        QTest::newRow("equator 50 km")  << 0.0 << 0.0 << -50000.0 << 40000.0;
        QTest::newRow("south 10 km")    << -33.86 << 151.2 << 7000.0 << 7000.0;
        QTest::newRow("date line")      << 10.0 << 179.99 << 100.0 << 5000.0;
        QTest::newRow("date line west") << -16.5 << -179.995 << -700.0 << -1200.0;
        QTest::newRow("centimetres")    << 52.0 << 4.0 << 0.01 << -0.02;
    }

    void nedRoundTrip()
    {
        QFETCH(double, lat0);
        QFETCH(double, lon0);
        QFETCH(double, north);
        QFETCH(double, east);

        const QGeoCoordinate origin(lat0, lon0, 100);
        QGeoCoordinate point;
        convertNedToGeo(north, east, -20, origin, point);
        QCOMPARE(point.altitude(), 120.0);
        // On the globe: past the antimeridian the longitude wraps round.
        QVERIFY2(point.isValid(), qPrintable(QString::number(point.longitude(), 'f', 7)));

        double x, y, z;
        convertGeoToNed(point, origin, x, y, z);
        QVERIFY2(std::fabs(x - north) < 1e-6 && std::fabs(y - east) < 1e-6, qPrintable(QString("%1 %2").arg(x).arg(y)));
        QVERIFY(std::fabs(z + 20) < 1e-9);
    }

    void utm()
    {
        // Washington Monument: zone 18 north, about 323480 E, 4306481 N.
        const QGeoCoordinate monument(38.8894838, -77.0352791);
        double easting = 0, northing = 0;
        QCOMPARE(convertGeoToUTM(monument, easting, northing), 18);
        QVERIFY(std::fabs(easting - 323480) < 5 && std::fabs(northing - 4306481) < 5);

        QGeoCoordinate back(0, 0, 42);
        QVERIFY(convertUTMToGeo(easting, northing, 18, false, back));
        QVERIFY(back.distanceTo(monument) < 0.01);
        QCOMPARE(back.altitude(), 42.0);

        // Southern hemisphere round trip.
        const QGeoCoordinate sydney(-33.8568, 151.2153);
        const int zone = convertGeoToUTM(sydney, easting, northing);
        QCOMPARE(zone, 56);
        QVERIFY(convertUTMToGeo(easting, northing, zone, true, back));
        QVERIFY(back.distanceTo(sydney) < 0.01);

        // Polar (UPS) and invalid latitudes give zone 0.
        QCOMPARE(convertGeoToUTM(QGeoCoordinate(89, 0), easting, northing), 0);
        QGeoCoordinate invalid;
        invalid.setLatitude(95);
        invalid.setLongitude(0);
        QCOMPARE(convertGeoToUTM(invalid, easting, northing), 0);

        const QGeoCoordinate untouched(1, 2, 3);
        back = untouched;
        QVERIFY(!convertUTMToGeo(500000, 4000000, 61, false, back));
        QCOMPARE(back, untouched);
    }

    void mgrs()
    {
        const QGeoCoordinate monument(38.8894838, -77.0352791);
        const QString text = convertGeoToMGRS(monument);
        QCOMPARE(text, QStringLiteral("18SUJ 23479 06481"));

        // A published reference for the same spot, a few metres away.
        QGeoCoordinate reference;
        QVERIFY(convertMGRSToGeo("18SUJ2348306479", reference));
        QVERIFY(reference.distanceTo(monument) < 10);

        for (const QGeoCoordinate& point : { QGeoCoordinate(47.3769, 8.5417), QGeoCoordinate(-33.8568, 151.2153),
                                              QGeoCoordinate(0.0001, -0.0001), QGeoCoordinate(64.1, -21.9) }) {
            const QString mgrs = convertGeoToMGRS(point);
            const QStringList groups = mgrs.split(' ');
            QCOMPARE(groups.count(), 3);
            QCOMPARE(groups[1].length(), 5);
            QCOMPARE(groups[2].length(), 5);
            QGeoCoordinate back;
            QVERIFY(convertMGRSToGeo(mgrs, back));
            QVERIFY2(back.distanceTo(point) < 1.5, qPrintable(mgrs));
        }
    }

    // A point without a position (NaN latitude or longitude, as an empty
    // QGeoCoordinate holds) has no grid zone: no zone number, no MGRS text.
    void gridFormsOfPointWithoutPosition_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");

        QTest::newRow("both NaN")      << qQNaN() << qQNaN();
        QTest::newRow("latitude NaN")  << qQNaN() << 8.0;
        QTest::newRow("longitude NaN") << 47.0 << qQNaN();
    }

    void gridFormsOfPointWithoutPosition()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);

        QGeoCoordinate point;
        point.setLatitude(lat);
        point.setLongitude(lon);
        double easting = 0, northing = 0;
        QCOMPARE(convertGeoToUTM(point, easting, northing), 0);
        QCOMPARE(convertGeoToMGRS(point), QString());
    }

    void mgrsParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");

        QTest::newRow("spaced")      << "32UMD 90706 58823" << true;
        QTest::newRow("unspaced")    << "32UMD9070658823" << true;
        QTest::newRow("extra blanks") << "  32UMD   90706\t58823 " << true;
        QTest::newRow("bad letters") << "32UII 90706 58823" << false;
        QTest::newRow("odd digits")  << "32UMD 9070 658823x" << false;
        QTest::newRow("garbage")     << "hello" << false;
        QTest::newRow("empty")       << "" << false;
    }

    void mgrsParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);

        QGeoCoordinate expected;
        QVERIFY(convertMGRSToGeo("32UMD9070658823", expected));
        QVERIFY(std::fabs(expected.latitude() - 52.879) < 0.001 && std::fabs(expected.longitude() - 8.862) < 0.001);

        const QGeoCoordinate before(1, 2, 3);
        QGeoCoordinate coordinate = before;
        QCOMPARE(convertMGRSToGeo(text, coordinate), ok);
        if (ok) {
            QVERIFY(coordinate.distanceTo(expected) < 0.001);
            QCOMPARE(coordinate.altitude(), 3.0);
        } else {
            QCOMPARE(coordinate, before);
        }
    }

    void mgrsSquareCentre()
    {
        // Two digits per axis denote a 1 km square; its centre is 500 m in (a 1 m
        // reference denotes the centre of its own 1 m square, half a metre in).
        QGeoCoordinate coarse, centre, corner;
        QVERIFY(convertMGRSToGeo("32UMD 90 58", coarse));
        QVERIFY(convertMGRSToGeo("32UMD 90500 58500", centre));
        QVERIFY(convertMGRSToGeo("32UMD 90000 58000", corner));
        QVERIFY(coarse.distanceTo(centre) < 1);
        QVERIFY(std::fabs(coarse.distanceTo(corner) - 707) < 2);
    }

    void angleWrap_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<float>("expected");

        const double pi = M_PI;
        QTest::newRow("zero")        << 0.0 << 0.0f;
        QTest::newRow("3pi/2")       << 3 * pi / 2 << float(3 * pi / 2 - 6.2831854820251465);
        QTest::newRow("-3pi/2")      << -3 * pi / 2 << float(-3 * pi / 2 + 6.2831854820251465);
        QTest::newRow("-pi stays")   << -pi << float(-pi);
        QTest::newRow("pi stays")    << pi << float(pi);
        QTest::newRow("7pi")         << 7 * pi << float(7 * pi - 3 * 6.2831854820251465);
        QTest::newRow("100")         << 100.0 << std::fmod(100.0f, 3.1415927f);
        QTest::newRow("-100")        << -100.0 << std::fmod(-100.0f, 3.1415927f);
    }

    void angleWrap()
    {
        QFETCH(double, angle);
        QFETCH(float, expected);
        QCOMPARE(limitAngleToPlusMinusPi(angle), expected);
    }

    void angleWrapNaN()
    {
        QVERIFY(std::isnan(limitAngleToPlusMinusPi(qQNaN())));
        QVERIFY(std::fabs(limitAngleToPlusMinusPi(3 * M_PI / 2) + M_PI / 2) < 1e-6);
    }

    void longitudeWrap_data()
    {
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("expected");

        QTest::newRow("within")             << 179.995 << 179.995;
        QTest::newRow("180 stays")          << 180.0 << 180.0;
        QTest::newRow("-180 stays")         << -180.0 << -180.0;
        QTest::newRow("past 180")           << 180.25 << -179.75;
        QTest::newRow("past -180")          << -180.25 << 179.75;
        QTest::newRow("east across 180")    << -359.99 << 0.01;
        QTest::newRow("west across 180")    << 359.99 << -0.01;
        QTest::newRow("turns and a half")   << 900.0 << 180.0;
        QTest::newRow("two turns and more") << -725.0 << -5.0;
    }

    void longitudeWrap()
    {
        QFETCH(double, longitude);
        QFETCH(double, expected);
        QVERIFY2(std::fabs(wrapLongitude(longitude) - expected) < 1e-9, qPrintable(QString::number(wrapLongitude(longitude), 'f', 9)));
        QVERIFY(std::isnan(wrapLongitude(qQNaN())));
    }

    void fuzzy_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("equal");

        QTest::newRow("nan nan")       << qQNaN() << qQNaN() << true;
        QTest::newRow("nan one")       << qQNaN() << 1.0 << false;
        QTest::newRow("one nan")       << 1.0 << qQNaN() << false;
        QTest::newRow("same")          << 2.5 << 2.5 << true;
        QTest::newRow("zero zero")     << 0.0 << -0.0 << true;
        QTest::newRow("1e-13 apart")   << 1.0 << 1.0 + 1e-13 << true;
        QTest::newRow("1e-11 apart")   << 1.0 << 1.0 + 1e-11 << false;
        QTest::newRow("zero tiny")     << 0.0 << 1e-300 << false;
        QTest::newRow("large")         << 1e20 << 1e20 + 1e7 << true;
        QTest::newRow("opposite sign") << 1.0 << -1.0 << false;
    }

    void fuzzy()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, equal);
        QCOMPARE(fuzzyCompare(a, b), equal);
    }

    void qGeoCoordinateObject()
    {
        VntQGeoCoordinate vertex(QGeoCoordinate(1, 2));
        QCOMPARE(QQmlEngine::objectOwnership(&vertex), QQmlEngine::CppOwnership);
        QVERIFY(!vertex.dirty());

        QSignalSpy coordinateSpy(&vertex, &VntQGeoCoordinate::coordinateChanged);
        QSignalSpy dirtySpy(&vertex, &VntQGeoCoordinate::dirtyChanged);
        vertex.setCoordinate(QGeoCoordinate(3, 4));
        vertex.setCoordinate(QGeoCoordinate(3, 4));
        QCOMPARE(coordinateSpy.count(), 2);
        QCOMPARE(dirtySpy.count(), 1);
        QVERIFY(vertex.dirty());
        QCOMPARE(vertex.coordinate(), QGeoCoordinate(3, 4));

        vertex.setDirty(false);
        vertex.setDirty(false);
        QCOMPARE(dirtySpy.count(), 2);
        QCOMPARE(dirtySpy.last().at(0).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(GeoTest)
#include "GeoTest.moc"
