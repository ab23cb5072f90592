/*
 * Tests the command lists shipped as resources and the tree that merges them for a given vehicle.
 * The first slots read single lists and compare their contents with fixed tables; the later ones
 * ask the application's tree for merged descriptions, categories and command lists. Vehicles are
 * made by _vehicle with the firmware and type a test needs and stay alive until cleanupTestCase.
 * The tree and the plugin manager are taken from the application toolbox in initTestCase, so every
 * later slot works on the same two objects.
 */
#include "APMFirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "MissionCommandList.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int px4       = 12;
constexpr int ardupilot = 3;
constexpr int generic   = 8;   // any other autopilot: generic lists only

// These numbers are used in two ways: as the type of a vehicle being created and, in
// vtolOverrideUsesOtherPair, as the vehicle class passed to the tree.
constexpr int fixedWing  = 1;
constexpr int quadrotor  = 2;
constexpr int rover      = 10;
constexpr int vtolQuad   = 20;

// Warnings written while a scope lives, for "loads without errors" checks.
class WarningCollector
{
public:
    // The earlier handler is kept so that it can be restored. Until _active is set on the next
    // statement, the new handler does nothing.
    WarningCollector() { _previous = qInstallMessageHandler(&WarningCollector::handler); _active = this; }
    // The old handler goes back first, so no further messages are routed here when the pointer is
    // cleared.
    ~WarningCollector() { qInstallMessageHandler(_previous); _active = nullptr; }
    QStringList warnings;

private:
    // Qt takes a plain function pointer, which can't carry an object. The function is static for
    // that reason and reaches its collector through _active.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Debug messages are not recorded, though they are still passed on below.
        if (_active && type >= QtWarningMsg) {
            _active->warnings << message;
        }
        // Passing the message on keeps it in the normal test output; collecting it doesn't hide
        // it.
        if (_active && _active->_previous) {
            _active->_previous(type, context, message);
        }
    }
    static inline WarningCollector* _active = nullptr;
    QtMessageHandler _previous = nullptr;
};

// Returns the indexes from 1 to 7 whose flag is set, in ascending order. The pointer is used
// without a check, so it must not be null.
QList<int> shownParams(const MissionCommandUIInfo* info)
{
    QList<int> shown;
    for (int i = 1; i <= 7; i++) {
        bool show = false;
        info->paramInfo(i, show);
        if (show) {
            shown << i;
        }
    }
    return shown;
}

// Reads the objects straight from the file, without MissionCommandList, so tests can compare the
// list with its source. A file that is missing or doesn't parse gives an empty array, the same as
// a file without commands.
QJsonArray rawCommandObjects(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonArray();
    }
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("mavCmdInfo")).toArray();
}

// Keeps the order of the input, so a comparison with the result also checks the order the tree
// returned.
QList<int> idsOf(const QVariantList& infos)
{
    QList<int> ids;
    for (const QVariant& info : infos) {
        ids << info.value<MissionCommandUIInfo*>()->intCommand();
    }
    return ids;
}

} // namespace

// The shipped command lists and the tree that merges them per firmware and vehicle class.
class MissionCommandTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyResourceLoads();
    void baseListContents();
    void overrideListIds_data();
    void overrideListIds();
    void apmOverrideTexts_data();
    void apmOverrideTexts();
    void names();
    void paramsShown_data();
    void paramsShown();
    void ardupilotTakeoffIsAltitudeOnly();
    void vtolOverrideUsesOtherPair();
    void categoriesForVehicle_data();
    void categoriesForVehicle();
    void commandsForCategory();
    void mergedInfosOwnedByTree();
    void ardupilotMissionCommands_data();
    void ardupilotMissionCommands();
    void ardupilotOverrideFiles();

private:
    // Returns a plain pointer for use in calls, while the test object stays the owner. Callers
    // must not delete it.
    Vehicle* _vehicle(int firmwareType, int vehicleType);

    // This pointer and the next are borrowed from the toolbox and never deleted here.
    MissionCommandTree* _tree = nullptr;
    FirmwarePluginManager* _pluginManager = nullptr;
    // Holding pointers rather than vehicles means that growth of the vector doesn't move a
    // vehicle, so pointers handed out earlier stay valid.
    std::vector<std::unique_ptr<Vehicle>> _vehicles;
    // Increased for every vehicle, so no two vehicles in the run have the same id.
    int _nextVehicleId = 10;
};

// Qt Test runs this once before the other slots and skips them if a check in it fails, so they can
// use both pointers without testing them.
void MissionCommandTreeTest::initTestCase()
{
    _tree = vntApp()->toolbox()->missionCommandTree();
    _pluginManager = vntApp()->toolbox()->firmwarePluginManager();
    QVERIFY(_tree);
    QVERIFY(_pluginManager);
}

// Deletes the vehicles here, after the last test, instead of leaving them to the destructor of the
// test object. They were created with the plugin manager and should go before it does.
void MissionCommandTreeTest::cleanupTestCase()
{
    _vehicles.clear();
}

Vehicle* MissionCommandTreeTest::_vehicle(int firmwareType, int vehicleType)
{
    // The arguments after the running id are a fixed 1, then firmware and type, which together
    // decide the lists that get merged.
    _vehicles.push_back(std::make_unique<Vehicle>(nullptr, _nextVehicleId++, 1, firmwareType, vehicleType,
                                                  _pluginManager, nullptr));
    return _vehicles.back().get();
}

// Goes through 3 prefixes and 6 vehicle names, 18 files in all, and requires that each exists,
// loads without a message and has the expected number of commands.
void MissionCommandTreeTest::everyResourceLoads()
{
    const QStringList prefixes = { QString(), QStringLiteral("PX4-"), QStringLiteral("APM-") };
    const QStringList vehicles = { "Common", "FixedWing", "MultiRotor", "Rover", "Sub", "VTOL" };

    // The plugins make their resources available.
    QCOMPARE(_pluginManager->pluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR)
                 ->missionCommandOverrides(0), QStringLiteral(":/json/APM-MavCmdInfoCommon.json"));

    for (const QString& prefix : prefixes) {
        for (const QString& vehicle : vehicles) {
            // An empty prefix with "Common" gives ":/json/MavCmdInfoCommon.json", while "PX4-"
            // with "Rover" gives ":/json/PX4-MavCmdInfoRover.json".
            const QString resource = QStringLiteral(":/json/%1MavCmdInfo%2.json").arg(prefix, vehicle);
            // Only the file without a prefix that covers all vehicles holds full objects. The
            // other 17 are overrides and would fail if they were loaded under the rules for full
            // objects.
            const bool base = prefix.isEmpty() && vehicle == QLatin1String("Common");
            // Created before the list, because loading and its warnings happen in the list's
            // constructor.
            WarningCollector collector;
            MissionCommandList list(resource, base);
            QVERIFY2(collector.warnings.isEmpty(), qPrintable(resource + ": " + collector.warnings.join('\n')));
            // Needed beside the count check: for a missing override file both counts below could
            // be 0 and agree.
            QVERIFY2(QFile::exists(resource), qPrintable(resource));
            // The base file has 89 objects but 88 ids, because one id occurs twice. The override
            // files repeat none, so their object count is the id count.
            QCOMPARE(list.commandIds().count(), base ? 88 : rawCommandObjects(resource).count());
        }
    }
}

// Pins down the base list in three steps: ids and raw names against a full table, totals over all
// commands, then single commands in detail. A change to the shipped file has to be matched here.
void MissionCommandTreeTest::baseListContents()
{
    const QString resource = QStringLiteral(":/json/MavCmdInfoCommon.json");
    MissionCommandList list(resource, true);

    // A QMap keeps its keys sorted, so keys() can be compared directly with the sorted ids of the
    // list.
    const QMap<int, QString> rawNames = {
        { 16, "MAV_CMD_NAV_WAYPOINT" }, { 17, "MAV_CMD_NAV_LOITER_UNLIM" }, { 18, "MAV_CMD_NAV_LOITER_TURNS" },
        { 19, "MAV_CMD_NAV_LOITER_TIME" }, { 20, "MAV_CMD_NAV_RETURN_TO_LAUNCH" }, { 21, "MAV_CMD_NAV_LAND" },
        { 22, "MAV_CMD_NAV_TAKEOFF" }, { 23, "MAV_CMD_NAV_LAND_LOCAL" }, { 24, "MAV_CMD_NAV_TAKEOFF_LOCAL" },
        { 25, "MAV_CMD_NAV_FOLLOW" }, { 30, "MAV_CMD_NAV_CONTINUE_AND_CHANGE_ALT" }, { 31, "MAV_CMD_NAV_LOITER_TO_ALT" },
        { 32, "MAV_CMD_DO_FOLLOW" }, { 33, "MAV_CMD_DO_FOLLOW_REPOSITION" }, { 81, "MAV_CMD_NAV_PATHPLANNING" },
        { 82, "MAV_CMD_NAV_SPLINE_WAYPOINT" }, { 83, "MAV_CMD_NAV_ALTITUDE_WAIT" }, { 84, "MAV_CMD_NAV_VTOL_TAKEOFF" },
        { 85, "MAV_CMD_NAV_VTOL_LAND" }, { 92, "MAV_CMD_NAV_GUIDED_ENABLE" }, { 93, "MAV_CMD_NAV_DELAY" },
        { 95, "HomeRaw" }, { 112, "MAV_CMD_CONDITION_DELAY" }, { 113, "MAV_CMD_CONDITION_CHANGE_ALT" },
        { 114, "MAV_CMD_CONDITION_DISTANCE" }, { 115, "MAV_CMD_CONDITION_YAW" }, { 176, "MAV_CMD_DO_SET_MODE" },
        { 177, "MAV_CMD_DO_JUMP" }, { 178, "MAV_CMD_DO_CHANGE_SPEED" }, { 179, "MAV_CMD_DO_SET_HOME" },
        { 180, "MAV_CMD_DO_SET_PARAMETER" }, { 181, "MAV_CMD_DO_SET_RELAY" }, { 182, "MAV_CMD_DO_REPEAT_RELAY" },
        { 183, "MAV_CMD_DO_SET_SERVO" }, { 184, "MAV_CMD_DO_REPEAT_SERVO" }, { 185, "MAV_CMD_DO_FLIGHTTERMINATION" },
        { 189, "MAV_CMD_DO_LAND_START" }, { 190, "MAV_CMD_DO_RALLY_LAND" }, { 191, "MAV_CMD_DO_GO_AROUND" },
        { 192, "MAV_CMD_DO_REPOSITION" }, { 193, "MAV_CMD_DO_PAUSE_CONTINUE" }, { 194, "MAV_CMD_DO_SET_REVERSE" },
        { 195, "MAV_CMD_DO_SET_ROI_LOCATION" }, { 196, "MAV_CMD_DO_SET_ROI_WPNEXT_OFFSET" }, { 197, "MAV_CMD_DO_SET_ROI_NONE" },
        { 200, "MAV_CMD_DO_CONTROL_VIDEO" }, { 201, "MAV_CMD_DO_SET_ROI" }, { 202, "MAV_CMD_DO_DIGICAM_CONFIGURE" },
        { 203, "MAV_CMD_DO_DIGICAM_CONTROL" }, { 204, "MAV_CMD_DO_MOUNT_CONFIGURE" }, { 205, "MAV_CMD_DO_MOUNT_CONTROL" },
        { 206, "MAV_CMD_DO_SET_CAM_TRIGG_DIST" }, { 207, "MAV_CMD_DO_FENCE_ENABLE" }, { 208, "MAV_CMD_DO_PARACHUTE" },
        { 209, "MAV_CMD_DO_MOTOR_TEST" }, { 210, "MAV_CMD_DO_INVERTED_FLIGHT" }, { 211, "MAV_CMD_DO_GRIPPER" },
        { 212, "MAV_CMD_DO_AUTOTUNE_ENABLE" }, { 220, "MAV_CMD_DO_MOUNT_CONTROL_QUAT" }, { 221, "MAV_CMD_DO_GUIDED_MASTER" },
        { 222, "MAV_CMD_DO_GUIDED_LIMITS" }, { 241, "MAV_CMD_PREFLIGHT_CALIBRATION" },
        { 242, "MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS" }, { 243, "MAV_CMD_PREFLIGHT_UAVCAN" },
        { 245, "MAV_CMD_PREFLIGHT_STORAGE" }, { 246, "MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN" }, { 252, "MAV_CMD_OVERRIDE_GOTO" },
        { 300, "MAV_CMD_MISSION_START" }, { 400, "MAV_CMD_COMPONENT_ARM_DISARM" }, { 410, "MAV_CMD_GET_HOME_POSITION" },
        { 500, "MAV_CMD_START_RX_PAIR" }, { 510, "MAV_CMD_GET_MESSAGE_INTERVAL" }, { 511, "MAV_CMD_SET_MESSAGE_INTERVAL" },
        { 512, "MAV_CMD_REQUEST_MESSAGE" }, { 519, "MAV_CMD_REQUEST_PROTOCOL_VERSION" },
        { 520, "MAV_CMD_REQUEST_AUTOPILOT_CAPABILITIES" }, { 530, "MAV_CMD_SET_CAMERA_MODE" },
        { 2000, "MAV_CMD_IMAGE_START_CAPTURE" }, { 2001, "MAV_CMD_IMAGE_STOP_CAPTURE" }, { 2003, "MAV_CMD_DO_TRIGGER_CONTROL" },
        { 2500, "MAV_CMD_VIDEO_START_CAPTURE" }, { 2501, "MAV_CMD_VIDEO_STOP_CAPTURE" }, { 2600, "MAV_CMD_CONTROL_HIGH_LATENCY" },
        { 2800, "MAV_CMD_PANORAMA_CREATE" }, { 3000, "MAV_CMD_DO_VTOL_TRANSITION" }, { 4501, "MAV_CMD_CONDITION_GATE" },
        { 30001, "MAV_CMD_PAYLOAD_PREPARE_DEPLOY" }, { 30002, "MAV_CMD_PAYLOAD_CONTROL_DEPLOY" },
    };
    // Checks the table itself: an id entered twice would collapse into one entry and lower the
    // count.
    QCOMPARE(rawNames.count(), 88);
    QCOMPARE(list.commandIds(), rawNames.keys());

    QMap<QString, int> categories;
    int nanUnchanged = 0;
    QList<int> unnamed;
    for (int id : list.commandIds()) {
        const MissionCommandUIInfo* info = list.uiInfoForCommand(id);
        QCOMPARE(info->rawName(), rawNames[id]);
        // A category seen for the first time starts at 0 in the map before it is increased.
        categories[info->category()]++;
        // A command without a friendly name reports its raw name in its place, so equal names mark
        // the commands that have none.
        if (info->friendlyName() == info->rawName()) {
            unnamed << id;
        }
        for (int i = 1; i <= 7; i++) {
            bool show = false;
            const MissionCmdParamInfo* param = info->paramInfo(i, show);
            // Adds 1 when the parameter exists and has the flag. The null test comes first because
            // not every index has a description. The show flag isn't used, so hidden parameters
            // count as well.
            nanUnchanged += param && param->nanUnchanged();
        }
    }
    // The counts add up to 88, one category for each command: 52 + 12 + 9 + 4 + 4 + 4 + 2 + 1.
    const QMap<QString, int> expectedCategories = {
        { "Advanced", 52 }, { "Camera", 12 }, { "Basic", 9 }, { "Loiter", 4 },
        { "Flight control", 4 }, { "Conditionals", 4 }, { "Safety", 2 }, { "VTOL", 1 },
    };
    QCOMPARE(categories, expectedCategories);
    QCOMPARE(unnamed, (QList<int>{ 220, 221, 512, 519 }));
    QCOMPARE(nanUnchanged, 6);

    // The file itself: 89 objects starting with 95 and 16, 176 twice, 43 falling back to "Advanced".
    const QJsonArray objects = rawCommandObjects(resource);
    QCOMPARE(objects.count(), 89);
    QCOMPARE(objects[0].toObject()["id"].toInt(), 95);
    QCOMPARE(objects[1].toObject()["id"].toInt(), 16);
    // Later objects overwrite earlier ones with the same id, which is the rule the list follows.
    // The category count below therefore covers the objects that took effect.
    QMap<int, QJsonObject> lastObject;
    int setModeObjects = 0;
    for (const QJsonValue& object : objects) {
        lastObject[object.toObject()["id"].toInt()] = object.toObject();
        setModeObjects += object.toObject()["id"].toInt() == 176;
    }
    QCOMPARE(setModeObjects, 2);
    int defaultCategory = 0;
    for (const QJsonObject& object : lastObject) {
        // Only the missing key is counted. Together with the 52 commands found in "Advanced" this
        // means 9 of them name that category outright and 43 get it by default.
        defaultCategory += !object.contains(QStringLiteral("category"));
    }
    QCOMPARE(defaultCategory, 43);

    // The second set-mode object replaces the first.
    const MissionCommandUIInfo* setMode = list.uiInfoForCommand(176);
    QCOMPARE(setMode->friendlyName(), QStringLiteral("Set flight mode"));
    QCOMPARE(shownParams(setMode), (QList<int>{ 1, 2, 3 }));

    bool show = false;
    // Id 95 is the first object in the file but not the first in the list, which is ordered by id.
    const MissionCommandUIInfo* home = list.uiInfoForCommand(95);
    QCOMPARE(home->friendlyName(), QStringLiteral("Home Position"));
    QCOMPARE(home->category(), QStringLiteral("Basic"));
    QVERIFY(home->specifiesCoordinate());
    QVERIFY(home->friendlyEdit());
    QCOMPARE(home->paramInfo(5, show)->label(), QStringLiteral("Latitude"));
    QCOMPARE(home->paramInfo(5, show)->defaultValue(), 37.803784);
    // Seven decimal places are kept for the coordinate, since a degree is a large unit: the
    // seventh place is about a centimetre.
    QCOMPARE(home->paramInfo(5, show)->decimalPlaces(), 7);
    QCOMPARE(home->paramInfo(6, show)->label(), QStringLiteral("Longitude"));
    QCOMPARE(home->paramInfo(6, show)->defaultValue(), -122.462276);
    QCOMPARE(home->paramInfo(6, show)->decimalPlaces(), 7);
    // Latitude and longitude are ordinary parameters 5 and 6 here, so they show up in the editor.
    QCOMPARE(shownParams(home), (QList<int>{ 5, 6 }));

    // The waypoint is the reference for the override tests: it starts with parameters 1 to 4
    // shown, and paramsShown checks which of them each firmware and class takes away.
    const MissionCommandUIInfo* waypoint = list.uiInfoForCommand(16);
    QCOMPARE(waypoint->friendlyName(), QStringLiteral("Waypoint"));
    QCOMPARE(waypoint->category(), QStringLiteral("Basic"));
    QVERIFY(waypoint->specifiesCoordinate() && waypoint->friendlyEdit());
    QCOMPARE(shownParams(waypoint), (QList<int>{ 1, 2, 3, 4 }));
    QCOMPARE(waypoint->paramInfo(1, show)->label(), QStringLiteral("Hold"));
    QCOMPARE(waypoint->paramInfo(1, show)->units(), QStringLiteral("secs"));
    QCOMPARE(waypoint->paramInfo(2, show)->label(), QStringLiteral("Acceptance"));
    QCOMPARE(waypoint->paramInfo(2, show)->decimalPlaces(), 2);
    QCOMPARE(waypoint->paramInfo(3, show)->label(), QStringLiteral("Pass Radius"));
    QCOMPARE(waypoint->paramInfo(3, show)->units(), QStringLiteral("m"));
    QCOMPARE(waypoint->paramInfo(4, show)->label(), QStringLiteral("Yaw"));
    QVERIFY(waypoint->paramInfo(4, show)->nanUnchanged());
    // Yaw has no number as its default. NaN stands for leaving the value unchanged, which is
    // allowed because the parameter has nanUnchanged.
    QVERIFY(std::isnan(waypoint->paramInfo(4, show)->defaultValue()));

    const MissionCommandUIInfo* speed = list.uiInfoForCommand(178);
    QCOMPARE(speed->friendlyName(), QStringLiteral("Change speed"));
    QCOMPARE(speed->category(), QStringLiteral("Flight control"));
    QCOMPARE(speed->paramInfo(1, show)->enumStrings(), (QStringList{ "Airspeed", "Ground Speed" }));
    QCOMPARE(speed->paramInfo(1, show)->enumValues(), (QVariantList{ 0.0, 1.0 }));
    QCOMPARE(speed->paramInfo(2, show)->units(), QStringLiteral("m/s"));
    QCOMPARE(speed->paramInfo(3, show)->units(), QStringLiteral("%"));
    QCOMPARE(speed->paramInfo(4, show)->enumStrings(), (QStringList{ "Relative", "Absolute" }));
    // Strings and values are paired by position and needn't ascend: "Relative" is 1 and "Absolute"
    // is 0. Sorting either list would swap the meanings.
    QCOMPARE(speed->paramInfo(4, show)->enumValues(), (QVariantList{ 1.0, 0.0 }));

    const MissionCommandUIInfo* mount = list.uiInfoForCommand(205);
    QCOMPARE(mount->friendlyName(), QStringLiteral("Control Mount"));
    QCOMPARE(mount->category(), QStringLiteral("Advanced"));
    // The label and decimals checked here are those of the base list. The ArduPilot list replaces
    // this command's parameters, as ardupilotTakeoffIsAltitudeOnly shows.
    QCOMPARE(mount->paramInfo(3, show)->label(), QStringLiteral("Alt/Yaw"));
    QCOMPARE(mount->paramInfo(1, show)->decimalPlaces(), 7);
    QCOMPARE(mount->paramInfo(7, show)->enumStrings().count(), 5);
    QCOMPARE(mount->paramInfo(7, show)->enumValues(), (QVariantList{ 0.0, 1.0, 2.0, 3.0, 4.0 }));

    const MissionCommandUIInfo* roiNext = list.uiInfoForCommand(196);
    QCOMPARE(roiNext->friendlyName(), QStringLiteral("ROI to next waypoint"));
    QCOMPARE(roiNext->category(), QStringLiteral("Camera"));
    // The command has a position of its own but isn't one the vehicle flies to. That is why
    // commandsForCategory still finds it when commands with a flown coordinate are left out.
    QVERIFY(roiNext->isStandaloneCoordinate() && !roiNext->specifiesCoordinate());
    QCOMPARE(shownParams(roiNext), (QList<int>{ 5, 6, 7 }));
    QCOMPARE(roiNext->paramInfo(7, show)->units(), QStringLiteral("deg"));

    const MissionCommandUIInfo* gate = list.uiInfoForCommand(4501);
    QCOMPARE(gate->friendlyName(), QStringLiteral("Condition Gate"));
    QCOMPARE(gate->category(), QStringLiteral("Conditionals"));
    QVERIFY(gate->specifiesCoordinate() && gate->friendlyEdit());
    QCOMPARE(gate->paramInfo(2, show)->label(), QStringLiteral("Ignore Alt"));
    QCOMPARE(gate->paramInfo(2, show)->enumStrings(), (QStringList{ "False", "True" }));
    // The default is the value 1, not an index; with the strings "False" and "True" it belongs to
    // the entry that has value 1.
    QCOMPARE(gate->paramInfo(2, show)->defaultValue(), 1.0);
}

// Ids are written in ascending order because the list returns them sorted. An empty list is a real
// expectation: the file exists but changes nothing for that class.
void MissionCommandTreeTest::overrideListIds_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("fixed wing")        << ":/json/MavCmdInfoFixedWing.json"      << QList<int>{ 16, 17, 21, 22 };
    QTest::newRow("multi-rotor")       << ":/json/MavCmdInfoMultiRotor.json"     << QList<int>{ 17, 18, 19, 22, 31 };
    QTest::newRow("rover")             << ":/json/MavCmdInfoRover.json"          << QList<int>();
    QTest::newRow("sub")               << ":/json/MavCmdInfoSub.json"            << QList<int>();
    QTest::newRow("VTOL")              << ":/json/MavCmdInfoVTOL.json"           << QList<int>();
    // PX4 keeps its changes in the file for all vehicles, so the class files that follow are
    // empty. ArduPilot also has entries for fixed wing and multi-rotor.
    QTest::newRow("PX4 common")        << ":/json/PX4-MavCmdInfoCommon.json"     << QList<int>{ 16, 21, 2500 };
    QTest::newRow("PX4 fixed wing")    << ":/json/PX4-MavCmdInfoFixedWing.json"  << QList<int>();
    QTest::newRow("PX4 multi-rotor")   << ":/json/PX4-MavCmdInfoMultiRotor.json" << QList<int>();
    QTest::newRow("PX4 rover")         << ":/json/PX4-MavCmdInfoRover.json"      << QList<int>();
    QTest::newRow("PX4 sub")           << ":/json/PX4-MavCmdInfoSub.json"        << QList<int>();
    QTest::newRow("PX4 VTOL")          << ":/json/PX4-MavCmdInfoVTOL.json"       << QList<int>();
    QTest::newRow("APM common")        << ":/json/APM-MavCmdInfoCommon.json"     << QList<int>{ 16, 22, 84, 85, 176, 178, 181, 201, 205, 207 };
    QTest::newRow("APM fixed wing")    << ":/json/APM-MavCmdInfoFixedWing.json"  << QList<int>{ 16, 21, 82 };
    QTest::newRow("APM multi-rotor")   << ":/json/APM-MavCmdInfoMultiRotor.json" << QList<int>{ 16, 21, 22 };
    QTest::newRow("APM rover")         << ":/json/APM-MavCmdInfoRover.json"      << QList<int>();
    QTest::newRow("APM sub")           << ":/json/APM-MavCmdInfoSub.json"        << QList<int>();
    QTest::newRow("APM VTOL")          << ":/json/APM-MavCmdInfoVTOL.json"       << QList<int>();
}

// An empty id list would also result from a file that failed to load. The rows expecting none rely
// on everyResourceLoads, which proves that these files load without a message.
void MissionCommandTreeTest::overrideListIds()
{
    QFETCH(QString, resource);
    QFETCH(QList<int>, ids);
    MissionCommandList list(resource, false);
    QCOMPARE(list.commandIds(), ids);
}

// Ids are text here because the keys of a QVariantMap are strings. An empty map means that no
// entry in the file may carry a description.
void MissionCommandTreeTest::apmOverrideTexts_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("comment");
    // Command id -> description, for the entries that change one.
    QTest::addColumn<QVariantMap>("descriptions");

    QTest::newRow("common") << ":/json/APM-MavCmdInfoCommon.json" << "ArduPilot, Any Vehicle"
                            << QVariantMap{ { "22", "Take off from the ground and ascend to specified altitude." },
                                            { "84", "Takeoff to specified altitude." },
                                            { "85", "Land using VTOL mode." } };
    QTest::newRow("fixed wing") << ":/json/APM-MavCmdInfoFixedWing.json" << "ArduPilot, Fixed Wing" << QVariantMap();
    QTest::newRow("multi-rotor") << ":/json/APM-MavCmdInfoMultiRotor.json" << "ArduPilot, Multi Rotor" << QVariantMap();
    QTest::newRow("rover") << ":/json/APM-MavCmdInfoRover.json" << "ArduPilot, Rover" << QVariantMap();
    QTest::newRow("sub") << ":/json/APM-MavCmdInfoSub.json" << "ArduPilot, Sub" << QVariantMap();
    QTest::newRow("VTOL") << ":/json/APM-MavCmdInfoVTOL.json" << "ArduPilot, VTOL" << QVariantMap();
}

// Reads the file directly rather than through the list, so it sees exactly which keys the override
// file contains.
void MissionCommandTreeTest::apmOverrideTexts()
{
    QFETCH(QString, resource);
    QFETCH(QString, comment);
    QFETCH(QVariantMap, descriptions);

    QFile file(resource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(root.value(QStringLiteral("comment")).toString(), comment);
    QVariantMap found;
    for (const QJsonValue& entry : root.value(QStringLiteral("mavCmdInfo")).toArray()) {
        const QJsonObject info = entry.toObject();
        // Asks for the key and not for a non-empty text, so an entry with an empty description
        // would be found too.
        if (info.contains(QStringLiteral("description"))) {
            found.insert(QString::number(info.value(QStringLiteral("id")).toInt()), info.value(QStringLiteral("description")).toString());
        }
    }
    // The whole maps are compared, so a description added to some other command fails as surely as
    // one that is missing or changed.
    QCOMPARE(found, descriptions);
}

// Name lookups work for any number: a command without a friendly name gives its raw name, and an
// id unknown to the lists gives a text built from the number.
void MissionCommandTreeTest::names()
{
    QCOMPARE(_tree->friendlyName(16), QStringLiteral("Waypoint"));
    QCOMPARE(_tree->rawName(16), QStringLiteral("MAV_CMD_NAV_WAYPOINT"));
    QCOMPARE(_tree->friendlyName(220), QStringLiteral("MAV_CMD_DO_MOUNT_CONTROL_QUAT"));
    QCOMPARE(_tree->friendlyName(31010), QStringLiteral("MAV_CMD(31010)"));
    QCOMPARE(_tree->rawName(31010), QStringLiteral("MAV_CMD(31010)"));
    // The generic ids are those of the base list: 88 of them, in ascending order from 16 to 30002.
    QCOMPARE(_tree->genericCommandIds().count(), 88);
    QCOMPARE(_tree->genericCommandIds().first(), 16);
    QCOMPARE(_tree->genericCommandIds().last(), 30002);
    // Unlike the name lookups, a request for the description of an unknown command returns null,
    // which callers must handle.
    QCOMPARE(_tree->uiInfoForCommand(_vehicle(px4, quadrotor), 0, 31010), nullptr);
}

// Each row gives the parameters left after all layers have been merged for that vehicle. Layers
// only show their effect in combination, so rows for different firmware on the same command are
// best read together.
void MissionCommandTreeTest::paramsShown_data()
{
    QTest::addColumn<int>("firmwareType");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<int>>("shown");

    // Generic lists only.
    QTest::newRow("generic quad waypoint")   << generic << quadrotor << 16 << QList<int>{ 1, 2, 3, 4 };
    QTest::newRow("generic quad loiter")     << generic << quadrotor << 17 << QList<int>{ 4 };
    // The fixed-wing list hides 1 and 4 of the waypoint's 1 to 4. The multi-rotor list has no
    // entry for 16, so the quad above keeps all four.
    QTest::newRow("generic plane waypoint")  << generic << fixedWing << 16 << QList<int>{ 2, 3 };
    QTest::newRow("generic plane loiter")    << generic << fixedWing << 17 << QList<int>{ 3 };
    // The rover list is empty, so this vehicle sees the base list unchanged.
    QTest::newRow("generic rover waypoint")  << generic << rover     << 16 << QList<int>{ 1, 2, 3, 4 };
    // Base, any-firmware multi-rotor, PX4 any-vehicle.
    QTest::newRow("PX4 quad waypoint")       << px4 << quadrotor << 16 << QList<int>{ 1, 2, 4 };
    QTest::newRow("PX4 quad loiter")         << px4 << quadrotor << 17 << QList<int>{ 4 };
    QTest::newRow("PX4 quad loiter turns")   << px4 << quadrotor << 18 << QList<int>();
    QTest::newRow("PX4 quad loiter time")    << px4 << quadrotor << 19 << QList<int>{ 1 };
    QTest::newRow("PX4 quad land")           << px4 << quadrotor << 21 << QList<int>{ 4 };
    QTest::newRow("PX4 quad takeoff")        << px4 << quadrotor << 22 << QList<int>();
    QTest::newRow("PX4 quad loiter to alt")  << px4 << quadrotor << 31 << QList<int>();
    QTest::newRow("PX4 quad video")          << px4 << quadrotor << 2500 << QList<int>{ 1 };
    // Two layers add up: the fixed-wing list leaves { 2, 3 }, and the PX4 list for all vehicles
    // then hides 3.
    QTest::newRow("PX4 plane waypoint")      << px4 << fixedWing << 16 << QList<int>{ 2 };
    QTest::newRow("PX4 plane takeoff")       << px4 << fixedWing << 22 << QList<int>{ 1, 4 };
    // Both layers have an entry for landing. On the PX4 quad above, which has no class entry for
    // 21, parameter 4 is still shown.
    QTest::newRow("PX4 plane land")          << px4 << fixedWing << 21 << QList<int>();
    // Base, any-firmware class list, ArduPilot any-vehicle, ArduPilot class list.
    QTest::newRow("APM quad waypoint")       << ardupilot << quadrotor << 16 << QList<int>{ 1 };
    // PX4 leaves parameter 4 here, while ArduPilot's own multi-rotor entry for landing hides it.
    QTest::newRow("APM quad land")           << ardupilot << quadrotor << 21 << QList<int>();
    QTest::newRow("APM quad takeoff")        << ardupilot << quadrotor << 22 << QList<int>();
    // Three layers take part: the fixed-wing list leaves { 2, 3 }, the ArduPilot list for all
    // vehicles hides 2, and its fixed-wing list hides 3.
    QTest::newRow("APM plane waypoint")      << ardupilot << fixedWing << 16 << QList<int>();
    QTest::newRow("APM plane takeoff")       << ardupilot << fixedWing << 22 << QList<int>{ 1, 4 };
    QTest::newRow("APM plane spline")        << ardupilot << fixedWing << 82 << QList<int>();
    QTest::newRow("APM rover waypoint")      << ardupilot << rover << 16 << QList<int>{ 1, 3, 4 };
    // The base list shows { 1, 2, 3 } for this command, and the ArduPilot entry for all vehicles
    // cuts it to 1. The rover's class lists are empty, so these rows show that entry alone.
    QTest::newRow("APM rover set mode")      << ardupilot << rover << 176 << QList<int>{ 1 };
    QTest::newRow("APM rover change speed")  << ardupilot << rover << 178 << QList<int>{ 1, 2, 3 };
    QTest::newRow("APM rover relay")         << ardupilot << rover << 181 << QList<int>{ 1, 2 };
    QTest::newRow("APM rover set ROI")       << ardupilot << rover << 201 << QList<int>();
    QTest::newRow("APM rover mount")         << ardupilot << rover << 205 << QList<int>{ 1, 2, 3 };
    QTest::newRow("APM rover fence")         << ardupilot << rover << 207 << QList<int>{ 1 };
    // The VTOL lists are empty as well, so the result equals the rover's. Neither the fixed-wing
    // nor the multi-rotor lists are mixed in.
    QTest::newRow("APM VTOL waypoint")       << ardupilot << vtolQuad << 16 << QList<int>{ 1, 3, 4 };
}

void MissionCommandTreeTest::paramsShown()
{
    QFETCH(int, firmwareType);
    QFETCH(int, vehicleType);
    QFETCH(int, command);
    QFETCH(QList<int>, shown);

    // The 0 asks for the vehicle's own class; vtolOverrideUsesOtherPair passes other values.
    const MissionCommandUIInfo* info = _tree->uiInfoForCommand(_vehicle(firmwareType, vehicleType), 0, command);
    // Comes before shownParams, which uses the pointer without a check.
    QVERIFY(info);
    QCOMPARE(shownParams(info), shown);
}

// An override can change flags and parameters as well as hide things, and what it doesn't mention
// has to survive the merge. The takeoff command shows both.
void MissionCommandTreeTest::ardupilotTakeoffIsAltitudeOnly()
{
    Vehicle* plane = _vehicle(ardupilot, fixedWing);
    const MissionCommandUIInfo* takeoff = _tree->uiInfoForCommand(plane, 0, 22);
    QVERIFY(takeoff);
    bool show = false;
    const MissionCmdParamInfo* pitch = takeoff->paramInfo(1, show);
    QVERIFY(pitch && show);
    QCOMPARE(pitch->label(), QStringLiteral("Pitch"));
    QCOMPARE(pitch->units(), QStringLiteral("deg"));
    QCOMPARE(pitch->defaultValue(), 15.0);
    // The two flags change together: the base command takes a full coordinate, and for ArduPilot
    // it becomes an altitude without a position.
    QCOMPARE(takeoff->specifiesAltitudeOnly(), true);
    QCOMPARE(takeoff->specifiesCoordinate(), false);
    QCOMPARE(takeoff->isTakeoffCommand(), true);
    // Category and friendly name were not overridden and must still be those of the base list.
    QCOMPARE(takeoff->category(), QStringLiteral("Basic"));
    QCOMPARE(takeoff->friendlyName(), QStringLiteral("Takeoff"));

    // The ArduPilot mount description replaces the base parameters.
    const MissionCommandUIInfo* mount = _tree->uiInfoForCommand(plane, 0, 205);
    QCOMPARE(mount->paramInfo(1, show)->label(), QStringLiteral("Pitch"));
    // Taken together with the new label, this shows that the override's parameter objects are used
    // whole and not mixed field by field with those of the base.
    QCOMPARE(mount->paramInfo(3, show)->decimalPlaces(), 2);

    // A PX4 plane keeps the coordinate.
    QCOMPARE(_tree->uiInfoForCommand(_vehicle(px4, fixedWing), 0, 22)->specifiesCoordinate(), true);

    // The ArduPilot VTOL commands move to the VTOL category.
    Vehicle* quadPlane = _vehicle(ardupilot, vtolQuad);
    // The base category is "Basic", as the PX4 check at the end of this test shows. An override
    // that names a category replaces it.
    QCOMPARE(_tree->uiInfoForCommand(quadPlane, 0, 84)->category(), QStringLiteral("VTOL"));
    QCOMPARE(_tree->uiInfoForCommand(quadPlane, 0, 84)->specifiesAltitudeOnly(), true);
    QCOMPARE(_tree->uiInfoForCommand(quadPlane, 0, 85)->category(), QStringLiteral("VTOL"));
    // Asked after the ArduPilot vehicle on purpose: merging for one firmware must not alter the
    // shared base or the result for another.
    QCOMPARE(_tree->uiInfoForCommand(_vehicle(px4, vtolQuad), 0, 84)->category(), QStringLiteral("Basic"));
}

void MissionCommandTreeTest::vtolOverrideUsesOtherPair()
{
    // The same vehicle is asked for three classes in turn. Each answer must follow the class in
    // the call, so an earlier answer for this vehicle can't be reused for the next.
    Vehicle* vtol = _vehicle(ardupilot, vtolQuad);
    // As a fixed-wing: the waypoint loses every parameter, as for an ArduPilot plane.
    QCOMPARE(shownParams(_tree->uiInfoForCommand(vtol, fixedWing, 16)), QList<int>());
    // As a multi-rotor: only the hold time.
    QCOMPARE(shownParams(_tree->uiInfoForCommand(vtol, quadrotor, 16)), QList<int>{ 1 });
    // Its own pair.
    QCOMPARE(shownParams(_tree->uiInfoForCommand(vtol, 0, 16)), (QList<int>{ 1, 3, 4 }));
    // The override only applies to VTOL vehicles.
    QCOMPARE(shownParams(_tree->uiInfoForCommand(_vehicle(ardupilot, quadrotor), fixedWing, 16)), QList<int>{ 1 });
    // The picker keeps the VTOL pair.
    QVERIFY(_tree->categoriesForVehicle(vtol).contains(QStringLiteral("VTOL")));
}

// The order of the categories is part of the expected value, as string lists are compared element
// by element. "All commands" comes last in every row.
void MissionCommandTreeTest::categoriesForVehicle_data()
{
    QTest::addColumn<int>("firmwareType");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QStringList>("categories");

    // Shared by the PX4 rows, which differ only in the "VTOL" entry. ArduPilot has the same
    // categories in another order, with "Safety" added.
    const QStringList px4Categories = { "Basic", "Loiter", "Advanced", "Conditionals", "Flight control", "Camera" };
    QTest::newRow("PX4 multi-rotor") << px4 << quadrotor << px4Categories + QStringList{ "All commands" };
    QTest::newRow("PX4 fixed wing")  << px4 << fixedWing << px4Categories + QStringList{ "All commands" };
    // "VTOL" appears only for the VTOL type, although the base list has a command in that
    // category. Categories depend on what the firmware supports for the class, not on the list
    // alone.
    QTest::newRow("PX4 VTOL")        << px4 << vtolQuad  << px4Categories + QStringList{ "VTOL", "All commands" };
    QTest::newRow("PX4 rover")       << px4 << rover     << px4Categories + QStringList{ "All commands" };
    QTest::newRow("APM multi-rotor") << ardupilot << quadrotor
        << QStringList{ "Basic", "Loiter", "Flight control", "Advanced", "Conditionals", "Camera", "Safety", "All commands" };
    QTest::newRow("APM VTOL") << ardupilot << vtolQuad
        << QStringList{ "Basic", "Loiter", "Flight control", "VTOL", "Advanced", "Conditionals", "Camera", "Safety", "All commands" };
    // This firmware names no supported commands, so there are no categories to derive and only the
    // entry for everything is offered.
    QTest::newRow("generic")  << generic << quadrotor << QStringList{ "All commands" };
}

void MissionCommandTreeTest::categoriesForVehicle()
{
    QFETCH(int, firmwareType);
    QFETCH(int, vehicleType);
    QFETCH(QStringList, categories);
    QCOMPARE(_tree->categoriesForVehicle(_vehicle(firmwareType, vehicleType)), categories);
}

// The tree filters in two ways: by the commands the firmware supports and by the category asked
// for. The last argument decides whether commands that fly to a coordinate are included.
void MissionCommandTreeTest::commandsForCategory()
{
    Vehicle* quad = _vehicle(px4, quadrotor);
    // These are the 25 commands that a PX4 multi-rotor supports, not in id order.
    QList<int> supported = { 16, 17, 19, 20, 177, 203, 206, 183, 178, 189, 195, 196, 197, 204, 205,
                             530, 2000, 2001, 2500, 2501, 93, 115, 31, 21, 22 };
    // The tree returns commands ordered by id, so the expected list has to be sorted before the
    // two are compared.
    std::sort(supported.begin(), supported.end());

    QCOMPARE(idsOf(_tree->getCommandsForCategory(quad, QStringLiteral("All commands"), true)), supported);

    // With false, the waypoint and takeoff drop out. Commands 195 and 196 stay because their
    // coordinate is a standalone one, and 178 stays because it has none.
    const QList<int> standaloneOnly = idsOf(_tree->getCommandsForCategory(quad, QStringLiteral("All commands"), false));
    QVERIFY(!standaloneOnly.contains(16));
    QVERIFY(!standaloneOnly.contains(22));
    QVERIFY(standaloneOnly.contains(195));
    QVERIFY(standaloneOnly.contains(196));
    QVERIFY(standaloneOnly.contains(178));

    QCOMPARE(idsOf(_tree->getCommandsForCategory(quad, QStringLiteral("Camera"), true)),
             (QList<int>{ 195, 196, 197, 203, 206, 530, 2000, 2001, 2500, 2501 }));
    // With commands that fly to a coordinate left out, nothing in this category remains. The
    // result is an empty list, not an error.
    QCOMPARE(idsOf(_tree->getCommandsForCategory(quad, QStringLiteral("Loiter"), false)), QList<int>());
    // The base list has two commands in this category, but PX4 supports neither for this vehicle,
    // so a known category can still be empty.
    QCOMPARE(idsOf(_tree->getCommandsForCategory(quad, QStringLiteral("Safety"), true)), QList<int>());

    // No list of supported commands: every merged command.
    const QVariantList everything = _tree->getCommandsForCategory(_vehicle(generic, quadrotor), QStringLiteral("All commands"), true);
    QCOMPARE(everything.count(), 88);
    // Checks that the variant holds this pointer type, because the conversion gives null for any
    // other.
    QVERIFY(everything.first().value<MissionCommandUIInfo*>());
}

// The merged descriptions are handed to QML and must go with the tree: a
// description without an owner was never deleted.
void MissionCommandTreeTest::mergedInfosOwnedByTree()
{
    // An ArduPilot VTOL vehicle is used because its lists differ from the base, so the check
    // covers descriptions changed by a merge as well as plain ones.
    const QVariantList infos = _tree->getCommandsForCategory(_vehicle(ardupilot, vtolQuad), QStringLiteral("All commands"), true);
    QVERIFY(!infos.isEmpty());
    for (const QVariant& info : infos) {
        const MissionCommandUIInfo* merged = info.value<MissionCommandUIInfo*>();
        QVERIFY(merged);
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(merged->parent(), static_cast<QObject*>(_tree));
    }
    // The same rule is checked for the lookup of one command, with a different firmware and class.
    MissionCommandUIInfo* single = _tree->uiInfoForCommand(_vehicle(px4, fixedWing), 0, 16);
    QVERIFY(single);
    QCOMPARE(single->parent(), static_cast<QObject*>(_tree));
}

// The expected list is built from a fixed part for all classes and the tail given here. The tail
// holds the commands for the class, followed by the gate command when its setting is on.
void MissionCommandTreeTest::ardupilotMissionCommands_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<bool>("gate");
    QTest::addColumn<QList<int>>("tail");

    // Class 0 stands for no particular vehicle, so it gets the same tail as a VTOL, which has the
    // VTOL commands as well as land and takeoff.
    QTest::newRow("generic")       << 0  << false << QList<int>{ 84, 85, 3000, 21, 22 };
    QTest::newRow("VTOL")          << 20 << false << QList<int>{ 84, 85, 3000, 21, 22 };
    QTest::newRow("fixed wing")    << 1  << false << QList<int>{ 21, 22 };
    QTest::newRow("multi-rotor")   << 2  << false << QList<int>{ 21, 22 };
    // Rover and sub add nothing, so with the setting off the fixed part is the whole answer.
    QTest::newRow("rover")         << 10 << false << QList<int>();
    QTest::newRow("sub")           << 12 << false << QList<int>();
    QTest::newRow("rover, gate")   << 10 << true  << QList<int>{ 4501 };
    QTest::newRow("VTOL, gate")    << 20 << true  << QList<int>{ 84, 85, 3000, 21, 22, 4501 };
}

void MissionCommandTreeTest::ardupilotMissionCommands()
{
    QFETCH(int, vehicleClass);
    QFETCH(bool, gate);
    QFETCH(QList<int>, tail);

    Fact* gateSetting = vntApp()->toolbox()->settingsManager()->planViewSettings()->useConditionGate();
    // The setting belongs to the running application, not to this test. Each row writes it before
    // asking a plugin, so no row depends on what the row before left behind.
    gateSetting->setRawValue(gate);

    // The order matters and isn't fully ascending: 201 follows 189, and 212 comes after 222. The
    // plugins must return exactly this sequence.
    const QList<int> base = { 16, 17, 18, 19, 20, 30, 31, 82, 92, 93, 112, 114, 115, 176, 177, 178, 179, 181,
                              182, 183, 184, 189, 201, 202, 203, 205, 206, 207, 208, 210, 211, 222, 212 };
    // Every ArduPilot plugin answers the same.
    for (MAV_TYPE type : { MAV_TYPE_QUADROTOR, MAV_TYPE_FIXED_WING, MAV_TYPE_GROUND_ROVER, MAV_TYPE_SUBMARINE }) {
        FirmwarePlugin* plugin = _pluginManager->pluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, type);
        // Makes sure the manager handed out an ArduPilot plugin. A plugin of another kind would
        // otherwise show up only as a confusing difference between two long lists.
        QVERIFY(qobject_cast<APMFirmwarePlugin*>(plugin));
        QList<int> ids;
        for (MAV_CMD command : plugin->supportedMissionCommands(vehicleClass)) {
            // The enum values are stored as int so that the result can be compared with the
            // expected list.
            ids.append(command);
        }
        QCOMPARE(ids, base + tail);
    }
    // Switches the setting off again, since other slots use the same application.
    gateSetting->setRawValue(false);
}

// One plugin, created for a submarine, is asked about every class. The file depends on the class
// in the call and not on the type the plugin was fetched for.
void MissionCommandTreeTest::ardupilotOverrideFiles()
{
    FirmwarePlugin* plugin = _pluginManager->pluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_SUBMARINE);
    const QMap<int, QString> files = {
        { 0, ":/json/APM-MavCmdInfoCommon.json" }, { 1, ":/json/APM-MavCmdInfoFixedWing.json" },
        { 2, ":/json/APM-MavCmdInfoMultiRotor.json" }, { 10, ":/json/APM-MavCmdInfoRover.json" },
        { 12, ":/json/APM-MavCmdInfoSub.json" }, { 20, ":/json/APM-MavCmdInfoVTOL.json" },
    };
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QCOMPARE(plugin->missionCommandOverrides(it.key()), it.value());
    }
    // Has to be registered before the call that writes the warning. The text is matched exactly,
    // and the test fails if the warning doesn't come.
    QTest::ignoreMessage(QtWarningMsg, "APMFirmwarePlugin::missionCommandOverrides called with bad VehicleClass_t: 7");
    // A class number without a file gives an empty path, which MissionCommandList accepts and
    // turns into an empty list.
    QCOMPARE(plugin->missionCommandOverrides(7), QString());
}

// These tests reach the tree, the plugins and the settings through vntApp(), so they start from
// this macro and not from the plain Qt Test main the other two use.
VNT_TEST_APP_MAIN(MissionCommandTreeTest)
#include "MissionCommandTreeTest.moc"
