// Following the flying mission against the simulated vehicle: MISSION_CURRENT
// mapped onto waypoints, the queries, the jumps and the start after one, the
// resume after an upload in flight, the rate renewal, and the terrain chart
// ahead of the vehicle.

#include "MissionItem.h"
#include "MorvikChartController.h"
#include "MorvikChartData.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "MorvikPlanManager.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SimulatedMissionProgress.h"
#include "SimulatedMissionServer.h"
#include "VehicleTestFixture.h"
#include "VehicleRepeatSender.h"
#include "VntTestApp.h"

#include "mavlink_msg_command_long.h"
#include "mavlink_msg_extended_sys_state.h"
#include "mavlink_msg_global_position_int.h"
#include "mavlink_msg_local_position_ned.h"
#include "mavlink_msg_mission_current.h"
#include "mavlink_msg_mission_set_current.h"
#include "mavlink_msg_request_data_stream.h"
#include "mavlink_msg_set_mode.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include <cmath>

namespace {

// The vehicle's MISSION_CURRENT naming the item it flies to, the other fields left at zero.
mavlink_mission_current_t missionCurrent(uint16_t seq)
{
    mavlink_mission_current_t current {};
    current.seq = seq;
    return current;
}

const QGeoCoordinate kFollowTakeoff(47.0, 8.0, 50);

MorvikMissionController* followController()
{
    return vntApp()->toolbox()->morvikMissionController();
}

// waypoint i at (47 + 0.001 (i + 1), 8), at 50 m.
MorvikWaypointMission* makeRoute(int count, int finish, int loop = 0, const QString& name = QStringLiteral("Route"))
{
    auto* mission = new MorvikWaypointMission(name, followController());
    mission->setTakeoffCoordinate(kFollowTakeoff);
    QList<QGeoCoordinate> points;
    for (int i = 0; i < count; i++) {
        points.append(QGeoCoordinate(kFollowTakeoff.latitude() + 0.001 * (i + 1), kFollowTakeoff.longitude()));
    }
    mission->appendWaypoints(points);
    mission->setFlightAlt(51);
    mission->setFlightAlt(50);
    mission->setMissionFinishAcion(finish);
    if (loop > 0) {
        mission->setMissionLoop(loop);
    }
    return mission;
}

// A mission whose items are given, counting how often they are built and
// reporting on each build, as a mapping mission's terrain step does.
class CountingMission : public MorvikMission
{
    Q_OBJECT
public:
    explicit CountingMission(QObject* parent) : MorvikMission(QStringLiteral("Counting"), MorvikMission::WayPointType, parent) {}
    void buildMissionItems(QList<MissionItem*>& items) override
    {
        builds++;
        MorvikMessages::showDialog(QStringLiteral("No terrain data"), QString());
        for (int seq = 0; seq < commands.count(); seq++) {
            items.append(new MissionItem(seq, commands[seq], 3, 0, 0, 0, 0, 47, 8, 50, true, false));
        }
    }
    void toJson(QJsonObject& mission) override { Q_UNUSED(mission) }
    void createMissionFile() override {}

    QList<int> commands;
    int        builds = 0;
};

QByteArray localPositionNed(float vx, float vy)
{
    mavlink_local_position_ned_t position {};
    position.vx = vx;
    position.vy = vy;
    return SimulatedVehicle::payloadOf(position);
}

QByteArray globalPosition(const QGeoCoordinate& coordinate)
{
    mavlink_global_position_int_t position {};
    position.lat = int32_t(std::lround(coordinate.latitude() * 1e7));
    position.lon = int32_t(std::lround(coordinate.longitude() * 1e7));
    position.alt = int32_t(std::lround(coordinate.altitude() * 1000));
    position.relative_alt = position.alt;
    return SimulatedVehicle::payloadOf(position);
}

QList<int> setCurrents(SimulatedVehicle* sim)
{
    QList<int> seqs;
    for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_MISSION_SET_CURRENT)) {
        mavlink_mission_set_current_t set;
        mavlink_msg_mission_set_current_decode(&message, &set);
        if (set.target_component != 1) {
            seqs.append(-1000 - set.target_component);
        } else {
            seqs.append(set.seq);
        }
    }
    return seqs;
}

int missionCurrentRequests(SimulatedVehicle* sim)
{
    int count = 0;
    for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM)) {
        mavlink_request_data_stream_t request;
        mavlink_msg_request_data_stream_decode(&message, &request);
        if (request.req_stream_id == MAVLINK_MSG_ID_MISSION_CURRENT && request.req_message_rate == 3 && request.start_stop == 1) {
            count++;
        }
    }
    return count;
}

} // namespace

class MorvikFollowingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sequenceTable_data();
    void sequenceTable();
    void queries_data();
    void queries();
    void builtOnceQuietly();
    void jumpAndStart_data();
    void jumpAndStart();
    void resume_data();
    void resume();
    void resumeWithoutKnownSequence();
    void rateAndComponents();
    void terrainHovering();
    void terrainHeadingHold_data();
    void terrainHeadingHold();
    void terrainAnswer();

private:
    void _makeCurrent(MorvikMission* mission)
    {
        followController()->missions()->insert(0, mission);
        followController()->setCurrentMissionIndex(0);
        _added << mission;
    }
    bool _connect(ConnectedVehicle& connected, bool flying);
    bool _setFlying(ConnectedVehicle& connected, bool flying);
    bool _upload(ConnectedVehicle& connected);

    QList<QPointer<MorvikMission>> _added;
    SimulatedMissionServer*        _server   = nullptr;
    SimulatedMissionProgress*      _progress = nullptr;
};

void MorvikFollowingTest::initTestCase()
{
    VntTestApp::captureConsole();
}

void MorvikFollowingTest::cleanup()
{
    MorvikMissionController::setFollowClock({});
    MorvikMessages::setObserver({});
    QmlObjectListModel* missions = followController()->missions();
    for (const QPointer<MorvikMission>& mission : qAsConst(_added)) {
        if (mission) {
            const int index = missions->indexOf(mission.data());
            if (index >= 0) {
                missions->removeAt(index);
            }
            delete mission.data();
        }
    }
    _added.clear();
    // Forget the last sequence: one no vehicle reports.
    _makeCurrent(makeRoute(1, MorvikMission::HoverStill));
    followController()->updateMissionIndex(-7);
    delete followController()->missions()->removeAt(0);
    _added.clear();
    followController()->setCurrentMissionIndex(-1);
    followController()->setCurrentWayPointIndex(0);
}

bool MorvikFollowingTest::_connect(ConnectedVehicle& connected, bool flying)
{
    const bool ok = connected.connect(1, [this](SimulatedVehicle* sim) {
        _server = new SimulatedMissionServer(sim);
        _progress = new SimulatedMissionProgress(sim);
    });
    return ok && _setFlying(connected, flying);
}

bool MorvikFollowingTest::_setFlying(ConnectedVehicle& connected, bool flying)
{
    mavlink_extended_sys_state_t state {};
    state.landed_state = flying ? 2 : 1;
    return connected.deliver(MAVLINK_MSG_ID_EXTENDED_SYS_STATE, SimulatedVehicle::payloadOf(state))
        && QTest::qWaitFor([&]() { return connected.vehicle->flying() == flying; }, kVntWaitMs);
}

bool MorvikFollowingTest::_upload(ConnectedVehicle& connected)
{
    Q_UNUSED(connected)
    MorvikMission* mission = followController()->currentMission();
    followController()->noteUploadedMissionName(QString());
    followController()->sendToVehicle();
    return QTest::qWaitFor([&]() { return followController()->latestUpLoadMissionName() == mission->name(); }, kVntWaitMs)
        && QTest::qWaitFor([&]() { return followController()->planManager()->state() == 0; }, kVntWaitMs);
}

void MorvikFollowingTest::sequenceTable_data()
{
    QTest::addColumn<QList<int>>("sequences");
    QTest::addColumn<QList<int>>("indexes");
    QTest::newRow("waypoints and their speed items") << QList<int>{ 8, 12, 16, 5, 9 } << QList<int>{ 0, 1, 2, 0, 1 };
    QTest::newRow("the takeoff maps to the first") << QList<int>{ 16, 3 } << QList<int>{ 2, 0 };
    QTest::newRow("past the last waypoint") << QList<int>{ 12, 17, 17 } << QList<int>{ 1, 0, 0 };
}

void MorvikFollowingTest::sequenceTable()
{
    QFETCH(QList<int>, sequences);
    QFETCH(QList<int>, indexes);
    _makeCurrent(makeRoute(3, MorvikMission::HoverStill));
    QList<int> seen;
    for (int seq : sequences) {
        followController()->updateMissionIndex(seq);
        seen << followController()->currentWayPointIndex();
    }
    QCOMPARE(seen, indexes);
}

void MorvikFollowingTest::queries_data()
{
    QTest::addColumn<int>("waypoints");
    QTest::addColumn<int>("finish");
    QTest::addColumn<int>("loop");
    QTest::addColumn<int>("waypointCount");
    QTest::addColumn<int>("jumpSeq");        // -2: the last sequence number, -3: the one before
    QTest::addColumn<int>("lastCommand");
    QTest::addColumn<int>("secondWaypointSeq");

    QTest::newRow("three waypoints, hover") << 3 << int(MorvikMission::HoverStill) << 0 << 2 << -1 << 16 << 12;
    // The return leg (a climb to the return altitude over the last
    // waypoint, then over home) adds two NAV_WAYPOINTs, and stands between
    // the loop's jump and the RTL: the jump is neither of the last two items.
    QTest::newRow("return home with a loop") << 3 << int(MorvikMission::ReturnToHome) << 3 << 4 << -1 << 20 << 12;
    QTest::newRow("hover with a loop") << 3 << int(MorvikMission::HoverStill) << 3 << 2 << -2 << 177 << 12;
    QTest::newRow("hover, looping once") << 3 << int(MorvikMission::HoverStill) << 1 << 2 << -2 << 177 << 12;
    QTest::newRow("return home, looping once") << 3 << int(MorvikMission::ReturnToHome) << 1 << 4 << -1 << 20 << 12;
    QTest::newRow("land") << 3 << int(MorvikMission::LandNow) << 0 << 2 << -1 << 21 << 12;
}

void MorvikFollowingTest::queries()
{
    QFETCH(int, waypoints);
    QFETCH(int, finish);
    QFETCH(int, loop);
    QFETCH(int, jumpSeq);
    MorvikMissionController* controller = followController();
    QCOMPARE(controller->getWaypointCountFromMission(), -1);   // no current mission
    uint16_t command = 0;
    int seq = 0;
    QVERIFY(!controller->getLastCmdFromMission(command, seq));

    MorvikWaypointMission* mission = makeRoute(waypoints, finish, loop);
    _makeCurrent(mission);
    QList<MissionItem*> items;
    mission->buildMissionItems(items);
    const int count = items.count();
    qDeleteAll(items);

    QTEST(controller->getWaypointCountFromMission(), "waypointCount");
    QCOMPARE(controller->getJumpCmdSeqFromMission(), jumpSeq == -2 ? count - 1 : jumpSeq == -3 ? count - 2 : jumpSeq);
    QVERIFY(controller->getLastCmdFromMission(command, seq));
    QTEST(int(command), "lastCommand");
    QCOMPARE(seq, count - 1);
    QTEST(controller->getWaypointSeqFromMission(2), "secondWaypointSeq");
    QCOMPARE(controller->getWaypointSeqFromMission(0), -1);
    QCOMPARE(controller->getWaypointSeqFromMission(99), -1);
    QCOMPARE(controller->getNearstWaypointIndexFromMission(13), 2);
    QCOMPARE(controller->getNearstWaypointIndexFromMission(count), -1);
}

void MorvikFollowingTest::builtOnceQuietly()
{
    auto* mission = new CountingMission(followController());
    mission->commands = { 22, 178, 16, 178, 16, 16 };
    _makeCurrent(mission);
    QStringList shown;
    MorvikMessages::setObserver([&](MorvikMessages::Kind, int, const QString& text) { shown << text; });
    for (int i = 0; i < 10; i++) {
        followController()->updateMissionIndex(i % 6);
    }
    QCOMPARE(mission->builds, 1);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(" | ")));
    QCOMPARE(followController()->getWaypointCountFromMission(), 2);

    // An edit saved (a new date) builds again, once.
    mission->setDateUpdate(QStringLiteral("2026-12-15 20:00:00"));
    followController()->updateMissionIndex(4);
    followController()->updateMissionIndex(2);
    QCOMPARE(mission->builds, 2);
    QVERIFY(shown.isEmpty());
}

void MorvikFollowingTest::jumpAndStart_data()
{
    QTest::addColumn<bool>("flying");
    QTest::addColumn<bool>("started");
    QTest::newRow("flying: started") << true << true;
    QTest::newRow("on the ground: not started") << false << false;
}

void MorvikFollowingTest::jumpAndStart()
{
    QFETCH(bool, flying);
    QFETCH(bool, started);
    ConnectedVehicle connected;
    QVERIFY(_connect(connected, flying));
    _makeCurrent(makeRoute(3, MorvikMission::HoverStill));
    QStringList shown;
    MorvikMessages::setObserver([&](MorvikMessages::Kind kind, int msecs, const QString& text) {
        if (kind == MorvikMessages::Indicator && msecs == 3000) {
            shown << text;
        }
    });
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_MISSION_CURRENT, SimulatedVehicle::payloadOf(missionCurrent(8))));
    QCOMPARE(followController()->currentWayPointIndex(), 0);
    connected.sim->clearReceived();

    followController()->setCurrentMissionSequence(2);
    // The simulated vehicle follows MISSION_SET_CURRENT and reports 12. The
    // waits end at the first request and the first change of the index, so
    // a wrong one fails at once.
    QTRY_VERIFY_WITH_TIMEOUT(!setCurrents(connected.sim.get()).isEmpty(), kVntWaitMs);
    QCOMPARE(setCurrents(connected.sim.get()), QList<int>({ 12 }));
    QTRY_VERIFY_WITH_TIMEOUT(followController()->currentWayPointIndex() != 0, kVntWaitMs);
    QCOMPARE(followController()->currentWayPointIndex(), 1);
    QCOMPARE(shown, QStringList({ QStringLiteral("Current waypoint is 2") }));

    // The start: a mode change towards the mission mode, only when flying.
    auto modeRequests = [&]() {
        return connected.sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).count()
            + connected.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).count();
    };
    if (started) {
        QTRY_VERIFY_WITH_TIMEOUT(modeRequests() > 0, kVntWaitMs);
    } else {
        QTest::qWait(300);
        QCOMPARE(modeRequests(), 0);
    }

    // The same number again: nothing shown.
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_MISSION_CURRENT, SimulatedVehicle::payloadOf(missionCurrent(12))));
    QCOMPARE(shown.count(), 1);
    // A jump to a waypoint that does not exist sends nothing.
    followController()->setCurrentMissionSequence(9);
    QTest::qWait(100);
    QCOMPARE(setCurrents(connected.sim.get()).count(), 1);
}

void MorvikFollowingTest::resume_data()
{
    QTest::addColumn<int>("waypoints");     // of the mission uploaded again
    QTest::addColumn<int>("finish");
    QTest::addColumn<int>("loop");
    QTest::addColumn<int>("sentTo");        // -1: no MISSION_SET_CURRENT

    QTest::newRow("the same mission again") << 5 << int(MorvikMission::HoverStill) << 0 << 16;
    QTest::newRow("shortened, with a loop") << 2 << int(MorvikMission::HoverStill) << 3 << 1;
    QTest::newRow("shortened, landing") << 2 << int(MorvikMission::LandNow) << 0 << 13;
    QTest::newRow("shortened, hover, no loop") << 2 << int(MorvikMission::HoverStill) << 0 << -1;
}

void MorvikFollowingTest::resume()
{
    QFETCH(int, waypoints);
    QFETCH(int, finish);
    QFETCH(int, loop);
    QFETCH(int, sentTo);

    ConnectedVehicle connected;
    QVERIFY(_connect(connected, false));
    // Every MISSION_CURRENT below is the test's: a streamed one arriving
    // between the upload and the scripted restart would start the resume
    // early and end it before the step that checks it.
    _progress->holdStream(true);
    MorvikWaypointMission* flown = makeRoute(5, MorvikMission::HoverStill);
    _makeCurrent(flown);
    QVERIFY(_upload(connected));
    QVERIFY(_setFlying(connected, true));
    // Flying waypoint 3 at sequence 16.
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_MISSION_CURRENT, SimulatedVehicle::payloadOf(missionCurrent(16))));
    QCOMPARE(followController()->currentWayPointIndex(), 2);

    // The mission edited to its new form and uploaded again in flight.
    MorvikWaypointMission* edited = makeRoute(waypoints, finish, loop, flown->name());
    followController()->missions()->removeAt(0);
    _makeCurrent(edited);
    QVERIFY(_upload(connected));
    connected.sim->clearReceived();

    // The vehicle starts the new mission at its beginning.
    _progress->setCurrentSeq(3);
    QVERIFY(_progress->sendMissionCurrent());
    if (sentTo < 0) {
        QTest::qWait(300);
        QCOMPARE(setCurrents(connected.sim.get()), QList<int>());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!setCurrents(connected.sim.get()).isEmpty(), kVntWaitMs);
    QCOMPARE(setCurrents(connected.sim.get()).first(), sentTo);
    // Followed: the vehicle reports the sequence, and the resume ends.
    QTRY_VERIFY_WITH_TIMEOUT(_progress->currentSeq() != 3, kVntWaitMs);
    QCOMPARE(_progress->currentSeq(), sentTo);
    QTest::qWait(200);
    const int sent = setCurrents(connected.sim.get()).count();
    QVERIFY(_progress->sendMissionCurrent());
    QTest::qWait(200);
    QCOMPARE(setCurrents(connected.sim.get()).count(), sent);
}

// A mission uploaded in flight before the vehicle reported a sequence of
// the mission it flew: nothing says where to put it back, so it is left
// where it is (the unknown sequence, -1, went out as MISSION_SET_CURRENT
// 65535, again on every MISSION_CURRENT).
void MorvikFollowingTest::resumeWithoutKnownSequence()
{
    ConnectedVehicle connected;
    QVERIFY(_connect(connected, true));
    _progress->holdStream(true);
    _makeCurrent(makeRoute(5, MorvikMission::HoverStill));
    QVERIFY(_upload(connected));
    connected.sim->clearReceived();

    for (int seq : { 3, 8 }) {
        _progress->setCurrentSeq(seq);
        QVERIFY(_progress->sendMissionCurrent());
        QTest::qWait(300);
        QCOMPARE(setCurrents(connected.sim.get()), QList<int>());
        QCOMPARE(_progress->currentSeq(), seq);
    }
    // Followed as usual.
    QCOMPARE(followController()->currentWayPointIndex(), 0);
    _progress->setCurrentSeq(12);
    QVERIFY(_progress->sendMissionCurrent());
    QTRY_COMPARE_WITH_TIMEOUT(followController()->currentWayPointIndex(), 1, kVntWaitMs);
    QCOMPARE(setCurrents(connected.sim.get()), QList<int>());
}

void MorvikFollowingTest::rateAndComponents()
{
    qint64 now = 0;
    MorvikMissionController::setFollowClock([&]() { return now; });
    ConnectedVehicle connected;
    QVERIFY(_connect(connected, false));
    // Asked for at 3 Hz when the vehicle became active.
    QTRY_VERIFY_WITH_TIMEOUT(_progress->missionCurrentRateHz() != 0, kVntWaitMs);
    QCOMPARE(_progress->missionCurrentRateHz(), 3);
    _makeCurrent(makeRoute(3, MorvikMission::HoverStill));

    // The simulated vehicle's own reports (at the rate asked) tell the same
    // item as the frames delivered here, whenever they arrive.
    _progress->setCurrentSeq(8);
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_MISSION_CURRENT, SimulatedVehicle::payloadOf(missionCurrent(8))));
    // The request goes out several times on the vehicle's repeat timer, and
    // so did the one made when the vehicle became active (the two share the
    // ticks): let every repeat of both arrive before counting renewals.
    QTRY_VERIFY_WITH_TIMEOUT(missionCurrentRequests(connected.sim.get()) >= VehicleRepeatSender::sendsPerMessage, kVntWaitMs);
    auto* repeats = connected.vehicle->findChild<VehicleRepeatSender*>();
    QVERIFY(repeats);
    QTRY_COMPARE_WITH_TIMEOUT(repeats->pendingCount(), 0, kVntWaitMs);
    QTest::qWait(200);
    connected.sim->clearReceived();
    now += 1000;
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_MISSION_CURRENT, SimulatedVehicle::payloadOf(missionCurrent(8))));
    QTest::qWait(200);
    QCOMPARE(missionCurrentRequests(connected.sim.get()), 0);
    now += 1001;
    _progress->setCurrentSeq(12);
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_MISSION_CURRENT, SimulatedVehicle::payloadOf(missionCurrent(12))));
    QTRY_VERIFY_WITH_TIMEOUT(missionCurrentRequests(connected.sim.get()) >= 1, kVntWaitMs);
    QCOMPARE(followController()->currentWayPointIndex(), 1);

    // Another component of the vehicle does not speak for its mission.
    const QByteArray foreign = SimulatedVehicle::buildFrame(2, 200, 1, 2, MAVLINK_MSG_ID_MISSION_CURRENT,
                                                            SimulatedVehicle::payloadOf(missionCurrent(16)));
    // Read the moment the station has handled it, before the autopilot's own
    // reports of item 12 could undo a wrong step.
    int indexAfterForeign = -1;
    const QMetaObject::Connection watch = connect(
        connected.station.protocol, &MAVLinkProtocol::messageReceived,
        [&indexAfterForeign](LinkInterface*, const mavlink_message_t& message) {
            if (message.msgid == MAVLINK_MSG_ID_MISSION_CURRENT && message.compid == 2) {
                indexAfterForeign = followController()->currentWayPointIndex();
            }
        });
    QVERIFY(connected.sim->send(foreign));
    QTRY_VERIFY_WITH_TIMEOUT(indexAfterForeign != -1, kVntWaitMs);
    disconnect(watch);
    QCOMPARE(indexAfterForeign, 1);
}

void MorvikFollowingTest::terrainHovering()
{
    ConnectedVehicle connected;
    QVERIFY(_connect(connected, true));
    MorvikMissionController* controller = followController();
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, globalPosition(QGeoCoordinate(47, 8, 100))));
    QTRY_VERIFY_WITH_TIMEOUT(connected.vehicle->coordinate().isValid(), kVntWaitMs);
    const int before = controller->terrainQueryCount();
    for (int i = 0; i < 40; i++) {
        QVERIFY(connected.deliver(MAVLINK_MSG_ID_LOCAL_POSITION_NED, localPositionNed(0.6f, 0.4f)));
    }
    QVERIFY(controller->terrainChart());
    QCOMPARE(controller->terrainQueryCount(), before);

    // A range change asks at once, even hovering.
    const double range = controller->terrainXRange();
    controller->setTerrainXRange(range + 500);
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_LOCAL_POSITION_NED, localPositionNed(0.6f, 0.4f)));
    QCOMPARE(controller->terrainQueryCount(), before + 1);
    QCOMPARE(std::lround(controller->terrainLineStart().distanceTo(controller->terrainLineEnd())), std::lround(range + 500));
    controller->setTerrainXRange(range);
}

void MorvikFollowingTest::terrainHeadingHold_data()
{
    QTest::addColumn<double>("base");             // degrees, away from the other rows' headings
    QTest::addColumn<double>("turnPerMessage");   // degrees
    QTest::addColumn<int>("firstQueryAt");         // message number, 0: none in 60
    QTest::newRow("straight") << 20.0 << 0.0 << 32;
    QTest::newRow("turning slowly") << 80.0 << 0.5 << 32;
    QTest::newRow("turning") << -60.0 << 2.0 << 0;
}

void MorvikFollowingTest::terrainHeadingHold()
{
    QFETCH(double, base);
    QFETCH(double, turnPerMessage);
    QFETCH(int, firstQueryAt);
    ConnectedVehicle connected;
    QVERIFY(_connect(connected, true));
    MorvikMissionController* controller = followController();
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, globalPosition(QGeoCoordinate(47, 8, 100))));
    QTRY_VERIFY_WITH_TIMEOUT(connected.vehicle->coordinate().isValid(), kVntWaitMs);
    // A message far off the row's heading takes any query a range change still owes.
    const double away = (base - 90) / 57.29577951308;
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_LOCAL_POSITION_NED,
                              localPositionNed(float(5 * std::cos(away)), float(5 * std::sin(away)))));
    const int before = controller->terrainQueryCount();
    int queriedAt = 0;
    for (int i = 1; i <= 60 && queriedAt == 0; i++) {
        const double heading = (base + i * turnPerMessage) / 57.29577951308;
        QVERIFY(connected.deliver(MAVLINK_MSG_ID_LOCAL_POSITION_NED,
                                  localPositionNed(float(5 * std::cos(heading)), float(5 * std::sin(heading)))));
        if (controller->terrainQueryCount() > before) {
            queriedAt = i;
        }
    }
    QCOMPARE(queriedAt, firstQueryAt);
    if (queriedAt > 0) {
        QCOMPARE(controller->terrainLineStart(), connected.vehicle->coordinate());
        QVERIFY(std::fabs(controller->terrainLineStart().distanceTo(controller->terrainLineEnd()) - controller->terrainXRange()) < 1);
    }
}

void MorvikFollowingTest::terrainAnswer()
{
    ConnectedVehicle connected;
    QVERIFY(_connect(connected, true));
    MorvikMissionController* controller = followController();
    const QGeoCoordinate start(47, 8, 100);
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, globalPosition(start)));
    QTRY_VERIFY_WITH_TIMEOUT(connected.vehicle->coordinate().isValid(), kVntWaitMs);
    // A line due north of 1000 m.
    const double range = controller->terrainXRange();
    controller->setTerrainXRange(1001);
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_LOCAL_POSITION_NED, localPositionNed(5, 0)));
    controller->setTerrainXRange(1000);
    QVERIFY(connected.deliver(MAVLINK_MSG_ID_LOCAL_POSITION_NED, localPositionNed(5, 0)));
    QVERIFY(controller->terrainLineStart().isValid());
    const QGeoCoordinate lineStart = controller->terrainLineStart();

    QtCharts::QAreaSeries area;
    auto* upper = new QtCharts::QLineSeries(&area);
    area.setUpperSeries(upper);
    QtCharts::QLineSeries track;
    controller->terrainChart()->addSeries(controller->terrainSeries(), &area);
    controller->terrainChart()->addSeries(controller->vehicleAltSeries(), &track);

    // 40 heights: the samples lie 1000 / 39 m apart.
    TerrainPathQuery::PathHeightInfo_t leg;
    for (int i = 0; i < 40; i++) {
        leg.heights.append(10 + i);
    }
    QList<TerrainPathQuery::PathHeightInfo_t> answer{ leg };
    QVERIFY(QMetaObject::invokeMethod(controller, "pathTerrainData", Qt::DirectConnection, Q_ARG(bool, true),
                                      Q_ARG(QList<TerrainPathQuery::PathHeightInfo_t>, answer)));
    QCOMPARE(upper->count(), 40);
    QVERIFY(std::fabs(upper->at(1).x() - 1000.0 / 39) < 0.01);
    QVERIFY(std::fabs(upper->at(39).x() - 1000) < 0.01);
    QCOMPARE(controller->terrainChart()->rangeYMin(), 10.0);
    QCOMPARE(controller->terrainChart()->rangeYMax(), 1.5 * 49);
    QCOMPARE(controller->terrainChart()->rangeXMaxDouble(), lineStart.distanceTo(controller->terrainLineEnd()));

    auto along = [&](double metres, double altitude) {
        QGeoCoordinate point = lineStart.atDistanceAndAzimuth(metres, 0);
        point.setAltitude(altitude);
        QVERIFY(QMetaObject::invokeMethod(controller, "coordinateChanged", Qt::DirectConnection, Q_ARG(QGeoCoordinate, point)));
    };
    along(60, 10.9);   // between samples 2 and 3 (51.3 and 76.9 m); drawn at 10 m
    QVERIFY(std::fabs(controller->terrainTrack().last().x() - 60) < 0.01);
    QCOMPARE(controller->terrainTrack().last().y(), 10.0);
    QCOMPARE(controller->altDiffVehcileAndTerrain(), 10.9 - 12);
    QCOMPARE(track.count(), 0);   // one point is no line yet
    // 50.5 m lies before sample 2 at 51.3 m (a 25 m step would put it after 50 m).
    along(50.5, 80);
    QCOMPARE(controller->altDiffVehcileAndTerrain(), 80.0 - 11);
    QCOMPARE(track.count(), 2);

    // An answer with two entries is ignored: the series keep their points,
    // and no height difference is computed until the next answer.
    QVERIFY(QMetaObject::invokeMethod(controller, "pathTerrainData", Qt::DirectConnection, Q_ARG(bool, true),
                                      Q_ARG(QList<TerrainPathQuery::PathHeightInfo_t>, (QList<TerrainPathQuery::PathHeightInfo_t>{ leg, leg }))));
    QCOMPARE(upper->count(), 40);
    along(60, 30);
    QCOMPARE(controller->altDiffVehcileAndTerrain(), 80.0 - 11);
    controller->setTerrainXRange(range);
}

VNT_TEST_APP_MAIN(MorvikFollowingTest)
#include "MorvikFollowingTest.moc"
