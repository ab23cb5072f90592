#include "../Vehicle/VehicleTestFixture.h"

#include "AutoPilotPlugin.h"
#include "ParameterManager.h"
#include "PX4AutoPilotPlugin.h"
#include "SimulatedParameterServer.h"
#include "Vehicle.h"
#include "VehicleComponent.h"
#include "VntTestApp.h"

#include "VntMavlink.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

// One run of a simulated PX4-type vehicle (autopilot 12) through connection:
// the initial-connect sequence loads its parameters, the setup pages appear,
// the vehicle reports itself set up, and flight-mode and takeoff requests go
// out as the vehicle expects them.
class PX4VehicleRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        StationFixture::keepDownloadsOnLoopback();
        VntTestApp::captureConsole();
        // Application messages are shown (and logged) by the main window.
        VntTestApp::startUserInterface();
        QVERIFY(VntTestApp::mainWindow());
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    void connectSetUpAndFly()
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        std::unique_ptr<SimulatedVehicle> sim = StationFixture::simulatedVehicle(link, 71);
        QVERIFY(sim);
        sim->setAutopilot(MAV_AUTOPILOT_PX4);
        sim->answerConnectRequests();
        // The version answer comes late, so the vehicle is seen before its parameters.
        QByteArray protocolVersion(22, '\0');
        const uint16_t versions[3] = { 200, 100, 200 };
        std::memcpy(protocolVersion.data(), versions, sizeof versions);
        sim->setCommandMessage(MAV_CMD_REQUEST_PROTOCOL_VERSION, MAVLINK_MSG_ID_PROTOCOL_VERSION, protocolVersion, 400);

        auto* server = new SimulatedParameterServer(sim.get());
        server->setInt(QStringLiteral("AC_UAVType"), MAV_PARAM_TYPE_INT32, 10);
        server->setInt(QStringLiteral("COM_RC_IN_MODE"), MAV_PARAM_TYPE_INT32, 0);
        server->setInt(QStringLiteral("SYS_HITL"), MAV_PARAM_TYPE_INT32, 0);
        server->setFloat(QStringLiteral("MIS_TAKEOFF_ALT"), 2.5f);
        for (int i = 0; i < 40; i++) {
            server->setFloat(QStringLiteral("MC_GAIN_%1").arg(i), 0.1f * i);
        }
        sim->startHeartbeats(200);

        QPointer<Vehicle> vehicle = station.hear(sim.get());
        QVERIFY(vehicle);
        // The receiver reports channel 1 before the pages are judged.
        mavlink_rc_channels_scaled_t rc{};
        rc.chan1_scaled = 0;
        rc.chan2_scaled = 32767;
        QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_RC_CHANNELS_SCALED, payloadOf(rc))));
        ParameterManager* parameters = vehicle->parameterManager();
        auto* setup = qobject_cast<PX4AutoPilotPlugin*>(vehicle->autopilot());
        QVERIFY(setup);
        QSignalSpy setupComplete(setup, &AutoPilotPlugin::setupCompleteChanged);
        QSignalSpy connected(vehicle.data(), &Vehicle::initialConnectComplete);

        // No parameters yet: no pages.
        QVERIFY(!parameters->parametersReady());
        QTest::ignoreMessage(QtWarningMsg, "Call to vehicleCompenents prior to parametersReady");
        QVERIFY(setup->vehicleComponents().isEmpty());

        QTRY_VERIFY(connected.count() == 1);
        QVERIFY(parameters->parametersReady());
        QCOMPARE(parameters->componentParameterNames(-1).count(), 44);
        QVERIFY(vehicle->rcScaledChannel1Valid());

        // The pages, in order; the sensors are not judged until the vehicle reports them.
        const QVariantList pages = setup->vehicleComponents();
        QStringList names;
        for (const QVariant& page : pages) {
            names.append(page.value<VehicleComponent*>()->name());
        }
        QCOMPARE(names, (QStringList{ QStringLiteral("Airframe"), QStringLiteral("Sensors"), QStringLiteral("Radio"),
                                      QStringLiteral("Tuning") }));
        QVERIFY(!setup->setupComplete());

        // Accelerometer, gyroscope and compass present and available.
        mavlink_sys_status_t status{};
        status.IMU_Cflags = 0x111;
        status.IMU_Aflags = 0x111;
        QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_SYS_STATUS, payloadOf(status))));
        QTRY_VERIFY(setup->setupComplete());
        QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_SYS_STATUS, payloadOf(status))));
        QTest::qWait(300);
        QCOMPARE(setupComplete.count(), 1);
        QCOMPARE(setupComplete.first().first().toBool(), true);

        // A mode change: three SET_MODE with the PX4 custom mode of "Position".
        sim->clearReceived();
        vehicle->setFlightMode(QStringLiteral("Position"));
        QTRY_COMPARE(sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).count(), 3);
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE)) {
            mavlink_set_mode_t setMode;
            mavlink_msg_set_mode_decode(&message, &setMode);
            QCOMPARE(int(setMode.target_system), 71);
            QCOMPARE(setMode.custom_mode, 0x00030000u);
        }

        // Takeoff with no known position: the operator is told, nothing is sent.
        sim->clearReceived();
        vehicle->guidedModeTakeoff(5);
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Unable to takeoff, vehicle position not known.")));
        QTest::qWait(200);
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            QVERIFY(command.command != MAV_CMD_NAV_TAKEOFF_LOCAL && command.command != MAV_CMD_NAV_TAKEOFF);
        }
    }
};

VNT_TEST_APP_MAIN(PX4VehicleRunTest)
#include "PX4VehicleRunTest.moc"
