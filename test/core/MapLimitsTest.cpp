// The map's bounds for coordinates a vehicle may hold: what is drawn where
// it lies, what is put at the map's edge and what is left out, and a
// Mercator y that stays finite at the poles.

#include "VntMapLimits.h"

#include <QGeoCoordinate>
#include <QtTest>

#include <cmath>
#include <limits>

// The two tables feed the functions of the same name without _data, one run per row. Impossible
// latitudes are treated differently by the two functions under test: near -214.7, clampedToMap
// leaves the position out, while mercatorY puts it at the south edge.
class MapLimitsTest : public QObject
{
    Q_OBJECT

private slots:
    void clampedToMap_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("drawable");          // drawn where it lies
        QTest::addColumn<bool>("onMap");             // drawn at all (else left out)
        QTest::addColumn<double>("shownLatitude");   // where it is drawn
        const double edge = VntMapLimits::kMercatorLatitude;
        // For rows left off the map NaN only fills the last column; it is not compared.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("Canberra")          << -35.3633 << 149.1652 << true << true << -35.3633;
        QTest::newRow("0, 0")              << 0.0 << 0.0 << true << true << 0.0;
        QTest::newRow("antimeridian east") << 10.0 << 180.0 << true << true << 10.0;
        QTest::newRow("antimeridian west") << 10.0 << -180.0 << true << true << 10.0;
        QTest::newRow("map's north edge")  << edge << 0.0 << true << true << edge;
        // A pole is a valid position beyond the Mercator edge: its latitude moves to the edge
        // while longitude 149 is kept.
        QTest::newRow("south pole")        << -90.0 << 149.0 << false << true << -edge;
        QTest::newRow("north pole")        << 90.0 << 149.0 << false << true << edge;
        QTest::newRow("89 59 59.99999")    << 89.99999999722 << 0.0 << false << true << edge;
        // 2147483647 scaled by 1e-7 gives 214.7483647, outside the ranges of both latitude and
        // longitude, so the position is dropped, not clamped.
        QTest::newRow("int32 largest")     << 214.7483647 << 214.7483647 << false << false << nan;
        QTest::newRow("int32 smallest")    << -214.7483648 << 0.0 << false << false << nan;
        QTest::newRow("NaN")               << nan << nan << false << false << nan;
        QTest::newRow("NaN longitude")     << 10.0 << nan << false << false << nan;
        QTest::newRow("NaN latitude")      << nan << 149.1652 << false << false << nan;
        QTest::newRow("infinite latitude") << std::numeric_limits<double>::infinity() << 0.0 << false << false << nan;
    }

    void clampedToMap()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, drawable);
        QFETCH(bool, onMap);
        QFETCH(double, shownLatitude);
        // The setters store any number, whereas the constructor taking latitude and longitude
        // drops out-of-range values, which would then not reach the functions under test.
        QGeoCoordinate coordinate;
        coordinate.setLatitude(latitude);
        coordinate.setLongitude(longitude);
        coordinate.setAltitude(40);

        QCOMPARE(VntMapLimits::isDrawable(coordinate), drawable);
        const QGeoCoordinate shown = VntMapLimits::clampedToMap(coordinate);
        // An invalid coordinate is how clampedToMap reports a position to leave out.
        QCOMPARE(shown.isValid(), onMap);
        if (onMap) {
            QCOMPARE(shown.latitude(), shownLatitude);
            QCOMPARE(shown.longitude(), longitude);
            QCOMPARE(shown.altitude(), 40.0);
        }
    }

    void mercatorY_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("y");
        QTest::newRow("equator")     << 0.0 << 0.5;
        QTest::newRow("north edge")  << VntMapLimits::kMercatorLatitude << 0.0;
        QTest::newRow("south edge")  << -VntMapLimits::kMercatorLatitude << 1.0;
        // At a pole the unclamped formula diverges, so the latitude has to be limited first.
        QTest::newRow("north pole")  << 90.0 << 0.0;
        QTest::newRow("south pole")  << -90.0 << 1.0;
        QTest::newRow("beyond")      << -214.7 << 1.0;
        // 0.5 - ln(tan(45 + 47.3769 / 2 degrees)) / (2 * pi) is about 0.5 - 0.1498, or 0.3502.
        QTest::newRow("Zurich")      << 47.3769 << 0.35019;
    }

    void mercatorY()
    {
        QFETCH(double, latitude);
        QFETCH(double, y);
        const double got = VntMapLimits::mercatorY(latitude);
        QVERIFY2(std::isfinite(got) && std::abs(got - y) < 1e-4, qPrintable(QString::number(got, 'g', 12)));
    }

    // NaN has its own test because the table's check demands a finite result. It must pass through
    // and not turn into a map edge.
    void mercatorYOfNaNIsNaN()
    {
        QVERIFY(std::isnan(VntMapLimits::mercatorY(std::numeric_limits<double>::quiet_NaN())));
    }
};

QTEST_GUILESS_MAIN(MapLimitsTest)
#include "MapLimitsTest.moc"
