#include "VehicleTestFixture.h"

#include "InitialConnectStateMachine.h"
#include "LinkConfiguration.h"
#include "MissionManager.h"
#include "ParameterManager.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "StateMachine.h"
#include "VntTestApp.h"

#include "mavlink_enums.h"
#include "mavlink_msg_command_long.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

namespace {

constexpr uint32_t commandLongId     = 76;
constexpr uint32_t paramRequestList  = 21;
constexpr int      cmdProtocol       = 519;
constexpr int      cmdCapabilities   = 520;

// A machine of three steps that records what ran.
class CountingMachine : public StateMachine
{
public:
    int stateCount() const override { return 3; }
    const StateFn* states() const override
    {
        static const StateFn table[3] = { &step, &step, &step };
        return table;
    }
    void statesCompleted() override { completed++; }

    static void step(StateMachine* machine) { static_cast<CountingMachine*>(machine)->ran.append(machine->stateIndex()); }

    QList<int> ran;
    int        completed = 0;
};

// Positions of the station's connect messages in what the vehicle heard.
struct Order {
    int protocolRequest   = -1;
    int capabilityRequest = -1;
    int parameterList     = -1;
};

Order orderOf(const QList<mavlink_message_t>& messages)
{
    Order order;
    for (int i = 0; i < messages.count(); i++) {
        const mavlink_message_t& message = messages.at(i);
        if (message.msgid == commandLongId) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command == cmdProtocol && order.protocolRequest < 0) {
                order.protocolRequest = i;
            } else if (command.command == cmdCapabilities && order.capabilityRequest < 0) {
                order.capabilityRequest = i;
            }
        } else if (message.msgid == paramRequestList && order.parameterList < 0) {
            order.parameterList = i;
        }
    }
    return order;
}

int commandCount(const SimulatedVehicle& sim, int commandId)
{
    int count = 0;
    for (const mavlink_message_t& message : sim.receivedMessages(commandLongId)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        count += command.command == commandId;
    }
    return count;
}

// AUTOPILOT_VERSION payload with capabilities and uid2Length leading uid2 bytes set.
QByteArray autopilotVersionPayload(uint64_t capabilities, int uid2Length)
{
    QByteArray payload(78, '\0');
    std::memcpy(payload.data(), &capabilities, 8);
    const uint32_t flightVersion = (2u << 24) | (1u << 16) | (0u << 8) | 192u;   // 2.1.0 rc
    std::memcpy(payload.data() + 16, &flightVersion, 4);
    for (int i = 0; i < uid2Length; i++) {
        payload[60 + i] = static_cast<char>(0x11 + i);
    }
    return payload;
}

QByteArray protocolVersionPayload(uint16_t maxVersion)
{
    QByteArray payload(22, '\0');
    const uint16_t versions[3] = { maxVersion, 100, maxVersion };
    std::memcpy(payload.data(), versions, sizeof versions);
    return payload;
}

} // namespace

// The initial-connect sequence of a vehicle against a simulated vehicle that
// answers, ignores or refuses the protocol-version and capability requests.
class InitialConnectTest : public QObject
{
    Q_OBJECT

private:
    struct Connected {
        StationFixture                    station;
        SharedLinkInterfacePtr            link;
        std::unique_ptr<SimulatedVehicle> sim;
        SimulatedParameterServer*         server = nullptr;
        QPointer<Vehicle>                 vehicle;
    };

    // A simulated vehicle of systemId serving a few parameters; configure runs
    // before its first heartbeat.
    static bool _connect(Connected& c, uint8_t systemId, const std::function<void(SimulatedVehicle&)>& configure = nullptr)
    {
        c.link = c.station.connectUdpLink();
        c.sim  = c.link ? StationFixture::simulatedVehicle(c.link, systemId) : nullptr;
        if (!c.sim) {
            return false;
        }
        c.server = new SimulatedParameterServer(c.sim.get());
        for (int i = 0; i < 10; ++i) {
            c.server->setInt(QStringLiteral("P_%1").arg(i), MAV_PARAM_TYPE_INT32, i);
        }
        if (configure) {
            configure(*c.sim);
        }
        c.sim->startHeartbeats(200);
        c.vehicle = c.station.hear(c.sim.get());
        return c.vehicle;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        StationFixture::keepDownloadsOnLoopback();
    }

    void stateMachineRunsStepsInOrder()
    {
        CountingMachine machine;
        machine.advance();                      // never started: nothing
        QVERIFY(machine.ran.isEmpty());
        QCOMPARE(machine.stateIndex(), -1);

        machine.start();
        machine.advance();
        machine.advance();
        QCOMPARE(machine.ran, (QList<int>{ 0, 1, 2 }));
        QVERIFY(machine.active());
        machine.advance();                      // past the last step
        QVERIFY(!machine.active());
        QCOMPARE(machine.completed, 1);
        machine.advance();                      // finished: nothing
        QCOMPARE(machine.stateIndex(), 3);
        QCOMPARE(machine.completed, 1);
    }

    // Version, capabilities, parameters, then initialConnectComplete once.
    void wellBehavedVehicle()
    {
        Connected c;
        QVERIFY(_connect(c, 31, [](SimulatedVehicle& sim) { sim.answerConnectRequests(); }));
        QSignalSpy complete(c.vehicle.data(), &Vehicle::initialConnectComplete);
        ParameterManager* parameters = c.vehicle->parameterManager();

        QTRY_VERIFY(complete.count() == 1);
        QVERIFY(parameters->parametersReady());

        const Order order = orderOf(c.sim->receivedMessages());
        QVERIFY(order.protocolRequest >= 0);
        QVERIFY(order.capabilityRequest > order.protocolRequest);
        QVERIFY(order.parameterList > order.capabilityRequest);
        QCOMPARE(commandCount(*c.sim, cmdCapabilities), 1);   // uid2 came: no re-request

        const VehicleVersionInfo& info = c.vehicle->versionInfo();
        QVERIFY(info.protocolVersionRequestComplete);
        QCOMPARE(info.reportedMaxProtoVersion, 200u);
        QCOMPARE(c.vehicle->maxProtoVersion(), 200u);
        QVERIFY(c.vehicle->capabilitiesKnown());
        QCOMPARE(c.vehicle->capabilityBits(), uint64_t(0xE20C));
        QCOMPARE(c.vehicle->firmwareMajorVersion(), 1);
        QCOMPARE(c.vehicle->firmwareMinorVersion(), 13);
        QCOMPARE(c.vehicle->firmwarePatchVersion(), 2);
        QCOMPARE(c.vehicle->firmwareVersionType(), 255);
        QCOMPARE(c.vehicle->firmwareCustomMajorVersion(), 3);
        QCOMPARE(c.vehicle->firmwareCustomMinorVersion(), 2);
        QCOMPARE(c.vehicle->firmwareCustomPatchVersion(), 1);
        QCOMPARE(c.vehicle->gitHash(), QStringLiteral("0807060504030201"));
        QCOMPARE(c.vehicle->vehicleUID(), quint64(0x0102030405060708ULL));
        QCOMPARE(c.vehicle->vehicleUIDStr(), QStringLiteral("08:07:06:05:04:03:02:01"));
        QCOMPARE(c.vehicle->vehicleUID2Str(), QStringLiteral("A3A2A1A0\r\nA7A6A5A4\r\nABAAA9A8"));
        QVERIFY(info.uid2Received);
        QCOMPARE(info.uid2.size(), 16);
        QCOMPARE(uint8_t(info.uid2.at(0)), uint8_t(0xA0));

        // The sequence waits at its last step; nothing emits the signal again.
        QTest::qWait(300);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(c.vehicle->initialConnectStateMachine()->stateIndex(), 3);
    }

    // A vehicle that ignores both requests still loads its parameters, with
    // the fallback capabilities, and stays on MAVLink 2.
    void silentVehicle()
    {
        Connected c;
        QVERIFY(_connect(c, 32));
        QSignalSpy complete(c.vehicle.data(), &Vehicle::initialConnectComplete);
        QElapsedTimer clock;
        clock.start();

        QTRY_VERIFY(complete.count() == 1);
        QVERIFY(c.vehicle->parameterManager()->parametersReady());
        // Two answer time-outs of a second each, well before the commands' own give-up (9 s).
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));

        const Order order = orderOf(c.sim->receivedMessages());
        QVERIFY(order.protocolRequest >= 0);
        QVERIFY(order.capabilityRequest > order.protocolRequest);
        QVERIFY(order.parameterList > order.capabilityRequest);
        QCOMPARE(c.vehicle->capabilityBits(), InitialConnectStateMachine::fallbackCapabilityBits);
        QCOMPARE(c.vehicle->maxProtoVersion(), 200u);
        QCOMPARE(c.station.protocol->getCurrentVersion(), 200u);
    }

    // Acknowledging 519 does not move on: the step waits for PROTOCOL_VERSION
    // (or the time-out), so the version is settled before the capabilities are asked.
    void protocolVersionStepWaitsForTheMessage_data()
    {
        QTest::addColumn<int>("messageDelayMs");   // -1: never sent
        QTest::addColumn<int>("minimumGapMs");     // between 519 and 520 as the vehicle hears them
        QTest::newRow("message after the ack") << 400 << 350;
        QTest::newRow("ack without message")   << -1  << 900;
    }

    void protocolVersionStepWaitsForTheMessage()
    {
        QFETCH(int, messageDelayMs);
        QFETCH(int, minimumGapMs);
        Connected c;
        QElapsedTimer clock;
        qint64 protocolAt = -1;
        qint64 capabilityAt = -1;
        QVERIFY(_connect(c, 33, [&](SimulatedVehicle& sim) {
            sim.setCommandAnswer(cmdProtocol, SimulatedVehicle::CommandAnswer::Accept);
            if (messageDelayMs >= 0) {
                sim.setCommandMessage(cmdProtocol, 300, protocolVersionPayload(200), messageDelayMs);
            }
            clock.start();
            QObject::connect(&sim, &SimulatedVehicle::messageReceived, &sim, [&](const mavlink_message_t& message) {
                if (message.msgid != commandLongId) {
                    return;
                }
                mavlink_command_long_t command;
                mavlink_msg_command_long_decode(&message, &command);
                if (command.command == cmdProtocol && protocolAt < 0) {
                    protocolAt = clock.elapsed();
                } else if (command.command == cmdCapabilities && capabilityAt < 0) {
                    capabilityAt = clock.elapsed();
                }
            });
        }));

        QTRY_VERIFY(capabilityAt >= 0);
        QVERIFY(protocolAt >= 0);
        QVERIFY2(capabilityAt - protocolAt >= minimumGapMs, qPrintable(QStringLiteral("%1 ms").arg(capabilityAt - protocolAt)));
        const VehicleVersionInfo& info = c.vehicle->versionInfo();
        QVERIFY(info.protocolVersionRequestComplete);
        QCOMPARE(info.reportedMaxProtoVersion, 200u);
    }

    // Answers that come after their step has moved on (a PROTOCOL_VERSION or
    // acknowledgements long after the time-outs) skip no step: here the
    // sequence waits in the parameter download. The late version itself is
    // still taken, once.
    void lateAnswersSkipNoStep()
    {
        Connected c;
        QVERIFY(_connect(c, 40, [](SimulatedVehicle& sim) { Q_UNUSED(sim) }));
        c.server->setIgnoreListRequests(true);
        QSignalSpy complete(c.vehicle.data(), &Vehicle::initialConnectComplete);
        InitialConnectStateMachine* sequence = c.vehicle->initialConnectStateMachine();
        QTRY_COMPARE(sequence->stateIndex(), 2);
        QVERIFY(c.vehicle->versionInfo().protocolVersionRequestComplete);
        QCOMPARE(c.vehicle->versionInfo().reportedMaxProtoVersion, 200u);

        const uint8_t station = 255;
        c.sim->send(c.sim->frame(300, protocolVersionPayload(100)));
        QTRY_COMPARE(c.vehicle->versionInfo().reportedMaxProtoVersion, 100u);
        c.sim->sendCommandAck(cmdProtocol, 0, station, 190);
        c.sim->sendCommandAck(cmdCapabilities, 0, station, 190);
        c.sim->send(c.sim->frame(300, protocolVersionPayload(200)));
        QTest::qWait(1500);
        QCOMPARE(sequence->stateIndex(), 2);
        QCOMPARE(complete.count(), 0);
        QCOMPARE(c.vehicle->versionInfo().reportedMaxProtoVersion, 100u);
    }

    // The version the station settles on for vehicles that answer in part or
    // not at all, by the framing they were heard in.
    void protocolVersionFallbacks_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("protocolAnswer");     // SimulatedVehicle::CommandAnswer
        QTest::addColumn<int>("capabilityAnswer");
        QTest::addColumn<bool>("mavlink2Capable");   // capability bit in an answered 520
        QTest::addColumn<uint>("expected");
        const int silent = int(SimulatedVehicle::CommandAnswer::Silent);
        const int refuse = int(SimulatedVehicle::CommandAnswer::Refuse);
        const int accept = int(SimulatedVehicle::CommandAnswer::Accept);
        QTest::newRow("MAVLink 2, silent")                    << 2 << silent << silent << false << 200u;
        QTest::newRow("MAVLink 2, both refused")              << 2 << refuse << refuse << false << 200u;
        QTest::newRow("MAVLink 2, no MAVLINK2 bit")           << 2 << refuse << accept << false << 200u;
        QTest::newRow("MAVLink 1 alone, silent")              << 1 << silent << silent << false << 100u;
        QTest::newRow("MAVLink 1 alone, both refused")        << 1 << refuse << refuse << false << 100u;
        QTest::newRow("MAVLink 1 alone, MAVLINK2 capability") << 1 << refuse << accept << true  << 200u;
    }

    void protocolVersionFallbacks()
    {
        QFETCH(int, framing);
        QFETCH(int, protocolAnswer);
        QFETCH(int, capabilityAnswer);
        QFETCH(bool, mavlink2Capable);
        QFETCH(uint, expected);

        Connected c;
        QVERIFY(_connect(c, 34, [&](SimulatedVehicle& sim) {
            sim.setMavlinkVersion(framing);
            sim.setCommandAnswer(cmdProtocol, SimulatedVehicle::CommandAnswer(protocolAnswer));
            sim.setCommandAnswer(cmdCapabilities, SimulatedVehicle::CommandAnswer(capabilityAnswer));
            if (capabilityAnswer == int(SimulatedVehicle::CommandAnswer::Accept)) {
                sim.setCommandMessage(cmdCapabilities, 148, autopilotVersionPayload(mavlink2Capable ? 0x2000 : 0x4, 16));
            }
        }));
        Vehicle* vehicle = c.vehicle.data();
        QTRY_VERIFY(vehicle->versionInfo().protocolVersionRequestComplete && vehicle->capabilitiesKnown());
        QTRY_COMPARE_WITH_TIMEOUT(vehicle->maxProtoVersion(), expected, 2000);
        if (framing == 2) {
            // The station never falls back to MAVLink 1 for a vehicle heard in MAVLink 2.
            QCOMPARE(c.station.protocol->getCurrentVersion(), 200u);
        }
    }

    // The registry keeps the station at the highest version any vehicle speaks:
    // a MAVLink 1 vehicle joining a MAVLink 2 one does not pull the links down.
    // A legacy vehicle asks the registry for MAVLink 1; the station keeps
    // MAVLink 2 for the other vehicle. Checked on what the vehicle asks for
    // and on the station's version: the vehicle's own maximum is set back to
    // the station's version by every message it receives.
    void registryKeepsHighestVersion()
    {
        Connected modern;
        QVERIFY(_connect(modern, 37));
        QTRY_COMPARE(modern.station.protocol->getCurrentVersion(), 200u);

        QList<uint> legacyRequests;
        const QMetaObject::Connection added = connect(modern.station.manager, &MultiVehicleManager::vehicleAdded, this,
                                                      [this, &legacyRequests](Vehicle* vehicle) {
            if (vehicle->id() == 38) {
                connect(vehicle, &Vehicle::requestProtocolVersion, this,
                        [&legacyRequests](unsigned version) { legacyRequests.append(version); });
            }
        });
        Connected legacy;
        QVERIFY(_connect(legacy, 38, [](SimulatedVehicle& sim) {
            sim.setMavlinkVersion(1);
            sim.setCommandAnswer(cmdProtocol, SimulatedVehicle::CommandAnswer::Refuse);
            sim.setCommandAnswer(cmdCapabilities, SimulatedVehicle::CommandAnswer::Refuse);
        }));
        disconnect(added);
        QTRY_COMPARE(legacyRequests, QList<uint>{ 100u });
        QTest::qWait(100);
        QCOMPARE(modern.station.protocol->getCurrentVersion(), 200u);
    }

    // AUTOPILOT_VERSION 1.5 s after an accepted request: the sequence moves on
    // with the fallback capabilities after 1 s, and the late answer is then
    // applied in full (capabilities, firmware version, git hash).
    void lateAutopilotVersionApplied()
    {
        Connected c;
        QByteArray payload = autopilotVersionPayload(0xE20C, 18);
        std::memcpy(payload.data() + 36, "abcdef01", 8);   // flight_custom_version: the git hash
        QVERIFY(_connect(c, 39, [&payload](SimulatedVehicle& sim) {
            sim.setCommandAnswer(cmdProtocol, SimulatedVehicle::CommandAnswer::Refuse);
            sim.setCommandAnswer(cmdCapabilities, SimulatedVehicle::CommandAnswer::Accept);
            sim.setCommandMessage(cmdCapabilities, 148, payload, 1500);
        }));
        InitialConnectStateMachine* sequence = c.vehicle->initialConnectStateMachine();
        QTRY_VERIFY(c.vehicle->capabilitiesKnown());
        QCOMPARE(c.vehicle->capabilityBits(), InitialConnectStateMachine::fallbackCapabilityBits);
        QVERIFY(sequence->stateIndex() >= 2);
        QCOMPARE(c.vehicle->firmwareMajorVersion(), -1);

        QTRY_COMPARE(c.vehicle->capabilityBits(), uint64_t(0xE20C));
        QCOMPARE(c.vehicle->firmwareMajorVersion(), 2);
        QCOMPARE(c.vehicle->firmwareMinorVersion(), 1);
        QCOMPARE(c.vehicle->firmwareVersionType(), 192);
        QVERIFY(!c.vehicle->gitHash().isEmpty());
        QVERIFY(c.vehicle->versionInfo().uid2Received);
    }

    // uid2 counts as present whenever the payload runs past its 60 base bytes
    // (MAVLink 2 trims trailing zeros); otherwise it is asked for five more times.
    void autopilotVersionReRequests_data()
    {
        QTest::addColumn<int>("uid2Length");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("uid2Received");
        QTest::newRow("full uid2")        << 18 << 1 << true;
        QTest::newRow("trimmed uid2")     << 1  << 1 << true;
        QTest::newRow("no uid2")          << 0  << 6 << false;
    }

    void autopilotVersionReRequests()
    {
        QFETCH(int, uid2Length);
        QFETCH(int, requests);
        QFETCH(bool, uid2Received);
        Connected c;
        QVERIFY(_connect(c, 35, [&](SimulatedVehicle& sim) {
            sim.answerConnectRequests();
            sim.setCommandMessage(cmdCapabilities, 148, autopilotVersionPayload(0xE20C, uid2Length));
        }));
        QTRY_VERIFY(c.vehicle->capabilitiesKnown());
        QTRY_COMPARE(commandCount(*c.sim, cmdCapabilities), requests);
        QTest::qWait(800);   // no further request follows
        QCOMPARE(commandCount(*c.sim, cmdCapabilities), requests);
        QCOMPARE(c.vehicle->versionInfo().uid2Received, uid2Received);
        QCOMPARE(c.vehicle->firmwareVersionType(), 192);
        QVERIFY(c.vehicle->parameterManager()->parametersReady());
    }

    // A mission read that ends while the parameters still load (started by
    // the operator or a tool before the vehicle was through its connect
    // sequence) leaves the sequence waiting for the parameters: the vehicle
    // is announced connected once, after they are in.
    void earlyMissionReadWaitsForParameters()
    {
        Connected c;
        SimulatedMissionServer* missions = nullptr;
        QVERIFY(_connect(c, 37, [&](SimulatedVehicle& sim) {
            sim.answerConnectRequests();
            missions = new SimulatedMissionServer(&sim);
            SimulatedMissionServer::Item home;
            home.command = 16;
            SimulatedMissionServer::Item waypoint;
            waypoint.seq     = 1;
            waypoint.command = 16;
            waypoint.frame   = 3;
            waypoint.x       = -353632621;
            waypoint.y       = 1491652374;
            waypoint.z       = 20;
            missions->setItems(MAV_MISSION_TYPE_MISSION, { home, waypoint });
        }));
        c.server->setIgnoreListRequests(true);
        QSignalSpy complete(c.vehicle.data(), &Vehicle::initialConnectComplete);
        InitialConnectStateMachine* machine = c.vehicle->initialConnectStateMachine();
        QTRY_COMPARE(machine->stateIndex(), 2);

        QSignalSpy missionRead(c.vehicle->missionManager(), &MissionManager::newMissionItemsAvailable);
        c.vehicle->missionManager()->loadFromVehicle();
        QTRY_VERIFY(missionRead.count() >= 1);
        QCOMPARE(c.vehicle->missionManager()->missionItems().count(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(complete.count(), 0);
        QCOMPARE(machine->stateIndex(), 2);
        QVERIFY(!c.vehicle->parameterManager()->parametersReady());

        // The parameters come: the sequence goes on, and announces once.
        c.server->setIgnoreListRequests(false);
        c.vehicle->parameterManager()->refreshAllParameters(0);
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 20000);
        QVERIFY(c.vehicle->parameterManager()->parametersReady());
        // The vehicle's own first plan read then ends the sequence.
        QTRY_VERIFY_WITH_TIMEOUT(!machine->active(), 20000);
        QCOMPARE(complete.count(), 1);
    }

    // A high-latency link gets no version or capability request.
    void highLatencyLinkSkipsRequests()
    {
        Connected c;
        c.link = c.station.connectUdpLink();
        QVERIFY(c.link);
        c.link->configuration()->setHighLatency(true);
        c.sim = StationFixture::simulatedVehicle(c.link, 36);
        QVERIFY(c.sim);
        c.server = new SimulatedParameterServer(c.sim.get());
        c.server->setInt(QStringLiteral("P_0"), MAV_PARAM_TYPE_INT32, 0);
        c.sim->answerConnectRequests();
        c.vehicle = c.station.hear(c.sim.get());
        QVERIFY(c.vehicle);
        QTRY_COMPARE(c.vehicle->initialConnectStateMachine()->stateIndex(), 3);
        QTest::qWait(200);
        QCOMPARE(commandCount(*c.sim, cmdProtocol), 0);
        QCOMPARE(commandCount(*c.sim, cmdCapabilities), 0);
        QVERIFY(!c.sim->receivedMessages(paramRequestList).isEmpty());
    }
};

VNT_TEST_APP_MAIN(InitialConnectTest)
#include "InitialConnectTest.moc"
