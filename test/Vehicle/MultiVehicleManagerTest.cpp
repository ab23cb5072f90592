#include "VehicleTestFixture.h"

#include "AppSettings.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "VntTestApp.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

// The vehicle registry on the real station: heartbeats from simulated vehicles
// over loopback UDP make vehicles, lost links remove them.
class MultiVehicleManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        // The registry's warnings are dialogs of the main window.
        VntTestApp::startUserInterface();
        QVERIFY(VntTestApp::mainWindow());
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    void offlineEditingVehicleAlwaysPresent()
    {
        StationFixture f;
        Vehicle* offline = f.manager->offlineEditingVehicle();
        QVERIFY(offline);
        QVERIFY(offline->isOfflineEditingVehicle());
        QCOMPARE(offline->id(), 0);
        QVERIFY(!offline->vehicleLinkManager());
        QVERIFY(!f.manager->vehicles()->contains(offline));
        QVERIFY(!f.manager->activeVehicle());
    }

    void heartbeatMakesOneVehicle()
    {
        StationFixture f;
        QSignalSpy added(f.manager, &MultiVehicleManager::vehicleAdded);
        QSignalSpy activeChanged(f.manager, &MultiVehicleManager::activeVehicleChanged);

        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 7);
        QVERIFY(sim);
        sim->setAutopilot(3);       // ArduPilot
        sim->setVehicleType(2);
        sim->startHeartbeats(20);

        QTRY_COMPARE(added.count(), 1);
        QTest::qWait(200);          // many more heartbeats of the same system
        QCOMPARE(added.count(), 1);
        QCOMPARE(f.manager->vehicles()->count(), 1);

        auto* vehicle = added.first().first().value<Vehicle*>();
        QCOMPARE(vehicle, f.manager->getVehicleById(7));
        QCOMPARE(vehicle->id(), 7);
        QCOMPARE(vehicle->defaultComponentId(), 1);
        QCOMPARE(vehicle->firmwareType(), 3);
        QCOMPARE(vehicle->vehicleType(), 2);
        QCOMPARE(vehicle->parent(), f.manager);
        QCOMPARE(f.manager->vehicles()->value<Vehicle*>(0), vehicle);

        // The vehicle uses the link and makes it its primary link.
        QCOMPARE(vehicle->vehicleLinkManager()->primaryLink().lock(), link);
        QCOMPARE(link->vehicleReferenceCount(), 1);

        // The first vehicle becomes active in the second phase of the switch.
        QTRY_COMPARE(f.manager->activeVehicle(), vehicle);
        QCOMPARE(activeChanged.count(), 1);
        QVERIFY(f.manager->activeVehicleAvailable());

        // The last vehicle's firmware type is remembered for planning.
        QCOMPARE(vntApp()->toolbox()->settingsManager()->appSettings()->defaultFirmwareType()->rawValue().toInt(), 3);
    }

    void secondSystemIdMakesSecondVehicle()
    {
        StationFixture f;
        QSignalSpy added(f.manager, &MultiVehicleManager::vehicleAdded);

        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto first = StationFixture::simulatedVehicle(link, 7);
        auto second = StationFixture::simulatedVehicle(link, 8);
        QVERIFY(first && second);
        first->startHeartbeats(20);
        Vehicle* vehicle7 = f.waitForVehicle(7);
        QVERIFY(vehicle7);
        QTRY_COMPARE(f.manager->activeVehicle(), vehicle7);

        second->startHeartbeats(20);
        Vehicle* vehicle8 = f.waitForVehicle(8);
        QVERIFY(vehicle8);
        QCOMPARE(added.count(), 2);
        QCOMPARE(f.manager->vehicles()->count(), 2);
        QCOMPARE(f.manager->vehicles()->value<Vehicle*>(1), vehicle8);
        QCOMPARE(link->vehicleReferenceCount(), 2);

        // The active vehicle stays; the operator is told of the new one.
        QTest::qWait(MultiVehicleManager::activeVehicleSwitchMsecs + 200);
        QCOMPARE(f.manager->activeVehicle(), vehicle7);
        QCOMPARE(VntTestApp::mainWindow()->property("indicatorMessage").toString(), QStringLiteral("Connected to Vehicle 8"));
    }

    void heartbeatAcceptance_data()
    {
        QTest::addColumn<int>("systemId");
        QTest::addColumn<int>("componentId");
        QTest::addColumn<int>("vehicleType");
        QTest::addColumn<bool>("created");

        QTest::newRow("autopilot")            << 9  << 1  << 2  << true;
        QTest::newRow("camera component")     << 9  << 2  << 2  << false;
        QTest::newRow("system id 0")          << 0  << 1  << 2  << false;
        QTest::newRow("ground station")       << 9  << 1  << 6  << false;
        QTest::newRow("onboard controller")   << 9  << 1  << 18 << false;
        QTest::newRow("gimbal")               << 9  << 1  << 26 << false;
        QTest::newRow("ADS-B receiver")       << 9  << 1  << 27 << false;
        QTest::newRow("PX4Flow sensor")       << 81 << 50 << 0  << true;
        QTest::newRow("other system comp 50") << 82 << 50 << 0  << false;
    }

    void heartbeatAcceptance()
    {
        QFETCH(int, systemId);
        QFETCH(int, componentId);
        QFETCH(int, vehicleType);
        QFETCH(bool, created);

        StationFixture f;
        QSignalSpy added(f.manager, &MultiVehicleManager::vehicleAdded);
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, static_cast<uint8_t>(systemId), static_cast<uint8_t>(componentId));
        QVERIFY(sim);
        sim->setVehicleType(static_cast<uint8_t>(vehicleType));
        sim->startHeartbeats(20);

        if (created) {
            QTRY_COMPARE(added.count(), 1);
            QCOMPARE(added.first().first().value<Vehicle*>()->id(), systemId);
        } else {
            // Heartbeats reach the protocol, yet no vehicle appears.
            QSignalSpy heartbeats(f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
            QTRY_VERIFY(heartbeats.count() >= 5);
            QCOMPARE(added.count(), 0);
            QCOMPARE(f.manager->vehicles()->count(), 0);
        }
    }

    void ownSystemIdShowsWarning()
    {
        StationFixture f;
        const int ownId = f.protocol->getSystemId();
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, static_cast<uint8_t>(ownId));
        QVERIFY(sim);
        sim->startHeartbeats(20);

        // The vehicle is still made, with a warning to the operator.
        QVERIFY(f.waitForVehicle(ownId));
        const QString warning = QStringLiteral("Warning: A vehicle is using the same system id as Aerodesk: %1").arg(ownId);
        QVERIFY(VntTestApp::waitForConsoleLine(warning));
        QTest::qWait(100);
        QCOMPARE(VntTestApp::consoleLines(warning).count(), 1);
    }

    void lostLinkRemovesVehicle()
    {
        StationFixture f;
        QSignalSpy removed(f.manager, &MultiVehicleManager::vehicleRemoved);
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 7);
        QVERIFY(sim);
        sim->startHeartbeats(20);
        QPointer<Vehicle> vehicle = f.waitForVehicle(7);
        QVERIFY(vehicle);
        QTRY_COMPARE(f.manager->activeVehicle(), vehicle.data());

        link->disconnect();

        // Out of the list at once, destroyed after the second phase.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().first().value<Vehicle*>(), vehicle.data());
        QCOMPARE(f.manager->vehicles()->count(), 0);
        QVERIFY(!f.manager->activeVehicleAvailable());
        QCOMPARE(link->vehicleReferenceCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle.isNull(), 2000);
        QVERIFY(!f.manager->activeVehicle());

        // Late heartbeats of that system on the dead link make nothing.
        QTest::qWait(100);
        QCOMPARE(f.manager->vehicles()->count(), 0);
    }

    void vehicleKeepsSurvivingLink()
    {
        StationFixture f;
        SharedLinkInterfacePtr linkA = f.connectUdpLink(QStringLiteral("link A"));
        SharedLinkInterfacePtr linkB = f.connectUdpLink(QStringLiteral("link B"));
        QVERIFY(linkA && linkB);
        auto sim = StationFixture::simulatedVehicle(linkA, 7);
        QVERIFY(sim);
        QVERIFY(sim->sendHeartbeat());
        QPointer<Vehicle> vehicle = f.waitForVehicle(7);
        QVERIFY(vehicle);
        QTRY_COMPARE(f.manager->activeVehicle(), vehicle.data());

        // The same vehicle heard on a second link.
        sim->setStation(StationFixture::boundPort(linkB));
        QVERIFY(sim->sendHeartbeat());
        VehicleLinkManager* links = vehicle->vehicleLinkManager();
        QTRY_COMPARE(links->linkNames(), QStringList({ QStringLiteral("link A"), QStringLiteral("link B") }));
        QCOMPARE(links->primaryLinkName(), QStringLiteral("link A"));

        QSignalSpy removed(f.manager, &MultiVehicleManager::vehicleRemoved);
        linkA->disconnect();
        QCOMPARE(removed.count(), 0);
        QCOMPARE(links->linkNames(), QStringList({ QStringLiteral("link B") }));
        QCOMPARE(links->primaryLink().lock(), linkB);

        linkB->disconnect();
        QCOMPARE(removed.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle.isNull(), 2000);
    }

    void sharedLinkLossRemovesEveryVehicle()
    {
        // Both vehicles lose their only link at the same moment: the second
        // deletion waits for the first and still happens.
        StationFixture f;
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto first = StationFixture::simulatedVehicle(link, 7);
        auto second = StationFixture::simulatedVehicle(link, 8);
        QVERIFY(first && second);
        QVERIFY(first->sendHeartbeat());
        QVERIFY(second->sendHeartbeat());
        QPointer<Vehicle> vehicle7 = f.waitForVehicle(7);
        QPointer<Vehicle> vehicle8 = f.waitForVehicle(8);
        QVERIFY(vehicle7 && vehicle8);

        QSignalSpy removed(f.manager, &MultiVehicleManager::vehicleRemoved);
        link->disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 2, 4000);
        QCOMPARE(f.manager->vehicles()->count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle7.isNull() && vehicle8.isNull(), 4000);
        QTRY_VERIFY(!f.manager->activeVehicle());
    }

    void closeVehicleReleasesLink()
    {
        StationFixture f;
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 7);
        QVERIFY(sim && sim->sendHeartbeat());
        QPointer<Vehicle> vehicle = f.waitForVehicle(7);
        QVERIFY(vehicle);
        QTRY_COMPARE(f.manager->activeVehicle(), vehicle.data());

        // The last vehicle letting go of a link disconnects it.
        QSignalSpy removed(f.manager, &MultiVehicleManager::vehicleRemoved);
        vehicle->vehicleLinkManager()->closeVehicle();
        QCOMPARE(removed.count(), 1);
        QVERIFY(!link->isConnected());
        QTRY_VERIFY_WITH_TIMEOUT(vehicle.isNull(), 2000);
    }
};

VNT_TEST_APP_MAIN(MultiVehicleManagerTest)
#include "MultiVehicleManagerTest.moc"
