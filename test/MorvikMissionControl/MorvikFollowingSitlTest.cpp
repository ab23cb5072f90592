// Following a real flight: a waypoint route uploaded through the vendor's
// mission controller to ArduPilot's copter simulator, a guided takeoff, Auto,
// then "Jump to this waypoint" 2 while it flies towards the first waypoint.
// The vehicle must report the second waypoint's NAV_WAYPOINT sequence in
// MISSION_CURRENT, and the controller must follow it ("Current waypoint is 2").
// A second jump from Guided must put the vehicle back into Auto (the start
// after a jump). Skipped with a message when the simulator is absent.

#include "SitlPeer.h"

#include "AppSettings.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "LinkManager.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include "mavlink_msg_mission_current.h"
#include "mavlink_msg_sys_status.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int      kFlightSitlInstance = 95;      // this test's own simulator ports
constexpr int      kFlightTransferMsecs = 60000;
constexpr int      kFlightSettleMsecs = 240000;    // the estimator settles in 20-40 s unloaded
constexpr int      kFlightMoveMsecs = 120000;
constexpr uint32_t kFlightPrearmBit = 0x10000000;  // MAV_SYS_STATUS_PREARM_CHECK
constexpr int      kFlightMsgSysStatus = 1;
constexpr int      kFlightMsgMissionCurrent = 42;
constexpr int      kFlightCmdWaypoint = 16;

// ArduPilot's default simulated home.
const QGeoCoordinate kFlightHome(-35.3632610, 149.1652300, 584);

// About 1 m per 9e-6 degrees of latitude: the first waypoint is some 450 m
// away, so the vehicle is still on its way there when the jump is asked.
QGeoCoordinate flightOffset(double north, double east)
{
    return QGeoCoordinate(kFlightHome.latitude() + north, kFlightHome.longitude() + east);
}

MorvikMissionController* flightController()
{
    return vntApp()->toolbox()->morvikMissionController();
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
    SitlPeer          _sitl;
    QPointer<Vehicle> _vehicle;
    QStringList       _said;
    QStringList       _indicated;   // the 3000 ms indicator texts
    QList<int>        _reported;    // MISSION_CURRENT sequences from the vehicle, changes only
    uint32_t          _health = 0;
    QTemporaryDir     _saveDir;
};

void MorvikFollowingSitlTest::initTestCase()
{
    if (!SitlPeer::available()) {
        QSKIP(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): test skipped")
                         .arg(SitlPeer::binary())));
    }
    VntTestApp::captureConsole();
    MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int msecs, const QString& text) {
        if (kind == MorvikMessages::Speech) {
            _said << text;
        } else if (kind == MorvikMessages::Indicator && msecs == 3000) {
            _indicated << text;
        }
    });
    QVERIFY(QDir().mkpath(QDir(_saveDir.path()).filePath(QStringLiteral("Missions"))));
    vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir.path());

    _sitl.setPreferredInstance(kFlightSitlInstance);
    QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));
    VntToolbox* toolbox = vntApp()->toolbox();
    auto* config = new TCPConfiguration(QStringLiteral("sitl-following"));
    config->setHost(QStringLiteral("127.0.0.1"));
    config->setPort(_sitl.port());
    LinkManager* links = toolbox->linkManager();
    QVERIFY(links->createConnectedLink(links->_registerConfiguration(config)));

    MultiVehicleManager* vehicles = toolbox->multiVehicleManager();
    QVERIFY2(QTest::qWaitFor([&]() { _vehicle = vehicles->getVehicleById(1); return !_vehicle.isNull(); }, 60000),
             "the simulator's vehicle was never heard");
    connect(_vehicle.data(), &Vehicle::mavlinkMessageReceived, this, [this](const mavlink_message_t& message) {
        if (message.sysid != 1 || message.compid != 1) {
            return;
        }
        if (message.msgid == kFlightMsgSysStatus) {
            _health = mavlink_msg_sys_status_get_onboard_control_sensors_health(&message);
        } else if (message.msgid == kFlightMsgMissionCurrent) {
            const int seq = mavlink_msg_mission_current_get_seq(&message);
            if (_reported.isEmpty() || _reported.last() != seq) {
                _reported << seq;
            }
        }
    });
    QVERIFY2(QTest::qWaitFor([&]() { return _vehicle->capabilitiesKnown() && _vehicle->initialPlanRequestComplete(); }, 60000),
             "the simulator's connect sequence never ended");
    QVERIFY(QTest::qWaitFor([&]() { return vehicles->activeVehicle() == _vehicle; }, kVntWaitMs));
}

void MorvikFollowingSitlTest::cleanupTestCase()
{
    MorvikMessages::setObserver({});
    if (vntApp()) {
        QmlObjectListModel* missions = flightController()->missions();
        while (missions->count() > 0) {
            delete missions->removeAt(0);
        }
        vntApp()->toolbox()->linkManager()->disconnectAll();
        QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs);
        vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
    }
    _sitl.stop();
}

void MorvikFollowingSitlTest::followsJumpsAndStarts()
{
    MorvikMissionController* controller = flightController();
    auto* mission = new MorvikWaypointMission(QStringLiteral("Flight"), controller);
    mission->setFlightAlt(20);
    mission->setMissionFinishAcion(MorvikMission::HoverStill);
    mission->appendWaypoint(kFlightHome);   // the takeoff
    mission->appendWaypoint(flightOffset(0.004, 0));
    mission->appendWaypoint(flightOffset(0.004, 0.004));
    mission->appendWaypoint(flightOffset(0, 0.004));
    controller->missions()->insert(0, mission);
    controller->setCurrentMissionIndex(0);

    // Uploaded through the controller; just after boot ArduPilot may refuse
    // a count until its storage is up, so it is tried again.
    for (int attempt = 0; attempt < 3 && !_said.contains(QStringLiteral("mission upload success")); attempt++) {
        controller->sendToVehicle();
        QTest::qWaitFor([&]() {
            return _said.contains(QStringLiteral("mission upload success"))
                || std::any_of(_said.begin(), _said.end(), [](const QString& s) { return s.startsWith("mission upload failed"); });
        }, kFlightTransferMsecs);
        if (!_said.contains(QStringLiteral("mission upload success"))) {
            _said.clear();
            QTest::qWait(2000);
        }
    }
    QVERIFY2(_said.contains(QStringLiteral("mission upload success")), qPrintable(_said.join(" | ")));

    // The sequences the controller will jump to, and what the vehicle holds there.
    const int second = controller->getWaypointSeqFromMission(2);
    const int third  = controller->getWaypointSeqFromMission(3);
    QVERIFY(second > 0 && third > second);
    MissionManager* reader = _vehicle->missionManager();
    QVERIFY(QTest::qWaitFor([reader]() { return !reader->inProgress(); }, kFlightTransferMsecs));
    QSignalSpy readDone(reader, &PlanManager::inProgressChanged);
    reader->loadFromVehicle();
    QVERIFY(QTest::qWaitFor([&]() { return !reader->inProgress() && readDone.count() >= 2; }, kFlightTransferMsecs));
    QVERIFY(reader->missionItems().count() > third);
    QCOMPARE(int(reader->missionItems()[second]->command()), kFlightCmdWaypoint);
    QCOMPARE(int(reader->missionItems()[third]->command()), kFlightCmdWaypoint);

    // Take off in Guided once the pre-arm checks pass.
    QVERIFY2(QTest::qWaitFor([&]() { return (_health & kFlightPrearmBit) != 0; }, kFlightSettleMsecs),
             "the simulator's pre-arm checks never passed");
    QElapsedTimer trying;
    trying.start();
    while (!_vehicle->armed() && trying.elapsed() < 120000) {
        _vehicle->guidedModeTakeoff(10);
        if (!_vehicle->armed()) {
            QTest::qWait(3000);
        }
    }
    QVERIFY2(_vehicle->armed(), "the simulator did not arm for the takeoff");
    QVERIFY2(QTest::qWaitFor([&]() { return _vehicle->altitudeRelative()->rawValue().toDouble() > 8.0; }, kFlightMoveMsecs),
             "no takeoff");
    QVERIFY(QTest::qWaitFor([&]() { return _vehicle->flying(); }, kFlightTransferMsecs));

    // Auto: the vehicle heads for the first waypoint, and the controller follows.
    _vehicle->setFlightMode(QStringLiteral("Auto"));
    QVERIFY(QTest::qWaitFor([&]() { return _vehicle->flightMode() == QStringLiteral("Auto"); }, kFlightTransferMsecs));
    const int first = controller->getWaypointSeqFromMission(1);
    QVERIFY2(QTest::qWaitFor([&]() { return !_reported.isEmpty() && _reported.last() == first; }, kFlightMoveMsecs),
             qPrintable(QStringLiteral("MISSION_CURRENT %1, first waypoint at %2")
                            .arg(_reported.isEmpty() ? -1 : _reported.last()).arg(first)));
    QCOMPARE(controller->currentWayPointIndex(), 0);

    // "Jump to this waypoint" 2 on the way to the first.
    _indicated.clear();
    controller->setCurrentMissionSequence(2);
    QVERIFY2(QTest::qWaitFor([&]() { return _reported.last() == second; }, kFlightTransferMsecs),
             qPrintable(QStringLiteral("MISSION_CURRENT %1, second waypoint at %2").arg(_reported.last()).arg(second)));
    QVERIFY(QTest::qWaitFor([&]() { return controller->currentWayPointIndex() == 1; }, kVntWaitMs));
    QVERIFY2(QTest::qWaitFor([&]() { return _indicated.contains(QStringLiteral("Current waypoint is 2")); }, kVntWaitMs),
             qPrintable(_indicated.join(" | ")));
    QCOMPARE(_vehicle->flightMode(), QStringLiteral("Auto"));
    flightReport(QStringLiteral("MISSION_CURRENT sequences reported: %1").arg(
        [this]() { QStringList s; for (int seq : qAsConst(_reported)) s << QString::number(seq); return s.join(' '); }()));

    // Held in Guided, a jump to waypoint 3 sets the vehicle's sequence and the
    // controller starts the mission again (Auto) once the vehicle reports it.
    _vehicle->setFlightMode(QStringLiteral("Guided"));
    QVERIFY(QTest::qWaitFor([&]() { return _vehicle->flightMode() == QStringLiteral("Guided"); }, kFlightTransferMsecs));
    controller->setCurrentMissionSequence(3);
    QVERIFY2(QTest::qWaitFor([&]() { return _reported.last() == third; }, kFlightTransferMsecs),
             qPrintable(QStringLiteral("MISSION_CURRENT %1, third waypoint at %2").arg(_reported.last()).arg(third)));
    QVERIFY(QTest::qWaitFor([&]() { return controller->currentWayPointIndex() == 2; }, kVntWaitMs));
    QVERIFY(QTest::qWaitFor([&]() { return _indicated.contains(QStringLiteral("Current waypoint is 3")); }, kVntWaitMs));
    QVERIFY2(QTest::qWaitFor([&]() { return _vehicle->flightMode() == QStringLiteral("Auto"); }, kFlightTransferMsecs),
             qPrintable(_vehicle->flightMode()));
    // Still on the third waypoint: the mission resumed there, not from its start.
    QTest::qWait(3000);
    QCOMPARE(_reported.last(), third);
    QCOMPARE(controller->currentWayPointIndex(), 2);

    _vehicle->guidedModeLand();
}

VNT_TEST_APP_MAIN(MorvikFollowingSitlTest)

#include "MorvikFollowingSitlTest.moc"
