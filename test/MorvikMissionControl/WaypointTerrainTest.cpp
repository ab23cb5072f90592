// A waypoint route against the terrain: the query along its flight path and
// its counters, the relief margins and the leg collision test, terrain
// following, the return leg and its altitude, the distances from the start,
// an upload refused while the terrain answer is missing or stale, dragging
// one waypoint or the whole route, and the whole road on elevation files.
// Answers are tables of heights handed to the mission's own answer slot.

#include "AppSettings.h"
#include "Fact.h"
#include "FlightPath.h"
#include "HgtFile.h"
#include "MissionItem.h"
#include "MorvikMessages.h"
#include "MorvikTerrainController.h"
#include "MorvikTerrainLeg.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointItem.h"

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

using Leg = TerrainPathQuery::PathHeightInfo_t;
using Legs = QList<Leg>;

const QGeoCoordinate kHome(47.3, 8.5);
constexpr double kFlightAlt = 50;

Leg leg(const QList<double>& heights, double spacing = 30)
{
    return { spacing, spacing, heights };
}

Leg flatLeg(double height)
{
    return leg({ height, height, height, height });
}

QGeoCoordinate north(double metres, double east = 0)
{
    return kHome.atDistanceAndAzimuth(metres, 0).atDistanceAndAzimuth(east, 90);
}

// Takeoff at kHome and one waypoint per point, all at flightAlt.
void route(MorvikWaypointMission& mission, const QList<QGeoCoordinate>& points, int finish,
           double flightAlt = kFlightAlt)
{
    mission.setTakeoffCoordinate(QGeoCoordinate(kHome.latitude(), kHome.longitude(), flightAlt));
    mission.appendWaypoints(points);
    mission.setFlightAlt(flightAlt + 1);   // a change, so every waypoint gets it
    mission.setFlightAlt(flightAlt);
    mission.setMissionFinishAcion(finish);
}

void query(MorvikWaypointMission& mission)
{
    QVERIFY(QMetaObject::invokeMethod(&mission, "elevationQuery"));
}

void answer(MorvikWaypointMission& mission, const Legs& legs)
{
    query(mission);
    mission.pathTerrainData(true, legs);
}

QList<MissionItem*> items(MorvikWaypointMission& mission)
{
    QList<MissionItem*> list;
    mission.buildMissionItems(list);
    return list;
}

// The NAV_WAYPOINT items of a list, as (frame, altitude).
QList<QPair<int, double>> waypointItems(const QList<MissionItem*>& list)
{
    QList<QPair<int, double>> result;
    for (const MissionItem* item : list) {
        if (item->command() == 16) {
            result.append({ item->frame(), item->param7() });
        }
    }
    return result;
}

} // namespace

class WaypointTerrainTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void queryCounts_data();
    void queryCounts();
    void abandonedQuery();
    void margins_data();
    void margins();
    void segmentCollides_data();
    void segmentCollides();
    void legCollisions_data();
    void legCollisions();
    void followingTerrain_data();
    void followingTerrain();
    void returnLeg_data();
    void returnLeg();
    void followingReturnLeg_data();
    void followingReturnLeg();
    void failedAnswerAndItemLists();
    void distanceFromStart();
    void staleAnswerIsNotFlown();
    void adjustCoordinate_data();
    void adjustCoordinate();
    void endToEndOnFiles();

private:
    QList<QPair<int, QString>> _shown;   // (msecs, text) of indicator messages
};

void WaypointTerrainTest::initTestCase()
{
    VntTestApp::captureConsole();
}

void WaypointTerrainTest::init()
{
    _shown.clear();
    MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int msecs, const QString& text) {
        if (kind == MorvikMessages::Indicator) {
            _shown.append({ msecs, text });
        }
    });
}

void WaypointTerrainTest::cleanup()
{
    MorvikMessages::setObserver({});
}

// ---------------------------------------------------------------------------
// The query

void WaypointTerrainTest::queryCounts_data()
{
    QTest::addColumn<int>("waypoints");
    QTest::addColumn<int>("finish");
    QTest::addColumn<int>("pathPoints");
    QTest::addColumn<int>("queryCount");
    QTest::newRow("one waypoint, hover") << 1 << int(MorvikMission::HoverStill) << 2 << 1;
    QTest::newRow("one waypoint, return") << 1 << int(MorvikMission::ReturnToHome) << 3 << 1;
    QTest::newRow("two waypoints, land") << 2 << int(MorvikMission::LandNow) << 3 << 1;
    QTest::newRow("three waypoints, return") << 3 << int(MorvikMission::ReturnToHome) << 5 << 3;
    QTest::newRow("four waypoints, hover") << 4 << int(MorvikMission::HoverStill) << 5 << 3;
}

void WaypointTerrainTest::queryCounts()
{
    QFETCH(int, waypoints);
    QFETCH(int, finish);
    QFETCH(int, pathPoints);
    QFETCH(int, queryCount);

    // A takeoff point alone: no query, counters and readiness untouched.
    MorvikWaypointMission alone;
    alone.setTakeoffCoordinate(QGeoCoordinate(kHome.latitude(), kHome.longitude(), kFlightAlt));
    alone.setMissionFinishAcion(finish);
    QSignalSpy aloneCounts(&alone, &MorvikWaypointMission::terrainPathDataQueryCountChanged);
    QSignalSpy aloneReady(&alone, &MorvikWaypointMission::isTerrainPathDataReadyChanged);
    query(alone);
    QVERIFY(!alone.terrainQuery());
    QCOMPARE(aloneCounts.count(), 0);
    QCOMPARE(aloneReady.count(), 0);
    QCOMPARE(alone.terrainDataQueryCount(), 0);

    MorvikWaypointMission mission;
    QList<QGeoCoordinate> points;
    for (int i = 0; i < waypoints; i++) {
        points.append(north(100 * (i + 1)));
    }
    route(mission, points, finish);
    mission.setTerrainDataRecieveCount(7);
    QSignalSpy received(&mission, &MorvikWaypointMission::terrainPathDataRecieveCountChanged);
    QSignalSpy counts(&mission, &MorvikWaypointMission::terrainPathDataQueryCountChanged);
    query(mission);
    QVERIFY(mission.terrainQuery());
    QCOMPARE(mission.flightPath().count(), pathPoints);
    QCOMPARE(mission.flightPathHasReturnLeg(), finish == MorvikMission::ReturnToHome);
    QCOMPARE(mission.terrainDataQueryCount(), queryCount);
    QCOMPARE(counts.count(), 1);
    QCOMPARE(mission.terrainDataRecieveCount(), 0);
    QCOMPARE(received.count(), 1);
    QVERIFY(!mission.isTerrainPathDataReady());

    // Progress: a count of 0 shows as 1.
    mission.terrainPathCountUpdate(0);
    QCOMPARE(mission.terrainDataRecieveCount(), 1);
    mission.terrainPathCountUpdate(2);
    QCOMPARE(mission.terrainDataRecieveCount(), 2);

    // A single-leg answer counts as one received; longer answers leave the count.
    Legs legs;
    for (int k = 0; k + 1 < pathPoints; k++) {
        legs.append(flatLeg(200));
    }
    mission.pathTerrainData(true, legs);
    QCOMPARE(mission.terrainDataRecieveCount(), legs.count() == 1 ? 1 : 2);
    QVERIFY(mission.isTerrainPathDataReady());
    QVERIFY(!mission.terrainQuery());
}

void WaypointTerrainTest::abandonedQuery()
{
    auto* mission = new MorvikWaypointMission;
    route(*mission, { north(100), north(200) }, MorvikMission::HoverStill);
    // The route's edits also ask for terrain once they have settled: that
    // query is not this test's, and on a slow machine it would start during
    // the waits below and replace the query under test.
    for (QTimer* timer : mission->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == MorvikWaypointMission::kTerrainQueryDelayMsecs) {
            timer->stop();
        }
    }
    query(*mission);
    QPointer<TerrainPolyPathQuery> first = mission->terrainQuery();
    QVERIFY(first);
    query(*mission);
    QPointer<TerrainPolyPathQuery> second = mission->terrainQuery();
    QVERIFY(second && second != first);
    // The abandoned query is stopped and deleted, not left running.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), kVntWaitMs);

    // A late answer of another query is not applied.
    TerrainPolyPathQuery stranger(false);
    connect(&stranger, &TerrainPolyPathQuery::terrainDataReceived, mission, &MorvikWaypointMission::pathTerrainData);
    emit stranger.terrainDataReceived(true, { flatLeg(200), flatLeg(200) });
    QVERIFY(mission->terrainHeights().isEmpty());
    QCOMPARE(mission->terrainQuery(), second.data());

    // A mission deleted while its query runs takes the query along.
    delete mission;
    QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), kVntWaitMs);
}

// ---------------------------------------------------------------------------
// Margins and the leg collision test

void WaypointTerrainTest::margins_data()
{
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<double>("margin");
    QTest::newRow("flat") << QList<double>{ 300, 300 } << 0.0;
    QTest::newRow("relief 19.9") << QList<double>{ 300, 319.9, 310 } << 0.0;
    QTest::newRow("relief 20") << QList<double>{ 320, 300, 310 } << 5.0;
    QTest::newRow("relief 49.9") << QList<double>{ 300, 349.9 } << 5.0;
    QTest::newRow("relief 50") << QList<double>{ 350, 300 } << 20.0;
    QTest::newRow("relief 99.9") << QList<double>{ 300, 399.9 } << 20.0;
    QTest::newRow("relief 100") << QList<double>{ 300, 400 } << 50.0;
    QTest::newRow("relief 1000") << QList<double>{ 1300, 300, 800 } << 50.0;
}

void WaypointTerrainTest::margins()
{
    QFETCH(QList<double>, heights);
    QFETCH(double, margin);
    QCOMPARE(MorvikWaypointMission::terrainMargin(leg(heights)), margin);
}

void WaypointTerrainTest::segmentCollides_data()
{
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("startAlt");
    QTest::addColumn<double>("endAlt");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("finalSpacing");
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<bool>("collides");

    QTest::newRow("29 m under a mountain") << 29.0 << 100.0 << 100.0 << 29.0 << 29.0 << QList<double>{ 500, 500 } << false;
    QTest::newRow("31 m under a mountain") << 31.0 << 100.0 << 100.0 << 31.0 << 31.0 << QList<double>{ 500, 500 } << true;
    QTest::newRow("a peak above the line") << 60.0 << 100.0 << 100.0 << 30.0 << 30.0 << QList<double>{ 50, 101, 50 } << true;
    QTest::newRow("a peak on the line") << 60.0 << 100.0 << 100.0 << 30.0 << 30.0 << QList<double>{ 50, 100, 50 } << false;
    QTest::newRow("under the start") << 60.0 << 100.0 << 200.0 << 30.0 << 30.0 << QList<double>{ 100.5, 0, 0 } << true;
    QTest::newRow("under the end") << 60.0 << 200.0 << 100.0 << 30.0 << 30.0 << QList<double>{ 0, 0, 100.5 } << true;
    // A climbing line: the second sample lies 50 m along (line at 183.3 m);
    // the last step is the short final one.
    QTest::newRow("climbing, below") << 60.0 << 100.0 << 200.0 << 50.0 << 10.0 << QList<double>{ 0, 180, 199 } << false;
    QTest::newRow("climbing, above") << 60.0 << 100.0 << 200.0 << 50.0 << 10.0 << QList<double>{ 0, 184, 199 } << true;
    QTest::newRow("climbing, final step") << 60.0 << 100.0 << 200.0 << 20.0 << 40.0 << QList<double>{ 0, 134, 0 } << true;
}

void WaypointTerrainTest::segmentCollides()
{
    QFETCH(double, length);
    QFETCH(double, startAlt);
    QFETCH(double, endAlt);
    QFETCH(double, spacing);
    QFETCH(double, finalSpacing);
    QFETCH(QList<double>, heights);
    QFETCH(bool, collides);

    QGeoCoordinate start = kHome;
    start.setAltitude(startAlt);
    QGeoCoordinate end = kHome.atDistanceAndAzimuth(length, 30);
    end.setAltitude(endAlt);
    QCOMPARE(MorvikTerrainLeg::segmentCollides(start, end, { spacing, finalSpacing, heights }), collides);
}

void WaypointTerrainTest::legCollisions_data()
{
    QTest::addColumn<double>("legLength");       // from waypoint 0 to waypoint 1
    QTest::addColumn<QList<double>>("heights");  // that leg's terrain
    QTest::addColumn<bool>("collides");
    QTest::addColumn<double>("lineAlt");         // the tested line: flightAlt + ground - margin

    // Flat 200 m under the takeoff point: the line runs at 250 m less the margin.
    QTest::newRow("relief 19.5, no margin") << 100.0 << QList<double>{ 230, 249.5, 240 } << false << 250.0;
    QTest::newRow("relief 45, 5 m: on the line") << 100.0 << QList<double>{ 200, 245, 240 } << false << 245.0;
    QTest::newRow("relief 46, 5 m") << 100.0 << QList<double>{ 200, 246, 200 } << true << 245.0;
    QTest::newRow("relief 55, 20 m") << 100.0 << QList<double>{ 185, 240, 200 } << true << 230.0;
    QTest::newRow("relief 99, 20 m") << 100.0 << QList<double>{ 121, 220, 200 } << false << 230.0;
    QTest::newRow("relief 100, 50 m") << 100.0 << QList<double>{ 120, 220, 200 } << true << 200.0;
    QTest::newRow("a 20 m leg under a mountain") << 20.0 << QList<double>{ 900, 900 } << false << 250.0;
}

void WaypointTerrainTest::legCollisions()
{
    QFETCH(double, legLength);
    QFETCH(QList<double>, heights);
    QFETCH(bool, collides);
    QFETCH(double, lineAlt);

    MorvikWaypointMission mission;
    route(mission, { north(100), north(100 + legLength) }, MorvikMission::HoverStill);
    QSignalSpy profile(&mission, &MorvikMission::updateTerrainProfile);
    answer(mission, { flatLeg(200), leg(heights) });

    QVERIFY(mission.isTerrainPathDataReady());
    QCOMPARE(profile.count(), 1);
    QCOMPARE(mission.readyToFly(), !collides);
    QCOMPARE(mission.terrainCollisionLines()->count(), collides ? 1 : 0);
    if (collides) {
        auto* line = mission.terrainCollisionLines()->value<FlightPath*>(0);
        QCOMPARE(line->parent(), &mission);
        QCOMPARE(line->coord1().latitude(), north(100).latitude());
        QCOMPARE(line->coord2().latitude(), north(100 + legLength).latitude());
        QCOMPARE(line->coord1().altitude(), lineAlt);
        QCOMPARE(line->coord2().altitude(), lineAlt);
    }
    // Without terrain following the waypoints keep their altitudes.
    QCOMPARE(mission.waypointAt(1)->coord().altitude(), kFlightAlt);
}

void WaypointTerrainTest::followingTerrain_data()
{
    QTest::addColumn<bool>("radar");
    QTest::addColumn<int>("frame");
    QTest::newRow("terrain") << false << 0;
    QTest::newRow("radar") << true << 10;
}

void WaypointTerrainTest::followingTerrain()
{
    QFETCH(bool, radar);
    QFETCH(int, frame);

    MorvikWaypointMission mission;
    route(mission, { north(100), north(200) }, MorvikMission::HoverStill);
    if (radar) {
        mission.setFollowRadar(true);
    } else {
        mission.setFollowTerrain(true);
    }
    // Leg 0 climbs 30 m (5 m margin); leg 1 crosses a 300 m knoll (relief
    // 70, 20 m margin): its line runs from 260 m to 270 m.
    const Legs legs{ leg({ 200, 210, 220, 230 }), leg({ 230, 300, 240 }) };
    for (int round = 0; round < 2; round++) {
        // The second answer finds the same: the altitudes the first one gave
        // the waypoints are not counted twice.
        answer(mission, legs);
        QCOMPARE(mission.waypointAt(0)->coord().altitude(), kFlightAlt + 230);
        QCOMPARE(mission.waypointAt(1)->coord().altitude(), kFlightAlt + 240);
        QCOMPARE(mission.terrainCollisionLines()->count(), 1);
        auto* line = mission.terrainCollisionLines()->value<FlightPath*>(0);
        QCOMPARE(line->coord1().altitude(), 260.0);
        QCOMPARE(line->coord2().altitude(), 270.0);
        QVERIFY(!mission.readyToFly());
        QVERIFY(mission.isTerrainPathDataReady());
    }

    const QList<MissionItem*> list = items(mission);
    const QList<QPair<int, double>> expected{ { frame, 280 }, { frame, 290 } };
    QCOMPARE(waypointItems(list), expected);
    qDeleteAll(list);
}

void WaypointTerrainTest::returnLeg_data()
{
    QTest::addColumn<double>("lastAlt");       // the last waypoint's altitude
    QTest::addColumn<double>("ground");        // terrain under the takeoff point
    QTest::addColumn<QList<double>>("heights"); // the return leg's terrain
    QTest::addColumn<double>("pointAlt");      // the return point's altitude
    QTest::addColumn<double>("returnAlt");     // after the answer (100 before)

    QTest::newRow("flat, last waypoint above returnAlt") << 150.0 << 200.0 << QList<double>{ 200, 200, 200, 200 } << 150.0 << 150.0;
    QTest::newRow("flat, last waypoint below returnAlt") << 80.0 << 200.0 << QList<double>{ 200, 200, 200, 200 } << 100.0 << 100.0;
    // Relief 200 (50 m margin): the line lies at 150 m, the 300 m ridge
    // sets the return altitude to 300 - 100 + 50.
    QTest::newRow("a ridge on the way home") << 80.0 << 100.0 << QList<double>{ 100, 300, 100 } << 250.0 << 250.0;
    // Relief 40 (5 m margin): the line lies at 195 m, the 197 m hill lifts it to 102.
    QTest::newRow("a hill on the way home") << 80.0 << 100.0 << QList<double>{ 157, 197, 160 } << 102.0 << 102.0;
}

void WaypointTerrainTest::returnLeg()
{
    QFETCH(double, lastAlt);
    QFETCH(double, ground);
    QFETCH(QList<double>, heights);
    QFETCH(double, pointAlt);
    QFETCH(double, returnAlt);

    MorvikWaypointMission mission;
    route(mission, { north(100), north(200, 100) }, MorvikMission::ReturnToHome);
    mission.setReturnAlt(100);
    mission.waypointAt(1)->setFlightAlt(lastAlt);
    QSignalSpy returnAltSpy(&mission, &MorvikWaypointMission::returnAltChanged);
    const Legs legs{ flatLeg(ground), flatLeg(ground), leg(heights) };
    answer(mission, legs);

    const QGeoCoordinate last = mission.waypointAt(1)->coord();
    QCOMPARE(mission.returnPoint().latitude(), last.latitude());
    QCOMPARE(mission.returnPoint().longitude(), last.longitude());
    QCOMPARE(mission.returnPoint().altitude(), pointAlt);
    QCOMPARE(mission.returnAlt(), returnAlt);
    const bool changed = returnAlt != 100;
    QCOMPARE(returnAltSpy.count(), changed ? 1 : 0);
    // A changed return altitude is checked again by the next answer; until
    // then the route is neither ready nor flown from this answer.
    QCOMPARE(mission.isTerrainPathDataReady(), !changed);
    QCOMPARE(mission.readyToFly(), !changed);

    // The finish: above the last waypoint when the return point differs from
    // it, then above home, both at the return point's altitude, then RTL.
    QList<MissionItem*> list = items(mission);
    QList<QPair<int, double>> expected{ { 3, kFlightAlt }, { 3, lastAlt } };
    if (pointAlt != lastAlt) {
        expected.append({ 3, pointAlt });
    }
    expected.append({ 3, pointAlt });
    QCOMPARE(waypointItems(list), expected);
    QCOMPARE(list.last()->command(), 20);
    QCOMPARE(list[list.count() - 2]->param5(), kHome.latitude());
    qDeleteAll(list);

    // The next answer repeats the check with the new altitude and settles.
    answer(mission, legs);
    QCOMPARE(mission.returnAlt(), returnAlt);
    QCOMPARE(mission.returnPoint().altitude(), pointAlt);
    QVERIFY(mission.isTerrainPathDataReady());
    QVERIFY(mission.readyToFly());
}

void WaypointTerrainTest::followingReturnLeg_data()
{
    QTest::addColumn<bool>("radar");
    QTest::addColumn<double>("lastAlt");       // the last waypoint's flightAlt, above its terrain
    QTest::addColumn<double>("lastGround");    // terrain under the last waypoint (500 under the takeoff point)
    QTest::addColumn<double>("returnAlt");     // flown above home (100 before)

    QTest::newRow("terrain, flat, last waypoint below returnAlt") << false << 50.0 << 500.0 << 100.0;
    QTest::newRow("terrain, flat, last waypoint above returnAlt") << false << 150.0 << 500.0 << 150.0;
    // 80 m over ground 40 m above the takeoff point's is 120 m above home.
    QTest::newRow("terrain, last waypoint on a rise") << false << 80.0 << 540.0 << 120.0;
    QTest::newRow("radar, flat, last waypoint below returnAlt") << true << 50.0 << 500.0 << 100.0;
}

// A terrain-following route's waypoints go up above sea level (or terrain);
// its return leg goes up above home: at the return altitude above home, or
// at the last waypoint's height above home when that is higher, also after
// later answers, which find the waypoints at their altitudes above sea level.
void WaypointTerrainTest::followingReturnLeg()
{
    QFETCH(bool, radar);
    QFETCH(double, lastAlt);
    QFETCH(double, lastGround);
    QFETCH(double, returnAlt);

    MorvikWaypointMission mission;
    route(mission, { north(100), north(200, 100) }, MorvikMission::ReturnToHome);
    mission.setReturnAlt(100);
    mission.waypointAt(1)->setFlightAlt(lastAlt);
    if (radar) {
        mission.setFollowRadar(true);
    } else {
        mission.setFollowTerrain(true);
    }
    const Legs legs{ flatLeg(500), leg({ 500, 500, lastGround, lastGround }), leg({ lastGround, lastGround, 500, 500 }) };
    const int frame = radar ? 10 : 0;
    for (int round = 0; round < 3; round++) {
        answer(mission, legs);
        QCOMPARE(mission.returnAlt(), returnAlt);
        QCOMPARE(mission.returnPoint().altitude(), returnAlt);
        if (round == 0) {
            continue;   // a changed return altitude is checked again first
        }
        QVERIFY(mission.isTerrainPathDataReady());
        QList<MissionItem*> list = items(mission);
        const QList<QPair<int, double>> expected{ { frame, kFlightAlt + 500 }, { frame, lastAlt + lastGround },
                                                  { 3, returnAlt }, { 3, returnAlt } };
        QCOMPARE(waypointItems(list), expected);
        QCOMPARE(list.last()->command(), 20);
        qDeleteAll(list);
    }
}

void WaypointTerrainTest::failedAnswerAndItemLists()
{
    MorvikWaypointMission mission;
    route(mission, { north(100), north(200) }, MorvikMission::ReturnToHome);
    mission.setReturnAlt(100);
    answer(mission, { flatLeg(200), flatLeg(200), flatLeg(200) });
    QVERIFY(mission.readyToFly());

    // The flight-path list keeps the takeoff and the waypoints of the items;
    // the stored list keeps every item.
    QStringList kept;
    for (const MissionItem* item : mission.flightPathItems()) {
        kept.append(QString::number(item->command()));
        QCOMPARE(item->parent(), &mission);
    }
    QCOMPARE(kept, QStringList({ "22", "16", "16", "16", "16" }));
    const QList<MissionItem*> all = items(mission);
    QCOMPARE(mission.missionItems().count(), all.count());
    for (int i = 0; i < all.count(); i++) {
        QCOMPARE(mission.missionItems()[i]->command(), all[i]->command());
    }
    qDeleteAll(all);

    // A failed answer: nothing rebuilt, not ready, the answer forgotten.
    QSignalSpy ready(&mission, &MorvikMission::readyToFlyChanged);
    query(mission);
    mission.pathTerrainData(false, {});
    QVERIFY(!mission.readyToFly());
    QVERIFY(ready.count() >= 1);
    QVERIFY(!mission.isTerrainPathDataReady());
    QVERIFY(mission.terrainHeights().isEmpty());
    QVERIFY(!mission.terrainQuery());

    // An answer for a route whose waypoints were removed since its query
    // stops at the first leg without a waypoint: readiness and item lists
    // stay as they were.
    query(mission);
    mission.removeWaypoint(1);
    mission.pathTerrainData(true, { leg({ 200, 900, 200 }), flatLeg(200), flatLeg(200) });
    QCOMPARE(mission.terrainCollisionLines()->count(), 1);
    QVERIFY(!mission.isTerrainPathDataReady());
    QVERIFY(!mission.readyToFly());
    QCOMPARE(mission.flightPathItems().count(), 5);
}

void WaypointTerrainTest::distanceFromStart()
{
    MorvikWaypointMission mission;
    const QList<QGeoCoordinate> points{ north(100), north(100, 250), north(400, 250) };
    route(mission, points, MorvikMission::HoverStill);
    answer(mission, { flatLeg(200), flatLeg(200), flatLeg(200) });
    double sum = kHome.distanceTo(points[0]);
    for (int i = 0; i < points.count(); i++) {
        QVERIFY2(std::abs(mission.waypointAt(i)->distanceFromStart() - sum) < 1e-6,
                 qPrintable(QString::number(mission.waypointAt(i)->distanceFromStart())));
        if (i + 1 < points.count()) {
            sum += points[i].distanceTo(points[i + 1]);
        }
    }
    QVERIFY(std::abs(mission.waypointAt(2)->distanceFromStart() - 650) < 0.5);
}

// An upload of a terrain-following route needs the answer of the route as it
// is now: the waypoints carry that answer's altitudes.
void WaypointTerrainTest::staleAnswerIsNotFlown()
{
    const QString refused = QStringLiteral("Follow terrain is enable, but terrain data is not ready, mission upload failed!");
    MorvikWaypointMission mission;
    route(mission, { north(100), north(200) }, MorvikMission::HoverStill);
    mission.setFollowTerrain(true);
    const Legs legs{ flatLeg(200), flatLeg(300) };

    // No answer yet.
    QVERIFY(items(mission).isEmpty());
    QCOMPARE(_shown, (QList<QPair<int, QString>>{ { 4000, refused } }));

    answer(mission, legs);
    QList<MissionItem*> list = items(mission);
    QCOMPARE(waypointItems(list), (QList<QPair<int, double>>{ { 0, 250 }, { 0, 350 } }));
    qDeleteAll(list);

    // A waypoint moved since the answer.
    _shown.clear();
    mission.adjustCoordinate(1, north(200, 300), false);
    QVERIFY(!mission.isTerrainPathDataReady());
    QVERIFY(items(mission).isEmpty());
    QCOMPARE(_shown, (QList<QPair<int, QString>>{ { 4000, refused } }));

    // An answer to a query the waypoint moved after is not flown either.
    query(mission);
    mission.adjustCoordinate(1, north(200, 200), false);
    mission.pathTerrainData(true, legs);
    QVERIFY(!mission.isTerrainPathDataReady());
    QVERIFY(items(mission).isEmpty());

    // The answer of the route as it is now is.
    answer(mission, legs);
    list = items(mission);
    QCOMPARE(waypointItems(list), (QList<QPair<int, double>>{ { 0, 250 }, { 0, 350 } }));
    qDeleteAll(list);
}

// ---------------------------------------------------------------------------
// Dragging

void WaypointTerrainTest::adjustCoordinate_data()
{
    QTest::addColumn<bool>("degrees");   // the latitude/longitude form
    QTest::addColumn<bool>("moveAll");
    QTest::newRow("one waypoint") << false << false;
    QTest::newRow("one waypoint, degrees") << true << false;
    QTest::newRow("whole route") << false << true;
    QTest::newRow("whole route, degrees") << true << true;
}

void WaypointTerrainTest::adjustCoordinate()
{
    QFETCH(bool, degrees);
    QFETCH(bool, moveAll);

    // Latitude 30 and longitude 120 scale to 10^8 without overflow.
    const QGeoCoordinate home(30, 120, kFlightAlt);
    MorvikWaypointMission mission;
    mission.setTakeoffCoordinate(home);
    const QList<QGeoCoordinate> points{ home.atDistanceAndAzimuth(500, 10), home.atDistanceAndAzimuth(900, 70),
                                        home.atDistanceAndAzimuth(700, 160) };
    mission.appendWaypoints(points);
    mission.setFlightAlt(kFlightAlt);
    mission.waypointAt(1)->setCoordAltitudeQuietly(321);   // as terrain following leaves it

    // Out of range or invalid: nothing moves.
    const QVariantList before = mission.wayPointsModel();
    mission.adjustCoordinate(3, home, moveAll);
    mission.adjustCoordinate(-1, home, moveAll);
    mission.adjustCoordinate(0, QGeoCoordinate(), moveAll);
    mission.adjustCoordinate(0, 91.0, 120.0, moveAll);
    QCOMPARE(mission.wayPointsModel(), before);

    answer(mission, { flatLeg(200), flatLeg(200), flatLeg(200), flatLeg(200) });
    QVERIFY(mission.isTerrainPathDataReady());
    QSignalSpy modelSpy(&mission, &MorvikWaypointMission::wayPointsModelChanged);
    const QGeoCoordinate target = points[1].atDistanceAndAzimuth(1234.5, 222);
    if (degrees) {
        mission.adjustCoordinate(1, target.latitude(), target.longitude(), moveAll);
    } else {
        mission.adjustCoordinate(1, target, moveAll);
    }

    auto scaled = [](double degrees) { return static_cast<qint64>(degrees * 1e8); };
    const QGeoCoordinate dragged = mission.wayPointsModel().at(1).value<QGeoCoordinate>();
    QCOMPARE(scaled(dragged.latitude()), scaled(target.latitude()));
    QCOMPARE(scaled(dragged.longitude()), scaled(target.longitude()));
    QCOMPARE(mission.waypointAt(1)->coord().latitude(), dragged.latitude());
    QVERIFY(modelSpy.count() >= 1);
    QVERIFY(!mission.isTerrainPathDataReady());
    QCOMPARE(mission.terrainCollisionLines()->count(), 0);

    const QGeoCoordinate takeoff = mission.takeoffCoordinate();
    if (!moveAll) {
        QCOMPARE(takeoff, home);
        QCOMPARE(mission.waypointAt(1)->coord().altitude(), 321.0);
        QCOMPARE(mission.waypointAt(0)->coord(), QGeoCoordinate(points[0].latitude(), points[0].longitude(), kFlightAlt));
        return;
    }
    // The route moved as one: the same distances and azimuths from the
    // takeoff point, every waypoint at its flightAlt.
    QCOMPARE(takeoff.altitude(), kFlightAlt);
    QVERIFY(takeoff.distanceTo(home) > 1000);
    for (int j = 0; j < points.count(); j++) {
        const QGeoCoordinate moved = mission.waypointAt(j)->coord();
        QVERIFY(std::abs(takeoff.distanceTo(moved) - home.distanceTo(points[j])) < 0.01);
        QVERIFY(std::abs(takeoff.azimuthTo(moved) - home.azimuthTo(points[j])) < 0.01);
        QCOMPARE(moved.altitude(), kFlightAlt);
        QCOMPARE(mission.wayPointsModel().at(j).value<QGeoCoordinate>(), moved);
    }
}

// ---------------------------------------------------------------------------
// The whole road on elevation files

void WaypointTerrainTest::endToEndOnFiles()
{
    QTemporaryDir save;
    AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
    settings->savePath()->setRawValue(save.path());
    const QString folder = QDir(save.path()).filePath(QStringLiteral("SrtmHgt"));
    QVERIFY(QDir().mkpath(folder));
    // Flat at 200 m with a 400 m ridge along row 839, about 92 m north of kHome's row 840.
    QVERIFY(HgtFile::write(QDir(folder).filePath(QStringLiteral("N47E008.hgt")), HgtFile::kSamples3ArcSeconds,
                           [](int row, int) { return qint16(row == 839 ? 400 : 200); }));
    MorvikTerrainController* files = vntApp()->toolbox()->morvikTerrainController();
    files->loadSaveFolder(save.path());
    QCOMPARE(files->terrainFiles()->count(), 1);

    // North across the ridge, then east along flat ground, then home.
    MorvikWaypointMission mission;
    route(mission, { north(300), north(300, 200) }, MorvikMission::ReturnToHome);
    mission.setReturnAlt(100);
    query(mission);
    QTRY_VERIFY_WITH_TIMEOUT(mission.terrainHeights().count() == 3, kVntWaitMs);
    QVERIFY(!mission.terrainQuery());
    QCOMPARE(mission.terrainDataRecieveCount(), 2);
    QCOMPARE(mission.terrainHeights().first().heights.first(), 200.0);
    // The way home crosses the ridge (relief 200 m, 50 m margin): the return
    // altitude becomes its highest sample less the takeoff ground, plus the
    // margin, and the route is checked once more with it.
    const QList<double> home = mission.terrainHeights().at(2).heights;
    const double highest = *std::max_element(home.cbegin(), home.cend());
    QVERIFY(highest > 300);
    QCOMPARE(mission.returnAlt(), highest - 200 + 50);
    QCOMPARE(mission.returnPoint().altitude(), highest - 200 + 50);
    QVERIFY(!mission.isTerrainPathDataReady());
    QVERIFY(!mission.readyToFly());

    QTRY_VERIFY_WITH_TIMEOUT(mission.isTerrainPathDataReady(), kVntWaitMs);
    QCOMPARE(mission.returnAlt(), highest - 200 + 50);
    // The way out crosses the ridge; the leg along flat ground and the way
    // home at the raised altitude do not.
    QCOMPARE(mission.terrainCollisionLines()->count(), 1);
    QCOMPARE(mission.terrainCollisionLines()->value<FlightPath*>(0)->coord2().latitude(), north(300).latitude());
    QVERIFY(!mission.readyToFly());

    files->terrainFiles()->clearAndDeleteContents();
    settings->savePath()->setRawValue(QString());
}

VNT_TEST_APP_MAIN(WaypointTerrainTest)

#include "WaypointTerrainTest.moc"
