#include "PlanTransferFixture.h"

#include "AppSettings.h"
#include "CameraSection.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "TakeoffMissionItem.h"
#include "VntTestApp.h"

#include <QtTest>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr double baseLat = 47.3977419;
constexpr double baseLon = 8.5455938;

QByteArray currentItemPayload(uint16_t seq)
{
    QByteArray payload(38, '\0');
    std::memcpy(payload.data(), &seq, sizeof seq);
    return payload;
}

SimulatedMissionServer::Item wire(uint16_t seq, uint16_t command, uint8_t frame, double north, float altitude,
                                  float param1 = 0, float param2 = 0, float param3 = 0, float param4 = 0)
{
    SimulatedMissionServer::Item item = PlanTransferFixture::wireItem(seq, command, frame, param1, baseLat + north, baseLon, altitude);
    item.param2 = param2;
    item.param3 = param3;
    item.param4 = param4;
    return item;
}

// A takeoff and two waypoints 0.0005 and 0.0015 degrees north of it, as the
// vehicle stores them (ArduPilot with its home as item 0).
QList<SimulatedMissionServer::Item> takeoffAndTwoWaypoints(int autopilot)
{
    QList<SimulatedMissionServer::Item> items;
    const bool homeItem = autopilot == 3;
    if (homeItem) {
        items << wire(0, 16, 0, 0.0005, 0);
    }
    const uint16_t first = homeItem ? 1 : 0;
    items << wire(first, 22, 3, 0.0005, 20) << wire(first + 1, 16, 3, 0.001, 20) << wire(first + 2, 16, 3, 0.002, 20);
    return items;
}

// Connects the fixture's vehicle, whose mission server holds items from the
// start (so the vehicle's own first download reads them); setup adds faults.
bool connectHolding(PlanTransferFixture& fixture, int autopilot, const QList<SimulatedMissionServer::Item>& items,
                    const std::function<void(SimulatedMissionServer*)>& setup = {})
{
    return fixture.vehicle.connect(1, [&](SimulatedVehicle* sim) {
        sim->setAutopilot(uint8_t(autopilot));
        sim->answerConnectRequests(PlanTransferFixture::allMissionCapabilities);
        auto* server = new SimulatedMissionServer(sim);
        server->setItems(0, items);
        if (setup) {
            setup(server);
        }
        auto* parameters = new SimulatedParameterServer(sim);
        parameters->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, 1);
    });
}

QList<int> commandsOf(MissionController* controller)
{
    QList<int> commands;
    QmlObjectListModel* items = controller->visualItems();
    for (int i = 1; i < items->count(); i++) {
        auto* item = items->value<SimpleMissionItem*>(i);
        commands << (item ? item->command() : -1);
    }
    return commands;
}

QList<int> sequenceNumbersOf(MissionController* controller)
{
    QList<int> numbers;
    for (int i = 0; i < controller->visualItems()->count(); i++) {
        numbers << controller->visualItems()->value<VisualMissionItem*>(i)->sequenceNumber();
    }
    return numbers;
}

bool runAll(PlanTransferFixture& fixture)
{
    for (PlanManager* manager : fixture.managers()) {
        if (!fixture.runToEnd(manager)) {
            return false;
        }
    }
    fixture.settle();
    return true;
}

} // namespace

// The mission controller's uploads and downloads through the vehicle's
// mission manager against the simulated vehicle: the vendor's takeoff
// coupling both ways, ArduPilot's home item, sections folded back into their
// waypoint, downloads nobody asked for, and the fly view's current item.
class MissionTransferTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void uploadWritesTakeoffCoupling();
    void uploadOfHomeAloneIsEmpty();
    void downloadReadsTakeoffCoupling();
    void downloadArduPilotHome_data();
    void downloadArduPilotHome();
    void downloadBuiltInSlices();
    void downloadBuildDroppedByRemoveAll();
    void downloadShowsTimeAndDistance_data();
    void downloadShowsTimeAndDistance();
    void openedDuringFirstDownload_data();
    void openedDuringFirstDownload();
    void sectionsFoldBackIntoWaypoint();
    void unrequestedDownloadKeepsEditedPlan();
    void flyViewFollowsCurrentItem();
    void showPlanWaitsForInitialRequest();
    void arduPilotUploadRightAfterLoadSendsFileHome();

private:
    std::unique_ptr<PlanMasterController> _planView()
    {
        auto master = std::make_unique<PlanMasterController>();
        master->setFlyView(false);
        master->start();
        return master;
    }
};

void MissionTransferTest::init()
{
    AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
    settings->offlineEditingFirmwareClass()->setRawValue(12);
    settings->offlineEditingVehicleClass()->setRawValue(2);
}

void MissionTransferTest::uploadWritesTakeoffCoupling()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    auto master = _planView();
    QVERIFY(runAll(fixture));
    MissionController* mission = master->missionController();

    auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->insertTakeoffItem(QGeoCoordinate(), -1));
    QVERIFY(takeoff);
    takeoff->setCoordinate(QGeoCoordinate(baseLat, baseLon, 20));
    takeoff->setWizardMode(false);
    mission->insertSimpleMissionItem(QGeoCoordinate(baseLat + 0.001, baseLon, 30), -1);
    takeoff->missionItem().setParam4(33);
    takeoff->missionItem().setParam2(7);
    MissionSettingsItem* settings = mission->settingsItem();
    settings->setSpecifyVehicleYaw(false);
    settings->setAcceptanceChecked(false);
    settings->setMissionEntryMode(2);

    QCOMPARE(master->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
    fixture.heard.clear();
    master->sendToVehicle();
    QVERIFY(runAll(fixture));

    const QList<SimulatedMissionServer::Item> sent = fixture.server->items(0);
    QCOMPARE(sent.count(), 2);                  // PX4 type: no home item
    QCOMPARE(sent[0].command, uint16_t(22));
    QVERIFY(std::isnan(sent[0].param4));        // no mission-wide yaw
    QCOMPARE(sent[0].param2, 0.0f);             // no acceptance radius
    QCOMPARE(sent[0].param3, 2.0f);             // the entry mode
    // The takeoff item keeps what it sent.
    QVERIFY(std::isnan(takeoff->missionItem().param4()));
    QCOMPARE(takeoff->missionItem().param2(), 0.0);
    QCOMPARE(takeoff->missionItem().param3(), 2.0);
    QVERIFY(!master->dirty());
}

void MissionTransferTest::uploadOfHomeAloneIsEmpty()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(3));
    fixture.server->setItems(0, { wire(0, 16, 0, 0, 0), wire(1, 16, 3, 0.001, 20) });
    auto master = _planView();
    QVERIFY(runAll(fixture));
    master->setDirty(true);

    fixture.heard.clear();
    master->missionController()->sendToVehicle();
    QVERIFY(fixture.runToEnd(fixture.vehicle.vehicle->missionManager()));
    const QList<PlanTransferFixture::Heard> counts = fixture.heardOf(MAVLINK_MSG_ID_MISSION_COUNT);
    QCOMPARE(counts.count(), 1);
    QCOMPARE(mavlink_msg_mission_count_get_count(&counts.first().message), uint16_t(0));
    QVERIFY(!master->missionController()->dirty());
}

void MissionTransferTest::downloadReadsTakeoffCoupling()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    fixture.server->setItems(0, {
        wire(0, 22, 3, 0.0005, 25, 0, 3, 1, 90),
        wire(1, 16, 3, 0.0010, 30, 0, 0, 0, 45),
    });
    auto master = _planView();
    QVERIFY(runAll(fixture));
    master->loadFromVehicle();
    QVERIFY(runAll(fixture));

    MissionController* mission = master->missionController();
    QCOMPARE(commandsOf(mission), (QList<int>{ 22, 16 }));
    QCOMPARE(sequenceNumbersOf(mission), (QList<int>{ 0, 1, 2 }));
    QVERIFY(qobject_cast<TakeoffMissionItem*>(mission->visualItems()->get(1)));
    MissionSettingsItem* settings = mission->settingsItem();
    QCOMPARE(settings->acceptance()->rawValue().toDouble(), 3.0);
    QVERIFY(settings->acceptanceChecked());
    QCOMPARE(settings->missionEntryMode(), 1);
    QCOMPARE(settings->vehicleYaw()->rawValue().toDouble(), 90.0);
    QVERIFY(settings->specifyVehicleYaw());
    QVERIFY(!settings->vehicleYawTouched());
    QVERIFY(mission->visualItems()->value<SimpleMissionItem*>(2)->specifyYaw());
    QCOMPARE(mission->plannedHomePosition().latitude(), mission->visualItems()->value<VisualMissionItem*>(1)->coordinate().latitude());
    QCOMPARE(mission->missionItemCount(), 2);
    QVERIFY(!master->dirty());
}

void MissionTransferTest::downloadArduPilotHome_data()
{
    QTest::addColumn<double>("homeNorth");
    QTest::addColumn<bool>("taken");

    QTest::newRow("known home") << 0.002 << true;
    // ArduPilot without a position reports home at 0, 0.
    QTest::newRow("zero home") << -baseLat << false;
}

void MissionTransferTest::downloadArduPilotHome()
{
    QFETCH(double, homeNorth);
    QFETCH(bool, taken);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(3));
    SimulatedMissionServer::Item home = wire(0, 16, 0, homeNorth, 500);
    if (!taken) {
        home.x = 0;
        home.y = 0;
    }
    fixture.server->setItems(0, { home, wire(1, 16, 3, 0.001, 20), wire(2, 177, 2, 0, 0, 1, 2) });
    auto master = _planView();
    QVERIFY(runAll(fixture));
    master->loadFromVehicle();
    QVERIFY(runAll(fixture));

    MissionController* mission = master->missionController();
    // The home item has no visual item of its own; numbers coincide with the vehicle's.
    QCOMPARE(commandsOf(mission), (QList<int>{ 16, 177 }));
    QCOMPARE(sequenceNumbersOf(mission), (QList<int>{ 0, 1, 2 }));
    QCOMPARE(mission->visualItems()->value<SimpleMissionItem*>(2)->missionItem().param1(), 1.0);
    if (taken) {
        QVERIFY(std::fabs(mission->plannedHomePosition().latitude() - (baseLat + homeNorth)) < 1e-7);
    } else {
        // Home stays where the plan put it: near the first waypoint, not at 0, 0.
        QVERIFY(mission->plannedHomePosition().latitude() > 1);
    }
}

// A downloaded mission's items are built a slice at a time with the event
// loop running between slices: the progress moves, the old plan stays whole
// until the new one is complete, and the new one keeps the vehicle's order.
void MissionTransferTest::downloadBuiltInSlices()
{
    constexpr int count = 40;
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    QList<SimulatedMissionServer::Item> items;
    for (int i = 0; i < count; i++) {
        items.append(wire(uint16_t(i), 16, 3, 0.0001 * i, float(20 + i)));
    }
    fixture.server->setItems(0, items);
    auto master = _planView();
    QVERIFY(runAll(fixture));
    MissionController* mission = master->missionController();
    mission->insertSimpleMissionItem(QGeoCoordinate(baseLat, baseLon + 0.01, 50), -1);
    mission->setDownloadSliceMsecs(0);   // one item per slice

    QList<double> progress;
    QList<int> shownCounts;
    // Passes of the event loop (a zero timer fires once a pass): counted
    // from the last item's progress step to the new plan.
    int passes = 0;
    int passesAtLastItem = -1;
    int passesAtNewPlan = -1;
    QTimer pass;
    connect(&pass, &QTimer::timeout, mission, [&]() { passes++; });
    pass.start(0);
    connect(mission, &MissionController::progressPctChanged, mission, [&](double value) {
        progress.append(value);
        shownCounts.append(mission->visualItems()->count());
        if (value < 1) {
            passesAtLastItem = passes;
        }
    });
    QList<int> countsAtNewPlan;
    connect(mission, &MissionController::newItemsFromVehicle, mission, [&]() {
        passesAtNewPlan = passes;
        countsAtNewPlan.append(mission->visualItems()->count());
    });
    master->loadFromVehicle();
    QVERIFY(runAll(fixture));
    QTRY_VERIFY(!mission->syncInProgress());
    pass.stop();
    // Once, when the plan is whole.
    QCOMPARE(countsAtNewPlan, QList<int> { count + 1 });
    // After the items the fold of sections and the controller's connections
    // take a slice per item too, each after a pass of the event loop: the
    // plan does not become the mission in one long step.
    QVERIFY2(passesAtNewPlan - passesAtLastItem >= count + 1,
             qPrintable(QStringLiteral("%1 passes after the last item").arg(passesAtNewPlan - passesAtLastItem)));

    QList<int> expectedCommands;
    QList<int> expectedNumbers { 0 };
    for (int i = 0; i < count; i++) {
        expectedCommands.append(16);
        expectedNumbers.append(i + 1);
    }
    QCOMPARE(commandsOf(mission), expectedCommands);
    QCOMPARE(sequenceNumbersOf(mission), expectedNumbers);
    QCOMPARE(mission->visualItems()->value<SimpleMissionItem*>(count)->missionItem().param7(), double(20 + count - 1));

    // After the transfer's own 1: one step per item built, then 1 once the new plan shows.
    QVERIFY(progress.count() > count);
    const QList<double> building = progress.mid(progress.count() - count);
    for (int i = 0; i < count - 1; i++) {
        QCOMPARE(building[i], double(i + 1) / count);
        QCOMPARE(shownCounts[progress.count() - count + i], 2);   // the old plan, whole
    }
    QCOMPARE(building.last(), 1.0);
    QCOMPARE(shownCounts.last(), count + 1);
}

// The plan cleared (as on a switch to another vehicle) while a download is
// still being built stays empty: the build is dropped, not shown later.
void MissionTransferTest::downloadBuildDroppedByRemoveAll()
{
    constexpr int count = 30;
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    QList<SimulatedMissionServer::Item> items;
    for (int i = 0; i < count; i++) {
        items.append(wire(uint16_t(i), 16, 3, 0.0001 * i, 20));
    }
    fixture.server->setItems(0, items);
    auto master = _planView();
    QVERIFY(runAll(fixture));
    MissionController* mission = master->missionController();
    mission->setDownloadSliceMsecs(0);   // one item per slice
    // The plan shown before: its items go with the clear (a few at a time, all of them).
    QList<QPointer<QObject>> shownBefore;
    for (int i = 0; i < 3; i++) {
        shownBefore.append(mission->insertSimpleMissionItem(QGeoCoordinate(baseLat, baseLon + 0.001 * (i + 1), 30), -1));
    }

    int newPlans = 0;
    connect(mission, &MissionController::newItemsFromVehicle, mission, [&]() { newPlans++; });
    bool cleared = false;
    // Cleared in the middle of the build (the transfer over): after its fifth item.
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    connect(mission, &MissionController::progressPctChanged, mission, [&](double value) {
        if (!cleared && !manager->inProgress() && value >= 5.0 / count && value < 1) {
            cleared = true;
            master->removeAll();
        }
    });
    master->loadFromVehicle();
    QVERIFY(runAll(fixture));
    QTRY_VERIFY(cleared);
    // A build left running would end here with its plan shown.
    QTRY_VERIFY(!mission->syncInProgress());
    QCOMPARE(newPlans, 0);
    QCOMPARE(mission->visualItems()->count(), 1);
    QVERIFY(!mission->syncInProgress());
    QTRY_VERIFY(std::all_of(shownBefore.cbegin(), shownBefore.cend(), [](const QPointer<QObject>& item) { return item.isNull(); }));
}

void MissionTransferTest::downloadShowsTimeAndDistance_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("onConnect");

    QTest::newRow("px4 type, Download") << 12 << false;
    QTest::newRow("ardupilot, Download") << 3 << false;
    QTest::newRow("px4 type, read on connect") << 12 << true;
    QTest::newRow("ardupilot, read on connect") << 3 << true;
}

// A plan read from the vehicle (Download, or the read on connect into an open
// plan view) shows its time and distance: takeoff, then two waypoints 0.0005
// and 0.0015 degrees north of it. Its home used to lack an altitude, which
// made the climb, and so the mission's time, not a number ("00:00:00").
void MissionTransferTest::downloadShowsTimeAndDistance()
{
    QFETCH(int, autopilot);
    QFETCH(bool, onConnect);

    const QList<SimulatedMissionServer::Item> items = takeoffAndTwoWaypoints(autopilot);

    PlanTransferFixture fixture;
    std::unique_ptr<PlanMasterController> master;
    if (onConnect) {
        // The plan view is open before the vehicle connects: the vehicle's own
        // read on connect fills it.
        master = _planView();
        QVERIFY(connectHolding(fixture, autopilot, items));
        // The count comes first; the items are built in slices that end on a
        // clock, so on a slow machine a small mission can take more than one.
        QVERIFY(QTest::qWaitFor([&]() {
            return master->missionController()->missionItemCount() == items.count() && !master->missionController()->syncInProgress();
        }, kVntWaitMs));
    } else {
        QVERIFY(fixture.connect(uint8_t(autopilot)));
        fixture.server->setItems(0, items);
        master = _planView();
        QVERIFY(runAll(fixture));
        master->loadFromVehicle();
        QVERIFY(runAll(fixture));
    }
    MissionController* mission = master->missionController();
    QCOMPARE(commandsOf(mission), (QList<int>{ 22, 16, 16 }));

    // Takeoff straight up 20 m, then 0.0015 degrees north at the hover speed.
    Vehicle* vehicle = fixture.vehicle.vehicle;
    const double legs = QGeoCoordinate(baseLat + 0.0005, baseLon).distanceTo(QGeoCoordinate(baseLat + 0.002, baseLon));
    AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
    const double climb = 20.0 / settings->offlineEditingAscentSpeed()->rawValue().toDouble();
    const double expectedTime = climb + legs / vehicle->defaultHoverSpeed();
    QVERIFY2(QTest::qWaitFor([&]() { return std::fabs(mission->missionDistance() - legs) < 1; }, kVntWaitMs),
             qPrintable(QStringLiteral("distance %1 m, expected %2 m").arg(mission->missionDistance()).arg(legs)));
    QVERIFY2(QTest::qWaitFor([&]() { return std::fabs(mission->missionTime() - expectedTime) < 1; }, kVntWaitMs),
             qPrintable(QStringLiteral("time %1 s, expected %2 s").arg(mission->missionTime()).arg(expectedTime)));
    // The planned home carries an altitude, so the altitudes above sea level are numbers.
    QVERIFY(!std::isnan(mission->plannedHomePosition().altitude()));
    QVERIFY(!std::isnan(mission->visualItems()->value<VisualMissionItem*>(1)->amslEntryAlt()));
    // The legs each item shows.
    QVERIFY(mission->visualItems()->value<VisualMissionItem*>(3)->distance() > 100);
}

void MissionTransferTest::openedDuringFirstDownload_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<bool>("editedMeanwhile");   // a waypoint added before the download ends

    QTest::newRow("px4 type, plan view") << 12 << false << false;
    QTest::newRow("ardupilot, plan view") << 3 << false << false;
    QTest::newRow("ardupilot, fly view") << 3 << true << false;
    QTest::newRow("plan view, edited meanwhile") << 3 << false << true;
}

// A plan opened on a vehicle whose first download has read the mission but
// still reads its rally points gets no mission report of its own: it shows
// the vehicle's mission once that download ends.
void MissionTransferTest::openedDuringFirstDownload()
{
    QFETCH(int, autopilot);
    QFETCH(bool, flyView);
    QFETCH(bool, editedMeanwhile);

    const QList<SimulatedMissionServer::Item> items = takeoffAndTwoWaypoints(autopilot);

    PlanTransferFixture fixture;
    // The rally read waits for its first resend.
    QVERIFY(connectHolding(fixture, autopilot, items, [](SimulatedMissionServer* server) { server->setIgnoreListRequests(2, 1); }));
    Vehicle* vehicle = fixture.vehicle.vehicle;
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->rallyPointManager()->inProgress(); }, kVntWaitMs));
    QCOMPARE(vehicle->missionManager()->missionItems().count(), items.count());

    auto master = std::make_unique<PlanMasterController>();
    master->setFlyView(flyView);
    master->start();
    QVERIFY(!vehicle->initialPlanRequestComplete());
    MissionController* mission = master->missionController();
    if (editedMeanwhile) {
        mission->insertSimpleMissionItem(QGeoCoordinate(baseLat + 0.003, baseLon, 30), -1);
    }
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->initialPlanRequestComplete(); }, kVntWaitMs));
    if (editedMeanwhile) {
        // Kept, as with any download the plan did not ask for.
        QCOMPARE(commandsOf(mission), QList<int>{ 16 });
        QVERIFY(master->dirty());
        return;
    }
    // Taken as the download ends, not on some later report.
    QCOMPARE(mission->missionItemCount(), items.count());
    QVERIFY(QTest::qWaitFor([&]() { return !mission->syncInProgress(); }, kVntWaitMs));
    QCOMPARE(commandsOf(mission), (QList<int>{ 22, 16, 16 }));
    QVERIFY(!master->dirty());
}

void MissionTransferTest::sectionsFoldBackIntoWaypoint()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    auto master = _planView();
    QVERIFY(runAll(fixture));
    MissionController* mission = master->missionController();
    mission->insertSimpleMissionItem(QGeoCoordinate(baseLat + 0.001, baseLon, 30), -1);
    auto* middle = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(QGeoCoordinate(baseLat + 0.002, baseLon, 30), -1));
    mission->insertSimpleMissionItem(QGeoCoordinate(baseLat + 0.003, baseLon, 30), -1);
    middle->speedSection()->setSpecifyFlightSpeed(true);
    middle->speedSection()->flightSpeed()->setRawValue(8.0);
    middle->cameraSection()->cameraAction()->setRawValue(CameraSection::TakePhotoIntervalDistance);
    QVERIFY(middle->lastSequenceNumber() > middle->sequenceNumber() + 1);
    master->sendToVehicle();
    QVERIFY(runAll(fixture));
    const int wireCount = fixture.server->items(0).count();
    QVERIFY(wireCount > 3);

    auto reader = _planView();
    reader->loadFromVehicle();
    QVERIFY(runAll(fixture));
    MissionController* read = reader->missionController();
    QCOMPARE(commandsOf(read), (QList<int>{ 16, 16, 16 }));
    auto* folded = read->visualItems()->value<SimpleMissionItem*>(2);
    QVERIFY(folded->speedSection()->settingsSpecified());
    QCOMPARE(folded->speedSection()->flightSpeed()->rawValue().toDouble(), 8.0);
    QVERIFY(folded->cameraSection()->settingsSpecified());
    QCOMPARE(folded->cameraSection()->cameraAction()->rawValue().toInt(), int(CameraSection::TakePhotoIntervalDistance));
    // The items after it keep their order and numbers.
    QCOMPARE(read->visualItems()->value<VisualMissionItem*>(3)->sequenceNumber(), folded->lastSequenceNumber() + 1);
    QCOMPARE(read->visualItems()->value<VisualMissionItem*>(3)->lastSequenceNumber(), wireCount);
}

void MissionTransferTest::unrequestedDownloadKeepsEditedPlan()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    fixture.server->setItems(0, { wire(0, 16, 3, 0.001, 20), wire(1, 16, 3, 0.002, 20), wire(2, 16, 3, 0.003, 20) });
    auto master = _planView();
    QVERIFY(runAll(fixture));
    MissionController* mission = master->missionController();
    mission->removeAll();
    mission->insertSimpleMissionItem(QGeoCoordinate(baseLat - 0.001, baseLon, 50), -1);

    // Somebody else's download (the vehicle's own plan request) of the same manager.
    fixture.vehicle.vehicle->missionManager()->loadFromVehicle();
    QVERIFY(fixture.runToEnd(fixture.vehicle.vehicle->missionManager()));
    QCOMPARE(commandsOf(mission), QList<int>{ 16 });

    master->loadFromVehicle();
    QVERIFY(runAll(fixture));
    QCOMPARE(commandsOf(mission), (QList<int>{ 16, 16, 16 }));
}

void MissionTransferTest::flyViewFollowsCurrentItem()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    fixture.server->setItems(0, { wire(0, 22, 3, 0.0005, 20), wire(1, 16, 3, 0.001, 20), wire(2, 16, 3, 0.002, 20),
                                  wire(3, 16, 3, 0.003, 20), wire(4, 16, 3, 0.004, 20) });
    MissionManager* manager = fixture.vehicle.vehicle->missionManager();
    QVERIFY(fixture.runToEnd(manager));
    manager->loadFromVehicle();
    QVERIFY(fixture.runToEnd(manager));

    PlanMasterController master;
    master.startStaticActiveVehicle(fixture.vehicle.vehicle);
    MissionController* mission = master.missionController();
    QTRY_VERIFY(!mission->syncInProgress());   // built in slices that end on a clock
    QCOMPARE(commandsOf(mission), (QList<int>{ 22, 16, 16, 16, 16 }));
    QCOMPARE(mission->currentMissionIndex(), -1);

    QSignalSpy current(mission, &MissionController::currentMissionIndexChanged);
    QVERIFY(fixture.vehicle.deliver(42, currentItemPayload(3)));
    QVERIFY(QTest::qWaitFor([&]() { return current.count() > 0; }, kVntWaitMs));
    QCOMPARE(mission->currentMissionIndex(), 4);
    for (int i = 0; i < mission->visualItems()->count(); i++) {
        auto* item = mission->visualItems()->value<VisualMissionItem*>(i);
        QCOMPARE(item->isCurrentItem(), item->sequenceNumber() == 4);
    }
}

void MissionTransferTest::showPlanWaitsForInitialRequest()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    auto master = _planView();
    QVERIFY(runAll(fixture));
    MissionController* mission = master->missionController();
    mission->insertSimpleMissionItem(QGeoCoordinate(baseLat, baseLon, 20), -1);
    fixture.vehicle.vehicle->_setInitialPlanRequestComplete(false);
    QVERIFY(mission->showPlanFromManagerVehicle());
    QCOMPARE(commandsOf(mission), QList<int>{ 16 });
}

void MissionTransferTest::arduPilotUploadRightAfterLoadSendsFileHome()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(3));
    auto master = _planView();
    QVERIFY(runAll(fixture));
    QString error;
    QVERIFY2(master->loadFile(QStringLiteral(VNT_PLAN_FIXTURES "/plan_v1.plan"), error), qPrintable(error));
    // No pass of the event loop between the load and the upload.
    master->sendToVehicle();
    QVERIFY(runAll(fixture));
    const QList<SimulatedMissionServer::Item> sent = fixture.server->items(0);
    QCOMPARE(sent.count(), 6);
    QCOMPARE(sent[0].x, int32_t(473900000));
    QCOMPARE(sent[0].y, int32_t(85400000));
    QCOMPARE(sent[0].z, 488.0f);
    QCOMPARE(sent[4].command, uint16_t(177));
    QCOMPARE(sent[4].param1, 2.0f);
}

VNT_TEST_APP_MAIN(MissionTransferTest)

#include "MissionTransferTest.moc"
