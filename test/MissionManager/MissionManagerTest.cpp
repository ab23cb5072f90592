/*
 * Runs a vehicle's mission manager against a simulated vehicle and checks what reaches the wire
 * and what the manager reports. Each test builds its own fixture and connects it, then either
 * delivers raw message payloads or starts a transfer and lets the fixture run it to its end.
 * Signal spies are attached before the action under test, because they record only what is emitted
 * afterwards. Results are read from three places: the spies, the messages the fixture heard and
 * the items held by the simulated server.
 */
#include "PlanTransferFixture.h"

#include "VntTestApp.h"

#include "mavlink_msg_mission_item.h"

#include <QtTest>

namespace {

// PX4 custom mode of the mission mode: main mode 4 (auto), sub mode 4 (mission).
constexpr uint32_t px4MissionMode  = (4u << 16) | (4u << 24);
// PX4 position mode: main mode 3.
constexpr uint32_t px4PositionMode = 3u << 16;
// Base-mode bit that tells a MAVLink receiver to interpret the heartbeat's custom mode field, so
// it is set together with the modes above.
constexpr uint8_t  customModeEnabled = 1;

// The sequence number occupies the first two bytes and the rest stays zero. It is copied in host
// byte order, which matches MAVLink's little-endian wire format on a little-endian host.
QByteArray missionCurrentPayload(uint16_t seq)
{
    QByteArray payload(38, '\0');
    std::memcpy(payload.data(), &seq, sizeof seq);
    return payload;
}

// Here the waypoint number is 16 bits wide at offset 20, so it can exceed 255: 300 is stored as
// the bytes 0x2C 0x01.
QByteArray highLatency2Payload(uint16_t wpNum)
{
    QByteArray payload(42, '\0');
    std::memcpy(payload.data() + 20, &wpNum, sizeof wpNum);
    return payload;
}

// The waypoint number is the single last byte of the 40, which limits this message to indexes up
// to 255.
QByteArray highLatencyPayload(uint8_t wpNum)
{
    QByteArray payload(40, '\0');
    payload[39] = static_cast<char>(wpNum);
    return payload;
}

// Builds an unparented item on the heap. Only commands 16 and 22 get a position, and the latitude
// grows with the sequence number, so item 2 lies at 47.002 and no two positions in a plan
// coincide.
MissionItem* item(int seq, int command, double param3 = 0)
{
    const bool coordinate = command == 16 || command == 22;
    return new MissionItem(seq, command, 3, 0, 0, param3, 0, coordinate ? 47.0 + seq * 0.001 : 0,
                           coordinate ? 8.0 : 0, coordinate ? 20 : 0, true, false);
}

} // namespace

// The mission manager: the vehicle's current item, guided-mode targets and resume missions.
class MissionManagerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name: the function ending in _data runs first, then
    // the test slot runs once per row. Renaming one without the other breaks the pairing.
    void currentIndex_data();
    void currentIndex();
    void lastCurrentIndexWaitsForMissionMode();
    void guidedTarget_data();
    void guidedTarget();
    void resumeMission_data();
    void resumeMission();
    void resumeRefused_data();
    void resumeRefused();
};

void MissionManagerTest::currentIndex_data()
{
    QTest::addColumn<uint>("msgid");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("index");

    // Three different messages must feed the same index. The value 300 in the last row would be
    // cut to 44 if it were handled as eight bits.
    QTest::newRow("MISSION_CURRENT")  << 42u  << missionCurrentPayload(3) << 3;
    QTest::newRow("HIGH_LATENCY")     << 234u << highLatencyPayload(7)    << 7;
    QTest::newRow("HIGH_LATENCY2")    << 235u << highLatency2Payload(300) << 300;
}

void MissionManagerTest::currentIndex()
{
    QFETCH(uint, msgid);
    QFETCH(QByteArray, payload);
    QFETCH(int, index);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect());
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    QSignalSpy current(manager, &MissionManager::currentIndexChanged);
    QVERIFY(fixture.vehicle.deliver(msgid, payload));
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.first().first().toInt(), index);
    QCOMPARE(manager->currentIndex(), index);
    // The same index again changes nothing.
    QVERIFY(fixture.vehicle.deliver(msgid, payload));
    QCOMPARE(current.count(), 1);
}

void MissionManagerTest::lastCurrentIndexWaitsForMissionMode()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect());
    SimulatedVehicle* sim = fixture.vehicle.sim.get();
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    QSignalSpy last(manager, &MissionManager::lastCurrentIndexChanged);

    // The position mode must have arrived by heartbeat before the indexes do, hence the settle
    // before the first delivery.
    sim->setBaseMode(customModeEnabled);
    sim->setCustomMode(px4PositionMode);
    sim->sendHeartbeat();
    fixture.settle();
    QVERIFY(fixture.vehicle.deliver(42, missionCurrentPayload(3)));
    QVERIFY(fixture.vehicle.deliver(42, missionCurrentPayload(4)));
    // A further heartbeat outside mission mode must not promote the cached index 4.
    sim->sendHeartbeat();
    fixture.settle();
    QCOMPARE(manager->currentIndex(), 4);
    QCOMPARE(manager->lastCurrentIndex(), -1);
    QCOMPARE(last.count(), 0);

    // In mission mode the newest cached index becomes the last one flown.
    sim->setCustomMode(px4MissionMode);
    sim->sendHeartbeat();
    QVERIFY(QTest::qWaitFor([&]() { return last.count() == 1; }, kVntWaitMs));
    QCOMPARE(last.first().first().toInt(), 4);
    QCOMPARE(manager->lastCurrentIndex(), 4);
    // Repeating the heartbeat in the same mode with the same index must not emit the signal again.
    sim->sendHeartbeat();
    fixture.settle();
    QCOMPARE(last.count(), 1);

    // A successful mission write resets both.
    QSignalSpy current(manager, &MissionManager::currentIndexChanged);
    PlanTransferFixture::writeItems(manager, { item(0, 16), item(1, 16) });
    QVERIFY(fixture.runToEnd(manager));
    QCOMPARE(manager->currentIndex(), -1);
    QCOMPARE(manager->lastCurrentIndex(), -1);
    QCOMPARE(current.last().first().toInt(), -1);
    QCOMPARE(last.last().first().toInt(), -1);
}

void MissionManagerTest::guidedTarget_data()
{
    QTest::addColumn<int>("answer");          // -1: none
    QTest::addColumn<int>("code");            // -1: no error
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sendCompletes");

    // Only the unanswered row expects a sendComplete signal; a refusal is reported through the
    // error signal alone.
    QTest::newRow("accepted") << 0  << -1 << "" << 0;
    QTest::newRow("refused")  << 1  << 5  << "Vehicle returned error: Unspecified error.. Vehicle did not accept guided item." << 0;
    QTest::newRow("silent")   << -1 << 1  << "Vehicle did not respond to mission item communication: Guided Mode Item" << 1;
}

void MissionManagerTest::guidedTarget()
{
    QFETCH(int, answer);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, sendCompletes);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(3));
    fixture.server->setGuidedAnswer(answer);
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    QSignalSpy errors(manager, &PlanManager::error);
    QSignalSpy sendComplete(manager, &PlanManager::sendComplete);
    QSignalSpy inProgress(manager, &PlanManager::inProgressChanged);

    manager->writeArduPilotGuidedMissionItem(QGeoCoordinate(-35.36, 149.16, 25), false);
    QVERIFY(manager->inProgress());
    // Read after the write has started, so the difference at the end covers just the wait for the
    // answer.
    const qint64 start = fixture.now;
    QVERIFY(fixture.runToEnd(manager));

    QCOMPARE(fixture.server->guidedTargets(), 1);
    const QList<PlanTransferFixture::Heard> items = fixture.heardOf(MAVLINK_MSG_ID_MISSION_ITEM);
    // One message is expected even in the silent row, so a missing answer must not cause a resend.
    QCOMPARE(items.count(), 1);
    mavlink_mission_item_t sent;
    mavlink_msg_mission_item_decode(&items.first().message, &sent);
    // A current value of 2 marks the item as a guided target rather than part of a stored mission.
    QCOMPARE(int(sent.current), 2);
    QCOMPARE(int(sent.command), 16);
    QCOMPARE(int(sent.frame), 3);
    QCOMPARE(int(sent.seq), 0);
    QCOMPARE(int(sent.target_component), fixture.vehicle.vehicle->defaultComponentId());
    QCOMPARE(sent.z, 25.0f);
    QCOMPARE(int(sent.mission_type), 0);

    // One change when the write starts and one when it ends, whatever the outcome.
    QCOMPARE(inProgress.count(), 2);
    QCOMPARE(sendComplete.count(), sendCompletes);
    if (code < 0) {
        QCOMPARE(errors.count(), 0);
    } else {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), code);
        QCOMPARE(errors.first().at(1).toString(), text);
    }
    // An answered item takes no time on the fixture's clock; silence costs the full 1500 before
    // the manager gives up.
    QCOMPARE(fixture.now - start, qint64(answer < 0 ? 1500 : 0));
}

void MissionManagerTest::resumeMission_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<QList<int>>("mission");          // commands of the vehicle's mission
    QTest::addColumn<int>("resumeIndex");
    QTest::addColumn<QList<int>>("resumed");          // commands uploaded
    QTest::addColumn<int>("currentPosition");

    // takeoff, wp, set-ROI, wp, image-start (interval 0), wp, wp
    const QList<int> mission { 22, 16, 201, 16, 2000, 16, 16 };
    // Waypoints at positions 1 and 3 are dropped, while takeoff, region of interest and image
    // start are kept ahead of positions 5 and 6.
    QTest::newRow("PX4 type, resume at 5")     << 12 << mission << 5 << QList<int>{22, 201, 2000, 16, 16} << 0;
    // An index past the end acts like the last item, position 6, so a single waypoint remains.
    QTest::newRow("resume index beyond end")   << 12 << mission << 40 << QList<int>{22, 201, 2000, 16} << 0;
    // Position 4 is no waypoint, so the resume point moves back to the waypoint at position 3,
    // which therefore stays ahead of the image start.
    QTest::newRow("resume at a camera item")   << 12 << mission << 4 << QList<int>{22, 201, 16, 2000, 16, 16} << 0;
    // Both camera mode commands precede the resume point, but only one may survive.
    QTest::newRow("two camera modes")          << 12 << QList<int>{22, 530, 16, 530, 16, 16} << 4
                                               << QList<int>{22, 530, 16, 16} << 0;
    // Home stays at position 0, the waypoint at position 2 is dropped, and the takeoff at position
    // 1 becomes the current item.
    QTest::newRow("ArduPilot keeps home")      << 3  << QList<int>{16, 22, 16, 16, 16} << 3
                                               << QList<int>{16, 22, 16, 16} << 1;
}

void MissionManagerTest::resumeMission()
{
    QFETCH(int, autopilot);
    QFETCH(QList<int>, mission);
    QFETCH(int, resumeIndex);
    QFETCH(QList<int>, resumed);
    QFETCH(int, currentPosition);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(static_cast<uint8_t>(autopilot)));
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();

    // The vehicle's mission as the manager last wrote it (PX4 type: without the plan's home).
    QList<MissionItem*> plan;
    if (autopilot == 12) {
        plan.append(item(0, 16));
    }
    for (int command : mission) {
        // The list's size before the append is the next sequence number, so numbering stays
        // gapless with or without the leading home.
        plan.append(item(plan.count(), command));
    }
    // For type 12 the first entry is not kept by the manager, so the test deletes it, and only
    // once the transfer has ended. Otherwise the pointer is null and the delete does nothing.
    MissionItem* home = autopilot == 12 ? plan.first() : nullptr;
    manager->writeMissionItems(plan);
    QVERIFY(fixture.runToEnd(manager));
    delete home;
    QCOMPARE(manager->missionItems().count(), mission.count());

    QSignalSpy ready(manager, &PlanManager::resumeMissionReady);
    QSignalSpy failed(manager, &PlanManager::resumeMissionUploadFail);
    manager->generateResumeMission(resumeIndex);
    QVERIFY(fixture.runToEnd(manager));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(failed.count(), 0);

    QList<int> uploaded;
    const QList<SimulatedMissionServer::Item> onVehicle = fixture.server->items(0);
    for (const SimulatedMissionServer::Item& wire : onVehicle) {
        uploaded.append(wire.command);
    }
    QCOMPARE(uploaded, resumed);
    // The manager's own copy must be renumbered from 0: resuming at 5 puts the waypoint from
    // position 5 at number 3. Exactly one item may be flagged as current.
    for (int i = 0; i < manager->missionItems().count(); i++) {
        QCOMPARE(manager->missionItems()[i]->sequenceNumber(), i);
        QCOMPARE(manager->missionItems()[i]->isCurrentItem(), i == currentPosition);
    }
}

void MissionManagerTest::resumeRefused_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<QList<int>>("mission");
    QTest::addColumn<int>("failSignals");

    QTest::newRow("empty mission")            << 12 << QList<int>() << 1;
    QTest::newRow("ArduPilot, only home")     << 3  << QList<int>{16} << 1;
    // With a jump (177) the request ends with neither the failure nor the ready signal.
    QTest::newRow("jump in the mission")      << 12 << QList<int>{22, 16, 177, 16} << 0;
}

void MissionManagerTest::resumeRefused()
{
    QFETCH(int, autopilot);
    QFETCH(QList<int>, mission);
    QFETCH(int, failSignals);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(static_cast<uint8_t>(autopilot)));
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    // The empty row skips the upload, leaving the manager without items from this test.
    if (!mission.isEmpty()) {
        QList<MissionItem*> plan;
        if (autopilot == 12) {
            plan.append(item(0, 16));
        }
        for (int command : mission) {
            plan.append(item(plan.count(), command));
        }
        MissionItem* home = autopilot == 12 ? plan.first() : nullptr;
        manager->writeMissionItems(plan);
        QVERIFY(fixture.runToEnd(manager));
        delete home;
    }
    // Forgets the setup traffic, so the final check proves that the refused request itself sent
    // nothing.
    fixture.heard.clear();

    QSignalSpy ready(manager, &PlanManager::resumeMissionReady);
    QSignalSpy failed(manager, &PlanManager::resumeMissionUploadFail);
    manager->generateResumeMission(0);
    fixture.settle();
    QVERIFY(!manager->inProgress());
    QCOMPARE(failed.count(), failSignals);
    QCOMPARE(ready.count(), 0);
    QVERIFY(fixture.heard.isEmpty());
}

VNT_TEST_APP_MAIN(MissionManagerTest)

#include "MissionManagerTest.moc"
