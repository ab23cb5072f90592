#include "AppSettings.h"
#include "CameraSection.h"
#include "FlightPathSegment.h"
#include "FlightPathTerrainQuery.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "TakeoffMissionItem.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntTestWaits.h"
#include "VntToolbox.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr double hoverSpeed   = 5.0;
constexpr double cruiseSpeed  = 15.0;
constexpr double ascentSpeed  = 3.0;
constexpr double descentSpeed = 2.0;
const QGeoCoordinate home(47.39, 8.54, 488);

AppSettings* appSettings()
{
    return vntApp()->toolbox()->settingsManager()->appSettings();
}

// Lets the queued recalculations run until none is pending.
void settle(MissionController* controller)
{
    int runs = -1;
    while (controller->flightPathBuildInProgress()
           || runs != controller->flightPathRecalcCount() + controller->flightStatusRecalcCount()) {
        runs = controller->flightPathRecalcCount() + controller->flightStatusRecalcCount();
        QTest::qWait(20);
    }
}

QList<QGeoCoordinate> pathOf(MissionController* controller)
{
    QList<QGeoCoordinate> path;
    for (const QVariant& point : controller->waypointPath()) {
        path << point.value<QGeoCoordinate>();
    }
    return path;
}

bool near(double a, double b, double tolerance = 1e-6)
{
    return std::fabs(a - b) <= tolerance;
}

// Flat terrain this high (AMSL) under every leg, answered at once.
class FlatTerrainQuery : public FlightPathTerrainQuery
{
public:
    explicit FlatTerrainQuery(double height) : _height(height) {}

    void requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) override
    {
        PathHeightInfo_t info;
        info.distanceBetween = fromCoord.distanceTo(toCoord) / 2;
        info.finalDistanceBetween = info.distanceBetween;
        info.heights = { _height, _height, _height };
        emit terrainDataReceived(true, info);
        deleteLater();
    }

private:
    double _height;
};

// A terrain query that answers only when told to.
class HeldTerrainQuery : public FlightPathTerrainQuery
{
public:
    void requestData(const QGeoCoordinate&, const QGeoCoordinate&) override {}

    void answer()
    {
        emit terrainDataReceived(false, {});
        deleteLater();
    }
};

// The legs made by the controller that are not shown once deferred deletes ran.
int unshownLegs(MissionController* mission)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QSet<QObject*> shown;
    for (int i = 0; i < mission->simpleFlightPathSegments()->count(); i++) {
        shown.insert(mission->simpleFlightPathSegments()->get(i));
    }
    for (int i = 0; i < mission->directionArrows()->count(); i++) {
        shown.insert(mission->directionArrows()->get(i));
    }
    int unshown = 0;
    for (FlightPathSegment* segment : mission->findChildren<FlightPathSegment*>(QString(), Qt::FindDirectChildrenOnly)) {
        unshown += shown.contains(segment) ? 0 : 1;
    }
    return unshown;
}

// Lets the path of a plan made by _slicedPlan be made until count legs
// exist: the queued request makes the first slice, each pass one more.
void makeLegs(MissionController* mission, int count)
{
    QCoreApplication::sendPostedEvents(mission, QEvent::MetaCall);
    QElapsedTimer waited;
    waited.start();
    while (mission->findChildren<FlightPathSegment*>(QString(), Qt::FindDirectChildrenOnly).count() < count
           && waited.elapsed() < kVntWaitMs) {
        QCoreApplication::processEvents();
    }
}

// The items after the settings item whose coordinates make the path.
QList<VisualMissionItem*> pathItems(MissionController* mission)
{
    QList<VisualMissionItem*> items;
    for (int i = 1; i < mission->visualItems()->count(); i++) {
        auto* item = mission->visualItems()->value<VisualMissionItem*>(i);
        if (item->specifiesCoordinate() && !item->isStandaloneCoordinate()) {
            items << item;
        }
    }
    return items;
}

// The path and every leg between successive items as the items are now.
void verifyPathFollowsItems(MissionController* mission)
{
    const QList<VisualMissionItem*> items = pathItems(mission);
    const QList<QGeoCoordinate> path = pathOf(mission);
    QCOMPARE(path.count(), items.count());
    QCOMPARE(mission->simpleFlightPathSegments()->count(), items.count() - 1);
    for (int i = 0; i < items.count(); i++) {
        QCOMPARE(path[i], items[i]->coordinate());
        if (i == 0) {
            continue;
        }
        FlightPathSegment* leg = mission->flightPathSegment(items[i - 1], items[i]);
        QVERIFY2(leg, qPrintable(QStringLiteral("no leg to item %1").arg(i)));
        QCOMPARE(leg->coordinate1(), items[i - 1]->exitCoordinate());
        QCOMPARE(leg->coordinate2(), items[i]->coordinate());
        QCOMPARE(leg->coord1AMSLAlt(), items[i - 1]->amslExitAlt());
        QCOMPARE(leg->coord2AMSLAlt(), items[i]->amslEntryAlt());
    }
}

} // namespace

// The mission controller's flight path (path points, legs, arrows) and its
// statistics (distances, hover and cruise times, altitude range), against
// values worked out by hand for small multirotor plans.
class MissionFlightPathTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void emptyPlan();
    void takeoffAndTwoWaypoints();
    void returnToLaunchEndsPath();
    void speedChangeAppliesToFollowingLegs();
    void equalAltitudesGiveNoRange();
    void legsReusedWhileOrderHolds();
    void itemChangesReachThePlan_data();
    void itemChangesReachThePlan();
    void legEndsFollowTheirItems_data();
    void legEndsFollowTheirItems();
    void slicedPathReplacedByNewPlan();
    void planEditedWhileItsPathIsMade_data();
    void planEditedWhileItsPathIsMade();
    void firstTerrainQueriesBounded();

private:
    struct Plan {
        std::unique_ptr<PlanMasterController> master;
        MissionController*  mission = nullptr;
        TakeoffMissionItem* takeoff = nullptr;
        SimpleMissionItem*  a = nullptr;
        SimpleMissionItem*  b = nullptr;
    };
    // Multirotor plan: home, takeoff at home, A 100 m north of it, B 200 m east of A.
    Plan _takeoffPlan();
    // Plan view of count waypoints 30 m apart north from start, 20 m high;
    // its path, not made yet, is made one item per pass of the event loop.
    static std::unique_ptr<PlanMasterController> _slicedPlan(int count, const QGeoCoordinate& start);
};

void MissionFlightPathTest::init()
{
    appSettings()->offlineEditingFirmwareClass()->setRawValue(12);
    appSettings()->offlineEditingVehicleClass()->setRawValue(2);
    appSettings()->offlineEditingHoverSpeed()->setRawValue(hoverSpeed);
    appSettings()->offlineEditingCruiseSpeed()->setRawValue(cruiseSpeed);
    appSettings()->offlineEditingAscentSpeed()->setRawValue(ascentSpeed);
    appSettings()->offlineEditingDescentSpeed()->setRawValue(descentSpeed);
}

MissionFlightPathTest::Plan MissionFlightPathTest::_takeoffPlan()
{
    Plan plan;
    plan.master = std::make_unique<PlanMasterController>();
    plan.master->setFlyView(false);
    plan.master->start();
    plan.mission = plan.master->missionController();
    plan.mission->settingsItem()->_setCoordinateWorker(home);
    plan.mission->settingsItem()->plannedHomePositionAltitude()->setRawValue(home.altitude());
    plan.takeoff = qobject_cast<TakeoffMissionItem*>(plan.mission->insertTakeoffItem(QGeoCoordinate(), -1));
    plan.takeoff->setCoordinate(home);
    plan.takeoff->altitude()->setRawValue(30.0);
    const QGeoCoordinate a = home.atDistanceAndAzimuth(100, 0);
    const QGeoCoordinate b = a.atDistanceAndAzimuth(200, 90);
    plan.a = qobject_cast<SimpleMissionItem*>(plan.mission->insertSimpleMissionItem(a, -1));
    plan.b = qobject_cast<SimpleMissionItem*>(plan.mission->insertSimpleMissionItem(b, -1));
    plan.a->altitude()->setRawValue(30.0);
    plan.b->altitude()->setRawValue(30.0);
    settle(plan.mission);
    return plan;
}

void MissionFlightPathTest::emptyPlan()
{
    PlanMasterController master;
    master.setFlyView(false);
    master.start();
    MissionController* mission = master.missionController();
    settle(mission);
    QCOMPARE(pathOf(mission), (QList<QGeoCoordinate>{ QGeoCoordinate(0, 0), QGeoCoordinate(0, 0) }));
    QCOMPARE(mission->simpleFlightPathSegments()->count(), 0);
    QCOMPARE(mission->directionArrows()->count(), 0);
    QCOMPARE(mission->missionDistance(), 0.0);
    QCOMPARE(mission->missionTime(), 0.0);
    QCOMPARE(mission->missionMaxTelemetry(), 0.0);
    QCOMPARE(mission->batteriesRequired(), -1);
    QCOMPARE(mission->batteryChangePoint(), -1);
}

void MissionFlightPathTest::takeoffAndTwoWaypoints()
{
    Plan plan = _takeoffPlan();
    MissionController* mission = plan.mission;

    const QList<QGeoCoordinate> path = pathOf(mission);
    QCOMPARE(path.count(), 4);
    QCOMPARE(path[0].latitude(), home.latitude());
    QCOMPARE(path[2], plan.a->coordinate());
    QCOMPARE(path[3], plan.b->coordinate());

    // Legs: home → takeoff (straight up), takeoff → A, A → B.
    QCOMPARE(mission->simpleFlightPathSegments()->count(), 3);
    auto* takeoffLeg = mission->simpleFlightPathSegments()->value<FlightPathSegment*>(0);
    QCOMPARE(takeoffLeg->segmentType(), FlightPathSegment::SegmentTypeTakeoff);
    QCOMPARE(takeoffLeg->coord1AMSLAlt(), plan.takeoff->amslEntryAlt());
    QCOMPARE(takeoffLeg->coord1AMSLAlt(), home.altitude() + 30);
    QCOMPARE(mission->simpleFlightPathSegments()->value<FlightPathSegment*>(2)->segmentType(), FlightPathSegment::SegmentTypeGeneric);
    // Arrows on the legs ending at A and B, and once more on the last leg.
    QCOMPARE(mission->directionArrows()->count(), 3);
    QCOMPARE(mission->directionArrows()->get(2), mission->directionArrows()->get(1));
    QCOMPARE(mission->flightPathSegment(plan.a, plan.b), mission->directionArrows()->get(1));

    // By hand: the takeoff climbs 30 m at 3 m/s (10 s); 100 m + 200 m at 5 m/s (60 s).
    const double takeoffOffset = home.distanceTo(plan.takeoff->coordinate());
    QVERIFY(near(mission->missionDistance(), takeoffOffset + 300.0, 0.01));
    QVERIFY(near(mission->missionHoverDistance(), mission->missionDistance()));
    QCOMPARE(mission->missionCruiseDistance(), 0.0);
    QVERIFY2(near(mission->missionTime(), 10.0 + (takeoffOffset + 300.0) / hoverSpeed, 0.01), qPrintable(QString::number(mission->missionTime())));
    QVERIFY(near(mission->missionHoverTime(), mission->missionTime()));
    QVERIFY(near(mission->missionMaxTelemetry(), std::sqrt(100.0 * 100.0 + 200.0 * 200.0), 0.5));

    QVERIFY(near(plan.a->distance(), 100.0, 0.01));
    QVERIFY(near(plan.a->azimuth(), 0.0, 0.01));
    QVERIFY(near(plan.b->distance(), 200.0, 0.01));
    QVERIFY(near(plan.b->azimuth(), 90.0, 0.1));
    QVERIFY(near(plan.b->distanceFromStart(), takeoffOffset + 300.0, 0.01));
    QCOMPARE(plan.b->altDifference(), 0.0);
    // The vehicle turns to face each leg.
    QVERIFY(near(plan.b->missionVehicleYaw(), 90.0, 0.1));

    QCOMPARE(mission->minAMSLAltitude(), home.altitude());
    QCOMPARE(mission->maxAMSLAltitude(), home.altitude() + 30);
    QCOMPARE(plan.a->altPercent(), 1.0);
}

void MissionFlightPathTest::returnToLaunchEndsPath()
{
    Plan plan = _takeoffPlan();
    MissionController* mission = plan.mission;
    // RTL after B, then a waypoint C that is never flown.
    auto* rtl = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(QGeoCoordinate(), -1));
    rtl->setCommand(20);
    auto* c = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(plan.b->coordinate().atDistanceAndAzimuth(500, 0), -1));
    c->altitude()->setRawValue(30.0);
    settle(mission);

    // The path ends at B in the plan view; the leg back home is drawn.
    QCOMPARE(pathOf(mission).count(), 4);
    QCOMPARE(mission->simpleFlightPathSegments()->count(), 4);
    QVERIFY(mission->flightPathSegment(plan.b, mission->settingsItem()));
    QVERIFY(!mission->flightPathSegment(plan.b, c));

    const double takeoffOffset = home.distanceTo(plan.takeoff->coordinate());
    const double back = home.distanceTo(plan.b->coordinate());
    const double expectedDistance = takeoffOffset + 300.0 + back;
    // Descent of 30 m at 2 m/s.
    const double expectedTime = 10.0 + expectedDistance / hoverSpeed + 30.0 / descentSpeed;
    QVERIFY(near(mission->missionDistance(), expectedDistance, 0.01));
    QVERIFY2(near(mission->missionTime(), expectedTime, 0.01), qPrintable(QStringLiteral("%1 %2").arg(mission->missionTime()).arg(expectedTime)));
    QCOMPARE(c->distance(), 0.0);
}

void MissionFlightPathTest::speedChangeAppliesToFollowingLegs()
{
    Plan plan = _takeoffPlan();
    MissionController* mission = plan.mission;
    const double before = mission->missionTime();
    // A's speed (8 m/s) takes effect for the leg from A to B.
    plan.a->speedSection()->setSpecifyFlightSpeed(true);
    plan.a->speedSection()->flightSpeed()->setRawValue(8.0);
    settle(mission);
    QVERIFY2(near(mission->missionTime(), before - 200.0 / hoverSpeed + 200.0 / 8.0, 0.01), qPrintable(QString::number(mission->missionTime())));
    QCOMPARE(mission->missionFlightStatus().hoverSpeed, 8.0);
}

void MissionFlightPathTest::equalAltitudesGiveNoRange()
{
    Plan plan = _takeoffPlan();
    MissionController* mission = plan.mission;
    // Home at the takeoff's altitude: every item at the same AMSL altitude.
    plan.takeoff->altitude()->setRawValue(0.0);
    plan.a->altitude()->setRawValue(0.0);
    plan.b->altitude()->setRawValue(0.0);
    settle(mission);
    QCOMPARE(mission->minAMSLAltitude(), mission->maxAMSLAltitude());
    for (VisualMissionItem* item : { static_cast<VisualMissionItem*>(plan.takeoff), static_cast<VisualMissionItem*>(plan.a),
                                     static_cast<VisualMissionItem*>(plan.b) }) {
        QCOMPARE(item->altPercent(), 0.0);
        QVERIFY(std::isnan(item->terrainPercent()));
        QVERIFY(!item->terrainCollision());
    }
}

void MissionFlightPathTest::legsReusedWhileOrderHolds()
{
    Plan plan = _takeoffPlan();
    MissionController* mission = plan.mission;
    FlightPathSegment* leg = mission->flightPathSegment(plan.a, plan.b);
    QVERIFY(leg);
    // A move keeps the leg (and its terrain heights); it follows the item.
    const QGeoCoordinate moved = plan.b->coordinate().atDistanceAndAzimuth(50, 180);
    plan.b->setCoordinate(moved);
    settle(mission);
    QCOMPARE(mission->flightPathSegment(plan.a, plan.b), leg);
    QCOMPARE(leg->coordinate2(), moved);
    // A waypoint between them replaces it by two new legs.
    auto* between = mission->insertSimpleMissionItem(plan.a->coordinate().atDistanceAndAzimuth(10, 90), 3);
    settle(mission);
    QVERIFY(!mission->flightPathSegment(plan.a, plan.b));
    QVERIFY(mission->flightPathSegment(plan.a, between));
    QVERIFY(mission->flightPathSegment(between, plan.b));
    QCOMPARE(mission->simpleFlightPathSegments()->count(), 4);
}

namespace {

enum ItemChange { MoveB, HoldAtA, GimbalYawAtA, CommandWithoutCoordinateAtA };

} // namespace

// What an item changes reaches the plan through the one signal the
// controller follows per item: the path, the statistics, the numbering and
// the parent of items without a coordinate follow.
void MissionFlightPathTest::itemChangesReachThePlan_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("moved: the path")                                    << int(MoveB);
    QTest::newRow("hold time: the mission time")                        << int(HoldAtA);
    QTest::newRow("gimbal yaw: the yaw at the next item and numbering") << int(GimbalYawAtA);
    QTest::newRow("command without coordinate: path and parent")        << int(CommandWithoutCoordinateAtA);
}

void MissionFlightPathTest::itemChangesReachThePlan()
{
    QFETCH(int, change);
    Plan plan = _takeoffPlan();
    MissionController* mission = plan.mission;
    const double timeBefore = mission->missionTime();
    QCOMPARE(pathOf(mission).count(), 4);

    switch (change) {
    case MoveB: {
        const QGeoCoordinate moved = plan.b->coordinate().atDistanceAndAzimuth(80, 0);
        plan.b->setCoordinate(moved);
        settle(mission);
        QCOMPARE(pathOf(mission).last(), moved);
        QVERIFY(near(plan.b->distance(), plan.a->coordinate().distanceTo(moved), 0.01));
        break;
    }
    case HoldAtA:
        plan.a->missionItem().setParam1(10);
        settle(mission);
        QVERIFY2(near(mission->missionTime(), timeBefore + 10, 0.01), qPrintable(QString::number(mission->missionTime())));
        break;
    case GimbalYawAtA:
        plan.a->cameraSection()->setSpecifyGimbal(true);
        plan.a->cameraSection()->gimbalYaw()->setRawValue(45.0);
        settle(mission);
        QCOMPARE(plan.b->missionGimbalYaw(), 45.0);
        // A writes a gimbal command after itself: B comes one number later.
        QCOMPARE(plan.a->lastSequenceNumber(), plan.a->sequenceNumber() + 1);
        QCOMPARE(plan.b->sequenceNumber(), plan.a->lastSequenceNumber() + 1);
        break;
    case CommandWithoutCoordinateAtA:
        plan.a->setCommand(SimpleMissionItem::cmdConditionDelay);
        settle(mission);
        QCOMPARE(pathOf(mission).count(), 3);
        QCOMPARE(pathOf(mission).last(), plan.b->coordinate());
        QCOMPARE(plan.a->parentItem(), plan.takeoff);
        QCOMPARE(plan.takeoff->childItems()->count(), 1);
        QCOMPARE(plan.takeoff->childItems()->get(0), plan.a);
        break;
    }
}

namespace {

enum LegEndChange { MoveA, LowerA, RaiseTakeoff };

} // namespace

// A leg follows the items at its ends at once, without a new path: its
// coordinates, its altitudes (straight up over a multirotor's takeoff) and
// so its terrain collision; the statistics follow.
void MissionFlightPathTest::legEndsFollowTheirItems_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("A moved")                           << int(MoveA);
    QTest::newRow("A lowered below the terrain")       << int(LowerA);
    QTest::newRow("takeoff raised: climbs straight up") << int(RaiseTakeoff);
}

void MissionFlightPathTest::legEndsFollowTheirItems()
{
    QFETCH(int, change);
    const double terrain = home.altitude() + 20;
    FlightPathTerrainQuery::setFactory([terrain]() { return new FlatTerrainQuery(terrain); });
    Plan plan = _takeoffPlan();
    MissionController* mission = plan.mission;
    QVERIFY(QTest::qWaitFor([&]() { return mission->firstTerrainQueriesWaiting() == 0; }, kVntWaitMs));
    FlightPathSegment* takeoffLeg = mission->flightPathSegment(mission->settingsItem(), plan.takeoff);
    FlightPathSegment* toA   = mission->flightPathSegment(plan.takeoff, plan.a);
    FlightPathSegment* fromA = mission->flightPathSegment(plan.a, plan.b);
    QVERIFY(takeoffLeg && toA && fromA);
    QCOMPARE(fromA->amslTerrainHeights().count(), 3);
    QVERIFY(!toA->terrainCollision() && !fromA->terrainCollision());

    switch (change) {
    case MoveA: {
        const QGeoCoordinate moved = plan.a->coordinate().atDistanceAndAzimuth(40, 270);
        plan.a->setCoordinate(moved);
        QCOMPARE(toA->coordinate2(), moved);
        QCOMPARE(fromA->coordinate1(), moved);
        QVERIFY(near(fromA->totalDistance(), moved.distanceTo(plan.b->coordinate()), 0.01));
        settle(mission);
        QCOMPARE(mission->flightPathSegment(plan.a, plan.b), fromA);
        QVERIFY(near(plan.b->distance(), moved.distanceTo(plan.b->coordinate()), 0.01));
        break;
    }
    case LowerA:
        plan.a->altitude()->setRawValue(10.0);
        QCOMPARE(toA->coord2AMSLAlt(), home.altitude() + 10);
        QCOMPARE(fromA->coord1AMSLAlt(), home.altitude() + 10);
        QVERIFY(toA->terrainCollision());
        QVERIFY(fromA->terrainCollision());
        QVERIFY(!takeoffLeg->terrainCollision());
        settle(mission);
        QCOMPARE(plan.b->altDifference(), 20.0);
        plan.a->altitude()->setRawValue(30.0);
        QVERIFY(!toA->terrainCollision() && !fromA->terrainCollision());
        break;
    case RaiseTakeoff:
        plan.takeoff->altitude()->setRawValue(50.0);
        QCOMPARE(takeoffLeg->coord1AMSLAlt(), home.altitude() + 50);
        QCOMPARE(takeoffLeg->coord2AMSLAlt(), home.altitude() + 50);
        QCOMPARE(toA->coord1AMSLAlt(), plan.takeoff->amslExitAlt());
        settle(mission);
        QCOMPARE(mission->maxAMSLAltitude(), home.altitude() + 50);
        break;
    }
    FlightPathTerrainQuery::setFactory({});
}

std::unique_ptr<PlanMasterController> MissionFlightPathTest::_slicedPlan(int count, const QGeoCoordinate& start)
{
    auto master = std::make_unique<PlanMasterController>();
    master->setFlyView(false);
    master->start();
    MissionController* mission = master->missionController();
    mission->setFlightPathSliceMsecs(0);
    for (int i = 0; i < count; i++) {
        auto* item = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(start.atDistanceAndAzimuth(30.0 * i, 0), -1));
        item->altitude()->setRawValue(20.0);
    }
    return master;
}

// A plan replaced while its path is still being made: only the new plan's
// legs are shown and kept.
void MissionFlightPathTest::slicedPathReplacedByNewPlan()
{
    const QGeoCoordinate first(47.39, 8.54);
    auto master = _slicedPlan(12, first);
    MissionController* mission = master->missionController();
    makeLegs(mission, 3);
    QVERIFY(mission->flightPathBuildInProgress());
    QCOMPARE(mission->findChildren<FlightPathSegment*>(QString(), Qt::FindDirectChildrenOnly).count(), 3);

    mission->removeAll();
    QVERIFY(!mission->flightPathBuildInProgress());
    const QGeoCoordinate second(47.50, 8.60);
    for (int i = 0; i < 3; i++) {
        mission->insertSimpleMissionItem(second.atDistanceAndAzimuth(50.0 * i, 90), -1);
    }
    settle(mission);

    QCOMPARE(mission->visualItems()->count(), 4);
    verifyPathFollowsItems(mission);
    for (int i = 0; i < mission->simpleFlightPathSegments()->count(); i++) {
        auto* leg = mission->simpleFlightPathSegments()->value<FlightPathSegment*>(i);
        QVERIFY(leg->coordinate1().distanceTo(second) < 1000);
        QVERIFY(leg->coordinate2().distanceTo(second) < 1000);
    }
    QCOMPARE(unshownLegs(mission), 0);
}

namespace {

enum PathEdit { MoveMade, MoveAhead, InsertAhead, RemoveMade, RaiseMade };

} // namespace

// An edit while the path is made ends with the path of the plan as edited:
// edits of the items already walked, of those ahead, of the list itself, and
// an altitude (which does not start the path again).
void MissionFlightPathTest::planEditedWhileItsPathIsMade_data()
{
    QTest::addColumn<int>("edit");
    QTest::newRow("item already walked moved")   << int(MoveMade);
    QTest::newRow("item ahead moved")            << int(MoveAhead);
    QTest::newRow("item inserted ahead")         << int(InsertAhead);
    QTest::newRow("item already walked removed") << int(RemoveMade);
    QTest::newRow("item already walked raised")  << int(RaiseMade);
}

void MissionFlightPathTest::planEditedWhileItsPathIsMade()
{
    QFETCH(int, edit);
    const QGeoCoordinate start(47.39, 8.54);
    auto master = _slicedPlan(30, start);
    MissionController* mission = master->missionController();
    // On until the legs to and from item 2 are made.
    makeLegs(mission, 2);
    QVERIFY(mission->flightPathBuildInProgress());
    QVERIFY(mission->simpleFlightPathSegments()->count() == 0);
    auto* walked = mission->visualItems()->value<SimpleMissionItem*>(2);
    auto* ahead  = mission->visualItems()->value<SimpleMissionItem*>(25);

    switch (edit) {
    case MoveMade:
        walked->setCoordinate(walked->coordinate().atDistanceAndAzimuth(15, 90));
        break;
    case MoveAhead:
        ahead->setCoordinate(ahead->coordinate().atDistanceAndAzimuth(15, 90));
        break;
    case InsertAhead:
        mission->insertSimpleMissionItem(start.atDistanceAndAzimuth(100, 45), 20);
        break;
    case RemoveMade:
        mission->removeVisualItem(2);
        break;
    case RaiseMade:
        // Not a new path: the legs made so far follow the item.
        walked->altitude()->setRawValue(60.0);
        QVERIFY(mission->flightPathBuildInProgress());
        break;
    }
    settle(mission);
    verifyPathFollowsItems(mission);
    QCOMPARE(unshownLegs(mission), 0);
}

// The first terrain queries of a path's legs: no more than the bound wait
// for answers at once; each answer lets another leg ask.
void MissionFlightPathTest::firstTerrainQueriesBounded()
{
    QList<QPointer<HeldTerrainQuery>> asked;
    FlightPathTerrainQuery::setFactory([&asked]() {
        auto* query = new HeldTerrainQuery;
        asked << query;
        return query;
    });
    constexpr int beyond = 20;
    const int legs = MissionController::maxFirstTerrainQueries + beyond;
    auto master = _slicedPlan(legs + 1, QGeoCoordinate(47.39, 8.54));
    MissionController* mission = master->missionController();
    settle(mission);
    QCOMPARE(mission->simpleFlightPathSegments()->count(), legs);
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), MissionController::maxFirstTerrainQueries, kVntWaitMs);
    QTest::qWait(5 * MissionController::firstTerrainQueryWaitMsecs);
    QCOMPARE(asked.count(), MissionController::maxFirstTerrainQueries);
    QCOMPARE(mission->firstTerrainQueriesWaiting(), beyond);

    for (int i = 0; i < beyond; i++) {
        asked[i]->answer();
    }
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), legs, kVntWaitMs);
    QCOMPARE(mission->firstTerrainQueriesWaiting(), 0);

    FlightPathTerrainQuery::setFactory({});
    for (const QPointer<HeldTerrainQuery>& query : asked) {
        delete query.data();
    }
}

VNT_TEST_APP_MAIN(MissionFlightPathTest)

#include "MissionFlightPathTest.moc"
