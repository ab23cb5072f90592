/*
 * Runs the station's vehicle registry against simulated vehicles and checks which heartbeats make
 * a vehicle, which vehicle is active and what goes away when links are lost. A test builds its own
 * StationFixture, opens UDP links through it, points simulated vehicles at those links and then
 * follows the registry's signals and lists. Switching and deleting run in two phases, so a plain
 * QCOMPARE right after a call checks what must hold at once, while the QTRY macros spin the event
 * loop until the second phase is done. The main window and the captured console are shared by the
 * whole run, from initTestCase to cleanupTestCase.
 */
#include "VehicleTestFixture.h"

#include "AppSettings.h"
#include "Fact.h"
#include "GeoFenceManager.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "VntTestApp.h"

#include "mavlink_msg_heartbeat.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Message id of the MAVLink HEARTBEAT, matched against msgid both in stationHeartbeats() and in
// the arrival timing of stationHeartbeatFieldsAndPeriod.
constexpr uint32_t heartbeatId = 0;

// Station heartbeats the simulated vehicle received so far.
QList<mavlink_message_t> stationHeartbeats(const SimulatedVehicle& sim)
{
    QList<mavlink_message_t> heartbeats;
    // Filtered anew on each call, so repeated calls inside a QTRY macro see heartbeats that
    // arrived in between. The const local keeps the range-for from detaching, and so copying, the
    // shared list.
    const QList<mavlink_message_t> messages = sim.receivedMessages();
    for (const mavlink_message_t& message : messages) {
        if (message.msgid == heartbeatId) {
            heartbeats.append(message);
        }
    }
    return heartbeats;
}

} // namespace

// The vehicle registry on the real station: heartbeats from simulated vehicles
// over loopback UDP make vehicles, lost links remove them.
class MultiVehicleManagerTest : public QObject
{
    Q_OBJECT

private:
    // Two connected links, "link A" and "link B".
    static bool _connectTwoLinks(StationFixture& f, SharedLinkInterfacePtr& linkA, SharedLinkInterfacePtr& linkB)
    {
        // The names are part of the contract: vehicleKeepsSurvivingLink compares them with
        // linkNames() and primaryLinkName().
        linkA = f.connectUdpLink(QStringLiteral("link A"));
        linkB = f.connectUdpLink(QStringLiteral("link B"));
        // Success is returned instead of checked here, because a failing QVERIFY only returns from
        // the function it stands in. Callers wrap the call in QVERIFY so that the test itself
        // stops before using a null link.
        return linkA && linkB;
    }

private slots:
    void initTestCase()
    {
        // Capture stays on for the whole run, because ownSystemIdShowsWarning and
        // planTransferErrorsShown look for the operator's messages among the captured lines.
        VntTestApp::captureConsole();
        // The registry's warnings are dialogs of the main window.
        VntTestApp::startUserInterface();
        // A failure in initTestCase makes Qt Test skip every test function, so later tests can use
        // mainWindow() without checking it again.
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
        // Id 0 keeps it apart from live vehicles: heartbeatAcceptance expects a heartbeat with
        // system id 0 to make none.
        QCOMPARE(offline->id(), 0);
        // Code that may be handed this vehicle has to expect a null link manager, unlike the
        // vehicles made from heartbeats in the tests below.
        QVERIFY(!offline->vehicleLinkManager());
        QVERIFY(!f.manager->vehicles()->contains(offline));
        QVERIFY(!f.manager->activeVehicle());
    }

    // Nothing is received offline: every fact of the offline vehicle and of
    // each of its groups signals a change at once instead of waiting for the
    // shared batching clock (which would wake an idle station).
    void offlineEditingVehicleSignalsAtOnce()
    {
        StationFixture f;
        Vehicle* offline = f.manager->offlineEditingVehicle();
        QVERIFY(offline);
        QList<FactGroup*> groups = { offline };
        // Walks the tree of groups breadth first in one growing list: groups found at index i are
        // appended and visited later. The index and the repeated count() matter, since appending
        // can reallocate the list and would invalidate iterators.
        for (int i = 0; i < groups.count(); ++i) {
            for (const QString& name : groups[i]->factGroupNames()) {
                groups.append(groups[i]->getFactGroup(name));
            }
        }
        for (FactGroup* group : groups) {
            QVERIFY(group);
            for (const QString& name : group->factNames()) {
                Fact* fact = group->getFact(name);
                QVERIFY(fact);
                QSignalSpy changed(fact, &Fact::valueChanged);
                // The fact's own value is written back, so the signal has to come from the forced
                // set and not from a difference in value. A fact that holds no valid value yet
                // gets 0 instead.
                fact->forceSetRawValue(fact->rawValue().isValid() ? fact->rawValue() : QVariant(0));
                // No event loop runs between the set and this check, so a signal delayed to a
                // later clock tick would count 0 and fail. The fact's name is the failure text, as
                // the loop covers many facts.
                QVERIFY2(changed.count() == 1, qPrintable(name));
            }
        }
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
        // Identity is set before the first heartbeat goes out, because the vehicle's firmware and
        // vehicle type, compared below, come from what the heartbeat carries.
        sim->setAutopilot(3);       // ArduPilot
        sim->setVehicleType(2);
        sim->startHeartbeats(20);

        QTRY_COMPARE(added.count(), 1);
        // At one heartbeat every 20 ms, 200 ms bring about ten more, each of which must find the
        // existing vehicle instead of adding another.
        QTest::qWait(200);          // many more heartbeats of the same system
        QCOMPARE(added.count(), 1);
        QCOMPARE(f.manager->vehicles()->count(), 1);

        // A spy stores each emission as a list of QVariants: the first first() picks the emission,
        // the second its argument.
        auto* vehicle = added.first().first().value<Vehicle*>();
        QCOMPARE(vehicle, f.manager->getVehicleById(7));
        QCOMPARE(vehicle->id(), 7);
        QCOMPARE(vehicle->defaultComponentId(), 1);
        QCOMPARE(vehicle->firmwareType(), 3);
        QCOMPARE(vehicle->vehicleType(), 2);
        // As a QObject child of the registry, the vehicle is destroyed with it at the latest.
        QCOMPARE(vehicle->parent(), f.manager);
        QCOMPARE(f.manager->vehicles()->value<Vehicle*>(0), vehicle);

        // The vehicle uses the link and makes it its primary link.
        QCOMPARE(vehicle->vehicleLinkManager()->primaryLink().lock(), link);
        // The count tells how many vehicles use the link. secondSystemIdMakesSecondVehicle sees it
        // reach 2, and lostLinkRemovesVehicle sees it fall back to 0.
        QCOMPARE(link->vehicleReferenceCount(), 1);

        // The first vehicle becomes active in the second phase of the switch.
        QTRY_COMPARE(f.manager->activeVehicle(), vehicle);
        // Exactly one signal: the change to the first vehicle is not announced in steps, nor
        // repeated by the heartbeats that keep arriving.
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
        // Vehicle 7 has to be active before the second one speaks. Otherwise the later check that
        // the active vehicle stays could not tell a kept vehicle from a switch still under way.
        QTRY_COMPARE(f.manager->activeVehicle(), vehicle7);

        second->startHeartbeats(20);
        Vehicle* vehicle8 = f.waitForVehicle(8);
        QVERIFY(vehicle8);
        QCOMPARE(added.count(), 2);
        QCOMPARE(f.manager->vehicles()->count(), 2);
        // The list keeps the order of arrival, so the second vehicle is at index 1.
        // losingActiveVehicleActivatesFirstListed relies on a listed order too.
        QCOMPARE(f.manager->vehicles()->value<Vehicle*>(1), vehicle8);
        QCOMPARE(link->vehicleReferenceCount(), 2);

        // The active vehicle stays; the operator is told of the new one.
        QTest::qWait(MultiVehicleManager::activeVehicleSwitchMsecs + 200);
        // The wait above outlasts a complete switch by 200 ms, so a switch wrongly started by the
        // new vehicle would have ended and would show here.
        QCOMPARE(f.manager->activeVehicle(), vehicle7);
        QCOMPARE(VntTestApp::mainWindow()->property("indicatorMessage").toString(), QStringLiteral("Connected to Vehicle 8"));
    }

    void heartbeatAcceptance_data()
    {
        QTest::addColumn<int>("systemId");
        QTest::addColumn<int>("componentId");
        QTest::addColumn<int>("vehicleType");
        QTest::addColumn<bool>("created");

        // Rows vary one thing at a time around the accepted case 9/1/2: first the component, then
        // the system id, then the vehicle type.
        QTest::newRow("autopilot")            << 9  << 1  << 2  << true;
        QTest::newRow("fixed wing")           << 9  << 1  << 1  << true;
        QTest::newRow("camera component")     << 9  << 2  << 2  << false;
        QTest::newRow("component 0")          << 9  << 0  << 2  << false;
        QTest::newRow("system id 0")          << 0  << 1  << 2  << false;
        QTest::newRow("ground station")       << 9  << 1  << 6  << false;
        QTest::newRow("onboard controller")   << 9  << 1  << 18 << false;
        QTest::newRow("gimbal")               << 9  << 1  << 26 << false;
        QTest::newRow("ADS-B receiver")       << 9  << 1  << 27 << false;
        // Component 50 is accepted for system 81 only: the next row has the same component and
        // type under system 82 and is refused. System 81 is otherwise ordinary, and a refused type
        // such as 26 outweighs the exception.
        QTest::newRow("PX4Flow sensor")       << 81 << 50 << 0  << true;
        QTest::newRow("other system comp 50") << 82 << 50 << 0  << false;
        QTest::newRow("81 autopilot")         << 81 << 1  << 2  << true;
        QTest::newRow("81/50 as gimbal")      << 81 << 50 << 26 << false;
    }

    void heartbeatAcceptance()
    {
        QFETCH(int, systemId);
        QFETCH(int, componentId);
        QFETCH(int, vehicleType);
        QFETCH(bool, created);
        // The static rule is asked first, then the same three numbers travel over a real link. A
        // failure here points at the rule itself, a later one at the path from link to registry.
        QCOMPARE(MultiVehicleManager::isVehicleHeartbeat(systemId, componentId, vehicleType), created);

        StationFixture f;
        // The ids of the vehicles added, read when they are added. The link's
        // port is an ephemeral one, which the system may hand out while another
        // test's simulated vehicle still sends to it: only this system counts.
        QList<int> addedIds;
        // Declared after addedIds and so destroyed before it: the lambda holds a reference to that
        // list and must not run once it is gone.
        QObject rowScope;   // ends the connection with this row
        QObject::connect(f.manager, &MultiVehicleManager::vehicleAdded, &rowScope,
                         [&addedIds](Vehicle* vehicle) { addedIds.append(vehicle->id()); });
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, static_cast<uint8_t>(systemId), static_cast<uint8_t>(componentId));
        QVERIFY(sim);
        sim->setVehicleType(static_cast<uint8_t>(vehicleType));
        sim->startHeartbeats(20);

        if (created) {
            QTRY_VERIFY(addedIds.contains(systemId));
            // Several heartbeats may have arrived by now, and the id must still have been added
            // just once.
            QCOMPARE(addedIds.count(systemId), 1);
        } else {
            // Heartbeats reach the protocol, yet no vehicle appears.
            QSignalSpy heartbeats(f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
            // Absence can't be waited for directly, so five heartbeats passing through the
            // protocol serve as proof that the registry had its chance to react.
            QTRY_VERIFY(heartbeats.count() >= 5);
            QVERIFY(!addedIds.contains(systemId));
        }
    }

    void stationHeartbeatFieldsAndPeriod()
    {
        StationFixture f;
        QVERIFY(f.manager->gcsHeartBeatEnabled());
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 7);
        QVERIFY(f.hear(sim.get()));

        // One at once for the new vehicle, then one a second. The period is
        // the median of seven gaps, timed as the beats reach the vehicle: a
        // beat can be late on a busy machine (the next then looks early), and
        // a mean over few beats still follows one beat a second late.
        QElapsedTimer clock;
        clock.start();
        QList<qint64> arrivals;
        // Declared after clock and arrivals, so it is destroyed first and ends the connection
        // before the variables the lambda refers to disappear.
        QObject context;
        connect(sim.get(), &SimulatedVehicle::messageReceived, &context, [&](const mavlink_message_t& message) {
            if (message.msgid == heartbeatId) {
                arrivals.append(clock.elapsed());
            }
        });
        // Half a period is the limit, because the greeting for a new vehicle is sent at once and
        // does not wait for the one-second beat.
        QTRY_VERIFY_WITH_TIMEOUT(stationHeartbeats(*sim).count() >= 1, 500);
        // The first arrival timed may be the one sent at once, off the beat.
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.count() >= 9, 20000);
        QList<qint64> gaps;
        // Nine arrivals have indexes 0 to 8. Starting at 2 leaves out the gap between arrivals 0
        // and 1, which may begin with the off-beat greeting, and gives the seven gaps up to
        // arrival 8.
        for (int i = 2; i <= 8; i++) {
            gaps.append(arrivals[i] - arrivals[i - 1]);
        }
        std::sort(gaps.begin(), gaps.end());
        // With seven sorted gaps this is index 3. One beat 400 ms late might give 1000, 1000,
        // 1400, 600, 1000, 1000, 1000. Sorted, the two odd values land at the ends and the period
        // still reads 1000.
        const qint64 period = gaps[gaps.count() / 2];
        QVERIFY2(period >= 750 && period <= 1250, qPrintable(QString::number(period)));

        const mavlink_message_t message = stationHeartbeats(*sim).last();
        QCOMPARE(int(message.sysid), f.protocol->getSystemId());
        QCOMPARE(int(message.compid), 190);
        mavlink_heartbeat_t heartbeat;
        mavlink_msg_heartbeat_decode(&message, &heartbeat);
        // This is the type that heartbeatAcceptance lists as "ground station" and expects to be
        // refused, so a station hearing this heartbeat does not make a vehicle of it.
        QCOMPARE(int(heartbeat.type), 6);
        QCOMPARE(int(heartbeat.autopilot), 8);
        QCOMPARE(int(heartbeat.base_mode), 192);
        QCOMPARE(heartbeat.custom_mode, 0u);
        QCOMPARE(int(heartbeat.system_status), 4);
        QCOMPARE(int(heartbeat.mavlink_version), 3);
    }

    void disabledStationHeartbeatStillGreetsNewVehicle()
    {
        StationFixture f;
        QSignalSpy enabledChanged(f.manager, &MultiVehicleManager::gcsHeartBeatEnabledChanged);
        f.manager->setGcsHeartBeatEnabled(false);
        // Signal and stored setting are both checked right after the call, so both must be done
        // before setGcsHeartBeatEnabled() returns.
        QCOMPARE(enabledChanged.count(), 1);
        QCOMPARE(QSettings().value(QStringLiteral("gcsHeartbeatEnabled")).toBool(), false);
        f.manager->setGcsHeartBeatEnabled(false);
        // Setting the value it already has stays silent: the count is still 1 from the first call.
        QCOMPARE(enabledChanged.count(), 1);

        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 7);
        QVERIFY(f.hear(sim.get()));
        QTRY_COMPARE(stationHeartbeats(*sim).count(), 1);
        // More than two full periods pass, so a beat that was still running would have raised the
        // count from the single greeting to at least 2.
        QTest::qWait(2 * MultiVehicleManager::gcsHeartbeatMsecs + 200);
        QCOMPARE(stationHeartbeats(*sim).count(), 1);

        f.manager->setGcsHeartBeatEnabled(true);
        QCOMPARE(QSettings().value(QStringLiteral("gcsHeartbeatEnabled")).toBool(), true);
        // The greeting accounts for 1, so reaching 2 takes a beat sent after the setting was
        // turned on again. The stored setting is back to true for the tests that follow.
        QTRY_VERIFY(stationHeartbeats(*sim).count() >= 2);
    }

    void noStationHeartbeatOnHighLatencyLink()
    {
        StationFixture f;
        SharedLinkInterfacePtr link = f.connectUdpLink(QStringLiteral("satellite"));
        QVERIFY(link);
        // Set before the vehicle is first heard: the greeting goes out when the vehicle is made,
        // so a flag set later would come too late to hold it back.
        link->configuration()->setHighLatency(true);
        auto sim = StationFixture::simulatedVehicle(link, 7);

        // The vehicle exists, but the link is never paid for a heartbeat.
        QVERIFY(f.hear(sim.get()));
        // Longer than one period, so that both the greeting and at least one regular beat would
        // have arrived if the link were not left out.
        QTest::qWait(MultiVehicleManager::gcsHeartbeatMsecs + 300);
        QCOMPARE(stationHeartbeats(*sim).count(), 0);
    }

    void settingsInRootGroup()
    {
        StationFixture f;
        f.manager->saveSetting(QStringLiteral("mvmTestKey"), QStringLiteral("value 1"));
        // A default-constructed QSettings has no group open, so finding the bare key here shows
        // that saveSetting() adds no group prefix.
        QCOMPARE(QSettings().value(QStringLiteral("mvmTestKey")).toString(), QStringLiteral("value 1"));
        QCOMPARE(f.manager->loadSetting(QStringLiteral("mvmTestKey"), QStringLiteral("x")), QStringLiteral("value 1"));
        QCOMPARE(f.manager->loadSetting(QStringLiteral("mvmAbsentKey"), QStringLiteral("x")), QStringLiteral("x"));
        // Removes the key from the persistent settings, so a later run can't pass on a value left
        // behind by this one.
        QSettings().remove(QStringLiteral("mvmTestKey"));
    }

    void ownSystemIdShowsWarning()
    {
        StationFixture f;
        // Taken from the protocol and not written as a number, so the clash happens whichever id
        // the station is set to.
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
        // About five more heartbeats arrive during the 100 ms, and none of them may repeat the
        // warning.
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
        // QPointer turns null when the vehicle is destroyed. Tests use that to see the second
        // phase of a deletion finish without touching a dead object.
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
        // The simulated vehicle was never stopped and still sends every 20 ms, so about five
        // heartbeats arrive at the closed link in this time.
        QCOMPARE(f.manager->vehicles()->count(), 0);
    }

    void vehicleKeepsSurvivingLink()
    {
        StationFixture f;
        SharedLinkInterfacePtr linkA, linkB;
        QVERIFY(_connectTwoLinks(f, linkA, linkB));
        auto sim = StationFixture::simulatedVehicle(linkA, 7);
        QVERIFY(sim);
        // One single heartbeat instead of a running series, so that the vehicle is known on link A
        // alone until the test redirects it.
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
        // Losing one of two links removes the link and not the vehicle. The primary role passes to
        // link B within the same disconnect() call.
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
        // Polled, unlike in lostLinkRemovesVehicle, because the second removal starts only when
        // the first deletion has run through its phases.
        QTRY_COMPARE(removed.count(), 2);
        QCOMPARE(f.manager->vehicles()->count(), 0);
        QTRY_VERIFY(vehicle7.isNull() && vehicle8.isNull());
        QTRY_VERIFY(!f.manager->activeVehicle());
    }

    void losingOtherVehiclesKeepsActiveVehicle()
    {
        // The first two vehicles lose their shared link at once while the
        // operator flies the third: both deletions run in turn, and the
        // active vehicle never changes.
        StationFixture f;
        SharedLinkInterfacePtr linkA, linkB;
        QVERIFY(_connectTwoLinks(f, linkA, linkB));
        auto sim7 = StationFixture::simulatedVehicle(linkA, 7);
        auto sim8 = StationFixture::simulatedVehicle(linkA, 8);
        auto sim9 = StationFixture::simulatedVehicle(linkB, 9);
        QVERIFY(sim7 && sim8 && sim9);
        QPointer<Vehicle> vehicle7 = f.hear(sim7.get());
        QVERIFY(f.waitUntilActive(vehicle7));
        QPointer<Vehicle> vehicle8 = f.hear(sim8.get());
        QPointer<Vehicle> vehicle9 = f.hear(sim9.get());
        QVERIFY(vehicle8 && vehicle9);
        f.manager->setActiveVehicle(vehicle9);
        QVERIFY(f.waitUntilActive(vehicle9));

        // The spies start after the switch to vehicle 9 has settled, so the expected 0 below
        // covers the two deletions and nothing earlier.
        QSignalSpy activeChanged(f.manager, &MultiVehicleManager::activeVehicleChanged);
        QSignalSpy removed(f.manager, &MultiVehicleManager::vehicleRemoved);
        linkA->disconnect();
        QTRY_COMPARE(removed.count(), 2);
        QTRY_VERIFY(vehicle7.isNull() && vehicle8.isNull());
        QVERIFY(f.waitUntilActive(vehicle9));
        QCOMPARE(activeChanged.count(), 0);
        QCOMPARE(f.manager->vehicles()->count(), 1);

        // Their system ids make vehicles again.
        sim8->setStation(StationFixture::boundPort(linkB));
        QVERIFY(f.hear(sim8.get()));
    }

    void losingActiveVehicleActivatesFirstListed()
    {
        StationFixture f;
        SharedLinkInterfacePtr linkA, linkB;
        QVERIFY(_connectTwoLinks(f, linkA, linkB));
        auto sim7 = StationFixture::simulatedVehicle(linkA, 7);
        auto sim8 = StationFixture::simulatedVehicle(linkB, 8);
        QPointer<Vehicle> vehicle7 = f.hear(sim7.get());
        QVERIFY(f.waitUntilActive(vehicle7));
        Vehicle* vehicle8 = f.hear(sim8.get());
        QVERIFY(vehicle8);

        QSignalSpy available(f.manager, &MultiVehicleManager::activeVehicleAvailableChanged);
        QSignalSpy location(f.manager, &MultiVehicleManager::lastKnownLocationChanged);
        linkA->disconnect();
        // The station has no usable active vehicle between the loss of vehicle 7 and the
        // activation of vehicle 8. That gap is announced at once with false and ended with true by
        // the second phase.
        QCOMPARE(available.count(), 1);
        QCOMPARE(available.first().first().toBool(), false);
        QVERIFY(f.waitUntilActive(vehicle8));
        QCOMPARE(available.last().first().toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle7.isNull(), 2000);

        // The remaining vehicle's position is followed from now on.
        emit vehicle8->coordinateChanged(QGeoCoordinate(47.0, 8.0));
        QCOMPARE(location.count(), 1);
        QCOMPARE(f.manager->lastKnownLocation(), QGeoCoordinate(47.0, 8.0));
    }

    void switchAndDeletionInterleave()
    {
        StationFixture f;
        SharedLinkInterfacePtr linkA, linkB;
        QVERIFY(_connectTwoLinks(f, linkA, linkB));
        auto sim7 = StationFixture::simulatedVehicle(linkA, 7);
        auto sim8 = StationFixture::simulatedVehicle(linkB, 8);
        auto sim9 = StationFixture::simulatedVehicle(linkB, 9);
        QPointer<Vehicle> vehicle7 = f.hear(sim7.get());
        QVERIFY(f.waitUntilActive(vehicle7));
        QPointer<Vehicle> vehicle8 = f.hear(sim8.get());
        QPointer<Vehicle> vehicle9 = f.hear(sim9.get());
        QVERIFY(vehicle8 && vehicle9);

        // A deletion during a switch waits for the switch to end.
        f.manager->setActiveVehicle(vehicle8);
        // The first phase of the switch has already run and the second has not, which puts the
        // disconnect below in the middle of a switch.
        QVERIFY(!f.manager->activeVehicleAvailable());
        linkA->disconnect();
        // Still three: the deletion of vehicle 7 is held back. It shows in the list only after
        // vehicle 8 has become active.
        QCOMPARE(f.manager->vehicles()->count(), 3);
        QTRY_COMPARE(f.manager->activeVehicle(), vehicle8.data());
        QTRY_COMPARE(f.manager->vehicles()->count(), 2);
        QTRY_VERIFY(vehicle7.isNull());
        QVERIFY(f.waitUntilActive(vehicle8));

        // A switch during a deletion runs when the deletion ends; a switch
        // to a vehicle deleted meanwhile is dropped.
        QPointer<Vehicle> vehicle10;
        {
            auto sim10 = StationFixture::simulatedVehicle(linkB, 10);
            vehicle10 = f.hear(sim10.get());
            QVERIFY(vehicle10);
            // Only vehicle 9 is closed. Vehicles 8 and 10 still use link B, so the link stays up,
            // and the deletion is left in its first phase for the next call to meet.
            vehicle9->vehicleLinkManager()->closeVehicle();
            QVERIFY(!f.manager->vehicles()->contains(vehicle9));
            f.manager->setActiveVehicle(vehicle10);
            // The request is kept and not carried out: vehicle 8 remains active until the deletion
            // ends, then vehicle 10 takes over.
            QCOMPARE(f.manager->activeVehicle(), vehicle8.data());
            QVERIFY(f.waitUntilActive(vehicle10));
        }
        QTRY_VERIFY(vehicle9.isNull());
    }

    // A vehicle chosen while a switch runs is made active once it ends: the
    // last choice holds.
    void switchDuringSwitchComesNext()
    {
        StationFixture f;
        SharedLinkInterfacePtr linkA, linkB;
        QVERIFY(_connectTwoLinks(f, linkA, linkB));
        auto sim7 = StationFixture::simulatedVehicle(linkA, 7);
        auto sim8 = StationFixture::simulatedVehicle(linkB, 8);
        QPointer<Vehicle> vehicle7 = f.hear(sim7.get());
        QVERIFY(f.waitUntilActive(vehicle7));
        QPointer<Vehicle> vehicle8 = f.hear(sim8.get());
        QVERIFY(vehicle8);

        QSignalSpy activeChanged(f.manager, &MultiVehicleManager::activeVehicleChanged);
        f.manager->setActiveVehicle(vehicle8);
        // Asks for vehicle 7 while the switch to 8 is under way. The first switch is not
        // cancelled, so the signals come as 8 and then 7. Dropping the second request as "already
        // active" would leave 8 active.
        f.manager->setActiveVehicle(vehicle7);
        QTRY_VERIFY(activeChanged.count() >= 2);
        QCOMPARE(activeChanged.at(0).first().value<Vehicle*>(), vehicle8.data());
        QCOMPARE(activeChanged.at(1).first().value<Vehicle*>(), vehicle7.data());
        QVERIFY(f.waitUntilActive(vehicle7));
    }

    void selectingActiveVehicleChangesNothing()
    {
        StationFixture f;
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 7);
        Vehicle* vehicle = f.hear(sim.get());
        QVERIFY(f.waitUntilActive(vehicle));

        QSignalSpy activeChanged(f.manager, &MultiVehicleManager::activeVehicleChanged);
        QSignalSpy available(f.manager, &MultiVehicleManager::activeVehicleAvailableChanged);
        f.manager->setActiveVehicle(vehicle);
        QTest::qWait(MultiVehicleManager::activeVehicleSwitchMsecs + 200);
        QCOMPARE(activeChanged.count(), 0);
        // Availability is checked as well, since a needless switch that ended on the same vehicle
        // would still show as false and then true here.
        QCOMPARE(available.count(), 0);
    }

    void planTransferErrorsShown()
    {
        // The vehicle's plan managers report failures to the operator.
        StationFixture f;
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 7);
        Vehicle* vehicle = f.hear(sim.get());
        QVERIFY(vehicle);

        // The error signals are emitted directly, so this checks how failures reach the operator
        // and not the transfers. The three managers need separate checks because each message
        // names its own kind of plan.
        emit vehicle->missionManager()->error(1, QStringLiteral("no answer"));
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Mission transfer failed. Error: no answer")));
        emit vehicle->geoFenceManager()->error(1, QStringLiteral("no answer"));
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("GeoFence transfer failed. Error: no answer")));
        emit vehicle->rallyPointManager()->error(1, QStringLiteral("no answer"));
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Rally Point transfer failed. Error: no answer")));
    }

    // Another vehicle under the same id on the same link (a simulator
    // swapped for another one): the old vehicle ends, the new one connects
    // from scratch on the same link, which stays connected throughout.
    void otherVehicleUnderSameId_data()
    {
        QTest::addColumn<int>("autopilot");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("newAutopilot");
        QTest::addColumn<int>("newType");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("ArduPilot copter -> plane")      << 3  << 2  << 3  << 1  << true;
        QTest::newRow("ArduPilot copter -> rover")      << 3  << 2  << 3  << 10 << true;
        QTest::newRow("ArduPilot rover -> sub")         << 3  << 10 << 3  << 12 << true;
        QTest::newRow("ArduPilot plane -> copter")      << 3  << 1  << 3  << 13 << true;
        QTest::newRow("ArduPilot -> PX4 copter")        << 3  << 2  << 12 << 2  << true;
        // Fixed wing to VTOL replaces the vehicle here but not under autopilot 3 in the next row,
        // so the vehicle types alone do not decide it.
        QTest::newRow("PX4 plane -> VTOL")              << 12 << 1  << 12 << 22 << true;
        // ArduPilot's quad plane reports fixed wing at boot, VTOL later.
        QTest::newRow("ArduPilot plane -> VTOL")        << 3  << 1  << 3  << 20 << false;
        // Different type numbers of the same kind keep the vehicle: 2 and 13 are both copters, 10
        // and 11 rover and boat. A value of 0 in either field says too little to count as another
        // vehicle.
        QTest::newRow("ArduPilot quad -> hexa")         << 3  << 2  << 3  << 13 << false;
        QTest::newRow("ArduPilot rover -> boat")        << 3  << 10 << 3  << 11 << false;
        QTest::newRow("generic type")                   << 3  << 2  << 3  << 0  << false;
        QTest::newRow("generic autopilot")              << 3  << 2  << 0  << 2  << false;
    }

    void otherVehicleUnderSameId()
    {
        QFETCH(int, autopilot);
        QFETCH(int, type);
        QFETCH(int, newAutopilot);
        QFETCH(int, newType);
        QFETCH(bool, replaced);

        StationFixture f;
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 7);
        QVERIFY(sim);
        sim->setAutopilot(uint8_t(autopilot));
        sim->setVehicleType(uint8_t(type));
        QPointer<Vehicle> vehicle = f.hear(sim.get());
        QVERIFY(vehicle);
        QTRY_COMPARE(f.manager->activeVehicle(), vehicle.data());
        // Created after the first vehicle exists, so a count of 1 can only mean its replacement.
        QSignalSpy added(f.manager, &MultiVehicleManager::vehicleAdded);
        QSignalSpy linkDisconnected(link.get(), &LinkInterface::disconnected);

        // One odd heartbeat between the vehicle's own changes nothing.
        sim->setAutopilot(uint8_t(newAutopilot));
        sim->setVehicleType(uint8_t(newType));
        // A foreign heartbeat followed by one with the old identity must leave no trace, so a
        // single mismatch is not enough to replace the vehicle.
        QVERIFY(sim->sendHeartbeat());
        sim->setAutopilot(uint8_t(autopilot));
        sim->setVehicleType(uint8_t(type));
        QVERIFY(sim->sendHeartbeat());
        QTest::qWait(100);
        QVERIFY(vehicle);
        QCOMPARE(f.manager->getVehicleById(7), vehicle.data());

        sim->clearReceived();
        sim->setAutopilot(uint8_t(newAutopilot));
        sim->setVehicleType(uint8_t(newType));
        sim->startHeartbeats(100);
        if (!replaced) {
            // At 100 ms per heartbeat, about 15 with the new identity arrive. That is a steady
            // change and not one stray frame, and the vehicle must still be the same object.
            QTest::qWait(1500);
            QCOMPARE(added.count(), 0);
            QVERIFY(vehicle);
            QCOMPARE(f.manager->getVehicleById(7), vehicle.data());
            return;
        }

        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 5000);
        auto* newVehicle = added.first().first().value<Vehicle*>();
        QVERIFY(newVehicle != vehicle.data());
        QCOMPARE(newVehicle->id(), 7);
        QCOMPARE(newVehicle->firmwareType(), newAutopilot);
        QCOMPARE(newVehicle->vehicleType(), newType);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle.isNull(), 5000);
        QCOMPARE(f.manager->vehicles()->count(), 1);
        QCOMPARE(f.manager->getVehicleById(7), newVehicle);
        QTRY_COMPARE(f.manager->activeVehicle(), newVehicle);

        // The same link, never disconnected, now used by the new vehicle only.
        QCOMPARE(linkDisconnected.count(), 0);
        QVERIFY(link->isConnected());
        QCOMPARE(newVehicle->vehicleLinkManager()->primaryLink().lock(), link);
        // A count of 1 means the old vehicle has let go of the link while the new one holds it.
        // Were the count to pass through 0, the link could be disconnected, as
        // closeVehicleReleasesLink shows.
        QTRY_COMPARE_WITH_TIMEOUT(link->vehicleReferenceCount(), 1, 12000);

        // Connected from scratch: its own parameters, none loaded yet.
        QVERIFY(newVehicle->parameterManager());
        QVERIFY(!newVehicle->parameterManager()->parametersReady());
        sim->stopHeartbeats();
    }

    // 49 senders forging system 1's heartbeats at 10 Hz, there before the
    // real vehicle (1 Hz heartbeats and status): the vehicle still gets the
    // station's heartbeats, all but perhaps the first.
    void forgedHeartbeatsDoNotCutTheVehicleOff()
    {
        StationFixture f;
        SharedLinkInterfacePtr link = f.connectUdpLink();
        QVERIFY(link);
        // Registered before any sender exists. Qt Test fails the test if an expected message never
        // appears, so both warnings also prove that the senders really exceed the link's limit of
        // learned peers.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("More than %1 UDP peers: refused").arg(UDPLink::maxLearnedTargets)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("More than %1 UDP peers: forgot").arg(UDPLink::maxLearnedTargets)));
        std::vector<std::unique_ptr<SimulatedVehicle>> forgers;
        for (int i = 0; i < 49; i++) {
            forgers.push_back(StationFixture::simulatedVehicle(link, 1));
            QVERIFY(forgers.back());
            forgers.back()->startHeartbeats(100);
        }
        // The head start lets the forgers fill the link's peer list, about 15 heartbeats each,
        // before the real vehicle sends its first frame.
        QTest::qWait(1500);

        auto vehicle = StationFixture::simulatedVehicle(link, 1);
        QVERIFY(vehicle);
        const auto speak = [&vehicle]() {
            vehicle->sendHeartbeat();
            vehicle->send(vehicle->frame(1 /* SYS_STATUS */, QByteArray(31, '\1')));
        };
        QTimer status;
        QObject::connect(&status, &QTimer::timeout, vehicle.get(), speak);
        status.start(1000);
        // A QTimer fires only after its first full interval, so the vehicle would otherwise stay
        // silent for a second and the counted time would start late.
        speak();
        constexpr int seconds = 6;
        QTest::qWait(seconds * 1000 + 300);
        for (auto& forger : forgers) {
            forger->stopHeartbeats();
        }
        const int received = stationHeartbeats(*vehicle).count();
        // Six seconds should bring six station heartbeats, and one may be missed while the link is
        // still learning the vehicle's address, so at least 5 are required.
        QVERIFY2(received >= seconds - 1, qPrintable(QStringLiteral("%1 station heartbeats in %2 s").arg(received).arg(seconds)));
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
        // Vehicle 7 was the only user, so its departure closes the link. In
        // otherVehicleUnderSameId the link outlives the old vehicle.
        QVERIFY(!link->isConnected());
        QTRY_VERIFY_WITH_TIMEOUT(vehicle.isNull(), 2000);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// file has to be included after it for the program to link.
VNT_TEST_APP_MAIN(MultiVehicleManagerTest)
#include "MultiVehicleManagerTest.moc"
