/*
 * Exercises the reading and writing of plans in an offline plan view. Tables of file texts feed
 * paired test functions, which write each text to a temporary folder, load it and compare items,
 * home, settings, current file name and error text. There are two ways to load: loadFile() returns
 * its result at once, while loadFromFile() builds the items in slices under the event loop and
 * ends with fileLoadFinished; the second is held to the result of the first. Loading changes
 * application-wide settings, so init() puts them back before each run.
 */
#include "AppSettings.h"
#include "LegacyMissionMerge.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPointController.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntFileSizeLimit.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

AppSettings* appSettings()
{
    return vntApp()->toolbox()->settingsManager()->appSettings();
}

// The fixtures are read where they lie. A test that needs a changed file, or that saves beside the
// loaded one, works on a copy in _dir.
QString fixture(const QString& name)
{
    return QStringLiteral(VNT_PLAN_FIXTURES "/") + name;
}

// Returns an empty object when the file cannot be opened, is not valid JSON or has no object at
// its top. The caller cannot tell these cases apart; they show up in the comparison that follows.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Replaces an earlier file of the same name, so data rows can share a path. A short write counts
// as a failure, and the file is closed on return, before the caller loads it.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The plan file of plan_v1.plan with one key of the mission section replaced
// (or removed when value is undefined).
QByteArray planWithMission(const QString& key, const QJsonValue& value)
{
    QJsonObject plan = readJson(fixture(QStringLiteral("plan_v1.plan")));
    QJsonObject mission = plan[QStringLiteral("mission")].toObject();
    if (value.isUndefined()) {
        mission.remove(key);
    } else {
        mission[key] = value;
    }
    // A section taken out of a QJsonObject is a copy. Without putting it back, the change would
    // stay in the local variable and the file would carry the fixture's values.
    plan[QStringLiteral("mission")] = mission;
    return QJsonDocument(plan).toJson();
}

// Starts at 1 because visual item 0 is the plan's own entry, which is there even in an empty plan.
// An item that is not a simple one is listed as -1, so it cannot pass unnoticed in a comparison.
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

// Includes item 0, unlike commandsOf(): a plan of five commands gives the six numbers 0 to 5.
QList<int> sequenceNumbersOf(MissionController* controller)
{
    QList<int> numbers;
    QmlObjectListModel* items = controller->visualItems();
    for (int i = 0; i < items->count(); i++) {
        numbers << items->value<VisualMissionItem*>(i)->sequenceNumber();
    }
    return numbers;
}

using SequenceRanges = QList<QPair<int, int>>;

} // namespace

// Plan files, legacy mission files and waypoint text files, against files
// written by hand from the formats' tables: what loads, every refusal text,
// what a failed load leaves behind, and saving.
class PlanFileTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void loadsPlanFile();
    void roundTripGivesEqualJson();
    void loadedHomeTakenAtOnce();
    // Qt Test pairs functions by name: the one ending in _data fills a table, and the one without
    // the ending runs once for each of its rows. Renaming one of a pair means renaming the other.
    void planFileRefused_data();
    void planFileRefused();
    void missionSectionFails_data();
    void missionSectionFails();
    void jumpTargetsByDoJumpId();
    void vehicleTypeFromSettingWhenAbsent();
    void fileSpeedsClampedAndAppliedOnlyOnSuccess();
    void legacyMissionFiles_data();
    void legacyMissionFiles();
    void legacyMissionRefused_data();
    void legacyMissionRefused();
    void legacyMergeOrder_data();
    void legacyMergeOrder();
    void waypointFiles_data();
    void waypointFiles();
    void waypointFilesRefused_data();
    void waypointFilesRefused();
    void hostileFilesRefused_data();
    void hostileFilesRefused();
    void valuesOutOfRangeRefused_data();
    void valuesOutOfRangeRefused();
    void saveNames_data();
    void saveNames();
    void waypointFileSavedBesideAsPlan();
    void failedSaveKeepsPlanDirty();
    void fullDiskKeepsPlan();
    void windowLoadYieldsAndEqualsOneGo();
    void windowLoadFailureLeavesPlan();
    void windowLoadDroppedByNewerLoadOrRemoveAll();
    void windowLoadOfMissionFiles_data();
    void windowLoadOfMissionFiles();
    void windowLoadOfMissionFileFails_data();
    void windowLoadOfMissionFileFails();
    void windowLoadOfMissionFileReplaced_data();
    void windowLoadOfMissionFileReplaced();

private:
    // Each call gives a separate plan that belongs to the caller. Tests that want other offline
    // settings than those of init() set them before this call or through a loaded file.
    std::unique_ptr<PlanMasterController> _planView()
    {
        auto master = std::make_unique<PlanMasterController>();
        master->setFlyView(false);
        master->start();
        return master;
    }

    // One folder for the whole run, deleted with the test object. Files of earlier tests are still
    // there when a later one runs, so the tests use names of their own or overwrite.
    QTemporaryDir _dir;
};

// Qt Test calls this before each test function and before each data row. The speeds 15 and 5
// differ from the 12 and 4 that plan_v1.plan asks for, so a value taken from a refused file would
// be noticed.
void PlanFileTest::init()
{
    appSettings()->offlineEditingFirmwareClass()->setRawValue(12);
    appSettings()->offlineEditingVehicleClass()->setRawValue(2);
    appSettings()->offlineEditingCruiseSpeed()->setRawValue(15.0);
    appSettings()->offlineEditingHoverSpeed()->setRawValue(5.0);
}

void PlanFileTest::loadsPlanFile()
{
    // Set to another value than the file's 12, so that the checks below can tell that the file's
    // type won over the setting and was written back to it.
    appSettings()->offlineEditingFirmwareClass()->setRawValue(3);
    auto master = _planView();
    MissionController* mission = master->missionController();

    QString error;
    QVERIFY2(master->loadFile(fixture(QStringLiteral("plan_v1.plan")), error), qPrintable(error));

    QCOMPARE(commandsOf(mission), (QList<int>{ 22, 16, 16, 177, 20 }));
    QCOMPARE(sequenceNumbersOf(mission), (QList<int>{ 0, 1, 2, 3, 4, 5 }));
    QVERIFY(qobject_cast<TakeoffMissionItem*>(mission->visualItems()->get(1)));
    // Compares pointers: the controller has to name the very object in the list, not another
    // takeoff item.
    QCOMPARE(mission->takeoffMissionItem(), mission->visualItems()->get(1));
    QCOMPARE(mission->plannedHomePosition(), QGeoCoordinate(47.39, 8.54, 488));
    // Visual item 4 is the jump. Its param1 holds the target's sequence number, and 2 is the first
    // waypoint, since the takeoff is 1.
    QCOMPARE(mission->visualItems()->value<SimpleMissionItem*>(4)->missionItem().param1(), 2.0);
    QCOMPARE(mission->globalAltitudeMode(), VantoraQmlGlobal::AltitudeModeRelative);
    QCOMPARE(master->rallyPointController()->points()->count(), 1);

    // The plan keeps the firmware and vehicle type it was made for, and offline
    // the editing settings follow the file.
    QCOMPARE(master->controllerVehicle()->firmwareType(), 12);
    QCOMPARE(master->controllerVehicle()->vehicleType(), 2);
    QCOMPARE(appSettings()->offlineEditingFirmwareClass()->rawValue().toInt(), 12);
    QCOMPARE(appSettings()->offlineEditingVehicleClass()->rawValue().toInt(), 2);
    QCOMPARE(appSettings()->offlineEditingCruiseSpeed()->rawValue().toDouble(), 12.0);
    QCOMPARE(appSettings()->offlineEditingHoverSpeed()->rawValue().toDouble(), 4.0);

    QCOMPARE(master->currentPlanFile(), fixture(QStringLiteral("plan_v1.plan")));
    // Building the items and taking over the file's settings must not count as an edit by the
    // user.
    QVERIFY(!master->dirty());
}

void PlanFileTest::roundTripGivesEqualJson()
{
    auto master = _planView();
    QString error;
    QVERIFY2(master->loadFile(fixture(QStringLiteral("plan_v1.plan")), error), qPrintable(error));
    // The comparison of JSON objects ignores key order and layout, but not a key that the writer
    // adds or leaves out. A change to what is saved therefore needs the same change in this
    // fixture.
    const QJsonObject golden = readJson(fixture(QStringLiteral("plan_v1.plan")));
    const QJsonObject saved = master->saveToJson().object();
    // Compared ahead of the whole document so that a mismatch in the mission is reported apart
    // from one in the other sections.
    QCOMPARE(saved[QStringLiteral("mission")].toObject(), golden[QStringLiteral("mission")].toObject());
    QCOMPARE(saved, golden);

    // Through a file and back again.
    const QString path = _dir.filePath(QStringLiteral("roundtrip.plan"));
    QVERIFY2(master->saveFile(path, error), qPrintable(error));
    auto second = _planView();
    QVERIFY2(second->loadFile(path, error), qPrintable(error));
    // This time the reader gets the writer's own output and not the hand-written file, so the two
    // are held to each other as well.
    QCOMPARE(second->saveToJson().object(), golden);
}

void PlanFileTest::loadedHomeTakenAtOnce()
{
    // Without an event loop pass: an upload or a save right after the load
    // sees the file's home, not the map-drag delay's pending one.
    auto master = _planView();
    QString error;
    QVERIFY(master->loadFile(fixture(QStringLiteral("plan_v1.plan")), error));
    QCOMPARE(master->missionController()->plannedHomePosition(), QGeoCoordinate(47.39, 8.54, 488));
    // No event has been processed between the load and this point. A wait added above would hide a
    // home that arrives late.
    const QJsonArray home = master->saveToJson().object()[QStringLiteral("mission")].toObject()[QStringLiteral("plannedHomePosition")].toArray();
    QCOMPARE(home, (QJsonArray{ 47.39, 8.54, 488 }));
}

void PlanFileTest::planFileRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");

    // Empty sections would be refused themselves, as a mission needs its own keys. That the rows
    // expect other reasons shows that the file's header is judged before a section is read.
    const QByteArray sections = R"("mission": {}, "geoFence": {}, "rallyPoints": {})";
    QTest::newRow("newer version") << QByteArray(R"({"fileType": "Plan", "groundStation": "x", "version": 2, )" + sections + "}")
                                   << QStringLiteral("File version 2 is newer than current supported version 1");
    QTest::newRow("version 0") << QByteArray(R"({"fileType": "Plan", "groundStation": "x", "version": 0, )" + sections + "}")
                               << QStringLiteral("File version 0 is no longer supported");
    // Carries two faults, the missing key and version 2. Expecting the first one pins down the
    // order of the checks.
    QTest::newRow("no ground station, before the version") << QByteArray(R"({"fileType": "Plan", "version": 2, )" + sections + "}")
                                                           << QStringLiteral("The following required keys are missing: groundStation");
    QTest::newRow("other file type") << QByteArray(R"({"fileType": "Mission", "groundStation": "x", "version": 1, )" + sections + "}")
                                     << QStringLiteral("Incorrect file type key expected:Plan actual:Mission");
    QTest::newRow("no geofence section") << QByteArray(R"({"fileType": "Plan", "groundStation": "x", "version": 1, "mission": {}, "rallyPoints": {}})")
                                         << QStringLiteral("The following required keys are missing: geoFence");
    // The text gives the key, the type found and the type wanted, in this order: mission was an
    // array where an object belongs.
    QTest::newRow("section of the wrong type") << QByteArray(R"({"fileType": "Plan", "groundStation": "x", "version": 1, "mission": [], "geoFence": {}, "rallyPoints": {}})")
                                               << QStringLiteral("Incorrect value type - key:type:expected mission:Array:Object");
}

// A good plan is loaded first, so that something can be lost. A refusal at the header leaves
// items, home and the current file name as they were; a failure inside the mission section, as in
// missionSectionFails(), clears the name.
void PlanFileTest::planFileRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);

    auto master = _planView();
    QString error;
    QVERIFY(master->loadFile(fixture(QStringLiteral("plan_v1.plan")), error));
    const QString before = master->currentPlanFile();
    const QJsonObject planBefore = master->saveToJson().object();

    const QString path = _dir.filePath(QStringLiteral("refused.plan"));
    QVERIFY(writeText(path, text));
    QVERIFY(!master->loadFile(path, error));
    QCOMPARE(error, QStringLiteral("Error loading Plan file (%1). %2").arg(path, reason));
    QCOMPARE(master->currentPlanFile(), before);
    QCOMPARE(master->saveToJson().object(), planBefore);
}

// Each row replaces or removes one key in the mission section of a fixture that loads, so the
// expected reason can only come from that key.
void PlanFileTest::missionSectionFails_data()
{
    // Qt Test stores a bare string literal in a row as a QString, which fits this column. A
    // QByteArray column needs the type written out, as the other tables do.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no firmware type") << "firmwareType" << QJsonValue(QJsonValue::Undefined)
                                      << QStringLiteral("The following required keys are missing: firmwareType");
    QTest::newRow("no home") << "plannedHomePosition" << QJsonValue(QJsonValue::Undefined)
                             << QStringLiteral("The following required keys are missing: plannedHomePosition");
    QTest::newRow("speed not a number") << "cruiseSpeed" << QJsonValue(QStringLiteral("fast"))
                                        << QStringLiteral("Incorrect value type - key:type:expected cruiseSpeed:String:Double");
    QTest::newRow("item not an object") << "items" << QJsonValue(QJsonArray{ 5 })
                                        << QStringLiteral("Mission item 0 is not an object");
    QTest::newRow("unknown item type") << "items" << QJsonValue(QJsonArray{ QJsonObject{ { "type", "Waypoint" } } })
                                       << QStringLiteral("Unknown item type: Waypoint");
    QTest::newRow("pattern type not known") << "items"
        << QJsonValue(QJsonArray{ QJsonObject{ { "type", "ComplexItem" }, { "complexItemType", "spiral" } } })
        << QStringLiteral("Unsupported complex item type: spiral");
    QTest::newRow("pattern without its type") << "items" << QJsonValue(QJsonArray{ QJsonObject{ { "type", "ComplexItem" } } })
                                              << QStringLiteral("The following required keys are missing: complexItemType");
    // The plan's only item has doJumpId 1 and jumps to 9. Its fields are valid one by one, so the
    // fault shows only when the target is looked up among the items.
    QTest::newRow("jump to nowhere") << "items"
        << QJsonValue(QJsonArray{ QJsonObject{ { "type", "SimpleItem" }, { "frame", 2 }, { "command", 177 }, { "autoContinue", true },
                                               { "doJumpId", 1 }, { "params", QJsonArray{ 9, 1, 0, 0, 0, 0, 0 } } } })
        << QStringLiteral("Could not find doJumpId: 9");
}

void PlanFileTest::missionSectionFails()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, reason);

    auto master = _planView();
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5, 20), -1);
    QString error;
    // Gives the plan a file name. Without one beforehand, the empty name after the failed load
    // would prove nothing.
    QVERIFY(master->saveFile(_dir.filePath(QStringLiteral("before.plan")), error));
    QVERIFY(!master->currentPlanFile().isEmpty());

    // The file asks for cruise 12 and hover 4: nothing of it is applied.
    const QString path = _dir.filePath(QStringLiteral("failing.plan"));
    QVERIFY(writeText(path, planWithMission(key, value)));
    QVERIFY(!master->loadFile(path, error));
    QCOMPARE(error, QStringLiteral("Error loading Plan file (%1). Mission: %2").arg(path, reason));
    // The waypoint from before the load is still there, although the file name is given up below:
    // a failed mission section does not touch the items.
    QCOMPARE(commandsOf(master->missionController()), QList<int>{ 16 });
    QVERIFY(master->currentPlanFile().isEmpty());
    QCOMPARE(appSettings()->offlineEditingCruiseSpeed()->rawValue().toDouble(), 15.0);
    QCOMPARE(appSettings()->offlineEditingHoverSpeed()->rawValue().toDouble(), 5.0);
}

void PlanFileTest::jumpTargetsByDoJumpId()
{
    auto master = _planView();
    QString error;
    QVERIFY2(master->loadFile(fixture(QStringLiteral("jump_targets.plan")), error), qPrintable(error));
    MissionController* mission = master->missionController();
    QCOMPARE(commandsOf(mission), (QList<int>{ 16, 16, 177, 177 }));
    // doJumpId 11 is the second waypoint (sequence 2), 7 the first (sequence 1).
    QCOMPARE(mission->visualItems()->value<SimpleMissionItem*>(3)->missionItem().param1(), 2.0);
    QCOMPARE(mission->visualItems()->value<SimpleMissionItem*>(4)->missionItem().param1(), 1.0);
    // Saved, every jump names its target by the target's sequence number.
    const QJsonArray items = master->saveToJson().object()[QStringLiteral("mission")].toObject()[QStringLiteral("items")].toArray();
    // The saved array leaves out visual item 0, so index 2 is the first jump and index 1 the
    // second waypoint. That waypoint came in with doJumpId 11 and goes out with 2, its sequence
    // number.
    QCOMPARE(items[2].toObject()[QStringLiteral("params")].toArray()[0].toDouble(), 2.0);
    QCOMPARE(items[1].toObject()[QStringLiteral("doJumpId")].toInt(), 2);
}

// The setting is moved from init()'s 2 to 1 before the view is made, so 1 in the loaded plan can
// only have come from there. The load must not write another value back either.
void PlanFileTest::vehicleTypeFromSettingWhenAbsent()
{
    appSettings()->offlineEditingVehicleClass()->setRawValue(1);
    auto master = _planView();
    QString error;
    QVERIFY2(master->loadFile(fixture(QStringLiteral("jump_targets.plan")), error), qPrintable(error));
    QCOMPARE(master->controllerVehicle()->vehicleType(), 1);
    QCOMPARE(appSettings()->offlineEditingVehicleClass()->rawValue().toInt(), 1);
}

// Runs in two parts on the same changed plan: first as a file that loads, whose values reach the
// settings, then with a broken rally section, after which the settings have to be those of init().
void PlanFileTest::fileSpeedsClampedAndAppliedOnlyOnSuccess()
{
    auto master = _planView();
    QString error;

    // A cruise speed below the setting's minimum is raised to it.
    QJsonObject plan = readJson(fixture(QStringLiteral("plan_v1.plan")));
    QJsonObject mission = plan[QStringLiteral("mission")].toObject();
    mission[QStringLiteral("cruiseSpeed")] = -3;
    mission[QStringLiteral("hoverSpeed")]  = 7.5;
    mission[QStringLiteral("firmwareType")] = 3;
    mission[QStringLiteral("vehicleType")]  = 1;
    plan[QStringLiteral("mission")] = mission;
    const QString good = _dir.filePath(QStringLiteral("speeds.plan"));
    QVERIFY(writeText(good, QJsonDocument(plan).toJson()));
    QVERIFY2(master->loadFile(good, error), qPrintable(error));
    // The limit is read from the setting itself, so the test follows when it changes. The file's
    // -3 ends up at this minimum, while hover speed 7.5 lies within its range and is taken
    // unchanged.
    const double minimum = appSettings()->offlineEditingCruiseSpeed()->metaData()->rawMin().toDouble();
    QCOMPARE(appSettings()->offlineEditingCruiseSpeed()->rawValue().toDouble(), minimum);
    QCOMPARE(appSettings()->offlineEditingHoverSpeed()->rawValue().toDouble(), 7.5);
    QCOMPARE(appSettings()->offlineEditingFirmwareClass()->rawValue().toInt(), 3);
    QCOMPARE(appSettings()->offlineEditingVehicleClass()->rawValue().toInt(), 1);

    // A mission that loads but a later section that fails: the whole file did
    // not load, so its settings stay unapplied.
    init();
    // plan still asks for hover speed 7.5, firmware 3 and a cruise speed of -3. Finding 15, 5 and
    // 12 afterwards therefore means that nothing of the file was applied.
    QJsonObject rally = plan[QStringLiteral("rallyPoints")].toObject();
    rally[QStringLiteral("points")] = QJsonArray{ QStringLiteral("nowhere") };
    plan[QStringLiteral("rallyPoints")] = rally;
    const QString bad = _dir.filePath(QStringLiteral("badrally.plan"));
    QVERIFY(writeText(bad, QJsonDocument(plan).toJson()));
    QVERIFY(!master->loadFile(bad, error));
    QVERIFY2(error.startsWith(QStringLiteral("Error loading Plan file (%1). ").arg(bad)), qPrintable(error));
    QCOMPARE(appSettings()->offlineEditingCruiseSpeed()->rawValue().toDouble(), 15.0);
    QCOMPARE(appSettings()->offlineEditingHoverSpeed()->rawValue().toDouble(), 5.0);
    QCOMPARE(appSettings()->offlineEditingFirmwareClass()->rawValue().toInt(), 12);
    // The name of the good file loaded before is given up too. The mission precedes the rally
    // points, so by the time these fail the plan is no longer the one that name stands for.
    QVERIFY(master->currentPlanFile().isEmpty());
}

void PlanFileTest::legacyMissionFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QGeoCoordinate>("home");
    QTest::addColumn<int>("firmwareType");

    QTest::newRow("layout 2, no file type") << "legacy_v2.mission" << QList<int>{ 22, 16 } << QGeoCoordinate(-35.363, 149.165, 584) << 3;
    QTest::newRow("layout 1") << "legacy_v1.mission" << QList<int>{ 22, 16, 20 } << QGeoCoordinate(47.39, 8.54, 488) << 12;
}

// The rally point is added before the load, to show that a mission file leaves it alone. The
// current file name changes its suffix: legacy_v2.mission gives legacy_v2.plan in the same folder,
// although this test saves nothing there.
void PlanFileTest::legacyMissionFiles()
{
    QFETCH(QString, file);
    QFETCH(QList<int>, commands);
    QFETCH(QGeoCoordinate, home);
    QFETCH(int, firmwareType);

    auto master = _planView();
    master->rallyPointController()->addPoint(QGeoCoordinate(47.4, 8.5, 30));
    QString error;
    QVERIFY2(master->loadFile(fixture(file), error), qPrintable(error));
    MissionController* mission = master->missionController();
    QCOMPARE(commandsOf(mission), commands);
    QVERIFY(qobject_cast<TakeoffMissionItem*>(mission->visualItems()->get(1)));
    QVERIFY2(mission->plannedHomePosition() == home, qPrintable(mission->plannedHomePosition().toString()));
    QCOMPARE(master->controllerVehicle()->firmwareType(), firmwareType);
    // Only the mission is replaced.
    QCOMPARE(master->rallyPointController()->points()->count(), 1);
    // Saved later beside the original, as a plan file.
    QCOMPARE(master->currentPlanFile(), fixture(QFileInfo(file).completeBaseName() + QStringLiteral(".plan")));
}

void PlanFileTest::legacyMissionRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");

    // The file's name decides how it is read, not its text: legacyMissionRefused() saves this as
    // refused.mission, so a content that calls itself a plan is turned down.
    QTest::newRow("plan file type") << QByteArray(R"({"fileType": "Plan", "groundStation": "x", "version": 2})")
                                    << QStringLiteral("Mission: Incorrect file type key expected:Mission actual:Plan");
    QTest::newRow("newer layout") << QByteArray(R"({"groundStation": "x", "version": 3})")
                                  << QStringLiteral("Mission: File version 3 is newer than current supported version 2");
    QTest::newRow("no ground station") << QByteArray(R"({"version": 2})")
                                       << QStringLiteral("Mission: The following required keys are missing: groundStation");
    // Layout 1 keeps its surveys in an array of their own. The key is required even when there are
    // none, which is why legacyLayout1() writes it empty.
    QTest::newRow("layout 1 without complexItems")
        << QByteArray(R"({"groundStation": "x", "version": 1, "MAV_AUTOPILOT": 12, "items": [], "plannedHomePosition": {}})")
        << QStringLiteral("Mission: The following required keys are missing: complexItems");
    // The survey item reads its own object (and reports what it lacks).
    QTest::newRow("layout 1 with a broken survey")
        << QByteArray(R"({"groundStation": "x", "version": 1, "MAV_AUTOPILOT": 12, "items": [], "plannedHomePosition": {},
                          "complexItems": [{"id": 1}]})")
        << QStringLiteral("Mission: The following required keys are missing: version");
    QTest::newRow("layout 1 item not an object")
        << QByteArray(R"({"groundStation": "x", "version": 1, "MAV_AUTOPILOT": 12, "items": [], "plannedHomePosition": {},
                          "complexItems": [3]})")
        << QStringLiteral("Mission: Mission item is not an object");
}

void PlanFileTest::legacyMissionRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);

    auto master = _planView();
    // The plan has an item but has not been saved, so the checks after the refusal expect that
    // single waypoint and still no file name.
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5, 20), -1);
    const QString path = _dir.filePath(QStringLiteral("refused.mission"));
    QVERIFY(writeText(path, text));
    QString error;
    QVERIFY(!master->loadFile(path, error));
    QCOMPARE(error, QStringLiteral("Error loading Plan file (%1). %2").arg(path, reason));
    QCOMPARE(commandsOf(master->missionController()), QList<int>{ 16 });
    QVERIFY(master->currentPlanFile().isEmpty());
}

// A survey is given by the first and last id it covers, and it has to start at the id that comes
// next. With simple ids 1, 2, 9 and a survey of 3 to 8, items 1 and 2 come first, the survey
// starts at 3, and item 9 follows its last id 8: "s0 s1 c0 s2".
void PlanFileTest::legacyMergeOrder_data()
{
    QTest::addColumn<QList<int>>("simpleIds");
    QTest::addColumn<SequenceRanges>("surveys");
    QTest::addColumn<QString>("order");     // s<index> / c<index>, or the error

    QTest::newRow("no surveys") << QList<int>{ 1, 2, 3 } << SequenceRanges{} << "s0 s1 s2";
    QTest::newRow("survey in the middle") << QList<int>{ 1, 2, 9 } << SequenceRanges{ { 3, 8 } } << "s0 s1 c0 s2";
    QTest::newRow("survey first") << QList<int>{ 6 } << SequenceRanges{ { 1, 5 } } << "c0 s0";
    QTest::newRow("two surveys at the end") << QList<int>{ 1 } << SequenceRanges{ { 2, 4 }, { 5, 7 } } << "s0 c0 c1";
    // Formerly a walk without an end.
    QTest::newRow("survey id never comes up") << QList<int>{ 1, 2 } << SequenceRanges{ { 7, 9 } }
        << "Complex item with id 7 does not follow the mission's items (next id 3).";
    // The first survey covers 1 to 5, which makes 6 the next id. The second one starts at 4, an id
    // already passed, so no place is left for it.
    QTest::newRow("second survey overlaps") << QList<int>{} << SequenceRanges{ { 1, 5 }, { 4, 6 } }
        << "Complex item with id 4 does not follow the mission's items (next id 6).";
}

void PlanFileTest::legacyMergeOrder()
{
    QFETCH(QList<int>, simpleIds);
    QFETCH(SequenceRanges, surveys);
    QFETCH(QString, order);

    QList<LegacyMissionMerge::Placement> placements;
    QString error;
    // order() sees no items, only their number, a callback and the survey ranges. The callback
    // returns the id expected after item i, hence the + 1: an item with id 2 gives 3, the "next id
    // 3" in the table's error text.
    const bool merged = LegacyMissionMerge::order(simpleIds.count(), [&](int i) { return simpleIds[i] + 1; },
                                                  surveys, placements, error);
    QStringList got;
    for (const LegacyMissionMerge::Placement& placement : placements) {
        got << QStringLiteral("%1%2").arg(placement.isComplex ? 'c' : 's').arg(placement.index);
    }
    // On failure the error text stands in for the order, so one column of the table serves both
    // outcomes.
    QCOMPARE(merged ? got.join(QLatin1Char(' ')) : error, order);
}

void PlanFileTest::waypointFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<double>("jumpTarget");
    QTest::addColumn<QGeoCoordinate>("home");
    // Replaces the header's first word ("Vnt") when set: other tools write the
    // same layout under a word of their own.
    QTest::addColumn<QString>("headerWord");

    // 110: the first line is home; jump targets are plan numbers already.
    QTest::newRow("110") << "wpl_110.waypoints" << QList<int>{ 22, 16, 177 } << 2.0 << QGeoCoordinate(47.39, 8.54, 488) << QString();
    // 120: no home line; jump targets are the vehicle's numbers, one lower.
    QTest::newRow("120") << "wpl_120.txt" << QList<int>{ 22, 16, 16, 177 } << 3.0 << QGeoCoordinate(47.3901, 8.5401, 30) << QString();
    // The same two files under another first word, once as long as "Vnt" and once longer, so the
    // reading must not depend on that word's length.
    QTest::newRow("110, other tool") << "wpl_110.waypoints" << QList<int>{ 22, 16, 177 } << 2.0 << QGeoCoordinate(47.39, 8.54, 488)
                                     << QStringLiteral("ABC");
    QTest::newRow("120, other tool") << "wpl_120.txt" << QList<int>{ 22, 16, 16, 177 } << 3.0 << QGeoCoordinate(47.3901, 8.5401, 30)
                                     << QStringLiteral("Tool2");
}

void PlanFileTest::waypointFiles()
{
    QFETCH(QString, file);
    QFETCH(QList<int>, commands);
    QFETCH(double, jumpTarget);
    QFETCH(QGeoCoordinate, home);
    QFETCH(QString, headerWord);

    QString path = fixture(file);
    if (!headerWord.isEmpty()) {
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray text = original.readAll();
        // Guards the replacement below, which cuts three bytes without looking: in a file that
        // began otherwise it would damage the header instead of renaming it.
        QVERIFY(text.startsWith("Vnt "));
        text.replace(0, 3, headerWord.toUtf8());
        path = _dir.filePath(QStringLiteral("other_tool_") + file);
        QVERIFY(writeText(path, text));
    }

    auto master = _planView();
    // Set to a mode other than the expected one, so that AltitudeModeNone after the load shows
    // that the load itself changed it.
    master->missionController()->setGlobalAltitudeMode(VantoraQmlGlobal::AltitudeModeAbsolute);
    QString error;
    QVERIFY2(master->loadFile(path, error), qPrintable(error));
    MissionController* mission = master->missionController();
    QCOMPARE(commandsOf(mission), commands);
    QVERIFY(qobject_cast<TakeoffMissionItem*>(mission->visualItems()->get(1)));
    // Both files end with their jump, so the last visual item is the one whose param1 holds the
    // target.
    const int last = mission->visualItems()->count() - 1;
    QCOMPARE(mission->visualItems()->value<SimpleMissionItem*>(last)->missionItem().param1(), jumpTarget);
    QCOMPARE(mission->globalAltitudeMode(), VantoraQmlGlobal::AltitudeModeNone);
    if (file.endsWith(QLatin1String("waypoints"))) {
        QCOMPARE(mission->plannedHomePosition(), home);
    } else {
        // Without a home line the plan places home next to the first item.
        QVERIFY(mission->plannedHomePosition().isValid());
        QVERIFY(mission->plannedHomePosition().distanceTo(home) < 50);
    }
}

void PlanFileTest::waypointFilesRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");

    const QString incompatible = QStringLiteral("Mission: The mission file is not compatible with this version of %1.")
                                     .arg(QCoreApplication::applicationName());
    // A header is made of three words: the writing tool's, then WPL, then 110 or 120. This row and
    // the next three each break one part of that: no version, another second word, another
    // version, a word too many.
    QTest::newRow("no version") << QByteArray("ABC WPL\n") << incompatible;
    QTest::newRow("not a waypoint list") << QByteArray("ABC XYZ 110\n") << incompatible;
    QTest::newRow("unknown version") << QByteArray("Vnt WPL 100\n") << incompatible;
    QTest::newRow("extra word") << QByteArray("Vnt WPL 110 x\n") << incompatible;
    // This line has 7 fields, where a whole one, as waypointText() writes it, has 12.
    QTest::newRow("short line") << QByteArray("Vnt WPL 120\n0\t0\t3\t16\t0\t0\t0\n") << QStringLiteral("Mission: The mission file is corrupted.");
}

void PlanFileTest::waypointFilesRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);

    auto master = _planView();
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5, 20), -1);
    const QString path = _dir.filePath(QStringLiteral("refused.waypoints"));
    QVERIFY(writeText(path, text));
    QString error;
    QVERIFY(!master->loadFile(path, error));
    QCOMPARE(error, QStringLiteral("Error loading Plan file (%1). %2").arg(path, reason));
    QCOMPARE(commandsOf(master->missionController()), QList<int>{ 16 });
}

namespace {

// A plan file whose mission holds count copies of item (its home stays),
// compact: a million items stay well below the size limit.
QByteArray planWithItems(int count, const QJsonValue& item)
{
    QJsonArray items;
    for (int i = 0; i < count; i++) {
        items.append(item);
    }
    // planWithMission() returns indented text, so it is parsed again and written without white
    // space. An empty object then takes 3 bytes with its comma, and a million of them about 3 MB.
    return QJsonDocument::fromJson(planWithMission(QStringLiteral("items"), items)).toJson(QJsonDocument::Compact);
}

// doJumpId is fixed at 1, which suits plans of a single item, the only ones built from this.
QJsonObject simpleItem(int command, int frame, const QJsonArray& params)
{
    return QJsonObject{ { "type", "SimpleItem" }, { "frame", frame }, { "command", command }, { "autoContinue", true },
                        { "doJumpId", 1 }, { "params", params } };
}

} // namespace

// Two kinds of rows: some are a few bytes grown to declaredSize and must be refused by their size,
// the others are written in full and must be refused by the number of items or the length of a
// line.
void PlanFileTest::hostileFilesRefused_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("declaredSize");   // sparse file of this size, 0: as written
    QTest::addColumn<QString>("reason");

    const qint64 mb = 1024 * 1024;
    // 16 MB is 16 × 1024 × 1024 = 16777216 bytes, so this is the smallest size that is refused.
    QTest::newRow("plan one byte above 16 MB") << "big.plan" << QByteArray("{") << 16 * mb + 1
        << "File too large: 16777217 bytes (the limit for plan files is 16 MB)";
    QTest::newRow("mission of 200 MB") << "big.mission" << QByteArray("{") << 200 * mb
        << "File too large: 209715200 bytes (the limit for mission files is 16 MB)";
    QTest::newRow("waypoints one byte above 64 MB") << "big.waypoints" << QByteArray("Vnt WPL 120\n") << 64 * mb + 1
        << "File too large: 67108865 bytes (the limit for waypoint files is 64 MB)";
    // The cast comes before the shift because 4 << 30 does not fit in an int. In 32 bits this size
    // would be 0, so a reader that cut it down would take the file for an empty one.
    QTest::newRow("txt of 4 GB") << "big.txt" << QByteArray("Vnt WPL 120\n") << (qint64(4) << 30)
        << "File too large: 4294967296 bytes (the limit for waypoint files is 64 MB)";

    // Counts are refused before any item is built.
    QTest::newRow("1,000,000 plan items") << "many.plan" << planWithItems(1000000, QJsonObject()) << qint64(0)
        << "Mission: The plan holds 1000000 items and a home, more than the 65535 items a plan can hold";
    // Home takes one of the places: 65535 items and home make 65536, one more than allowed, so
    // 65534 is the largest number of items that fits.
    QTest::newRow("65535 plan items") << "many.plan" << planWithItems(65535, QJsonObject()) << qint64(0)
        << "Mission: The plan holds 65535 items and a home, more than the 65535 items a plan can hold";
    QJsonObject legacy = readJson(fixture(QStringLiteral("legacy_v1.mission")));
    QJsonArray legacyItems;
    for (int i = 0; i < 65535; i++) {
        legacyItems.append(QJsonObject());
    }
    legacy[QStringLiteral("items")] = legacyItems;
    // Emptied so that only the items array can lead to the refusal.
    legacy[QStringLiteral("complexItems")] = QJsonArray();
    QTest::newRow("65535 legacy items") << "many.mission" << QJsonDocument(legacy).toJson() << qint64(0)
        << "Mission: The plan holds 65535 items and a home, more than the 65535 items a plan can hold";
    QJsonObject plan = readJson(fixture(QStringLiteral("plan_v1.plan")));
    QJsonObject rally = plan[QStringLiteral("rallyPoints")].toObject();
    QJsonArray points;
    // There is no home among the rally points, so 65535 of them fit and 65536 is the first count
    // refused.
    for (int i = 0; i < 65536; i++) {
        points.append(QJsonArray{ 47.0, 8.0, 10.0 });
    }
    rally[QStringLiteral("points")] = points;
    plan[QStringLiteral("rallyPoints")] = rally;
    QTest::newRow("65536 rally points") << "rally.plan" << QJsonDocument(plan).toJson(QJsonDocument::Compact) << qint64(0)
        << "Rally: 65536 points, more than the 65535 a plan can hold";

    const QByteArray line("0\t0\t3\t16\t0\t0\t0\t0\t47.1\t8.1\t10\t1\n");
    // A version 120 file has no home line, so each line is an item. Home comes on top of the 65535
    // and takes the plan past the limit.
    QTest::newRow("65535 waypoint lines") << "many.waypoints" << QByteArray("Vnt WPL 120\n") + line.repeated(65535) << qint64(0)
        << "Mission: The file holds more than the 65535 items a plan can hold";
    // The second line loses its newline and is filled up with blanks: for a line of n bytes, (n -
    // 1) + (4097 - n + 1) = 4097 characters before the newline, one above the limit. The ordinary
    // line ahead of it makes this item 2.
    QTest::newRow("waypoint line of 4097 characters") << "long.waypoints"
        << QByteArray("Vnt WPL 120\n") + line + line.left(line.size() - 1) + QByteArray(4097 - line.size() + 1, ' ') + "\n" << qint64(0)
        << "Mission: Item 2: the line is longer than 4096 characters";
    // The words are right and only blanks follow them, yet the answer is that of an unknown header
    // and not the one for an item line that is too long.
    QTest::newRow("header of 200 KB") << "long.waypoints" << QByteArray("Vnt WPL 120") + QByteArray(200000, ' ') + "\n" << qint64(0)
        << QStringLiteral("Mission: The mission file is not compatible with this version of %1.").arg(QCoreApplication::applicationName());
}

void PlanFileTest::hostileFilesRefused()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, text);
    QFETCH(qint64, declaredSize);
    QFETCH(QString, reason);

    auto master = _planView();
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5, 20), -1);
    const QString path = _dir.filePath(fileName);
    QVERIFY(writeText(path, text));
    // The text is written first and the file grown afterwards, so it starts like a proper file and
    // the size alone has to lead to the refusal.
    if (declaredSize) {
        QFile file(path);
        QVERIFY(file.resize(declaredSize));   // a hole: nothing of it is written
    }
    QString error;
    QVERIFY(!master->loadFile(path, error));
    QCOMPARE(error, QStringLiteral("Error loading Plan file (%1). %2").arg(path, reason));
    if (!reason.startsWith(QLatin1String("Rally"))) {   // the mission section before it stays loaded
        QCOMPARE(commandsOf(master->missionController()), QList<int>{ 16 });
    }
    // Removed after each row because some of these files take real room and the folder lives until
    // the end of the run. A failed check returns before this line, and the file then goes with the
    // folder.
    QFile::remove(path);
}

void PlanFileTest::valuesOutOfRangeRefused_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");   // empty: loads

    // Puts a single item into the fixture's plan. Home is item 0, so messages about this item name
    // it as item 1.
    auto one = [](int command, int frame, const QJsonArray& params) { return planWithItems(1, simpleItem(command, frame, params)); };
    QTest::newRow("latitude 91") << "p.plan" << one(16, 3, { 0, 0, 0, 0, 91, 8, 10 })
                                 << "Mission: Item 1: latitude 91 is outside -90 to 90";
    // Latitude and longitude are both out of range; the message names the latitude, which is
    // judged first.
    QTest::newRow("latitude 1e308") << "p.plan" << one(16, 3, { 0, 0, 0, 0, 1e308, 1e308, 10 })
                                    << "Mission: Item 1: latitude 1e+308 is outside -90 to 90";
    QTest::newRow("longitude 180.0001") << "p.plan" << one(16, 0, { 0, 0, 0, 0, 47, 180.0001, 10 })
                                        << "Mission: Item 1: longitude 180.0001 is outside -180 to 180";
    // 1e308 is finite as a double but far beyond a 32-bit float, whose largest value is about
    // 3.4e38 and in which MAVLink carries parameters. The row with 3.4e38 further down still fits
    // and loads.
    QTest::newRow("altitude 1e308") << "p.plan" << one(16, 3, { 0, 0, 0, 0, 47, 8, 1e308 })
                                    << "Mission: Item 1: param7 1e+308 is not a finite number";
    QTest::newRow("param1 1e308") << "p.plan" << one(16, 3, { 1e308, 0, 0, 0, 47, 8, 10 })
                                  << "Mission: Item 1: param1 1e+308 is not a finite number";
    // The range is that of an unsigned 16-bit number. Cut down to it, 65536 would turn into 0 and
    // -1 into 65535, both of which look like ordinary commands; in the same way frame 256 would
    // turn into 0 in 8 bits.
    QTest::newRow("command 65536") << "p.plan" << one(65536, 3, { 0, 0, 0, 0, 47, 8, 10 })
                                   << "Mission: Item 1: command 65536 is not a number from 0 to 65535";
    QTest::newRow("command -1") << "p.plan" << one(-1, 3, { 0, 0, 0, 0, 47, 8, 10 })
                                << "Mission: Item 1: command -1 is not a number from 0 to 65535";
    QTest::newRow("frame 256") << "p.plan" << one(16, 256, { 0, 0, 0, 0, 47, 8, 10 })
                               << "Mission: Item 1: frame 256 is not a number from 0 to 255";
    // The limits belong to the range, so latitude -90 and longitude -180 are accepted. A null is a
    // value not given and becomes NaN, which the check for finite numbers must let through.
    QTest::newRow("null values and the edges load") << "p.plan"
        << one(16, 3, { QJsonValue(), 3.4e38, 0, QJsonValue(), -90, -180, QJsonValue() }) << QString();
    // Here the position is an array beside four parameters instead of parameters 5 to 7. The check
    // on it speaks of a coordinate, which is why the message differs from that of the row with
    // altitude 1e308.
    QJsonObject coordinateForm = simpleItem(16, 3, { 0, 0, 0, 0 });
    coordinateForm[QStringLiteral("coordinate")] = QJsonArray{ 47, 8, 1e308 };
    QTest::newRow("coordinate form, altitude 1e308") << "p.plan" << planWithItems(1, coordinateForm)
        << "Mission: Item 1: Coordinate altitude 1e+308 is not a finite number";
    // Home has a key of its own outside the items, so this message carries no item number.
    QTest::newRow("home at latitude -91") << "p.plan" << planWithMission(QStringLiteral("plannedHomePosition"), QJsonArray{ -91, 8, 400 })
                                          << "Mission: Coordinate latitude -91 is outside -90 to 90";
    QJsonObject plan = readJson(fixture(QStringLiteral("plan_v1.plan")));
    QJsonObject rally = plan[QStringLiteral("rallyPoints")].toObject();
    // Appended, not braced: QJsonArray{ QJsonArray{ ... } } is a copy of the
    // inner array for some compilers, a nested array for others.
    QJsonArray offGlobe;
    offGlobe.append(QJsonArray{ 47.0, 200.0, 10.0 });
    rally[QStringLiteral("points")] = offGlobe;
    plan[QStringLiteral("rallyPoints")] = rally;
    QTest::newRow("rally point at longitude 200") << "p.plan" << QJsonDocument(plan).toJson()
                                                  << "Rally: Coordinate longitude 200 is outside -180 to 180";

    // In version 110 the home line is item 0, so the fault in the third line is reported for item
    // 2. The rows with version 120 have no such line, and their first line is item 1 although its
    // own number field says 0.
    const QByteArray home("0\t1\t0\t16\t0\t0\t0\t0\t47.3\t8.5\t400\t1\n");
    QTest::newRow("waypoint latitude 91") << "p.waypoints"
        << QByteArray("Vnt WPL 110\n") + home + "1\t0\t3\t16\t0\t0\t0\t0\t47.1\t8.1\t10\t1\n2\t0\t3\t16\t0\t0\t0\t0\t91\t8.1\t10\t1\n"
        << "Mission: Item 2: latitude 91 is outside -90 to 90";
    QTest::newRow("waypoint home altitude inf") << "p.waypoints"
        << QByteArray("Vnt WPL 110\n0\t1\t0\t16\t0\t0\t0\t0\t47.3\t8.5\tinf\t1\n")
        << "Mission: Item 0: param7 inf is not a finite number";
    QTest::newRow("waypoint command 70000") << "p.waypoints"
        << QByteArray("Vnt WPL 120\n0\t0\t3\t70000\t0\t0\t0\t0\t47.1\t8.1\t10\t1\n")
        << "Mission: Item 1: command 70000 is not a number from 0 to 65535";
    QTest::newRow("waypoint frame 300") << "p.waypoints"
        << QByteArray("Vnt WPL 120\n0\t0\t300\t16\t0\t0\t0\t0\t47.1\t8.1\t10\t1\n")
        << "Mission: Item 1: frame 300 is not a number from 0 to 255";
}

void PlanFileTest::valuesOutOfRangeRefused()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);

    auto master = _planView();
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5, 20), -1);
    const QString path = _dir.filePath(fileName);
    QVERIFY(writeText(path, text));
    QString error;
    // An empty reason marks the one row that has to load. Its null param1 must arrive as NaN and
    // not as 0, and its longitude must stay -180 and not turn into the equivalent 180.
    if (reason.isEmpty()) {
        QVERIFY2(master->loadFile(path, error), qPrintable(error));
        auto* item = master->missionController()->visualItems()->value<SimpleMissionItem*>(1);
        QVERIFY(item);
        QVERIFY(std::isnan(item->missionItem().param1()));
        QCOMPARE(item->missionItem().param6(), -180.0);
        return;
    }
    QVERIFY(!master->loadFile(path, error));
    QCOMPARE(error, QStringLiteral("Error loading Plan file (%1). %2").arg(path, reason));
    // When the rally points fail, the file's mission has already been taken over, so the earlier
    // waypoint is checked only for faults in the mission.
    if (!reason.startsWith(QLatin1String("Rally"))) {
        QCOMPARE(commandsOf(master->missionController()), QList<int>{ 16 });
    }
}

// ".plan" is added only when the name has no suffix, and a suffix that is there stays, even .json.
// The suffix is looked for in the file name and not in the whole path: the dot in
// "folder.d/mission1" does not count.
void PlanFileTest::saveNames_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");

    QTest::newRow("no suffix") << "mission1" << "mission1.plan";
    QTest::newRow("other suffix kept") << "mission1.json" << "mission1.json";
    QTest::newRow("dot only in the folder") << "folder.d/mission1" << "folder.d/mission1.plan";
}

void PlanFileTest::saveNames()
{
    QFETCH(QString, given);
    QFETCH(QString, written);

    // The folder has to be there first, because saving does not create it;
    // failedSaveKeepsPlanDirty() relies on just that.
    QVERIFY(QDir(_dir.path()).mkpath(QStringLiteral("folder.d")));
    auto master = _planView();
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5, 20), -1);
    QVERIFY(master->dirty());
    QString error;
    QVERIFY2(master->saveFile(_dir.filePath(given), error), qPrintable(error));
    QVERIFY(QFileInfo::exists(_dir.filePath(written)));
    QCOMPARE(master->currentPlanFile(), _dir.filePath(written));
    QVERIFY(!master->dirty());
    QCOMPARE(readJson(_dir.filePath(written))[QStringLiteral("groundStation")].toString(), QStringLiteral("Vantora"));
}

void PlanFileTest::waypointFileSavedBesideAsPlan()
{
    // Works on a copy because the save goes beside the loaded file and would otherwise add one to
    // the fixtures.
    QVERIFY(QFile::copy(fixture(QStringLiteral("wpl_110.waypoints")), _dir.filePath(QStringLiteral("copy.waypoints"))));
    auto master = _planView();
    QString error;
    QVERIFY(master->loadFile(_dir.filePath(QStringLiteral("copy.waypoints")), error));
    // Takes no name: the load has already made copy.plan, in the same folder, the current file.
    master->saveToCurrent();
    const QJsonObject saved = readJson(_dir.filePath(QStringLiteral("copy.plan")));
    // Takeoff, waypoint and jump. The file's home line is kept as the plan's home and is not
    // counted as an item.
    QCOMPARE(saved[QStringLiteral("mission")].toObject()[QStringLiteral("items")].toArray().count(), 3);
}

void PlanFileTest::failedSaveKeepsPlanDirty()
{
    auto master = _planView();
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5, 20), -1);
    QString error;
    const QString target = _dir.filePath(QStringLiteral("keep.plan"));
    QVERIFY(master->saveFile(target, error));
    // Makes the plan differ from keep.plan. The flag is then set before the failing save, and the
    // one item in the file can be told from the two in the plan.
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.31, 8.5, 20), -1);
    QVERIFY(master->dirty());

    // A folder in the way: nothing is written and the changes stay unsaved.
    const QString blocked = _dir.filePath(QStringLiteral("no/such/folder/plan.plan"));
    QVERIFY(!master->saveFile(blocked, error));
    QVERIFY2(error.startsWith(QStringLiteral("Plan save error %1 : ").arg(blocked)), qPrintable(error));
    QVERIFY(master->dirty());
    // The failed save gives up the name of the earlier file too, although that file is still
    // there.
    QVERIFY(master->currentPlanFile().isEmpty());
    // The last good file is untouched.
    QCOMPARE(readJson(target)[QStringLiteral("mission")].toObject()[QStringLiteral("items")].toArray().count(), 1);
}

// A save that cannot be written whole (no file may grow beyond 1 KiB here,
// as on a disk with no room left) keeps the last good file byte for byte,
// leaves nothing beside it and says why in the system's words, not as a
// write the station itself cancelled.
void PlanFileTest::fullDiskKeepsPlan()
{
    auto master = _planView();
    // Four waypoints bring the file above 1024 bytes, which is checked below. With a smaller file
    // the later save might stay under the limit and succeed.
    for (int i = 0; i < 4; i++) {
        master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3 + i * 0.001, 8.5, 20), -1);
    }
    QString error;
    const QString target = _dir.filePath(QStringLiteral("full.plan"));
    QVERIFY(master->saveFile(target, error));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();
    QVERIFY(earlier.size() > 1024);
    master->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.31, 8.5, 20), -1);

    // Starts as true, so the check after the block holds only if saveFile() itself reported the
    // failure.
    bool saved = true;
    {
        // Kept to a block of its own, so that the limit is gone again before the checks below run
        // and before other files are written.
        VntFileSizeLimit limit(1024);
        QVERIFY(limit.active());
        saved = master->saveFile(target, error);
    }
    QVERIFY(!saved);
    // EFBIG is the system's error for a file that would grow beyond the allowed size. Its text
    // comes from strerror(), as the wording differs between systems.
    QCOMPARE(error, QStringLiteral("Plan save error %1 : %2. The earlier file is kept unchanged.")
                        .arg(target, QString::fromLocal8Bit(strerror(EFBIG))));
    QVERIFY(master->dirty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    file.close();
    // The star and the hidden files make the list include a temporary file named after the target,
    // so a leftover beside full.plan fails the test.
    QCOMPARE(QDir(_dir.path()).entryList({ QStringLiteral("full.plan*") }, QDir::Files | QDir::Hidden),
             QStringList{ QStringLiteral("full.plan") });
}

namespace {

// A plan of a takeoff, count waypoints (doJumpId 2 ..) and a jump back to the
// third waypoint, with the fixture's geofence and rally point.
QByteArray planOfWaypoints(int count)
{
    QJsonArray items;
    items.append(QJsonObject{ { "type", "SimpleItem" }, { "frame", 3 }, { "command", 22 }, { "autoContinue", true },
                              { "doJumpId", 1 }, { "params", QJsonArray{ 0, 0, 0, QJsonValue(), 47.39, 8.54, 30 } } });
    // The values change with i, so that items swapped or repeated would show in a comparison: for
    // i = 8, param1 is 2, the latitude 47.3908 and the altitude 31.
    for (int i = 0; i < count; i++) {
        items.append(QJsonObject{ { "type", "SimpleItem" }, { "frame", 3 }, { "command", 16 }, { "autoContinue", true },
                                  { "doJumpId", i + 2 },
                                  { "params", QJsonArray{ i % 3, 0, 0, QJsonValue(), 47.39 + i * 1e-4, 8.54, 30 + i % 7 } } });
    }
    // Target 4 is the third waypoint, as the takeoff has id 1 and the waypoints start at 2. This
    // needs a count of at least 3; with 2, the id 4 would be the jump's own.
    items.append(QJsonObject{ { "type", "SimpleItem" }, { "frame", 2 }, { "command", 177 }, { "autoContinue", true },
                              { "doJumpId", count + 2 }, { "params", QJsonArray{ 4, 2, 0, 0, 0, 0, 0 } } });
    return planWithMission(QStringLiteral("items"), items);
}

} // namespace

void PlanFileTest::windowLoadYieldsAndEqualsOneGo()
{
    constexpr int waypoints = 60;
    const QString path = _dir.filePath(QStringLiteral("sliced.plan"));
    QVERIFY(writeText(path, planOfWaypoints(waypoints)));

    auto oneGo = _planView();
    QString error;
    QVERIFY2(oneGo->loadFile(path, error), qPrintable(error));
    const QJsonObject expected = oneGo->saveToJson().object();
    // The 60 waypoints, the takeoff, the jump and the plan's own entry at index 0 make 63.
    QCOMPARE(oneGo->missionController()->visualItems()->count(), waypoints + 3);

    auto master = _planView();
    MissionController* mission = master->missionController();
    // No time is left after an item, so the building returns to the event loop after each one.
    // That makes the turns and the progress signals numerous enough to count.
    mission->setDownloadSliceMsecs(0);   // one item per slice
    QSignalSpy finished(master.get(), &PlanMasterController::fileLoadFinished);
    QSignalSpy progress(mission, &MissionController::progressPctChanged);
    // The event loop's turns while the plan builds.
    int turns = 0;
    QTimer tick;
    // A timer with interval 0 fires on each pass of the event loop, so turns counts how often the
    // load let other work run.
    tick.setInterval(0);
    connect(&tick, &QTimer::timeout, this, [&turns]() { turns++; });
    tick.start();

    master->loadFromFile(path);
    // Nothing of the new plan is shown before it is complete.
    QVERIFY(master->syncInProgress());
    QCOMPARE(mission->visualItems()->count(), 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY(finished.wait(kVntWaitMs));
    tick.stop();

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!master->syncInProgress());
    // Half the number of waypoints is a loose lower bound. It proves that the load yielded many
    // times without tying the test to an exact number of slices.
    QVERIFY2(turns >= waypoints / 2, qPrintable(QString::number(turns)));
    // The progress rises while the items are built, then the transfer's
    // value (none yet) comes back: the statistics read it.
    QVERIFY2(progress.count() >= waypoints / 2, qPrintable(QString::number(progress.count())));
    QCOMPARE(progress.last().first().toDouble(), 0.0);
    QCOMPARE(mission->progressPct(), 0.0);
    // Stops before the last signal, which falls back to 0. The values between must rise strictly
    // and stay below 1.
    for (int i = 1; i < progress.count() - 1; i++) {
        QVERIFY(progress[i].first().toDouble() > progress[i - 1].first().toDouble());
        QVERIFY(progress[i].first().toDouble() < 1.0);
    }
    QCOMPARE(master->saveToJson().object(), expected);
    QCOMPARE(master->currentPlanFile(), path);
    QCOMPARE(master->rallyPointController()->points()->count(), 1);
    // The jump names its target by sequence number: the third waypoint is 4.
    QCOMPARE(mission->visualItems()->value<SimpleMissionItem*>(waypoints + 2)->missionItem().param1(), 4.0);
}

void PlanFileTest::windowLoadFailureLeavesPlan()
{
    // The last item refers to a jump target that does not exist: found only
    // once every item was built.
    QJsonObject plan = QJsonDocument::fromJson(planOfWaypoints(20)).object();
    QJsonObject missionJson = plan[QStringLiteral("mission")].toObject();
    QJsonArray items = missionJson[QStringLiteral("items")].toArray();
    QJsonObject jump = items.last().toObject();
    jump[QStringLiteral("params")] = QJsonArray{ 99, 2, 0, 0, 0, 0, 0 };
    // Objects and arrays read from JSON are copies. The jump has to go back into the items, these
    // into the mission and the mission into the plan, or the file would still have its valid
    // target.
    items[items.count() - 1] = jump;
    missionJson[QStringLiteral("items")] = items;
    plan[QStringLiteral("mission")] = missionJson;
    const QString path = _dir.filePath(QStringLiteral("sliced-bad.plan"));
    QVERIFY(writeText(path, QJsonDocument(plan).toJson()));

    auto master = _planView();
    MissionController* mission = master->missionController();
    // An item that must outlast the failed load. With an empty plan, untouched and cleared would
    // look the same.
    mission->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5, 20), -1);
    mission->setDownloadSliceMsecs(0);
    QSignalSpy finished(master.get(), &PlanMasterController::fileLoadFinished);
    master->loadFromFile(path);
    QVERIFY(finished.wait(kVntWaitMs));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(commandsOf(mission), QList<int>{ 16 });
    QVERIFY(!master->syncInProgress());
    QVERIFY(master->currentPlanFile().isEmpty());
    // The same text as the one-go load hands back.
    QString error;
    // fileLoadFinished tells here only that the load failed, so the text is taken from a second
    // load of the same file through loadFile().
    QVERIFY(!master->loadFile(path, error));
    QCOMPARE(error, QStringLiteral("Error loading Plan file (%1). Mission: Could not find doJumpId: 99").arg(path));
    QCOMPARE(commandsOf(mission), QList<int>{ 16 });
}

void PlanFileTest::windowLoadDroppedByNewerLoadOrRemoveAll()
{
    const QString longPlan = _dir.filePath(QStringLiteral("long.plan"));
    QVERIFY(writeText(longPlan, planOfWaypoints(40)));

    auto master = _planView();
    MissionController* mission = master->missionController();
    mission->setDownloadSliceMsecs(0);
    QSignalSpy finished(master.get(), &PlanMasterController::fileLoadFinished);
    QSignalSpy progress(mission, &MissionController::progressPctChanged);

    // A newer load replaces one still building (a slice of one item has
    // passed): one end, the newer plan.
    master->loadFromFile(longPlan);
    // The first progress signal shows that building has begun, which is the state to be
    // interrupted. Without this wait the second load could replace one that has not built an item
    // yet.
    QVERIFY(progress.wait(kVntWaitMs));
    QVERIFY(master->syncInProgress());
    master->loadFromFile(fixture(QStringLiteral("plan_v1.plan")));
    QVERIFY(finished.wait(kVntWaitMs));
    // Gives a late end of the dropped load time to arrive. It would raise the count to 2 and fail
    // the next check.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(commandsOf(mission), (QList<int>{ 22, 16, 16, 177, 20 }));
    QCOMPARE(master->currentPlanFile(), fixture(QStringLiteral("plan_v1.plan")));

    // Removing the plan drops a load still building, without an end.
    finished.clear();
    master->loadFromFile(longPlan);
    QVERIFY(master->syncInProgress());
    // Called without a pass of the event loop since the load began, so the transfer has to be
    // given up within this call and not in a later slice.
    master->removeAll();
    QVERIFY(!master->syncInProgress());
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    // Only the plan's own entry is left. A slice that still ran during the wait could have put the
    // long plan in place.
    QCOMPARE(mission->visualItems()->count(), 1);
}

namespace {

// A waypoint text file (version 110 starts with a home line) of a takeoff,
// count waypoints and a jump back to the first waypoint.
QByteArray waypointText(int version, int count)
{
    QByteArray text = "Vnt WPL " + QByteArray::number(version) + "\n";
    int sequence = 0;
    // Writes one line of 12 fields separated by tabs and moves the shared sequence number on, so
    // the order of the calls gives the numbering. The second field is 1 on the first line and 0 on
    // the others.
    auto line = [&](int frame, int command, double param1, double latitude, double longitude, double altitude) {
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t0\t0\t0\t%6\t%7\t%8\t1\n")
                    .arg(sequence).arg(sequence == 0 ? 1 : 0).arg(frame).arg(command).arg(param1)
                    .arg(latitude, 0, 'f', 6).arg(longitude, 0, 'f', 6).arg(altitude).toUtf8();
        sequence++;
    };
    // Home takes number 0 in this version. In the other one the takeoff gets 0 and the numbers
    // that follow are one lower.
    if (version == 110) {
        line(0, 16, 0, 47.39, 8.54, 488);
    }
    line(3, 22, 0, 47.3901, 8.5401, 30);
    for (int i = 0; i < count; i++) {
        line(3, 16, i % 3, 47.391 + i * 1e-4, 8.541, 30 + i % 7);
    }
    // Jumps to the line numbered 2. In version 110 that is the first waypoint, after home 0 and
    // takeoff 1; in version 120 the takeoff is 0, so the same number lies one waypoint further on.
    line(2, 177, 2, 0, 0, 0);
    return text;
}

// A legacy mission file of layout 2: a plan file's mission section with the
// ground station's name.
QJsonObject legacyLayout2(int count)
{
    QJsonObject mission = QJsonDocument::fromJson(planOfWaypoints(count)).object()[QStringLiteral("mission")].toObject();
    // A mission section in a plan file does without this key because the plan around it has one. A
    // legacy mission file lacking it is refused.
    mission[QStringLiteral("groundStation")] = QStringLiteral("Vantora");
    return mission;
}

// A legacy mission file of layout 1 of a takeoff and count waypoints, each
// item numbered by its "id".
QJsonObject legacyLayout1(int count)
{
    // In this layout the first four parameters are keys of their own and the position is an array.
    // Home is written in the same form, as the item with id 0.
    auto item = [](int id, int frame, int command, double latitude, double altitude) {
        return QJsonObject{ { "type", "missionItem" }, { "id", id }, { "frame", frame }, { "command", command },
                            { "autoContinue", true }, { "param1", 0 }, { "param2", 0 }, { "param3", 0 }, { "param4", 0 },
                            { "coordinate", QJsonArray{ latitude, 8.54, altitude } } };
    };
    QJsonArray items;
    items.append(item(1, 3, 22, 47.3901, 25));
    for (int i = 0; i < count; i++) {
        // The ids go on from the takeoff's 1 without a gap: i = 0 gives 2. They give each item its
        // place, as legacyMergeOrder_data() shows for files with surveys.
        items.append(item(i + 2, 3, 16, 47.391 + i * 1e-4, 30 + i % 7));
    }
    return QJsonObject{ { "fileType", "Mission" }, { "groundStation", "Vantora" }, { "version", 1 }, { "MAV_AUTOPILOT", 12 },
                        { "complexItems", QJsonArray() }, { "plannedHomePosition", item(0, 0, 16, 47.39, 488) },
                        { "items", items } };
}

QByteArray jsonText(const QJsonObject& json)
{
    return QJsonDocument(json).toJson();
}

} // namespace

void PlanFileTest::windowLoadOfMissionFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("visualItems");

    constexpr int waypoints = 40;
    // A takeoff, 40 waypoints, a jump and the plan's own entry make 43 visual items. Version 110
    // has one more line than 120 but the same count, because its home line is no item of its own.
    // Layout 1 is written without a jump and gives 42.
    QTest::newRow("waypoints 110") << "sliced.waypoints" << waypointText(110, waypoints) << waypoints + 3;
    QTest::newRow("waypoints 120") << "sliced.txt" << waypointText(120, waypoints) << waypoints + 3;
    QTest::newRow("mission layout 2") << "sliced2.mission" << jsonText(legacyLayout2(waypoints)) << waypoints + 3;
    QTest::newRow("mission layout 1") << "sliced1.mission" << jsonText(legacyLayout1(waypoints)) << waypoints + 2;
}

// The window's load of a mission or waypoint file builds its items in slices
// as a plan file's, into the same plan as the load in one go.
void PlanFileTest::windowLoadOfMissionFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, text);
    QFETCH(int, visualItems);

    const QString path = _dir.filePath(fileName);
    QVERIFY(writeText(path, text));
    auto oneGo = _planView();
    QString error;
    QVERIFY2(oneGo->loadFile(path, error), qPrintable(error));
    // Checks the text itself on the load in one go, so that a mistake in the generated file is not
    // taken for one of the sliced load.
    QCOMPARE(oneGo->missionController()->visualItems()->count(), visualItems);
    const QJsonObject expected = oneGo->saveToJson().object();

    auto master = _planView();
    MissionController* mission = master->missionController();
    mission->setDownloadSliceMsecs(0);   // one item per slice
    QSignalSpy finished(master.get(), &PlanMasterController::fileLoadFinished);
    QSignalSpy progress(mission, &MissionController::progressPctChanged);
    master->loadFromFile(path);
    // Nothing of the new plan is shown before it is complete.
    QVERIFY(master->syncInProgress());
    QCOMPARE(mission->visualItems()->count(), 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY(finished.wait(kVntWaitMs));

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!master->syncInProgress());
    QVERIFY2(progress.count() >= visualItems / 2, qPrintable(QString::number(progress.count())));
    QCOMPARE(mission->progressPct(), 0.0);
    QCOMPARE(master->saveToJson().object(), expected);
    // Compared with the other view's name and not with path, as a mission or waypoint file gets a
    // current name ending in .plan.
    QCOMPARE(master->currentPlanFile(), oneGo->currentPlanFile());
}

void PlanFileTest::windowLoadOfMissionFileFails_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");

    // Found only once the items before it were built.
    QJsonObject layout1 = legacyLayout1(30);
    QJsonArray items = layout1[QStringLiteral("items")].toArray();
    QJsonObject offGlobe = items[25].toObject();
    offGlobe[QStringLiteral("coordinate")] = QJsonArray{ 91, 8.54, 30 };
    // Index 25 has id 26, because the takeoff at index 0 has id 1. The 25 items ahead of it are in
    // order, so the load fails midway and not at its start.
    items[25] = offGlobe;
    layout1[QStringLiteral("items")] = items;
    QTest::newRow("layout 1, item 26 off the globe") << "bad1.mission" << jsonText(layout1)
        << "Mission: Item 26: Coordinate latitude 91 is outside -90 to 90";
    QJsonObject layout2 = legacyLayout2(30);
    items = layout2[QStringLiteral("items")].toArray();
    QJsonObject jump = items.last().toObject();
    jump[QStringLiteral("params")] = QJsonArray{ 99, 2, 0, 0, 0, 0, 0 };
    // With 30 waypoints the ids run from 1 to 32 and the jump comes last, so 99 matches none of
    // them.
    items[items.count() - 1] = jump;
    layout2[QStringLiteral("items")] = items;
    QTest::newRow("layout 2, jump to nowhere") << "bad2.mission" << jsonText(layout2) << "Mission: Could not find doJumpId: 99";
}

// A failure while the items are built leaves the plan as it was, and is the
// failure of the load in one go.
void PlanFileTest::windowLoadOfMissionFileFails()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);

    const QString path = _dir.filePath(fileName);
    QVERIFY(writeText(path, text));
    auto master = _planView();
    MissionController* mission = master->missionController();
    mission->insertSimpleMissionItem(QGeoCoordinate(47.3, 8.5, 20), -1);
    mission->setDownloadSliceMsecs(0);
    QSignalSpy finished(master.get(), &PlanMasterController::fileLoadFinished);
    const QString message = QStringLiteral("Error loading Plan file (%1). %2").arg(path, reason);
    // The window's load shows (and logs) the message.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QLatin1Char('"') + message + QLatin1Char('"')));
    master->loadFromFile(path);
    QVERIFY(master->syncInProgress());
    QVERIFY(finished.wait(kVntWaitMs));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(commandsOf(mission), QList<int>{ 16 });
    QVERIFY(!master->syncInProgress());
    QVERIFY(master->currentPlanFile().isEmpty());

    // The load in one go hands back the same text.
    QString error;
    // Runs on the same view, so the check after it also shows that a second failure, this time of
    // the direct load, leaves the waypoint in place.
    QVERIFY(!master->loadFile(path, error));
    QCOMPARE(error, message);
    QCOMPARE(commandsOf(mission), QList<int>{ 16 });
}

void PlanFileTest::windowLoadOfMissionFileReplaced_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QList<int>>("commands");

    // Each row crosses two formats, so what one reader leaves unfinished meets another one. The
    // first file has 40 waypoints, so that it is still building after one slice, and the second is
    // a short fixture.
    QTest::newRow("waypoints by a mission") << "long.waypoints" << waypointText(110, 40)
        << fixture(QStringLiteral("legacy_v2.mission")) << QList<int>{ 22, 16 };
    QTest::newRow("layout 1 by waypoints") << "long1.mission" << jsonText(legacyLayout1(40))
        << fixture(QStringLiteral("wpl_110.waypoints")) << QList<int>{ 22, 16, 177 };
    QTest::newRow("layout 2 by a plan") << "long2.mission" << jsonText(legacyLayout2(40))
        << fixture(QStringLiteral("plan_v1.plan")) << QList<int>{ 22, 16, 16, 177, 20 };
}

// A newer load replaces a mission file's load still building: one end, and
// only the newer file's items.
void PlanFileTest::windowLoadOfMissionFileReplaced()
{
    QFETCH(QString, firstName);
    QFETCH(QByteArray, first);
    QFETCH(QString, second);
    QFETCH(QList<int>, commands);

    const QString firstPath = _dir.filePath(firstName);
    QVERIFY(writeText(firstPath, first));
    auto master = _planView();
    MissionController* mission = master->missionController();
    mission->setDownloadSliceMsecs(0);
    QSignalSpy finished(master.get(), &PlanMasterController::fileLoadFinished);
    QSignalSpy progress(mission, &MissionController::progressPctChanged);

    master->loadFromFile(firstPath);
    QVERIFY(progress.wait(kVntWaitMs));   // a slice has passed
    QVERIFY(master->syncInProgress());
    master->loadFromFile(second);
    QVERIFY(finished.wait(kVntWaitMs));
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    // The expected commands are those of the second file alone. An item of the first file, or a
    // list left empty by the interruption, would differ.
    QCOMPARE(commandsOf(mission), commands);
    const QFileInfo secondInfo(second);
    // The rule for the name covers the three rows: the mission and waypoint files change their
    // suffix, and for plan_v1.plan the result is the file itself.
    QCOMPARE(master->currentPlanFile(), secondInfo.absolutePath() + QStringLiteral("/") + secondInfo.completeBaseName() + QStringLiteral(".plan"));
}

// The class with Q_OBJECT stands in a source file, so its generated moc code is included below,
// after the class is declared. Without it Qt Test could not find the slots.
VNT_TEST_APP_MAIN(PlanFileTest)

#include "PlanFileTest.moc"
