/*
 * Starts a plan master offline for one vehicle class at a time and checks which creators it
 * offers, that their pictures load, and what mission createPlan leaves behind. The tests get their
 * master from _startedMaster, which writes the offline firmware and vehicle class before it builds
 * and starts the master. _master owns it until cleanup, so creators, controllers and items reached
 * through it are borrowed and must not outlive the test. The settings belong to the application,
 * not to the master, and so stay as the last test left them.
 */
#include "AppSettings.h"
#include "BlankPlanCreator.h"
#include "ComplexMissionItem.h"
#include "FixedWingLandingComplexItem.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "PlanCreator.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "VTOLLandingComplexItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QImage>
#include <QtTest>

#include <memory>

namespace {

// These go unconverted into the offline class settings through setRawValue, and the vehicle class
// is compared with vehicleType(), so the numbers must match what both use.
constexpr int pcPx4        = 12;
constexpr int pcFixedWing  = 1;
constexpr int pcMultiRotor = 2;
constexpr int pcVtol       = 20;
constexpr int pcRover      = 10;

const QGeoCoordinate mapCenter(47.3977, 8.5456);

SettingsManager* pcSettings()
{
    return vntApp()->toolbox()->settingsManager();
}

// Keeps the list's order, so comparing the result checks the order of the creators as well as
// which ones exist.
QStringList creatorNames(QmlObjectListModel* creators)
{
    QStringList names;
    for (int i = 0; i < creators->count(); i++) {
        names << creators->value<PlanCreator*>(i)->name();
    }
    return names;
}

// Gives the first creator whose name matches exactly, case included, or nullptr when none does.
PlanCreator* creatorNamed(QmlObjectListModel* creators, const QString& name)
{
    for (int i = 0; i < creators->count(); i++) {
        if (creators->value<PlanCreator*>(i)->name() == name) {
            return creators->value<PlanCreator*>(i);
        }
    }
    return nullptr;
}

} // namespace

// The plan creators: the list per vehicle class, their pictures, and the plans
// they start.
class PlanCreatorTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creatorsPerVehicleClass_data();
    void creatorsPerVehicleClass();
    void picturesLoad();
    void blankClearsThePlan();
    void patternPlanPerVehicleClass_data();
    void patternPlanPerVehicleClass();
    void structureScanStartsInWizardMode();

private:
    PlanMasterController* _startedMaster(int vehicleClass);
    std::unique_ptr<PlanMasterController> _master;
};

void PlanCreatorTest::init()
{
    pcSettings()->appSettings()->defaultMissionItemAltitude()->setRawValue(50);
    // A double negative: false keeps the takeoff item required, and the pattern test expects one
    // at index 1.
    pcSettings()->planViewSettings()->takeoffItemNotRequired()->setRawValue(false);
}

void PlanCreatorTest::cleanup()
{
    _master.reset();
    // Runs after the reset so that objects the master's destruction handed to deleteLater() are
    // deleted now, rather than lingering into the next test. Deferred deletes have to be asked for
    // by event type here; nullptr means for every receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The settings are written first so that the master is built with the wanted class already in
// place. The returned pointer stays owned by _master.
PlanMasterController* PlanCreatorTest::_startedMaster(int vehicleClass)
{
    pcSettings()->appSettings()->offlineEditingFirmwareClass()->setRawValue(pcPx4);
    pcSettings()->appSettings()->offlineEditingVehicleClass()->setRawValue(vehicleClass);
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
    return _master.get();
}

void PlanCreatorTest::creatorsPerVehicleClass_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<QStringList>("names");
    const QStringList all { "Blank", "Survey", "Corridor Scan", "Structure Scan" };
    QTest::newRow("multi-rotor") << pcMultiRotor << all;
    QTest::newRow("vtol")        << pcVtol       << all;
    QTest::newRow("rover")       << pcRover      << all;
    // Fixed wing is the one class here without a structure scan.
    QTest::newRow("fixed wing")  << pcFixedWing  << QStringList{ "Blank", "Survey", "Corridor Scan" };
}

void PlanCreatorTest::creatorsPerVehicleClass()
{
    QFETCH(int, vehicleClass);
    QFETCH(QStringList, names);

    PlanMasterController* master = _startedMaster(vehicleClass);
    QVERIFY(master->planCreators());
    QCOMPARE(creatorNames(master->planCreators()), names);
    for (int i = 0; i < master->planCreators()->count(); i++) {
        // As QObject children of the master, the creators are deleted along with it.
        QCOMPARE(master->planCreators()->value<PlanCreator*>(i)->parent(), master);
    }

    // A class change of the vehicle the plan is for adds or drops the structure scan once.
    Fact* offlineClass = pcSettings()->appSettings()->offlineEditingVehicleClass();
    // Picks a class from the other side of the structure scan divide: the vtol row goes from 4
    // creators to 3 and back to 4, the fixed wing row from 3 to 4 and back to 3.
    const int otherClass = vehicleClass == pcFixedWing ? pcMultiRotor : pcFixedWing;
    offlineClass->setRawValue(otherClass);
    // No events are processed in between, so the vehicle and the list must follow the setting
    // within the setRawValue call.
    QCOMPARE(master->controllerVehicle()->vehicleType(), otherClass);
    QCOMPARE(master->planCreators()->count(), otherClass == pcFixedWing ? 3 : 4);
    offlineClass->setRawValue(vehicleClass);
    // Names rather than a count, so a structure scan put back in the wrong place fails too.
    QCOMPARE(creatorNames(master->planCreators()), names);
}

void PlanCreatorTest::picturesLoad()
{
    PlanMasterController* master = _startedMaster(pcMultiRotor);
    const QStringList expected {
        "/qmlimages/PlanCreator/BlankPlanCreator.png",
        "/qmlimages/PlanCreator/SurveyPlanCreator.png",
        "/qmlimages/PlanCreator/CorridorScanPlanCreator.png",
        "/qmlimages/PlanCreator/StructureScanPlanCreator.png",
    };
    // Checked before the loop, which pairs creators and pictures by index.
    QCOMPARE(master->planCreators()->count(), expected.count());
    for (int i = 0; i < expected.count(); i++) {
        const QString resource = master->planCreators()->value<PlanCreator*>(i)->imageResource();
        QCOMPARE(resource, expected[i]);
        // The leading colon turns the path into a Qt resource path, ":/qmlimages/...". A missing
        // or undecodable picture gives a null image.
        const QImage image(QStringLiteral(":") + resource);
        QVERIFY2(!image.isNull(), qPrintable(resource));
    }
}

void PlanCreatorTest::blankClearsThePlan()
{
    PlanMasterController* master = _startedMaster(pcMultiRotor);
    MissionController* controller = master->missionController();
    controller->insertTakeoffItem(mapCenter, -1, false);
    controller->insertSimpleMissionItem(mapCenter.atDistanceAndAzimuth(100, 0), -1, false);
    // The plan must be dirty beforehand, or the later check for a clean plan would prove nothing.
    QVERIFY(master->dirty());
    QCOMPARE(controller->visualItems()->count(), 3);

    creatorNamed(master->planCreators(), QStringLiteral("Blank"))->createPlan(mapCenter);
    // An empty plan still counts 1, because the settings item stays at index 0.
    QCOMPARE(controller->visualItems()->count(), 1);
    QVERIFY(controller->visualItems()->value<MissionSettingsItem*>(0));
    QVERIFY(!master->dirty());
    QVERIFY(master->currentPlanFile().isEmpty());
    QVERIFY(!master->geoFenceController()->containsItems());
    QVERIFY(!master->rallyPointController()->containsItems());
}

// The rows reach each branch of the landing switch. The creator's name is also the pattern name
// expected in the finished plan.
void PlanCreatorTest::patternPlanPerVehicleClass_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<QString>("creator");
    QTest::newRow("survey, fixed wing")          << pcFixedWing  << "Survey";
    QTest::newRow("survey, multi-rotor")         << pcMultiRotor << "Survey";
    QTest::newRow("corridor scan, vtol")         << pcVtol       << "Corridor Scan";
    QTest::newRow("structure scan, multi-rotor") << pcMultiRotor << "Structure Scan";
}

void PlanCreatorTest::patternPlanPerVehicleClass()
{
    QFETCH(int, vehicleClass);
    QFETCH(QString, creator);

    PlanMasterController* master = _startedMaster(vehicleClass);
    MissionController* controller = master->missionController();
    // An item already in the plan shows that createPlan replaces the mission: were it kept, the
    // final count would be 5 instead of 4.
    controller->insertSimpleMissionItem(mapCenter.atDistanceAndAzimuth(500, 0), -1, false);

    PlanCreator* planCreator = creatorNamed(master->planCreators(), creator);
    QVERIFY(planCreator);
    planCreator->createPlan(mapCenter);

    QmlObjectListModel* items = controller->visualItems();
    QVERIFY(items->value<MissionSettingsItem*>(0));
    QVERIFY(items->count() >= 3);
    QVERIFY(qobject_cast<TakeoffMissionItem*>(items->value<QObject*>(1)));
    // The current item is tracked by sequence number, not by list index, so the takeoff's own
    // number is compared.
    QCOMPARE(controller->currentPlanViewSeqNum(), items->value<VisualMissionItem*>(1)->sequenceNumber());
    QVERIFY(items->value<VisualMissionItem*>(1)->isCurrentItem());

    // The landing, or return, by vehicle class.
    QObject* last = items->value<QObject*>(items->count() - 1);
    switch (vehicleClass) {
    case pcFixedWing:
        QVERIFY(qobject_cast<FixedWingLandingComplexItem*>(last));
        break;
    case pcVtol:
        QVERIFY(qobject_cast<VTOLLandingComplexItem*>(last));
        break;
    // Of the classes in the rows, only multi-rotor comes here; its plan ends in a simple item
    // carrying a command instead of a landing pattern.
    default:
        QVERIFY(qobject_cast<SimpleMissionItem*>(last));
        QCOMPARE(qobject_cast<SimpleMissionItem*>(last)->command(), 20);
        break;
    }

    // Settings, takeoff, the pattern and the landing or return.
    QCOMPARE(items->count(), 4);
    // Index 2 lies between the takeoff at 1 and the landing or return at 3.
    auto* pattern = items->value<ComplexMissionItem*>(2);
    QVERIFY(pattern);
    QCOMPARE(pattern->patternName(), creator);
}

// Starts from an untouched plan, unlike the pattern test, and must still end up with the same four
// items.
void PlanCreatorTest::structureScanStartsInWizardMode()
{
    PlanMasterController* master = _startedMaster(pcMultiRotor);
    creatorNamed(master->planCreators(), QStringLiteral("Structure Scan"))->createPlan(mapCenter);
    QmlObjectListModel* items = master->missionController()->visualItems();
    QCOMPARE(items->count(), 4);
    auto* pattern = items->value<ComplexMissionItem*>(2);
    QVERIFY(pattern);
    QCOMPARE(pattern->patternName(), QStringLiteral("Structure Scan"));
    QVERIFY(pattern->wizardMode());
}

VNT_TEST_APP_MAIN(PlanCreatorTest)
#include "PlanCreatorTest.moc"
