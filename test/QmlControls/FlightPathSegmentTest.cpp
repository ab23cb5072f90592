// The flight-path leg: its collision rule over a fake terrain query, the
// takeoff and landing clearances and the delay of terrain queries.

#include "FlightPathSegment.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A terrain query that answers only when the test tells it to.
class FakeTerrainQuery : public FlightPathTerrainQuery
{
public:
    // Only records the endpoints. Nothing is answered here, so a test can look at the segment
    // while its query is still open.
    void requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) override
    {
        from = fromCoord;
        to = toCoord;
    }

    // Plays the terrain service's reply. The signal reaches the segment before this returns, so a
    // test can check the result on its next line; the query itself goes later, when the event loop
    // handles the deferred delete.
    void answer(bool success, const PathHeightInfo_t& info)
    {
        emit terrainDataReceived(success, info);
        deleteLater();
    }

    QGeoCoordinate from;
    QGeoCoordinate to;
};

// One entry for each query made since init(), in order. An answered query deletes itself, but its
// entry stays as a null pointer, so count() tells how many were sent, not how many are alive.
QList<QPointer<FakeTerrainQuery>> sentQueries;

// The heights stand "between" metres apart, except the last, which follows its neighbour by
// "finalBetween". Five heights with 5 and 85 lie at x = 0, 5, 10, 15 and 100.
FlightPathTerrainQuery::PathHeightInfo_t heightInfo(double between, double finalBetween, const QList<double>& heights)
{
    FlightPathTerrainQuery::PathHeightInfo_t info;
    info.distanceBetween = between;
    info.finalDistanceBetween = finalBetween;
    info.heights = heights;
    return info;
}

} // namespace

class FlightPathSegmentTest : public QObject
{
    Q_OBJECT

private:
    // A leg from (47, 8) going north, 100 m long when length is 100.
    static FlightPathSegment* makeSegment(FlightPathSegment::SegmentType type, double length, double alt1, double alt2, QObject* parent)
    {
        // The parent owns the segment. With the default query mode the constructor already asks
        // for terrain, so the factory from init() has to be in place first.
        const QGeoCoordinate c1(47.0, 8.0);
        return new FlightPathSegment(type, c1, alt1, c1.atDistanceAndAzimuth(length, 0.0), alt2, true, parent);
    }

private slots:
    void init()
    {
        // Qt Test runs init() before every test function and every data row, so each one counts
        // its queries from zero.
        sentQueries.clear();
        FlightPathTerrainQuery::setFactory([] {
            auto* query = new FakeTerrainQuery;
            sentQueries.append(query);
            return query;
        });
    }

    void cleanup()
    {
        FlightPathTerrainQuery::setFactory({});
        // The segments died with the test's local owner. Queries that are already deleted read as
        // null here, which delete accepts; those unanswered or still waiting for their deferred
        // delete are freed now.
        for (const auto& query : sentQueries) {
            delete query.data();
        }
    }

    void collision_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("alt1");
        QTest::addColumn<double>("alt2");
        QTest::addColumn<double>("between");
        QTest::addColumn<double>("finalBetween");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<bool>("collision");

        const int takeoff = FlightPathSegment::SegmentTypeTakeoff;
        const int generic = FlightPathSegment::SegmentTypeGeneric;
        const int land = FlightPathSegment::SegmentTypeLand;
        const QList<double> highStart { 200, 200, 5, 5, 5 };
        // The 200 m heights stand at x = 0 and 5, inside the skipped stretch; the rest, at 5 m,
        // are below the 50 m line. The generic leg gets the same data and must collide.
        QTest::newRow("takeoff skips its first 10 m") << takeoff << 100.0 << 50.0 << 50.0 << 5.0 << 85.0 << highStart << false;
        QTest::newRow("generic tests its start") << generic << 100.0 << 50.0 << 50.0 << 5.0 << 85.0 << highStart << true;
        // Heights at x = 0, 46, 92, 97: the high ones lie within the last 10 m.
        const QList<double> highEnd { 5, 5, 200, 200 };
        QTest::newRow("landing skips its last 10 m") << land << 100.0 << 50.0 << 50.0 << 46.0 << 5.0 << highEnd << false;
        QTest::newRow("generic tests its end") << generic << 100.0 << 50.0 << 50.0 << 46.0 << 5.0 << highEnd << true;
        // Just past the skipped stretches: x = 0, 15, 100 and x = 0, 85, 100.
        QTest::newRow("takeoff hit at 15 m") << takeoff << 100.0 << 50.0 << 50.0 << 15.0 << 85.0 << QList<double> { 5, 200, 5 } << true;
        QTest::newRow("landing hit at 85 m") << land << 100.0 << 50.0 << 50.0 << 85.0 << 15.0 << QList<double> { 5, 200, 5 } << true;
        // Heights at x = 0, 50, 70 on a line climbing 1 m per metre from 0.
        QTest::newRow("final spacing: 69 at 70 clears") << generic << 100.0 << 0.0 << 100.0 << 50.0 << 20.0 << QList<double> { 0, 49, 69 } << false;
        // The last height is at 50 + 20 = 70 m, where the line is 70 m high, so 71 hits and 69
        // clears. Placed by the regular spacing it would be at 100 m, under a 100 m line, and 71
        // would wrongly clear.
        QTest::newRow("final spacing: 71 at 70 hits") << generic << 100.0 << 0.0 << 100.0 << 50.0 << 20.0 << QList<double> { 0, 49, 71 } << true;
        // Terrain has to rise above the line to collide; 50 against 50 does not count.
        QTest::newRow("exactly on the line") << generic << 100.0 << 50.0 << 50.0 << 50.0 << 50.0 << QList<double> { 50, 50, 50 } << false;
        QTest::newRow("no heights") << generic << 100.0 << 0.0 << 0.0 << 0.0 << 0.0 << QList<double> {} << false;
        // Ends at one point: the lower altitude is the line, no matter the order.
        QTest::newRow("zero length above lower end") << generic << 0.0 << 80.0 << 30.0 << 0.0 << 0.0 << QList<double> { 31 } << true;
        // The lower end, 30 m, is the line: 29 is below it and 30 only touches it.
        QTest::newRow("zero length below lower end") << generic << 0.0 << 30.0 << 80.0 << 0.0 << 0.0 << QList<double> { 29, 30 } << false;
    }

    void collision()
    {
        QFETCH(int, type);
        QFETCH(double, length);
        QFETCH(double, alt1);
        QFETCH(double, alt2);
        QFETCH(double, between);
        QFETCH(double, finalBetween);
        QFETCH(QList<double>, heights);
        QFETCH(bool, collision);

        QObject owner;
        FlightPathSegment* segment = makeSegment(static_cast<FlightPathSegment::SegmentType>(type), length, alt1, alt2, &owner);
        // The constructor has sent exactly one query, and it is still open, so the spy below is
        // connected in time for the answer.
        QCOMPARE(sentQueries.count(), 1);
        QSignalSpy success(segment, &FlightPathSegment::terrainDataRecievedSuccess);
        sentQueries.last()->answer(true, heightInfo(between, finalBetween, heights));
        QCOMPARE(success.count(), 1);
        QCOMPARE(segment->amslTerrainHeights().count(), heights.count());
        QCOMPARE(segment->terrainCollision(), collision);
    }

    void altitudeChangeRerunsCollisionWithoutQuery()
    {
        QObject owner;
        FlightPathSegment* segment = makeSegment(FlightPathSegment::SegmentTypeGeneric, 100.0, 50.0, 50.0, &owner);
        // The middle height of 40 m is under the level 50 m line.
        sentQueries.last()->answer(true, heightInfo(50.0, 50.0, { 10, 40, 10 }));
        QVERIFY(!segment->terrainCollision());
        QSignalSpy collisionSpy(segment, &FlightPathSegment::terrainCollisionChanged);
        // (50 + 20) / 2 = 35, which is below the 40 m terrain already held.
        segment->setCoord2AMSLAlt(20.0); // line at 35 m in the middle
        QCOMPARE(collisionSpy.count(), 1);
        QVERIFY(segment->terrainCollision());
        // Setting the same altitude again must not signal a second time.
        segment->setCoord2AMSLAlt(20.0);
        QCOMPARE(collisionSpy.count(), 1);
        QCOMPARE(sentQueries.count(), 1);
    }

    void failedAnswerClearsHeights()
    {
        QObject owner;
        FlightPathSegment* segment = makeSegment(FlightPathSegment::SegmentTypeGeneric, 100.0, 50.0, 50.0, &owner);
        sentQueries.last()->answer(true, heightInfo(50.0, 50.0, { 10, 90, 10 }));
        QVERIFY(segment->terrainCollision());
        segment->setCoordinate2(QGeoCoordinate(47.001, 8.0));
        // The new query leaves only after the delay, so the event loop has to run. The old heights
        // are dropped as it leaves, before any answer to it.
        QTRY_COMPARE_WITH_TIMEOUT(sentQueries.count(), 2, 2000);
        QVERIFY(segment->amslTerrainHeights().isEmpty());
        QCOMPARE(segment->distanceBetween(), 0.0);
        sentQueries.last()->answer(false, {});
        QVERIFY(!segment->terrainCollision());
    }

    void changesAreDebounced()
    {
        QObject owner;
        FlightPathSegment* segment = makeSegment(FlightPathSegment::SegmentTypeGeneric, 100.0, 50.0, 50.0, &owner);
        QCOMPARE(sentQueries.count(), 1); // the first query leaves at once
        QElapsedTimer sinceLastChange;
        // Each change comes 100 ms after the one before and starts the delay anew, so no second
        // query may leave inside the loop.
        for (int i = 1; i <= 3; i++) {
            segment->setCoordinate1(QGeoCoordinate(47.0 - i * 0.0001, 8.0));
            sinceLastChange.start();
            QTest::qWait(100);
            QCOMPARE(sentQueries.count(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(sentQueries.count(), 2, 2000);
        // Measured from the last change: a delay counted from the first one would end too early
        // and fail here.
        QVERIFY(sinceLastChange.elapsed() >= FlightPathSegment::TerrainQueryDelayMSecs);
        // The single query carries the latest position, 47.0 - 0.0003, not one of the steps
        // between.
        QCOMPARE(sentQueries.last()->from, QGeoCoordinate(47.0 - 3 * 0.0001, 8.0));
    }

    void replacedQueryIsIgnored()
    {
        QObject owner;
        FlightPathSegment* segment = makeSegment(FlightPathSegment::SegmentTypeGeneric, 100.0, 50.0, 50.0, &owner);
        QPointer<FakeTerrainQuery> first = sentQueries.last();
        segment->setCoordinate2(QGeoCoordinate(47.002, 8.0));
        QTRY_COMPARE_WITH_TIMEOUT(sentQueries.count(), 2, 2000);
        QSignalSpy heightsSpy(segment, &FlightPathSegment::amslTerrainHeightsChanged);
        // Heights of 500 m would collide with the 50 m line at once if this late answer were
        // taken.
        first->answer(true, heightInfo(50.0, 50.0, { 500, 500, 500 }));
        QCOMPARE(heightsSpy.count(), 0);
        QVERIFY(!segment->terrainCollision());
    }

    // A holder of many legs asks their first queries itself; a coordinate
    // change before that sends one after the delay, and the ask then sends none.
    void firstQueryWhenAsked_data()
    {
        QTest::addColumn<bool>("movedFirst");
        QTest::newRow("asked")                   << false;
        QTest::newRow("moved before being asked") << true;
    }

    void firstQueryWhenAsked()
    {
        QFETCH(bool, movedFirst);
        QObject owner;
        const QGeoCoordinate c1(47.0, 8.0);
        auto* segment = new FlightPathSegment(FlightPathSegment::SegmentTypeGeneric, c1, 50.0, c1.atDistanceAndAzimuth(100.0, 0.0),
                                              50.0, true, &owner, FlightPathSegment::FirstTerrainQuery::WhenAsked);
        QVERIFY(!segment->terrainQuerySent());
        // Waiting past the delay shows that the constructor has not merely postponed the query.
        QTest::qWait(FlightPathSegment::TerrainQueryDelayMSecs + 50);
        QCOMPARE(sentQueries.count(), 0);
        if (movedFirst) {
            segment->setCoordinate2(c1.atDistanceAndAzimuth(120.0, 0.0));
            QTRY_COMPARE_WITH_TIMEOUT(sentQueries.count(), 1, 2000);
        }
        // Both rows end at one query: asking sends it in the first row and adds nothing in the
        // second, where the move has already sent it.
        segment->sendFirstTerrainQuery();
        QVERIFY(segment->terrainQuerySent());
        QCOMPARE(sentQueries.count(), 1);
        segment->sendFirstTerrainQuery();
        QCOMPARE(sentQueries.count(), 1);
    }

    // The observer hears every change a terrain profile draws: a query
    // leaving (heights cleared), its answer, a collision and a new length.
    void profileObserverHearsProfileChanges()
    {
        QObject owner;
        FlightPathSegment* segment = makeSegment(FlightPathSegment::SegmentTypeGeneric, 100.0, 50.0, 50.0, &owner);
        int heard = 0;
        // The counter is set back to zero before each step, so every check hears that step alone.
        segment->setProfileObserver([&heard]() { heard++; });
        QSignalSpy profile(segment, &FlightPathSegment::profileChanged);
        sentQueries.last()->answer(true, heightInfo(50.0, 50.0, { 10, 40, 10 }));
        QVERIFY(heard > 0);
        heard = 0;
        segment->setCoord2AMSLAlt(20.0);   // collision
        QVERIFY(segment->terrainCollision());
        QVERIFY(heard > 0);
        heard = 0;
        // (55 + 20) / 2 = 37.5, still under the 40 m terrain.
        segment->setCoord1AMSLAlt(55.0);   // line at 37.5 m in the middle: still a collision, nothing drawn differs
        QCOMPARE(heard, 0);
        segment->setCoordinate2(QGeoCoordinate(47.002, 8.0));   // new length
        QVERIFY(heard > 0);
        heard = 0;
        QTRY_COMPARE_WITH_TIMEOUT(sentQueries.count(), 2, 2000);   // heights cleared
        QVERIFY(heard > 0);
        heard = 0;
        // The heights are already empty by now, yet a failed answer must still be reported.
        sentQueries.last()->answer(false, {});
        QVERIFY(heard > 0);
        QVERIFY(profile.count() > 0);
    }

    void invalidCoordinatesSendNothing()
    {
        QObject owner;
        // A default-constructed coordinate is invalid, so the leg has no length and nothing to ask
        // about.
        auto* segment = new FlightPathSegment(FlightPathSegment::SegmentTypeGeneric, QGeoCoordinate(), 10.0,
                                              QGeoCoordinate(47, 8), 10.0, true, &owner);
        QCOMPARE(segment->totalDistance(), 0.0);
        QCOMPARE(sentQueries.count(), 0);
    }
};

// Runs without a window or display, but with the event loop that the query delay and the deferred
// deletes need.
QTEST_GUILESS_MAIN(FlightPathSegmentTest)
#include "FlightPathSegmentTest.moc"
