// Costs of the value grid layout and of the flight-path terrain check:
// saving and loading a 10 x 10 grid, the collision test over 1,000 heights
// and the terrain queries that dragging waypoints sends.

#include "FlightPathSegment.h"
#include "HorizontalFactValueGrid.h"
#include "QmlObjectListModel.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QtTest>

namespace {

// Takes the place of a real terrain query: it drops the request, sends no answer and deletes
// itself once the event loop runs. The counting is done by the factory in draggingWaypoints(), not
// here.
class CountingTerrainQuery : public FlightPathTerrainQuery
{
public:
    void requestData(const QGeoCoordinate&, const QGeoCoordinate&) override { deleteLater(); }
};

// Kept at namespace scope so that the factory lambda can count without capturing anything.
int queriesSent = 0;

} // namespace

// The times are only printed and have no limit, as they depend on the machine. The checks make
// sure that the measured work was the intended one: a full grid, a path without collision, one
// query per leg.
class ValueGridBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VntTestApp::startUserInterface(); }

    void gridSaveAndLoad10x10()
    {
        const QString user = QStringLiteral("BenchGridUser");
        const QString def = QStringLiteral("BenchGridDefault");
        auto grid = std::make_unique<HorizontalFactValueGrid>();
        grid->setUserSettingsGroup(user);
        grid->setDefaultSettingsGroup(def);
        // Loads the layout, so both settings groups have to be named before it.
        grid->componentComplete();
        // Grows from whatever was loaded: a layout of 3 columns and 2 rows, for instance, gets 7
        // columns and 8 rows more. This happens before the timer starts, so it is not part of the
        // save time.
        while (grid->columns()->count() < 10) {
            grid->appendColumn();
        }
        while (grid->rowCount() < 10) {
            grid->appendRow();
        }

        QElapsedTimer timer;
        timer.start();
        grid->setFontSize(FactValueGrid::SmallFontSize); // one whole save
        const qint64 saveMs = timer.elapsed();

        timer.restart();
        // A second grid reads back what the first one stored. Its construction is part of the load
        // time.
        auto loaded = std::make_unique<HorizontalFactValueGrid>();
        loaded->setUserSettingsGroup(user);
        loaded->setDefaultSettingsGroup(def);
        loaded->componentComplete();
        const qint64 loadMs = timer.elapsed();
        QCOMPARE(loaded->rowCount(), 10);
        QCOMPARE(loaded->columns()->count(), 10);

        qInfo("10x10 grid: save %lld ms, load %lld ms", saveMs, loadMs);
    }

    void collisionRule1000Heights()
    {
        FlightPathTerrainQuery::setFactory({});
        const QGeoCoordinate c1(47.0, 8.0);
        // Both ends lie at 100 m and the terrain at 50 m throughout, so no collision can end the
        // test early.
        FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, c1, 100.0, c1.atDistanceAndAzimuth(1000.0, 0.0), 100.0, false, nullptr);
        QVariantList heights;
        for (int i = 0; i < 1000; i++) {
            heights.append(50.0);
        }
        // Written by property name, in place of a terrain answer: 1,000 heights, 1 m apart, for a
        // path of 1,000 m.
        segment.setProperty("amslTerrainHeights", heights);
        segment.setProperty("distanceBetween", 1.0);
        segment.setProperty("finalDistanceBetween", 1.0);

        constexpr int runs = 1000;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; i++) {
            // The altitude alternates between 100 and 101 m, so that one call after the other
            // brings a new value.
            segment.setCoord2AMSLAlt(100.0 + (i % 2)); // each change reruns the collision test
        }
        // Nanoseconds to milliseconds, then per run: 5,000,000 ns in all would be 5 ms, or 0.005
        // ms for each of the 1,000 runs.
        const double msPerRun = double(timer.nsecsElapsed()) / 1e6 / runs;
        qInfo("collision test over 1000 heights: %.4f ms", msPerRun);
        QVERIFY(!segment.terrainCollision());
    }

    void draggingWaypoints()
    {
        queriesSent = 0;
        FlightPathTerrainQuery::setFactory([] {
            queriesSent++;
            return new CountingTerrainQuery;
        });
        QList<FlightPathSegment*> segments;
        QObject owner;
        const QGeoCoordinate start(47.0, 8.0);
        for (int i = 0; i < 20; i++) {
            segments.append(new FlightPathSegment(FlightPathSegment::SegmentTypeGeneric,
                                                  start.atDistanceAndAzimuth(100.0 * i, 90.0), 50.0,
                                                  start.atDistanceAndAzimuth(100.0 * (i + 1), 90.0), 50.0, true, &owner));
        }
        // Queries sent while the legs were created do not count, only those of the drag.
        queriesSent = 0;

        // Every waypoint moves every 20 ms for 2 s, then the drag pauses.
        QElapsedTimer drag;
        drag.start();
        int step = 0;
        while (drag.elapsed() < 2000) {
            step++;
            for (int i = 0; i < segments.count(); i++) {
                // Each step shifts the leg's end 0.1 m further east, so every call brings a new
                // coordinate. The wait after the loop runs the event loop, which timers and
                // deleteLater() depend on.
                segments[i]->setCoordinate2(start.atDistanceAndAzimuth(100.0 * (i + 1) + step * 0.1, 90.0));
            }
            QTest::qWait(20);
        }
        // Leaves time after the last move for queries that were held back during the drag.
        QTest::qWait(400);
        qInfo("dragging 20 legs for 2 s: %d terrain queries", queriesSent);
        // Removed before the comparison, because a failing QCOMPARE returns at once and would
        // leave the counting factory in place.
        FlightPathTerrainQuery::setFactory({});
        // One query for each of the 20 legs, although up to 100 steps moved every one of them.
        QCOMPARE(queriesSent, segments.count());
    }
};

VNT_TEST_APP_MAIN(ValueGridBenchmark)
#include "ValueGridBenchmark.moc"
