/*
 * Runs the station's mission, geofence and rally managers against a scripted peer and checks both
 * what goes on the wire and what the managers report. A test connects a fixture, sets the peer's
 * faults or stored items, attaches its listeners, starts a transfer and drives it to the end on
 * the fixture's own clock, so waits are compared in exact milliseconds. Frames from the station
 * are collected with their send times in the fixture, while Outcome collects the manager's
 * signals. Listeners have to be attached before the transfer starts, because its first signals can
 * come straight from the starting call.
 */
#include "PlanTransferFixture.h"

#include "AudioOutput.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "MissionCommandTree.h"
#include "QmlObjectListModel.h"
#include "SpeechEngine.h"
#include "VntFenceCircle.h"
#include "VntFencePolygon.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include "mavlink_msg_mission_ack.h"
#include "mavlink_msg_mission_clear_all.h"
#include "mavlink_msg_mission_request_list.h"

#include <QtTest>

#include <limits>
#include <memory>

namespace {

// These ids select frames from the fixture's record of what the station sent. The item and request
// messages exist in a float and an integer form, and the tests check which of the two was used.
constexpr uint32_t idItem        = MAVLINK_MSG_ID_MISSION_ITEM;
constexpr uint32_t idItemInt     = MAVLINK_MSG_ID_MISSION_ITEM_INT;
constexpr uint32_t idRequest     = MAVLINK_MSG_ID_MISSION_REQUEST;
constexpr uint32_t idRequestInt  = MAVLINK_MSG_ID_MISSION_REQUEST_INT;
constexpr uint32_t idCount       = MAVLINK_MSG_ID_MISSION_COUNT;
constexpr uint32_t idRequestList = MAVLINK_MSG_ID_MISSION_REQUEST_LIST;
constexpr uint32_t idClearAll    = 45;
constexpr uint32_t idAck         = MAVLINK_MSG_ID_MISSION_ACK;

// Returns the recorder's own list by reference, so a test can clear it. The list is shared by the
// whole process and outlives a fixture, so a test that counts announcements has to clear it first.
QStringList& spokenTexts()
{
    return VntRecordingSpeech::texts();
}

// What a transfer reported: its signals in order and its errors.
struct Outcome
{
    // The lambdas hold a pointer to this object, but the connections end with the manager, not
    // with the Outcome. Keep it where it was built, neither copied nor moved, for as long as the
    // manager can emit.
    explicit Outcome(PlanManager* manager)
    {
        QObject::connect(manager, &PlanManager::error, manager, [this](int code, const QString& text) {
            codes.append(code);
            texts.append(text);
        });
        QObject::connect(manager, &PlanManager::sendComplete, manager, [this](bool error) {
            // A bool formats as 0 or 1 here, which is why the data tables spell completions as
            // sendComplete(0) for success and sendComplete(1) for failure.
            completions.append(QStringLiteral("sendComplete(%1)").arg(error));
        });
        QObject::connect(manager, &PlanManager::newMissionItemsAvailable, manager, [this](bool removeAll) {
            completions.append(QStringLiteral("newMissionItemsAvailable(%1)").arg(removeAll));
        });
        QObject::connect(manager, &PlanManager::removeAllComplete, manager, [this](bool error) {
            completions.append(QStringLiteral("removeAllComplete(%1)").arg(error));
        });
        // The parameter hides the member of the same name, so the member has to be reached through
        // this.
        QObject::connect(manager, &PlanManager::progressPct, manager, [this](double progress) { this->progress.append(progress); });
    }

    // codes and texts grow together, one entry per error signal. completions is a single list for
    // the three completion signals, so comparing it with a one-element list also proves that no
    // other completion was emitted.
    QList<int>      codes;
    QStringList     texts;
    QStringList     completions;
    QList<double>   progress;
};

// Builds a plan of count waypoints, each 0.001 degrees of latitude further than the one before.
// Item 0 takes the home place: a PX4-type vehicle is not sent it, so 11 items here become 10 on
// the wire, while ArduPilot gets as many as are built.
QList<MissionItem*> missionOf(int count)
{
    QList<MissionItem*> items;
    for (int i = 0; i < count; i++) {
        items.append(PlanTransferFixture::waypoint(i, i * 0.001));
    }
    // param3 of item 4 (as the vehicle numbers it) for the refusal text.
    if (count > 5) {
        // Plan item 5 is wire item 4 once the home item is dropped, so a refusal of item 4 has to
        // quote 12.5. The guard leaves shorter plans alone, where index 5 does not exist.
        items[5]->setParam3(12.5);
    }
    return items;
}

// Looks the name up in the same command tree as the application, so the expected refusal texts do
// not depend on the wording of a command's name.
QString friendly(int command)
{
    return vntApp()->toolbox()->missionCommandTree()->friendlyName(command);
}

} // namespace

// The mission protocol of the plan managers against a scripted peer.
class PlanTransferTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these slots through the meta-object and runs a test once for each row of the
    // slot with the same name plus _data, or once if there is none. A new pair has to keep that
    // naming, or its table is not used.
    void peerBehaviour_data();
    void peerBehaviour();
    void wireItems_data();
    void wireItems();
    void valuesTheWireCannotCarryRefused_data();
    void valuesTheWireCannotCarryRefused();
    void readRetriesPerItem();
    void lateRefusalsOfResentLastItem_data();
    void lateRefusalsOfResentLastItem();
    void lostFinalAck_data();
    void lostFinalAck();
    void removeAll_data();
    void removeAll();
    void foreignMessagesIgnored_data();
    void foreignMessagesIgnored();
    void uploadAnnouncedOnAcceptance();
    void fenceUploadAndReadBack();
    void fenceLoad_data();
    void fenceLoad();
    void rallyUploadAndLoad();
    void supportedByCapabilities_data();
    void supportedByCapabilities();
};

//-----------------------------------------------------------------------------
// Peer behaviour → what goes on the wire and what the station reports

void PlanTransferTest::peerBehaviour_data()
{
    // Values in a row are matched to the columns by position, and their types have to match
    // exactly. That is why the rows write uint(...) and qint64(...): a plain int in such a column
    // stops the test with an assertion.
    QTest::addColumn<QString>("transaction");      // "write" or "read"
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<uint>("stepMessage");          // the message that is resent
    QTest::addColumn<int>("stepSends");
    QTest::addColumn<qint64>("spacing");            // between resends, clock ms
    QTest::addColumn<qint64>("failsAfterLastSend"); // clock ms from the last send of stepMessage to the end; -1 unchecked
    QTest::addColumn<QString>("completion");
    QTest::addColumn<int>("code");                  // -1: no error
    QTest::addColumn<QString>("text");

    const QString maxCount = QStringLiteral("Mission write mission count failed, maximum retries exceeded.");

    // Seven sends are the first one plus six retries. With 1500 ms between them the last goes out
    // 9000 ms after the first, and the write is given up 1500 ms later, at 10500 ms.
    QTest::newRow("silent peer, write")            << "write" << 12 << "silent"       << uint(idCount) << 7 << qint64(1500) << qint64(1500)
                                                   << "sendComplete(1)" << 7 << maxCount;
    // For the station this looks the same as a silent peer, so the expectations are equal: as long
    // as no item is requested, it is the count that is repeated.
    QTest::newRow("never requests item 0")         << "write" << 12 << "ignoreCount"  << uint(idCount) << 7 << qint64(1500) << qint64(1500)
                                                   << "sendComplete(1)" << 7 << maxCount;
    // A stalled write resends the last requested item, waiting 250 ms, then
    // twice as long each time up to 1500 ms: 4 + 8 items; it fails once the
    // vehicle asked for nothing for 10.5 s.
    QTest::newRow("stops after item 3")            << "write" << 12 << "stopAfter3"   << uint(idItemInt) << 12 << qint64(-1) << qint64(1250)
                                                   << "sendComplete(1)" << 2
                                                   << "Vehicle did not request all items from ground station: MISSION_REQUEST";
    // All ten items were requested, so the last one, item 9, is what gets repeated: 10 first sends
    // and 8 resends make 18. The error code is that of the previous row, but the text tells a
    // missing acknowledgement from missing requests.
    QTest::newRow("no final ack")                  << "write" << 12 << "noFinalAck"   << uint(idItemInt) << 18 << qint64(-1) << qint64(1250)
                                                   << "sendComplete(1)" << 2 << "Mission write failed, vehicle failed to send final ack.";
    // A lost item (twice) is sent again and the write goes through.
    QTest::newRow("item 4 lost twice")             << "write" << 12 << "lose4x2"      << uint(idItemInt) << 12 << qint64(-1) << qint64(-1)
                                                   << "sendComplete(0)" << -1 << "";
    QTest::newRow("ArduPilot, item 4 lost twice")  << "write" << 3  << "lose4x2"      << uint(idItemInt) << 12 << qint64(-1) << qint64(-1)
                                                   << "sendComplete(0)" << -1 << "";
    // A refusal ends the write at once, so the count goes out a single time. The expected text
    // combines the refused parameter, the item's number on the wire, its command and the value
    // that missionOf put there.
    QTest::newRow("refuses item 4 with result 8")  << "write" << 12 << "refuse4"      << uint(idCount) << 1 << qint64(-1) << qint64(-1)
                                                   << "sendComplete(1)" << 5
                                                   << QStringLiteral("Param 3 invalid value. Item #4 Command: %1 Value: 12.5").arg(friendly(16));
    // An out-of-sequence refusal from ArduPilot must not end the write: the row expects success,
    // no error and no second count.
    QTest::newRow("ArduPilot INVALID_SEQUENCE")    << "write" << 3  << "invalidSeq"   << uint(idCount) << 1 << qint64(-1) << qint64(-1)
                                                   << "sendComplete(0)" << -1 << "";
    // Ten items plus one resend of item 4 give 11. The exact order and timing are checked in the
    // test body.
    QTest::newRow("ArduPilot, request for item 5 lost") << "write" << 3 << "lostRequest5" << uint(idItemInt) << 11 << qint64(-1) << qint64(-1)
                                                   << "sendComplete(0)" << -1 << "";
    QTest::newRow("accepting peer, write")         << "write" << 12 << ""             << uint(idCount) << 1 << qint64(-1) << qint64(-1)
                                                   << "sendComplete(0)" << -1 << "";
    // A failed read still completes with newMissionItemsAvailable(0). The signal does not tell
    // success from failure, so the error code and text have to.
    QTest::newRow("silent peer, read")             << "read"  << 12 << "silent"       << uint(idRequestList) << 7 << qint64(1500) << qint64(1500)
                                                   << "newMissionItemsAvailable(0)" << 7 << "Mission request list failed, maximum retries exceeded.";
    // A result the station has no text for is reported by its number, under the same code 5 as the
    // other refusals, and the request is not repeated.
    QTest::newRow("result 15 on a read")           << "read"  << 12 << "refuseRead15" << uint(idRequestList) << 1 << qint64(-1) << qint64(-1)
                                                   << "newMissionItemsAvailable(0)" << 5 << "Unknown error: 15.";
    // Items 0 and 1 take one request each and item 2 takes seven, which makes 9. Item requests
    // wait 250 ms rather than 1500 ms, so the read fails 250 ms after the last one.
    QTest::newRow("item 2 never answered")         << "read"  << 12 << "lose2x7"      << uint(idRequestInt) << 9 << qint64(-1) << qint64(250)
                                                   << "newMissionItemsAvailable(0)" << 7 << "Mission read failed, maximum retries exceeded.";
    QTest::newRow("accepting peer, read")          << "read"  << 12 << ""             << uint(idRequestList) << 1 << qint64(-1) << qint64(-1)
                                                   << "newMissionItemsAvailable(0)" << -1 << "";
}

// Runs one row: sets the fault, performs the transfer, then checks the frames of stepMessage for
// number and timing and the manager's signals for the outcome. The blocks that test for a fault's
// name add checks which the table's columns cannot express.
void PlanTransferTest::peerBehaviour()
{
    QFETCH(QString, transaction);
    QFETCH(int, autopilot);
    QFETCH(QString, fault);
    QFETCH(uint, stepMessage);
    QFETCH(int, stepSends);
    QFETCH(qint64, spacing);
    QFETCH(qint64, failsAfterLastSend);
    QFETCH(QString, completion);
    QFETCH(int, code);
    QFETCH(QString, text);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(static_cast<uint8_t>(autopilot)));
    SimulatedMissionServer* server = fixture.server;
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();

    // The vehicle holds 10 items for the reads.
    QList<SimulatedMissionServer::Item> stored;
    // The ten items lie 0.001 degrees apart in latitude. They are also stored for the write rows,
    // where a successful upload leaves ten items again.
    for (int i = 0; i < 10; i++) {
        stored.append(PlanTransferFixture::wireItem(i, 16, 3, 0, 47.0 + i * 0.001, 8.0, 10));
    }
    server->setItems(0, stored);

    // An empty fault matches no branch and leaves the peer accepting. A new fault name needs a
    // branch here, otherwise its row silently runs against that accepting peer.
    if (fault == "silent")            server->setSilent(true);
    else if (fault == "ignoreCount")  server->setIgnoreCount(true);
    else if (fault == "stopAfter3")   server->setStopAfterItem(3);
    else if (fault == "noFinalAck")   server->setNoFinalAck(true);
    else if (fault == "refuse4")      server->setRefuseItem(4, 8);
    else if (fault == "invalidSeq")   server->setSpuriousInvalidSequence(true);
    else if (fault == "refuseRead15") server->setRefuseRead(15);
    else if (fault == "lose2x7")      server->setIgnoreItemRequest(2, 100);
    else if (fault == "lose4x2")      server->setLoseItem(4, 2);
    else if (fault == "lostRequest5") { server->setLoseRequest(5); server->setRefuseOutOfSequence(true); }

    // Attached before the start, because the checks below expect the opening progress of 0.0 and
    // the change of inProgress to true.
    Outcome outcome(manager);
    QSignalSpy inProgress(manager, &PlanManager::inProgressChanged);

    if (transaction == "write") {
        // PX4-type vehicles are sent the mission without the plan's home item: 11 plan items, 10 on the wire.
        PlanTransferFixture::writeItems(manager, missionOf(autopilot == 12 ? 11 : 10));
    } else {
        manager->loadFromVehicle();
    }
    // The transfer has to be running as soon as the starting call returns. Without this check, a
    // manager that did nothing would only show up in the later comparisons.
    QVERIFY(manager->inProgress());
    QVERIFY(fixture.runToEnd(manager));
    // Taken before anything else can move the clock, because the time from the last send to the
    // end is measured from it.
    const qint64 endedAt = fixture.now;

    const QList<PlanTransferFixture::Heard> steps = fixture.heardOf(stepMessage);
    QCOMPARE(steps.count(), stepSends);
    // A negative spacing or failsAfterLastSend means the row does not check it, so 0 would be a
    // real expectation.
    if (spacing >= 0) {
        for (qint64 s : fixture.spacings(stepMessage)) {
            QCOMPARE(s, spacing);
        }
    }
    if (failsAfterLastSend >= 0) {
        QCOMPARE(endedAt - steps.last().at, failsAfterLastSend);
    }
    if (fault == "stopAfter3" || fault == "noFinalAck" || fault == "lose4x2") {
        // The stalled item goes out again after 250 ms, then after twice the
        // last wait up to 1500 ms, until 10.5 s passed without a request (3
        // sends when it got through on the third).
        const int stalled = fault == "stopAfter3" ? 3 : fault == "noFinalAck" ? 9 : 4;
        QList<qint64> spacings;
        qint64 previous = -1;
        for (const auto& h : steps) {
            // Only repeats of the stalled item are measured. The other items go out on request and
            // would mix their own gaps into the list.
            if (mavlink_msg_mission_item_int_get_seq(&h.message) == stalled) {
                if (previous >= 0) {
                    spacings.append(h.at - previous);
                }
                previous = h.at;
            }
        }
        // The eight waits add up to 250 + 500 + 1000 + 5 x 1500 = 9250 ms. The limit of 10500 ms
        // without a request then leaves 1250 ms after the last send, which is the
        // failsAfterLastSend of the two failing rows. Changing one of these numbers means changing
        // the others.
        const QList<qint64> expected = fault == "lose4x2" ? QList<qint64>{250, 500}
                                                          : QList<qint64>{250, 500, 1000, 1500, 1500, 1500, 1500, 1500};
        QCOMPARE(spacings, expected);
    }
    if (fault == "lostRequest5") {
        // Item 4 goes out again 250 ms later; ArduPilot, which has it,
        // refuses it as out of sequence, and item 5 follows at once instead
        // of after the vehicle's own re-request.
        QList<int> seqs;
        for (const auto& h : steps) {
            seqs.append(mavlink_msg_mission_item_int_get_seq(&h.message));
        }
        QCOMPARE(seqs, (QList<int>{ 0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9 }));
        // Index 4 is the first send of item 4, index 5 its repeat and index 6 item 5. Equal times
        // for the last two show that the refusal moved the write on without a further wait.
        QCOMPARE(steps[5].at - steps[4].at, qint64(250));
        QCOMPARE(steps[6].at, steps[5].at);
    }
    if (fault == "lose2x7") {
        // Items 0 and 1 once each, then item 2 seven times 250 ms apart.
        QList<qint64> requestTwo;
        for (const auto& h : steps) {
            // The message type also covers the requests for items 0 and 1, so the sequence number
            // has to single out item 2.
            if (mavlink_msg_mission_request_int_get_seq(&h.message) == 2) {
                requestTwo.append(h.at);
            }
        }
        QCOMPARE(requestTwo.count(), 7);
        for (int i = 1; i < requestTwo.count(); i++) {
            QCOMPARE(requestTwo[i] - requestTwo[i - 1], qint64(250));
        }
        // Items 0 and 1 did arrive, but a failed read must not leave a partial mission behind.
        QVERIFY(manager->missionItems().isEmpty());
    }

    // Comparing whole lists demands exactly one completion signal: a second one, or one of another
    // kind, fails the row.
    QCOMPARE(outcome.completions, QStringList{completion});
    if (code < 0) {
        // QVERIFY2 prints the collected error texts on failure, which a bare check of an empty
        // list would hide.
        QVERIFY2(outcome.codes.isEmpty(), qPrintable(outcome.texts.join('|')));
    } else {
        QCOMPARE(outcome.codes, QList<int>{code});
        QCOMPARE(outcome.texts, QStringList{text});
    }
    if (transaction == "write") {
        QCOMPARE(outcome.progress.first(), 0.0);
    }
    // Progress ends at 1.0 after a failure too, so a progress display is not left standing
    // part-way.
    QCOMPARE(outcome.progress.last(), 1.0);
    // One change to true at the start and one to false at the end. More would mean that the
    // manager left and re-entered the busy state during a retry.
    QCOMPARE(inProgress.count(), 2);
    QCOMPARE(inProgress.last().first().toBool(), false);

    if (transaction == "read" && code < 0) {
        QCOMPARE(manager->missionItems().count(), 10);
        // The station closes a successful read with a single acknowledgement of type 0, which is
        // how the vehicle learns that the transfer is over.
        QCOMPARE(fixture.heardOf(idAck).count(), 1);
        QCOMPARE(mavlink_msg_mission_ack_get_type(&fixture.heardOf(idAck).first().message), uint8_t(0));
    }
    if (transaction == "write" && code < 0) {
        // The manager keeps what was sent, not what it was given: for a PX4-type vehicle ten items
        // remain of a plan of eleven.
        QCOMPARE(manager->missionItems().count(), 10);
        QCOMPARE(server->items(0).count(), 10);
    }
    if (transaction == "write" && code >= 0) {
        // After a failed write it is not known what the vehicle holds, so the manager keeps no
        // items rather than the plan it tried to send.
        QVERIFY(manager->missionItems().isEmpty());
    }
}

//-----------------------------------------------------------------------------
// (firmware, plan items) → wire items

void PlanTransferTest::wireItems_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("missionIntCapability");
    // Whether the peer asks for items with the integer request. It is separate from the
    // capability, so the rows can show which of the two decides the form of the items.
    QTest::addColumn<bool>("requestInt");
    QTest::addColumn<uint>("itemMessage");
    QTest::addColumn<int>("wireCount");
    QTest::addColumn<int>("wireJumpTarget");

    // Plan: home, waypoint, waypoint, DO_JUMP to plan item 2, waypoint.
    QTest::newRow("PX4 type, MISSION_REQUEST_INT")  << 12 << true  << true  << uint(idItemInt) << 4 << 1;
    // The capability is present here as well, yet the float item is expected: with this firmware
    // the answer follows the form of the request.
    QTest::newRow("PX4 type, MISSION_REQUEST")      << 12 << true  << false << uint(idItem)    << 4 << 1;
    // The peer asks with the plain request but gets integer items: with ArduPilot the capability
    // decides, not the request.
    QTest::newRow("ArduPilot with MISSION_INT")     << 3  << true  << false << uint(idItemInt) << 5 << 2;
    QTest::newRow("ArduPilot without MISSION_INT")  << 3  << false << false << uint(idItem)    << 5 << 2;
}

// Uploads a five-item plan, checks the peer's copy item by item and reads it back. Two conversions
// have to cancel out between upload and read: the shift of jump targets when home is left out, and
// the scaling of coordinates.
void PlanTransferTest::wireItems()
{
    QFETCH(int, autopilot);
    QFETCH(bool, missionIntCapability);
    QFETCH(bool, requestInt);
    QFETCH(uint, itemMessage);
    QFETCH(int, wireCount);
    QFETCH(int, wireJumpTarget);

    PlanTransferFixture fixture;
    uint64_t capabilities = PlanTransferFixture::allMissionCapabilities;
    if (!missionIntCapability) {
        // Clears just this one bit, so the vehicle still claims the other mission capabilities and
        // differs from the other rows in a single respect.
        capabilities &= ~PlanTransferFixture::capabilityMissionInt;
    }
    QVERIFY(fixture.connect(static_cast<uint8_t>(autopilot), capabilities));
    fixture.server->setRequestInt(requestInt);
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    // This firmware property causes the differences below: whether home is sent, and so whether
    // item numbers and jump targets move by one.
    QCOMPARE(fixture.vehicle.vehicle->firmwarePlugin()->homeIsFirstMissionItem(), autopilot == 3);

    const double homeLatitude = -35.3632621;
    // The jump is plan item 3 with frame 2, target 2 in param1 and 3 repeats in param2. Its
    // position and target differ on the wire between the firmwares, so it shows an error in
    // renumbering.
    QList<MissionItem*> plan {
        new MissionItem(0, 16, 0, 0, 0, 0, 0, homeLatitude, 149.1652374, 584, true, false),
        PlanTransferFixture::waypoint(1, 0.001),
        PlanTransferFixture::waypoint(2, 0.002),
        new MissionItem(3, 177, 2, 2, 3, 0, 0, 0, 0, 0, true, false),
        PlanTransferFixture::waypoint(4, 0.004),
    };
    // A QPointer becomes null when its object is destroyed, so the test can tell later whether the
    // manager deleted the home item.
    QPointer<MissionItem> home = plan.first();
    Outcome outcome(manager);
    manager->writeMissionItems(plan);
    QVERIFY(fixture.runToEnd(manager));
    QCOMPARE(outcome.completions, QStringList{"sendComplete(0)"});

    const QList<PlanTransferFixture::Heard> counts = fixture.heardOf(idCount);
    QCOMPARE(counts.count(), 1);
    QCOMPARE(int(mavlink_msg_mission_count_get_count(&counts.first().message)), wireCount);
    QCOMPARE(int(mavlink_msg_mission_count_get_mission_type(&counts.first().message)), 0);

    const QList<PlanTransferFixture::Heard> sent = fixture.heardOf(itemMessage);
    QCOMPARE(sent.count(), wireCount);
    // The other item form must not appear at all: a transfer that mixed both would still deliver
    // the right number of items.
    QCOMPARE(fixture.heardOf(itemMessage == idItem ? idItemInt : idItem).count(), 0);
    const QList<SimulatedMissionServer::Item> onVehicle = fixture.server->items(0);
    QCOMPARE(onVehicle.count(), wireCount);
    // Sequence numbers run from 0 without gaps even when home was dropped, and the first item sent
    // is the one marked current.
    for (int i = 0; i < wireCount; i++) {
        QCOMPARE(int(onVehicle[i].seq), i);
        QCOMPARE(int(onVehicle[i].current), i == 0 ? 1 : 0);
    }
    // The jump is the last item but one in both layouts: index 2 of 4 without home, index 3 of 5
    // with it.
    const int jumpIndex = wireCount - 2;
    QCOMPARE(int(onVehicle[jumpIndex].command), 177);
    // Plan target 2 becomes 1 when home is not sent, because the waypoints move down by one, and
    // stays 2 when home travels as item 0.
    QCOMPARE(int(onVehicle[jumpIndex].param1), wireJumpTarget);
    QCOMPARE(int(onVehicle[jumpIndex].x), 0);   // frame MAV_FRAME_MISSION: not scaled
    if (autopilot == 3) {
        // Home travels as item 0.
        QCOMPARE(onVehicle[0].x, int32_t(std::lround((itemMessage == idItem ? double(float(homeLatitude)) : homeLatitude) * 1e7)));
    } else {
        // The first wire item is the plan's first waypoint; the home item stays the caller's.
        // MISSION_ITEM carries a float: the vehicle gets what a float holds.
        const double latitude = 47.3977419 + 0.001;
        QCOMPARE(onVehicle[0].x, int32_t(std::lround((itemMessage == idItem ? double(float(latitude)) : latitude) * 1e7)));
        QVERIFY(home);
        // The manager left this item to the caller, so the test has to free it. The check before
        // it proves the object still exists.
        delete home;
    }

    // Read back: the jump target is the plan's again.
    manager->loadFromVehicle();
    QVERIFY(fixture.runToEnd(manager));
    const QList<MissionItem*> read = manager->missionItems();
    QCOMPARE(read.count(), wireCount);
    QCOMPARE(read[jumpIndex]->command(), 177);
    // Target 2 is expected for both firmwares: the read has to add back the one that the upload
    // took off.
    QCOMPARE(int(read[jumpIndex]->param1()), 2);
    QCOMPARE(read[jumpIndex]->param2(), 3.0);
    // Item 0 is home with frame 0 on ArduPilot, but the first waypoint with frame 3 where home is
    // not sent.
    QCOMPARE(read[0]->frame(), autopilot == 3 ? 0 : 3);
    if (itemMessage == idItemInt) {
        // Integer coordinates come back exactly.
        QCOMPARE(read[1]->param5(), autopilot == 3 ? 47.3977419 + 0.001 : 47.3977419 + 0.002);
    }
    // When reading, the capability alone picks the request form. The second row shows it: its peer
    // asked with the plain request during the upload, but is read with integer requests.
    QCOMPARE(fixture.heardOf(missionIntCapability ? idRequestInt : idRequest).count(), wireCount);
}

//-----------------------------------------------------------------------------
// Values the wire would clip or turn into infinity never leave the station

void PlanTransferTest::valuesTheWireCannotCarryRefused_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("frame");
    // The seven values are param1 to param7. Indices 4, 5 and 6 are latitude, longitude and
    // altitude in the global frames.
    QTest::addColumn<QList<double>>("params");
    QTest::addColumn<QString>("refusal");   // empty: sent

    // Finite as a double but far above the largest float, about 3.4e38. Converted for the wire it
    // would become infinity, so the altitude row is refused as not finite. As a latitude it is
    // refused by the range instead.
    const double huge = 1e308;
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("latitude 91") << 16 << 3 << QList<double>{ 0, 0, 0, 0, 91, 8, 10 }
                                 << "Plan not uploaded: item 2: latitude 91 is outside -90 to 90";
    QTest::newRow("latitude 1e308") << 16 << 0 << QList<double>{ 0, 0, 0, 0, huge, 8, 10 }
                                    << "Plan not uploaded: item 2: latitude 1e+308 is outside -90 to 90";
    QTest::newRow("longitude -180.5") << 16 << 10 << QList<double>{ 0, 0, 0, 0, 47, -180.5, 10 }
                                      << "Plan not uploaded: item 2: longitude -180.5 is outside -180 to 180";
    QTest::newRow("altitude 1e308") << 16 << 3 << QList<double>{ 0, 0, 0, 0, 47, 8, huge }
                                    << "Plan not uploaded: item 2: param7 1e+308 is not a finite number";
    QTest::newRow("param1 infinite") << 16 << 3 << QList<double>{ inf, 0, 0, 0, 47, 8, 10 }
                                     << "Plan not uploaded: item 2: param1 inf is not a finite number";
    // -1e39 is an ordinary double that no float can hold. It lies just past the limit, while the
    // accepting row's 3.4e38 lies just inside it.
    QTest::newRow("param4 -1e39") << 16 << 3 << QList<double>{ 0, 0, 0, -1e39, 47, 8, 10 }
                                  << "Plan not uploaded: item 2: param4 -1e+39 is not a finite number";
    // The command field has 16 bits, so 65536 would arrive as 0. The frame field of the next row
    // has 8 bits, where 256 would do the same.
    QTest::newRow("command 65536") << 65536 << 3 << QList<double>{ 0, 0, 0, 0, 47, 8, 10 }
                                   << "Plan not uploaded: item 2: command 65536 is not a number from 0 to 65535";
    QTest::newRow("frame 256") << 16 << 256 << QList<double>{ 0, 0, 0, 0, 47, 8, 10 }
                               << "Plan not uploaded: item 2: frame 256 is not a number from 0 to 255";
    // In the mission frame param5 is not a latitude, so the limit of 90 does not apply. It still
    // travels as a 32-bit integer, whose largest value is 2147483647, less than 3000000000.
    QTest::newRow("mission frame x beyond int32") << 178 << 2 << QList<double>{ 0, 5, 0, 0, 3e9, 0, 0 }
                                                  << "Plan not uploaded: item 2: param5 3000000000 is out of range";
    // Accepted: the edges of the ranges, and NaN ("not given").
    QTest::newRow("edges and NaN sent") << 65535 << 3 << QList<double>{ qQNaN(), 3.4e38, 0, qQNaN(), -90, 180, qQNaN() }
                                        << QString();
}

// Puts the row's values into plan item 2, between valid neighbours, and checks that one bad item
// holds back the whole plan.
void PlanTransferTest::valuesTheWireCannotCarryRefused()
{
    QFETCH(int, command);
    QFETCH(int, frame);
    QFETCH(QList<double>, params);
    QFETCH(QString, refusal);

    PlanTransferFixture fixture;
    // ArduPilot is sent home as item 0, so plan numbers and wire numbers agree and item 2 of the
    // plan can be looked up as item 2 on the vehicle.
    QVERIFY(fixture.connect(3));
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    QList<MissionItem*> plan {
        new MissionItem(0, 16, 0, 0, 0, 0, 0, 47.39, 8.54, 500, true, false),
        PlanTransferFixture::waypoint(1, 0.001),
        new MissionItem(2, command, frame, params[0], params[1], params[2], params[3], params[4], params[5], params[6], true, false),
        PlanTransferFixture::waypoint(3, 0.003),
    };
    Outcome outcome(manager);
    manager->writeMissionItems(plan);
    if (refusal.isEmpty()) {
        QVERIFY(fixture.runToEnd(manager));
        QCOMPARE(outcome.completions, QStringList{"sendComplete(0)"});
        QCOMPARE(fixture.server->items(0).count(), 4);
        QCOMPARE(int(fixture.server->items(0)[2].command), command);
        // Latitude -90 times 1e7: the lower edge has to arrive unclipped.
        QCOMPARE(fixture.server->items(0)[2].x, int32_t(-900000000));
        return;
    }
    // Refused at once: nothing went out, no transaction runs.
    QVERIFY(!manager->inProgress());
    QCOMPARE(outcome.codes, QList<int>{ PlanManager::ErrBadItem });
    QCOMPARE(outcome.texts, QStringList{ refusal });
    // A refused plan still gets its completion signal, so a caller waiting for the end of the
    // upload is not left waiting.
    QCOMPARE(outcome.completions, QStringList{"sendComplete(1)"});
    // Gives anything queued the chance to go out before the record of sent frames is checked for
    // being empty.
    fixture.settle();
    QVERIFY(fixture.heard.isEmpty());

    // The rally points go through the same gate.
    RallyPointManager* rally = fixture.vehicle.vehicle->rallyPointManager();
    Outcome rallyOutcome(rally);
    // The constructor keeps no coordinate that is out of range, so the point is built valid and
    // moved off the globe afterwards.
    QGeoCoordinate offTheGlobe(47.2, 8.2, 60);
    offTheGlobe.setLatitude(91);   // the setter keeps what it is given
    rally->sendRallyPointsToVehicle({ {47.1, 8.1, 50}, offTheGlobe });
    // The number in the text counts from 0, so item 1 is the second rally point.
    QCOMPARE(rallyOutcome.texts, QStringList{ "Plan not uploaded: item 1: latitude 91 is outside -90 to 90" });
    fixture.settle();
    QVERIFY(fixture.heard.isEmpty());
}

//-----------------------------------------------------------------------------
// Reads retry per item; a wanted item resets the count

//-----------------------------------------------------------------------------
// The final acknowledgement lost on the way: the resent last item is refused
// by a vehicle that has finished receiving, and the count and the last item
// read back decide the outcome.

void PlanTransferTest::lostFinalAck_data()
{
    // The rows combine what the vehicle held before, whether it takes the new plan and how many of
    // its acknowledgements are lost. Together these decide whether the station has to ask the
    // vehicle, and what it finds.
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<QString>("vehicle");     // what the vehicle holds before the upload
    QTest::addColumn<bool>("refuseLast");     // the vehicle refuses the last item (MAV_MISSION_ERROR)
    QTest::addColumn<int>("acksLost");
    QTest::addColumn<int>("readBacks");       // MISSION_REQUEST_LIST the station sent
    QTest::addColumn<QString>("completion");

    // The upload is whole; only the vehicle's acceptance went missing.
    QTest::newRow("acceptance lost")                 << 12 << "empty"        << false << 1 << 1 << "sendComplete(0)";
    QTest::newRow("ArduPilot, acceptance lost")      << 3  << "empty"        << false << 1 << 1 << "sendComplete(0)";
    // The acceptance and the first refusal of the resend lost: the read-back waits for the second.
    QTest::newRow("acceptance and a refusal lost")   << 12 << "empty"        << false << 2 << 1 << "sendComplete(0)";
    // The vehicle refused the last item and the refusal was lost: it holds its older plan.
    QTest::newRow("older plan, fewer items")         << 12 << "three items"  << true  << 1 << 1 << "sendComplete(1)";
    // Here the count matches, so only the last item tells the plans apart: the old one lies at
    // latitude 46.009, the new one at 47.4077419.
    QTest::newRow("older plan, as many items")       << 12 << "ten elsewhere" << true << 1 << 1 << "sendComplete(1)";
    // A refusal of the item's first send is final: nothing is read back.
    QTest::newRow("refusal heard at once")           << 12 << "ten elsewhere" << true << 0 << 0 << "sendComplete(1)";
}

// Uploads ten items while the peer loses its first acknowledgements, then checks how many
// read-back requests followed and whether the verdict matches what the vehicle really holds.
void PlanTransferTest::lostFinalAck()
{
    QFETCH(int, autopilot);
    QFETCH(QString, vehicle);
    QFETCH(bool, refuseLast);
    QFETCH(int, acksLost);
    QFETCH(int, readBacks);
    QFETCH(QString, completion);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(static_cast<uint8_t>(autopilot)));
    SimulatedMissionServer* server = fixture.server;
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();

    QList<SimulatedMissionServer::Item> older;
    const int olderCount = vehicle == "three items" ? 3 : vehicle == "ten elsewhere" ? 10 : 0;
    for (int i = 0; i < olderCount; i++) {
        // The older items lie more than a degree away from the uploaded ones, so the two plans
        // cannot be confused when the last item is compared.
        older.append(PlanTransferFixture::wireItem(uint16_t(i), 16, 3, 0, 46.0 + i * 0.001, 7.0, 10));
    }
    server->setItems(0, older);
    // Makes the vehicle refuse items that arrive after it has finished receiving. This is what the
    // station hears after resending the last item, and what leads it to read back.
    server->setRefuseStrayItems(true);
    server->setDropAcks(acksLost);
    if (refuseLast) {
        // Sequence 9 is the last of the ten wire items, so the refusal comes where the acceptance
        // would.
        server->setRefuseItem(9, 1);
    }

    Outcome outcome(manager);
    PlanTransferFixture::writeItems(manager, missionOf(autopilot == 12 ? 11 : 10));
    QVERIFY(fixture.runToEnd(manager));

    QCOMPARE(outcome.completions, QStringList{completion});
    QCOMPARE(fixture.heardOf(idRequestList).count(), readBacks);
    if (readBacks > 0) {
        // The count first; only a matching count is followed by a request for the last item.
        const QList<PlanTransferFixture::Heard> requests = fixture.heardOf(idRequestInt);
        // In the other rows that read back the vehicle holds ten items, either the new plan or the
        // older one of equal length.
        const bool countMatches = vehicle != "three items";
        QCOMPARE(requests.count(), countMatches ? 1 : 0);
        if (countMatches) {
            QCOMPARE(mavlink_msg_mission_request_int_get_seq(&requests.first().message), uint16_t(9));
            // The station closes the vehicle's side of the read.
            QCOMPARE(mavlink_msg_mission_ack_get_type(&fixture.heardOf(idAck).last().message), uint8_t(0));
        }
    }
    if (completion == "sendComplete(0)") {
        QVERIFY2(outcome.codes.isEmpty(), qPrintable(outcome.texts.join('|')));
        QCOMPARE(manager->missionItems().count(), 10);
        QCOMPARE(server->items(0).count(), 10);
        // The plan's last item (a PX4-type vehicle is sent the plan without its home).
        const int lastPlanItem = autopilot == 12 ? 10 : 9;
        // Proves that the new plan was stored. Plan item 10 gives 47.4077419 degrees, or 474077419
        // on the wire; for ArduPilot the last item is number 9 at 47.4067419.
        QCOMPARE(server->items(0).last().x, int32_t(std::lround((47.3977419 + lastPlanItem * 0.001) * 1e7)));
    } else {
        // Whether the refusal was heard at once or only found out by reading back, the user sees
        // the same code and text, naming item 9.
        QCOMPARE(outcome.codes, QList<int>{5});
        QCOMPARE(outcome.texts, QStringList{QStringLiteral("Unspecified error. Item #9 Command: %1").arg(friendly(16))});
        QVERIFY(manager->missionItems().isEmpty());
        // The vehicle keeps its earlier plan when it refuses the new one, which is why the station
        // may not conclude from an answer alone that the upload arrived.
        QCOMPARE(server->items(0).count(), olderCount);
    }
    QVERIFY(!manager->inProgress());
}

// The vehicle's acceptance delayed on the way back: the station sends the
// last item again before the acceptance ends the write, and the vehicle's
// refusals of those copies come later, during the next read. They say nothing
// about the read; a refusal beyond their number, or long after the write, does.
void PlanTransferTest::lateRefusalsOfResentLastItem_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("resends");
    QTest::addColumn<QString>("afterWrite");   // "read", "read refused", "read much later"
    QTest::addColumn<int>("errorCode");        // -1: the read succeeds

    QTest::newRow("one resend")                 << 12 << 1 << "read"            << -1;
    QTest::newRow("two resends")                << 12 << 2 << "read"            << -1;
    QTest::newRow("ArduPilot, one resend")      << 3  << 1 << "read"            << -1;
    QTest::newRow("the read itself refused")    << 12 << 1 << "read refused"    << 5;
    QTest::newRow("read after the window")      << 12 << 1 << "read much later" << 5;
}

// Holds back the vehicle's answers so that the order can be set by hand: the write finishes on the
// acceptance, and the refusals of the resent item are let through during the read that follows.
void PlanTransferTest::lateRefusalsOfResentLastItem()
{
    QFETCH(int, autopilot);
    QFETCH(int, resends);
    QFETCH(QString, afterWrite);
    QFETCH(int, errorCode);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(static_cast<uint8_t>(autopilot)));
    SimulatedMissionServer* server = fixture.server;
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    server->setRefuseStrayItems(true);
    // Has to be set before the upload, so that the acceptance is the first frame held and the
    // refusals line up behind it.
    server->holdFromNextAck();

    Outcome outcome(manager);
    PlanTransferFixture::writeItems(manager, missionOf(autopilot == 12 ? 7 : 6));
    QVERIFY(fixture.settle());
    // Every item went out and the acceptance is on its way: the last item
    // goes out again, and the vehicle's refusal queues behind its acceptance.
    for (int i = 0; i < resends; i++) {
        // A deadline of 0 or more shows that the station is waiting for an answer. Moving the
        // clock exactly there and calling the check makes one timeout, and so one resend, per
        // pass.
        QVERIFY(manager->ackDeadline() >= 0);
        fixture.now = manager->ackDeadline();
        manager->checkAckTimer();
        QVERIFY(fixture.settle());
    }
    QCOMPARE(fixture.itemsHeard().count(), 6 + resends);
    // One acceptance and one refusal per resend. With two resends, 8 items went out and 3 frames
    // are held.
    QCOMPARE(server->heldFrames(), 1 + resends);
    // Lets just the acceptance through. The write completes while the refusals are still on their
    // way.
    server->releaseHeld(1);
    QVERIFY(fixture.settle());
    QCOMPARE(outcome.completions, QStringList{QStringLiteral("sendComplete(0)")});
    QVERIFY(!manager->inProgress());

    if (afterWrite == "read much later") {
        // One millisecond past the window, after which a held refusal is no longer put down to the
        // finished write and counts against the read.
        fixture.now += PlanManager::strayRefusalWindowMsecs + 1;
    }
    if (afterWrite == "read refused") {
        server->setRefuseRead(1);
    }
    // The read has to start before the held frames are released, otherwise the refusals would
    // arrive while no transaction runs and the case would not be tested.
    manager->loadFromVehicle();
    server->stopHolding();
    QVERIFY(fixture.runToEnd(manager));

    QCOMPARE(outcome.completions.last(), QStringLiteral("newMissionItemsAvailable(0)"));
    // Nothing asked twice: a refusal that counts ends the read at once.
    QCOMPARE(fixture.heardOf(idRequestList).count(), 1);
    if (errorCode < 0) {
        QVERIFY2(outcome.codes.isEmpty(), qPrintable(outcome.texts.join('|')));
        QCOMPARE(manager->missionItems().count(), 6);
    } else {
        // In the refused row one resend accounts for one refusal, so the second one belongs to the
        // read and ends it. In the late row the held refusal itself does.
        QCOMPARE(outcome.codes, QList<int>{errorCode});
        QCOMPARE(outcome.texts, QStringList{QStringLiteral("Unspecified error.")});
        QVERIFY(manager->missionItems().isEmpty());
    }
}

// The two slow items need 12 retries between them, twice what one item is allowed. A retry count
// carried over from item 1 to item 2 would therefore fail this read.
void PlanTransferTest::readRetriesPerItem()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect());
    QList<SimulatedMissionServer::Item> stored;
    for (int i = 0; i < 4; i++) {
        stored.append(PlanTransferFixture::wireItem(i, 16, 3, 0, 47.0, 8.0 + i * 0.001, 10));
    }
    fixture.server->setItems(0, stored);
    // Items 1 and 2 are answered only at their 7th request: each item gets its own 6 retries.
    fixture.server->setIgnoreItemRequest(1, 6);
    fixture.server->setIgnoreItemRequest(2, 6);
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    Outcome outcome(manager);
    manager->loadFromVehicle();
    QVERIFY(fixture.runToEnd(manager));
    QVERIFY2(outcome.codes.isEmpty(), qPrintable(outcome.texts.join('|')));
    QCOMPARE(manager->missionItems().count(), 4);
    // 1 + 7 + 7 + 1 requests.
    QCOMPARE(fixture.heardOf(idRequestInt).count(), 16);
}

//-----------------------------------------------------------------------------
// Remove all

void PlanTransferTest::removeAll_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("clears");
    QTest::addColumn<QString>("completion");
    QTest::addColumn<QString>("text");

    QTest::newRow("accepted") << false << 1 << "removeAllComplete(0)" << "";
    QTest::newRow("silent")   << true  << 7 << "removeAllComplete(1)" << "Mission remove all, maximum retries exceeded.";
}

// Runs on the rally manager, so it also shows that clearing names its plan type and leaves the
// choice of the other types out of the request.
void PlanTransferTest::removeAll()
{
    QFETCH(bool, silent);
    QFETCH(int, clears);
    QFETCH(QString, completion);
    QFETCH(QString, text);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect());
    // Something has to be stored beforehand, or an empty list afterwards would not show that the
    // clear took effect.
    fixture.server->setItems(2, { PlanTransferFixture::wireItem(0, 5100, 3, 0, 1, 2, 3) });
    fixture.server->setSilent(silent);
    RallyPointManager* manager = fixture.vehicle.vehicle->rallyPointManager();
    Outcome outcome(manager);
    // Listens through the RallyPointManager as well, next to the PlanManager signal in Outcome,
    // and expects a single emission.
    QSignalSpy derived(manager, &RallyPointManager::removeAllComplete);
    manager->removeAll();
    QVERIFY(fixture.runToEnd(manager));
    QCOMPARE(fixture.heardOf(idClearAll).count(), clears);
    // An accepted clear is sent once and has no spacings, so this loop only checks the silent row
    // with its six gaps.
    for (qint64 s : fixture.spacings(idClearAll)) {
        QCOMPARE(s, qint64(1500));
    }
    QCOMPARE(int(mavlink_msg_mission_clear_all_get_target_system(&fixture.heardOf(idClearAll).first().message)), 1);
    QCOMPARE(int(mavlink_msg_mission_clear_all_get_target_component(&fixture.heardOf(idClearAll).first().message)), 1);
    QCOMPARE(int(mavlink_msg_mission_clear_all_get_mission_type(&fixture.heardOf(idClearAll).first().message)), 2);
    QCOMPARE(outcome.completions, QStringList{completion});
    QCOMPARE(derived.count(), 1);
    QCOMPARE(outcome.texts, text.isEmpty() ? QStringList() : QStringList{text});
    // The stored point is gone if the vehicle answered and still there if it stayed silent.
    QCOMPARE(fixture.server->items(2).isEmpty(), !silent);
}

//-----------------------------------------------------------------------------
// Answers from another component or of another plan type are not taken

void PlanTransferTest::foreignMessagesIgnored_data()
{
    // -1 marks the property that a row leaves alone, so each row spoils one thing, either the
    // sender or the plan type.
    QTest::addColumn<int>("answerComponent");
    QTest::addColumn<int>("answerMissionType");
    QTest::addColumn<QString>("transaction");

    QTest::newRow("write answered by component 2")      << 2  << -1 << "write";
    QTest::newRow("read answered by component 2")       << 2  << -1 << "read";
    QTest::newRow("write answered for the fence")       << -1 << 1  << "write";
    QTest::newRow("read answered with rally items")     << -1 << 2  << "readItems";
}

// The peer answers, but with the wrong sender or plan type. The station has to treat that as no
// answer and run out of retries.
void PlanTransferTest::foreignMessagesIgnored()
{
    QFETCH(int, answerComponent);
    QFETCH(int, answerMissionType);
    QFETCH(QString, transaction);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect());
    // One real item is stored, so a read that accepted the foreign answer would have something to
    // deliver and fail the last check.
    fixture.server->setItems(0, { PlanTransferFixture::wireItem(0, 16, 3, 0, 47, 8, 10) });
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    Outcome outcome(manager);

    if (answerComponent >= 0) {
        fixture.server->setAnswerComponent(static_cast<uint8_t>(answerComponent));
    }
    if (transaction == "readItems") {
        // The count is right, but the item claims to be a rally point: never taken as a mission item.
        fixture.server->setItemMissionType(answerMissionType);
        manager->loadFromVehicle();
    } else {
        fixture.server->setAnswerMissionType(answerMissionType);
        if (transaction == "write") {
            PlanTransferFixture::writeItems(manager, missionOf(3));
        } else {
            manager->loadFromVehicle();
        }
    }
    QVERIFY(fixture.runToEnd(manager));
    // Code 7 is the one for exhausted retries in peerBehaviour too: the foreign answers were
    // neither accepted nor taken for refusals.
    QCOMPARE(outcome.codes, QList<int>{7});
    QVERIFY(manager->missionItems().isEmpty());
}

//-----------------------------------------------------------------------------
// "mission upload success" is spoken once the vehicle accepted the mission

void PlanTransferTest::uploadAnnouncedOnAcceptance()
{
    // Compared word for word with the spoken text. The two blocks use separate fixtures, so the
    // clock and the managers start afresh in the second.
    const QString announcement = QStringLiteral("mission upload success");
    {
        PlanTransferFixture fixture;
        QVERIFY(fixture.connect());
        fixture.server->setNoFinalAck(true);
        MissionManager* manager = fixture.vehicle.vehicle->missionManager();
        spokenTexts().clear();
        PlanTransferFixture::writeItems(manager, missionOf(4));
        fixture.settle();
        // Every item was requested, but the vehicle has not accepted: nothing said yet.
        QCOMPARE(fixture.itemsHeard().count(), 3);
        QVERIFY(!spokenTexts().contains(announcement));
        QVERIFY(fixture.runToEnd(manager));
        // Checked again after the end, because this upload fails and a failure must not be
        // announced as a success.
        QVERIFY(!spokenTexts().contains(announcement));
    }
    {
        PlanTransferFixture fixture;
        QVERIFY(fixture.connect());
        MissionManager* manager = fixture.vehicle.vehicle->missionManager();
        spokenTexts().clear();
        PlanTransferFixture::writeItems(manager, missionOf(4));
        QVERIFY(fixture.runToEnd(manager));
        QCOMPARE(spokenTexts().count(announcement), 1);

        // A fence accepted within the same second is not announced again.
        fixture.now += 500;
        GeoFenceManager* fence = fixture.vehicle.vehicle->geoFenceManager();
        QmlObjectListModel polygons, circles;
        VntFenceCircle circle(QGeoCoordinate(47, 8), 30, true);
        circles.append(&circle);
        fence->sendFenceToVehicle(QGeoCoordinate(), polygons, circles);
        QVERIFY(fixture.runToEnd(fence));
        QCOMPARE(spokenTexts().count(announcement), 1);
        // The circle lives on the stack, so the model has to let go of it before the block ends.
        circles.clear();

        // Later it is.
        fixture.now += 1500;
        PlanTransferFixture::writeItems(manager, missionOf(3));
        QVERIFY(fixture.runToEnd(manager));
        QCOMPARE(spokenTexts().count(announcement), 2);
    }
}

//-----------------------------------------------------------------------------
// Geofence

void PlanTransferTest::fenceUploadAndReadBack()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect());
    GeoFenceManager* manager = fixture.vehicle.vehicle->geoFenceManager();

    VntFencePolygon polygon(true);
    const QList<QGeoCoordinate> vertices {
        {47.3970, 8.5450}, {47.3980, 8.5450}, {47.3980, 8.5465}, {47.3970, 8.5465},
    };
    for (const QGeoCoordinate& vertex : vertices) {
        polygon.appendVertex(vertex);
    }
    VntFenceCircle circle(QGeoCoordinate(47.3975, 8.5458), 50, false);
    QmlObjectListModel polygons, circles;
    polygons.append(&polygon);
    circles.append(&circle);
    const QGeoCoordinate returnPoint(47.3976, 8.5451, 30);

    QSignalSpy sendComplete(manager, &GeoFenceManager::sendComplete);
    // Filled inside the signal handler, since listeners look at the manager at that moment: the
    // new polygon and circle have to be in place before sendComplete is emitted, not after.
    QList<int> heldWhenComplete;
    QObject::connect(manager, &GeoFenceManager::sendComplete, manager, [&]() {
        heldWhenComplete = { int(manager->polygons().count()), int(manager->circles().count()) };
    });
    manager->sendFenceToVehicle(returnPoint, polygons, circles);
    // Emptied before the transfer runs, so the manager has to work from what it took over during
    // the call and not from the caller's lists.
    polygons.clear();
    circles.clear();
    QVERIFY(fixture.runToEnd(manager));
    QCOMPARE(sendComplete.count(), 1);
    QCOMPARE(sendComplete.first().first().toBool(), false);
    QCOMPARE(heldWhenComplete, (QList<int>{1, 1}));

    const QList<PlanTransferFixture::Heard> counts = fixture.heardOf(idCount);
    QCOMPARE(counts.count(), 1);
    // Four vertices, one circle and the return point make six items, sent in that order.
    QCOMPARE(int(mavlink_msg_mission_count_get_count(&counts.first().message)), 6);
    QCOMPARE(int(mavlink_msg_mission_count_get_mission_type(&counts.first().message)), 1);
    const QList<SimulatedMissionServer::Item> onVehicle = fixture.server->items(1);
    QCOMPARE(onVehicle.count(), 6);
    for (int i = 0; i < 4; i++) {
        QCOMPARE(int(onVehicle[i].command), 5001);
        // Each vertex carries the number of vertices of its polygon in param1, which is how a
        // reader knows where one polygon ends and the next begins.
        QCOMPARE(onVehicle[i].param1, 4.0f);
        QCOMPARE(int(onVehicle[i].frame), 0);
    }
    // The circle was created with inclusion false, so it travels as 5004 with its radius in
    // param1. The return point after it uses frame 3 and has its altitude in z.
    QCOMPARE(int(onVehicle[4].command), 5004);
    QCOMPARE(onVehicle[4].param1, 50.0f);
    QCOMPARE(int(onVehicle[5].command), 5000);
    QCOMPARE(int(onVehicle[5].frame), 3);
    QCOMPARE(onVehicle[5].z, 30.0f);

    // Read back into fresh elements.
    QSignalSpy loadComplete(manager, &GeoFenceManager::loadComplete);
    manager->loadFromVehicle();
    QVERIFY(fixture.runToEnd(manager));
    QCOMPARE(loadComplete.count(), 1);
    QCOMPARE(manager->polygons().count(), 1);
    QCOMPARE(manager->polygons().first()->inclusion(), true);
    QCOMPARE(manager->polygons().first()->count(), 4);
    for (int i = 0; i < 4; i++) {
        QCOMPARE(manager->polygons().first()->vertexCoordinate(i).latitude(), vertices[i].latitude());
        QCOMPARE(manager->polygons().first()->vertexCoordinate(i).longitude(), vertices[i].longitude());
    }
    QCOMPARE(manager->circles().count(), 1);
    QCOMPARE(manager->circles().first()->inclusion(), false);
    QCOMPARE(manager->circles().first()->radius()->rawValue().toDouble(), 50.0);
    QCOMPARE(manager->breachReturnPoint(), returnPoint);

    // A failed upload forgets what the vehicle held.
    fixture.server->setRefuseItem(0, 1);
    circles.append(&circle);
    // The invalid coordinate stands for having no return point, so the circle is item 0, the one
    // the peer now refuses.
    manager->sendFenceToVehicle(QGeoCoordinate(), polygons, circles);
    circles.clear();
    QVERIFY(fixture.runToEnd(manager));
    QCOMPARE(sendComplete.count(), 2);
    QCOMPARE(sendComplete.last().first().toBool(), true);
    QVERIFY(manager->polygons().isEmpty());
    QVERIFY(manager->circles().isEmpty());
    // The return point is forgotten with the polygons and circles, although it came from an
    // earlier, successful transfer.
    QVERIFY(!manager->breachReturnPoint().isValid());
}

void PlanTransferTest::fenceLoad_data()
{
    // Each inner list is one stored item. Positions do not matter to the outcome, so the test
    // derives them from the index.
    QTest::addColumn<QList<QList<double>>>("items");   // command, param1 (lat and lon follow the index)
    QTest::addColumn<QStringList>("elements");         // "polygon+4", "polygon-3", "circle+50", "return"
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    using Items = QList<QList<double>>;
    QTest::newRow("exclusion triangle")
        << Items{{5002, 3}, {5002, 3}, {5002, 3}} << QStringList{"polygon-3"} << -1 << "";
    // The circle arrives between the polygons but is expected after them, because the test lists
    // polygons, circles and the return point in that fixed order.
    QTest::newRow("two polygons, circles and a return point")
        << Items{{5001, 3}, {5001, 3}, {5001, 3}, {5003, 20}, {5002, 4}, {5002, 4}, {5002, 4}, {5002, 4}, {5004, 9}, {5000, 0}}
        << QStringList{"polygon+3", "polygon-4", "circle+20", "circle-9", "return"} << -1 << "";
    // The second polygon announces four vertices and has two when a circle arrives. The load stops
    // there: the finished triangle stays, while the half polygon and both circles are left out.
    QTest::newRow("circle inside a polygon")
        << Items{{5002, 3}, {5002, 3}, {5002, 3}, {5001, 4}, {5001, 4}, {5003, 30}, {5004, 5}}
        << QStringList{"polygon-3"} << 3 << "GeoFence load: Incomplete polygon loaded";
    QTest::newRow("vertex count changes")
        << Items{{5001, 3}, {5001, 4}} << QStringList() << 5
        << "GeoFence load: Vertex count change mid-polygon - actual:expected";
    QTest::newRow("polygon type changes")
        << Items{{5001, 3}, {5002, 3}} << QStringList() << 5
        << "GeoFence load: Polygon type changed before last load complete - actual:expected";
    // Loading stops at the unsupported command. The circle before it is kept and the one after it
    // is not.
    QTest::newRow("rally point in a fence")
        << Items{{5003, 10}, {5100, 0}, {5004, 10}} << QStringList{"circle+10"} << 4 << "GeoFence load: Unsupported command 5100";
    // Two of four announced vertices arrive before the items end. The polygon is dropped without
    // an error, unlike the case where another element interrupts it.
    QTest::newRow("unfinished polygon at the end")
        << Items{{5004, 12}, {5001, 4}, {5001, 4}} << QStringList{"circle-12"} << -1 << "";
}

// Stores the row's items on the vehicle, loads them and turns the result into short strings, so
// that one list comparison covers kind, inclusion, size and order.
void PlanTransferTest::fenceLoad()
{
    QFETCH(QList<QList<double>>, items);
    QFETCH(QStringList, elements);
    QFETCH(int, code);
    QFETCH(QString, text);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect());
    QList<SimulatedMissionServer::Item> stored;
    for (int i = 0; i < items.count(); i++) {
        const int command = int(items[i][0]);
        // Only the return point uses frame 3. The offset by index keeps the vertices of a polygon
        // from falling on one point.
        stored.append(PlanTransferFixture::wireItem(uint16_t(i), uint16_t(command), command == 5000 ? 3 : 0,
                                                    float(items[i][1]), 47.0 + i * 0.0001, 8.0 + i * 0.0001, 0));
    }
    fixture.server->setItems(1, stored);

    GeoFenceManager* manager = fixture.vehicle.vehicle->geoFenceManager();
    QList<int> codes;
    QStringList texts;
    QObject::connect(manager, &GeoFenceManager::error, manager, [&](int c, const QString& t) { codes.append(c); texts.append(t); });
    QSignalSpy loadComplete(manager, &GeoFenceManager::loadComplete);
    manager->loadFromVehicle();
    QVERIFY(fixture.runToEnd(manager));
    // The load reports its end exactly once, also in the rows where the fence was rejected
    // part-way.
    QCOMPARE(loadComplete.count(), 1);

    QStringList loaded;
    for (const VntFencePolygon* polygon : manager->polygons()) {
        // The number is the vertex count for a polygon and the radius for a circle.
        loaded.append(QStringLiteral("polygon%1%2").arg(polygon->inclusion() ? '+' : '-').arg(polygon->count()));
    }
    for (const VntFenceCircle* circle : manager->circles()) {
        loaded.append(QStringLiteral("circle%1%2").arg(circle->inclusion() ? '+' : '-').arg(circle->radius()->rawValue().toDouble()));
    }
    if (manager->breachReturnPoint().isValid()) {
        loaded.append(QStringLiteral("return"));
    }
    QCOMPARE(loaded, elements);
    QCOMPARE(codes, code < 0 ? QList<int>() : QList<int>{code});
    QCOMPARE(texts, text.isEmpty() ? QStringList() : QStringList{text});
}

//-----------------------------------------------------------------------------
// Rally points

void PlanTransferTest::rallyUploadAndLoad()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect());
    RallyPointManager* manager = fixture.vehicle.vehicle->rallyPointManager();
    const QList<QGeoCoordinate> points { {47.1, 8.1, 50}, {47.2, 8.2, 60} };

    QSignalSpy sendComplete(manager, &RallyPointManager::sendComplete);
    manager->sendRallyPointsToVehicle(points);
    QVERIFY(fixture.runToEnd(manager));
    QCOMPARE(sendComplete.count(), 1);
    QCOMPARE(manager->points(), points);
    const QList<SimulatedMissionServer::Item> onVehicle = fixture.server->items(2);
    QCOMPARE(onVehicle.count(), 2);
    QCOMPARE(int(onVehicle[1].command), 5100);
    QCOMPARE(int(onVehicle[1].frame), 3);
    QCOMPARE(mavlink_msg_mission_count_get_mission_type(&fixture.heardOf(idCount).first().message), uint8_t(2));

    // A foreign command stops the load quietly; the points before it stay.
    QList<SimulatedMissionServer::Item> stored {
        PlanTransferFixture::wireItem(0, 5100, 3, 0, 47.3, 8.3, 70),
        PlanTransferFixture::wireItem(1, 16, 3, 0, 47.4, 8.4, 70),
        PlanTransferFixture::wireItem(2, 5100, 3, 0, 47.5, 8.5, 70),
    };
    fixture.server->setItems(2, stored);
    QSignalSpy loadComplete(manager, &RallyPointManager::loadComplete);
    QSignalSpy errors(manager, &RallyPointManager::error);
    manager->loadFromVehicle();
    QVERIFY(fixture.runToEnd(manager));
    QCOMPARE(loadComplete.count(), 1);
    QCOMPARE(errors.count(), 0);
    // Only the first stored point is left. The third is a valid rally point but comes after the
    // foreign command, so it is not loaded.
    QCOMPARE(manager->points(), (QList<QGeoCoordinate>{ {47.3, 8.3, 70} }));

    // An empty upload sends count 0 and, accepted, empties the points.
    fixture.heard.clear();
    manager->sendRallyPointsToVehicle({});
    QVERIFY(fixture.runToEnd(manager));
    QCOMPARE(mavlink_msg_mission_count_get_count(&fixture.heardOf(idCount).first().message), uint16_t(0));
    QCOMPARE(sendComplete.last().first().toBool(), false);
    QVERIFY(manager->points().isEmpty());
}

void PlanTransferTest::supportedByCapabilities_data()
{
    QTest::addColumn<quint64>("capabilities");
    QTest::addColumn<bool>("fence");
    QTest::addColumn<bool>("rally");

    QTest::newRow("both")       << quint64(PlanTransferFixture::allMissionCapabilities) << true << true;
    // The MAVLink 2 bit stays set in each row, because the test expects protocol version 200
    // whichever plan types are supported.
    QTest::newRow("fence only") << quint64(PlanTransferFixture::capabilityMissionFence | PlanTransferFixture::capabilityMavlink2) << true << false;
    QTest::newRow("rally only") << quint64(PlanTransferFixture::capabilityMissionRally | PlanTransferFixture::capabilityMavlink2) << false << true;
}

// The fence and rally managers have to follow their own capability bit, independently of each
// other, as soon as the vehicle is connected.
void PlanTransferTest::supportedByCapabilities()
{
    QFETCH(quint64, capabilities);
    QFETCH(bool, fence);
    QFETCH(bool, rally);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12, capabilities));
    QCOMPARE(fixture.vehicle.vehicle->maxProtoVersion(), 200u);
    QCOMPARE(fixture.vehicle.vehicle->geoFenceManager()->supported(), fence);
    QCOMPARE(fixture.vehicle.vehicle->rallyPointManager()->supported(), rally);
}

// The recorder is installed before the application is started, so that speech from the start on
// goes into the list that spokenTexts returns.
int main(int argc, char** argv)
{
    // The station's spoken output records instead of speaking.
    VntRecordingSpeech::install();
    PlanTransferTest test;
    return VntTestApp::exec(&test, argc, argv);
}

#include "PlanTransferTest.moc"
