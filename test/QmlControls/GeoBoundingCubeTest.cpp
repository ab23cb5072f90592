// The geographic bounding cube: validity, centre, size and its 2D ring.

#include "VntGeoBoundingCube.h"

#include <QtTest>

#include <memory>

// Builds VntGeoBoundingCube objects from a north-west and a south-east corner and checks what they
// report. The size and ring tests share the cube from twoKmCube(), whose round dimensions give
// expected values that can be worked out by hand. Each test makes its own cube, so the tests may
// run in any order. Qt Test calls validity_data() first and then runs validity() once per row.
class GeoBoundingCubeTest : public QObject
{
    Q_OBJECT

private:
    // About 2 km x 2 km around 47.4 N, 8.5 E, 100 m to 50 m.
    static std::unique_ptr<VntGeoBoundingCube> twoKmCube()
    {
        const QGeoCoordinate centre(47.4, 8.5, 75.0);
        const QGeoCoordinate north = centre.atDistanceAndAzimuth(1000.0, 0.0);
        const QGeoCoordinate west = centre.atDistanceAndAzimuth(1000.0, 270.0);
        const QGeoCoordinate south = centre.atDistanceAndAzimuth(1000.0, 180.0);
        const QGeoCoordinate east = centre.atDistanceAndAzimuth(1000.0, 90.0);
        // Each corner takes its latitude from one side point and its longitude from another, so
        // every edge lies about 1000 m from the centre. The centre's 75 m is dropped here; the
        // corners carry 100 m and 50 m.
        return std::make_unique<VntGeoBoundingCube>(QGeoCoordinate(north.latitude(), west.longitude(), 100.0),
                                                    QGeoCoordinate(south.latitude(), east.longitude(), 50.0));
    }

private slots:
    void resetCubeIsInvalid()
    {
        VntGeoBoundingCube cube;
        QVERIFY(!cube.isValid());
        QVERIFY(!cube.center().isValid());
        QVERIFY(cube.polygon2D().isEmpty());
        QCOMPARE(cube.area(), 0.0);
        QCOMPARE(cube.width(), 0.0);
        QCOMPARE(cube.radius(), 0.0);
        // The horizontal extremes are swapped: the north-west corner lies at the far south and
        // east, the south-east one at the far north and west.
        QCOMPARE(cube.pointNW(), QGeoCoordinate(-90, 180, 1000000));
        QCOMPARE(cube.pointSE(), QGeoCoordinate(90, -180, -1000000));
    }

    void validity_data()
    {
        QTest::addColumn<QGeoCoordinate>("nw");
        QTest::addColumn<QGeoCoordinate>("se");
        QTest::addColumn<bool>("valid");
        // The only valid row; the rows below put a corner on one of the reset values or leave out
        // its altitude or all its numbers.
        QTest::newRow("plain") << QGeoCoordinate(10, 20, 100) << QGeoCoordinate(9, 21, 0) << true;
        QTest::newRow("nw at south limit") << QGeoCoordinate(-90, 20, 100) << QGeoCoordinate(-90, 21, 0) << false;
        QTest::newRow("se at north limit") << QGeoCoordinate(90, 20, 100) << QGeoCoordinate(90, 21, 0) << false;
        QTest::newRow("nw at east limit") << QGeoCoordinate(10, 180, 100) << QGeoCoordinate(9, 179, 0) << false;
        QTest::newRow("se at west limit") << QGeoCoordinate(10, -180, 100) << QGeoCoordinate(9, -180, 0) << false;
        // Two-argument coordinates have NaN as their altitude.
        QTest::newRow("no altitude") << QGeoCoordinate(10, 20) << QGeoCoordinate(9, 21) << false;
        QTest::newRow("nw alt at limit") << QGeoCoordinate(10, 20, 1000000) << QGeoCoordinate(9, 21, 0) << false;
        QTest::newRow("se alt at limit") << QGeoCoordinate(10, 20, 1) << QGeoCoordinate(9, 21, -1000000) << false;
        QTest::newRow("invalid corner") << QGeoCoordinate() << QGeoCoordinate(9, 21, 0) << false;
    }

    void validity()
    {
        QFETCH(QGeoCoordinate, nw);
        QFETCH(QGeoCoordinate, se);
        QFETCH(bool, valid);
        QCOMPARE(VntGeoBoundingCube(nw, se).isValid(), valid);
    }

    void geometry()
    {
        const auto cubePtr = twoKmCube();
        const VntGeoBoundingCube& cube = *cubePtr;
        QVERIFY(cube.isValid());
        QVERIFY(qAbs(cube.width() - 2000.0) < 5.0);
        QVERIFY(qAbs(cube.height() - 2000.0) < 5.0);
        // Square kilometres, while width and height are metres: 2000 m x 2000 m gives 4.0. Sides 5
        // m too long would give about 4.02.
        QVERIFY(qAbs(cube.area() - 4.0) < 0.02);
        QCOMPARE(cube.radius(), cube.pointNW().distanceTo(cube.pointSE()) / 2.0);
        const QGeoCoordinate c = cube.center();
        QVERIFY(c.distanceTo(QGeoCoordinate(47.4, 8.5)) < 5.0);
        // Halfway between the corners: (100 + 50) / 2.
        QCOMPARE(c.altitude(), 75.0);
    }

    void polygonUnclipped()
    {
        const auto cubePtr = twoKmCube();
        const VntGeoBoundingCube& cube = *cubePtr;
        // Zero and negative values do not clip, nor does 5.0, which exceeds both the 2 km side and
        // the 4 square kilometres.
        for (double clip : { 0.0, 5.0, -1.0 }) {
            const QList<QGeoCoordinate> ring = cube.polygon2D(clip);
            QCOMPARE(ring.count(), 5);
            QCOMPARE(ring.first(), ring.last());
            // The ring is flat at the south-east corner's altitude, so its first point has 50 m
            // instead of the corner's own 100 m.
            QCOMPARE(ring[0], QGeoCoordinate(cube.pointNW().latitude(), cube.pointNW().longitude(), 50.0));
            QCOMPARE(ring[2], cube.pointSE());
        }
    }

    void polygonClipped()
    {
        const auto cubePtr = twoKmCube();
        const VntGeoBoundingCube& cube = *cubePtr;
        // A clip of 1.0 leaves a square with sides of 1000 m.
        const QList<QGeoCoordinate> ring = cube.polygon2D(1.0);
        QCOMPARE(ring.count(), 5);
        QCOMPARE(ring.first(), ring.last());
        const double side1 = ring[0].distanceTo(ring[1]);
        const double side2 = ring[1].distanceTo(ring[2]);
        QVERIFY2(qAbs(side1 - 1000.0) < 5.0, qPrintable(QString::number(side1)));
        QVERIFY2(qAbs(side2 - 1000.0) < 5.0, qPrintable(QString::number(side2)));
        // A clipped ring takes the centre's altitude, here 75 m, not the 50 m of the unclipped
        // one.
        QCOMPARE(ring[0].altitude(), cube.center().altitude());
    }

    void centreAcrossAntimeridianAveragesPlainNumbers()
    {
        const VntGeoBoundingCube cube(QGeoCoordinate(10, 170, 10), QGeoCoordinate(0, -170, 0));
        // (170 + -170) / 2 = 0: the longitudes are averaged without wrapping at 180 degrees.
        QCOMPARE(cube.center().longitude(), 0.0);
        QCOMPARE(cube.center().latitude(), 5.0);
    }
};

QTEST_GUILESS_MAIN(GeoBoundingCubeTest)
#include "GeoBoundingCubeTest.moc"
