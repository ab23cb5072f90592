// The vendor's waypoint mission: its waypoints and actions, the values copied
// into every waypoint, the flight summary, the default configuration in the
// settings file, and the vehicle mission items (golden dumps).

#include "AppSettings.h"
#include "Fact.h"
#include "MissionItem.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointAction.h"
#include "WaypointItem.h"

#include <QDir>
#include <QFile>
#include <QGeoRectangle>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// This coordinate has no altitude. Tests that need a height for the takeoff point build a new
// coordinate from its latitude and longitude, as addRoute does.
const QGeoCoordinate kTakeoff(47.0, 8.0);

// One item as a text line: "seq cmd frame p1..p7 autocontinue", NaN as "nan".
QString itemLine(const MissionItem* item)
{
    QStringList fields{ QString::number(item->sequenceNumber()), QString::number(item->command()), QString::number(item->frame()) };
    // Twelve significant digits leave ten decimals for a latitude such as 47.001, far finer than a
    // millimetre, while rounding noise in the last bits of a double stays out of the text. The NaN
    // gets a word of its own because NaN compares unequal even to itself, whereas two "nan" fields
    // match.
    for (double p : { item->param1(), item->param2(), item->param3(), item->param4(), item->param5(), item->param6(), item->param7() }) {
        fields.append(std::isnan(p) ? QStringLiteral("nan") : QString::number(p, 'g', 12));
    }
    fields.append(item->autoContinue() ? QStringLiteral("1") : QStringLiteral("0"));
    return fields.join(QLatin1Char(' '));
}

// Builds the mission's items and turns each into one text line, so two builds can be compared as
// string lists. buildMissionItems hands the items over to the caller, hence the qDeleteAll before
// returning. A mission that cannot be built gives an empty list, which some tests expect.
QStringList dump(MorvikWaypointMission& mission)
{
    QList<MissionItem*> items;
    mission.buildMissionItems(items);
    QStringList lines;
    for (const MissionItem* item : qAsConst(items)) {
        lines.append(itemLine(item));
    }
    qDeleteAll(items);
    return lines;
}

// A route north of the takeoff point: waypoint i at (47 + 0.001 (i + 1), 8).
void addRoute(MorvikWaypointMission& mission, int count, double flightAlt = 50)
{
    // The takeoff point gets the flight altitude as its own altitude, so the first leg starts
    // level with the route.
    mission.setTakeoffCoordinate(QGeoCoordinate(kTakeoff.latitude(), kTakeoff.longitude(), flightAlt));
    QList<QGeoCoordinate> points;
    for (int i = 0; i < count; i++) {
        // Waypoint 2 sits 0.001 degrees further east than the rest, so a route of more than two
        // waypoints has a bend. With count 3 the points are (47.001, 8), (47.002, 8) and (47.003,
        // 8.001). The expectations of mapWindowPath depend on this bend.
        points.append(QGeoCoordinate(kTakeoff.latitude() + 0.001 * (i + 1), kTakeoff.longitude() + (i == 2 ? 0.001 : 0)));
    }
    mission.appendWaypoints(points);
    // The appended points carry no altitude. Writing 51 and then 50 makes sure that at least the
    // second write differs from the current value, since the setter ignores an equal one.
    mission.setFlightAlt(flightAlt + 1);   // a change, so every waypoint gets it
    mission.setFlightAlt(flightAlt);
}

// The flight path as the debounced terrain step builds it.
void buildFlightPath(MorvikWaypointMission& mission)
{
    // The step is called by name through the meta-object system and, within one thread, has
    // finished when invokeMethod returns, so the tests need not wait for the debounce. A failed
    // QVERIFY returns from this helper only: the test is marked failed but its next statements
    // still run.
    QVERIFY(QMetaObject::invokeMethod(&mission, "elevationQuery"));
}

} // namespace

// Qt Test runs the private slots as tests. A slot named with _data fills the table for the slot of
// the same name, which then runs once per row; initTestCase runs once at the start and cleanup
// after each test or row. Missions are local to a test, so the application settings are the state
// that could carry over.
class WaypointMissionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void actionDefaults();
    void turnModeRule_data();
    void turnModeRule();
    void copyIsDeep();
    void itemWritesTouchTheMission();
    void missionValuesReachWaypoints();
    void followTerrainOff();
    void altitudeReferences_data();
    void altitudeReferences();
    void customReturnPoint();
    void summary_data();
    void summary();
    void configuration_data();
    void configuration();
    void saveConfigurationKeys();
    void createMissionFileNames();
    void goldenItems_data();
    void goldenItems();
    void loopCount_data();
    void loopCount();
    void followTerrainWithoutTerrain();
    void editUploadedBeforeItsCheck_data();
    void editUploadedBeforeItsCheck();
    void reentrantHandler();
    void mapWindowItems_data();
    void mapWindowItems();
    void mapWindowPath_data();
    void mapWindowPath();

private:
    QString _goldenPath(const QString& name) const
    {
        // The macro has to expand to a string literal, because it is joined with the pattern at
        // compile time. The name "loop" gives loop.txt in that directory.
        return QStringLiteral(VNT_MORVIK_GOLDEN_DIR "/%1.txt").arg(name);
    }
};

void WaypointMissionTest::initTestCase()
{
    VntTestApp::captureConsole();
}

void WaypointMissionTest::cleanup()
{
    // Runs after each row too, so stored values do not reach the next one. Without it the
    // flightAlt of 80 from the "stored values" row would still be there for "yaw null", which
    // expects the default of 100.
    QSettings().remove(QLatin1String(MorvikWaypointMission::kConfigurationGroup));
}

void WaypointMissionTest::actionDefaults()
{
    MorvikWaypointMission mission;
    // Declared after the mission, the item is destroyed before it, so its mission pointer stays
    // valid for its whole life.
    WaypointItem item(kTakeoff, &mission);
    // The first field is the kind handed to addAction; the others are the values expected from the
    // new action. The jump index of -1 means that no target has been chosen yet.
    struct Row { int kind; int action; int servoIndex; int servoPWM; int jumpIndex; int jumpRepeat; double camTriDis; };
    // Three valid kinds and two outside the range of 0 to 7. The numbers 8 and -5 still produce an
    // action, but one whose kind reads -1, with the same defaults as the others.
    const Row rows[] = {
        { WaypointAction::CoordCmdDoSetServo, 2, 8, 1000, -1, 0, 10 },
        { WaypointAction::CoordCmdDojump, 1, 8, 1000, -1, 0, 10 },
        { WaypointAction::CoordCmdStartTakePhoto, 5, 8, 1000, -1, 0, 10 },
        { 8, -1, 8, 1000, -1, 0, 10 },
        { -5, -1, 8, 1000, -1, 0, 10 },
    };
    for (const Row& row : rows) {
        item.addAction(row.kind);
        // addAction appends, so the action just made is the last in the list.
        auto* action = item.actionList()->value<WaypointAction*>(item.actionList()->count() - 1);
        QCOMPARE(action->action(), row.action);
        QCOMPARE(action->servoIndex(), row.servoIndex);
        QCOMPARE(action->servoPWM(), row.servoPWM);
        QCOMPARE(action->jumpIndex(), row.jumpIndex);
        QCOMPARE(action->jumpRepeat(), row.jumpRepeat);
        QCOMPARE(action->camTriDis(), row.camTriDis);
        QCOMPARE(action->item(), &item);
        QCOMPARE(action->mission(), &mission);
        // The item is the QObject parent of the action and therefore deletes it when it goes.
        QCOMPARE(action->parent(), &item);
    }
    // Removal takes an action out; an index outside changes nothing.
    item.removeAction(9);
    // The cast selects the overload that takes a pointer; a plain 0 would mean kind 0 and add an
    // action. A null pointer leaves the list as it is.
    item.addAction(static_cast<WaypointAction*>(nullptr));
    // One action per row of the table, the two of kind -1 included. Index 9 lies past the last
    // index of 4, so the removal above took nothing out.
    QCOMPARE(item.actionList()->count(), 5);
    item.removeAction(0);
    QCOMPARE(item.actionList()->count(), 4);
}

void WaypointMissionTest::turnModeRule_data()
{
    QTest::addColumn<int>("startMode");
    QTest::addColumn<double>("startHold");
    // The turn modes set one after the other once the start values are in place.
    QTest::addColumn<QList<int>>("modes");
    QTest::addColumn<double>("hold");

    QTest::newRow("another mode clears the hold") << 0 << 5.0 << QList<int>{ 1 } << 0.0;
    // The change to mode 1 clears the hold from 5 to 0, and the change back to 0 finds no hold and
    // fills in 2 seconds.
    QTest::newRow("back to 0 without a hold gives 2 s") << 0 << 5.0 << QList<int>{ 1, 0 } << 2.0;
    // Mode 0 fills in its 2 seconds only where the hold is 0, so the 5 seconds entered under mode
    // 1 stay.
    QTest::newRow("a hold set in mode 1 survives mode 0") << 1 << 5.0 << QList<int>{ 0 } << 5.0;
    // Setting the current mode again does not count as a change; otherwise the hold of 0 would
    // become 2.
    QTest::newRow("the same mode changes nothing") << 0 << 0.0 << QList<int>{ 0 } << 0.0;
    QTest::newRow("mode 2 clears too") << 0 << 3.0 << QList<int>{ 2 } << 0.0;
}

void WaypointMissionTest::turnModeRule()
{
    QFETCH(int, startMode);
    QFETCH(double, startHold);
    QFETCH(QList<int>, modes);
    QFETCH(double, hold);

    // The item has no mission here, so the setters must cope with a null one.
    WaypointItem item(kTakeoff, nullptr);
    // The mode goes in before the hold, because a change of mode rewrites the hold. In the row
    // that starts in mode 1, the opposite order would clear the 5 seconds before the test begins.
    item.setTurnMode(startMode);
    item.setDelayTime(startHold);
    for (int mode : modes) {
        item.setTurnMode(mode);
    }
    QCOMPARE(item.delayTime(), hold);
}

void WaypointMissionTest::copyIsDeep()
{
    MorvikWaypointMission mission;
    WaypointItem source(QGeoCoordinate(47.1, 8.1, 30), &mission);
    source.setFlightSpeed(7);
    source.setTurnMode(2);
    source.setFrame(10);
    source.addAction(WaypointAction::CoordCmdDoSetServo);
    source.addAction(WaypointAction::CoordCmdLand);
    source.actionList()->value<WaypointAction*>(0)->setServoPWM(1500);

    WaypointItem copy(source);
    // The copy keeps the pointer to the mission but gets no QObject parent. Whoever makes a copy
    // owns it until a mission takes it over.
    QCOMPARE(copy.parent(), nullptr);
    QCOMPARE(copy.coord(), source.coord());
    QCOMPARE(copy.flightSpeed(), 7.0);
    QCOMPARE(copy.turnMode(), 2);
    QCOMPARE(copy.frame(), 10);
    QCOMPARE(copy.mission(), &mission);
    QCOMPARE(copy.actionList()->count(), 2);
    auto* copied = copy.actionList()->value<WaypointAction*>(0);
    auto* original = source.actionList()->value<WaypointAction*>(0);
    // The action list is duplicated along with its actions. Were the pointers shared, the write of
    // 1900 below would show up in the source, and two owners would delete the same action.
    QVERIFY(copied != original);
    // Owned by the copy, which no mission adopted here.
    QCOMPARE(copied->parent(), &copy);
    QCOMPARE(copied->servoPWM(), 1500);
    QCOMPARE(copied->action(), int(WaypointAction::CoordCmdDoSetServo));
    copied->setServoPWM(1900);
    QCOMPARE(original->servoPWM(), 1500);
}

void WaypointMissionTest::itemWritesTouchTheMission()
{
    MorvikWaypointMission mission;
    addRoute(mission, 1);
    WaypointItem* item = mission.waypointAt(0);
    // Set after addRoute, because building the route changes the mission too. Both start values
    // are the opposite of what an edit leaves, so an edit that touches them shows.
    mission.setMissionStatus(MorvikMission::Saved);
    mission.setIsTerrainPathDataReady(true);

    // A QML move changes the position only.
    item->setCoord(QGeoCoordinate(47.3, 8.3, 50));
    QCOMPARE(mission.missionStatus(), int(MorvikMission::Saved));
    QVERIFY(mission.isTerrainPathDataReady());

    // An altitude moves the coordinate, sets not saved and drops the terrain data.
    QSignalSpy coordinateSpy(item, &WaypointItem::coordinateChanged);
    item->setFlightAlt(80);
    QCOMPARE(item->coord().altitude(), 80.0);
    // One altitude write emits the coordinate signal once, although both the altitude and the
    // coordinate change.
    QCOMPARE(coordinateSpy.count(), 1);
    QCOMPARE(mission.missionStatus(), int(MorvikMission::EdittingNotSaved));
    QVERIFY(!mission.isTerrainPathDataReady());

    // A speed write updates the flight summary.
    QSignalSpy summarySpy(&mission, &MorvikWaypointMission::flightTimeChanged);
    item->setFlightSpeed(5);
    // The count of one also shows that a single speed write recalculates the summary a single
    // time.
    QCOMPARE(summarySpy.count(), 1);
}

void WaypointMissionTest::missionValuesReachWaypoints()
{
    MorvikWaypointMission mission;
    addRoute(mission, 3);
    QSignalSpy altSpy(&mission, &MorvikWaypointMission::flightAltChanged);
    // The value is off by about 5e-13, a relative difference of 1e-14, which lies inside the
    // tolerance of 1e-12 that qFuzzyCompare uses for doubles.
    mission.setFlightAlt(50 * (1 + 1e-14));   // fuzzily equal: nothing
    QCOMPARE(altSpy.count(), 0);

    mission.setFlightAlt(70);
    mission.setFlightSpeed(6);
    mission.setClimbSpeed(4);
    mission.setDescentSpeed(1.5);
    mission.setTurnRadius(12);
    mission.setVehicleYaw(90);
    // The hold comes first and the turn mode second, so the loop below can see the 3 seconds
    // cleared. In the opposite order they would remain.
    mission.setDelayTime(3);
    mission.setTurnMode(1);
    // setFlightAlt carries the takeoff altitude along. Where that is not wanted there is
    // setFlightAltKeepTakeoff, used in createMissionFileNames.
    QCOMPARE(mission.takeoffAlt(), 70.0);
    for (WaypointItem* item : mission.waypointItems()) {
        QCOMPARE(item->flightAlt(), 70.0);
        QCOMPARE(item->coord().altitude(), 70.0);
        QCOMPARE(item->flightSpeed(), 6.0);
        QCOMPARE(item->climbSpeed(), 4.0);
        QCOMPARE(item->descentSpeed(), 1.5);
        QCOMPARE(item->turnRadius(), 12.0);
        QCOMPARE(item->vehicleYaw(), 90.0);
        QCOMPARE(item->turnMode(), 1);
        QCOMPARE(item->delayTime(), 0.0);   // turn mode 1 clears the hold
    }
    // The enable switches.
    mission.setYawEnable(true);
    mission.setYawEnable(false);
    QVERIFY(std::isnan(mission.vehicleYaw()));
    QVERIFY(std::isnan(mission.waypointAt(2)->vehicleYaw()));
    // Switching on writes the default of 10 m to the waypoints and does not keep the 12 m set
    // earlier; switching off writes 0.
    mission.setTurnRadiusEnable(true);
    QCOMPARE(mission.waypointAt(1)->turnRadius(), 10.0);
    mission.setTurnRadiusEnable(false);
    QCOMPARE(mission.waypointAt(1)->turnRadius(), 0.0);

    // Plain values leave the status.
    mission.setMissionStatus(MorvikMission::Saved);
    mission.setMissionLoop(2);
    mission.setReturnAlt(120);
    mission.setLandAlt(3);
    QCOMPARE(mission.missionStatus(), int(MorvikMission::Saved));
    // Unlike the three values above, the entry speed marks the mission as not saved.
    mission.setEntrySpeed(4);
    QCOMPARE(mission.missionStatus(), int(MorvikMission::EdittingNotSaved));
}

void WaypointMissionTest::followTerrainOff()
{
    MorvikWaypointMission mission;
    // The route starts at 40 m, so the 100 m expected at the end can be neither the old altitude
    // nor a leftover from addRoute.
    addRoute(mission, 2, 40);
    mission.setFollowTerrain(true);
    mission.setUseItemFrame(true);
    // Leaving terrain following resets the route: the altitudes go to 100 m at the takeoff point
    // and at the waypoints, not back to 40, and the per-waypoint frames are switched off.
    mission.setFollowTerrain(false);
    QVERIFY(!mission.useItemFrame());
    QCOMPARE(mission.flightAlt(), 100.0);
    QCOMPARE(mission.takeoffAlt(), 100.0);
    QCOMPARE(mission.waypointAt(0)->coord().altitude(), 100.0);
    QCOMPARE(mission.waypointAt(1)->coord().altitude(), 100.0);
}

// The references the page names under the route's altitudes, and the
// signal that has it read them again whenever they may have changed.
void WaypointMissionTest::altitudeReferences_data()
{
    QTest::addColumn<QString>("route");       // "own", "terrain", "radar" or "kept" with frames
    QTest::addColumn<QList<int>>("frames");   // the waypoints' frames of a kept route
    QTest::addColumn<int>("returnFrame");     // of a kept route
    // For a kept route this is the frame of the first waypoint, as the two rows with mixed frames
    // show: frames 0 and 3 give 0, frames 3 and 10 give 3.
    QTest::addColumn<int>("flightAltFrame");
    // True only if the waypoints and the return altitude all use frame 3, the one above home. A
    // single other frame, on the last waypoint or on the return alone, makes it false.
    QTest::addColumn<bool>("aboveHome");

    QTest::newRow("the station's own route") << "own" << QList<int>{} << 3 << 3 << true;
    QTest::newRow("following the terrain") << "terrain" << QList<int>{} << 3 << 10 << false;
    QTest::newRow("following the radar") << "radar" << QList<int>{} << 3 << 10 << false;
    QTest::newRow("kept above home") << "kept" << QList<int>{ 3, 3 } << 3 << 3 << true;
    QTest::newRow("kept above sea level") << "kept" << QList<int>{ 0, 0 } << 0 << 0 << false;
    QTest::newRow("kept above terrain") << "kept" << QList<int>{ 10, 10 } << 10 << 10 << false;
    QTest::newRow("kept, the first waypoint above sea level") << "kept" << QList<int>{ 0, 3 } << 3 << 0 << false;
    QTest::newRow("kept, the last waypoint above terrain") << "kept" << QList<int>{ 3, 10 } << 3 << 3 << false;
    QTest::newRow("kept above home, returning above sea level") << "kept" << QList<int>{ 3, 3 } << 0 << 3 << false;
}

void WaypointMissionTest::altitudeReferences()
{
    QFETCH(QString, route);
    QFETCH(QList<int>, frames);
    QFETCH(int, returnFrame);
    QFETCH(int, flightAltFrame);
    QFETCH(bool, aboveHome);

    MorvikWaypointMission mission;
    // Two waypoints make the first and the last different ones, which the rows with mixed frames
    // need.
    addRoute(mission, 2);
    // Created after addRoute, so the signals from building the route are not counted.
    QSignalSpy framesChanged(&mission, &MorvikWaypointMission::altitudeFramesChanged);
    if (route == QLatin1String("terrain")) {
        mission.setFollowTerrain(true);
    } else if (route == QLatin1String("radar")) {
        mission.setFollowRadar(true);
    } else if (route == QLatin1String("kept")) {
        mission.setUseItemFrame(true);
        for (int i = 0; i < frames.count(); i++) {
            // The count is taken anew for each write, because setUseItemFrame and earlier
            // waypoints may already have emitted the signal.
            const int before = framesChanged.count();
            mission.waypointAt(i)->setFrame(frames[i]);
            // A waypoint starts with frame 3, so writing 3 changes nothing and must stay silent,
            // while 0 or 10 must emit.
            QCOMPARE(framesChanged.count() > before, frames[i] != 3);
        }
        const int before = framesChanged.count();
        mission.setReturnFrame(returnFrame);
        QCOMPARE(framesChanged.count() > before, returnFrame != 3);
    }
    QCOMPARE(framesChanged.isEmpty(), route == QLatin1String("own"));
    // Read by property name, the way a QML page does, so the test also covers the names that a
    // page binds to.
    QCOMPARE(mission.property("flightAltFrame").toInt(), flightAltFrame);
    QCOMPARE(mission.property("heightsAboveHome").toBool(), aboveHome);
    // Following the terrain or the radar changes the reference of the flight altitude but not that
    // of the return altitude, which stays at 3.
    QCOMPARE(mission.property("returnAltFrame").toInt(), route == QLatin1String("kept") ? returnFrame : 3);

    // A waypoint more or less: the first and last may be others.
    framesChanged.clear();
    mission.appendWaypoint(QGeoCoordinate(47.01, 8.0));
    QVERIFY(!framesChanged.isEmpty());
    framesChanged.clear();
    mission.removeWaypoint(0);
    QVERIFY(!framesChanged.isEmpty());
}

void WaypointMissionTest::customReturnPoint()
{
    MorvikWaypointMission mission;
    addRoute(mission, 1);
    mission.setReturnAlt(60);
    mission.setCustomReturnCoordEnable(true);
    const QGeoCoordinate point = mission.customReturnCoord();
    // Switching the custom point on places it 50 m due north of the takeoff point. The distance is
    // compared in whole centimetres, 50.00 m giving 5000, so tiny geodesic errors do not matter.
    QCOMPARE(qRound(kTakeoff.distanceTo(QGeoCoordinate(point.latitude(), point.longitude())) * 100), 5000);
    QVERIFY(std::abs(kTakeoff.azimuthTo(point)) < 1e-6);
    QCOMPARE(point.altitude(), 60.0);
    // A later change of the return altitude goes into the point as well and leaves its position
    // alone.
    mission.setReturnAlt(75);
    QCOMPARE(mission.customReturnCoord().altitude(), 75.0);
    QCOMPARE(mission.customReturnCoord().latitude(), point.latitude());
}

void WaypointMissionTest::summary_data()
{
    QTest::addColumn<int>("finish");
    QTest::addColumn<int>("waypoints");
    QTest::addColumn<double>("lastSpeed");
    QTest::addColumn<double>("distance");
    QTest::addColumn<QString>("time");

    // Legs of 500, 1000 and 1500 m at 10 m/s take 300 s, and two holds of 2 s make 304 s, or
    // 00:05:04.
    QTest::newRow("return home") << int(MorvikMission::ReturnToHome) << 2 << 10.0 << 3000.0 << "00:05:04";
    // Without the way back 1500 m remain: 150 s plus 4 s of holds gives 00:02:34. Landing on the
    // spot flies the same path.
    QTest::newRow("hover still") << int(MorvikMission::HoverStill) << 2 << 10.0 << 1500.0 << "00:02:34";
    QTest::newRow("land") << int(MorvikMission::LandNow) << 2 << 10.0 << 1500.0 << "00:02:34";
    QTest::newRow("no waypoints") << int(MorvikMission::ReturnToHome) << 0 << 10.0 << 0.0 << "00:00:00";
    // A leg at speed 0 would never end, so the time is empty while the distance is still given.
    QTest::newRow("a leg at speed 0") << int(MorvikMission::HoverStill) << 2 << 0.0 << 1500.0 << "";
    // The speed of a waypoint applies to the leg that leads to it. The 1000 m leg at 0.01 m/s
    // takes 100000 s, more than the 86400 s of a day, which the hh:mm:ss text does not cover.
    QTest::newRow("a day or more") << int(MorvikMission::HoverStill) << 2 << 0.01 << 1500.0 << "";
}

void WaypointMissionTest::summary()
{
    QFETCH(int, finish);
    QFETCH(int, waypoints);
    QFETCH(double, lastSpeed);
    QFETCH(double, distance);
    QFETCH(QString, time);

    // Takeoff, then 500 m and 1500 m north: legs of 500, 1000 and 1500 m back.
    MorvikWaypointMission mission;
    mission.setMissionFinishAcion(finish);
    mission.setTakeoffCoordinate(kTakeoff);
    QList<QGeoCoordinate> points;
    if (waypoints > 0) {
        // A centimetre more each: the time is floored to whole seconds, and
        // 303.99999 s from rounding must not read "00:05:03".
        points = { kTakeoff.atDistanceAndAzimuth(500.01, 0), kTakeoff.atDistanceAndAzimuth(1500.02, 0) };
    }
    mission.appendWaypoints(points);
    for (WaypointItem* item : mission.waypointItems()) {
        item->setDelayTime(2);
    }
    // Without waypoints there is no waypoint 1 to write to.
    if (waypoints > 0) {
        mission.waypointAt(1)->setFlightSpeed(lastSpeed);
    }
    QSignalSpy distanceSpy(&mission, &MorvikMission::missionDistanceChanged);
    mission.updateFlightSummary();
    QCOMPARE(mission.waypointCount(), waypoints);
    // The tolerance absorbs the extra centimetres: the round trip comes to 500.01 + 1000.01 +
    // 1500.02 = 3000.04 m, against 3000 in the table.
    QVERIFY(std::abs(mission.flightDistanceSum() - distance) < 0.1);
    QCOMPARE(mission.missionDistance(), mission.flightDistanceSum());
    QCOMPARE(mission.flightTime(), time);
}

void WaypointMissionTest::configuration_data()
{
    // The keys written to the settings before the mission reads them. A key left out takes its
    // default, so the "empty group" row shows all the defaults at once.
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<double>("flightAlt");
    QTest::addColumn<double>("flightSpeed");
    QTest::addColumn<bool>("followTerrain");
    QTest::addColumn<bool>("followRadar");
    QTest::addColumn<int>("finish");
    QTest::addColumn<bool>("turnRadiusEnable");
    QTest::addColumn<double>("turnRadius");
    QTest::addColumn<bool>("yawEnable");
    QTest::addColumn<double>("vehicleYaw");   // NaN: none
    QTest::addColumn<bool>("customReturn");

    const double nan = qQNaN();
    QTest::newRow("empty group") << QVariantMap{} << 100.0 << 10.0 << false << false << 0 << false << 0.0 << false << nan << false;
    QTest::newRow("stored values")
        << QVariantMap{ { "flightAlt", 80 }, { "flightSpeed", 7.5 }, { "missionFinishAcion", 2 }, { "turnRadiusEnable", true },
                        { "turnRadius", 15 }, { "yawEnable", true }, { "vehicleYaw", 45 } }
        << 80.0 << 7.5 << false << false << 2 << true << 15.0 << true << 45.0 << false;
    // The text "null" means no yaw and outweighs the stored yawEnable of true: the yaw becomes NaN
    // and the switch reads false.
    QTest::newRow("yaw null") << QVariantMap{ { "yawEnable", true }, { "vehicleYaw", "null" } }
                              << 100.0 << 10.0 << false << false << 0 << false << 0.0 << false << nan << false;
    // Text that is not a number converts to 0, which counts as a yaw, so the switch comes out true
    // although no yawEnable key was stored.
    QTest::newRow("yaw text not a number")
        << QVariantMap{ { "vehicleYaw", "north" } } << 100.0 << 10.0 << false << false << 0 << false << 0.0 << true << 0.0 << false;
    // The two modes exclude each other when read, and the terrain wins.
    QTest::newRow("both follow flags true")
        << QVariantMap{ { "followTerrain", true }, { "followRadar", true } }
        << 100.0 << 10.0 << true << false << 0 << false << 0.0 << false << nan << false;
    // A finish of 7 is no known choice and falls back to 0.
    QTest::newRow("finish out of range") << QVariantMap{ { "missionFinishAcion", 7 } }
                                         << 100.0 << 10.0 << false << false << 0 << false << 0.0 << false << nan << false;
    QTest::newRow("custom return point") << QVariantMap{ { "customReturnCoordEnable", true } }
                                         << 100.0 << 10.0 << false << false << 0 << false << 0.0 << false << nan << true;
}

void WaypointMissionTest::configuration()
{
    QFETCH(QVariantMap, stored);
    QFETCH(double, flightAlt);
    QFETCH(double, flightSpeed);
    QFETCH(bool, followTerrain);
    QFETCH(bool, followRadar);
    QFETCH(int, finish);
    QFETCH(bool, turnRadiusEnable);
    QFETCH(double, turnRadius);
    QFETCH(bool, yawEnable);
    QFETCH(double, vehicleYaw);
    QFETCH(bool, customReturn);

    {
        // The inner block destroys this object before the mission reads, so the values are written
        // out by then.
        QSettings settings;
        settings.beginGroup(QLatin1String(MorvikWaypointMission::kConfigurationGroup));
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            settings.setValue(it.key(), it.value());
        }
    }
    MorvikWaypointMission mission(QStringLiteral("Configured"));
    // The takeoff point is set before reading, because a custom return point that gets switched on
    // is placed relative to it.
    mission.setTakeoffCoordinate(kTakeoff);
    mission.readConfiguration();
    QCOMPARE(mission.flightAlt(), flightAlt);
    QCOMPARE(mission.takeoffAlt(), flightAlt);
    QCOMPARE(mission.flightSpeed(), flightSpeed);
    QCOMPARE(mission.followTerrain(), followTerrain);
    QCOMPARE(mission.followRadar(), followRadar);
    QCOMPARE(mission.missionFinishAcion(), finish);
    QCOMPARE(mission.turnRadiusEnable(), turnRadiusEnable);
    QCOMPARE(mission.turnRadius(), turnRadius);
    QCOMPARE(mission.yawEnable(), yawEnable);
    // NaN equals nothing, itself included, so a missing yaw needs its own check.
    if (std::isnan(vehicleYaw)) {
        QVERIFY(std::isnan(mission.vehicleYaw()));
    } else {
        QCOMPARE(mission.vehicleYaw(), vehicleYaw);
    }
    QCOMPARE(mission.customReturnCoordEnable(), customReturn);
}

void WaypointMissionTest::saveConfigurationKeys()
{
    MorvikWaypointMission mission;
    mission.setFlightAlt(60);
    mission.setFollowRadar(true);
    mission.setMissionFinishAcion(MorvikMission::LandNow);
    mission.saveConfiguration();
    QSettings settings;
    settings.beginGroup(QLatin1String(MorvikWaypointMission::kConfigurationGroup));
    // The count guards the set of saved keys: a key added to or dropped from saveConfiguration
    // fails here. The custom return switch is left out on purpose of the format, since it can be
    // read but is not written.
    QCOMPARE(settings.childKeys().count(), 9);
    QVERIFY(!settings.contains("customReturnCoordEnable"));
    // A yaw of NaN is saved as the text "null", the same text that the "yaw null" row reads back
    // as no yaw.
    QCOMPARE(settings.value("vehicleYaw").toString(), QStringLiteral("null"));
    QCOMPARE(settings.value("flightAlt").toDouble(), 60.0);
    QCOMPARE(settings.value("followRadar").toBool(), true);
    QCOMPARE(settings.value("missionFinishAcion").toInt(), 2);
    settings.endGroup();

    // What one mission saved, the next reads.
    MorvikWaypointMission next;
    // A second mission does the reading, so the values can only have come from the settings and
    // not from the memory of the first.
    next.readConfiguration();
    QCOMPARE(next.flightAlt(), 60.0);
    QVERIFY(next.followRadar());
    QCOMPARE(next.missionFinishAcion(), int(MorvikMission::LandNow));
    QVERIFY(std::isnan(next.vehicleYaw()));
    QVERIFY(!next.yawEnable());
}

void WaypointMissionTest::createMissionFileNames()
{
    QTemporaryDir save;
    AppSettings* app = vntApp()->toolbox()->settingsManager()->appSettings();
    // The save path points to a temporary directory, which is removed with its content at the end
    // of the test, so no real mission folder is touched.
    app->savePath()->setRawValue(save.path());
    const QString folder = QDir(save.path()).filePath("Missions");
    QVERIFY(QDir().mkpath(folder));
    // Empty files are enough, since what counts is that the names are taken. With Mission3 and
    // Mission3_1 in use, the first free name is Mission3_2.
    for (const char* existing : { "Mission3.mission", "Mission3_1.mission" }) {
        QFile file(QDir(folder).filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    MorvikWaypointMission mission(QStringLiteral("Mission3"));
    QSignalSpy nameSpy(&mission, &MorvikMission::nameChanged);
    mission.createMissionFile();
    QCOMPARE(mission.name(), QStringLiteral("Mission3_2"));
    // The name changes twice on the way, which matches one signal for each suffix tried: _1, which
    // is taken, and then _2.
    QCOMPARE(nameSpy.count(), 2);
    QVERIFY(QFileInfo::exists(QDir(folder).filePath("Mission3_2.mission")));
    QVERIFY(!mission.dateUpdate().isEmpty());
    QCOMPARE(mission.flightAlt(), 100.0);   // the defaults were read

    // From the vehicle: the values stay.
    MorvikWaypointMission fromVehicle(QStringLiteral("Vehicle mission"));
    // An altitude of 35 differs from the default of 100, so it would show if this way of creating
    // the file read the configuration.
    fromVehicle.setFlightAltKeepTakeoff(35);
    fromVehicle.createMissionFileFromVehicle();
    QCOMPARE(fromVehicle.flightAlt(), 35.0);
    QVERIFY(QFileInfo::exists(QDir(folder).filePath("Vehicle mission.mission")));
    // The directory is about to go, so later tests must not find its path in the settings.
    app->savePath()->setRawValue(QString());
}

void WaypointMissionTest::goldenItems_data()
{
    // The name does two jobs: it selects the setup in goldenItems and names the text file with the
    // expected items. A new row therefore needs both a branch there and a file.
    QTest::addColumn<QString>("golden");
    QTest::newRow("one waypoint") << "one-waypoint";
    QTest::newRow("return point above the last waypoint") << "return-above";
    QTest::newRow("three waypoints without actions") << "three-waypoints";
    QTest::newRow("every action kind") << "actions";
    QTest::newRow("turn modes 1 and 2") << "turn-modes";
    QTest::newRow("loop 3") << "loop";
    QTest::newRow("land") << "land";
    QTest::newRow("custom return point") << "custom-return";
    QTest::newRow("follow radar") << "follow-radar";
    QTest::newRow("follow terrain and radar") << "follow-both";
    QTest::newRow("follow terrain") << "follow-terrain";
    QTest::newRow("item frames") << "item-frames";
}

// The loop count: no DO_JUMP for 0 (or less), one DO_JUMP back to item 1
// repeating the count for every count from 1, right after the last
// waypoint's items.
void WaypointMissionTest::loopCount_data()
{
    QTest::addColumn<int>("loop");
    QTest::newRow("none")     << 0;
    QTest::newRow("once")     << 1;
    QTest::newRow("twice")    << 2;
    QTest::newRow("ten")      << 10;
}

void WaypointMissionTest::loopCount()
{
    QFETCH(int, loop);
    MorvikWaypointMission mission;
    addRoute(mission, 3);
    // Hovering adds no items for a return, so the jump can be checked as the very last item.
    mission.setMissionFinishAcion(MorvikMission::HoverStill);
    mission.setMissionLoop(loop);
    buildFlightPath(mission);
    QList<MissionItem*> items;
    mission.buildMissionItems(items);
    QList<int> jumps;
    int lastWaypoint = -1;
    for (int i = 0; i < items.count(); i++) {
        if (items[i]->command() == 177) {           // MAV_CMD_DO_JUMP
            jumps << i;
        } else if (items[i]->command() == 16) {     // MAV_CMD_NAV_WAYPOINT
            // Overwritten at each waypoint item, so it ends up as the index of the last one.
            lastWaypoint = i;
        }
    }
    if (loop > 0) {
        QCOMPARE(jumps.count(), 1);
        const MissionItem* jump = items[jumps.first()];
        // The first parameter of a jump is the target item and the second the number of repeats. A
        // loop of 10 thus appears as 1 and 10.
        QCOMPARE(jump->param1(), 1.0);
        QCOMPARE(jump->param2(), double(loop));
        QVERIFY(jumps.first() > lastWaypoint);
        QCOMPARE(jumps.first(), items.count() - 1);  // hovering: nothing after it
    } else {
        QCOMPARE(jumps, QList<int>());
    }
    qDeleteAll(items);
}

void WaypointMissionTest::goldenItems()
{
    QFETCH(QString, golden);

    MorvikWaypointMission mission;
    // Entry, climb and descent speed get three different values, so a mix-up between them shows in
    // the dump.
    mission.setEntrySpeed(4);
    mission.setClimbSpeed(3.5);
    mission.setDescentSpeed(1.5);
    // At 30 m the return altitude lies below the flight altitude of 50 m; "return-above" and
    // "custom-return" raise it above.
    mission.setReturnAlt(30);
    int count = 3;
    if (golden == "one-waypoint" || golden == "return-above") {
        count = 1;
    }
    addRoute(mission, count);
    mission.waypointAt(0)->setDelayTime(2);
    if (count > 1) {
        mission.waypointAt(1)->setFlightSpeed(6);
    }
    QList<double> terrain;

    if (golden == "return-above") {
        mission.setReturnAlt(100);
    } else if (golden == "three-waypoints") {
        mission.setMissionFinishAcion(MorvikMission::HoverStill);
    } else if (golden == "actions") {
        mission.setMissionFinishAcion(MorvikMission::HoverStill);
        WaypointItem* first = mission.waypointAt(0);
        // Adds one action per kind in numeric order, so the index in the list below equals the
        // kind: actions[1] is the jump and actions[2] the servo.
        for (int kind = WaypointAction::CoordCmdLand; kind <= WaypointAction::CoordCmdTakeOnePhoto; kind++) {
            first->addAction(kind);
        }
        first->addAction(8);   // no kind: skipped
        QList<WaypointAction*> actions = first->actions();
        actions[0]->setLandAlt(2);
        actions[0]->setLandYaw(90);
        actions[1]->setJumpIndex(2);
        actions[1]->setJumpRepeat(4);
        actions[2]->setServoIndex(9);
        actions[2]->setServoPWM(1700);
        actions[3]->setDelayUntilSec(6);
        actions[4]->setConditioanYaw(270);
        actions[5]->setCamTriDis(25);
        mission.waypointAt(2)->addAction(WaypointAction::CoordCmdTakeOnePhoto);
    } else if (golden == "turn-modes") {
        mission.setMissionFinishAcion(MorvikMission::HoverStill);
        mission.waypointAt(0)->setTurnMode(1);
        mission.waypointAt(1)->setTurnMode(2);
        mission.waypointAt(2)->setTurnMode(1);   // the last: no next leg
    } else if (golden == "loop") {
        mission.setMissionLoop(3);
        mission.waypointAt(2)->addAction(WaypointAction::CoordCmdStopTakePhoto);
    } else if (golden == "land") {
        mission.setMissionFinishAcion(MorvikMission::LandNow);
        mission.setLandAlt(5);
    } else if (golden == "custom-return") {
        mission.setReturnAlt(80);
        mission.setCustomReturnCoordEnable(true);
        mission.setVehicleYaw(45);
    } else if (golden == "follow-radar") {
        mission.setMissionFinishAcion(MorvikMission::HoverStill);
        mission.setFollowRadar(true);
    } else if (golden == "follow-both" || golden == "follow-terrain") {
        mission.setMissionFinishAcion(MorvikMission::HoverStill);
        // Terrain following is switched on first and the radar second. Set directly, the two may
        // be on together, whereas readConfiguration lets only the terrain through.
        mission.setFollowTerrain(true);
        mission.setFollowRadar(golden == "follow-both");
    } else if (golden == "item-frames") {
        mission.setMissionFinishAcion(MorvikMission::HoverStill);
        mission.setFollowRadar(true);
        // With the frames taken from the waypoints, the three different ones below must each
        // appear in the items of their own waypoint.
        mission.setUseItemFrame(true);
        mission.waypointAt(0)->setFrame(0);
        mission.waypointAt(1)->setFrame(3);
        mission.waypointAt(2)->setFrame(10);
    }
    // This comes after the last edit, since it works on the route as it is now, and before the
    // terrain heights, which belong to the path it builds.
    buildFlightPath(mission);
    // The first entry rises from 400 to 410 m and the other two stay level. Without heights a
    // terrain route builds no items at all, as followTerrainWithoutTerrain shows.
    if (golden == "follow-both" || golden == "follow-terrain") {
        // The terrain answer: 410 m under every waypoint.
        mission.pathTerrainData(true, { { 30, 30, { 400, 410 } }, { 30, 30, { 410, 410 } }, { 30, 30, { 410, 410 } } });
    }

    const QStringList lines = dump(mission);
    const QString path = _goldenPath(golden);
    // With this variable set, the expected text is replaced by the current output and the
    // comparison below then passes by itself. Set it only for an intended change of the items, and
    // check the difference in the text files.
    if (qEnvironmentVariableIsSet("VNT_UPDATE_GOLDEN")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
    // The text ends with a newline, which would leave an empty last part, so empty parts are
    // dropped.
    const QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, expected);

    // The NAV_WAYPOINT of waypoint i is item 8 + 4i + A(i).
    int actionsBefore = 0;
    // The head takes items 0 to 4 and each waypoint four more, the last of them its NAV_WAYPOINT:
    // 5 + 3 = 8 for waypoint 0. Its actions follow and push later waypoints back. In "actions" the
    // eight valid kinds on waypoint 0 put waypoint 1 at 8 + 4 + 8 = 20 and waypoint 2 at 24.
    const QList<WaypointItem*> waypoints = mission.waypointItems();
    for (int i = 0; i < waypoints.count(); i++) {
        // An index past the end yields an empty string, so a dump that is too short fails the next
        // comparison instead of reading outside the list.
        const QStringList fields = lines.value(8 + 4 * i + actionsBefore).split(QLatin1Char(' '));
        QCOMPARE(fields.value(1), QStringLiteral("16"));
        // Field 7 is the fifth parameter, the latitude: sequence, command and frame fill fields 0
        // to 2, and the parameters start at field 3.
        QCOMPARE(fields.value(7).toDouble(), waypoints[i]->coord().latitude());
        for (WaypointAction* action : waypoints[i]->actions()) {
            // Actions without a valid kind, stored as -1, produce no item and must not shift the
            // index.
            if (action->action() >= 0 && action->action() <= 7) {
                actionsBefore++;
            }
        }
    }
}

void WaypointMissionTest::followTerrainWithoutTerrain()
{
    MorvikWaypointMission mission;
    addRoute(mission, 2);
    mission.setFollowTerrain(true);
    buildFlightPath(mission);
    // The path is built but no terrain heights have arrived, so the mission yields no items rather
    // than items with wrong altitudes.
    QVERIFY(dump(mission).isEmpty());

    MorvikWaypointMission empty;
    buildFlightPath(empty);
    // A mission without waypoints has nothing to fly and yields no items either.
    QVERIFY(dump(empty).isEmpty());
}

// An upload right after an edit, before the terrain check that the edit
// started has run, flies the route as it stands: the same items as once the
// check has run, with the return leg the finish asks for.
void WaypointMissionTest::editUploadedBeforeItsCheck_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("checkedBefore");   // the route was checked before the edit
    QTest::addColumn<bool>("terrainAnswer");   // ... and got a terrain answer
    // With the return altitude equal to the flight altitude, one waypoint at home is enough.
    // Raised from 50 to 80 m, the return needs two: a climb above the last waypoint, then the way
    // home.
    QTest::addColumn<int>("returnLeg");        // return-leg waypoints after the last waypoint

    QTest::newRow("return home chosen") << "return home" << true << false << 1;
    QTest::newRow("return home chosen, terrain answer") << "return home" << true << true << 1;
    QTest::newRow("hover chosen") << "hover" << true << false << 0;
    QTest::newRow("takeoff moved") << "takeoff" << true << false << 1;
    QTest::newRow("custom return point") << "custom return" << true << false << 1;
    QTest::newRow("waypoint added") << "append" << true << false << 1;
    QTest::newRow("return altitude raised") << "return altitude" << true << false << 2;
    // Here no path has been built before the first dump, so building the items must work without
    // one.
    QTest::newRow("never checked") << "none" << false << false << 1;
}

void WaypointMissionTest::editUploadedBeforeItsCheck()
{
    QFETCH(QString, edit);
    QFETCH(bool, checkedBefore);
    QFETCH(bool, terrainAnswer);
    QFETCH(int, returnLeg);

    MorvikWaypointMission mission;
    addRoute(mission, 2);
    mission.setReturnAlt(50);
    // The row that chooses to return home has to start from another finish, or its edit would
    // change nothing. The other rows start with the return in place.
    mission.setMissionFinishAcion(edit == "return home" ? MorvikMission::HoverStill : MorvikMission::ReturnToHome);
    if (checkedBefore) {
        buildFlightPath(mission);
        if (terrainAnswer) {
            // Flat ground 400 m above sea level under the whole route.
            mission.pathTerrainData(true, { { 30, 30, { 400, 400 } }, { 30, 30, { 400, 400 } }, { 30, 30, { 400, 400 } } });
        }
    }
    // Roughly 270 m south-east of the takeoff point, far beyond the half metre allowed below, so a
    // return leg to the old place cannot pass.
    const QGeoCoordinate elsewhere(kTakeoff.latitude() - 0.002, kTakeoff.longitude() + 0.002, 50);
    if (edit == "return home") {
        mission.setMissionFinishAcion(MorvikMission::ReturnToHome);
    } else if (edit == "hover") {
        mission.setMissionFinishAcion(MorvikMission::HoverStill);
    } else if (edit == "takeoff") {
        mission.setTakeoffCoordinate(elsewhere);
    } else if (edit == "custom return") {
        mission.setCustomReturnCoordEnable(true);
        mission.setCustomReturnCoord(elsewhere);
    } else if (edit == "append") {
        mission.appendWaypoints({ QGeoCoordinate(kTakeoff.latitude() + 0.004, kTakeoff.longitude(), 50) });
    } else if (edit == "return altitude") {
        mission.setReturnAlt(80);
    }

    // Taken straight after the edit, while the path from before it, if there was one, is out of
    // date. No event loop runs in between, so the debounced check has had no chance to run.
    const QStringList before = dump(mission);
    buildFlightPath(mission);
    const QStringList after = dump(mission);
    QCOMPARE(before, after);

    // The return leg: NAV_WAYPOINTs after the last of the route's, then RTL.
    QList<MissionItem*> items;
    mission.buildMissionItems(items);
    const int routeWaypoints = mission.waypointItems().count();
    int waypoints = 0;
    for (const MissionItem* item : qAsConst(items)) {
        // Counts the route's own waypoints and those of the return leg. For "append" that is 4 in
        // total, 3 of them from the route, leaving 1.
        waypoints += item->command() == 16 ? 1 : 0;
    }
    // Command 20 is MAV_CMD_NAV_RETURN_TO_LAUNCH, which closes a mission that returns.
    const bool returns = !items.isEmpty() && items.last()->command() == 20;
    // The two edits that move the target expect the return leg at the new place, the others at the
    // original takeoff point.
    const QGeoCoordinate home = edit == "custom return" || edit == "takeoff" ? elsewhere : kTakeoff;
    // The item before the final return command is the last waypoint of the return leg. Its
    // coordinate is copied here because the items are deleted on the next line.
    const QGeoCoordinate lastTarget = returns && items.count() >= 2 ? items[items.count() - 2]->coordinate() : QGeoCoordinate();
    qDeleteAll(items);
    QCOMPARE(waypoints - routeWaypoints, returnLeg);
    QCOMPARE(returns, edit != "hover");
    if (returnLeg > 0) {
        // The validity is checked first, because distanceTo gives 0 for an invalid coordinate, and
        // a missing target would otherwise count as being at home.
        QVERIFY2(lastTarget.isValid() && lastTarget.distanceTo(home) < 0.5,
                 qPrintable(QStringLiteral("the return leg ends %1 m from home").arg(lastTarget.distanceTo(home))));
    }
}

void WaypointMissionTest::reentrantHandler()
{
    // A handler of a signal emitted inside an edit may call back into the
    // mission: the mutex is recursive, so nothing deadlocks.
    MorvikWaypointMission mission;
    mission.setTakeoffCoordinate(QGeoCoordinate(47, 8, 50));
    // Stays at -1 if the handler never runs, so the comparison with 12 also shows that the signal
    // was emitted.
    int built = -1;
    // Sender and receiver live in the same thread, so the handler runs as a direct call, inside
    // appendWaypoints and before it returns.
    connect(&mission, &MorvikWaypointMission::wayPointsModelChanged, this, [&]() {
        buildFlightPath(mission);
        built = dump(mission).count();
    });
    mission.appendWaypoints({ QGeoCoordinate(47.001, 8, 50) });
    QCOMPARE(built, 12);   // head 5, waypoint 4, return above it and home, RTL
    QCOMPARE(mission.wayPoints()->count(), 1);
}

void WaypointMissionTest::mapWindowItems_data()
{
    QTest::addColumn<int>("rows");
    // Indices of waypoints to show even when another waypoint has already taken their cell.
    QTest::addColumn<QVariantList>("keep");
    // The area is 0.005 degrees high, counted from its north edge at 47.0047. With four rows,
    // waypoint 0 lies 0.0037 / 0.00125 = 2.96 rows down and waypoint 1 lies 2.16 down, both in row
    // 2. With ten rows of 0.0005 they fall in rows 7 and 5.
    QTest::addColumn<QList<int>>("expected");

    // Waypoints 0..3 (latitudes 47.001 .. 47.004) lie inside the area, 4
    // and 5 north of it. Four rows of 0.00125 degrees: 0 and 1 share row 2,
    // 2 is in row 1, 3 in row 0.
    QTest::newRow("a cell each")                  << 10 << QVariantList {} << QList<int> { 0, 1, 2, 3 };
    QTest::newRow("two to a cell, the first wins") << 4 << QVariantList {} << QList<int> { 0, 2, 3 };
    QTest::newRow("the kept waypoint in a taken cell") << 4 << QVariantList { 1 } << QList<int> { 0, 1, 2, 3 };
    // Keeping overrides a taken cell but not the area: waypoint 4 at 47.005 is north of the edge
    // at 47.0047 and stays out.
    QTest::newRow("a kept waypoint out of view") << 4 << QVariantList { 4 } << QList<int> { 0, 2, 3 };
    // Zero rows give an empty result instead of a division by zero.
    QTest::newRow("no grid")                      << 0 << QVariantList {} << QList<int> {};
}

void WaypointMissionTest::mapWindowItems()
{
    QFETCH(int, rows);
    QFETCH(QVariantList, keep);
    QFETCH(QList<int>, expected);

    MorvikWaypointMission mission;
    addRoute(mission, 6);
    // Given as the north-west and the south-east corner. The longitudes from 7.999 to 8.002 take
    // in waypoint 2 at 8.001, so latitude alone decides which waypoints are inside.
    const QGeoRectangle area(QGeoCoordinate(47.0047, 7.999), QGeoCoordinate(46.9997, 8.002));
    const QVariantList entries = mission.mapWindowItems(area, 1, rows, keep);
    QList<int> picked;
    QSet<QString> keys;
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        const int index = map.value(QStringLiteral("index")).toInt();
        picked.append(index);
        QCOMPARE(map.value(QStringLiteral("item")).value<QObject*>(), static_cast<QObject*>(mission.waypointAt(index)));
        keys.insert(map.value(QStringLiteral("key")).toString());
    }
    // The order counts too: the entries come in route order, with a kept waypoint in its place and
    // not at the end.
    QCOMPARE(picked, expected);
    // A set drops duplicates, so equal counts mean that no two entries share a key.
    QCOMPARE(keys.count(), expected.count());
    QVERIFY(!keys.contains(QString()));
}

void WaypointMissionTest::mapWindowPath_data()
{
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QList<int>>("expected");   // points: -1 the takeoff point, else waypoints

    // Waypoint 2 lies off the line north; 0 (between the takeoff point and
    // 1) and 4 (between 3 and 5) lie on it and go at any tolerance.
    QTest::newRow("whole")   << 0.0  << QList<int> { -1, 0, 1, 2, 3, 4, 5 };
    // At tolerance 0 nothing is dropped, not even points on a straight line. Here waypoints 1 and
    // 3 stay along with 2, because the line bends there towards it and back.
    QTest::newRow("a pixel") << 1e-7 << QList<int> { -1, 1, 2, 3, 5 };
    // The tolerance is larger than the sidestep of waypoint 2, so just the two ends are left.
    QTest::newRow("coarse")  << 0.01 << QList<int> { -1, 5 };
}

void WaypointMissionTest::mapWindowPath()
{
    QFETCH(double, tolerance);
    QFETCH(QList<int>, expected);

    MorvikWaypointMission mission;
    addRoute(mission, 6);
    const QVariantList path = mission.mapWindowPath(tolerance);
    // Checked before the loop, since a mismatch ends the test here and the loop indexes the path
    // by the expected count.
    QCOMPARE(path.count(), expected.count());
    for (int i = 0; i < expected.count(); i++) {
        const QGeoCoordinate wanted = expected[i] < 0 ? mission.takeoffCoordinate() : mission.waypointAt(expected[i])->coord();
        const QGeoCoordinate drawn = path[i].value<QGeoCoordinate>();
        // Positions may differ by up to a centimetre. distanceTo ignores altitude, so only
        // latitude and longitude are compared.
        QVERIFY2(drawn.distanceTo(wanted) < 0.01, qPrintable(QStringLiteral("vertex %1").arg(i)));
    }
}

// The moc include that follows is needed because the class with Q_OBJECT is defined in a source
// file and not in a header; without it the meta-object code would be missing at link time.
VNT_TEST_APP_MAIN(WaypointMissionTest)

#include "WaypointMissionTest.moc"
