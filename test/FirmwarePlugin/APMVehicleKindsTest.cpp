// The ArduPilot plane, rover and sub plugins: mode names and offered lists,
// renames by firmware version, per-kind answers and offline-editing files as
// tables; then a simulated ArduPilot sub (MAV_TYPE 12) with its submarine
// facts, labels and stream rates, and a simulated rover's refused altitude change.

#include "../Vehicle/VehicleTestFixture.h"

#include "APMFirmwarePlugin.h"
#include "ArduPlaneFirmwarePlugin.h"
#include "ArduRoverFirmwarePlugin.h"
#include "ArduSubFirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include "VntMavlink.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// Checks the plugins from two sides. The table tests fetch a plugin through kindPlugin() by its
// MAV_TYPE number and question it directly, passing nullptr where a method takes a vehicle, so
// they need no link. The later tests connect a simulated vehicle and compare both ends: what the
// Vehicle object shows, and what the simulator received. In those, the simulator's autopilot and
// type are set up first because they decide which plugin the vehicle gets, and its log is cleared
// just before an action whose messages are checked.
FirmwarePlugin* kindPlugin(int type)
{
    return vntApp()->toolbox()->firmwarePluginManager()->pluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, type);
}

FirmwarePlugin* planePlugin() { return kindPlugin(MAV_TYPE_FIXED_WING); }
FirmwarePlugin* roverPlugin() { return kindPlugin(MAV_TYPE_GROUND_ROVER); }
FirmwarePlugin* subPlugin()   { return kindPlugin(MAV_TYPE_SUBMARINE); }

// Reduces the simulator's log to distinct pairs of stream id and rate, in order of first arrival.
// A repeated request counts once, while the same stream at another rate is a new entry: { 1, 2 },
// { 1, 2 }, { 1, 4 } gives { 1, 2 }, { 1, 4 }. Callers may therefore compare order, but not how
// often something was asked.
QList<QPair<int, int>> streamRequests(SimulatedVehicle* sim)
{
    QList<QPair<int, int>> requests;
    for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM)) {
        mavlink_request_data_stream_t request;
        mavlink_msg_request_data_stream_decode(&message, &request);
        const QPair<int, int> entry(request.req_stream_id, request.req_message_rate);
        if (!requests.contains(entry)) {
            requests.append(entry);
        }
    }
    return requests;
}

} // namespace

class APMVehicleKindsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        // Needed by roverRefusesAltitudeChange(), which reads the collected application messages.
        VntQmlTest::startCollecting();
    }

    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    //-------------------------------------------------------------------------
    // Tables

    void modeNames_data()
    {
        // The type column holds MAV_TYPE numbers: 1 fixed wing, 10 ground rover, 11 surface boat,
        // 12 submarine and 20 one of the VTOL types. A base of 1 is the custom mode flag.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("base");
        QTest::addColumn<uint>("custom");
        QTest::addColumn<QString>("name");
        // Avoid ADSB and Initializing have names here although offeredModes() leaves them out: a
        // vehicle can report a mode the user is not offered. The two Unknown rows probe a hole in
        // the numbering, 9, and the first number past the end, 25.
        const QList<QPair<uint, QString>> plane {
            { 0, "Manual" }, { 1, "Circle" }, { 2, "Stabilize" }, { 3, "Training" }, { 4, "Acro" }, { 5, "FBW A" },
            { 6, "FBW B" }, { 7, "Cruise" }, { 8, "Autotune" }, { 10, "Auto" }, { 11, "RTL" }, { 12, "Loiter" },
            { 13, "Takeoff" }, { 14, "Avoid ADSB" }, { 15, "Guided" }, { 16, "Initializing" },
            { 17, "QuadPlane Stabilize" }, { 18, "QuadPlane Hover" }, { 19, "QuadPlane Loiter" },
            { 20, "QuadPlane Land" }, { 21, "QuadPlane RTL" }, { 22, "QuadPlane AutoTune" },
            { 23, "QuadPlane Acro" }, { 24, "Thermal" }, { 9, "Unknown" }, { 25, "Unknown" },
        };
        // The number goes into the row name, so a failure names the mode, and a number may stand
        // only once in each list.
        for (const auto& mode : plane) {
            QTest::newRow(qPrintable(QStringLiteral("plane %1").arg(mode.first))) << 1 << 1 << mode.first << mode.second;
        }
        // A VTOL type must reach the plane's mode names. The u suffix is needed because Qt Test
        // checks a streamed value's type against its column, and a plain int does not match uint.
        QTest::newRow("vtol 20") << 20 << 1 << 19u << "QuadPlane Loiter";
        const QList<QPair<uint, QString>> rover {
            { 0, "Manual" }, { 1, "Acro" }, { 3, "Steering" }, { 4, "Hold" }, { 5, "Loiter" }, { 7, "Simple" },
            { 10, "Auto" }, { 11, "RTL" }, { 12, "Smart RTL" }, { 15, "Guided" }, { 16, "Initializing" },
            { 2, "Unknown" }, { 6, "Unknown" },
        };
        for (const auto& mode : rover) {
            QTest::newRow(qPrintable(QStringLiteral("rover %1").arg(mode.first))) << 10 << 1 << mode.first << mode.second;
        }
        // A boat shares the rover's names, so 4 reads Hold here as well.
        QTest::newRow("boat 4") << 11 << 1 << 4u << "Hold";
        // The same number means different things by kind, which is why the type is part of each
        // row: 19 is Manual on a sub but QuadPlane Loiter on a plane, and 0 is Stabilize here but
        // Manual on plane and rover.
        const QList<QPair<uint, QString>> sub {
            { 19, "Manual" }, { 0, "Stabilize" }, { 1, "Acro" }, { 2, "Depth Hold" }, { 3, "Auto" }, { 4, "Guided" },
            { 7, "Circle" }, { 9, "Surface" }, { 16, "Position Hold" }, { 20, "Motor Detection" }, { 5, "Unknown" },
        };
        for (const auto& mode : sub) {
            QTest::newRow(qPrintable(QStringLiteral("sub %1").arg(mode.first))) << 12 << 1 << mode.first << mode.second;
        }
        // Without the custom mode flag the custom number must not be looked up: 19, which reads
        // Manual with the flag set, is Unknown with a base of 0.
        QTest::newRow("sub no custom bit") << 12 << 0 << 19u << "Unknown";
    }

    void modeNames()
    {
        QFETCH(int, type);
        QFETCH(int, base);
        QFETCH(uint, custom);
        QFETCH(QString, name);
        FirmwarePlugin* plugin = kindPlugin(type);
        QVERIFY(plugin);
        QCOMPARE(plugin->flightMode(uint8_t(base), custom), name);
    }

    void offeredModes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("offered");
        // 22 names, the count the simulator test expects of a connected plane; the rover's 10
        // agree in the same way. Adding or removing a mode means changing both tests.
        QTest::newRow("plane") << 1 << QStringList{ "Manual", "Circle", "Stabilize", "Training", "Acro", "FBW A", "FBW B",
            "Cruise", "Autotune", "Auto", "RTL", "Loiter", "Takeoff", "Guided", "QuadPlane Stabilize", "QuadPlane Hover",
            "QuadPlane Loiter", "QuadPlane Land", "QuadPlane RTL", "QuadPlane AutoTune", "QuadPlane Acro", "Thermal" };
        QTest::newRow("rover") << 10 << QStringList{ "Manual", "Acro", "Steering", "Hold", "Loiter", "Simple", "Auto", "RTL",
            "Smart RTL", "Guided" };
        // Surface and Motor Detection are left out, though modeNames() has names for both.
        QTest::newRow("sub") << 12 << QStringList{ "Manual", "Stabilize", "Acro", "Depth Hold", "Auto", "Guided", "Circle",
            "Position Hold" };
    }

    void offeredModes()
    {
        QFETCH(int, type);
        QFETCH(QStringList, offered);
        // List comparison covers the order too, so moving a mode within the offered list fails as
        // well as dropping one.
        QCOMPARE(kindPlugin(type)->flightModes(nullptr), offered);
    }

    // Modes shown but not offered can still be asked for by name.
    void setModesByName_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("custom");
        QTest::newRow("plane avoid adsb") << 1 << "Avoid ADSB" << 14u;
        QTest::newRow("plane fbw b")      << 1 << "FBW B" << 6u;
        QTest::newRow("rover hold")       << 10 << "Hold" << 4u;
        QTest::newRow("sub motor detect") << 12 << "Motor Detection" << 20u;
        QTest::newRow("sub manual")       << 12 << "Manual" << 19u;
    }

    // The reverse of modeNames(): a name goes in, and the base and custom mode to send come out.
    void setModesByName()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(uint, custom);
        // Both outputs start at 0, a value no row expects, so a plugin that returned true without
        // writing them would fail.
        uint8_t base = 0;
        uint32_t mode = 0;
        QVERIFY(kindPlugin(type)->setFlightMode(name, &base, &mode));
        // The whole base mode is compared: the custom flag must be set and no other bit with it.
        QCOMPARE(int(base), int(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED));
        QCOMPARE(mode, custom);
    }

    // Names go in with the "r." prefix and come out without it, renamed or not. The rows sit on
    // both sides of a version boundary: a rename belonging to one version applies to firmware
    // older than it, and from that version on the name stays as given.
    void renames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("plane 3.9 arm")    << 1  << 3 << 9  << "r.BATT_ARM_VOLT"  << "ARMING_VOLT_MIN";
        QTest::newRow("plane 3.9 arm2")   << 1  << 3 << 9  << "r.BATT2_ARM_VOLT" << "ARMING_VOLT2_MIN";
        // Minor versions compare as numbers, so 3.10 comes after 3.9: the plane's old name is used
        // at 3.9 and no longer at 3.10.
        QTest::newRow("plane 3.10 arm")   << 1  << 3 << 10 << "r.BATT_ARM_VOLT"  << "BATT_ARM_VOLT";
        QTest::newRow("plane 4.0 arm")    << 1  << 4 << 0  << "r.BATT_ARM_VOLT"  << "BATT_ARM_VOLT";
        QTest::newRow("rover 3.4 arm")    << 10 << 3 << 4  << "r.BATT_ARM_VOLT"  << "ARMING_VOLT_MIN";
        QTest::newRow("rover 3.5 arm")    << 10 << 3 << 5  << "r.BATT_ARM_VOLT"  << "BATT_ARM_VOLT";
        // The sub's old name is ARMING_MIN_VOLT, while plane and rover have ARMING_VOLT_MIN; the
        // word order is not a slip.
        QTest::newRow("sub 3.5 arm")      << 12 << 3 << 5  << "r.BATT_ARM_VOLT"  << "ARMING_MIN_VOLT";
        // The renames add up going back. This one belongs to 3.6, since 3.5 still needs it and 3.6
        // does not, and it must reach 3.4 as well, past the 3.5 table.
        QTest::newRow("sub 3.4 arm")      << 12 << 3 << 4  << "r.BATT_ARM_VOLT"  << "ARMING_MIN_VOLT";
        QTest::newRow("sub 3.4 servo5")   << 12 << 3 << 4  << "r.SERVO5_FUNCTION" << "RC5_FUNCTION";
        QTest::newRow("sub 3.4 servo14")  << 12 << 3 << 4  << "r.SERVO14_REVERSED" << "RC14_REVERSED";
        // Not a mere prefix change: what is asked for as a minimum altitude is a maximum depth in
        // the old firmware.
        QTest::newRow("sub 3.4 fence")    << 12 << 3 << 4  << "r.FENCE_ALT_MIN"  << "FENCE_DEPTH_MAX";
        // The servo renames end at 3.5, one version before the battery and filter ones, so a 3.5
        // sub gets only part of the old names.
        QTest::newRow("sub 3.5 servo5")   << 12 << 3 << 5  << "r.SERVO5_FUNCTION" << "SERVO5_FUNCTION";
        QTest::newRow("sub 3.5 accz")     << 12 << 3 << 5  << "r.PSC_ACCZ_FILT"  << "ACCEL_Z_FILT";
        QTest::newRow("sub 3.6 arm")      << 12 << 3 << 6  << "r.BATT_ARM_VOLT"  << "BATT_ARM_VOLT";
        // A newer major version is past the 3.x renames altogether, whatever its minor number.
        QTest::newRow("sub 4.0 servo5")   << 12 << 4 << 0  << "r.SERVO5_FUNCTION" << "SERVO5_FUNCTION";
    }

    void renames()
    {
        QFETCH(int, type);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, name);
        QFETCH(QString, resolved);
        // The version is passed in, not read from a vehicle, so old firmware can be tested without
        // connecting one.
        QCOMPARE(ParameterManager::remapParamNameToVersion(name, major, minor, kindPlugin(type)), resolved);
    }

    void renameTableSizes()
    {
        const FirmwarePlugin::remapParamNameMajorVersionMap_t& sub = subPlugin()->paramNameRemapMajorVersionMap();
        // Looked up by major version, then minor. The exact counts catch a row lost or added by
        // accident, which the few names in renames_data() could miss; a deliberate change to a
        // table must change its count here too.
        QCOMPARE(sub.value(3).value(5).count(), 41);
        QCOMPARE(sub.value(3).value(6).count(), 18);
        // Must agree with the newest table of that major version, here 3.6, or renames at the top
        // would be passed over. For a major version without renames the answer is -1. The plane's
        // 10 and the rover's 5 are the boundaries renames_data() tests.
        QCOMPARE(subPlugin()->remapParamNameHighestMinorVersion(3), 6);
        QCOMPARE(subPlugin()->remapParamNameHighestMinorVersion(4), -1);
        QCOMPARE(planePlugin()->remapParamNameHighestMinorVersion(3), 10);
        QCOMPARE(planePlugin()->remapParamNameHighestMinorVersion(2), -1);
        QCOMPARE(roverPlugin()->remapParamNameHighestMinorVersion(3), 5);
        QCOMPARE(roverPlugin()->remapParamNameHighestMinorVersion(4), -1);
    }

    void perKindAnswers()
    {
        FirmwarePlugin* plane = planePlugin();
        FirmwarePlugin* rover = roverPlugin();
        FirmwarePlugin* sub   = subPlugin();
        QCOMPARE(plane->pauseFlightMode(), QStringLiteral("Loiter"));
        QCOMPARE(rover->pauseFlightMode(), QStringLiteral("Hold"));
        // An empty name stands for having no such mode. Qt compares null and empty strings as
        // equal, so either form passes.
        QCOMPARE(sub->pauseFlightMode(), QString());
        QVERIFY(!plane->supportsSmartRTL());
        QVERIFY(rover->supportsSmartRTL());
        QCOMPARE(plane->followFlightMode(), QString());
        QCOMPARE(rover->followFlightMode(), QStringLiteral("Follow"));
        QVERIFY(!plane->supportsNegativeThrust(nullptr));
        QVERIFY(rover->supportsNegativeThrust(nullptr));
        QVERIFY(!sub->supportsNegativeThrust(nullptr));
        QCOMPARE(plane->autoDisarmParameter(nullptr), QStringLiteral("LAND_DISARMDELAY"));
        QCOMPARE(rover->autoDisarmParameter(nullptr), QString());
        QCOMPARE(plane->landFlightMode(), QString());
        QCOMPARE(rover->takeControlFlightMode(), QString());
        // The same two resource files are opened and counted in offlineEditingFiles().
        QCOMPARE(plane->offlineEditingParamFile(nullptr), QStringLiteral(":/FirmwarePlugin/APM/Plane.OfflineEditing.params"));
        QCOMPARE(rover->offlineEditingParamFile(nullptr), QStringLiteral(":/FirmwarePlugin/APM/Rover.OfflineEditing.params"));

        // The sub: set flight mode and pause only.
        QVERIFY(sub->isCapable(nullptr, FirmwarePlugin::PauseVehicleCapability));
        // Capabilities are bits, and the question is whether the plugin has all of those asked
        // for: mode setting with pause is granted, while mode setting with guided is refused
        // because one bit is missing. The cast is needed because joining two enum values with |
        // gives an int.
        QVERIFY(sub->isCapable(nullptr, FirmwarePlugin::FirmwareCapability(FirmwarePlugin::SetFlightModeCapability | FirmwarePlugin::PauseVehicleCapability)));
        QVERIFY(!sub->isCapable(nullptr, FirmwarePlugin::FirmwareCapability(FirmwarePlugin::SetFlightModeCapability | FirmwarePlugin::GuidedModeCapability)));
        for (auto capability : { FirmwarePlugin::GuidedModeCapability, FirmwarePlugin::OrbitModeCapability,
                                 FirmwarePlugin::TakeoffVehicleCapability, FirmwarePlugin::ROIModeCapability }) {
            QVERIFY(!sub->isCapable(nullptr, capability));
        }
        QVERIFY(!sub->supportsThrottleModeCenterZero());
        QVERIFY(!sub->supportsRadio());
        QVERIFY(sub->supportsJSButton());
        QVERIFY(!sub->supportsMotorInterference());
        QCOMPARE(sub->brandImageIndoor(nullptr), QStringLiteral("/qmlimages/APM/BrandImageSub"));
        QCOMPARE(sub->brandImageOutdoor(nullptr), QStringLiteral("/qmlimages/APM/BrandImageSub"));
        QCOMPARE(sub->vehicleImageOpaque(nullptr), QStringLiteral("/qmlimages/subVehicleArrowOpaque.png"));
        QCOMPARE(sub->vehicleImageOutline(nullptr), QStringLiteral("/qmlimages/subVehicleArrowOpaque.png"));
        // The lists are compared in order, so the sequence of the indicators counts as well as
        // their presence.
        QCOMPARE(sub->toolIndicators(nullptr), QVariantList({ QUrl(QStringLiteral("qrc:/toolbar/MessageIndicator.qml")),
                                                              QUrl(QStringLiteral("qrc:/toolbar/BatteryIndicator.qml")),
                                                              QUrl(QStringLiteral("qrc:/toolbar/JoystickIndicator.qml")) }));
        QCOMPARE(sub->modeIndicators(nullptr), QVariantList({ QUrl(QStringLiteral("qrc:/toolbar/ModeIndicator.qml")),
                                                              QUrl(QStringLiteral("qrc:/toolbar/ArmedIndicator.qml")) }));
        // The pointer is tested first, so a plugin that returns no groups fails the check instead
        // of crashing the test.
        QVERIFY(sub->factGroups() && sub->factGroups()->contains(QStringLiteral("apmSubInfo")));
    }

    void offlineEditingFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("vehicle");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("count");
        // Exact row counts: replacing an offline-editing file means updating its version and count
        // together.
        QTest::newRow("plane") << ":/FirmwarePlugin/APM/Plane.OfflineEditing.params" << "Fixed Wing" << "3.10.0 dev" << 1171;
        QTest::newRow("rover") << ":/FirmwarePlugin/APM/Rover.OfflineEditing.params" << "Rover" << "3.5.0" << 887;
    }

    void offlineEditingFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, vehicle);
        QFETCH(QString, version);
        QFETCH(int, count);
        QFile params(file);
        QVERIFY(params.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(params.readAll());
        // The line break in the header patterns pins the end of the value: "3.5.0" must not match
        // a file marked "3.5.0 dev". It also requires plain \n line ends.
        QVERIFY(text.contains(QStringLiteral("# Stack: ArduPilot\n")));
        QVERIFY(text.contains(QStringLiteral("# Vehicle: %1\n").arg(vehicle)));
        QVERIFY(text.contains(QStringLiteral("# Version: %1\n").arg(version)));
        const QList<ParameterManager::FileRow> rows = ParameterManager::readParametersFromText(text);
        QCOMPARE(rows.count(), count);
        for (const ParameterManager::FileRow& row : rows) {
            // Each row must belong to vehicle 1, component 1, so a file saved from a vehicle with
            // another id does not pass.
            QCOMPARE(row.vehicleId, 1);
            QCOMPARE(row.componentId, 1);
        }
    }

    //-------------------------------------------------------------------------
    // A simulated sub

    void subFacts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("fact");
        QTest::addColumn<QString>("shown");
        // Tilt, lights and gain arrive as fractions and are shown in percent, so 0.35 becomes 35.
        // As a float 0.35 is slightly too small, and cutting off 34.999999 instead of rounding it
        // would show 34.
        QTest::newRow("camera tilt")  << "CamTilt"   << 0.35f << "cameraTilt"      << "35";
        // Turns are a count, not a fraction: no factor of 100, and the sign is kept.
        QTest::newRow("tether turns") << "TetherTrn" << -2.0f << "tetherTurns"     << "-2";
        QTest::newRow("lights 1")     << "Lights1"   << 0.5f  << "lights1"         << "50";
        QTest::newRow("lights 2")     << "Lights2"   << 0.25f << "lights2"         << "25";
        QTest::newRow("pilot gain")   << "PilotGain" << 0.8f  << "pilotGain"       << "80";
        QTest::newRow("input hold")   << "InputHold" << 1.0f  << "inputHold"       << "Enabled";
        QTest::newRow("roll pitch")   << "RollPitch" << 1.0f  << "rollPitchToggle" << "Enabled";
        // Zero is a real answer: it must read Disabled, not the Unavailable that subVehicle()
        // finds before a message has come in.
        QTest::newRow("roll pitch 0") << "RollPitch" << 0.0f  << "rollPitchToggle" << "Disabled";
    }

    void subFacts()
    {
        QFETCH(QString, name);
        QFETCH(float, value);
        QFETCH(QString, fact);
        QFETCH(QString, shown);
        ConnectedVehicle c;
        // The ArduPilot autopilot and submarine type are what select the sub plugin, and only that
        // plugin brings the apmSubInfo group used below.
        QVERIFY(c.connect(61, [](SimulatedVehicle* sim) {
            sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
            sim->setVehicleType(MAV_TYPE_SUBMARINE);
            sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
            sim->setCustomMode(ArduSubFirmwarePlugin::MANUAL);
        }));
        QVERIFY(qobject_cast<ArduSubFirmwarePlugin*>(c.vehicle->firmwarePlugin()));
        FactGroup* group = c.vehicle->getFactGroup(QStringLiteral("apmSubInfo"));
        QVERIFY(group);
        mavlink_named_value_float_t named{};
        named.value = value;
        // Copies the letters without a terminator. The name field has 10 bytes and the longest
        // name here has 9, so the zeros from the {} above end the string. A name longer than 10
        // would write past the field.
        std::memcpy(named.name, name.toLatin1().constData(), size_t(name.size()));
        QVERIFY(c.deliver(MAVLINK_MSG_ID_NAMED_VALUE_FLOAT, payloadOf(named)));
        QTRY_COMPARE(group->getFact(fact)->enumOrValueString(), shown);
        // An unknown name changes nothing.
        const QVariant before = group->getFact(fact)->rawValue();
        mavlink_named_value_float_t other{};
        // No row uses 7, so if the name were accepted the raw value would differ.
        other.value = 7;
        std::memcpy(other.name, "camtilt", 7);   // letter case counts
        QVERIFY(c.deliver(MAVLINK_MSG_ID_NAMED_VALUE_FLOAT, payloadOf(other)));
        QCOMPARE(group->getFact(fact)->rawValue(), before);
    }

    void subVehicle()
    {
        // Before any message the toggle reads "Unavailable" (a fresh group).
        APMSubmarineFactGroup fresh;
        QCOMPARE(fresh.rollPitchToggle()->enumOrValueString(), QStringLiteral("Unavailable"));
        QCOMPARE(fresh.camTilt()->cookedUnits(), QStringLiteral("%"));
        QCOMPARE(fresh.tetherTurns()->cookedUnits(), QStringLiteral("clockwise"));
        QCOMPARE(fresh.rangefinderDistance()->cookedUnits(), QStringLiteral("m"));

        ConnectedVehicle c;
        // Heartbeats repeat every 200 ms because they carry the current mode: without them the
        // station would not learn that the simulator has changed it. subFacts() changes no mode
        // and does without.
        QVERIFY(c.connect(62, [](SimulatedVehicle* sim) {
            sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
            sim->setVehicleType(MAV_TYPE_SUBMARINE);
            sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
            sim->setCustomMode(ArduSubFirmwarePlugin::SURFACE);
            sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
            sim->startHeartbeats(200);
        }));
        Vehicle* vehicle = c.vehicle;
        // The vehicle starts in a mode that is not offered, so this also shows that a reported
        // mode need not be in the list checked next.
        QTRY_COMPARE(vehicle->flightMode(), QStringLiteral("Surface"));
        QCOMPARE(vehicle->flightModes(), QStringList({ "Manual", "Stabilize", "Acro", "Depth Hold", "Auto", "Guided",
                                                       "Circle", "Position Hold" }));
        QCOMPARE(vehicle->altitudeRelative()->shortDescription(), QStringLiteral("Depth"));
        QCOMPARE(vehicle->getFact(QStringLiteral("flightTime"))->shortDescription(), QStringLiteral("Dive Time"));
        // The label is expected to be emptied, not left alone: an ordinary description would fail
        // here.
        QCOMPARE(vehicle->altitudeAMSL()->shortDescription(), QString());

        // The rangefinder, in metres with two decimals.
        mavlink_rangefinder_t rangefinder{};
        // Chosen to tell rounding from cutting off: 3.456 rounds to 3.46 and would be cut to 3.45.
        rangefinder.distance = 3.456f;
        rangefinder.voltage  = 1.0f;
        QVERIFY(c.deliver(MAVLINK_MSG_ID_RANGEFINDER, payloadOf(rangefinder)));
        FactGroup* group = vehicle->getFactGroup(QStringLiteral("apmSubInfo"));
        QTRY_COMPARE(group->getFact(QStringLiteral("rangefinderDistance"))->cookedValueString(), QStringLiteral("3.46"));

        // A mode change is sent as the sub's custom mode.
        c.sim->clearReceived();
        vehicle->setFlightMode(QStringLiteral("Depth Hold"));
        // A mode change may travel as SET_MODE or as a command, and either will do. The check
        // after it closes the loop: the new mode comes back from the simulator.
        QTRY_VERIFY(!c.sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).isEmpty()
                    || !c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).isEmpty());
        QTRY_COMPARE(vehicle->flightMode(), QStringLiteral("Depth Hold"));
    }

    // The sub asks for its fixed stream rates, not the settings' ones.
    void subStreamRates()
    {
        // Built step by step, not through ConnectedVehicle. The type and the answers are set
        // before the station hears the simulator, because the stream requests follow from that
        // first contact.
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        std::unique_ptr<SimulatedVehicle> sim = StationFixture::simulatedVehicle(link, 63);
        QVERIFY(sim);
        sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
        sim->setVehicleType(MAV_TYPE_SUBMARINE);
        sim->answerConnectRequests();
        sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        QVERIFY(station.hear(sim.get()));
        // At least 7, since further requests may follow; only the first 7 are compared.
        QTRY_VERIFY(streamRequests(sim.get()).count() >= 7);
        // Pairs of stream id and rate in the order sent: { 10, 20 } asks for stream 10 at 20
        // messages a second. A change of order fails too.
        QCOMPARE(streamRequests(sim.get()).mid(0, 7), (QList<QPair<int, int>>{ { 1, 2 }, { 2, 2 }, { 3, 2 }, { 6, 3 },
                                                                                { 10, 20 }, { 11, 10 }, { 12, 3 } }));
    }

    // A rover has no altitude to change: a message, nothing sent.
    void roverRefusesAltitudeChange()
    {
        ConnectedVehicle c;
        QVERIFY(c.connect(64, [](SimulatedVehicle* sim) {
            sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
            sim->setVehicleType(MAV_TYPE_GROUND_ROVER);
            sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
            sim->setCustomMode(ArduRoverFirmwarePlugin::GUIDED);
            sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
            sim->startHeartbeats(200);
        }));
        QVERIFY(qobject_cast<ArduRoverFirmwarePlugin*>(c.vehicle->firmwarePlugin()));
        // Guided must be reported first, so that the refusal comes from the kind of vehicle and
        // not from its mode.
        QTRY_COMPARE(c.vehicle->flightMode(), QStringLiteral("Guided"));
        // Both logs are emptied before the call, since the checks below need exactly one message
        // shown and none sent.
        VntQmlTest::appMessages().clear();
        c.sim->clearReceived();
        c.vehicle->firmwarePlugin()->guidedModeChangeAltitude(c.vehicle, 10, false);
        // A fixed wait, because something that should not happen cannot be polled for: a QTRY
        // check for an empty log would pass at once. The event loop keeps running meanwhile, so a
        // message on its way would still arrive.
        QTest::qWait(300);
        QVERIFY(c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).isEmpty());
        QVERIFY(c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_INT).isEmpty());
        QVERIFY(c.sim->receivedMessages(MAVLINK_MSG_ID_SET_POSITION_TARGET_GLOBAL_INT).isEmpty());
        QTRY_COMPARE(VntQmlTest::appMessages().count(), 1);
        QVERIFY(VntQmlTest::appMessages().first().contains(QStringLiteral("Change altitude not supported.")));
        // Pause goes to Hold.
        c.vehicle->firmwarePlugin()->pauseVehicle(c.vehicle);
        // The same mode pauseFlightMode() names in perKindAnswers(), seen here on the vehicle once
        // its heartbeat reports it.
        QTRY_COMPARE(c.vehicle->flightMode(), QStringLiteral("Hold"));
    }
};

VNT_TEST_APP_MAIN(APMVehicleKindsTest)
#include "APMVehicleKindsTest.moc"
