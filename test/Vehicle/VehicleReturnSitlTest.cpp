#include "VehicleTestFixture.h"

#include "SitlStation.h"

#include "GeoFenceController.h"
#include "GeoFenceManager.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPointController.h"
#include "TCPLink.h"
#include "VehicleReturnHandler.h"
#include "VehicleStaleWatch.h"
#include "VntTestApp.h"

#include "mavlink_msg_attitude.h"
#include "../common/VntPeerSkip.h"

#include <QJsonDocument>
#include <QtTest>

// ArduPilot's copter simulator lost and found again: killed by its process
// id and started again in its folder (a reboot), over a TCP link added by
// hand and over UDP, the
// station stays up and the vehicle comes back by itself with live telemetry;
// and the plan stored on the simulator shows on the fly view after connect.
class VehicleReturnSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void tcpDropAndReturn();
    void udpRestart();
    void copterSwappedForPlane();
    void storedPlanShownOnTheFlyView();

private:
    // ATTITUDE messages of system 1 heard since the last reset.
    int _attitudes = 0;
    // Waits until the vehicle streams its attitude (at least count messages).
    bool _attitudeFlows(int count, int timeoutMsecs);
};

namespace {

constexpr int bootTimeoutMsecs = 180000;

// A TCP link to the simulator, added by hand (not auto-connect) unless
// autoConnect; either connects again by itself once the simulator is back.
// Null when the simulator never answered.
SharedLinkInterfacePtr connectTcp(LinkManager* linkManager, quint16 port, bool autoConnect = false)
{
    auto* config = new TCPConfiguration(QStringLiteral("sitl"));
    config->setHost(QStringLiteral("127.0.0.1"));
    config->setPort(port);
    config->setAutoConnect(autoConnect);
    config->setDynamic(true);
    const SharedLinkConfigurationPtr shared = linkManager->_registerConfiguration(config);
    QElapsedTimer trying;
    trying.start();
    while (trying.elapsed() < 30000) {
        if (linkManager->createConnectedLink(shared) && shared->link()) {
            return linkManager->sharedLinkInterfacePointerForLink(shared->link(), true);
        }
        QTest::qWait(500);
    }
    return nullptr;
}

} // namespace

void VehicleReturnSitlTest::initTestCase()
{
    if (!SitlPeer::available()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot copter simulator not found at %1 (set VNT_SITL_DIR): losing and regaining it not tested")
                         .arg(SitlPeer::binary())));
    }
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                    "APMParameterMetaDataLog.debug=false"));
    StationFixture::keepDownloadsOnLoopback();
    connect(vntApp()->toolbox()->mavlinkProtocol(), &MAVLinkProtocol::messageReceived, this,
            [this](LinkInterface*, const mavlink_message_t& message) {
        if (message.sysid == 1 && message.msgid == MAVLINK_MSG_ID_ATTITUDE) {
            _attitudes++;
        }
    });
}

void VehicleReturnSitlTest::cleanup()
{
    vntApp()->toolbox()->linkManager()->disconnectAll();
    (void)QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, 10000);
}

bool VehicleReturnSitlTest::_attitudeFlows(int count, int timeoutMsecs)
{
    return QTest::qWaitFor([this, count]() { return _attitudes >= count; }, timeoutMsecs);
}

void VehicleReturnSitlTest::tcpDropAndReturn()
{
    SitlPeer sitl;
    QVERIFY2(sitl.start(), qPrintable(sitl.error()));
    StationFixture station;
    const SharedLinkInterfacePtr link = connectTcp(station.linkManager, sitl.port());
    QVERIFY2(link, "no TCP connection to the simulator");
    auto tcpLink = std::dynamic_pointer_cast<TCPLink>(link);
    QPointer<Vehicle> vehicle = station.waitForVehicle(1, 60000);
    QVERIFY2(vehicle, "the simulator's vehicle was never heard");
    _attitudes = 0;
    QVERIFY2(_attitudeFlows(20, bootTimeoutMsecs), "no attitude stream after connect");

    // Power lost: the station stays, the vehicle is lost (not removed), the
    // link added by hand retries.
    sitl.kill();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle && vehicle->vehicleLinkManager()->communicationLost(), 30000);
    QTRY_VERIFY(tcpLink->isRetrying());
    QCOMPARE(station.manager->getVehicleById(1), vehicle.data());
    QCOMPARE(station.manager->vehicles()->count(), 1);
    // Still lost a while later: no retry gives the vehicle up.
    QTest::qWait(10000);
    QVERIFY(vehicle);
    QVERIFY(vehicle->vehicleLinkManager()->communicationLost());
    QVERIFY(station.linkManager->sharedLinkInterfacePointerForLink(tcpLink.get(), true));

    // Rebooted: the link connects again by itself and the same vehicle comes
    // back with its telemetry (asked for again: a rebooted vehicle streams nothing).
    QVERIFY2(sitl.restart(), qPrintable(sitl.error()));
    QTRY_VERIFY_WITH_TIMEOUT(tcpLink->isConnected(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->vehicleLinkManager()->communicationLost(), 60000);
    _attitudes = 0;
    QVERIFY2(_attitudeFlows(20, bootTimeoutMsecs), "no attitude stream after the reboot");
    QCOMPARE(station.manager->getVehicleById(1), vehicle.data());
    QVERIFY(!vehicle->getFact(QStringLiteral("stale.attitude"))->rawValue().toBool());
}

void VehicleReturnSitlTest::udpRestart()
{
    StationFixture station;
    const SharedLinkInterfacePtr link = station.connectUdpLink(QStringLiteral("sitl udp"));
    QVERIFY(link);
    SitlPeer sitl;
    sitl.setUdpClient(StationFixture::boundPort(link));
    QVERIFY2(sitl.start(), qPrintable(sitl.error()));
    QPointer<Vehicle> vehicle = station.waitForVehicle(1, 60000);
    QVERIFY2(vehicle, "the simulator's vehicle was never heard");
    _attitudes = 0;
    QVERIFY2(_attitudeFlows(20, bootTimeoutMsecs), "no attitude stream after connect");

    // Killed and started again at once, as a quick reboot.
    auto* handler = vehicle->findChild<VehicleReturnHandler*>();
    QVERIFY(handler);
    QSignalSpy returned(handler, &VehicleReturnHandler::vehicleReturned);
    QVERIFY2(sitl.restart(), qPrintable(sitl.error()));
    QTRY_VERIFY_WITH_TIMEOUT(returned.count() >= 1, bootTimeoutMsecs);
    _attitudes = 0;
    QVERIFY2(_attitudeFlows(20, bootTimeoutMsecs), "no attitude stream after the reboot");
    QCOMPARE(station.manager->getVehicleById(1), vehicle.data());
    QTRY_VERIFY(!vehicle->vehicleLinkManager()->communicationLost());
}

// The copter simulator killed and a plane simulator started on the same
// instance (same port, same system id) behind a TCP link added by hand: the
// link connects again, the copter's vehicle ends and the plane connects as a
// vehicle of its own, with a plane's modes.
void VehicleReturnSitlTest::copterSwappedForPlane()
{
    SitlPeer sitl;
    QVERIFY2(sitl.start(), qPrintable(sitl.error()));
    StationFixture station;
    const SharedLinkInterfacePtr link = connectTcp(station.linkManager, sitl.port());
    QVERIFY2(link, "no TCP connection to the simulator");
    auto tcpLink = std::dynamic_pointer_cast<TCPLink>(link);
    QPointer<Vehicle> copter = station.waitForVehicle(1, 60000);
    QVERIFY2(copter, "the copter was never heard");
    QVERIFY(copter->multiRotor());
    QTRY_VERIFY_WITH_TIMEOUT(copter->flightModes().contains(QStringLiteral("Position Hold")), 60000);

    QVERIFY2(sitl.swap(QStringLiteral("arduplane"), QStringLiteral("plane"), QStringLiteral("plane.parm")), qPrintable(sitl.error()));
    QTRY_VERIFY_WITH_TIMEOUT(copter.isNull(), bootTimeoutMsecs);
    QPointer<Vehicle> plane = station.waitForVehicle(1, 60000);
    QVERIFY2(plane, "the plane was never heard");
    QCOMPARE(plane->vehicleType(), 1);
    QVERIFY(plane->fixedWing());
    QVERIFY(!plane->multiRotor());
    QTRY_VERIFY_WITH_TIMEOUT(plane->flightModes().contains(QStringLiteral("Cruise")), 60000);
    QVERIFY(!plane->flightModes().contains(QStringLiteral("Position Hold")));
    QCOMPARE(station.manager->vehicles()->count(), 1);
    // The same link throughout, connected, and the new vehicle's parameters
    // loaded from scratch.
    QVERIFY(tcpLink->isConnected());
    QCOMPARE(plane->vehicleLinkManager()->primaryLink().lock(), link);
    QTRY_VERIFY_WITH_TIMEOUT(plane->parameterManager()->parametersReady(), bootTimeoutMsecs);
    QVERIFY(plane->parameterManager()->parameterExists(-1, QStringLiteral("TRIM_ARSPD_CM"))
            || plane->parameterManager()->parameterExists(-1, QStringLiteral("AIRSPEED_CRUISE")));
}

void VehicleReturnSitlTest::storedPlanShownOnTheFlyView()
{
    SitlPeer sitl;
    QVERIFY2(sitl.start(), qPrintable(sitl.error()));
    StationFixture station;
    QVERIFY(connectTcp(station.linkManager, sitl.port()));
    QPointer<Vehicle> vehicle = station.waitForVehicle(1, 60000);
    QVERIFY(vehicle);
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->capabilitiesKnown() && vehicle->maxProtoVersion() >= 200; }, 60000));
    // Its storage answers once it has booted; the first plan read marks that.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), bootTimeoutMsecs);

    // A mission, a fence and rally points stored on the vehicle beforehand.
    {
        PlanMasterController plan;
        plan.setFlyView(false);
        plan.start();
        QTRY_COMPARE(plan.managerVehicle(), vehicle.data());
        MissionController* mission = plan.missionController();
        for (int i = 0; i < 4; i++) {
            mission->insertSimpleMissionItem(QGeoCoordinate(-35.3620 + i * 0.0005, 149.1650, 20), mission->visualItems()->count());
        }
        const QJsonObject sections = QJsonDocument::fromJson(R"({
            "geoFence": { "version": 2, "circles": [], "breachReturn": [-35.3630, 149.1650, 25],
                "polygons": [ { "version": 1, "inclusion": true,
                    "polygon": [[-35.3580, 149.1600], [-35.3580, 149.1700], [-35.3680, 149.1700], [-35.3680, 149.1600]] } ] },
            "rallyPoints": { "version": 2, "points": [[-35.3610, 149.1630, 30], [-35.3650, 149.1670, 45]] }
        })").object();
        QString error;
        QVERIFY(plan.geoFenceController()->load(sections[QStringLiteral("geoFence")].toObject(), error));
        QVERIFY(plan.rallyPointController()->load(sections[QStringLiteral("rallyPoints")].toObject(), error));
        QVERIFY(VntSitlStation::transfer(vehicle->missionManager(), [&]() { plan.missionController()->sendToVehicle(); }, 120000));
        QVERIFY(VntSitlStation::transfer(vehicle->geoFenceManager(), [&]() { plan.geoFenceController()->sendToVehicle(); }, 120000));
        QVERIFY(VntSitlStation::transfer(vehicle->rallyPointManager(), [&]() { plan.rallyPointController()->sendToVehicle(); }, 120000));
    }

    // The fly view's plan, made before the vehicle connects again.
    PlanMasterController flyPlan;
    flyPlan.setFlyView(true);
    flyPlan.start();
    station.linkManager->disconnectAll();
    QTRY_VERIFY(vehicle.isNull());
    QVERIFY(flyPlan.offline());

    QVERIFY(connectTcp(station.linkManager, sitl.port()));
    vehicle = station.waitForVehicle(1, 60000);
    QVERIFY(vehicle);
    // Without a click: the vehicle's plan on the fly view.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), bootTimeoutMsecs);
    QTRY_COMPARE(flyPlan.managerVehicle(), vehicle.data());
    QTRY_COMPARE(flyPlan.missionController()->visualItems()->count(), 5);   // the settings item and four waypoints
    QTRY_COMPARE(flyPlan.geoFenceController()->polygons()->count(), 1);
    QTRY_COMPARE(flyPlan.rallyPointController()->points()->count(), 2);
}

VNT_TEST_APP_MAIN(VehicleReturnSitlTest)
#include "VehicleReturnSitlTest.moc"
