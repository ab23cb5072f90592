// The vendor missions' transfers against ArduPilot's copter simulator: a
// waypoint route with actions and a loop, and a circle and a polygon fence,
// uploaded, read back by the vehicle's own plan managers, downloaded into
// "Vehicle mission" and "Vehicle fence", and the fences cleared; routes with
// every finish uploaded, downloaded, uploaded again and downloaded again
// unchanged; and other tools' missions: a takeoff at 0°, 0°, a survey above
// sea level, landings of their own above terrain, and a route with a takeoff
// place of its own, a loiter, a region of interest and a jump, read back,
// uploaded and read back again.

#include "MorvikSitlStation.h"

#include "FirmwarePlugin.h"
#include "GeoFenceManager.h"
#include "GeoFenceMission.h"
#include "MissionItem.h"
#include "MorvikFlightComparison.h"
#include "MorvikFlightDescription.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapPolygon.h"
#include "MorvikWaypointMission.h"
#include "VntFenceCircle.h"
#include "VntFencePolygon.h"
#include "WaypointAction.h"
#include "WaypointItem.h"
#include "../common/VntPeerSkip.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreeTolerance = 1e-7;

// ArduPilot's default simulated home.
const QGeoCoordinate kSitlHome(-35.3632610, 149.1652300, 584);

QGeoCoordinate sitlOffset(double north, double east)
{
    return QGeoCoordinate(kSitlHome.latitude() + north, kSitlHome.longitude() + east);
}

bool sitlNear(double a, double b)
{
    return std::fabs(a - b) <= kDegreeTolerance;
}

// What a round trip must keep of a waypoint route: every value but the
// coordinates as text (altitudes and speeds to 1e-3), and the latitudes and
// longitudes of the takeoff point, the waypoints and a custom return point.
struct RouteShot {
    QStringList   values;
    QList<double> degrees;

    explicit RouteShot(const MorvikWaypointMission* mission)
    {
        const QGeoCoordinate takeoff = mission->takeoffCoordinate();
        values << QStringLiteral("takeoff altitude %1").arg(takeoff.altitude(), 0, 'f', 3);
        degrees << takeoff.latitude() << takeoff.longitude();
        values << QStringLiteral("waypoints %1").arg(mission->wayPoints()->count());
        for (int i = 0; i < mission->wayPoints()->count(); i++) {
            const WaypointItem* waypoint = mission->waypointAt(i);
            QStringList actions;
            for (const WaypointAction* action : waypoint->actions()) {
                actions << QString::number(action->action());
            }
            values << QStringLiteral("waypoint %1 altitude %2 speeds %3/%4/%5 actions %6")
                          .arg(i).arg(waypoint->coord().altitude(), 0, 'f', 3).arg(waypoint->flightSpeed(), 0, 'f', 3)
                          .arg(waypoint->climbSpeed(), 0, 'f', 3).arg(waypoint->descentSpeed(), 0, 'f', 3).arg(actions.join('+'));
            degrees << waypoint->coord().latitude() << waypoint->coord().longitude();
        }
        values << QStringLiteral("entry speed %1").arg(mission->entrySpeed(), 0, 'f', 3);
        values << QStringLiteral("finish %1").arg(mission->missionFinishAcion());
        if (mission->missionFinishAcion() == MorvikMission::ReturnToHome) {
            values << QStringLiteral("return altitude %1").arg(mission->returnAlt(), 0, 'f', 3);
            values << QStringLiteral("custom return point %1").arg(mission->customReturnCoordEnable());
            if (mission->customReturnCoordEnable()) {
                degrees << mission->customReturnCoord().latitude() << mission->customReturnCoord().longitude();
            }
        } else if (mission->missionFinishAcion() == MorvikMission::LandNow) {
            values << QStringLiteral("land altitude %1").arg(mission->landAlt(), 0, 'f', 3);
        }
    }

    // Where actual differs from this shot (coordinates by more than
    // tolerance degrees), one line each; empty when nowhere.
    QString differences(const RouteShot& actual, double tolerance) const
    {
        QStringList lines;
        for (int i = 0; i < qMax(values.count(), actual.values.count()); i++) {
            if (values.value(i) != actual.values.value(i)) {
                lines << QStringLiteral("%1  <>  %2").arg(values.value(i), actual.values.value(i));
            }
        }
        for (int i = 0; i < qMax(degrees.count(), actual.degrees.count()); i++) {
            const double e = degrees.value(i, qQNaN()), a = actual.degrees.value(i, qQNaN());
            if (!(std::fabs(e - a) <= tolerance)) {
                lines << QStringLiteral("coordinate %1: %2  <>  %3").arg(i).arg(e, 0, 'f', 9).arg(a, 0, 'f', 9);
            }
        }
        return lines.join('\n');
    }
};

MorvikMissionController* sitlController()
{
    return MorvikSitlStation::controller();
}

} // namespace

class MorvikPlanSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fences();
    void mission();
    void roundTrips_data();
    void roundTrips();
    void takeoffAtZero();
    void everyActionGoesUp();
    void anotherToolsRoute_data();
    void anotherToolsRoute();

private:
    bool _spoken(const QString& text) { return _station.spoken(text); }
    // Downloads the vehicle's mission into "Vehicle mission"; null on failure.
    MorvikWaypointMission* _download();
    static bool _read(PlanManager* manager) { return MorvikSitlStation::read(manager); }
    static void _makeCurrent(MorvikMission* mission) { MorvikSitlStation::makeCurrent(mission); }

    MorvikSitlStation _station;
    QPointer<Vehicle> _vehicle;
    QStringList&      _said = _station.said;
};

void MorvikPlanSitlTest::initTestCase()
{
    if (!MorvikSitlStation::missing().isEmpty()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(MorvikSitlStation::missing()));
    }
    VntTestApp::captureConsole();
    const QString error = _station.connectForMissions(0, QStringLiteral("sitl"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _vehicle = _station.vehicle();
    QVERIFY(_station.active());
    QVERIFY(_vehicle->firmwarePlugin()->homeIsFirstMissionItem());
}

void MorvikPlanSitlTest::cleanupTestCase()
{
    _station.disconnect();
}

void MorvikPlanSitlTest::fences()
{
    auto* mission = new MorvikGeoFenceMission(QStringLiteral("Fences"), sitlController());
    const QGeoCoordinate circleCenter = sitlOffset(0.0011111, 0.0022222);
    mission->createDefaultCircleFence(circleCenter, 150);
    auto* polygon = new MorvikMapPolygon;
    QList<QGeoCoordinate> vertices;
    for (int i = 0; i < 5; i++) {
        vertices << sitlOffset(0.004 * std::cos(i * 1.2566), 0.004 * std::sin(i * 1.2566));
    }
    polygon->appendVertices(vertices);
    mission->addFence(new GeoFenceMission(true, polygon, mission));
    _makeCurrent(mission);

    sitlController()->sendToVehicle();
    QVERIFY2(_spoken(QStringLiteral("fence upload success")), qPrintable(_said.join(" | ")));

    // Read back by the vehicle's own fence manager.
    GeoFenceManager* reader = _vehicle->geoFenceManager();
    QVERIFY(_read(reader));
    QCOMPARE(reader->circles().count(), 1);
    QCOMPARE(reader->circles().first()->radius()->rawValue().toDouble(), 150.0);
    QVERIFY(sitlNear(reader->circles().first()->center().latitude(), circleCenter.latitude()));
    QVERIFY(sitlNear(reader->circles().first()->center().longitude(), circleCenter.longitude()));
    QCOMPARE(reader->polygons().count(), 1);
    QCOMPARE(reader->polygons().first()->count(), 5);
    for (int i = 0; i < 5; i++) {
        const QGeoCoordinate read = reader->polygons().first()->vertexCoordinate(i);
        QVERIFY2(sitlNear(read.latitude(), vertices[i].latitude()) && sitlNear(read.longitude(), vertices[i].longitude()),
                 qPrintable(QStringLiteral("vertex %1").arg(i)));
    }

    // Downloaded into "Vehicle fence".
    sitlController()->loadFenceFromVehicle();
    QVERIFY(_spoken(QStringLiteral("fence download success")));
    auto* back = qobject_cast<MorvikGeoFenceMission*>(sitlController()->currentMission());
    QVERIFY(back);
    QCOMPARE(back->name(), QStringLiteral("Vehicle fence"));
    QCOMPARE(back->fences()->count(), 2);

    // Cleared: the vehicle holds none, and "Vehicle fence" is gone.
    sitlController()->clearFences();
    QVERIFY(_spoken(QStringLiteral("fence clear success")));
    QVERIFY(_read(reader));
    QCOMPARE(reader->circles().count() + reader->polygons().count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!sitlController()->currentMission() || sitlController()->currentMission()->name() != QStringLiteral("Vehicle fence"), kVntWaitMs);
}

void MorvikPlanSitlTest::mission()
{
    auto* mission = new MorvikWaypointMission(QStringLiteral("Route"), sitlController());
    mission->setFlightAlt(30);
    mission->setMissionFinishAcion(MorvikMission::HoverStill);
    mission->appendWaypoint(kSitlHome);
    const QList<QGeoCoordinate> points{ sitlOffset(0.0012345, 0.0001234), sitlOffset(0.0023456, -0.0014567),
                                        sitlOffset(-0.0003456, 0.0025678) };
    for (const QGeoCoordinate& point : points) {
        mission->appendWaypoint(point);
    }
    mission->waypointAt(1)->addAction(WaypointAction::CoordCmdDoSetServo);
    mission->waypointAt(2)->addAction(WaypointAction::CoordCmdDelayUntil);
    mission->setMissionLoop(2);
    QVERIFY(QMetaObject::invokeMethod(mission, "elevationQuery"));
    _makeCurrent(mission);

    QVERIFY2(_station.upload(), qPrintable(_said.join(" | ")));

    // Read back by the vehicle's own mission manager; item 0 is home there.
    MissionManager* reader = _vehicle->missionManager();
    QVERIFY(_read(reader));
    QList<const MissionItem*> waypoints;
    bool jump = false;
    for (int i = 1; i < reader->missionItems().count(); i++) {
        const MissionItem* item = reader->missionItems()[i];
        if (item->command() == 16) {
            waypoints << item;
        }
        jump = jump || (item->command() == 177 && item->param2() == 2);
    }
    QVERIFY(jump);
    QCOMPARE(waypoints.count(), 3);
    for (int i = 0; i < 3; i++) {
        QVERIFY2(sitlNear(waypoints[i]->param5(), points[i].latitude()) && sitlNear(waypoints[i]->param6(), points[i].longitude()),
                 qPrintable(QStringLiteral("waypoint %1: %2, %3").arg(i).arg(waypoints[i]->param5(), 0, 'f', 9)
                                .arg(waypoints[i]->param6(), 0, 'f', 9)));
    }

    // Downloaded into "Vehicle mission" past home and the leading speed items.
    sitlController()->loadMissionFromVehicle();
    QVERIFY(_spoken(QStringLiteral("mission download success")));
    auto* back = qobject_cast<MorvikWaypointMission*>(sitlController()->currentMission());
    QVERIFY2(back, "no mission rebuilt from the vehicle's list");
    QCOMPARE(back->name(), QStringLiteral("Vehicle mission"));
    QCOMPARE(back->wayPoints()->count(), 3);
    for (int i = 0; i < 3; i++) {
        QVERIFY(sitlNear(back->waypointAt(i)->coord().latitude(), points[i].latitude()));
        QVERIFY(sitlNear(back->waypointAt(i)->coord().longitude(), points[i].longitude()));
    }
    QCOMPARE(back->waypointAt(1)->actions().count(), 1);
    QCOMPARE(back->waypointAt(2)->actions().count(), 2);   // its delay and the loop's jump
}

MorvikWaypointMission* MorvikPlanSitlTest::_download()
{
    _said.clear();
    sitlController()->loadMissionFromVehicle();
    if (!_spoken(QStringLiteral("mission download success"))) {
        return nullptr;
    }
    auto* mission = qobject_cast<MorvikWaypointMission*>(sitlController()->currentMission());
    return mission && mission->name() == QStringLiteral("Vehicle mission") ? mission : nullptr;
}

void MorvikPlanSitlTest::roundTrips_data()
{
    QTest::addColumn<int>("finish");
    QTest::addColumn<double>("returnAlt");
    QTest::addColumn<bool>("customReturn");
    QTest::addColumn<int>("loop");

    const int home = MorvikMission::ReturnToHome;
    // Above the route (30 m): the return leg climbs over the last waypoint first.
    QTest::newRow("return home, climbing first") << home << 45.0 << false << 0;
    // Below it: the return flies at the last waypoint's altitude.
    QTest::newRow("return home at the route's altitude") << home << 20.0 << false << 2;
    QTest::newRow("return to a custom point") << home << 45.0 << true << 0;
    QTest::newRow("return to a custom point at the route's altitude") << home << 20.0 << true << 0;
    QTest::newRow("land") << int(MorvikMission::LandNow) << 0.0 << false << 0;
    QTest::newRow("hover with a loop") << int(MorvikMission::HoverStill) << 0.0 << false << 3;
}

void MorvikPlanSitlTest::roundTrips()
{
    QFETCH(int, finish);
    QFETCH(double, returnAlt);
    QFETCH(bool, customReturn);
    QFETCH(int, loop);

    // The route takes off at the vehicle's home: a route read back takes off
    // where the vehicle does. Its waypoints lie half a unit of the wire's
    // 1e-7 degrees off its integers, whose integers read back (n / 10^7 as a
    // double) are a hair off n: sent truncated instead of rounded, they would
    // move by a unit on every trip.
    QVERIFY2(QTest::qWaitFor([this]() { return _vehicle->homePosition().isValid(); }, MorvikSitlStation::kTransferMsecs),
             "the simulator never set its home");
    const QGeoCoordinate takeoff(_vehicle->homePosition().latitude(), _vehicle->homePosition().longitude());
    auto* mission = new MorvikWaypointMission(QStringLiteral("Round trip"), sitlController());
    mission->setFlightAlt(30);
    mission->setFlightSpeed(8);
    mission->setEntrySpeed(3);
    mission->setMissionFinishAcion(finish);
    mission->appendWaypoint(takeoff);
    const QList<QGeoCoordinate> points{ { -35.36202695, 149.16999335 }, { -35.36091795, 149.16841305 },
                                        { -35.36291835, 149.17243825 }, { -35.36437515, 149.17209165 },
                                        { -35.36370815, 149.17075885 } };
    for (const QGeoCoordinate& point : points) {
        mission->appendWaypoint(point);
    }
    QCOMPARE(mission->wayPoints()->count(), 5);
    mission->waypointAt(1)->setClimbSpeed(4);
    mission->waypointAt(1)->setDescentSpeed(1.5);
    mission->waypointAt(2)->setFlightSpeed(6);
    mission->waypointAt(3)->setClimbSpeed(2.5);
    mission->waypointAt(4)->setDescentSpeed(1);
    mission->waypointAt(1)->addAction(WaypointAction::CoordCmdDoSetServo);
    mission->setMissionLoop(loop);
    mission->setReturnAlt(returnAlt);
    mission->setLandAlt(5);
    if (customReturn) {
        mission->setCustomReturnCoordEnable(true);
        mission->setCustomReturnCoord(QGeoCoordinate(-35.36276205, 149.16936955, returnAlt));
    }
    QVERIFY(QMetaObject::invokeMethod(mission, "elevationQuery"));
    _makeCurrent(mission);

    _said.clear();
    QVERIFY2(_station.upload(), qPrintable(_said.join(" | ")));
    // What the route is, as its upload flew it (the upload settles the return altitude).
    RouteShot expected(mission);
    // The loop comes back as the last waypoint's jump, and flies the same.
    if (loop > 0) {
        QVERIFY(expected.values[6].endsWith(QLatin1String("actions ")));
        expected.values[6] += QString::number(WaypointAction::CoordCmdDojump);
    }

    // The first download keeps the route to the wire's 1e-7 degrees; from
    // then on every trip gives exactly the same.
    double tolerance = kDegreeTolerance;
    for (int trip = 1; trip <= 2; trip++) {
        MorvikWaypointMission* back = _download();
        QVERIFY2(back, qPrintable(QStringLiteral("trip %1: %2").arg(trip).arg(_said.join(" | "))));
        const RouteShot shot(back);
        const QString differences = expected.differences(shot, tolerance);
        QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("trip %1:\n%2").arg(trip).arg(differences)));
        if (trip == 2) {
            break;
        }
        expected = shot;
        tolerance = 0;
        // The rebuilt route, current, goes up again as it is.
        QCOMPARE(sitlController()->currentMission(), back);
        QVERIFY(QMetaObject::invokeMethod(back, "elevationQuery"));
        _said.clear();
        QVERIFY2(_station.upload(), qPrintable(_said.join(" | ")));
    }
}

void MorvikPlanSitlTest::takeoffAtZero()
{
    // Another tool's mission: home, a takeoff to 10 m at 0°, 0° ("here"), three
    // waypoints and the return, written by the plan view's own manager.
    QVERIFY2(QTest::qWaitFor([this]() { return _vehicle->homePosition().isValid(); }, MorvikSitlStation::kTransferMsecs),
             "the simulator never set its home");
    const QList<QGeoCoordinate> points{ sitlOffset(0.0021, 0.0012), sitlOffset(0.0032, -0.0011), sitlOffset(0.0005, 0.0029) };
    QList<MissionItem*> items{ new MissionItem(0, 16, 0, 0, 0, 0, 0, 0, 0, 0, true, false, nullptr),
                               new MissionItem(1, 22, 3, 0, 0, 0, 0, 0, 0, 10, true, false, nullptr) };
    for (const QGeoCoordinate& point : points) {
        items << new MissionItem(items.count(), 16, 3, 0, 0, 0, 0, point.latitude(), point.longitude(), 50, true, false, nullptr);
    }
    items << new MissionItem(items.count(), 20, 2, 0, 0, 0, 0, 0, 0, 0, true, false, nullptr);
    MissionManager* writer = _vehicle->missionManager();
    QVERIFY(VntSitlStation::transfer(writer, [&]() { writer->writeMissionItems(items); }, MorvikSitlStation::kTransferMsecs));
    QVERIFY(_read(writer));
    QCOMPARE(writer->missionItems().count(), 6);
    // Kept by value: the download hands its list to the vehicle's own manager.
    const QGeoCoordinate home(writer->missionItems().first()->param5(), writer->missionItems().first()->param6());

    MorvikWaypointMission* back = _download();
    QVERIFY2(back, qPrintable(_said.join(" | ")));
    QCOMPARE(back->wayPoints()->count(), 3);
    // Taken off at home, at the takeoff's own altitude.
    const QGeoCoordinate takeoff = back->takeoffCoordinate();
    QVERIFY2(sitlNear(takeoff.latitude(), home.latitude()) && sitlNear(takeoff.longitude(), home.longitude()),
             qPrintable(QStringLiteral("takeoff %1, %2; home %3, %4").arg(takeoff.latitude(), 0, 'f', 8)
                            .arg(takeoff.longitude(), 0, 'f', 8).arg(home.latitude(), 0, 'f', 8).arg(home.longitude(), 0, 'f', 8)));
    QVERIFY(takeoff.distanceTo(kSitlHome) < 10);
    QCOMPARE(takeoff.altitude(), 10.0);
    QCOMPARE(back->flightAlt(), 50.0);
    QCOMPARE(back->missionFinishAcion(), int(MorvikMission::ReturnToHome));
}

// Every kind of waypoint action goes up as the route's upload writes it
// (ArduPilot refuses an item with a NaN in a parameter it reads) and is held
// by the vehicle as the same command, in the same place.
void MorvikPlanSitlTest::everyActionGoesUp()
{
    auto* mission = new MorvikWaypointMission(QStringLiteral("Actions"), sitlController());
    mission->setFlightAlt(30);
    mission->setMissionFinishAcion(MorvikMission::LandNow);
    mission->appendWaypoint(kSitlHome);
    mission->appendWaypoint(sitlOffset(0.0011, 0.0012));
    mission->appendWaypoint(sitlOffset(0.0023, -0.0009));
    WaypointItem* first = mission->waypointAt(0);
    for (int kind = WaypointAction::CoordCmdLand; kind <= WaypointAction::CoordCmdTakeOnePhoto; kind++) {
        first->addAction(kind);
    }
    first->actions()[WaypointAction::CoordCmdDojump]->setJumpIndex(2);
    first->actions()[WaypointAction::CoordCmdDojump]->setJumpRepeat(1);
    QVERIFY(QMetaObject::invokeMethod(mission, "elevationQuery"));
    _makeCurrent(mission);

    QList<MissionItem*> built;
    mission->buildMissionItems(built);
    QList<int> sent;
    for (const MissionItem* item : qAsConst(built)) {
        sent << item->command();
    }
    qDeleteAll(built);
    for (int command : { 21, 177, 183, 112, 115, 206, 2000 }) {
        QVERIFY2(sent.contains(command), qPrintable(QString::number(command)));
    }

    _said.clear();
    QVERIFY2(_station.upload(), qPrintable(_said.join(" | ")));
    MissionManager* reader = _vehicle->missionManager();
    QVERIFY(_read(reader));
    // ArduPilot keeps its home in item 0, in place of what was sent there
    // (the entry speed, sent again after the takeoff).
    sent.removeFirst();
    QList<int> held;
    for (int i = 1; i < reader->missionItems().count(); i++) {
        held << reader->missionItems()[i]->command();
    }
    const auto text = [](const QList<int>& commands) {
        QStringList list;
        for (int command : commands) {
            list << QString::number(command);
        }
        return list.join(QLatin1Char(' '));
    };
    QVERIFY2(held == sent, qPrintable(QStringLiteral("held %1\nsent %2").arg(text(held), text(sent))));
}

namespace {

QStringList heldText(const QList<MissionItem*>& items)
{
    QStringList lines;
    for (int i = 1; i < items.count(); i++) {
        const MissionItem* item = items[i];
        QStringList values{ QString::number(item->command()), QString::number(item->frame()) };
        for (double v : { item->param1(), item->param2(), item->param3(), item->param4(), item->param5(), item->param6(),
                          item->param7() }) {
            values << QString::number(v, 'g', 12);
        }
        lines << values.join(' ');
    }
    return lines;
}

// A list as "cmd frame p1 p2 p3 p4 north east alt", north and east in
// degrees from the simulator's home; item 0 stands for home.
QList<MissionItem*> sitlItems(const QStringList& lines)
{
    QList<MissionItem*> items;
    for (int i = 0; i < lines.count(); i++) {
        const QStringList v = lines[i].split(' ');
        const double north = v.value(6).toDouble(), east = v.value(7).toDouble();
        const bool placed = north != 0 || east != 0 || i == 0;
        const QGeoCoordinate at = placed ? sitlOffset(north, east) : QGeoCoordinate(0, 0);
        items << new MissionItem(i, v[0].toInt(), v[1].toInt(), v[2].toDouble(), v[3].toDouble(), v[4].toDouble(),
                                 v[5].toDouble(), at.latitude(), at.longitude(), i == 0 ? 584 : v.value(8).toDouble(), true,
                                 false, nullptr);
    }
    return items;
}

QList<MissionItem*> copies(const QList<MissionItem*>& items, QObject* parent)
{
    QList<MissionItem*> result;
    for (const MissionItem* item : items) {
        result << new MissionItem(*item, parent);
    }
    return result;
}

} // namespace

void MorvikPlanSitlTest::anotherToolsRoute_data()
{
    QTest::addColumn<QStringList>("list");   // "cmd frame p1 p2 p3 p4 north east alt", item 0 home
    QTest::addColumn<QStringList>("note");   // the read-back note ("%1": the region of interest's place)

    const QString home = "16 0 0 0 0 0 0 0 0";
    const QString rtl = "20 2 0 0 0 0 0 0 0";
    const QString ownSpeed = "The vehicle flew its own speed (the mission sets none): the upload flies 2.0 m/s to the first "
                             "waypoint and 10.0 m/s after it.";
    const QString ownClimb = "The vehicle flew its own climb and descent speeds (the mission sets none): the upload climbs at "
                             "3.0 m/s and descends at 2.0 m/s.";
    // 40.09 m above the simulator's home (584 m), to the centimetre; a
    // survey whose photos start after the takeoff, each leg's first photo at
    // once; the return.
    QTest::newRow("a survey above sea level")
        << QStringList{ home, "22 0 0 0 0 0 0 0 594.09", "206 2 20 0 1 0 0 0 0", "16 0 0 0 0 0 0.0011 0.0009 624.09",
                        "16 0 0 0 0 0 0.0024 -0.0006 624.09", "206 2 0 0 0 0 0 0 0", "16 0 0 0 0 0 0.0031 0.0012 624.09",
                        "206 2 20 0 1 0 0 0 0", "16 0 0 0 0 0 0.0018 0.0027 624.09", "206 2 0 0 0 0 0 0 0", rtl }
        << QStringList{ ownSpeed, ownClimb,
                        "Photos every 20 m (the first at once) start at waypoint 1 instead of from the takeoff." };
    // Above terrain, landing in the middle at a place of its own and taking
    // off again, and at the end at a place of its own.
    QTest::newRow("landings of their own above terrain")
        << QStringList{ home, "22 3 0 0 0 0 0 0 10", "16 10 0 0 0 0 0.0011 0.0009 30", "21 10 0 0 0 0 0.0024 -0.0006 0",
                        "22 3 0 0 0 0 0 0 15", "16 10 0 0 0 0 0.0031 0.0012 30", "21 10 0 0 0 0 0.0005 0.0052 0" }
        << QStringList{ ownSpeed, ownClimb, "Vehicle item 4, a takeoff to 15.0 m above home, is not kept." };
    // A takeoff with a place of its own 28 m from home, a timed loiter, a
    // region of interest, a jump back and the return.
    QTest::newRow("a takeoff place of its own, loiter, region of interest and jump")
        << QStringList{ home, "22 3 0 0 0 0 0.00025 0 10", "16 3 0 0 0 0 0.0011 0.0009 30", "201 3 0 0 0 0 0.004 0.004 0",
                        "16 3 0 0 0 0 0.0024 -0.0006 30", "19 3 12 0 0 0 0.0031 0.0012 30", "16 3 0 0 0 0 0.0018 0.0027 30",
                        "177 2 2 1 0 0 0 0 0", rtl }
        << QStringList{ ownSpeed, ownClimb, "A region of interest at %1, 0.0 m above home at waypoint 1 is not kept." };
}

// Another tool's route, read back, goes up, and the vehicle flies the list
// it then holds as it flew the one it held before but for what the note
// said; uploaded, read back and uploaded again, the vehicle holds the same
// items.
void MorvikPlanSitlTest::anotherToolsRoute()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, note);

    // Home set: the list's item 0 is where the route takes off and returns.
    QVERIFY2(QTest::qWaitFor([this]() { return _vehicle->homePosition().isValid(); }, MorvikSitlStation::kTransferMsecs),
             "the simulator never set its home");
    MissionManager* reader = _vehicle->missionManager();
    QList<MissionItem*> items = sitlItems(list);
    QVERIFY(VntSitlStation::transfer(reader, [&]() { reader->writeMissionItems(items); }, MorvikSitlStation::kTransferMsecs));
    QVERIFY(_read(reader));
    QCOMPARE(reader->missionItems().count(), list.count());
    QObject owner;
    MorvikFlightContext context;
    context.homeFirst = true;
    context.home = _vehicle->homePosition();
    const MorvikFlightDescription before = MorvikFlightDescription::describe(copies(reader->missionItems(), &owner), context);

    MorvikWaypointMission* back = _download();
    QVERIFY2(back, qPrintable(_said.join(" | ")));
    QStringList expected;
    for (const QString& sentence : note) {
        expected << (sentence.contains(QLatin1String("%1"))
                         ? sentence.arg(MorvikFlightDescription::positionText(sitlOffset(0.004, 0.004)))
                         : sentence);
    }
    QVERIFY2(back->readBackNote().split('\n') == expected, qPrintable(back->readBackNote()));

    QList<QStringList> held;
    for (int trip = 1; trip <= 2; trip++) {
        QVERIFY(QMetaObject::invokeMethod(back, "elevationQuery"));
        _said.clear();
        QVERIFY2(_station.upload(), qPrintable(QStringLiteral("trip %1: %2").arg(trip).arg(_said.join(" | "))));
        QVERIFY(_read(reader));
        held << heldText(reader->missionItems());
        // What the vehicle flies now is what it flew, but for what the note said.
        const QStringList differences = MorvikFlightComparison::differences(
            before, MorvikFlightDescription::describe(copies(reader->missionItems(), &owner), context));
        for (const QString& difference : differences) {
            QVERIFY2(expected.contains(difference), qPrintable(QStringLiteral("trip %1: %2").arg(trip).arg(difference)));
        }
        back = _download();
        QVERIFY2(back, qPrintable(_said.join(" | ")));
        QCOMPARE(back->readBackNote(), QString());
    }
    QVERIFY2(held[1] == held[0], qPrintable(held[0].join('\n') + "\n--\n" + held[1].join('\n')));
}

VNT_TEST_APP_MAIN(MorvikPlanSitlTest)

#include "MorvikPlanSitlTest.moc"
