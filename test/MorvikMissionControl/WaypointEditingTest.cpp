// Editing a waypoint route: adding, inserting, placing, removing, swapping,
// moving and rotating waypoints, the loop waypoint, the messages the operator
// sees, and the vehicle's position as a waypoint (simulated vehicle).

#include "Fact.h"
#include "MorvikMessages.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SimulatedTelemetry.h"
#include "VehicleTestFixture.h"
#include "VntGeo.h"
#include "VntTestApp.h"
#include "WaypointAction.h"
#include "WaypointItem.h"

#include <QPointF>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// Where every route starts; offsets are (north, east) metres from it.
const QGeoCoordinate kOrigin(47.0, 8.0);
// Moving to a target at 999 m and adding a point from a vehicle at about 1234.57 m both use
// altitudes far from this one, so a wrongly chosen altitude shows up in the comparisons.
constexpr double kFlightAlt = 50;
// Positions compare within this many metres.
constexpr double kToleranceM = 0.01;

// Returns a coordinate without altitude: only latitude and longitude are copied out of the
// conversion. Any altitude later found on a waypoint built from it was therefore supplied by the
// mission.
QGeoCoordinate at(const QPointF& offset)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(offset.x(), offset.y(), 0, kOrigin, coordinate);
    return QGeoCoordinate(coordinate.latitude(), coordinate.longitude());
}

// Inverse of at(). The altitude is stripped first because kOrigin has none, and the down component
// is dropped, so comparisons of offsets are purely horizontal. Altitudes have to be checked
// separately.
QPointF offsetOf(const QGeoCoordinate& coordinate)
{
    double north = 0, east = 0, down = 0;
    convertGeoToNed(QGeoCoordinate(coordinate.latitude(), coordinate.longitude()), kOrigin, north, east, down);
    return QPointF(north, east);
}

// A NaN in either point makes the distance NaN, and NaN compares false with the tolerance. The NaN
// marker returned by routeOf() therefore matches no expected waypoint.
bool near(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y()) < kToleranceM;
}

// Prints north, then east, to the millimetre, which is finer than the 1 cm tolerance, so a failure
// message shows by how much a point missed.
QString text(const QPointF& p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 3).arg(p.y(), 0, 'f', 3);
}

// A mission at flight altitude 50: the takeoff point at the origin (unless
// none is wanted) and one waypoint per offset.
void build(MorvikWaypointMission& mission, bool withTakeoff, const QList<QPointF>& route)
{
    // Set before any point is appended, because the points from at() carry no altitude and the
    // tests expect 50 on the takeoff point and on the waypoints.
    mission.setFlightAlt(kFlightAlt);
    // Without a takeoff point the route argument is ignored: the first coordinate appended would
    // become the takeoff point instead of waypoint 0.
    if (!withTakeoff) {
        return;
    }
    mission.appendWaypoint(kOrigin);
    for (const QPointF& offset : route) {
        mission.appendWaypoint(at(offset));
    }
}

// The route's waypoints (items and the coordinate list must agree).
QList<QPointF> routeOf(const MorvikWaypointMission& mission)
{
    QList<QPointF> offsets;
    const QVariantList list = mission.wayPointsModel();
    const QList<WaypointItem*> items = mission.waypointItems();
    if (list.count() != items.count()) {
        // One NaN point signals disagreement between the two lists. If the caller expects a single
        // waypoint, the position check fails; for another expected length, including zero, the
        // count check fails.
        return { QPointF(qQNaN(), qQNaN()) };
    }
    for (int i = 0; i < items.count(); i++) {
        const QPointF fromItem = offsetOf(items[i]->coord());
        // The mission keeps each position both in an item and in the coordinate list. Comparing
        // them here makes each test that reads the route also check that an edit updated both.
        if (!near(fromItem, offsetOf(list[i].value<QGeoCoordinate>()))) {
            return { QPointF(qQNaN(), qQNaN()) };
        }
        offsets.append(fromItem);
    }
    return offsets;
}

} // namespace


// Each test builds its own missions, so the only state shared between tests is _shown, filled by
// the message observer. The observer is installed once for the whole run, and the list is emptied
// before each test.
class WaypointEditingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void edits_data();
    void edits();
    void swapCarriesValuesAndActions();
    void newWaypointHoldsNoTime();
    void rotations();
    void rotationOutsideRoute();
    void moveAll();
    void moveAllWithoutTakeoff();
    void centerMovesRoute();
    void loopWaypoint();
    void removeAllKeepsTakeoff();
    void planeConversions();
    void appendCopy();
    void waypointFromVehicle();

private:
    // One indicator message with its display time in milliseconds. The -1 default matches the
    // value that edits_data() gives to rows expecting no message.
    struct Shown {
        int     msecs = -1;
        QString text;
    };
    QList<Shown> _shown;
};

void WaypointEditingTest::initTestCase()
{
    VntTestApp::captureConsole();
    // The lambda captures this, so it must be removed before the test object goes away;
    // cleanupTestCase() does that. Messages of other kinds are dropped and do not count in the
    // checks on _shown.
    MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int msecs, const QString& text) {
        if (kind == MorvikMessages::Indicator) {
            _shown.append({ msecs, text });
        }
    });
}

void WaypointEditingTest::init()
{
    // Qt Test calls init() before each test function and before each data row, so messages from
    // one row cannot be counted in the next.
    _shown.clear();
}

void WaypointEditingTest::cleanupTestCase()
{
    // An empty function replaces the observer that still holds a pointer to this object.
    MorvikMessages::setObserver({});
}

// Each row names an operation and its arguments, which edits() turns into one call. A NaN
// expectedTakeoff means that no takeoff point may exist afterwards, and its altitude is then not
// compared. An empty expectedMessage means that nothing may be shown, and expectedMsecs is then
// ignored.
void WaypointEditingTest::edits_data()
{
    QTest::addColumn<bool>("withTakeoff");
    QTest::addColumn<QList<QPointF>>("route");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QList<QPointF>>("expectedRoute");
    QTest::addColumn<QPointF>("expectedTakeoff");
    QTest::addColumn<double>("expectedTakeoffAlt");
    QTest::addColumn<int>("expectedSelected");
    QTest::addColumn<QStringList>("expectedSignals");
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<int>("expectedMsecs");

    const QList<QPointF> two{ { 100, 0 }, { 200, 0 } };
    const QList<QPointF> three{ { 100, 0 }, { 200, 0 }, { 300, 0 } };
    const QPointF origin(0, 0);
    const QString takeoffFirst = QStringLiteral("Please add takeoff point first!");

    // The appended point goes into the takeoff coordinate and not into the route, so the expected
    // route stays empty while the takeoff signal fires.
    QTest::newRow("first append is the takeoff point")
        << false << QList<QPointF>{} << "append" << QVariantList{ 0.0, 0.0 }
        << QList<QPointF>{} << origin << kFlightAlt << 0 << QStringList{ "addTakeoff" } << QString() << -1;
    QTest::newRow("second append is waypoint 0")
        << true << QList<QPointF>{} << "append" << QVariantList{ 100.0, 0.0 }
        << QList<QPointF>{ { 100, 0 } } << origin << kFlightAlt << 0 << QStringList{} << QString() << -1;
    // Index 0 names the leg that starts at waypoint 0. Between 100 m and 200 m north the new point
    // lands at 150 m and becomes waypoint 1, yet the signal carries the index that was passed, 0.
    QTest::newRow("midpoint insertion")
        << true << two << "insertMidpoint" << QVariantList{ 0 }
        << QList<QPointF>{ { 100, 0 }, { 150, 0 }, { 200, 0 } } << origin << kFlightAlt << 0
        << QStringList{ "insert 0" } << QString() << -1;
    // Waypoint 1 is the last one, so no leg follows it. The call changes nothing and shows no
    // message.
    QTest::newRow("midpoint after the last leg")
        << true << two << "insertMidpoint" << QVariantList{ 1 }
        << two << origin << kFlightAlt << 0 << QStringList{} << QString() << -1;
    QTest::newRow("midpoint without takeoff")
        << false << QList<QPointF>{} << "insertMidpoint" << QVariantList{ 0 }
        << QList<QPointF>{} << QPointF(qQNaN(), qQNaN()) << qQNaN() << 0 << QStringList{} << takeoffFirst << 3000;
    // Index 2 equals the waypoint count, so the point goes at the end. It is measured from the
    // waypoint before it: 100 m at azimuth 90 from (200, 0) gives (200, 100). The new waypoint
    // becomes the selected one.
    QTest::newRow("by distance and azimuth")
        << true << two << "add" << QVariantList{ 2, 90.0, 100.0 }
        << QList<QPointF>{ { 100, 0 }, { 200, 0 }, { 200, 100 } } << origin << kFlightAlt << 2
        << QStringList{ "insert 2" } << QString() << -1;
    // The angle is taken from the direction back to the previous point. At (200, 0) that direction
    // is azimuth 180, and 180 - 180 = 0 points north, giving (300, 0).
    QTest::newRow("intersection angle 180 continues the leg")
        << true << two << "addIntersection" << QVariantList{ 2, 180.0, 100.0 }
        << QList<QPointF>{ { 100, 0 }, { 200, 0 }, { 300, 0 } } << origin << kFlightAlt << 2
        << QStringList{ "insert 2" } << QString() << -1;
    // The same back direction of 180 less an angle of 90 leaves azimuth 90, so the new point lies
    // to the east. This row fixes the side to which the angle opens, which an angle of 180 cannot
    // show.
    QTest::newRow("intersection angle 90 from the leg back")
        << true << two << "addIntersection" << QVariantList{ 2, 90.0, 100.0 }
        << QList<QPointF>{ { 100, 0 }, { 200, 0 }, { 200, 100 } } << origin << kFlightAlt << 2
        << QStringList{ "insert 2" } << QString() << -1;
    // With an empty route the index does not matter for placement: the point becomes waypoint 0,
    // 100 m east of the takeoff point. The signal still reports the 5 that was asked for.
    QTest::newRow("first waypoint from the takeoff point")
        << true << QList<QPointF>{} << "add" << QVariantList{ 5, 90.0, 100.0 }
        << QList<QPointF>{ { 0, 100 } } << origin << kFlightAlt << 0
        << QStringList{ "insert 5" } << QString() << -1;
    QTest::newRow("by angle without takeoff")
        << false << QList<QPointF>{} << "add" << QVariantList{ 0, 90.0, 100.0 }
        << QList<QPointF>{} << QPointF(qQNaN(), qQNaN()) << qQNaN() << 0 << QStringList{} << takeoffFirst << 3000;
    // With two waypoints, index 2 is the last that is accepted, as the rows above show. Index 3 is
    // ignored without a message, unlike a missing takeoff point.
    QTest::newRow("by angle beyond the end")
        << true << two << "add" << QVariantList{ 3, 90.0, 100.0 }
        << two << origin << kFlightAlt << 0 << QStringList{} << QString() << -1;
    // The message and the signal name the index the waypoint had before removal. Selection ends on
    // 1, the last of the two remaining waypoints, here and when waypoint 2 is removed.
    QTest::newRow("remove waypoint 0")
        << true << three << "remove" << QVariantList{ 0 }
        << QList<QPointF>{ { 200, 0 }, { 300, 0 } } << origin << kFlightAlt << 1
        << QStringList{ "delete 0" } << "Delete waypoint 0" << 3000;
    QTest::newRow("remove waypoint 2")
        << true << three << "remove" << QVariantList{ 2 }
        << two << origin << kFlightAlt << 1 << QStringList{ "delete 2" } << "Delete waypoint 2" << 3000;
    QTest::newRow("remove outside")
        << true << three << "remove" << QVariantList{ 3 }
        << three << origin << kFlightAlt << 0 << QStringList{} << QString() << -1;
    // The first argument is a waypoint index, and the base is the point before it: 50 m east of
    // waypoint 0 at (100, 0) gives (100, 50). No insert or delete signal is expected, since the
    // count is unchanged.
    QTest::newRow("adjust waypoint 1 from waypoint 0")
        << true << two << "adjust" << QVariantList{ 1, 90.0, 50.0 }
        << QList<QPointF>{ { 100, 0 }, { 100, 50 } } << origin << kFlightAlt << 0 << QStringList{} << QString() << -1;
    // Waypoint 0 has no waypoint before it, so the takeoff point is its base: 40 m at azimuth 270
    // gives an east offset of -40.
    QTest::newRow("adjust waypoint 0 from the takeoff point")
        << true << two << "adjust" << QVariantList{ 0, 270.0, 40.0 }
        << QList<QPointF>{ { 0, -40 }, { 200, 0 } } << origin << kFlightAlt << 0 << QStringList{} << QString() << -1;
    // The four-argument form takes base point, adjusted point, azimuth and distance. Here 0 is the
    // takeoff point and n is waypoint n - 1, so both arguments mean waypoint 0. The message is
    // compared letter for letter, so its spelling must match the mission's text.
    QTest::newRow("same base and adjusted point")
        << true << two << "adjustPoints" << QVariantList{ 1, 1, 45.0, 50.0 }
        << two << origin << kFlightAlt << 0 << QStringList{}
        << "Base waypoint is the same with adjust waypoint index, can not excute the action!" << 5000;
    // Point 2 is waypoint 1 at (200, 0) and point 0 is the takeoff point, which moves to 30 m
    // south of it: 200 - 30 = 170. The waypoints themselves stay where they are.
    QTest::newRow("takeoff point from waypoint 1")
        << true << two << "adjustPoints" << QVariantList{ 2, 0, 180.0, 30.0 }
        << two << QPointF(170, 0) << kFlightAlt << 0 << QStringList{} << QString() << -1;
    QTest::newRow("waypoint 1 from the takeoff point")
        << true << two << "adjustPoints" << QVariantList{ 0, 2, 0.0, 30.0 }
        << QList<QPointF>{ { 100, 0 }, { 30, 0 } } << origin << kFlightAlt << 0 << QStringList{} << QString() << -1;
    // The base may come later in the route than the point being adjusted. Waypoint 0 moves to 10 m
    // east of waypoint 1, and the order of the route is kept.
    QTest::newRow("waypoint 0 from waypoint 1")
        << true << two << "adjustPoints" << QVariantList{ 2, 1, 90.0, 10.0 }
        << QList<QPointF>{ { 200, 10 }, { 200, 0 } } << origin << kFlightAlt << 0 << QStringList{} << QString() << -1;
    QTest::newRow("points without takeoff")
        << false << QList<QPointF>{} << "adjustPoints" << QVariantList{ 0, 1, 0.0, 30.0 }
        << QList<QPointF>{} << QPointF(qQNaN(), qQNaN()) << qQNaN() << 0 << QStringList{} << takeoffFirst << 3000;
}

void WaypointEditingTest::edits()
{
    QFETCH(bool, withTakeoff);
    QFETCH(QList<QPointF>, route);
    QFETCH(QString, operation);
    QFETCH(QVariantList, args);
    QFETCH(QList<QPointF>, expectedRoute);
    QFETCH(QPointF, expectedTakeoff);
    QFETCH(double, expectedTakeoffAlt);
    QFETCH(int, expectedSelected);
    QFETCH(QStringList, expectedSignals);
    QFETCH(QString, expectedMessage);
    QFETCH(int, expectedMsecs);

    MorvikWaypointMission mission;
    build(mission, withTakeoff, route);
    // Building comes before this clearing and before the signals are connected, so the checks
    // below see only the effects of the one operation under test.
    _shown.clear();

    // The four signals write into one list, so the comparison at the end checks which of them
    // fired, how often, in what order and with which index.
    QStringList fired;
    connect(&mission, &MorvikWaypointMission::addTakeoffPointSignal, this, [&]() { fired << "addTakeoff"; });
    connect(&mission, &MorvikWaypointMission::deleteTakeoffPointSignal, this, [&]() { fired << "deleteTakeoff"; });
    connect(&mission, &MorvikWaypointMission::insertWaypointSignal, this, [&](int i) { fired << QStringLiteral("insert %1").arg(i); });
    connect(&mission, &MorvikWaypointMission::deleteWaypointSignal, this, [&](int i) { fired << QStringLiteral("delete %1").arg(i); });
    QSignalSpy selectedSpy(&mission, &MorvikWaypointMission::selectedWayPointIndexChanged);

    if (operation == "append") {
        mission.appendWaypoint(at(QPointF(args[0].toDouble(), args[1].toDouble())));
    } else if (operation == "insertMidpoint") {
        mission.addWaypoint(args[0].toInt());
    } else if (operation == "add") {
        mission.addWaypoint(args[0].toInt(), args[1].toDouble(), args[2].toDouble());
    } else if (operation == "addIntersection") {
        // The final true switches the second argument from a plain azimuth to an angle against the
        // previous leg.
        mission.addWaypoint(args[0].toInt(), args[1].toDouble(), args[2].toDouble(), true);
    } else if (operation == "remove") {
        mission.removeWaypoint(args[0].toInt());
    } else if (operation == "adjust") {
        mission.adjustWaypoint(args[0].toInt(), args[1].toDouble(), args[2].toDouble());
    } else if (operation == "adjustPoints") {
        mission.adjustWaypoint(args[0].toInt(), args[1].toInt(), args[2].toDouble(), args[3].toDouble());
    } else {
        // Without this branch a mistyped operation name would do nothing, and rows that expect an
        // unchanged route would still pass.
        QFAIL("unknown operation");
    }

    const QList<QPointF> actual = routeOf(mission);
    QCOMPARE(actual.count(), expectedRoute.count());
    for (int i = 0; i < actual.count(); i++) {
        QVERIFY2(near(actual[i], expectedRoute[i]), qPrintable(QStringLiteral("waypoint %1 at %2, expected %3")
                                                                   .arg(i).arg(text(actual[i]), text(expectedRoute[i]))));
        // routeOf() compares only horizontal positions, so the altitude is checked here, for
        // inserted and adjusted waypoints as well as appended ones.
        QCOMPARE(mission.waypointAt(i)->coord().altitude(), kFlightAlt);
    }
    // NaN is not equal to itself, so the marker has to be recognised with isnan() and not by
    // comparing points.
    if (std::isnan(expectedTakeoff.x())) {
        QVERIFY(!mission.takeoffCoordinate().isValid());
    } else {
        QVERIFY2(near(offsetOf(mission.takeoffCoordinate()), expectedTakeoff), qPrintable(text(offsetOf(mission.takeoffCoordinate()))));
        QCOMPARE(mission.takeoffAlt(), expectedTakeoffAlt);
    }
    QCOMPARE(mission.selectedWayPointIndex(), expectedSelected);
    QCOMPARE(fired, expectedSignals);
    if (expectedMessage.isEmpty()) {
        QVERIFY(_shown.isEmpty());
    } else {
        QCOMPARE(_shown.count(), 1);
        QCOMPARE(_shown.first().text, expectedMessage);
        QCOMPARE(_shown.first().msecs, expectedMsecs);
    }
    // An edit that changes the route must mark the mission as unsaved and make its terrain path
    // data stale. Rows that end with an empty route, or whose offsets compare equal to the
    // starting ones, skip this check.
    if (!expectedRoute.isEmpty() && actual != route) {
        QCOMPARE(mission.missionStatus(), int(MorvikMission::EdittingNotSaved));
        QVERIFY(!mission.isTerrainPathDataReady());
    }
}

void WaypointEditingTest::swapCarriesValuesAndActions()
{
    MorvikWaypointMission mission;
    build(mission, true, { { 100, 0 }, { 200, 0 } });
    WaypointItem* first = mission.waypointAt(0);
    first->setFlightSpeed(7);
    first->setDelayTime(4);
    first->addAction(WaypointAction::CoordCmdDoSetServo);
    mission.waypointAt(1)->setClimbSpeed(1.5);
    _shown.clear();

    mission.swapWaypoint(0, 1);
    QCOMPARE(mission.wayPoints()->count(), 2);
    // The items are looked up again by index after the swap, so the checks describe what each
    // position now holds and do not rely on the earlier pointer.
    WaypointItem* a = mission.waypointAt(0);
    WaypointItem* b = mission.waypointAt(1);
    QVERIFY(near(offsetOf(a->coord()), QPointF(200, 0)));
    QVERIFY(near(offsetOf(b->coord()), QPointF(100, 0)));
    QCOMPARE(a->climbSpeed(), 1.5);
    QCOMPARE(a->actions().count(), 0);
    QCOMPARE(b->flightSpeed(), 7.0);
    QCOMPARE(b->delayTime(), 4.0);
    QCOMPARE(b->actions().count(), 1);
    QCOMPARE(b->actions().first()->action(), int(WaypointAction::CoordCmdDoSetServo));
    // Under Qt's ownership rules the parent deletes its children, so a waypoint that has changed
    // place must still belong to this mission and point back to it.
    QCOMPARE(b->parent(), &mission);
    QCOMPARE(b->mission(), &mission);
    QVERIFY(_shown.isEmpty());

    // Out of range or the same index: nothing.
    mission.swapWaypoint(0, 2);
    mission.swapWaypoint(1, 1);
    // Pointers are compared, so a refused swap must leave the very same items in place, not merely
    // equal ones.
    QCOMPARE(mission.waypointAt(0), a);
    QCOMPARE(mission.waypointAt(1), b);
}

void WaypointEditingTest::newWaypointHoldsNoTime()
{
    MorvikWaypointMission mission;
    // The mission's own delay of 2 is set before the waypoints are created, so the zero expected
    // below shows that new waypoints do not inherit it.
    mission.setDelayTime(2);
    build(mission, true, { { 100, 0 } });
    // Adds a second waypoint 50 m north of the first, so that waypoints created by appending and
    // by azimuth and distance are both checked.
    mission.addWaypoint(1, 0, 50);
    for (WaypointItem* item : mission.waypointItems()) {
        QCOMPARE(item->delayTime(), 0.0);
        QCOMPARE(item->climbSpeed(), 3.0);
        QCOMPARE(item->descentSpeed(), 2.0);
        QCOMPARE(item->frame(), 3);
    }
}

void WaypointEditingTest::rotations()
{
    // One waypoint 100 m north of the takeoff point.
    {
        MorvikWaypointMission mission;
        build(mission, true, { { 100, 0 } });
        mission.rotateAllWaypoint(90);
        // The pivot is half-way: the waypoint ends 50 m east of it, the takeoff point 50 m west.
        const QList<QPointF> route = routeOf(mission);
        QCOMPARE(route.count(), 1);
        QVERIFY2(near(route[0], QPointF(50, 50)), qPrintable(text(route[0])));
        QVERIFY2(near(offsetOf(mission.takeoffCoordinate()), QPointF(50, -50)), qPrintable(text(offsetOf(mission.takeoffCoordinate()))));
        QCOMPARE(mission.takeoffAlt(), kFlightAlt);
        QCOMPARE(mission.waypointAt(0)->coord().altitude(), kFlightAlt);
        QCOMPARE(mission.missionStatus(), int(MorvikMission::EdittingNotSaved));
    }
    {
        MorvikWaypointMission mission;
        build(mission, true, { { 100, 0 } });
        // The arguments are from point, to point, pivot point and wanted azimuth, with 0 as the
        // takeoff point. The route turns until waypoint 0 lies at azimuth 90 from the takeoff
        // point, which as pivot stays put. The result tells whether a turn was made.
        QVERIFY(mission.rotateAllWaypoint(0, 1, 0, 90));
        QVERIFY2(near(routeOf(mission)[0], QPointF(0, 100)), qPrintable(text(routeOf(mission)[0])));
        QCOMPARE(mission.takeoffCoordinate(), QGeoCoordinate(kOrigin.latitude(), kOrigin.longitude(), kFlightAlt));
        // Already within 0.05 degrees of the asked azimuth.
        QVERIFY(!mission.rotateAllWaypoint(0, 1, 0, 90));
        // Past 180 degrees the turn goes the short way: 100 m west.
        QVERIFY(mission.rotateAllWaypoint(0, 1, 0, 270));
        QVERIFY2(near(routeOf(mission)[0], QPointF(0, -100)), qPrintable(text(routeOf(mission)[0])));
        // About waypoint 0 itself: it stays, the takeoff point turns about it.
        QVERIFY(mission.rotateAllWaypoint(1, 0, 1, 180));
        QVERIFY(near(routeOf(mission)[0], QPointF(0, -100)));
        QVERIFY2(near(offsetOf(mission.takeoffCoordinate()), QPointF(-100, -100)), qPrintable(text(offsetOf(mission.takeoffCoordinate()))));
    }
    {
        MorvikWaypointMission mission;
        build(mission, true, { { 100, 0 }, { 100, 100 } });
        QVERIFY(!mission.rotateAllWaypoint(1, 1, 0, 45));   // one point
        // A takeoff point and two waypoints make points 0 to 2, so 3 is the first index outside.
        QVERIFY(!mission.rotateAllWaypoint(0, 3, 0, 45));   // beyond the route
        QVERIFY(!mission.rotateAllWaypoint(0, 1, -1, 45));
        QVERIFY(!mission.rotateAllWaypoint(0, 1, 0, 0));    // angle exactly 0
        QVERIFY(near(routeOf(mission)[1], QPointF(100, 100)));
    }
}

void WaypointEditingTest::rotationOutsideRoute()
{
    MorvikWaypointMission mission;
    build(mission, true, { { 100, 0 }, { 200, 0 } });
    // Created after building, so it counts only changes made by the rotations below. A refused
    // rotation must not announce a changed route either.
    QSignalSpy modelSpy(&mission, &MorvikWaypointMission::wayPointsModelChanged);
    mission.rotateAllWaypoint(3, 45, false);
    mission.rotateAllWaypoint(-1, 45, false);
    mission.rotateAllWaypoint(1, 0, false);
    QCOMPARE(modelSpy.count(), 0);
    QVERIFY(near(routeOf(mission)[1], QPointF(200, 0)));

    MorvikWaypointMission empty;
    build(empty, true, {});
    // A takeoff point without waypoints has nothing to turn, so it must keep its position and
    // altitude.
    empty.rotateAllWaypoint(90);
    QCOMPARE(empty.takeoffCoordinate(), QGeoCoordinate(kOrigin.latitude(), kOrigin.longitude(), kFlightAlt));
}

void WaypointEditingTest::moveAll()
{
    // The points lie in different directions: the second is 500 m away (300 north, 400 east) and
    // the third 250 m away to the south-east. A shift that bent or stretched the route would show
    // in at least one of them.
    const QList<QPointF> route{ { 300, 0 }, { 300, 400 }, { -200, 150 } };
    MorvikWaypointMission mission;
    build(mission, true, route);
    QList<double> distances, azimuths;
    for (WaypointItem* item : mission.waypointItems()) {
        distances << mission.takeoffCoordinate().distanceTo(item->coord());
        azimuths << mission.takeoffCoordinate().azimuthTo(item->coord());
    }

    // 1 km west, given with an altitude the takeoff point does not take.
    QGeoCoordinate target = at(QPointF(0, -1000));
    target.setAltitude(999);
    mission.setTakeoffCoordinateAndMoveAll(target);
    const QGeoCoordinate takeoff = mission.takeoffCoordinate();
    // Scaling by 1e8 and truncating compares eight decimals of a degree, about a millimetre of
    // latitude.
    QCOMPARE(qint64(takeoff.latitude() * 1e8), qint64(target.latitude() * 1e8));
    QCOMPARE(qint64(takeoff.longitude() * 1e8), qint64(target.longitude() * 1e8));
    QCOMPARE(takeoff.altitude(), kFlightAlt);
    for (int j = 0; j < route.count(); j++) {
        WaypointItem* item = mission.waypointAt(j);
        // The route keeps its shape as distance and azimuth from the takeoff point, so these are
        // compared with the values from before the move. At 500 m, 1e-4 degrees is under a
        // millimetre sideways.
        QVERIFY(std::abs(takeoff.distanceTo(item->coord()) - distances[j]) < kToleranceM);
        QVERIFY(std::abs(takeoff.azimuthTo(item->coord()) - azimuths[j]) < 1e-4);
        QCOMPARE(item->coord().altitude(), kFlightAlt);
        QCOMPARE(mission.wayPointsModel()[j].value<QGeoCoordinate>(), item->coord());
    }

    // The (lat, lon) form goes back.
    mission.setTakeoffCoordinateAndMoveAll(kOrigin.latitude(), kOrigin.longitude());
    const QList<QPointF> back = routeOf(mission);
    for (int j = 0; j < route.count(); j++) {
        QVERIFY2(near(back[j], route[j]), qPrintable(text(back[j])));
    }
}

void WaypointEditingTest::moveAllWithoutTakeoff()
{
    MorvikWaypointMission mission;
    mission.setFlightAlt(kFlightAlt);
    QSignalSpy takeoffSpy(&mission, &MorvikWaypointMission::takeoffCoordinateChanged);
    QSignalSpy modelSpy(&mission, &MorvikWaypointMission::wayPointsModelChanged);
    // The target itself is valid, but there is no old takeoff point to measure the move from. The
    // call must not adopt the target as a new takeoff point, nor emit either signal.
    mission.setTakeoffCoordinateAndMoveAll(kOrigin);
    QVERIFY(!mission.takeoffCoordinate().isValid());
    QCOMPARE(takeoffSpy.count(), 0);
    QCOMPARE(modelSpy.count(), 0);
}

void WaypointEditingTest::centerMovesRoute()
{
    MorvikWaypointMission mission;
    build(mission, true, { { 100, 0 }, { 200, 0 } });
    // The centre is the plain mean of the three points' degrees.
    const QGeoCoordinate center = mission.center();
    QVERIFY(near(offsetOf(center), QPointF(100, 0)));
    QCOMPARE(center.latitude(), (kOrigin.latitude() + at({ 100, 0 }).latitude() + at({ 200, 0 }).latitude()) / 3);

    QSignalSpy centerSpy(&mission, &MorvikWaypointMission::centerChanged);
    // Setting the centre the mission already has must stay silent.
    mission.setCenter(center);
    QCOMPARE(centerSpy.count(), 0);

    // The centre moves 50 m east, and the waypoints and the takeoff point move along with it: the
    // takeoff point goes from (0, 0) to (0, 50).
    mission.setCenter(at(QPointF(100, 50)));
    QVERIFY(centerSpy.count() >= 1);
    const QList<QPointF> route = routeOf(mission);
    QVERIFY2(near(route[0], QPointF(100, 50)), qPrintable(text(route[0])));
    QVERIFY2(near(route[1], QPointF(200, 50)), qPrintable(text(route[1])));
    QVERIFY(near(offsetOf(mission.takeoffCoordinate()), QPointF(0, 50)));
    QCOMPARE(mission.takeoffAlt(), kFlightAlt);
    QVERIFY(near(offsetOf(mission.center()), QPointF(100, 50)));
}

void WaypointEditingTest::loopWaypoint()
{
    MorvikWaypointMission mission;
    build(mission, true, { { 100, 0 }, { 100, 100 } });
    mission.setTurnMode(1);
    // The last waypoint, (100, 100), differs from the first, so the route is not closed and there
    // is nothing to delete.
    mission.deleteLoopWaypoint();
    // The list was cleared before the mission was built, so a count of 1 also shows that building
    // brings up no message.
    QCOMPARE(_shown.count(), 1);
    QCOMPARE(_shown.last().text, QStringLiteral("Remove already"));
    QCOMPARE(_shown.last().msecs, 3000);

    mission.addCloseLoopWaypoint();
    QCOMPARE(mission.wayPoints()->count(), 3);
    // The closing waypoint is a further item at the position of waypoint 0. A second request finds
    // the loop closed and adds nothing.
    QVERIFY(near(routeOf(mission)[2], QPointF(100, 0)));
    QCOMPARE(mission.waypointAt(2)->turnMode(), 1);
    mission.addCloseLoopWaypoint();
    QCOMPARE(mission.wayPoints()->count(), 3);
    QCOMPARE(_shown.last().text, QStringLiteral("Added already"));
    QCOMPARE(_shown.last().msecs, 3000);

    mission.deleteLoopWaypoint();
    QCOMPARE(mission.wayPoints()->count(), 2);
    // Deleting the loop waypoint shows the same text as an ordinary removal, with the index of the
    // last waypoint.
    QCOMPARE(_shown.last().text, QStringLiteral("Delete waypoint 2"));

    // One waypoint: neither does anything.
    MorvikWaypointMission single;
    build(single, true, { { 100, 0 } });
    _shown.clear();
    single.addCloseLoopWaypoint();
    single.deleteLoopWaypoint();
    QCOMPARE(single.wayPoints()->count(), 1);
    QVERIFY(_shown.isEmpty());
}

void WaypointEditingTest::removeAllKeepsTakeoff()
{
    MorvikWaypointMission mission;
    build(mission, true, { { 100, 0 }, { 200, 0 } });
    QSignalSpy deleteTakeoffSpy(&mission, &MorvikWaypointMission::deleteTakeoffPointSignal);
    mission.removeAllWaypoint();
    QCOMPARE(mission.wayPoints()->count(), 0);
    QCOMPARE(mission.wayPointsModel().count(), 0);
    // The signal fires once although the takeoff coordinate survives, so a receiver must not take
    // it as proof that the coordinate is gone.
    QCOMPARE(deleteTakeoffSpy.count(), 1);
    QCOMPARE(mission.takeoffCoordinate(), QGeoCoordinate(kOrigin.latitude(), kOrigin.longitude(), kFlightAlt));
    QCOMPARE(mission.waypointCount(), 0);
}

void WaypointEditingTest::planeConversions()
{
    MorvikWaypointMission mission;
    const QVariantList points{ QVariant::fromValue(at({ 100, 0 })), QVariant::fromValue(at({ 0, 50 })) };
    // With no route the points are all (0, 0) and no coordinate comes back.
    QCOMPARE(mission.waypointsToPlane(kOrigin, points), (QList<QPointF>{ QPointF(0, 0), QPointF(0, 0) }));
    QVERIFY(!mission.planeToCoordinate(kOrigin, QPointF(10, 10)).isValid());

    build(mission, true, { { 100, 0 } });
    const QList<QPointF> plane = mission.waypointsToPlane(kOrigin, points);
    // (east, -north)
    QVERIFY(near(QPointF(plane[0].x(), plane[0].y()), QPointF(0, -100)));
    QVERIFY(near(QPointF(plane[1].x(), plane[1].y()), QPointF(50, 0)));
    QVERIFY(near(offsetOf(mission.planeToCoordinate(kOrigin, QPointF(50, -100))), QPointF(100, 50)));
    QVERIFY(!mission.planeToCoordinate(QGeoCoordinate(), QPointF(0, 0)).isValid());
}

void WaypointEditingTest::appendCopy()
{
    MorvikWaypointMission source;
    build(source, true, { { 100, 0 } });
    WaypointItem* original = source.waypointAt(0);
    // Flight speed, frame and an action are set on the source so that the checks below can tell a
    // copied waypoint from a newly created one, whose frame is 3.
    original->setFlightSpeed(4);
    original->setFrame(0);
    original->addAction(WaypointAction::CoordCmdDelayUntil);

    MorvikWaypointMission mission;
    build(mission, true, {});
    QSignalSpy modelSpy(&mission, &MorvikWaypointMission::wayPointsModelChanged);
    mission.appendWaypointCopy(nullptr);
    QCOMPARE(modelSpy.count(), 0);
    mission.appendWaypointCopy(original);
    QCOMPARE(modelSpy.count(), 1);
    QCOMPARE(mission.wayPoints()->count(), 1);
    WaypointItem* copy = mission.waypointAt(0);
    QVERIFY(copy != original);
    QCOMPARE(copy->parent(), &mission);
    QCOMPARE(copy->flightSpeed(), 4.0);
    QCOMPARE(copy->frame(), 0);
    QCOMPARE(copy->actions().count(), 1);
    // The copied action must belong to the copied waypoint. Left with the source, it would be
    // deleted together with the source mission's waypoint.
    QCOMPARE(copy->actions().first()->parent(), copy);
    QCOMPARE(mission.wayPointsModel().first().value<QGeoCoordinate>(), copy->coord());
}

void WaypointEditingTest::waypointFromVehicle()
{
    MorvikWaypointMission mission;
    build(mission, true, {});

    // No vehicle at all.
    mission.addWaypointByVehicle();
    QCOMPARE(mission.wayPoints()->count(), 0);
    QCOMPARE(_shown.count(), 1);
    QCOMPARE(_shown.last().text, QStringLiteral("Vehicle coordinate is not available !"));
    QCOMPARE(_shown.last().msecs, 4000);

    ConnectedVehicle c;
    QVERIFY(c.connect(61));
    // Connected, but no position heard yet.
    _shown.clear();
    mission.addWaypointByVehicle();
    QCOMPARE(mission.wayPoints()->count(), 0);
    QCOMPARE(_shown.last().text, QStringLiteral("Vehicle coordinate is not available !"));

    SimulatedTelemetry telemetry(c.sim.get());
    telemetry.state().latitude = 47.0012345;
    telemetry.state().longitude = 8.0023456;
    telemetry.state().altitudeRelative = 1234.5678;
    telemetry.start();
    Vehicle* vehicle = c.vehicle;
    // Waits for position and altitude together, since a valid coordinate alone does not show that
    // the altitude has arrived.
    QVERIFY(QTest::qWaitFor([vehicle]() {
        return vehicle->coordinate().isValid()
            && std::abs(vehicle->altitudeRelative()->rawValue().toDouble() - 1234.5678) < 1e-2;
    }, kVntWaitMs));
    // Telemetry stops before the vehicle is read, so that the values noted here are the ones the
    // mission then uses.
    telemetry.stop();

    _shown.clear();
    const QGeoCoordinate reported = vehicle->coordinate();
    const double altitude = vehicle->altitudeRelative()->rawValue().toDouble();
    mission.addWaypointByVehicle();
    QCOMPARE(mission.wayPoints()->count(), 1);
    WaypointItem* item = mission.waypointAt(0);
    QCOMPARE(item->coord().latitude(), reported.latitude());
    QCOMPARE(item->coord().longitude(), reported.longitude());
    // The waypoint takes the vehicle's relative altitude and not the mission's flight altitude of
    // 50. It is compared with the value the vehicle reports, because the simulated figure was only
    // matched to within 1 cm.
    QCOMPARE(item->coord().altitude(), altitude);
    QCOMPARE(item->flightAlt(), altitude);
    QVERIFY(std::abs(reported.latitude() - 47.0012345) < 1e-6);
    QCOMPARE(mission.wayPointsModel().first().value<QGeoCoordinate>().altitude(), altitude);
    QCOMPARE(_shown.count(), 1);
    QCOMPARE(_shown.last().msecs, 4000);
    QCOMPARE(_shown.last().text, QStringLiteral("Coordinate added, altitude: %1 m").arg(QString::number(altitude, 'g', 6)));
    // Six significant digits.
    QCOMPARE(_shown.last().text, QStringLiteral("Coordinate added, altitude: 1234.57 m"));
}

VNT_TEST_APP_MAIN(WaypointEditingTest)

#include "WaypointEditingTest.moc"
