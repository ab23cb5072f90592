/*
 * Checks how terrain height requests are batched, sampled, answered and dropped, from lists of
 * coordinates to polylines and the queries that flight path, plan item and transect code get
 * through factories. The test replaces both data sources: one callback records which tiles are
 * wanted, the other derives a height from the latitude. A test therefore decides when a fetch
 * ends, by calling tileFetched, and when a batch leaves, by expiring the timer. The managers
 * outlive each test, so init resets the sources and cleanup drains what is left.
 */
#include "TerrainTestTiles.h"

#include "TerrainFlightPathQuery.h"
#include "TerrainPlanItemQuery.h"
#include "TerrainTransectQuery.h"
#include "TerrainQuery.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

using TerrainTestTiles::tileBytes;

// n coordinates whose local heights are first, first + 1, ...: latitude k / 1000
// answers k m. Each test has its own longitude, so no tile of one test serves
// another.
QList<QGeoCoordinate> numbered(int first, int n, double longitude)
{
    QList<QGeoCoordinate> list;
    for (int i = 0; i < n; i++) {
        // Request number 31 becomes latitude 0.031, which the local height source multiplies by
        // 1000 and rounds back to 31.
        list.append(QGeoCoordinate((first + i) / 1000.0, longitude));
    }
    return list;
}

// The heights expected for numbered(first, n): numbered(31, 30) must be answered with 31 to 60. As
// each coordinate has its own height, an answer cut from the wrong place in a batch shows up.
QList<double> range(int first, int n)
{
    QList<double> list;
    for (int i = 0; i < n; i++) {
        list.append(first + i);
    }
    return list;
}

// Every answer of one query.
struct Answers {
    // Both lists grow by one entry per answer, so entry i of each belongs to answer i. A failed
    // answer adds false and an empty list, which differs from no answer at all.
    QList<bool>          success;
    QList<QList<double>> heights;

    void listen(TerrainAtCoordinateQuery* query, QObject* context)
    {
        // The lambda keeps the address of this struct, so an Answers object must stay in place for
        // as long as its query can still answer.
        QObject::connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, context,
                         [this](bool ok, QList<double> values) { success.append(ok); heights.append(values); });
    }
};

} // namespace

// The callers' queries on the process-wide managers: coordinate batches on a
// hand-driven batch timer, lines and polylines, with the local heights and the
// tile fetches replaced by the test.
class TerrainQueriesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queryInterface();
    void batchesHoldWholeRequestsUpToFiftyCoordinates();
    void largeRequestMakesABatchOfItsOwn();
    void deletedQueriesGetNothing();
    void failedBatchStillSendsTheQueriesBehindIt();
    void emptyCoordinateListIsNeverAnswered();
    void pathQueryCarriesItsSpacing();
    void polylineSegmentsAndProgress();
    void polylineRequestStartsOver();
    void stoppedPolylineStaysSilent();
    void flightPathSegmentsAskTheTerrainService();
    void planItemsAskTheTerrainService();
    void transectPatternsAskTheTerrainService();

private:
    // Answers the fetch under way; from then on local heights answer.
    void answerFetch();

    QList<QPair<int, int>> _fetches;   // tiles asked for, in order
    // The comparison is strict: -90 switches local heights off everywhere, 90 gives them
    // everywhere but at the pole, and a value between splits the test area in two.
    double              _localBelowLatitude = 0;    // local heights answer south of this
};

void TerrainQueriesTest::initTestCase()
{
    // With the timer held, a batch leaves only when a test calls expireBatchTimer, so what is
    // queued at that moment does not depend on timing.
    terrainAtCoordinateBatchManager()->holdBatchTimer(true);
    // Only notes the tile. The fetch stays under way until a test reports its result through
    // tileFetched.
    terrainTileManager()->setTileSource([this](int x, int y) { _fetches.append({x, y}); });
    // Rounding absorbs floating point error and the slight latitude drift of points moved east.
    // The height is written in either case; the returned bool tells whether there is one.
    terrainTileManager()->setLocalHeightSource([this](const QGeoCoordinate& coordinate, double* height) {
        *height = std::round(coordinate.latitude() * 1000);
        return coordinate.latitude() < _localBelowLatitude;
    });
}

void TerrainQueriesTest::init()
{
    _fetches.clear();
    // Each test starts with a source that has not failed: a failure an
    // earlier test made would keep the source resting.
    terrainTileManager()->fetchBackoff().succeeded();
    // Starts without local heights, so a request has to wait for a tile unless the test raises the
    // limit.
    _localBelowLatitude = -90;
}

void TerrainQueriesTest::cleanup()
{
    // Nothing may be left waiting for the next test.
    if (terrainTileManager()->isDownloading()) {
        // This has to come before the loop below: while a batch is under way, an expiry merely
        // starts the timer again, and the loop would not end. It also turns local heights on, so
        // batches still queued can be answered without another fetch.
        answerFetch();
    }
    while (terrainAtCoordinateBatchManager()->batchTimerRunning()) {
        terrainAtCoordinateBatchManager()->expireBatchTimer();
    }
    // Queries that delete themselves use a deferred delete, which normally waits for the event
    // loop. Delivering it here keeps them from living on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TerrainQueriesTest::answerFetch()
{
    // A failing QVERIFY leaves only this helper, not the test that called it; the test goes on to
    // its own checks.
    QVERIFY(!_fetches.isEmpty());
    // Must be set before tileFetched, which answers the waiting requests before it returns. Their
    // heights then come from the local source, so tests can expect exact numbers.
    _localBelowLatitude = 90;
    const QPair<int, int> tile = _fetches.last();
    terrainTileManager()->tileFetched(tile.first, tile.second, tileBytes(tile.first, tile.second, -1), QNetworkReply::NoError);
}

void TerrainQueriesTest::queryInterface()
{
    TerrainOfflineAirMapQuery query;
    QSignalSpy carpet(&query, &TerrainQueryInterface::carpetHeightsReceived);
    // Has to be registered before the call that logs the warning. The test also fails if the
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "Carpet queries are currently not supported from offline air map data");
    query.requestCarpetHeights(QGeoCoordinate(1, 1), QGeoCoordinate(2, 2), false);
    QCOMPARE(carpet.count(), 0);

    QSignalSpy coordinates(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    query.requestCoordinateHeights({});
    QCOMPARE(coordinates.count(), 0);

    // Known heights are answered before the request returns.
    _localBelowLatitude = 90;
    QSignalSpy path(&query, &TerrainQueryInterface::pathHeightsReceived);
    query.requestPathHeights(QGeoCoordinate(0.001, 1), QGeoCoordinate(0.001, 1).atDistanceAndAzimuth(61, 90));
    QCOMPARE(path.count(), 1);
    // The line runs east, so its latitude stays close to 0.001 and each of the four points rounds
    // to 1. The outer parentheses are needed because the macro would otherwise split the braces at
    // their commas.
    QCOMPARE(path.at(0).at(3).value<QList<double>>(), (QList<double>{1, 1, 1, 1}));
    QVERIFY(_fetches.isEmpty());
}

void TerrainQueriesTest::batchesHoldWholeRequestsUpToFiftyCoordinates()
{
    TerrainAtCoordinateBatchManager* batches = terrainAtCoordinateBatchManager();
    TerrainAtCoordinateQuery a(false), b(false), c(false), d(false);
    Answers aAnswers, bAnswers, cAnswers, dAnswers;
    aAnswers.listen(&a, this);
    bAnswers.listen(&b, this);
    cAnswers.listen(&c, this);
    dAnswers.listen(&d, this);

    // Requests are never split. With 30 coordinates from A the batch is still under the limit of
    // fifty, so B joins whole and makes it 60; C then has to wait for the next batch.
    a.requestData(numbered(1, 30, 2));
    b.requestData(numbered(31, 30, 2));
    c.requestData(numbered(61, 30, 2));
    QVERIFY(batches->batchTimerRunning());
    QCOMPARE(batches->queuedRequestCount(), 3);

    // The first batch: A and B (60 coordinates); it waits for a tile.
    batches->expireBatchTimer();
    QVERIFY(batches->isDownloading());
    QCOMPARE(batches->queuedRequestCount(), 1);
    QCOMPARE(_fetches.count(), 1);
    // C is queued but no timer runs: it is the end of the batch under way that starts it again, as
    // checked after answerFetch.
    QVERIFY(!batches->batchTimerRunning());

    // A request while a batch is under way starts the timer; its expiry only
    // starts it again.
    d.requestData(numbered(91, 10, 2));
    QVERIFY(batches->batchTimerRunning());
    batches->expireBatchTimer();
    QVERIFY(batches->batchTimerRunning());
    // The expiry during the download took nothing from the queue: C and D are both still there.
    QCOMPARE(batches->queuedRequestCount(), 2);

    answerFetch();
    // One batch of 60 heights is handed out by request size: the first 30 to A, the next 30 to B.
    QCOMPARE(aAnswers.heights, (QList<QList<double>>{range(1, 30)}));
    QCOMPARE(bAnswers.heights, (QList<QList<double>>{range(31, 30)}));
    QVERIFY(cAnswers.heights.isEmpty());
    QVERIFY(batches->batchTimerRunning());

    // C and D (40 coordinates) go together.
    batches->expireBatchTimer();
    // answerFetch left local heights on, so this batch needs no tile and is answered inside
    // expireBatchTimer.
    QCOMPARE(cAnswers.success, QList<bool>{true});
    QCOMPARE(cAnswers.heights, (QList<QList<double>>{range(61, 30)}));
    QCOMPARE(dAnswers.heights, (QList<QList<double>>{range(91, 10)}));
    QCOMPARE(batches->queuedRequestCount(), 0);
    QVERIFY(!batches->batchTimerRunning());
}

void TerrainQueriesTest::largeRequestMakesABatchOfItsOwn()
{
    TerrainAtCoordinateBatchManager* batches = terrainAtCoordinateBatchManager();
    _localBelowLatitude = 90;
    TerrainAtCoordinateQuery a(false), b(false);
    Answers aAnswers, bAnswers;
    aAnswers.listen(&a, this);
    bAnswers.listen(&b, this);
    // 80 coordinates exceed the limit on their own. The request still goes out whole, and B stays
    // behind although it has only five.
    a.requestData(numbered(1, 80, 3));
    b.requestData(numbered(81, 5, 3));

    batches->expireBatchTimer();
    QCOMPARE(aAnswers.heights, (QList<QList<double>>{range(1, 80)}));
    QVERIFY(bAnswers.heights.isEmpty());
    // A batch answered at once must start the timer again too, or B would stay in the queue for
    // good.
    QVERIFY(batches->batchTimerRunning());
    batches->expireBatchTimer();
    QCOMPARE(bAnswers.heights, (QList<QList<double>>{range(81, 5)}));
}

void TerrainQueriesTest::deletedQueriesGetNothing()
{
    TerrainAtCoordinateBatchManager* batches = terrainAtCoordinateBatchManager();
    // The queries are on the heap because two of them, a and c, delete themselves after answering,
    // while the test deletes the other two by hand.
    auto* a = new TerrainAtCoordinateQuery(true);
    auto* b = new TerrainAtCoordinateQuery(false);
    auto* c = new TerrainAtCoordinateQuery(true);
    auto* queuedOnly = new TerrainAtCoordinateQuery(false);
    QPointer<TerrainAtCoordinateQuery> aGuard(a), cGuard(c);
    Answers aAnswers, bAnswers, cAnswers, queuedAnswers;
    aAnswers.listen(a, this);
    bAnswers.listen(b, this);
    cAnswers.listen(c, this);
    queuedAnswers.listen(queuedOnly, this);

    a->requestData(numbered(1, 10, 4));
    b->requestData(numbered(11, 5, 4));
    c->requestData(numbered(16, 7, 4));
    batches->expireBatchTimer();
    QVERIFY(batches->isDownloading());

    // B goes while its batch is under way, the other one while still queued.
    queuedOnly->requestData(numbered(100, 3, 4));
    QCOMPARE(batches->queuedRequestCount(), 1);
    delete b;
    delete queuedOnly;
    // Deleting a query takes its queued request out as well, so no batch will later be made for
    // it.
    QCOMPARE(batches->queuedRequestCount(), 0);

    answerFetch();
    QCOMPARE(aAnswers.heights, (QList<QList<double>>{range(1, 10)}));
    // B is gone, but its five heights, 11 to 15, still count in the batch. C must start at 16;
    // skipping the deleted query without skipping its heights would give C 11 to 17.
    QCOMPARE(cAnswers.heights, (QList<QList<double>>{range(16, 7)}));
    QVERIFY(bAnswers.heights.isEmpty());
    QVERIFY(queuedAnswers.heights.isEmpty());

    // The answered queries with autoDelete go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(aGuard.isNull());
    QVERIFY(cGuard.isNull());
}

void TerrainQueriesTest::failedBatchStillSendsTheQueriesBehindIt()
{
    TerrainAtCoordinateBatchManager* batches = terrainAtCoordinateBatchManager();
    TerrainAtCoordinateQuery a(false), b(false);
    Answers aAnswers, bAnswers;
    aAnswers.listen(&a, this);
    bAnswers.listen(&b, this);
    // A alone passes the limit with 60 coordinates, so B is left in the queue when A's batch
    // fails.
    a.requestData(numbered(1, 60, 5));
    b.requestData(numbered(61, 5, 5));
    batches->expireBatchTimer();
    QCOMPARE(batches->queuedRequestCount(), 1);
    QVERIFY(!batches->batchTimerRunning());

    const QPair<int, int> tile = _fetches.last();
    terrainTileManager()->tileFetched(tile.first, tile.second, QByteArray(), QNetworkReply::HostNotFoundError);
    QCOMPARE(aAnswers.success, QList<bool>{false});
    // Exactly one answer that holds no heights: the failure is reported to the query rather than
    // dropped.
    QCOMPARE(aAnswers.heights, QList<QList<double>>{QList<double>()});
    QVERIFY(!batches->isDownloading());

    // B is sent after all.
    QVERIFY(batches->batchTimerRunning());
    // The source has just failed and may be resting, so B gets its height data locally instead of
    // from another fetch.
    _localBelowLatitude = 90;
    batches->expireBatchTimer();
    QCOMPARE(bAnswers.success, QList<bool>{true});
    QCOMPARE(bAnswers.heights, (QList<QList<double>>{range(61, 5)}));
}

// An empty list is neither queued nor does it start the timer, so the caller hears nothing.
// TerrainPlanItemQuery differs here: it reports a failure at once.
void TerrainQueriesTest::emptyCoordinateListIsNeverAnswered()
{
    TerrainAtCoordinateQuery query(false);
    Answers answers;
    answers.listen(&query, this);
    query.requestData({});
    QVERIFY(!terrainAtCoordinateBatchManager()->batchTimerRunning());
    QCOMPARE(terrainAtCoordinateBatchManager()->queuedRequestCount(), 0);
    QVERIFY(answers.success.isEmpty());
}

void TerrainQueriesTest::pathQueryCarriesItsSpacing()
{
    const QGeoCoordinate from(0.002, 6);
    const QGeoCoordinate to = from.atDistanceAndAzimuth(45, 90);

    // A failed line keeps its distances.
    QPointer<TerrainPathQuery> failing = new TerrainPathQuery(true);
    QSignalSpy failed(failing.data(), &TerrainPathQuery::terrainDataReceived);
    failing->requestData(from, to);
    QCOMPARE(failed.count(), 0);
    const QPair<int, int> tile = _fetches.last();
    terrainTileManager()->tileFetched(tile.first, tile.second, QByteArray(), QNetworkReply::HostNotFoundError);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toBool(), false);
    auto info = failed.at(0).at(1).value<TerrainPathQuery::PathHeightInfo_t>();
    QVERIFY(info.heights.isEmpty());
    // 45 m is sampled in two equal steps of 22.5 m, so the last step is as long as the others. The
    // tolerance allows for rounding in the distance calculation.
    QVERIFY(qAbs(info.distanceBetween - 22.5) < 0.01);
    QVERIFY(qAbs(info.finalDistanceBetween - 22.5) < 0.01);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(failing.isNull());

    _localBelowLatitude = 90;
    TerrainPathQuery query(false);
    QSignalSpy answered(&query, &TerrainPathQuery::terrainDataReceived);
    query.requestData(from, to);
    QCOMPARE(answered.count(), 1);
    info = answered.at(0).at(1).value<TerrainPathQuery::PathHeightInfo_t>();
    // Two steps need three points, all at latitude 0.002 and so all 2 m high.
    QCOMPARE(info.heights, (QList<double>{2, 2, 2}));
}

void TerrainQueriesTest::polylineSegmentsAndProgress()
{
    _localBelowLatitude = 90;
    const QGeoCoordinate start(0.005, 7);
    // The points lie 0, 45, 90 and 200 m east of the start, which makes segments of 45, 45 and 110
    // m.
    const QList<QGeoCoordinate> four {start, start.atDistanceAndAzimuth(45, 90), start.atDistanceAndAzimuth(90, 90),
                                      start.atDistanceAndAzimuth(200, 90)};

    TerrainPolyPathQuery two(false);
    QSignalSpy twoDone(&two, &TerrainPolyPathQuery::terrainDataReceived);
    QSignalSpy twoProgress(&two, &TerrainPolyPathQuery::terrainPathDataUpdate);
    two.requestData(four.mid(0, 2));
    QCOMPARE(twoDone.count(), 1);
    // A single segment is also the last one, so only the final signal comes, and it comes before
    // requestData returns.
    QCOMPARE(twoProgress.count(), 0);
    QCOMPARE(twoDone.at(0).at(1).value<QList<TerrainPathQuery::PathHeightInfo_t>>().count(), 1);

    TerrainPolyPathQuery poly(false);
    QSignalSpy done(&poly, &TerrainPolyPathQuery::terrainDataReceived);
    QSignalSpy progress(&poly, &TerrainPolyPathQuery::terrainPathDataUpdate);
    poly.requestData(four);
    // wait() needs a signal sent after it is called. That holds here because only the first
    // segment is answered inside requestData; the later ones follow from the event loop.
    QVERIFY(done.wait(kVntWaitMs));
    // Progress carries the number of segments finished so far, 1 and then 2. The third is
    // announced by the final signal instead.
    QCOMPARE(progress.count(), 2);
    QCOMPARE(progress.at(0).at(0).toInt(), 1);
    QCOMPARE(progress.at(1).at(0).toInt(), 2);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), true);
    const auto infos = done.at(0).at(1).value<QList<TerrainPathQuery::PathHeightInfo_t>>();
    QCOMPARE(infos.count(), 3);
    QCOMPARE(infos[0].heights.count(), 3);   // 45 m
    // 110 m takes four steps of 27.5 m, hence five heights.
    QCOMPARE(infos[2].heights.count(), 5);   // 110 m
}

void TerrainQueriesTest::polylineRequestStartsOver()
{
    _localBelowLatitude = 90;
    const QGeoCoordinate start(0.006, 8);
    TerrainPolyPathQuery poly(false);
    QSignalSpy done(&poly, &TerrainPolyPathQuery::terrainDataReceived);

    poly.requestData({start, start.atDistanceAndAzimuth(45, 0)});
    QCOMPARE(done.count(), 1);
    poly.requestData({start, start.atDistanceAndAzimuth(10, 0)});
    QCOMPARE(done.count(), 2);
    // Only this request's segment, not the earlier one's too.
    QCOMPARE(done.at(1).at(1).value<QList<TerrainPathQuery::PathHeightInfo_t>>().count(), 1);

    // Fewer than two points: failure at once.
    poly.requestData({start});
    QCOMPARE(done.count(), 3);
    QCOMPARE(done.at(2).at(0).toBool(), false);
    QVERIFY(done.at(2).at(1).value<QList<TerrainPathQuery::PathHeightInfo_t>>().isEmpty());
    poly.requestData({});
    QCOMPARE(done.count(), 4);
    QCOMPARE(done.at(3).at(0).toBool(), false);
}

void TerrainQueriesTest::stoppedPolylineStaysSilent()
{
    // The first segment lies where local heights answer, the second where a
    // tile must be fetched.
    const QGeoCoordinate p0(0.0070, 9), p1(0.0071, 9), p2(0.0300, 9), p3(0.0310, 9);
    // The limit lies between p1 at 0.0071 and p2 at 0.0300, so the first segment is answered
    // locally and the second, which ends at p2, has to wait.
    _localBelowLatitude = 0.0075;

    TerrainPolyPathQuery poly(false);
    QSignalSpy done(&poly, &TerrainPolyPathQuery::terrainDataReceived);
    QSignalSpy progress(&poly, &TerrainPolyPathQuery::terrainPathDataUpdate);
    poly.requestData({p0, p1, p2, p3});
    QCOMPARE(progress.count(), 1);
    // The second segment is asked for from the event loop, so the test has to let it run before a
    // fetch shows up.
    QVERIFY(QTest::qWaitFor([this]() { return !_fetches.isEmpty(); }, kVntWaitMs));
    QCOMPARE(terrainTileManager()->queuedRequestCount(), 1);

    poly.stopRequestData();
    // Stopping withdraws the waiting request but not the fetch, which is still under way and is
    // ended by answerFetch below.
    QCOMPARE(terrainTileManager()->queuedRequestCount(), 0);
    answerFetch();
    // Gives a late answer or a request for the third segment time to appear. The fetch count of 1
    // below shows that segment was never asked for.
    QTest::qWait(50);
    QCOMPARE(done.count(), 0);
    QCOMPARE(progress.count(), 1);
    QCOMPARE(_fetches.count(), 1);
}

void TerrainQueriesTest::flightPathSegmentsAskTheTerrainService()
{
    TerrainFlightPathQuery::install();
    _localBelowLatitude = 90;
    QPointer<FlightPathTerrainQuery> query = FlightPathTerrainQuery::create();
    QVERIFY(query);
    // Until it answers it belongs to the tile manager: still waiting when
    // the service stops, it goes with it.
    QCOMPARE(query->parent(), terrainTileManager());
    QSignalSpy answered(query.data(), &FlightPathTerrainQuery::terrainDataReceived);
    const QGeoCoordinate from(0.008, 11);
    query->requestData(from, from.atDistanceAndAzimuth(61, 0));
    // Line requests do not go through the batch timer, so with local heights the answer is there
    // when requestData returns.
    QCOMPARE(answered.count(), 1);
    QCOMPARE(answered.at(0).at(0).toBool(), true);
    const auto info = answered.at(0).at(1).value<FlightPathTerrainQuery::PathHeightInfo_t>();
    QCOMPARE(info.heights.count(), 4);
    // Only the first height is compared: 61 m north adds about 0.00055 degrees, so the last point
    // is near 8.55 and rounds to 9.
    QCOMPARE(info.heights.first(), 8.0);
    QVERIFY(qAbs(info.distanceBetween - 61.0 / 3) < 0.01);
    // Answered once, then gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(query.isNull());
    // The factory is shared by all tests in the process, so it is taken out again here.
    FlightPathTerrainQuery::setFactory({});
}

void TerrainQueriesTest::planItemsAskTheTerrainService()
{
    TerrainPlanItemQuery::installTerrainQueries();
    QVERIFY(VisualMissionItem::hasTerrainQueryFactory());
    // This test does not call TerrainFlightPathQuery::install, so getting a query here shows that
    // installTerrainQueries sets up the flight path factory as well.
    QVERIFY(FlightPathTerrainQuery::create() != nullptr);
    _localBelowLatitude = 90;

    QPointer<TerrainPlanItemQuery> query = new TerrainPlanItemQuery;
    // Until it answers it belongs to the batch manager: still waiting when
    // the service stops, it goes with it.
    QCOMPARE(query->parent(), terrainAtCoordinateBatchManager());
    QSignalSpy answered(query.data(), &VisualItemTerrainQuery::terrainDataReceived);
    query->requestData({ QGeoCoordinate(0.008, 11) });
    // Plan items ask for single coordinates, which go through the batch manager, so nothing is
    // answered before the timer expires.
    QVERIFY(terrainAtCoordinateBatchManager()->batchTimerRunning());
    terrainAtCoordinateBatchManager()->expireBatchTimer();
    QCOMPARE(answered.count(), 1);
    QCOMPARE(answered.at(0).at(0).toBool(), true);
    QCOMPARE(answered.at(0).at(1).value<QList<double>>(), QList<double>{ 8.0 });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(query.isNull());

    // An empty request fails at once instead of leaving the item waiting.
    query = new TerrainPlanItemQuery;
    QSignalSpy failed(query.data(), &VisualItemTerrainQuery::terrainDataReceived);
    query->requestData({});
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toBool(), false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(query.isNull());

    VisualMissionItem::setTerrainQueryFactory(nullptr);
    FlightPathTerrainQuery::setFactory({});
}


void TerrainQueriesTest::transectPatternsAskTheTerrainService()
{
    TerrainPlanItemQuery::installTerrainQueries();
    _localBelowLatitude = 90;

    // Two legs: one answer per leg, each from its start to its end.
    QPointer<TransectTerrainQuery> query = TransectTerrainQuery::create();
    QVERIFY(query);
    QCOMPARE(query->parent(), terrainTileManager());
    QList<int> progress;
    QList<TransectTerrainQuery::PathHeightInfo_t> legs;
    int answers = 0;
    bool success = false;
    // The lambdas write to locals of this test by reference, so the query must be gone before the
    // test returns; the isNull check below confirms it.
    connect(query.data(), &TransectTerrainQuery::terrainPathDataUpdate, this, [&progress](int count) { progress.append(count); });
    connect(query.data(), &TransectTerrainQuery::terrainDataReceived, this,
            [&](bool ok, const QList<TransectTerrainQuery::PathHeightInfo_t>& answer) { answers++; success = ok; legs = answer; });
    const QGeoCoordinate start(0.008, 11);
    // Three points make two legs: 61 m north in three steps with four heights, then 10 m east in
    // one step with two.
    query->requestData({ start, start.atDistanceAndAzimuth(61, 0), start.atDistanceAndAzimuth(61, 0).atDistanceAndAzimuth(10, 90) });
    // The second leg is started from the event loop, so the answer is polled for rather than
    // expected straight after the request.
    QTRY_COMPARE(answers, 1);
    QVERIFY(success);
    QCOMPARE(legs.count(), 2);
    QCOMPARE(legs[0].heights.count(), 4);
    QCOMPARE(legs[0].heights.first(), 8.0);
    QCOMPARE(legs[1].heights.count(), 2);
    QVERIFY(!progress.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(query.isNull());

    // A stopped query answers nothing more, and goes: nothing would ever
    // delete it otherwise.
    _localBelowLatitude = -90;
    query = TransectTerrainQuery::create();
    answers = 0;
    connect(query.data(), &TransectTerrainQuery::terrainDataReceived, this, [&answers] { answers++; });
    query->requestData({ start, start.atDistanceAndAzimuth(61, 0), start.atDistanceAndAzimuth(122, 0) });
    // Stopping comes before answerFetch on purpose: the tile's arrival must then find no request
    // left to answer.
    query->stopRequestData();
    answerFetch();
    QTest::qWait(50);
    QCOMPARE(answers, 0);
    // No explicit delivery of deferred deletes is needed this time, because qWait above already
    // handles them.
    QVERIFY(query.isNull());

    VisualMissionItem::setTerrainQueryFactory(nullptr);
    FlightPathTerrainQuery::setFactory({});
    TransectTerrainQuery::setFactory({});
}

// Runs the tests with a QCoreApplication, which provides the event loop they wait on without
// needing a display. The moc file is included after it because the Q_OBJECT class is defined in
// this source file rather than in a header.
QTEST_GUILESS_MAIN(TerrainQueriesTest)
#include "TerrainQueriesTest.moc"
