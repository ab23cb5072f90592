// Following a real flight: a waypoint route uploaded through the vendor's
// mission controller to ArduPilot's copter simulator, a guided takeoff, Auto,
// then "Jump to this waypoint" 2 while it flies towards the first waypoint.
// The vehicle must report the second waypoint's NAV_WAYPOINT sequence in
// MISSION_CURRENT, and the controller must follow it ("Current waypoint is 2").
// A second jump from Guided must put the vehicle back into Auto (the start
// after a jump). Skipped with a message when the simulator is absent.

#include "MorvikSitlStation.h"

#include "MissionItem.h"
#include "MorvikWaypointMission.h"

#include "../common/VntPeerSkip.h"


#include <algorithm>
#include <cstdio>

namespace {

constexpr int      kFlightSitlInstance = 95;      // this test's own simulator ports
constexpr int      kFlightTransferMsecs = MorvikSitlStation::kTransferMsecs;
constexpr int      kFlightSettleMsecs = 240000;    // the estimator settles in 20-40 s unloaded
constexpr int      kFlightMoveMsecs = 120000;
constexpr int      kFlightCmdWaypoint = 16;

// ArduPilot's default simulated home.
const QGeoCoordinate kFlightHome(-35.3632610, 149.1652300, 584);

// About 1 m per 9e-6 degrees of latitude: the first waypoint is some 450 m
// away, so the vehicle is still on its way there when the jump is asked.
QGeoCoordinate flightOffset(double north, double east)
{
    return QGeoCoordinate(kFlightHome.latitude() + north, kFlightHome.longitude() + east);
}

void flightReport(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

class MorvikFollowingSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void followsJumpsAndStarts();

private:
    MorvikSitlStation _station;
    QPointer<Vehicle> _vehicle;
    QStringList&      _said = _station.said;
    QStringList&      _indicated = _station.indicated;
    MorvikSitlFlightWatch _watch;
};

void MorvikFollowingSitlTest::initTestCase()
{
    if (!MorvikSitlStation::missing().isEmpty()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(MorvikSitlStation::missing()));
    }
    VntTestApp::captureConsole();
    const QString error = _station.connectForMissions(kFlightSitlInstance, QStringLiteral("sitl-following"), [this](Vehicle* vehicle) {
        _vehicle = vehicle;
        _watch.watch(vehicle);
    });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(_station.active());
}

void MorvikFollowingSitlTest::cleanupTestCase()
{
    _station.disconnect();
}

void MorvikFollowingSitlTest::followsJumpsAndStarts()
{
    MorvikMissionController* controller = MorvikSitlStation::controller();
    auto* mission = new MorvikWaypointMission(QStringLiteral("Flight"), controller);
    mission->setFlightAlt(20);
    mission->setMissionFinishAcion(MorvikMission::HoverStill);
    mission->appendWaypoint(kFlightHome);   // the takeoff
    mission->appendWaypoint(flightOffset(0.004, 0));
    mission->appendWaypoint(flightOffset(0.004, 0.004));
    mission->appendWaypoint(flightOffset(0, 0.004));
    MorvikSitlStation::makeCurrent(mission);

    // Uploaded through the controller.
    QVERIFY2(_station.upload(), qPrintable(_said.join(" | ")));

    // The sequences the controller will jump to, and what the vehicle holds there.
    const int second = controller->getWaypointSeqFromMission(2);
    const int third  = controller->getWaypointSeqFromMission(3);
    QVERIFY(second > 0 && third > second);
    MissionManager* reader = _vehicle->missionManager();
    QVERIFY(MorvikSitlStation::read(reader));
    QVERIFY(reader->missionItems().count() > third);
    QCOMPARE(int(reader->missionItems()[second]->command()), kFlightCmdWaypoint);
    QCOMPARE(int(reader->missionItems()[third]->command()), kFlightCmdWaypoint);

    // Take off in Guided once the pre-arm checks pass.
    const QString airborne = _watch.takeOff(_vehicle, kFlightSettleMsecs, kFlightMoveMsecs);
    QVERIFY2(airborne.isEmpty(), qPrintable(airborne));

    // Auto: the vehicle heads for the first waypoint, and the controller follows.
    _vehicle->setFlightMode(QStringLiteral("Auto"));
    QVERIFY(QTest::qWaitFor([&]() { return _vehicle->flightMode() == QStringLiteral("Auto"); }, kFlightTransferMsecs));
    const int first = controller->getWaypointSeqFromMission(1);
    QVERIFY2(QTest::qWaitFor([&]() { return _watch.current() == first; }, kFlightMoveMsecs),
             qPrintable(QStringLiteral("MISSION_CURRENT %1, first waypoint at %2")
                            .arg(_watch.current()).arg(first)));
    QCOMPARE(controller->currentWayPointIndex(), 0);
    // Flying the uploaded mission in Auto: the pages' in-flight controls show.
    QVERIFY2(QTest::qWaitFor([&]() { return controller->missionStatus() == MorvikMissionController::InFlight; }, kVntWaitMs),
             qPrintable(QString::number(controller->missionStatus())));

    // "Jump to this waypoint" 2 on the way to the first.
    _indicated.clear();
    controller->setCurrentMissionSequence(2);
    QVERIFY2(QTest::qWaitFor([&]() { return _watch.current() == second; }, kFlightTransferMsecs),
             qPrintable(QStringLiteral("MISSION_CURRENT %1, second waypoint at %2").arg(_watch.current()).arg(second)));
    QVERIFY(QTest::qWaitFor([&]() { return controller->currentWayPointIndex() == 1; }, kVntWaitMs));
    QVERIFY2(QTest::qWaitFor([&]() { return _indicated.contains(QStringLiteral("Current waypoint is 2")); }, kVntWaitMs),
             qPrintable(_indicated.join(" | ")));
    QCOMPARE(_vehicle->flightMode(), QStringLiteral("Auto"));
    flightReport(QStringLiteral("MISSION_CURRENT sequences reported: %1").arg(
        [this]() { QStringList s; for (int seq : qAsConst(_watch.reported)) s << QString::number(seq); return s.join(' '); }()));

    // Held in Guided, a jump to waypoint 3 sets the vehicle's sequence and the
    // controller starts the mission again (Auto) once the vehicle reports it.
    _vehicle->setFlightMode(QStringLiteral("Guided"));
    QVERIFY(QTest::qWaitFor([&]() { return _vehicle->flightMode() == QStringLiteral("Guided"); }, kFlightTransferMsecs));
    // Out of the mission: the in-flight controls go.
    QVERIFY(QTest::qWaitFor([&]() { return controller->missionStatus() == MorvikMissionController::Saved; }, kVntWaitMs));
    controller->setCurrentMissionSequence(3);
    QVERIFY2(QTest::qWaitFor([&]() { return _watch.current() == third; }, kFlightTransferMsecs),
             qPrintable(QStringLiteral("MISSION_CURRENT %1, third waypoint at %2").arg(_watch.current()).arg(third)));
    QVERIFY(QTest::qWaitFor([&]() { return controller->currentWayPointIndex() == 2; }, kVntWaitMs));
    QVERIFY(QTest::qWaitFor([&]() { return _indicated.contains(QStringLiteral("Current waypoint is 3")); }, kVntWaitMs));
    QVERIFY2(QTest::qWaitFor([&]() { return _vehicle->flightMode() == QStringLiteral("Auto"); }, kFlightTransferMsecs),
             qPrintable(_vehicle->flightMode()));
    // Still on the third waypoint: the mission resumed there, not from its start.
    QTest::qWait(3000);
    QCOMPARE(_watch.current(), third);
    QCOMPARE(controller->currentWayPointIndex(), 2);
    QVERIFY(QTest::qWaitFor([&]() { return controller->missionStatus() == MorvikMissionController::InFlight; }, kVntWaitMs));

    _vehicle->guidedModeLand();
    QVERIFY(QTest::qWaitFor([&]() { return controller->missionStatus() == MorvikMissionController::Saved; }, kFlightTransferMsecs));
}

VNT_TEST_APP_MAIN(MorvikFollowingSitlTest)

#include "MorvikFollowingSitlTest.moc"
