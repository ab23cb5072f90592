/*
 * Drives a mission controller held by an offline plan master and checks which items it creates,
 * how it numbers and selects them, and when its signals arrive. Each test calls _startedMaster,
 * which writes firmware and vehicle class to the application settings and only then builds the
 * master, so a plan takes its kind from settings that outlive it. The tests then edit the plan
 * through the controller and read the result back from the item list or from signal spies. Work
 * that the controller and items put off with timers needs the event loop, so some checks are made
 * before waiting and others after.
 */
#include "AppSettings.h"
#include "ComplexMissionItem.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QSettings>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Raw values that planFor writes to the offline editing settings. The first three are firmware
// classes and the rest vehicle classes; the two sets are separate, so the 0 among the vehicle
// classes of the insertion test is not generic.
constexpr int generic    = 0;
constexpr int px4        = 12;
constexpr int ardupilot  = 3;
constexpr int fixedWing  = 1;
constexpr int multiRotor = 2;
constexpr int rover      = 10;
constexpr int vtol       = 20;

SettingsManager* settingsManager()
{
    return vntApp()->toolbox()->settingsManager();
}

// Changes settings shared by the whole process, which stay changed after the test. Call it before
// a plan master is built, as _startedMaster does.
void planFor(int firmwareClass, int vehicleClass)
{
    settingsManager()->appSettings()->offlineEditingFirmwareClass()->setRawValue(firmwareClass);
    settingsManager()->appSettings()->offlineEditingVehicleClass()->setRawValue(vehicleClass);
}

// A pattern item with nothing of its own, to exercise the complex item base.
class TestPatternItem : public ComplexMissionItem
{
public:
    using ComplexMissionItem::ComplexMissionItem;
    // Returned by _presetSettingsGroup. While it is unset the item reports no preset support; a
    // test that stores presets must set it first.
    QString presetGroup;

    // These three forward to functions of the base class, so that a test can call them directly
    // and needs no real pattern with segments or presets.
    void reportSegmentCollision(bool collision) { _segmentTerrainCollisionChanged(collision); }
    bool savePresetObject(const QString& name, const QJsonObject& object) { return _savePresetJson(name, object); }
    QJsonObject loadPresetObject(const QString& name) { return _loadPresetJson(name); }

    QString patternName() const override { return QStringLiteral("Test"); }
    double  minAMSLAltitude() const override { return 0; }
    double  maxAMSLAltitude() const override { return 0; }
    double  complexDistance() const override { return 0; }
    bool    load(const QJsonObject&, int, QString&) override { return true; }
    double  greatestDistanceTo(const QGeoCoordinate&) const override { return 0; }
    // _dirty is inherited, whereas the sequence number is kept in this class.
    bool    dirty() const override { return _dirty; }
    bool    isSimpleItem() const override { return false; }
    bool    isStandaloneCoordinate() const override { return false; }
    bool    specifiesCoordinate() const override { return true; }
    bool    specifiesAltitudeOnly() const override { return false; }
    QString commandDescription() const override { return QString(); }
    QString commandName() const override { return QString(); }
    QString abbreviation() const override { return QString(); }
    QGeoCoordinate coordinate() const override { return QGeoCoordinate(); }
    QGeoCoordinate exitCoordinate() const override { return QGeoCoordinate(); }
    double  amslEntryAlt() const override { return 0; }
    double  amslExitAlt() const override { return 0; }
    int     sequenceNumber() const override { return _seq; }
    // NaN marks the speeds and gimbal angles as not given; 0 would read as a real value.
    double  specifiedFlightSpeed() override { return qQNaN(); }
    double  specifiedClimbSpeed() override { return qQNaN(); }
    double  specifiedDescentSpeed() override { return qQNaN(); }
    double  specified3DSpeed() override { return qQNaN(); }
    double  specifiedGimbalYaw() override { return qQNaN(); }
    double  specifiedGimbalPitch() override { return qQNaN(); }
    bool    exitCoordinateSameAsEntry() const override { return true; }
    void    setDirty(bool dirty) override { _dirty = dirty; }
    void    setCoordinate(const QGeoCoordinate&) override {}
    void    setSequenceNumber(int seq) override { _seq = seq; }
    // Equal to the item's own number, so the item takes up one number and reserves none for
    // further commands. That agrees with appendMissionItems, which adds nothing.
    int     lastSequenceNumber() const override { return _seq; }
    void    save(QJsonArray&) override {}
    QString mapVisualQML() const override { return QString(); }
    void    appendMissionItems(QList<MissionItem*>&, QObject*) override {}
    void    applyNewAltitude(double) override {}
    double  additionalTimeDelay() const override { return 0; }

protected:
    QString _presetSettingsGroup() const override { return presetGroup; }

private:
    int _seq = 0;
};

// Collects the numbering into a plain list, so one comparison covers the whole plan and a gap
// shows how many numbers an item reserves. The model must hold visual mission items, as the
// pointers are used unchecked.
QList<int> sequenceNumbersOf(QmlObjectListModel* items)
{
    QList<int> numbers;
    for (int i = 0; i < items->count(); i++) {
        numbers << items->value<VisualMissionItem*>(i)->sequenceNumber();
    }
    return numbers;
}

} // namespace

// The mission controller's list editing, selection and insertion rules and
// travel bounding cube; the mission settings item, the takeoff item and the
// complex item base with its presets.
class MissionControllerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots through the meta-object. init and cleanup run around each test,
    // and around each row of a test with data; a slot ending in _data only supplies rows to the
    // slot of the same name.
    void init();
    void cleanup();

    void startHoldsOnlyTheSettingsItem();
    void insertionPerClassAndFirmware_data();
    void insertionPerClassAndFirmware();
    void homePlacedNorthOfFirstWaypoint();
    void previousAltitudeCopiedOnlyForExplicitIndex();
    void renumberingReservesSectionItems();
    void badIndexesIgnored_data();
    void badIndexesIgnored();
    void removeSelectsNewLast();
    void removeAllLeavesSettingsItem();
    void selectionFlags_data();
    void selectionFlags();
    void addWayPointAtDistanceAndBearing();
    void travelBoundingCube();
    void complexItemNamesPerClass();

    void settingsItemCoordinateDelay();
    void settingsItemWireForm();
    void takeoffMultiRotorAtLaunch();
    void takeoffDistance_data();
    void takeoffDistance();

    void complexCollisionCount();
    void presetNamesAreSafe();

private:
    // Replaces the current plan by a new one and returns a borrowed pointer; _master stays the
    // owner.
    PlanMasterController* _startedMaster(int firmwareClass, int vehicleClass);
    // Owns the plan of the running test. Treat controllers and items reached through it as gone
    // after cleanup or another call of _startedMaster.
    std::unique_ptr<PlanMasterController> _master;
};

// Sets again what a test may rely on, because settings survive from one test to the next. The 50
// is the altitude that new waypoints are expected to get, and the takeoff rule decides what an
// empty plan accepts first.
void MissionControllerTest::init()
{
    settingsManager()->appSettings()->defaultMissionItemAltitude()->setRawValue(50);
    settingsManager()->planViewSettings()->takeoffItemNotRequired()->setRawValue(false);
}

void MissionControllerTest::cleanup()
{
    _master.reset();
    // Objects released with deleteLater wait for the event loop, which may not run again before
    // the next test. Sending the deferred deletes to all receivers now, after the master is gone,
    // keeps leftovers out of the next plan.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// make_unique finishes the new master before the assignment destroys the old one, so in a test
// that calls this twice both exist for a moment. The settings come first because the new master
// has to find them in place.
PlanMasterController* MissionControllerTest::_startedMaster(int firmwareClass, int vehicleClass)
{
    planFor(firmwareClass, vehicleClass);
    _master = std::make_unique<PlanMasterController>();
    // Chosen before start, so that the controller starts as an editable plan and not as a fly
    // view.
    _master->setFlyView(false);
    _master->start();
    return _master.get();
}

void MissionControllerTest::startHoldsOnlyTheSettingsItem()
{
    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    QVERIFY(_master->offline());
    QCOMPARE(controller->visualItems()->count(), 1);
    QVERIFY(controller->visualItems()->value<MissionSettingsItem*>(0));
    QCOMPARE(controller->visualItems()->value<VisualMissionItem*>(0)->sequenceNumber(), 0);
    // The settings item does not count as content: the list has one entry and the plan still
    // reports that it contains nothing.
    QVERIFY(!controller->containsItems());
    QVERIFY(!controller->dirty());
    QCOMPARE(controller->currentPlanViewSeqNum(), 0);
    // With a takeoff required by init and none in the plan, a takeoff is the one thing that may be
    // inserted; landing and fly-through commands have to wait.
    QVERIFY(controller->onlyInsertTakeoffValid());
    QVERIFY(!controller->isInsertLandValid());
    QVERIFY(!controller->flyThroughCommandsAllowed());
}

// Makes 15 rows, five vehicle classes for each of three firmwares. Takeoff and landing depend on
// the vehicle class alone, the region of interest commands on the firmware alone.
void MissionControllerTest::insertionPerClassAndFirmware_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<int>("takeoffCommand");
    QTest::addColumn<int>("landCommand");     // -1: a landing pattern is asked for
    QTest::addColumn<QList<int>>("roi");      // command, param1
    QTest::addColumn<QList<int>>("cancelRoi");

    // Each pair is a command and its first parameter. PX4 is expected to start and cancel with two
    // different commands. The other two firmwares use command 201 for both, and the parameter
    // tells them apart: 3 starts, 0 cancels.
    const QList<int> roiLocation { 195, 0 };
    const QList<int> roiNone     { 197, 0 };
    const QList<int> roiByMode   { 201, 3 };
    const QList<int> roiOff      { 201, 0 };
    for (int vehicleClass : { fixedWing, multiRotor, rover, vtol, 0 }) {
        // For example, vtol gives takeoff 84 and a landing pattern, fixed wing gives 22 and a
        // pattern, and multirotor gives 22 and the simple command 20.
        const int takeoff = vehicleClass == vtol ? 84 : 22;
        const int land = (vehicleClass == fixedWing || vehicleClass == vtol) ? -1 : 20;
        QTest::addRow("px4 class %d", vehicleClass)       << px4 << vehicleClass << takeoff << land << roiLocation << roiNone;
        QTest::addRow("ardupilot class %d", vehicleClass) << ardupilot << vehicleClass << takeoff << land << roiByMode << roiOff;
        QTest::addRow("generic class %d", vehicleClass)   << generic << vehicleClass << takeoff << land << roiByMode << roiOff;
    }
}

void MissionControllerTest::insertionPerClassAndFirmware()
{
    QFETCH(int, firmware);
    QFETCH(int, vehicleClass);
    QFETCH(int, takeoffCommand);
    QFETCH(int, landCommand);
    QFETCH(QList<int>, roi);
    QFETCH(QList<int>, cancelRoi);

    MissionController* controller = _startedMaster(firmware, vehicleClass)->missionController();
    const QGeoCoordinate point(47.3, 8.5);

    // Index -1 appends. As the first insertion the takeoff gets index 1, right after the settings
    // item, and the removal at the end of this test counts on that.
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(controller->insertTakeoffItem(point, -1));
    QVERIFY(takeoff);
    QCOMPARE(takeoff->command(), takeoffCommand);
    QCOMPARE(controller->takeoffMissionItem(), takeoff);

    QVERIFY(controller->insertSimpleMissionItem(point, -1));

    auto* roiItem = qobject_cast<SimpleMissionItem*>(controller->insertROIMissionItem(point, -1));
    QVERIFY(roiItem);
    // The inner parentheses are needed: without them the preprocessor would split the braced list
    // at its commas into extra macro arguments. Command and parameter are compared together
    // because 201 alone does not tell start from cancel.
    QCOMPARE((QList<int>{ roiItem->command(), int(roiItem->missionItem().param1()) }), roi);
    auto* cancelItem = qobject_cast<SimpleMissionItem*>(controller->insertCancelROIMissionItem(-1));
    QVERIFY(cancelItem);
    QCOMPARE((QList<int>{ cancelItem->command(), int(cancelItem->missionItem().param1()) }), cancelRoi);

    VisualMissionItem* land = controller->insertLandItem(point, -1);
    if (landCommand == -1) {
        // The landing pattern of the class.
        auto* pattern = qobject_cast<ComplexMissionItem*>(land);
        QVERIFY(pattern);
        QCOMPARE(pattern->patternName(), vehicleClass == vtol ? MissionController::vtolLandingComplexItemName()
                                                              : MissionController::fixedWingLandingComplexItemName());
    } else {
        QCOMPARE(qobject_cast<SimpleMissionItem*>(land)->command(), landCommand);
    }
    QVERIFY(controller->dirty());
    QVERIFY(controller->containsItems());

    // Removes the takeoff. The controller keeps a separate pointer to it, which has to be cleared
    // along with the list entry or it would refer to a removed item.
    controller->removeVisualItem(1);
    QVERIFY(!controller->takeoffMissionItem());
}

void MissionControllerTest::homePlacedNorthOfFirstWaypoint()
{
    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    QVERIFY(!controller->plannedHomePosition().isValid());
    const QGeoCoordinate waypoint(47.3, 8.5);
    controller->insertSimpleMissionItem(waypoint, -1);
    const QGeoCoordinate home = controller->plannedHomePosition();
    QVERIFY(home.isValid());
    // Compared in tenths of a metre: 300 means 30.0 m. Rounding absorbs the small error of
    // computing a position and measuring back to it.
    QCOMPARE(qRound(waypoint.distanceTo(home) * 10), 300);
    QCOMPARE(qRound(waypoint.azimuthTo(home)), 0);
    // A QGeoCoordinate without an altitude reports NaN, so this also shows that the home position
    // was given one.
    QCOMPARE(home.altitude(), 0.0);
}

void MissionControllerTest::previousAltitudeCopiedOnlyForExplicitIndex()
{
    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    auto* first = qobject_cast<SimpleMissionItem*>(controller->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5), -1));
    // Altitude and mode both differ from the defaults, so a copied value can be told from a
    // default one below.
    first->altitude()->setRawValue(120);
    first->setAltitudeMode(VantoraQmlGlobal::AltitudeModeAbsolute);

    auto* appended = qobject_cast<SimpleMissionItem*>(controller->insertSimpleMissionItem(QGeoCoordinate(47.31, 8.5), -1));
    // Appended with -1, the item ignores the 120 before it and takes the default of 50.
    QCOMPARE(appended->altitude()->rawValue().toDouble(), 50.0);

    // Index 2 puts the new item straight after first, which is at 1, so first is the previous
    // item. Its 120 is copied, but not its absolute mode: the mode remains relative.
    auto* inserted = qobject_cast<SimpleMissionItem*>(controller->insertSimpleMissionItem(QGeoCoordinate(47.305, 8.5), 2));
    QCOMPARE(inserted->altitude()->rawValue().toDouble(), 120.0);
    QCOMPARE(inserted->altitudeMode(), VantoraQmlGlobal::AltitudeModeRelative);

    // Without a global altitude mode each item has its own, so the next insertion at 2 takes over
    // the mode of first as well as its altitude.
    controller->setGlobalAltitudeMode(VantoraQmlGlobal::AltitudeModeNone);
    auto* mixed = qobject_cast<SimpleMissionItem*>(controller->insertSimpleMissionItem(QGeoCoordinate(47.302, 8.5), 2));
    QCOMPARE(mixed->altitude()->rawValue().toDouble(), 120.0);
    QCOMPARE(mixed->altitudeMode(), VantoraQmlGlobal::AltitudeModeAbsolute);
}

void MissionControllerTest::renumberingReservesSectionItems()
{
    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    auto* first = qobject_cast<SimpleMissionItem*>(controller->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5), -1));
    controller->insertSimpleMissionItem(QGeoCoordinate(47.31, 8.5), -1);
    QCOMPARE(sequenceNumbersOf(controller->visualItems()), (QList<int>{ 0, 1, 2 }));

    first->speedSection()->setSpecifyFlightSpeed(true);
    first->speedSection()->setSpecifyClimbSpeed(true);
    // first keeps number 1 and its two speed commands reserve 2 and 3, so the next waypoint moves
    // from 2 to 4. The check follows directly, so renumbering must happen within the setter and
    // not wait for the event loop.
    QCOMPARE(sequenceNumbersOf(controller->visualItems()), (QList<int>{ 0, 1, 4 }));

    controller->settingsItem()->speedSection()->setSpecifyFlightSpeed(true);
    // The speed command of the settings item takes number 1. first moves to 2, its own commands
    // take 3 and 4, and the last waypoint gets 5.
    QCOMPARE(sequenceNumbersOf(controller->visualItems()), (QList<int>{ 0, 2, 5 }));
}

void MissionControllerTest::badIndexesIgnored_data()
{
    QTest::addColumn<int>("index");
    // The plan has two entries, at 0 and 1. Index 0 belongs to the settings item, -1 is the one
    // negative value with a meaning, and 3 lies beyond the place after the last entry.
    QTest::newRow("settings item's place") << 0;
    QTest::newRow("below -1") << -5;
    QTest::newRow("past the end") << 3;
}

void MissionControllerTest::badIndexesIgnored()
{
    QFETCH(int, index);
    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    controller->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5), -1);
    QCOMPARE(controller->visualItems()->count(), 2);

    // A refused insertion returns null, so callers have to check the result before using it.
    QVERIFY(!controller->insertSimpleMissionItem(QGeoCoordinate(47.31, 8.5), index));
    QVERIFY(!controller->insertTakeoffItem(QGeoCoordinate(), index));
    QVERIFY(!controller->insertROIMissionItem(QGeoCoordinate(47.31, 8.5), index));
    controller->removeVisualItem(index);
    // An index equal to the count is one past the last entry and must be ignored too.
    controller->removeVisualItem(controller->visualItems()->count());
    QCOMPARE(controller->visualItems()->count(), 2);
    QVERIFY(controller->visualItems()->value<MissionSettingsItem*>(0));
}

void MissionControllerTest::removeSelectsNewLast()
{
    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    for (int i = 0; i < 3; i++) {
        controller->insertSimpleMissionItem(QGeoCoordinate(47.3 + i * 0.01, 8.5), -1);
    }
    // The insertions have set the flag. Clearing it here makes the last check depend on the
    // removal alone.
    controller->setDirty(false);
    controller->removeVisualItem(3);
    QCOMPARE(controller->visualItems()->count(), 3);
    // Entries 0 to 2 remain, so the selection falls back to 2. Index and sequence number agree
    // only because no item here reserves extra numbers.
    QCOMPARE(controller->currentPlanViewVIIndex(), 2);
    QCOMPARE(controller->currentPlanViewSeqNum(), 2);
    QVERIFY(controller->dirty());
}

void MissionControllerTest::removeAllLeavesSettingsItem()
{
    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    controller->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5), -1);
    // The explicit index puts the takeoff in front of the waypoint already there, and it is
    // accepted without a valid coordinate.
    controller->insertTakeoffItem(QGeoCoordinate(), 1);
    controller->removeAll();
    QCOMPARE(controller->visualItems()->count(), 1);
    QVERIFY(controller->visualItems()->value<MissionSettingsItem*>(0));
    QVERIFY(!controller->takeoffMissionItem());
    // The plan was already dirty from the insertions, so this shows that removeAll does not reset
    // the flag: an emptied plan still counts as changed.
    QVERIFY(controller->dirty());
}

// Gives the flags expected when each item is selected in turn. Takeoff and land are invalid in
// each row, as the plan already holds both. Fly-through commands are refused on the settings item
// and on the final item.
void MissionControllerTest::selectionFlags_data()
{
    QTest::addColumn<int>("sequenceNumber");
    QTest::addColumn<QList<bool>>("flags");   // takeoff valid, land valid, fly-through allowed, ROI active, ROI begins here

    // Plan: 0 settings, 1 takeoff, 2 waypoint, 3 ROI, 4 waypoint, 5 cancel ROI, 6 waypoint, 7 return to launch.
    QTest::newRow("settings item")   << 0 << QList<bool>{ false, false, false, false, false };
    QTest::newRow("takeoff")         << 1 << QList<bool>{ false, false, true,  false, false };
    QTest::newRow("waypoint")        << 2 << QList<bool>{ false, false, true,  false, false };
    // The region of interest is active from the item that starts it up to, but not including, the
    // one that cancels it: on at 3 and 4, off at 5. The begin flag is set on 3 alone.
    QTest::newRow("ROI begins")      << 3 << QList<bool>{ false, false, true,  true,  true  };
    QTest::newRow("inside ROI")      << 4 << QList<bool>{ false, false, true,  true,  false };
    QTest::newRow("ROI cancelled")   << 5 << QList<bool>{ false, false, true,  false, false };
    QTest::newRow("land")            << 7 << QList<bool>{ false, false, false, false, false };
}

void MissionControllerTest::selectionFlags()
{
    QFETCH(int, sequenceNumber);
    QFETCH(QList<bool>, flags);

    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    const QGeoCoordinate point(47.3, 8.5);
    controller->insertTakeoffItem(point, -1);
    controller->insertSimpleMissionItem(point.atDistanceAndAzimuth(100, 0), -1);
    controller->insertROIMissionItem(point.atDistanceAndAzimuth(100, 90), -1);
    controller->insertSimpleMissionItem(point.atDistanceAndAzimuth(200, 0), -1);
    controller->insertCancelROIMissionItem(-1);
    controller->insertSimpleMissionItem(point.atDistanceAndAzimuth(300, 0), -1);
    controller->insertLandItem(point, -1);
    // Confirms that no item reserves extra numbers, so the numbers in the data rows are list
    // positions too.
    QCOMPARE(sequenceNumbersOf(controller->visualItems()), (QList<int>{ 0, 1, 2, 3, 4, 5, 6, 7 }));

    // Forced, so that the flags are worked out for this number whatever item the insertions left
    // selected.
    controller->setCurrentPlanViewSeqNum(sequenceNumber, true);
    const QList<bool> actual { controller->isInsertTakeoffValid(), controller->isInsertLandValid(), controller->flyThroughCommandsAllowed(),
                               controller->isROIActive(), controller->isROIBeginCurrentItem() };
    QCOMPARE(actual, flags);
    QCOMPARE(controller->currentPlanViewSeqNum(), sequenceNumber);
    QVERIFY(controller->currentPlanViewItem()->isCurrentItem());
    QVERIFY(!controller->onlyInsertTakeoffValid());

    // The same number without force changes nothing and says nothing.
    QSignalSpy spy(controller, &MissionController::currentPlanViewSeqNumChanged);
    controller->setCurrentPlanViewSeqNum(sequenceNumber, false);
    // A second selection without force must stop early; otherwise listeners that select in
    // response to the signal could keep triggering one another.
    QCOMPARE(spy.count(), 0);
}

void MissionControllerTest::addWayPointAtDistanceAndBearing()
{
    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    const QGeoCoordinate start(47.3, 8.5);
    // The third argument makes the new item current. That matters here because addWayPoint
    // measures from the current item.
    controller->insertSimpleMissionItem(start, -1, true);
    // Bearing in degrees and distance in metres must both be set before addWayPoint, which takes
    // the new position from them.
    controller->setAngleToLastWayPoint(90);
    controller->setDistanceToLastWayPoint(100);
    controller->addWayPoint();
    QCOMPARE(controller->visualItems()->count(), 3);
    auto* added = controller->visualItems()->value<SimpleMissionItem*>(2);
    // Rounded to whole metres and degrees, since computing a position on the globe and measuring
    // back is not exact.
    QCOMPARE(qRound(start.distanceTo(added->coordinate())), 100);
    QCOMPARE(qRound(start.azimuthTo(added->coordinate())), 90);
    QCOMPARE(added->altitude()->rawValue().toDouble(), 50.0);
    // The added waypoint becomes current, so repeated calls would chain from one point to the
    // next.
    QCOMPARE(controller->currentPlanViewItem(), added);

    // Not a waypoint or takeoff: nothing.
    auto* roi = controller->insertROIMissionItem(start, -1, true);
    QVERIFY(roi);
    controller->addWayPoint();
    // The region of interest item is the fourth entry; a count still at 4 shows that the call
    // added nothing.
    QCOMPARE(controller->visualItems()->count(), 4);
}

void MissionControllerTest::travelBoundingCube()
{
    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    // The spy has to exist before the first insertion, or an early signal would be missed.
    QSignalSpy cube(controller, &MissionController::missionBoundingCubeChanged);
    controller->insertSimpleMissionItem(QGeoCoordinate(47.30, 8.50), -1);
    controller->insertSimpleMissionItem(QGeoCoordinate(47.32, 8.47), -1);
    controller->insertROIMissionItem(QGeoCoordinate(48.0, 9.0), -1);   // does not count
    // Halfway through the update interval nothing may have been sent. The three insertions are
    // then expected to end in a single signal, not one each.
    QTest::qWait(MissionController::updateTimerMsecs / 2);
    QCOMPARE(cube.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(cube.count(), 1, MissionController::updateTimerMsecs * 2);
    VntGeoBoundingCube* travel = controller->travelBoundingCube();
    // The north-west corner combines the greatest latitude with the least longitude, here both
    // from the second waypoint; the first gives the south-east corner. If the region of interest
    // counted, the corners would reach latitude 48.0 and longitude 9.0.
    QCOMPARE(travel->pointNW().latitude(), 47.32);
    QCOMPARE(travel->pointNW().longitude(), 8.47);
    QCOMPARE(travel->pointSE().latitude(), 47.30);
    QCOMPARE(travel->pointSE().longitude(), 8.50);
    QCOMPARE(travel->pointNW().altitude(), 50.0);
    // Without a takeoff item, the first waypoint serves as the takeoff coordinate.
    QCOMPARE(controller->takeoffCoordinate(), QGeoCoordinate(47.30, 8.50));
}

void MissionControllerTest::complexItemNamesPerClass()
{
    // Each call starts a new plan and drops the previous one, so the names are compared at once
    // and no controller is kept. The comparison covers their order as well.
    QCOMPARE(_startedMaster(px4, fixedWing)->missionController()->complexMissionItemNames(),
             (QStringList{ "Survey", "Corridor Scan" }));
    QCOMPARE(_startedMaster(px4, multiRotor)->missionController()->complexMissionItemNames(),
             (QStringList{ "Survey", "Corridor Scan", "Structure Scan" }));
}

//-----------------------------------------------------------------------------
// Mission settings item

void MissionControllerTest::settingsItemCoordinateDelay()
{
    MissionSettingsItem* settings = _startedMaster(px4, multiRotor)->missionController()->settingsItem();
    QSignalSpy moved(settings, &VisualMissionItem::coordinateChanged);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 3; i++) {
        // Each call comes about 100 ms after the one before and restarts the delay, as when a
        // marker is dragged on the map.
        settings->setCoordinate(QGeoCoordinate(47.3 + i * 0.001, 8.5));
        QTest::qWait(100);
    }
    QCOMPARE(moved.count(), 0);
    QTRY_COMPARE(moved.count(), 1);
    // The third call comes after two waits of 100 ms, so a delay restarted by each call cannot end
    // before 200 ms plus the full delay. One counted from the first call would end sooner and fail
    // here.
    QVERIFY(timer.elapsed() >= 200 + MissionSettingsItem::coordinateDelayMsecs);
    // The last of the three positions wins: 47.3 + 2 x 0.001.
    QCOMPARE(settings->coordinate().latitude(), 47.302);

    // The current coordinate starts nothing.
    settings->setCoordinate(settings->coordinate());
    // Waits longer than a full delay, so that a timer started by mistake would have fired before
    // the count is checked.
    QTest::qWait(MissionSettingsItem::coordinateDelayMsecs + 100);
    QCOMPARE(moved.count(), 1);

    // A launch altitude moves the coordinate's altitude at once.
    settings->plannedHomePositionAltitude()->setRawValue(432.0);
    QCOMPARE(settings->coordinate().altitude(), 432.0);
    QCOMPARE(settings->amslEntryAlt(), 432.0);
}

void MissionControllerTest::settingsItemWireForm()
{
    MissionSettingsItem* settings = _startedMaster(px4, multiRotor)->missionController()->settingsItem();
    // Sets the position at once. setCoordinate would put it off, and the commands built below
    // would not contain it yet.
    settings->_setCoordinateWorker(QGeoCoordinate(47.3, 8.5));
    settings->plannedHomePositionAltitude()->setRawValue(410.0);
    settings->acceptance()->setRawValue(3.0);

    // Passed as the parent of the appended commands, so they are destroyed with it at the end of
    // the test. Clearing the list further down drops only the pointers.
    QObject parent;
    QList<MissionItem*> items;
    settings->appendMissionItems(items, &parent);
    QCOMPARE(items.count(), 1);
    const MissionItem* home = items.first();
    QCOMPARE(home->command(), 16);
    QCOMPARE(home->frame(), 0);
    // param2 carries the acceptance set above, param5 the latitude and param7 the launch altitude.
    // param4 is NaN as long as no yaw is given.
    QCOMPARE(home->param2(), 3.0);
    QVERIFY(std::isnan(home->param4()));
    QCOMPARE(home->param5(), 47.3);
    QCOMPARE(home->param7(), 410.0);

    QJsonArray saved;
    settings->save(saved);
    // The home command goes into the list for the vehicle, but save adds nothing to the array of
    // saved items.
    QVERIFY(saved.isEmpty());

    // Mission-start commands: home, then camera, then speed.
    settings->cameraSection()->cameraAction()->setRawValue(CameraSection::TakePhoto);
    settings->speedSection()->setSpecifyFlightSpeed(true);
    items.clear();
    settings->appendMissionItems(items, &parent);
    QCOMPARE(items.count(), 3);
    QCOMPARE(items[1]->command(), 2000);
    QCOMPARE(items[2]->command(), 178);
    // Home, camera and speed take the numbers 0, 1 and 2, so the last number has to grow with the
    // sections in use.
    QCOMPARE(settings->lastSequenceNumber(), 2);

    QSignalSpy entry(settings, &MissionSettingsItem::missionEntryModeChanged);
    settings->setMissionEntryMode(settings->missionEntryMode());
    // Setting the mode it already has still sends the signal, so a listener must not take the
    // signal as proof of a new value.
    QCOMPARE(entry.count(), 1);
    QSignalSpy acceptance(settings, &MissionSettingsItem::acceptanceChanged);
    settings->vehicleYaw()->setRawValue(45.0);
    // A change of yaw is announced through acceptanceChanged, so whoever follows that signal has
    // to expect yaw edits too. It also marks the yaw as touched.
    QCOMPARE(acceptance.count(), 1);
    QVERIFY(settings->vehicleYawTouched());
}

//-----------------------------------------------------------------------------
// Takeoff item

void MissionControllerTest::takeoffMultiRotorAtLaunch()
{
    MissionController* controller = _startedMaster(px4, multiRotor)->missionController();
    // The launch position must be known before the insertion: the takeoff is given no valid
    // coordinate and takes its place from launch.
    controller->settingsItem()->_setCoordinateWorker(QGeoCoordinate(47.3, 8.5));
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(controller->insertTakeoffItem(QGeoCoordinate(), -1));
    // A multirotor climbs straight up from launch, so with launch known the item has its place and
    // no wizard step is left.
    QVERIFY(takeoff->launchTakeoffAtSameLocation());
    QVERIFY(!takeoff->wizardMode());
    QCOMPARE(takeoff->coordinate(), QGeoCoordinate(47.3, 8.5));

    // Moving the takeoff point moves the launch position, 500 ms later.
    takeoff->setCoordinate(QGeoCoordinate(47.31, 8.5));
    // Read before the event loop runs: the launch position is still the old one. The next check
    // keeps the loop running until the delayed move arrives.
    QCOMPARE(controller->plannedHomePosition().latitude(), 47.3);
    QTRY_COMPARE(controller->plannedHomePosition().latitude(), 47.31);
}

// Expected distances for a takeoff altitude of 50. The first row is about 86.6 m, the ground
// covered in climbing 50 m at 30 degrees. The second is 1.5 times the altitude value. The third
// does not depend on altitude and equals the setting written by the test itself.
void MissionControllerTest::takeoffDistance_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<int>("altitudeMode");
    QTest::addColumn<double>("distance");

    QTest::newRow("fixed wing relative: 50 / tan 30") << fixedWing << int(VantoraQmlGlobal::AltitudeModeRelative) << 50.0 / std::tan(M_PI / 6);
    QTest::newRow("fixed wing absolute: 1.5 x 50") << fixedWing << int(VantoraQmlGlobal::AltitudeModeAbsolute) << 75.0;
    QTest::newRow("vtol: transition distance") << vtol << int(VantoraQmlGlobal::AltitudeModeRelative) << 300.0;
}

void MissionControllerTest::takeoffDistance()
{
    QFETCH(int, vehicleClass);
    QFETCH(int, altitudeMode);
    QFETCH(double, distance);

    // init does not restore this setting, so the test writes it itself, before the takeoff item is
    // created.
    settingsManager()->planViewSettings()->vtolTransitionDistance()->setRawValue(300.0);
    MissionController* controller = _startedMaster(px4, vehicleClass)->missionController();
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(controller->insertTakeoffItem(QGeoCoordinate(), -1));
    // These vehicles need ground to climb over, so launch and takeoff are separate points. With no
    // launch position yet the item stays in wizard mode, has no valid coordinate and cannot be
    // saved.
    QVERIFY(!takeoff->launchTakeoffAtSameLocation());
    QVERIFY(takeoff->wizardMode());
    QVERIFY(!takeoff->coordinate().isValid());
    QCOMPARE(takeoff->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);

    // Altitude and mode are set first because setting the launch coordinate works out the takeoff
    // point from them.
    takeoff->altitude()->setRawValue(50);
    takeoff->setAltitudeMode(static_cast<VantoraQmlGlobal::AltitudeMode>(altitudeMode));
    const QGeoCoordinate launch(47.3, 8.5);
    takeoff->setLaunchCoordinate(launch);
    // Both sides are rounded to tenths of a metre; for the first row 86.6025 becomes 866 on either
    // side.
    QCOMPARE(qRound(launch.distanceTo(takeoff->coordinate()) * 10), qRound(distance * 10));
    QCOMPARE(qRound(launch.azimuthTo(takeoff->coordinate())), 0);
}

//-----------------------------------------------------------------------------
// Complex item base

void MissionControllerTest::complexCollisionCount()
{
    _startedMaster(px4, multiRotor);
    // A local item is destroyed when the test returns, before cleanup drops the master it was
    // given.
    TestPatternItem item(_master.get(), false);
    QVERIFY(!item.presetsSupported());
    QVERIFY(item.isIncomplete());
    QSignalSpy collision(&item, &VisualMissionItem::terrainCollisionChanged);
    // The base counts colliding segments: the calls take the count through 1, 2, 1 and 0. The item
    // stays in collision until the last segment is clear, so the third call, although it reports
    // false, still sends true.
    item.reportSegmentCollision(true);
    item.reportSegmentCollision(true);
    item.reportSegmentCollision(false);
    item.reportSegmentCollision(false);
    QList<bool> reported;
    for (const QList<QVariant>& args : collision) {
        reported << args.at(0).toBool();
    }
    QCOMPARE(reported, (QList<bool>{ true, true, true, false }));
    QVERIFY(!item.terrainCollision());
}

void MissionControllerTest::presetNamesAreSafe()
{
    _startedMaster(px4, multiRotor);
    TestPatternItem item(_master.get(), false);
    item.presetGroup = QStringLiteral("TestPattern");
    QVERIFY(item.presetsSupported());
    // Presets are stored with QSettings and survive the process. The group is cleared here as well
    // as at the end because a failed check leaves the test early and skips the final removal.
    QSettings().remove(QStringLiteral("TestPattern"));

    QVERIFY(item.savePresetObject(QStringLiteral("low"), QJsonObject{ { "altitude", 30 } }));
    QVERIFY(item.savePresetObject(QStringLiteral("high"), QJsonObject{ { "altitude", 90 } }));
    QCOMPARE(item.loadPresetObject(QStringLiteral("high"))["altitude"].toInt(), 90);

    // Names that would address other keys or the whole group are refused.
    for (const QString& bad : { QString(), QStringLiteral("  "), QStringLiteral("a/b"), QStringLiteral("..\\x") }) {
        QVERIFY(!item.savePresetObject(bad, QJsonObject{ { "altitude", 1 } }));
        // A refused name loads as an empty object, which a caller cannot tell from a preset saved
        // empty.
        QVERIFY(item.loadPresetObject(bad).isEmpty());
        // QSettings takes a slash as a group separator, and removing an empty key clears the whole
        // current group. A bad name passed on to it could therefore delete the two good presets,
        // which the list below shows are still there.
        item.deletePreset(bad);
    }
    QStringList names = item.presetNames();
    // Sorted so that the check does not depend on the order in which names are returned.
    names.sort();
    QCOMPARE(names, (QStringList{ "high", "low" }));

    QSignalSpy changed(&item, &ComplexMissionItem::presetNamesChanged);
    item.deletePreset(QStringLiteral("missing"));
    // Deleting a name that does not exist still sends the signal once. The spy was created after
    // the loop, so the refused names are not part of this count.
    QCOMPARE(changed.count(), 1);
    item.deletePreset(QStringLiteral("low"));
    QCOMPARE(item.presetNames(), QStringList{ "high" });
    QSettings().remove(QStringLiteral("TestPattern"));
}

// The class with Q_OBJECT is declared in a source file and not in a header, so the moc output has
// to be included at the end, after the class definition.
VNT_TEST_APP_MAIN(MissionControllerTest)
#include "MissionControllerTest.moc"
