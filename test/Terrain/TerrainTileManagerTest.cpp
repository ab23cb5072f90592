/*
 * Drives the terrain tile manager without network or files. Its tile source is replaced by one
 * that records which tiles are asked for, and its local height source by a formula with a switch.
 * Most tests queue requests, then play the network by calling tileFetched by hand, and check three
 * things after each step: the fetches recorded, the answers caught by signal spies and the length
 * of the queue. Spies must exist before a request is added, since an answer can come before the
 * call returns. A fresh manager for each run keeps tiles, queue and failure counts from leaking
 * between tests.
 */
#include "TerrainTestTiles.h"

#include "TerrainQuery.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using TerrainTestTiles::tileBytes;

// The centre of elevation tile (x, y): cells of 0.01 degree from -180, -90.
QGeoCoordinate cellCentre(int x, int y)
{
    // The half cell keeps the point well away from tile edges, where rounding could choose a
    // neighbour. Tile (20000, 10000) gives latitude 10.005 and longitude 20.005.
    return QGeoCoordinate(-90.0 + (y + 0.5) * 0.01, -180.0 + (x + 0.5) * 0.01);
}

// Reads argument 1, where coordinateHeightsReceived carries its heights. pathHeightsReceived has
// them at argument 3, so this helper does not fit path spies.
QList<double> heightsOf(const QSignalSpy& spy, int index = 0)
{
    return spy.at(index).at(1).value<QList<double>>();
}

// Warnings of the terrain query category, counted while installed.
int s_terrainWarnings = 0;
// The handler that was installed before the counting one; messages are passed on to it so that
// they still reach the test log.
QtMessageHandler s_previousHandler = nullptr;

void countTerrainWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category may be null, and it is compared by content, since equal C strings need not
    // share an address.
    if (type == QtWarningMsg && context.category && QByteArray(context.category) == "TerrainQueryLog") {
        ++s_terrainWarnings;
    }
    if (s_previousHandler) {
        s_previousHandler(type, context, message);
    }
}

} // namespace

// The tile manager with its height sources replaced: local files, tiles in
// memory, one fetch at a time, and what waiting requests receive.
class TerrainTileManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void localFilesAnswerBeforeTheCallReturns();
    void emptyListIsNeverAnswered();
    void pathSampling_data();
    void pathSampling();
    void pathSamplingAtLimits_data();
    void pathSamplingAtLimits();
    void queueIsWalkedNewestFirst();
    void fetchFailureFailsEveryWaitingRequest_data();
    void fetchFailureFailsEveryWaitingRequest();
    void tileArrivingInvalidIsGivenUpAfterThreeTries();
    void destroyedQueryIsSkipped();
    void stopDropsOnlyTheStoppedQuery();
    void tileWithoutHeightsFailsTheRequest();
    void failingSourceIsAskedRarelyAndLoggedOnce();
    void coordinateWithoutPositionFailsWithoutAFetch();

private:
    std::unique_ptr<TerrainTileManager> _manager;
    QList<QPair<int, int>>              _fetches;   // tiles asked for, in order
    // Read by the local height source at each call, so a test can switch local files on halfway
    // through.
    bool                                _localAnswers = false;
};

void TerrainTileManagerTest::init()
{
    // Runs before each test function and each data row, so every run starts with an empty queue,
    // no tiles in memory and no recorded failures.
    _manager = std::make_unique<TerrainTileManager>();
    _fetches.clear();
    _localAnswers = false;
    // Records the tile and returns without delivering anything: the fetch stays under way until
    // the test calls tileFetched for it.
    _manager->setTileSource([this](int x, int y) { _fetches.append({x, y}); });
    // The height is a thousand times the latitude, so 0.002 degree gives 2.0. It is written even
    // when the source reports no coverage, so using it despite a false result would show as a
    // wrong value.
    _manager->setLocalHeightSource([this](const QGeoCoordinate& coordinate, double* height) {
        *height = coordinate.latitude() * 1000;
        return _localAnswers;
    });
}

void TerrainTileManagerTest::cleanup()
{
    _manager.reset();
}

void TerrainTileManagerTest::localFilesAnswerBeforeTheCallReturns()
{
    _localAnswers = true;
    TerrainOfflineAirMapQuery query;
    QSignalSpy answers(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    _manager->addCoordinateQuery(&query, {QGeoCoordinate(0.001, 5), QGeoCoordinate(0.002, 5)});
    // No event loop has run since the request was added, so this count proves the answer came from
    // within the call itself.
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toBool(), true);
    QCOMPARE(heightsOf(answers), (QList<double>{1.0, 2.0}));
    QVERIFY(_fetches.isEmpty());

    QSignalSpy pathAnswers(&query, &TerrainQueryInterface::pathHeightsReceived);
    // A path of no length still has two samples, its start and its end, hence two equal heights.
    _manager->addPathQuery(&query, QGeoCoordinate(0.001, 5), QGeoCoordinate(0.001, 5));
    QCOMPARE(pathAnswers.count(), 1);
    QCOMPARE(pathAnswers.at(0).at(3).value<QList<double>>(), (QList<double>{1.0, 1.0}));
    QVERIFY(_fetches.isEmpty());
}

void TerrainTileManagerTest::emptyListIsNeverAnswered()
{
    TerrainOfflineAirMapQuery query;
    QSignalSpy answers(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    _manager->addCoordinateQuery(&query, {});
    // An empty request must not enter the queue: it needs no tile, so no arrival would be meant
    // for it.
    QCOMPARE(_manager->queuedRequestCount(), 0);
    QVERIFY(_fetches.isEmpty());
    QCOMPARE(answers.count(), 0);
}

void TerrainTileManagerTest::pathSampling_data()
{
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("points");

    // The rows agree with equal steps of at most 30 m, and at least one step. 61 m needs three
    // steps of about 20.3 m, so four points; 1000 m needs 34 steps, so 35 points.
    QTest::newRow("0 m")  << 0.0  << 2;
    QTest::newRow("29 m") << 29.0 << 2;
    QTest::newRow("45 m") << 45.0 << 3;
    QTest::newRow("59 m") << 59.0 << 3;
    QTest::newRow("61 m") << 61.0 << 4;
    QTest::newRow("1 km") << 1000.0 << 35;
}

void TerrainTileManagerTest::pathSampling()
{
    QFETCH(double, length);
    QFETCH(int, points);

    const QGeoCoordinate from(47.1, 8.2);
    const QGeoCoordinate to = from.atDistanceAndAzimuth(length, 0);
    // Starting at -1, a value no distance can have, shows an output that was left unset.
    double between = -1;
    double finalBetween = -1;
    const QList<QGeoCoordinate> samples = TerrainTileManager::pathQueryToCoords(from, to, between, finalBetween);

    QCOMPARE(samples.count(), points);
    QCOMPARE(samples.first(), from);
    QCOMPARE(samples.last(), to);
    // The last step is as long as the others: the length is divided evenly instead of leaving a
    // short remainder at the end. 45 m over three points gives 22.5 m for both outputs.
    const double step = length / (points - 1);
    QVERIFY2(qAbs(between - step) < 0.01, qPrintable(QString::number(between)));
    QVERIFY2(qAbs(finalBetween - step) < 0.01, qPrintable(QString::number(finalBetween)));
}

// Lines a vehicle's plan may hold: to a pole, over half the globe, across
// the antimeridian. Their samples stay few enough to look up, lie on the
// globe and step the short way round, as the line's distance does.
void TerrainTileManagerTest::pathSamplingAtLimits_data()
{
    QTest::addColumn<QGeoCoordinate>("from");
    QTest::addColumn<QGeoCoordinate>("to");
    QTest::addColumn<int>("points");

    // A path of n steps has n + 1 samples, both ends included.
    const int most = TerrainTileManager::kMaxPathSteps + 1;
    QTest::newRow("to the south pole")      << QGeoCoordinate(-35.3633, 149.1652) << QGeoCoordinate(-90, 149.1652) << most;
    QTest::newRow("pole to pole")           << QGeoCoordinate(90, 0) << QGeoCoordinate(-90, 0) << most;
    QTest::newRow("half the globe")         << QGeoCoordinate(0, -90) << QGeoCoordinate(0, 90) << most;
    // The short way spans 0.02 degree, about 2190 m at latitude 10. Steps of at most 30 m make
    // that 74 steps and 75 points; going the long way would cross nearly the whole globe and run
    // into the step limit.
    QTest::newRow("east over antimeridian") << QGeoCoordinate(10, 179.99) << QGeoCoordinate(10, -179.99) << 75;
    QTest::newRow("west over antimeridian") << QGeoCoordinate(10, -179.99) << QGeoCoordinate(10, 179.99) << 75;
    QTest::newRow("onto the antimeridian")  << QGeoCoordinate(10, -179.99) << QGeoCoordinate(10, 180) << 38;
}

void TerrainTileManagerTest::pathSamplingAtLimits()
{
    QFETCH(QGeoCoordinate, from);
    QFETCH(QGeoCoordinate, to);
    QFETCH(int, points);

    double between = -1;
    double finalBetween = -1;
    const QList<QGeoCoordinate> samples = TerrainTileManager::pathQueryToCoords(from, to, between, finalBetween);

    QCOMPARE(samples.count(), points);
    QCOMPARE(samples.first(), from);
    QCOMPARE(samples.last(), to);
    // Evenly along the line: no sample farther from the next than a step of
    // the whole line's distance (in latitude and longitude steps, a little
    // more near a pole).
    const double step = from.distanceTo(to) / (points - 1);
    for (int i = 0; i + 1 < samples.count(); i++) {
        QVERIFY2(samples[i].isValid(), qPrintable(QString::number(i)));
        const double apart = samples[i].distanceTo(samples[i + 1]);
        // For the 75-point rows a step is about 29.6 m, so samples may lie up to about 47.4 m
        // apart. A jump the wrong way round the globe is far beyond that. The added 0.01 m covers
        // rounding when steps are tiny.
        QVERIFY2(apart <= 1.6 * step + 0.01, qPrintable(QStringLiteral("%1 m between samples %2 and %3, a step is %4 m")
                                                        .arg(apart).arg(i).arg(i + 1).arg(step)));
    }
}

void TerrainTileManagerTest::queueIsWalkedNewestFirst()
{
    const QPair<int, int> t1(20000, 10000), t2(20001, 10000), t3(20002, 10000);
    TerrainOfflineAirMapQuery a, b;
    QSignalSpy aAnswers(&a, &TerrainQueryInterface::coordinateHeightsReceived);
    QSignalSpy bAnswers(&b, &TerrainQueryInterface::coordinateHeightsReceived);
    // Separate spies cannot tell which query was answered first, so both signals also write to one
    // shared list.
    QList<QObject*> answerOrder;
    connect(&a, &TerrainQueryInterface::coordinateHeightsReceived, this, [&]() { answerOrder.append(&a); });
    connect(&b, &TerrainQueryInterface::coordinateHeightsReceived, this, [&]() { answerOrder.append(&b); });

    // The first request starts fetching t1 at once. The order of the later fetches then shows how
    // the queue is walked: newest first asks for t2, on behalf of b, before t3, although a has
    // waited longer.
    _manager->addCoordinateQuery(&a, {cellCentre(t1.first, t1.second), cellCentre(t3.first, t3.second)});
    _manager->addCoordinateQuery(&b, {cellCentre(t2.first, t2.second)});
    // One fetch at a time: B's tile waits.
    QCOMPARE(_fetches, (QList<QPair<int, int>>{t1}));
    QVERIFY(_manager->isDownloading());

    _manager->tileFetched(t1.first, t1.second, tileBytes(t1.first, t1.second, 100), QNetworkReply::NoError);
    // The arrival of t1 completes neither request: a still lacks t3, and b needs t2.
    QCOMPARE(_fetches, (QList<QPair<int, int>>{t1, t2}));
    QCOMPARE(aAnswers.count() + bAnswers.count(), 0);

    _manager->tileFetched(t2.first, t2.second, tileBytes(t2.first, t2.second, 200), QNetworkReply::NoError);
    QCOMPARE(bAnswers.count(), 1);
    QCOMPARE(heightsOf(bAnswers), (QList<double>{200.0}));
    QCOMPARE(_fetches, (QList<QPair<int, int>>{t1, t2, t3}));

    _manager->tileFetched(t3.first, t3.second, tileBytes(t3.first, t3.second, 300), QNetworkReply::NoError);
    QCOMPARE(aAnswers.count(), 1);
    // The first height comes from the tile fetched two arrivals earlier, which must have been kept
    // while a waited.
    QCOMPARE(heightsOf(aAnswers), (QList<double>{100.0, 300.0}));
    QCOMPARE(answerOrder, (QList<QObject*>{&b, &a}));
    QCOMPARE(_manager->queuedRequestCount(), 0);
    QVERIFY(!_manager->isDownloading());

    // Tiles stay in memory: the same ground is answered at once.
    TerrainOfflineAirMapQuery c;
    QSignalSpy cAnswers(&c, &TerrainQueryInterface::coordinateHeightsReceived);
    // The tiles are named in the reverse order of their fetching, which shows that heights follow
    // the order of the request's coordinates.
    _manager->addCoordinateQuery(&c, {cellCentre(t3.first, t3.second), cellCentre(t1.first, t1.second)});
    QCOMPARE(cAnswers.count(), 1);
    QCOMPARE(heightsOf(cAnswers), (QList<double>{300.0, 100.0}));
    QCOMPARE(_fetches.count(), 3);
}

void TerrainTileManagerTest::fetchFailureFailsEveryWaitingRequest_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("network error") << int(QNetworkReply::HostNotFoundError) << QByteArray();
    QTest::newRow("time-out")      << int(QNetworkReply::OperationCanceledError) << QByteArray();
    // A reply without an error but also without bytes has to count as a failure too.
    QTest::newRow("empty answer")  << int(QNetworkReply::NoError) << QByteArray();
}

void TerrainTileManagerTest::fetchFailureFailsEveryWaitingRequest()
{
    QFETCH(int, error);
    QFETCH(QByteArray, bytes);

    TerrainOfflineAirMapQuery a, b, path;
    QSignalSpy aAnswers(&a, &TerrainQueryInterface::coordinateHeightsReceived);
    QSignalSpy bAnswers(&b, &TerrainQueryInterface::coordinateHeightsReceived);
    QSignalSpy pathAnswers(&path, &TerrainQueryInterface::pathHeightsReceived);
    const QGeoCoordinate start = cellCentre(100, 100);
    _manager->addCoordinateQuery(&a, {start});
    // This tile is not the one being fetched, yet its request must fail with the others when tile
    // (100, 100) fails. One failure empties the whole queue.
    _manager->addCoordinateQuery(&b, {cellCentre(101, 100)});
    _manager->addPathQuery(&path, start, start.atDistanceAndAzimuth(45, 90));
    QCOMPARE(_manager->queuedRequestCount(), 3);

    _manager->tileFetched(100, 100, bytes, QNetworkReply::NetworkError(error));
    QCOMPARE(aAnswers.count(), 1);
    QCOMPARE(bAnswers.count(), 1);
    QCOMPARE(pathAnswers.count(), 1);
    QCOMPARE(aAnswers.at(0).at(0).toBool(), false);
    QVERIFY(heightsOf(aAnswers).isEmpty());
    QCOMPARE(bAnswers.at(0).at(0).toBool(), false);
    QCOMPARE(pathAnswers.at(0).at(0).toBool(), false);
    // The step lengths are reported even on failure, with an empty height list: 45 m is cut into
    // two steps of 22.5 m.
    QVERIFY(qAbs(pathAnswers.at(0).at(1).toDouble() - 22.5) < 0.01);
    QVERIFY(qAbs(pathAnswers.at(0).at(2).toDouble() - 22.5) < 0.01);
    QVERIFY(pathAnswers.at(0).at(3).value<QList<double>>().isEmpty());
    QCOMPARE(_manager->queuedRequestCount(), 0);
    QVERIFY(!_manager->isDownloading());
}

void TerrainTileManagerTest::tileArrivingInvalidIsGivenUpAfterThreeTries()
{
    TerrainOfflineAirMapQuery query;
    QSignalSpy answers(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    _manager->addCoordinateQuery(&query, {cellCentre(300, 300)});
    QCOMPARE(_fetches.count(), 1);

    // The text is longer than the 56 bytes that precede a tile's samples, so it cannot be turned
    // down just for being too short to hold them. Unlike an error or an empty reply, such data
    // leads to another fetch first.
    const QByteArray junk("not a terrain tile, but longer than the fifty-six bytes of a header");
    // Three arrivals: the first two fetch the tile again, the third gives up.
    for (int arrival = 1; arrival < 3; arrival++) {
        _manager->tileFetched(300, 300, junk, QNetworkReply::NoError);
        // Fetched again, still waiting.
        QCOMPARE(_fetches.count(), arrival + 1);
        QCOMPARE(answers.count(), 0);
    }
    _manager->tileFetched(300, 300, junk, QNetworkReply::NoError);
    // Three fetches in all, the first one included: the third arrival fails the request without
    // asking again.
    QCOMPARE(_fetches.count(), 3);
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toBool(), false);
    QCOMPARE(_manager->queuedRequestCount(), 0);
    QVERIFY(!_manager->isDownloading());

    // A later question about the same ground tries again.
    _manager->addCoordinateQuery(&query, {cellCentre(300, 300)});
    // Giving up does not bar the tile for good. The new request fetches it once more, and good
    // data is then accepted.
    QCOMPARE(_fetches.count(), 4);
    _manager->tileFetched(300, 300, tileBytes(300, 300, 42), QNetworkReply::NoError);
    QCOMPARE(answers.count(), 2);
    QCOMPARE(heightsOf(answers, 1), (QList<double>{42.0}));
}

void TerrainTileManagerTest::destroyedQueryIsSkipped()
{
    // Allocated on the heap so that it can be deleted while its requests are still waiting in the
    // queue.
    auto* gone = new TerrainOfflineAirMapQuery;
    TerrainOfflineAirMapQuery kept;
    QSignalSpy keptAnswers(&kept, &TerrainQueryInterface::coordinateHeightsReceived);
    _manager->addCoordinateQuery(gone, {cellCentre(400, 400)});
    // One request of each kind is left behind, so both the coordinate and the path branch meet a
    // query that no longer exists.
    _manager->addPathQuery(gone, cellCentre(400, 400), cellCentre(400, 400));
    _manager->addCoordinateQuery(&kept, {cellCentre(400, 400)});
    delete gone;

    _manager->tileFetched(400, 400, tileBytes(400, 400, 7), QNetworkReply::NoError);
    QCOMPARE(keptAnswers.count(), 1);
    QCOMPARE(heightsOf(keptAnswers), (QList<double>{7.0}));
    // Requests of the deleted query must leave the queue as well, not just go unanswered.
    QCOMPARE(_manager->queuedRequestCount(), 0);

    // Also when the fetch fails.
    auto* goneToo = new TerrainOfflineAirMapQuery;
    _manager->addCoordinateQuery(goneToo, {cellCentre(401, 400)});
    delete goneToo;
    _manager->tileFetched(401, 400, QByteArray(), QNetworkReply::HostNotFoundError);
    QCOMPARE(_manager->queuedRequestCount(), 0);
}

void TerrainTileManagerTest::stopDropsOnlyTheStoppedQuery()
{
    TerrainOfflineAirMapQuery stopped, other;
    QSignalSpy stoppedAnswers(&stopped, &TerrainQueryInterface::pathHeightsReceived);
    QSignalSpy otherAnswers(&other, &TerrainQueryInterface::coordinateHeightsReceived);
    // Starts the fetch of tile (500, 500), which stays under way after its query is stopped.
    _manager->addPathQuery(&stopped, cellCentre(500, 500), cellCentre(501, 500));
    _manager->addCoordinateQuery(&other, {cellCentre(502, 500)});
    _manager->stopRequestData(&stopped);
    QCOMPARE(_manager->queuedRequestCount(), 1);

    // The answer under way is used, and the other request is served.
    _manager->tileFetched(500, 500, tileBytes(500, 500, 1), QNetworkReply::NoError);
    // Tile (501, 500) was wanted just by the stopped path, so the next fetch goes straight to the
    // other request's tile.
    QCOMPARE(_fetches.last(), qMakePair(502, 500));
    _manager->tileFetched(502, 500, tileBytes(502, 500, 3), QNetworkReply::NoError);
    QCOMPARE(otherAnswers.count(), 1);
    QCOMPARE(heightsOf(otherAnswers), (QList<double>{3.0}));
    QCOMPARE(stoppedAnswers.count(), 0);

    // The stopped query asks again and is served normally.
    _manager->addPathQuery(&stopped, cellCentre(500, 500), cellCentre(501, 500));
    // Tile (500, 500) is already in memory from the fetch that was under way at the stop, so
    // delivering (501, 500) is enough to complete the path.
    _manager->tileFetched(501, 500, tileBytes(501, 500, 2), QNetworkReply::NoError);
    QCOMPARE(stoppedAnswers.count(), 1);
    QCOMPARE(stoppedAnswers.at(0).at(0).toBool(), true);
    const QList<double> heights = stoppedAnswers.at(0).at(3).value<QList<double>>();
    QCOMPARE(heights.first(), 1.0);
    QCOMPARE(heights.last(), 2.0);
}

void TerrainTileManagerTest::tileWithoutHeightsFailsTheRequest()
{
    TerrainOfflineAirMapQuery query;
    QSignalSpy answers(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    _manager->addCoordinateQuery(&query, {cellCentre(600, 600)});
    // The tile loads, so there is no second try as there is for unreadable data: the request fails
    // on this first arrival.
    _manager->tileFetched(600, 600, tileBytes(600, 600, 5, true), QNetworkReply::NoError);
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toBool(), false);
    QVERIFY(heightsOf(answers).isEmpty());

    // The lookup says so: true, with the error set and NaN in place.
    QList<double> heights;
    bool error = false;
    // The return value says that the lookup is finished and nothing needs to be waited for, not
    // that it succeeded. Callers have to look at the error flag too. The NaN keeps the list in
    // step with the coordinates.
    QVERIFY(_manager->getAltitudesForCoordinates({cellCentre(600, 600)}, heights, error));
    QVERIFY(error);
    QCOMPARE(heights.count(), 1);
    QVERIFY(qIsNaN(heights.first()));

    // Local files still answer where they cover the ground.
    _localAnswers = true;
    heights.clear();
    // The error flag is still true from the lookup above, so the check below also shows that a
    // successful lookup clears it.
    QVERIFY(_manager->getAltitudesForCoordinates({cellCentre(600, 600)}, heights, error));
    QVERIFY(!error);
}

// A point without a position (a vehicle that has not reported one) has no
// tile: the lookup says so at once and nothing is fetched for it.
void TerrainTileManagerTest::coordinateWithoutPositionFailsWithoutAFetch()
{
    QList<double> heights;
    bool error = false;
    // A default QGeoCoordinate holds NaN for latitude and longitude, from which no tile number can
    // be worked out.
    QVERIFY(_manager->getAltitudesForCoordinates({QGeoCoordinate()}, heights, error));
    QVERIFY(error);
    QCOMPARE(heights.count(), 1);
    QVERIFY(qIsNaN(heights.first()));
    QVERIFY(_fetches.isEmpty());

    TerrainOfflineAirMapQuery query;
    QSignalSpy answers(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    _manager->addCoordinateQuery(&query, {QGeoCoordinate()});
    // Retries while events are processed, so the failure may be delivered within the call or later
    // from the event loop.
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toBool(), false);
    QVERIFY(_fetches.isEmpty());
}

// An elevation source that fails every time, asked ten times a second for
// thirty seconds: a handful of fetches (the source rests 2 s, 4 s, 8 s, 16 s
// after each failure) and a single warning, every request still answered.
void TerrainTileManagerTest::failingSourceIsAskedRarelyAndLoggedOnce()
{
    qint64 now = 0;
    // Time is a plain number of milliseconds that the test moves forward, so thirty seconds of
    // rests pass without real waiting.
    _manager->fetchBackoff().setClock([&now]() { return now; });
    _manager->setTileSource([this](int x, int y) {
        _fetches.append({x, y});
        // The failure is delivered from the event loop, as a real reply would be, and not from
        // inside the manager's own call to its source. With the manager as context, the timer is
        // dropped if the manager goes away first.
        QTimer::singleShot(0, _manager.get(), [this, x, y]() {
            _manager->tileFetched(x, y, QByteArray(), QNetworkReply::ConnectionRefusedError);
        });
    });
    _manager->fetchBackoff().setClock([&now]() { return now; });

    s_terrainWarnings = 0;
    s_previousHandler = qInstallMessageHandler(countTerrainWarnings);
    TerrainOfflineAirMapQuery query;
    QSignalSpy answers(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    const int asks = 300;
    for (int i = 0; i < asks; ++i) {
        _manager->addCoordinateQuery(&query, {cellCentre(100, 100)});
        // Each request must have its answer before time moves on. Waiting here also runs the event
        // loop, which lets the timer above fire.
        QTRY_COMPARE(answers.count(), i + 1);
        QCOMPARE(answers.last().at(0).toBool(), false);
        // 300 requests at 100 ms steps put the last one at 29.9 s on this clock. Most of them fall
        // into a rest, where they are answered with a failure and no fetch.
        now += 100;
    }
    qInstallMessageHandler(s_previousHandler);

    // Fetches at 0 s, 2 s, 6 s, 14 s and 30 s at the latest.
    QVERIFY2(_fetches.count() >= 4 && _fetches.count() <= 5, qPrintable(QString::number(_fetches.count())));
    QCOMPARE(s_terrainWarnings, 1);

    // A tile that arrives ends the rest: the next failure is reported again.
    now += 60000;
    _manager->setTileSource([this](int x, int y) {
        _fetches.append({x, y});
        QTimer::singleShot(0, _manager.get(), [this, x, y]() { _manager->tileFetched(x, y, tileBytes(x, y, 10), QNetworkReply::NoError); });
    });
    _manager->addCoordinateQuery(&query, {cellCentre(100, 100)});
    QTRY_COMPARE(answers.count(), asks + 1);
    QCOMPARE(answers.last().at(0).toBool(), true);
    // A success sets the count back to zero, so rests after a later failure start short again.
    QCOMPARE(_manager->fetchBackoff().failureCount(), 0);
}

// No window is needed, but timers and the retrying checks need an event loop, which the core
// application provides.
QTEST_GUILESS_MAIN(TerrainTileManagerTest)
#include "TerrainTileManagerTest.moc"
