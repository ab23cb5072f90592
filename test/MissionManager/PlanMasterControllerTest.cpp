/*
 * Tests the plan master controller by what a simulated vehicle hears from it and by the state it
 * is left in. A transfer test connects the fixture, makes a controller, edits or loads a plan and
 * empties the fixture's record of heard messages just before the transfer under test. It then runs
 * the managers to their end and reads the plan types back from the record, in order. Where the
 * test is about a vehicle appearing, the controller is made first and the fixture connects
 * afterwards.
 */
#include "PlanTransferFixture.h"

#include "AppSettings.h"
#include "GeoFenceController.h"
#include "LinkConfiguration.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "RallyPointController.h"
#include "SettingsManager.h"
#include "VntTestApp.h"

#include "mavlink_msg_mission_count.h"
#include "mavlink_msg_mission_request_list.h"

#include <QtTest>

#include <memory>

namespace {

// Each mask clears a single capability bit and leaves the others set, so a row that uses it loses
// one plan type and no more.
constexpr uint64_t noFence = PlanTransferFixture::allMissionCapabilities & ~PlanTransferFixture::capabilityMissionFence;
constexpr uint64_t noRally = PlanTransferFixture::allMissionCapabilities & ~PlanTransferFixture::capabilityMissionRally;

// The plan types (0 mission, 1 fence, 2 rally) of the uploads the vehicle was offered.
QList<int> uploadTypes(const PlanTransferFixture& fixture)
{
    QList<int> types;
    // A mission count opens an upload, so each offer adds one entry. Nothing is merged: a count
    // sent twice shows up twice and fails the exact comparison in the tests.
    for (const PlanTransferFixture::Heard& heard : fixture.heardOf(MAVLINK_MSG_ID_MISSION_COUNT)) {
        types << mavlink_msg_mission_count_get_mission_type(&heard.message);
    }
    return types;
}

// The plan types of the downloads the vehicle was asked for.
QList<int> downloadTypes(const PlanTransferFixture& fixture)
{
    QList<int> types;
    for (const PlanTransferFixture::Heard& heard : fixture.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_LIST)) {
        types << mavlink_msg_mission_request_list_get_mission_type(&heard.message);
    }
    return types;
}

// Runs every transfer the chain starts, in chain order, to its end.
bool runChain(PlanTransferFixture& fixture)
{
    // Each manager is run to its end before the next is looked at, so managers() has to list them
    // in the order the chain starts them. Ending is not succeeding: the refused upload in
    // failedUploadLeavesPlanDirty must still return true here, and so must a manager the chain
    // skips for a missing capability.
    for (PlanManager* manager : fixture.managers()) {
        if (!fixture.runToEnd(manager)) {
            return false;
        }
    }
    fixture.settle();
    return true;
}

} // namespace

// The plan master controller against the simulated vehicle: online and
// offline, the upload and download chains with the vehicle's capabilities
// and protocol version, high-latency links, the plan's dirty state after an
// upload, and the vehicle-change rules.
class PlanMasterControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void offlineWithoutVehicle();
    void sendChain_data();
    void sendChain();
    void failedUploadLeavesPlanDirty();
    void loadChain_data();
    void loadChain();
    void highLatencyLinkRefusesTransfers();
    void dirtyPlanPromptsOnVehicleChange();
    void vehicleClassWrittenOnConnect();
    void otherPlansKeepTheirManagerConnections();

private:
    // A controller set up as the plan view; the fly view flag is set before start(). The caller
    // owns it. Made after the fixture connects, it is online at once; made before, it starts
    // offline and picks the vehicle up later.
    std::unique_ptr<PlanMasterController> _planView()
    {
        auto master = std::make_unique<PlanMasterController>();
        master->setFlyView(false);
        master->start();
        return master;
    }
};

void PlanMasterControllerTest::offlineWithoutVehicle()
{
    auto master = _planView();
    QVERIFY(master->offline());
    // Offline, the controller's own vehicle also stands in as the manager vehicle, so both getters
    // return the same pointer and a mission manager exists without any link.
    QCOMPARE(master->managerVehicle(), master->controllerVehicle());
    QVERIFY(master->controllerVehicle()->missionManager());
    QVERIFY(!master->containsItems());
    QCOMPARE(master->fileExtension(), QStringLiteral("plan"));
    QCOMPARE(master->kmlFileExtension(), QStringLiteral("kml"));
    QCOMPARE(master->loadNameFilters(), (QStringList{ "Supported types (*.plan *.mission *.waypoints *.txt)", "All Files (*)" }));
    QCOMPARE(master->saveNameFilters(), (QStringList{ "Plan Files (*.plan)", "All Files (*)" }));

    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5), -1);
    QVERIFY(master->containsItems());
    QVERIFY(master->dirty());
    // With no vehicle to send to, the call must return without marking a chain as started;
    // otherwise nothing would ever end it.
    master->sendToVehicle();
    QVERIFY(!master->sendChainInProgress());

    // Offline, removing everything also forgets the plan's file and changes.
    QSignalSpy file(master.get(), &PlanMasterController::currentPlanFileChanged);
    master->removeAll();
    QVERIFY(!master->containsItems());
    QVERIFY(!master->dirty());
    QCOMPARE(file.count(), 1);
}

void PlanMasterControllerTest::sendChain_data()
{
    // The column type, the casts in the rows and the QFETCH type must all be quint64. Qt Test
    // compares the types exactly, and uint64_t can be a different type of the same size.
    QTest::addColumn<quint64>("capabilities");
    QTest::addColumn<int>("protocolVersion");
    QTest::addColumn<QList<int>>("uploads");

    QTest::newRow("all three")           << quint64(PlanTransferFixture::allMissionCapabilities) << 200 << QList<int>{ 0, 1, 2 };
    QTest::newRow("no fence capability") << quint64(noFence) << 200 << QList<int>{ 0, 2 };
    QTest::newRow("no rally capability") << quint64(noRally) << 200 << QList<int>{ 0, 1 };
    // All capability bits are set here, yet only the mission is expected: the field that tells
    // fence and rally transfers from missions exists only in MAVLink 2.
    QTest::newRow("MAVLink 1 vehicle")   << quint64(PlanTransferFixture::allMissionCapabilities) << 100 << QList<int>{ 0 };
}

void PlanMasterControllerTest::sendChain()
{
    QFETCH(quint64, capabilities);
    QFETCH(int, protocolVersion);
    QFETCH(QList<int>, uploads);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12, capabilities));
    Vehicle* vehicle = fixture.vehicle.vehicle;
    // Lowered before the controller is made, so that supported() is already judged by the old
    // protocol. Rows with 200 keep the version the connection settled on.
    if (protocolVersion < 200) {
        vehicle->_setMaxProtoVersion(static_cast<unsigned>(protocolVersion));
    }

    auto master = _planView();
    QVERIFY(!master->offline());
    QCOMPARE(master->managerVehicle(), vehicle);
    // The expected uploads double as the expected support: for { 0, 2 } the fence must be
    // unsupported and the rally points supported.
    QCOMPARE(master->geoFenceController()->supported(), uploads.contains(1));
    QCOMPARE(master->rallyPointController()->supported(), uploads.contains(2));

    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5), -1);
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.31, 8.5), -1);
    QVERIFY(master->dirty());
    fixture.heard.clear();

    master->sendToVehicle();
    // Checked before events are processed again, so the flag has to be set within sendToVehicle()
    // itself.
    QVERIFY(master->sendChainInProgress());
    QVERIFY(runChain(fixture));
    QCOMPARE(uploadTypes(fixture), uploads);
    QVERIFY(!master->sendChainInProgress());
    QVERIFY(!master->dirty());
    // PX4-type: the home item stays on the station.
    QCOMPARE(fixture.server->items(0).count(), 2);
}

void PlanMasterControllerTest::failedUploadLeavesPlanDirty()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    auto master = _planView();
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5), -1);
    fixture.server->setRefuseItem(0, 1 /* MAV_MISSION_ERROR */);
    fixture.heard.clear();

    master->sendToVehicle();
    QVERIFY(runChain(fixture));
    // The chain still goes on to the fence and the rally points...
    QCOMPARE(uploadTypes(fixture), (QList<int>{ 0, 1, 2 }));
    QVERIFY(!master->sendChainInProgress());
    // ...but the vehicle does not hold this plan.
    QVERIFY(master->dirty());
}

void PlanMasterControllerTest::loadChain_data()
{
    QTest::addColumn<quint64>("capabilities");
    QTest::addColumn<QList<int>>("downloads");

    QTest::newRow("all three")           << quint64(PlanTransferFixture::allMissionCapabilities) << QList<int>{ 0, 1, 2 };
    QTest::newRow("no fence capability") << quint64(noFence) << QList<int>{ 0, 2 };
    QTest::newRow("no rally capability") << quint64(noRally) << QList<int>{ 0, 1 };
}

void PlanMasterControllerTest::loadChain()
{
    QFETCH(quint64, capabilities);
    QFETCH(QList<int>, downloads);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12, capabilities));
    auto master = _planView();
    fixture.settle();
    // Finishes whatever connecting and starting the controller set going, so that the record
    // emptied next holds only the explicit download.
    QVERIFY(runChain(fixture));
    fixture.heard.clear();

    master->loadFromVehicle();
    QVERIFY(runChain(fixture));
    QCOMPARE(downloadTypes(fixture), downloads);
    QVERIFY(!master->dirty());

    // The fly view never downloads by itself.
    master->setFlyView(true);
    // Without this the downloads from the first half would still be in the record and the check
    // for none would fail.
    fixture.heard.clear();
    master->loadFromVehicle();
    fixture.settle();
    QVERIFY(downloadTypes(fixture).isEmpty());
}

void PlanMasterControllerTest::highLatencyLinkRefusesTransfers()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    auto master = _planView();
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5), -1);
    fixture.settle();
    QVERIFY(runChain(fixture));

    // Set only after the connection and its transfers are done, so the refusal is tested on a
    // vehicle that is otherwise ready.
    fixture.vehicle.link->configuration()->setHighLatency(true);
    fixture.heard.clear();
    master->sendToVehicle();
    master->loadFromVehicle();
    fixture.settle();
    // Covers the whole record, not just mission messages: neither the upload nor the download may
    // send anything. The plan stays dirty because the vehicle never got it.
    QVERIFY(fixture.heard.isEmpty());
    QVERIFY(!master->sendChainInProgress());
    QVERIFY(master->dirty());
    fixture.vehicle.link->configuration()->setHighLatency(false);
}

void PlanMasterControllerTest::dirtyPlanPromptsOnVehicleChange()
{
    auto master = _planView();
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5), -1);
    QVERIFY(master->dirty());
    // The spy has to be in place before the fixture connects, since the prompt is raised during
    // the connection.
    QSignalSpy prompt(master.get(), &PlanMasterController::promptForPlanUsageOnVehicleChange);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    QVERIFY(!master->offline());
    QCOMPARE(prompt.count(), 1);
    // The inserted item plus the entry the list holds besides the mission items: the plan survives
    // the vehicle change while the prompt is unanswered.
    QCOMPARE(master->missionController()->visualItems()->count(), 2);
}

void PlanMasterControllerTest::vehicleClassWrittenOnConnect()
{
    AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
    // Start values that differ from the 12 and 2 expected below, so a match can only come from the
    // connection writing them.
    settings->offlineEditingFirmwareClass()->setRawValue(3);
    settings->offlineEditingVehicleClass()->setRawValue(1);
    auto master = _planView();

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    // The simulated vehicle is a PX4-type quadrotor.
    QCOMPARE(settings->offlineEditingFirmwareClass()->rawValue().toInt(), 12);
    QCOMPARE(settings->offlineEditingVehicleClass()->rawValue().toInt(), 2);
    QCOMPARE(master->controllerVehicle()->firmwareType(), 12);
}

// Two controllers share one vehicle's plan managers. If the one letting go cut every connection to
// them instead of its own, the other would no longer hear its uploads end, and its chain would
// stop after the mission.
void PlanMasterControllerTest::otherPlansKeepTheirManagerConnections()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    Vehicle* vehicle = fixture.vehicle.vehicle;

    auto planView = _planView();
    auto flyView  = std::make_unique<PlanMasterController>();
    flyView->startStaticActiveVehicle(vehicle);
    fixture.settle();
    // Ends the transfers begun so far, so the fly view lets go of idle managers and the later
    // upload starts from a quiet vehicle.
    QVERIFY(runChain(fixture));
    // The fly view's plan lets go of the vehicle.
    flyView->startStaticActiveVehicle(nullptr);
    QVERIFY(flyView->offline());

    planView->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5), -1);
    fixture.heard.clear();
    planView->sendToVehicle();
    QVERIFY(runChain(fixture));
    QCOMPARE(uploadTypes(fixture), (QList<int>{ 0, 1, 2 }));
    QVERIFY(!planView->sendChainInProgress());
    QVERIFY(!planView->dirty());
}

VNT_TEST_APP_MAIN(PlanMasterControllerTest)
#include "PlanMasterControllerTest.moc"
