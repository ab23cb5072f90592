/*
 * Tests how a flight path is laid over ground heights, in two layers. The first tests hand
 * written-out heights straight to TransectTerrainPath and compare the kinds and altitudes of the
 * points it builds. The later ones drive a corridor scan against FakeTransectTerrainQuery: an edit
 * leads to a query in made(), the test waits for it, then answers, fails or spoils it and reads
 * the pattern's state. Points and ground shapes share one origin, so expected values can be worked
 * out in metres. Each test and data row gets its own plan controller.
 */
#include "AppSettings.h"
#include "CameraCalc.h"
#include "CorridorScanComplexItem.h"
#include "FakeTransectTerrain.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "TransectTerrainPath.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int terrainPx4        = 12;
constexpr int terrainMultiRotor = 2;

// Both conversions below use this origin. With different ones, a point made at 100 m north would
// not read back as 100 m.
const QGeoCoordinate terrainOrigin(47.3977, 8.5456);

// The converted coordinate is rebuilt from latitude and longitude alone, which leaves its altitude
// NaN. Whatever altitude a flight point later has was therefore set by the code under test.
QGeoCoordinate terrainAt(double east, double north)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, terrainOrigin, coordinate);
    return QGeoCoordinate(coordinate.latitude(), coordinate.longitude());
}

double northOf(const QGeoCoordinate& coordinate)
{
    double north = 0, east = 0, down = 0;
    convertGeoToNed(coordinate, terrainOrigin, north, east, down);
    return north;
}

// Ground rising 20 % northwards from 400 m.
double ramp(const QGeoCoordinate& coordinate)
{
    // At 200 m north this gives 400 + 0.2 * 200 = 440 m.
    return 400 + 0.2 * northOf(coordinate);
}

// Flat at 400 m, a 30 m cliff from 100 m north on.
double step(const QGeoCoordinate& coordinate)
{
    return northOf(coordinate) < 100 ? 400 : 430;
}

TransectPoint point(double east, double north, int kind)
{
    TransectPoint p;
    p.coordinate = terrainAt(east, north);
    p.kind = kind;
    return p;
}

TransectTerrainPath::PathHeightInfo_t leg(const QList<double>& heights)
{
    TransectTerrainPath::PathHeightInfo_t info;
    info.heights = heights;
    return info;
}

QList<int> kindsOf(const QList<TransectPoint>& path)
{
    QList<int> kinds;
    for (const TransectPoint& p : path) {
        kinds << p.kind;
    }
    return kinds;
}

QList<double> altitudesOf(const QList<TransectPoint>& path)
{
    QList<double> altitudes;
    for (const TransectPoint& p : path) {
        altitudes << p.coordinate.altitude();
    }
    return altitudes;
}

} // namespace

// Terrain following of transect patterns: the flight path laid over the
// ground heights, the climb and descent limits, the tolerance, and the
// pattern's states against a terrain backend that answers late, stale or not
// at all.
class TerrainFollowingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rawPathAddsInnerHeights();
    void connectingLegBetweenTransects();
    void rateLimits_data();
    void rateLimits();
    void toleranceDropsOnlyAddedPoints();
    void answerMustFitTransects_data();
    void answerMustFitTransects();

    void burstOfEditsSendsOneQuery();
    void answerMakesPatternReady();
    void staleAnswerIsDropped();
    void failedOrMisfittingAnswer_data();
    void failedOrMisfittingAnswer();
    void deletedPatternStopsQuery();
    void savedTerrainPatternReloadsReady();

private:
    CorridorScanComplexItem* _followingCorridor();

    std::unique_ptr<PlanMasterController>    _master;
    std::unique_ptr<CorridorScanComplexItem> _item;
};

// Qt Test calls this before each test function and each data row. The fake backend goes in before
// a pattern exists, so the queries a test causes turn up in made().
void TerrainFollowingTest::init()
{
    AppSettings* appSettings = vntApp()->toolbox()->settingsManager()->appSettings();
    appSettings->defaultMissionItemAltitude()->setRawValue(50);
    appSettings->offlineEditingFirmwareClass()->setRawValue(terrainPx4);
    appSettings->offlineEditingVehicleClass()->setRawValue(terrainMultiRotor);
    FakeTransectTerrainQuery::install();
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
}

void TerrainFollowingTest::cleanup()
{
    _item.reset();
    _master.reset();
    // Objects handed to deleteLater() would otherwise wait for an event loop. Flushing them here
    // gets them destroyed before the fake backend is uninstalled and the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FakeTransectTerrainQuery::uninstall();
}

// Builds a corridor scan without vertices, so a test decides when a query is due by adding the
// polyline. The pattern stays owned by _item; the returned pointer is valid until _item is reset.
CorridorScanComplexItem* TerrainFollowingTest::_followingCorridor()
{
    _item = std::make_unique<CorridorScanComplexItem>(_master.get(), false, QString());
    CameraCalc* camera = _item->cameraCalc();
    camera->cameraName()->setRawValue(CameraCalc::manualCameraName());
    camera->distanceToSurface()->setRawValue(40);
    camera->adjustedFootprintSide()->setRawValue(20);
    camera->adjustedFootprintFrontal()->setRawValue(15);
    // With no turnaround and no width the scan is one transect along the polyline itself, so two
    // vertices give a path of two points and three give three.
    _item->turnAroundDistance()->setRawValue(0);
    _item->corridorWidth()->setRawValue(0);
    _item->terrainAdjustTolerance()->setRawValue(5);
    // Zero switches a rate limit off, which keeps altitudes at exactly ground plus distance.
    _item->terrainAdjustMaxClimbRate()->setRawValue(0);
    _item->terrainAdjustMaxDescentRate()->setRawValue(0);
    _item->setFollowTerrain(true);
    return _item.get();
}

//-----------------------------------------------------------------------------
// The path builder

void TerrainFollowingTest::rawPathAddsInnerHeights()
{
    // Five heights over 120 m split the leg into four parts of 30 m. The inner three become added
    // points at 30, 60 and 90 m north; the outer two give the altitudes of the entry and exit.
    const QList<QList<TransectPoint>> transects { { point(0, 0, TransectPoint::TransectEntry), point(0, 120, TransectPoint::TransectExit) } };
    const QList<TransectTerrainPath::PathHeightInfo_t> answer { leg({ 400, 410, 420, 430, 440 }) };

    TransectTerrainPath path;
    path.build(transects, &answer, 40);
    const QList<TransectPoint> flight = path.flightPath();
    // In these lists 2 is a terrain-added point, 3 a transect entry and 4 an exit; 5, used further
    // down, is a turnaround.
    QCOMPARE(kindsOf(flight), (QList<int>{ 3, 2, 2, 2, 4 }));
    QCOMPARE(altitudesOf(flight), (QList<double>{ 440, 450, 460, 470, 480 }));
    for (int l = 1; l <= 3; l++) {
        QVERIFY(std::fabs(northOf(flight[l].coordinate) - 30.0 * l) < 0.01);
    }

    // Without terrain every point flies at the distance and nothing is added.
    path.build(transects, nullptr, 40);
    QCOMPARE(altitudesOf(path.flightPath()), (QList<double>{ 40, 40 }));
}

void TerrainFollowingTest::connectingLegBetweenTransects()
{
    const QList<QList<TransectPoint>> transects {
        { point(0, 0, TransectPoint::TransectEntry), point(0, 60, TransectPoint::TransectExit) },
        { point(30, 60, TransectPoint::TransectEntry), point(30, 0, TransectPoint::TransectExit) },
    };
    // One leg inside each transect plus the one joining the first exit to the second entry: 1 + 1
    // + 1.
    QCOMPARE(TransectTerrainPath::legCount(transects), 3);
    // Legs run in flight order, and neighbours repeat the height of the point they share: the
    // first ends at 120 and the second begins there. That point must appear once in the path, at
    // 120 + 10 = 130.
    const QList<TransectTerrainPath::PathHeightInfo_t> answer {
        leg({ 100, 110, 120 }), leg({ 120, 125, 130 }), leg({ 130, 115, 100 }),
    };
    TransectTerrainPath path;
    path.build(transects, &answer, 10);
    const QList<TransectPoint> flight = path.flightPath();
    // entry, added, exit, added (connecting leg), entry, added, exit
    QCOMPARE(kindsOf(flight), (QList<int>{ 3, 2, 4, 2, 3, 2, 4 }));
    QCOMPARE(altitudesOf(flight), (QList<double>{ 110, 120, 130, 135, 140, 125, 110 }));
}

void TerrainFollowingTest::rateLimits_data()
{
    QTest::addColumn<double>("climb");
    QTest::addColumn<double>("descent");
    QTest::addColumn<QList<double>>("ground");        // at 0, 50, 100, 150 m
    QTest::addColumn<QList<double>>("altitudes");
    // What adjustForMaxRates returns: 2 in the rows with a limit set, even if no altitude changes,
    // and 0 when there is nothing to apply.
    QTest::addColumn<int>("passes");

    // 50 m at 5 m/s take 10 s.
    QTest::newRow("climb 40 m in 10 s at 2 m/s") << 2.0 << 0.0 << QList<double>{ 0, 0, 40, 40 } << QList<double>{ 0, 20, 40, 40 } << 2;
    // 1 m/s allows 10 m per leg. The last point must stay at 60, so the ones before it are raised
    // in turn, from the end backwards: 50, 40, 30.
    QTest::newRow("long climb carried back") << 1.0 << 0.0 << QList<double>{ 0, 0, 0, 60 } << QList<double>{ 30, 40, 50, 60 } << 2;
    // The ground drops 40 m in one leg but only 20 m are allowed, so the third point is held at 20
    // and the last reaches the ground.
    QTest::newRow("descent 40 m at 2 m/s") << 0.0 << 2.0 << QList<double>{ 40, 40, 0, 0 } << QList<double>{ 40, 40, 20, 0 } << 2;
    // A descent is carried forwards: from 60 each following point may be 10 m lower, and the last
    // is still 30 m up.
    QTest::newRow("long descent carried on") << 0.0 << 1.0 << QList<double>{ 60, 0, 0, 0 } << QList<double>{ 60, 50, 40, 30 } << 2;
    // Each leg changes by 20.9 m where 20 m are allowed, that is 2.09 m/s against 2. So small an
    // excess leaves the altitudes alone.
    QTest::newRow("within the slack") << 2.0 << 2.0 << QList<double>{ 0, 20.9, 41.8, 20.9 } << QList<double>{ 0, 20.9, 41.8, 20.9 } << 2;
    QTest::newRow("no limits") << 0.0 << 0.0 << QList<double>{ 0, 40, 0, 40 } << QList<double>{ 0, 40, 0, 40 } << 0;
}

void TerrainFollowingTest::rateLimits()
{
    QFETCH(double, climb);
    QFETCH(double, descent);
    QFETCH(QList<double>, ground);
    QFETCH(QList<double>, altitudes);
    QFETCH(int, passes);

    // One transect of four points 50 m apart, with two-height answers.
    QList<TransectPoint> transect;
    for (int i = 0; i < 4; i++) {
        transect << point(0, 50.0 * i, i == 0 ? TransectPoint::TransectEntry : i == 3 ? TransectPoint::TransectExit : TransectPoint::Interior);
    }
    QList<TransectTerrainPath::PathHeightInfo_t> answer;
    for (int i = 0; i < 3; i++) {
        answer << leg({ ground[i], ground[i + 1] });
    }
    TransectTerrainPath path;
    // Two heights per leg leave no inner ones, so result[i] lines up with ground[i]. At distance 0
    // an altitude is the ground height itself, and a raise shows directly.
    path.build({ transect }, &answer, 0);
    QCOMPARE(path.adjustForMaxRates(5, climb, descent), passes);
    const QList<double> result = altitudesOf(path.flightPath());
    for (int i = 0; i < 4; i++) {
        QVERIFY2(std::fabs(result[i] - altitudes[i]) < 0.01, qPrintable(QStringLiteral("point %1 at %2").arg(i).arg(result[i])));
        // Limits only ever raise points above the ground.
        QVERIFY(result[i] >= ground[i] - 1e-9);
    }

    // An unknown speed limits nothing.
    path.build({ transect }, &answer, 0);
    // The path is built afresh because the adjustment before changed it in place. A NaN speed
    // gives no leg time to work with, so no pass runs and the ground heights remain.
    QCOMPARE(path.adjustForMaxRates(qQNaN(), climb, descent), 0);
    QCOMPARE(altitudesOf(path.flightPath()), ground);
}

void TerrainFollowingTest::toleranceDropsOnlyAddedPoints()
{
    // Only the middle leg has inner heights. Its 60 m and seven heights put them 10 m apart.
    const QList<QList<TransectPoint>> transects {
        { point(0, 0, TransectPoint::Turnaround), point(0, 10, TransectPoint::TransectEntry),
          point(0, 70, TransectPoint::TransectExit), point(0, 80, TransectPoint::Turnaround) },
    };
    // Heights along the long leg: 9 m up (dropped), 11 m up (kept, new
    // reference), back 9 m from there (dropped), 11 m down (kept).
    const QList<TransectTerrainPath::PathHeightInfo_t> answer {
        leg({ 0, 0 }), leg({ 0, 9, 11, 2, 0, 0, 0 }), leg({ 0, 0 }),
    };
    TransectTerrainPath path;
    path.build(transects, &answer, 0);
    path.dropPointsWithinTolerance(10);
    const QList<TransectPoint> flight = path.flightPath();
    // The two points of kind 2 are the ones at 11 and at 0. The next 0 equals the last kept height
    // and is dropped, while the entry, exit and turnarounds stay although their height does not
    // change.
    QCOMPARE(kindsOf(flight), (QList<int>{ 5, 3, 2, 2, 4, 5 }));
    QCOMPARE(altitudesOf(flight), (QList<double>{ 0, 0, 11, 0, 0, 0 }));
}

void TerrainFollowingTest::answerMustFitTransects_data()
{
    QTest::addColumn<QList<TransectTerrainPath::PathHeightInfo_t>>("answer");
    QTest::addColumn<bool>("fits");

    QTest::newRow("one per leg") << QList<TransectTerrainPath::PathHeightInfo_t>{ leg({ 1, 2 }), leg({ 2, 3, 4 }) } << true;
    QTest::newRow("a leg short") << QList<TransectTerrainPath::PathHeightInfo_t>{ leg({ 1, 2 }) } << false;
    QTest::newRow("a leg too many") << QList<TransectTerrainPath::PathHeightInfo_t>{ leg({ 1, 2 }), leg({ 2, 3 }), leg({ 3, 4 }) } << false;
    QTest::newRow("one height") << QList<TransectTerrainPath::PathHeightInfo_t>{ leg({ 1, 2 }), leg({ 2 }) } << false;
    QTest::newRow("no heights") << QList<TransectTerrainPath::PathHeightInfo_t>{ leg({}), leg({ 2, 3 }) } << false;
    QTest::newRow("unknown height") << QList<TransectTerrainPath::PathHeightInfo_t>{ leg({ 1, qQNaN() }), leg({ 2, 3 }) } << false;
}

void TerrainFollowingTest::answerMustFitTransects()
{
    QFETCH(QList<TransectTerrainPath::PathHeightInfo_t>, answer);
    QFETCH(bool, fits);
    // The second transect is a single point and has no leg of its own. With the leg that joins the
    // two transects this makes two legs, the number the rows are measured against.
    const QList<QList<TransectPoint>> transects {
        { point(0, 0, TransectPoint::TransectEntry), point(0, 50, TransectPoint::TransectExit) },
        { point(20, 50, TransectPoint::TransectEntry) },
    };
    QString reason;
    QCOMPARE(TransectTerrainPath::answerFits(transects, answer, reason), fits);
    QCOMPARE(reason.isEmpty(), fits);
}

//-----------------------------------------------------------------------------
// The pattern against the fake terrain backend

void TerrainFollowingTest::burstOfEditsSendsOneQuery()
{
    CorridorScanComplexItem* item = _followingCorridor();
    item->corridorPolyline()->appendVertices({ terrainAt(0, 0), terrainAt(0, 200) });
    item->corridorPolyline()->adjustVertex(1, terrainAt(0, 210));
    item->corridorWidth()->setRawValue(0);
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    QVERIFY(item->flightPath().isEmpty());

    QTRY_COMPARE(FakeTransectTerrainQuery::made().count(), 1);
    // QTRY_COMPARE returns at the first match. The extra wait gives a second query time to show up
    // before the count is read again.
    QTest::qWait(100);
    QCOMPARE(FakeTransectTerrainQuery::made().count(), 1);
    const QList<QGeoCoordinate> asked = FakeTransectTerrainQuery::made().first()->path();
    QCOMPARE(asked.count(), 2);
    QVERIFY(asked.last().distanceTo(terrainAt(0, 210)) < 0.01);
    QCOMPARE(item->followTerrainQueryCount(), 2);
}

void TerrainFollowingTest::answerMakesPatternReady()
{
    CorridorScanComplexItem* item = _followingCorridor();
    item->corridorPolyline()->appendVertices({ terrainAt(0, 0), terrainAt(0, 200) });
    QTRY_COMPARE(FakeTransectTerrainQuery::made().count(), 1);

    // Attached before the answer, because answer() takes effect during the call: the checks below
    // run with no wait.
    QSignalSpy progress(item, &TransectStyleComplexItem::terrainPathDataRecievedCountChanged);
    FakeTransectTerrainQuery::made().first()->answer(ramp);
    QVERIFY(progress.count() > 0);
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);

    // 40 m above a 20 % ramp, one added point wherever the ground rose more
    // than the 5 m tolerance.
    const QList<TransectPoint> flight = item->flightPath();
    QVERIFY(flight.count() > 2);
    QCOMPARE(flight.first().kind, static_cast<int>(TransectPoint::TransectEntry));
    QCOMPARE(flight.last().kind, static_cast<int>(TransectPoint::TransectExit));
    QVERIFY(std::fabs(flight.first().coordinate.altitude() - 440) < 0.01);
    QVERIFY(std::fabs(flight.last().coordinate.altitude() - (440 + 40)) < 0.01);
    for (const TransectPoint& p : flight) {
        QVERIFY(std::fabs(p.coordinate.altitude() - (ramp(p.coordinate) + 40)) < 0.05);
    }
    QVERIFY(std::fabs(item->minAMSLAltitude() - 440) < 0.01);
    QVERIFY(std::fabs(item->maxAMSLAltitude() - 480) < 0.01);

    // The wire items fly above sea level.
    QObject parent;
    QList<MissionItem*> items;
    item->appendMissionItems(items, &parent);
    QVERIFY(!items.isEmpty());
    // The last number must match the items really made, or whatever follows the pattern would be
    // numbered wrongly.
    QCOMPARE(item->lastSequenceNumber(), item->sequenceNumber() + items.count() - 1);
    for (const MissionItem* missionItem : qAsConst(items)) {
        if (missionItem->command() == 16) {
            QCOMPARE(missionItem->frame(), 0);
        }
    }
}

void TerrainFollowingTest::staleAnswerIsDropped()
{
    CorridorScanComplexItem* item = _followingCorridor();
    item->corridorPolyline()->appendVertices({ terrainAt(0, 0), terrainAt(0, 200) });
    QTRY_COMPARE(FakeTransectTerrainQuery::made().count(), 1);
    QPointer<FakeTransectTerrainQuery> old = FakeTransectTerrainQuery::made().first();

    // An edit while the query runs: the path now has three points, so the
    // old answer (one leg) no longer belongs to it.
    item->corridorPolyline()->appendVertex(terrainAt(0, 400));
    // The answer comes straight after the edit, with no turn of the event loop between, so the
    // pattern itself has to refuse it.
    old->answer(step);
    QVERIFY(item->flightPath().isEmpty());
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);

    // The query for the new path answers.
    QTRY_COMPARE(FakeTransectTerrainQuery::made().count(), 2);
    QPointer<FakeTransectTerrainQuery> current = FakeTransectTerrainQuery::made().last();
    QCOMPARE(current->path().count(), 3);
    current->answer(step);
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    // The end at 400 m north lies on the cliff: 430 + 40 = 470.
    QVERIFY(std::fabs(item->flightPath().last().coordinate.altitude() - 470) < 0.01);
}

void TerrainFollowingTest::failedOrMisfittingAnswer_data()
{
    QTest::addColumn<int>("how");   // 0 fail, 1 a leg missing, 2 one height

    QTest::newRow("terrain service failed") << 0;
    QTest::newRow("a leg missing") << 1;
    QTest::newRow("a leg with one height") << 2;
}

void TerrainFollowingTest::failedOrMisfittingAnswer()
{
    QFETCH(int, how);
    CorridorScanComplexItem* item = _followingCorridor();
    // Three vertices make two legs, so an answer with one removed is still not empty and has to be
    // caught by its count.
    item->corridorPolyline()->appendVertices({ terrainAt(0, 0), terrainAt(0, 200), terrainAt(0, 400) });
    QTRY_COMPARE(FakeTransectTerrainQuery::made().count(), 1);
    FakeTransectTerrainQuery* query = FakeTransectTerrainQuery::made().first();

    if (how == 0) {
        query->fail();
    } else {
        QList<TransectTerrainQuery::PathHeightInfo_t> answer = query->heightsAlong(ramp);
        if (how == 1) {
            answer.removeLast();
        } else {
            answer.last().heights = { 400 };
        }
        // Must be set up before the answer arrives. It also demands the warning: Qt Test fails the
        // test if no matching message comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("terrain answer")));
        query->answerWith(answer);
    }

    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    QVERIFY(item->flightPath().isEmpty());
    QVERIFY(std::isnan(item->minAMSLAltitude()));
    // No mission items are made from the empty flight path.
    QObject parent;
    QList<MissionItem*> items;
    item->appendMissionItems(items, &parent);
    QVERIFY(items.isEmpty());
}

void TerrainFollowingTest::deletedPatternStopsQuery()
{
    CorridorScanComplexItem* item = _followingCorridor();
    item->corridorPolyline()->appendVertices({ terrainAt(0, 0), terrainAt(0, 200) });
    QTRY_COMPARE(FakeTransectTerrainQuery::made().count(), 1);
    QPointer<FakeTransectTerrainQuery> query = FakeTransectTerrainQuery::made().first();

    // From here on item dangles. The query object outlives the pattern, so it has to be stopped,
    // and answering it must not reach the deleted item.
    _item.reset();
    QVERIFY(query);
    QVERIFY(query->stopped());
    // A late answer reaches no one.
    query->answer(ramp);
}

void TerrainFollowingTest::savedTerrainPatternReloadsReady()
{
    CorridorScanComplexItem* item = _followingCorridor();
    item->corridorPolyline()->appendVertices({ terrainAt(0, 0), terrainAt(0, 200) });
    QTRY_COMPARE(FakeTransectTerrainQuery::made().count(), 1);
    FakeTransectTerrainQuery::made().first()->answer(ramp);
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);

    QJsonArray array;
    item->save(array);
    QObject parent;
    QList<MissionItem*> savedItems;
    item->appendMissionItems(savedItems, &parent);

    CorridorScanComplexItem other(_master.get(), false, QString());
    QString error;
    // The 3 becomes the sequence number of the loaded pattern's first item.
    QVERIFY2(other.load(array[0].toObject(), 3, error), qPrintable(error));
    QVERIFY(other.followTerrain());
    // Ready at once, though no query was answered for this pattern: the loaded data must already
    // hold the terrain path.
    QCOMPARE(other.readyForSaveState(), VisualMissionItem::ReadyForSave);
    QList<MissionItem*> loadedItems;
    other.appendMissionItems(loadedItems, &parent);
    QCOMPARE(loadedItems.count(), savedItems.count());
    for (int i = 0; i < loadedItems.count(); i++) {
        QCOMPARE(loadedItems[i]->sequenceNumber(), 3 + i);
        QCOMPARE(loadedItems[i]->command(), savedItems[i]->command());
        QCOMPARE(loadedItems[i]->param7(), savedItems[i]->param7());
    }
}

VNT_TEST_APP_MAIN(TerrainFollowingTest)
#include "TerrainFollowingTest.moc"
