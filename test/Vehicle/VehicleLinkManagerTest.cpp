#include "VehicleTestFixture.h"

#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include "mavlink_msg_command_long.h"

#include <QSignalSpy>
#include <QTimer>

#include <cstring>
#include <QtTest>

// The links of one vehicle against the real station and a simulated vehicle:
// silence, return and the statuses the user interface shows.
class VehicleLinkManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void _silenceThenReturn();
    void _radioStatusIsNoSignOfLife();
    void _disabledCheckNeverLosesCommunication();
    void _highLatencyControlFollowsPrimary();
    void _usbLinkPreferredAndLossSpokenPerLink();
    void _usbCablePreferredAmongLiveLinks();
    void _repeatedPrearmTextSpokenOnce();
};

void VehicleLinkManagerTest::_silenceThenReturn()
{
    StationFixture station;
    const SharedLinkInterfacePtr link = station.connectUdpLink(QStringLiteral("telemetry"));
    QVERIFY(link);
    auto sim = StationFixture::simulatedVehicle(link, 7);
    QVERIFY(sim);
    Vehicle* vehicle = station.hear(sim.get());
    QVERIFY(vehicle);
    VehicleLinkManager* links = vehicle->vehicleLinkManager();

    QCOMPARE(links->linkNames(), QStringList{QStringLiteral("telemetry")});
    QCOMPARE(links->linkStatuses(), QStringList{QString()});
    QCOMPARE(links->primaryLinkName(), QStringLiteral("telemetry"));
    QVERIFY(!links->communicationLost());

    QSignalSpy lostSpy(links, &VehicleLinkManager::communicationLostChanged);
    QSignalSpy statusSpy(links, &VehicleLinkManager::linkStatusesChanged);

    // More than 3.5 s of silence, noticed by the next one-second check.
    QTRY_VERIFY(links->communicationLost());
    QCOMPARE(lostSpy.count(), 1);
    QCOMPARE(lostSpy.at(0).at(0).toBool(), true);
    QCOMPARE(links->linkStatuses(), QStringList{QStringLiteral("Comm Lost")});
    QVERIFY(statusSpy.count() >= 1);

    // Further checks do not announce the loss again.
    QTest::qWait(1200);
    QCOMPARE(lostSpy.count(), 1);

    // The vehicle stays while silent, and any message brings it back.
    QCOMPARE(station.manager->getVehicleById(7), vehicle);
    QVERIFY(sim->sendHeartbeat());
    QTRY_VERIFY(!links->communicationLost());
    QCOMPARE(lostSpy.count(), 2);
    QCOMPARE(lostSpy.at(1).at(0).toBool(), false);
    QCOMPARE(links->linkStatuses(), QStringList{QString()});
    QCOMPARE(links->primaryLinkName(), QStringLiteral("telemetry"));
}

void VehicleLinkManagerTest::_radioStatusIsNoSignOfLife()
{
    StationFixture station;
    const SharedLinkInterfacePtr link = station.connectUdpLink();
    QVERIFY(link);
    auto sim = StationFixture::simulatedVehicle(link, 8);
    QVERIFY(sim);
    Vehicle* vehicle = station.hear(sim.get());
    QVERIFY(vehicle);

    // A radio's status under the vehicle's own id keeps nothing alive.
    QTimer radio;
    QObject::connect(&radio, &QTimer::timeout, [&sim]() {
        sim->send(sim->frame(109, QByteArray(9, '\0')));   // RADIO_STATUS
    });
    radio.start(300);
    QTRY_VERIFY(vehicle->vehicleLinkManager()->communicationLost());
}

void VehicleLinkManagerTest::_disabledCheckNeverLosesCommunication()
{
    StationFixture station;
    const SharedLinkInterfacePtr link = station.connectUdpLink();
    QVERIFY(link);
    auto sim = StationFixture::simulatedVehicle(link, 9);
    QVERIFY(sim);
    Vehicle* vehicle = station.hear(sim.get());
    QVERIFY(vehicle);
    VehicleLinkManager* links = vehicle->vehicleLinkManager();

    QSignalSpy enabledSpy(links, &VehicleLinkManager::communicationLostEnabledChanged);
    links->setCommunicationLostEnabled(false);
    links->setCommunicationLostEnabled(false);
    QCOMPARE(enabledSpy.count(), 1);

    QTest::qWait(4700);
    QVERIFY(!links->communicationLost());
    QCOMPARE(links->linkStatuses(), QStringList{QString()});
}


// A high-latency primary link is asked to send its summaries (2600 with
// param1 1); when a normal link of the vehicle arrives it becomes primary and
// the high-latency link is told to stop (param1 0).
void VehicleLinkManagerTest::_highLatencyControlFollowsPrimary()
{
    StationFixture station;
    const SharedLinkInterfacePtr satellite = station.connectUdpLink(QStringLiteral("satellite"));
    const SharedLinkInterfacePtr telemetry = station.connectUdpLink(QStringLiteral("telemetry"));
    QVERIFY(satellite && telemetry);
    satellite->configuration()->setHighLatency(true);
    auto satelliteSim = StationFixture::simulatedVehicle(satellite, 9);
    auto telemetrySim = StationFixture::simulatedVehicle(telemetry, 9);
    QVERIFY(satelliteSim && telemetrySim);
    satelliteSim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
    telemetrySim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);

    auto highLatencyCommands = [](SimulatedVehicle* sim) {
        QList<float> param1;
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            // MAV_CMD_CONTROL_HIGH_LATENCY; a resend after a late
            // acknowledgement (a loaded machine) repeats the same value.
            if (command.command == 2600 && (param1.isEmpty() || param1.last() != command.param1)) {
                param1.append(command.param1);
            }
        }
        return param1;
    };

    Vehicle* vehicle = station.hear(satelliteSim.get());
    QVERIFY(vehicle);
    VehicleLinkManager* links = vehicle->vehicleLinkManager();
    QCOMPARE(links->primaryLinkName(), QStringLiteral("satellite"));
    QTRY_COMPARE(highLatencyCommands(satelliteSim.get()), QList<float>{ 1.0f });

    QVERIFY(telemetrySim->sendHeartbeat());
    QTRY_COMPARE(links->primaryLinkName(), QStringLiteral("telemetry"));
    QTRY_COMPARE(highLatencyCommands(satelliteSim.get()), (QList<float>{ 1.0f, 0.0f }));
    QVERIFY(highLatencyCommands(telemetrySim.get()).isEmpty());
}

// A vehicle on a direct USB cable and a telemetry radio: the cable stays
// primary while it is alive, the radio takes over only when the cable falls
// silent, and each link's loss and return is spoken naming its role.
void VehicleLinkManagerTest::_usbLinkPreferredAndLossSpokenPerLink()
{
    PseudoTerminal pty;
    QVERIFY(pty.open());
    StationFixture station;
    const SharedLinkInterfacePtr telemetry = station.connectUdpLink(QStringLiteral("telemetry"));
    QVERIFY(telemetry);
    auto* usbConfig = new SerialConfiguration(QStringLiteral("usb"));
    usbConfig->setPortName(pty.slaveName());
    usbConfig->setBaud(115200);
    usbConfig->setUsbDirect(true);
    const SharedLinkConfigurationPtr usbShared = station.linkManager->_registerConfiguration(usbConfig);
    QVERIFY(station.linkManager->createConnectedLink(usbShared));
    QTRY_VERIFY(usbShared->link() && usbShared->link()->isConnected());

    SimulatedVehicle usbSim(12, 1);
    usbSim.attach(&pty);
    auto radioSim = StationFixture::simulatedVehicle(telemetry, 12);
    QVERIFY(radioSim);

    // Heard on the cable first, then on the radio: the cable stays primary.
    Vehicle* vehicle = station.hear(&usbSim);
    QVERIFY(vehicle);
    VehicleLinkManager* links = vehicle->vehicleLinkManager();
    QCOMPARE(links->primaryLinkName(), QStringLiteral("usb"));
    QVERIFY(radioSim->sendHeartbeat());
    QTRY_COMPARE(links->linkNames().count(), 2);
    QCOMPARE(links->primaryLinkName(), QStringLiteral("usb"));

    // The radio keeps talking, the cable goes silent.
    VntRecordingSpeech::texts().clear();
    radioSim->startHeartbeats(500);
    QTRY_COMPARE(links->primaryLinkName(), QStringLiteral("telemetry"));
    QVERIFY(!links->communicationLost());
    const QStringList lost = VntRecordingSpeech::texts();
    QVERIFY2(lost.contains(QStringLiteral("communication lost on primary link.")), qPrintable(lost.join(QLatin1Char('|'))));
    QVERIFY2(lost.contains(QStringLiteral("switching communication to secondary link.")), qPrintable(lost.join(QLatin1Char('|'))));
    QCOMPARE(links->linkStatuses(), (QStringList{ QStringLiteral("Comm Lost"), QString() }));

    // The cable returns as the secondary link; the live radio keeps the role.
    VntRecordingSpeech::texts().clear();
    QVERIFY(usbSim.sendHeartbeat());
    QTRY_VERIFY(VntRecordingSpeech::texts().contains(QStringLiteral("communication regained on secondary link")));
    QCOMPARE(links->primaryLinkName(), QStringLiteral("telemetry"));

    // The radio falls silent while the cable talks: its loss names the
    // primary link and the cable, preferred, takes over.
    radioSim->stopHeartbeats();
    VntRecordingSpeech::texts().clear();
    QTimer cable;
    QObject::connect(&cable, &QTimer::timeout, &usbSim, [&usbSim]() { usbSim.sendHeartbeat(); });
    cable.start(500);
    QTRY_COMPARE(links->primaryLinkName(), QStringLiteral("usb"));
    QVERIFY(VntRecordingSpeech::texts().contains(QStringLiteral("communication lost on primary link.")));
    cable.stop();
}

// When the primary link goes quiet and two live links remain, the cable
// straight to the flight controller takes over even though the other radio
// was heard before it.
void VehicleLinkManagerTest::_usbCablePreferredAmongLiveLinks()
{
    PseudoTerminal pty;
    QVERIFY(pty.open());
    StationFixture station;
    const SharedLinkInterfacePtr radioA = station.connectUdpLink(QStringLiteral("radio A"));
    const SharedLinkInterfacePtr radioB = station.connectUdpLink(QStringLiteral("radio B"));
    QVERIFY(radioA && radioB);
    auto* usbConfig = new SerialConfiguration(QStringLiteral("usb"));
    usbConfig->setPortName(pty.slaveName());
    usbConfig->setBaud(115200);
    usbConfig->setUsbDirect(true);
    const SharedLinkConfigurationPtr usbShared = station.linkManager->_registerConfiguration(usbConfig);
    QVERIFY(station.linkManager->createConnectedLink(usbShared));
    QTRY_VERIFY(usbShared->link() && usbShared->link()->isConnected());

    auto simA = StationFixture::simulatedVehicle(radioA, 14);
    auto simB = StationFixture::simulatedVehicle(radioB, 14);
    QVERIFY(simA && simB);
    SimulatedVehicle usbSim(14, 1);
    usbSim.attach(&pty);

    // Heard on radio A, then radio B, then the cable: A is primary.
    Vehicle* vehicle = station.hear(simA.get());
    QVERIFY(vehicle);
    VehicleLinkManager* links = vehicle->vehicleLinkManager();
    QVERIFY(simB->sendHeartbeat());
    QTRY_COMPARE(links->linkNames().count(), 2);
    QVERIFY(usbSim.sendHeartbeat());
    QTRY_COMPARE(links->linkNames().count(), 3);
    QCOMPARE(links->linkNames(), (QStringList{ QStringLiteral("radio A"), QStringLiteral("radio B"), QStringLiteral("usb") }));
    QCOMPARE(links->primaryLinkName(), QStringLiteral("radio A"));

    // Radio A goes quiet; radio B and the cable keep talking.
    simB->startHeartbeats(500);
    QTimer cable;
    QObject::connect(&cable, &QTimer::timeout, &usbSim, [&usbSim]() { usbSim.sendHeartbeat(); });
    cable.start(500);
    QTRY_VERIFY(links->primaryLinkName() != QStringLiteral("radio A"));
    QCOMPARE(links->primaryLinkName(), QStringLiteral("usb"));
    cable.stop();
    simB->stopHeartbeats();
}

// A PreArm text repeated within its repeat window is listed each time but
// spoken once.
void VehicleLinkManagerTest::_repeatedPrearmTextSpokenOnce()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = station.connectSimulatedVehicle(15, sim);
    QVERIFY(vehicle);
    QSignalSpy texts(vehicle, &Vehicle::textMessageReceived);
    const QString prearm = QStringLiteral("PreArm: Compass not calibrated");
    auto statusText = [&sim](const QString& text) {
        QByteArray payload(51, '\0');
        payload[0] = char(4);   // MAV_SEVERITY_WARNING: read aloud
        const QByteArray utf8 = text.toUtf8();
        std::memcpy(payload.data() + 1, utf8.constData(), size_t(qMin(utf8.size(), 50)));
        return sim->send(sim->frame(253, payload));
    };

    auto spoken = []() {
        int count = 0;
        for (const QString& text : VntRecordingSpeech::texts()) {
            count += text.contains(QLatin1String("compass not calibrated"), Qt::CaseInsensitive) ? 1 : 0;
        }
        return count;
    };
    VntRecordingSpeech::texts().clear();
    QVERIFY(statusText(prearm));
    QTRY_COMPARE(texts.count(), 1);
    QTRY_COMPARE(spoken(), 1);
    QVERIFY(statusText(prearm));
    QTRY_COMPARE(texts.count(), 2);
    QVERIFY(statusText(prearm));
    QTRY_COMPARE(texts.count(), 3);
    QTest::qWait(300);
    QCOMPARE(spoken(), 1);
}

int main(int argc, char** argv)
{
    // The station's spoken output records instead of speaking.
    VntRecordingSpeech::install();
    VehicleLinkManagerTest test;
    return VntTestApp::exec(&test, argc, argv);
}
#include "VehicleLinkManagerTest.moc"
