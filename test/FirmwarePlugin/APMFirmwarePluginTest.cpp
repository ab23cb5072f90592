// The ArduPilot firmware plugins on the real station: the factory's choice,
// mode tables, capabilities, metadata files and parameter renames as tables,
// then what a simulated ArduPilot vehicle (autopilot 3) sees and shows:
// stream requests, parameter values in ArduPilot's float convention, signal
// strength, flying state, status texts and the guided actions.

#include "../Vehicle/VehicleTestFixture.h"

#include "APMFirmwarePlugin.h"
#include "APMFirmwarePluginFactory.h"
#include "APMMavlinkStreamRateSettings.h"
#include "AppSettings.h"
#include "ArduCopterFirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "SimulatedParameterServer.h"
#include "Vehicle.h"
#include "VntStopMissionFollowing.h"
#include "VntTestApp.h"

#include "VntMavlink.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

FirmwarePluginManager* pluginManager()
{
    return vntApp()->toolbox()->firmwarePluginManager();
}

// The station's own ArduPilot factory, enrolled in the process-wide register.
// Its plugins live as long as the process, as in the station; a factory made
// by a test would enrol itself in the register (and stay there after it is
// gone) and leave the plugins it made behind.
APMFirmwarePluginFactory* stationApmFactory()
{
    // The register can hold factories of other firmwares too, so the ArduPilot one is found by its
    // type. Null means that none is enrolled, which factoryChoice() checks first.
    for (FirmwarePluginFactory* factory : FirmwarePluginFactoryRegister::instance()->pluginFactories()) {
        if (auto apm = qobject_cast<APMFirmwarePluginFactory*>(factory)) {
            return apm;
        }
    }
    return nullptr;
}

FirmwarePlugin* copterPlugin()
{
    return pluginManager()->pluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
}

// An ArduPilot copter (autopilot 3, quad) in Stabilize that accepts every
// command; more runs before its first heartbeat.
bool connectCopter(ConnectedVehicle& connected, uint8_t systemId, const std::function<void(SimulatedVehicle*)>& more = {})
{
    // more runs after the defaults, so it can replace them, as flyingFromHeartbeat() does with
    // base mode and status. Heartbeats start last so that the first one already carries the final
    // autopilot, type and mode; started earlier, the station could meet the vehicle with other
    // values.
    return connected.connect(systemId, [&more](SimulatedVehicle* sim) {
        sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
        sim->setVehicleType(MAV_TYPE_QUADROTOR);
        sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
        sim->setCustomMode(ArduCopterFirmwarePlugin::STABILIZE);
        sim->setSystemStatus(MAV_STATE_STANDBY);
        sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        if (more) {
            more(sim);
        }
        sim->startHeartbeats(100);
    });
}

// The copter above with a parameter table served in ArduPilot's float
// convention, loaded by the station.
bool connectCopterWithParameters(ConnectedVehicle& connected, uint8_t systemId,
                                 const std::function<void(SimulatedParameterServer*)>& fill)
{
    SimulatedParameterServer* server = nullptr;
    const bool ok = connectCopter(connected, systemId, [&server, &fill](SimulatedVehicle* sim) {
        // The table is filled before connectCopter() starts the heartbeats, so the server can
        // answer the station's first list request with the complete set.
        server = new SimulatedParameterServer(sim);
        server->setFloatValuesOnWire(true);
        fill(server);
    });
    if (!ok) {
        return false;
    }
    ParameterManager* parameters = connected.vehicle->parameterManager();
    // The download may have finished while the vehicle was connecting; a new one is requested just
    // when it has not. The result is false if the values do not arrive within kVntWaitMs, so
    // callers wrap the call in QVERIFY.
    if (!parameters->parametersReady()) {
        parameters->refreshAllParameters(0);
    }
    return QTest::qWaitFor([parameters]() { return parameters->parametersReady(); }, kVntWaitMs);
}

// A GLOBAL_POSITION_INT that makes the vehicle's position and altitudes known.
bool sendPosition(SimulatedVehicle* sim, float relativeAltitudeM = 0)
{
    mavlink_global_position_int_t position{};
    // The message counts in 1e-7 degrees and millimetres: this is -35.3632620, 149.1652370 with
    // the ground 584 m above sea level. For relativeAltitudeM 12, relative_alt is 12000 and alt is
    // 596000, so the two altitudes stay consistent.
    position.lat          = -353632620;
    position.lon          = 1491652370;
    position.alt          = 584000 + static_cast<int32_t>(relativeAltitudeM * 1000);
    position.relative_alt = static_cast<int32_t>(relativeAltitudeM * 1000);
    return sim->send(sim->frame(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, payloadOf(position)));
}

// Keeps repeats, so comparing the count with 1 also shows that the station has not sent the
// command twice so far.
QList<mavlink_command_long_t> commandsOf(SimulatedVehicle* sim, int command)
{
    QList<mavlink_command_long_t> result;
    for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t decoded;
        mavlink_msg_command_long_decode(&message, &decoded);
        if (decoded.command == command) {
            result.append(decoded);
        }
    }
    return result;
}

// Collapses runs of the same mode, because the station repeats SET_MODE: 4, 4, 4 gives {4}, while
// 4, 17, 4 keeps three entries. Tests can then compare the order of mode changes without depending
// on the number of repeats.
QList<uint32_t> setModesOf(SimulatedVehicle* sim)
{
    QList<uint32_t> modes;
    for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE)) {
        mavlink_set_mode_t setMode;
        mavlink_msg_set_mode_decode(&message, &setMode);
        if (modes.isEmpty() || modes.last() != setMode.custom_mode) {
            modes.append(setMode.custom_mode);
        }
    }
    return modes;
}

} // namespace

// The table tests ask factory and plugins directly and need no vehicle. The others hold a
// simulated vehicle in a local fixture, act on the station's side, and then read what the
// simulated vehicle received or what the Vehicle shows. The plugins outlive the single test, so
// state kept inside a plugin carries over to the tests that run later.
class APMFirmwarePluginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registration lets mavlink_message_t travel as a signal argument through queued
        // connections.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        // Capturing has to stay on for the whole run: takeoffRefusals(), oneGuidedActionAtATime()
        // and changeAltitude() look up console lines.
        VntTestApp::captureConsole();
        vntStopMissionFollowing();
        VntTestApp::startUserInterface();
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    //-------------------------------------------------------------------------
    // Tables

    void factoryChoice_data()
    {
        QTest::addColumn<int>("autopilot");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("plugin");   // empty: the generic plugin
        const QString plane  = QStringLiteral("ArduPlaneFirmwarePlugin");
        const QString copter = QStringLiteral("ArduCopterFirmwarePlugin");
        const QString rover  = QStringLiteral("ArduRoverFirmwarePlugin");
        const QString sub    = QStringLiteral("ArduSubFirmwarePlugin");
        // Types 19 to 25 are VTOL craft. They go to the plane plugin together with type 1, the
        // fixed wing, and not to the copter plugin.
        for (int type : { 1, 19, 20, 21, 22, 23, 24, 25 }) {
            QTest::newRow(qPrintable(QStringLiteral("type %1").arg(type))) << 3 << type << plane;
        }
        for (int type : { 2, 3, 4, 13, 14, 15 }) {
            QTest::newRow(qPrintable(QStringLiteral("type %1").arg(type))) << 3 << type << copter;
        }
        QTest::newRow("type 10") << 3 << 10 << rover;
        QTest::newRow("type 11") << 3 << 11 << rover;
        QTest::newRow("type 12") << 3 << 12 << sub;
        // For these types the factory answers null although the autopilot is ArduPilot; the empty
        // name tells factoryChoice() to expect that.
        QTest::newRow("tracker") << 3 << 5  << QString();
        QTest::newRow("gcs")     << 3 << 6  << QString();
        QTest::newRow("generic") << 3 << 0  << QString();
    }

    void factoryChoice()
    {
        QFETCH(int, autopilot);
        QFETCH(int, type);
        QFETCH(QString, plugin);
        APMFirmwarePluginFactory* factory = stationApmFactory();
        QVERIFY(factory);
        FirmwarePlugin* made = factory->pluginForAutopilot(autopilot, type);
        if (plugin.isEmpty()) {
            QVERIFY(!made);
        } else {
            QVERIFY(made);
            // The class name comes from the meta-object, so a plugin class without Q_OBJECT would
            // report its base class here.
            QCOMPARE(QString::fromLatin1(made->metaObject()->className()), plugin);
            // A second request has to return the same object: a plugin is made once and then kept,
            // along with its state.
            QCOMPARE(factory->pluginForAutopilot(autopilot, type), made);
        }
        QVERIFY(!factory->pluginForAutopilot(MAV_AUTOPILOT_PX4, type));
        QCOMPARE(factory->supportedFirmwareClasses(), QList<int>{ 3 });
    }

    void copterModeNames_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<uint>("custom");
        QTest::addColumn<QString>("name");
        // copterModeListAndNames() expects the same 21 names from flightModes(), with Stabilize
        // first and ZigZag last, so a new mode means changing both tests.
        const QList<QPair<uint, QString>> modes {
            { 0, "Stabilize" }, { 1, "Acro" }, { 2, "Altitude Hold" }, { 3, "Auto" }, { 4, "Guided" }, { 5, "Loiter" },
            { 6, "RTL" }, { 7, "Circle" }, { 9, "Land" }, { 11, "Drift" }, { 13, "Sport" }, { 14, "Flip" },
            { 15, "Autotune" }, { 16, "Position Hold" }, { 17, "Brake" }, { 18, "Throw" }, { 19, "Avoid ADSB" },
            { 20, "Guided No GPS" }, { 21, "Smart RTL" }, { 22, "Flow Hold" }, { 24, "ZigZag" },
        };
        for (const auto& mode : modes) {
            QTest::newRow(qPrintable(mode.second)) << 1 << mode.first << mode.second;
        }
        // 129 is the armed flag 128 plus the custom-mode flag 1. The u suffix is needed because
        // QTest refuses an int in a uint column.
        QTest::newRow("armed custom")      << 129 << 4u  << "Guided";
        // Without the custom-mode flag the custom number carries no meaning, so 3 does not read as
        // Auto.
        QTest::newRow("no custom bit")     << 0   << 3u  << "Unknown";
        QTest::newRow("unnamed 8")         << 1   << 8u  << "Unknown";
        QTest::newRow("unnamed 10")        << 1   << 10u << "Unknown";
        QTest::newRow("unnamed 12")        << 1   << 12u << "Unknown";
        QTest::newRow("gap 23")            << 1   << 23u << "Unknown";
    }

    void copterModeNames()
    {
        QFETCH(int, base);
        QFETCH(uint, custom);
        QFETCH(QString, name);
        FirmwarePlugin* plugin = copterPlugin();
        QCOMPARE(plugin->flightMode(uint8_t(base), custom), name);
        // Now the way back. The lower-case name must find the same number, so the lookup ignores
        // case. The base mode comes back as 1 even for the row with 129, so the armed flag is not
        // part of the result. The start value 99 matches no expected result and so shows that both
        // outputs are written.
        if (name != QLatin1String("Unknown")) {
            uint8_t  baseOut   = 99;
            uint32_t customOut = 99;
            QVERIFY(plugin->setFlightMode(name.toLower(), &baseOut, &customOut));
            QCOMPARE(int(baseOut), 1);
            QCOMPARE(customOut, custom);
        }
    }

    void copterModeListAndNames()
    {
        FirmwarePlugin* plugin = copterPlugin();
        const QStringList modes = plugin->flightModes(nullptr);
        QCOMPARE(modes.count(), 21);
        QCOMPARE(modes.first(), QStringLiteral("Stabilize"));
        QCOMPARE(modes.last(), QStringLiteral("ZigZag"));

        uint8_t  base   = 7;
        uint32_t custom = 7;
        // ignoreMessage() has to come before the call that warns, and the test fails if the
        // warning does not appear. Follow is not among the copter's modes, so setFlightMode()
        // returns false, yet it still overwrites both outputs with 0.
        QTest::ignoreMessage(QtWarningMsg, "Unknown flight Mode \"Follow\"");
        QVERIFY(!plugin->setFlightMode(plugin->followFlightMode(), &base, &custom));
        QCOMPARE(int(base), 0);
        QCOMPARE(custom, 0u);

        QCOMPARE(plugin->pauseFlightMode(), QStringLiteral("Brake"));
        QCOMPARE(plugin->landFlightMode(), QStringLiteral("Land"));
        QCOMPARE(plugin->takeControlFlightMode(), QStringLiteral("Loiter"));
        QCOMPARE(plugin->missionFlightMode(), QStringLiteral("Auto"));
        QCOMPARE(plugin->rtlFlightMode(), QStringLiteral("RTL"));
        QCOMPARE(plugin->smartRTLFlightMode(), QStringLiteral("Smart RTL"));
        QCOMPARE(plugin->gotoFlightMode(), QStringLiteral("Guided"));
        QVERIFY(plugin->supportsSmartRTL());
        QVERIFY(plugin->homeIsFirstMissionItem());
        QCOMPARE(plugin->autoDisarmParameter(nullptr), QStringLiteral("DISARM_DELAY"));
        QCOMPARE(plugin->offlineEditingParamFile(nullptr), QStringLiteral(":/FirmwarePlugin/APM/Copter.OfflineEditing.params"));
        QCOMPARE(plugin->brandImageIndoor(nullptr), QStringLiteral("/qmlimages/APM/BrandImage"));
    }

    void capabilities_data()
    {
        QTest::addColumn<int>("vehicleClass");
        QTest::addColumn<int>("supported");
        // 23 is 16 + 7: multi-rotors and VTOL craft have one capability bit more than the other
        // classes listed here.
        QTest::newRow("multi-rotor") << 2  << 23;
        QTest::newRow("vtol")        << 20 << 23;
        QTest::newRow("fixed wing")  << 1  << 7;
        QTest::newRow("rover")       << 10 << 7;
        QTest::newRow("generic")     << 0  << 7;
    }

    void capabilities()
    {
        QFETCH(int, vehicleClass);
        QFETCH(int, supported);
        QCOMPARE(APMFirmwarePlugin::supportedCapabilities(vehicleClass), supported);
        QVERIFY(!(APMFirmwarePlugin::supportedCapabilities(vehicleClass) & FirmwarePlugin::OrbitModeCapability));
    }

    void metaDataFiles_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("patch");
        QTest::addColumn<QString>("file");
        QTest::newRow("copter 3.6.9")   << 2  << 3  << 6  << 9  << "Copter.3.6";
        QTest::newRow("copter 3.7.0")   << 2  << 3  << 7  << 0  << "Copter.3.7";
        // The choice is the newest file that is not newer than the firmware. A patch of -1 counts
        // as below 3.7.0, so this version still gets the 3.6 file, just as 4.1.0 and 4.5.7 below
        // get the 4.0 one.
        QTest::newRow("copter 3.7.-1")  << 2  << 3  << 7  << -1 << "Copter.3.6";
        QTest::newRow("copter 4.1.0")   << 13 << 4  << 1  << 0  << "Copter.4.0";
        QTest::newRow("copter 4.5.7")   << 2  << 4  << 5  << 7  << "Copter.4.0";
        // With no part of the version known, the copter gets the 3.5 file instead of an empty
        // path.
        QTest::newRow("copter unknown") << 2  << -1 << -1 << -1 << "Copter.3.5";
        QTest::newRow("plane 3.9.5")    << 1  << 3  << 9  << 5  << "Plane.3.9";
        // Version parts compare as numbers; as text, 3.10 would sort before 3.9.
        QTest::newRow("plane 3.10.0")   << 1  << 3  << 10 << 0  << "Plane.3.10";
        QTest::newRow("vtol 3.8.2")     << 21 << 3  << 8  << 2  << "Plane.3.8";
        QTest::newRow("rover 3.4.2")    << 10 << 3  << 4  << 2  << "Rover.3.4";
        QTest::newRow("boat 3.6.0")     << 11 << 3  << 6  << 0  << "Rover.3.6";
        QTest::newRow("sub 3.5.4")      << 12 << 3  << 5  << 4  << "Sub.3.5";
        QTest::newRow("sub 4.0.0")      << 12 << 4  << 0  << 0  << "Sub.4.0";
        QTest::newRow("tracker")        << 5  << 4  << 0  << 0  << "";
    }

    void metaDataFiles()
    {
        QFETCH(int, type);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, patch);
        QFETCH(QString, file);
        const QString expected = file.isEmpty() ? QString() : QStringLiteral(":/FirmwarePlugin/APM/APMParameterFactMetaData.%1.xml").arg(file);
        QCOMPARE(APMFirmwarePlugin::parameterMetaDataFile(type, major, minor, patch), expected);
    }

    void copterRenames_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("resolved");
        // Names go in with the prefix r. and come out without it. BATT_ARM_VOLT is the name from
        // 3.7 on, so 3.6 gets the older ARMING_VOLT_MIN and 3.7 the current one.
        QTest::newRow("3.6 arm volt")  << 3  << 6  << "r.BATT_ARM_VOLT" << "ARMING_VOLT_MIN";
        QTest::newRow("3.7 arm volt")  << 3  << 7  << "r.BATT_ARM_VOLT" << "BATT_ARM_VOLT";
        QTest::newRow("3.5 tune max")  << 3  << 5  << "r.TUNE_MAX"      << "TUNE_LOW";
        QTest::newRow("3.5 low mah")   << 3  << 5  << "r.BATT_LOW_MAH"  << "FS_BATT_MAH";
        QTest::newRow("3.6 low mah")   << 3  << 6  << "r.BATT_LOW_MAH"  << "BATT_LOW_MAH";
        QTest::newRow("3.6 rc7")       << 3  << 6  << "r.RC7_OPTION"    << "CH7_OPT";
        QTest::newRow("3.5 accz p")    << 3  << 5  << "r.PSC_ACCZ_P"    << "ACCEL_Z_P";
        // Major version 4 has no renames, which remapParamNameHighestMinorVersion(4) reports as
        // -1, so just the prefix is removed.
        QTest::newRow("4.0 tune min")  << 4  << 0  << "r.TUNE_MIN"      << "TUNE_MIN";
        // Every row of the rename table, one minor version below the one that
        // introduced the current name, and at that version (the name kept).
        const struct { int minor; const char* current; const char* older; } table[] = {
            { 6, "BATT_AMP_PERVLT", "BATT_AMP_PERVOL" }, { 6, "BATT2_AMP_PERVLT", "BATT2_AMP_PERVOL" },
            { 6, "BATT_LOW_MAH", "FS_BATT_MAH" },        { 6, "BATT_LOW_VOLT", "FS_BATT_VOLTAGE" },
            { 6, "BATT_FS_LOW_ACT", "FS_BATT_ENABLE" },  { 6, "PSC_ACCZ_P", "ACCEL_Z_P" },
            { 6, "PSC_ACCZ_I", "ACCEL_Z_I" },            { 7, "BATT_ARM_VOLT", "ARMING_VOLT_MIN" },
            { 7, "BATT2_ARM_VOLT", "ARMING_VOLT2_MIN" }, { 7, "RC7_OPTION", "CH7_OPT" },
            { 7, "RC8_OPTION", "CH8_OPT" },              { 7, "RC9_OPTION", "CH9_OPT" },
            { 7, "RC10_OPTION", "CH10_OPT" },            { 7, "RC11_OPTION", "CH11_OPT" },
            { 7, "RC12_OPTION", "CH12_OPT" },            { 7, "TUNE_MAX", "TUNE_LOW" },
        };
        // Two tests per row. RC7_OPTION with minor 7 runs at 3.6 expecting CH7_OPT and at 3.7
        // expecting RC7_OPTION, so a rename filed under the wrong minor version fails on one of
        // the two sides.
        for (const auto& row : table) {
            const QString name = QStringLiteral("r.") + QLatin1String(row.current);
            QTest::addRow("table %s below 3.%d", row.current, row.minor) << 3 << row.minor - 1 << name << QString::fromLatin1(row.older);
            QTest::addRow("table %s at 3.%d", row.current, row.minor) << 3 << row.minor << name << QString::fromLatin1(row.current);
        }
        // An unknown version is treated as current: the prefix goes and the name stays.
        QTest::newRow("unknown")       << -1 << -1 << "r.BATT_ARM_VOLT" << "BATT_ARM_VOLT";
        // Without the prefix nothing is translated, even at 3.5, where r.TUNE_MAX would turn into
        // TUNE_LOW.
        QTest::newRow("no prefix")     << 3  << 5  << "TUNE_MAX"        << "TUNE_MAX";
    }

    void copterRenames()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, name);
        QFETCH(QString, resolved);
        FirmwarePlugin* plugin = copterPlugin();
        QCOMPARE(plugin->remapParamNameHighestMinorVersion(3), 7);
        QCOMPARE(plugin->remapParamNameHighestMinorVersion(4), -1);
        QCOMPARE(ParameterManager::remapParamNameToVersion(name, major, minor, plugin), resolved);
    }

    void offlineEditingParameters()
    {
        // This is the path that the copter plugin returns from offlineEditingParamFile(). Header
        // texts and row count are pinned, so replacing the resource with parameters of another
        // version means updating 3.6.8 and 825 here.
        QFile file(QStringLiteral(":/FirmwarePlugin/APM/Copter.OfflineEditing.params"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("# Stack: ArduPilot")));
        QVERIFY(text.contains(QStringLiteral("# Vehicle: Multi-Rotor")));
        QVERIFY(text.contains(QStringLiteral("# Version: 3.6.8")));
        const QList<ParameterManager::FileRow> rows = ParameterManager::readParametersFromText(text);
        QCOMPARE(rows.count(), 825);
        for (const ParameterManager::FileRow& row : rows) {
            QCOMPARE(row.vehicleId, 1);
            QCOMPARE(row.componentId, 1);
        }
    }

    //-------------------------------------------------------------------------
    // A simulated ArduPilot vehicle

    // At connection the seven streams go out in order at the settings' rates,
    // then the home-position interval request.
    void streamsRequestedAtConnection()
    {
        // Connects step by step instead of through connectCopter(). The simulated vehicle exists
        // before the station hears it, so it is there to receive the requests that go out during
        // connection.
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        std::unique_ptr<SimulatedVehicle> sim = StationFixture::simulatedVehicle(link, 81);
        QVERIFY(sim);
        sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
        sim->answerConnectRequests();
        sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        QVERIFY(station.hear(sim.get()));

        QTRY_VERIFY(sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM).count() >= 7);
        QList<QPair<int, int>> requests;
        // Seven is a lower bound in the wait above; mid(0, 7) leaves out whatever follows the
        // first round.
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM).mid(0, 7)) {
            mavlink_request_data_stream_t request;
            mavlink_msg_request_data_stream_decode(&message, &request);
            // The requests are addressed to the vehicle's system 81, ask for a start (1, where 0
            // would stop the stream) and come from the station's component 190.
            QCOMPARE(int(request.target_system), 81);
            QCOMPARE(int(request.start_stop), 1);
            QCOMPARE(int(message.compid), 190);
            requests.append({ request.req_stream_id, request.req_message_rate });
        }
        // Pairs of stream id and rate. The lists are compared element by element, so the order
        // counts: stream 6, the position, has to come fourth at rate 3.
        const QList<QPair<int, int>> expected { { 1, 2 }, { 2, 2 }, { 3, 2 }, { 6, 3 }, { 10, 10 }, { 11, 10 }, { 12, 3 } };
        QCOMPARE(requests, expected);

        QTRY_VERIFY(!commandsOf(sim.get(), MAV_CMD_SET_MESSAGE_INTERVAL).isEmpty());
        const mavlink_command_long_t interval = commandsOf(sim.get(), MAV_CMD_SET_MESSAGE_INTERVAL).first();
        // 242 is the message id of HOME_POSITION and the interval is in microseconds, so 1000000
        // asks for one message a second.
        QCOMPARE(interval.param1, 242.0f);
        QCOMPARE(interval.param2, 1000000.0f);
        QCOMPARE(int(interval.target_component), 1);
    }

    void noStreamsWhenSwitchedOff()
    {
        AppSettings* appSettings = vntApp()->toolbox()->settingsManager()->appSettings();
        appSettings->apmStartMavlinkStreams()->setRawValue(false);
        ConnectedVehicle connected;
        // The setting is switched back on before ok is checked, because a failing QVERIFY leaves
        // the function at once and would keep it off for later tests. It is on again during the
        // wait below too, so what counts is its state while the vehicle connects.
        const bool ok = connectCopter(connected, 82);
        appSettings->apmStartMavlinkStreams()->setRawValue(true);
        QVERIFY(ok);
        // Absence cannot be awaited, so a late request gets 600 ms to show up before both kinds
        // are checked.
        QTest::qWait(600);
        QVERIFY(connected.sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM).isEmpty());
        QVERIFY(commandsOf(connected.sim.get(), MAV_CMD_SET_MESSAGE_INTERVAL).isEmpty());
    }

    // A changed rate reaches the active vehicle, whatever its firmware; -1 sends nothing.
    void changedRateReachesActiveVehicle()
    {
        ConnectedVehicle connected;
        QVERIFY(connected.connect(83));   // a PX4-type vehicle
        APMMavlinkStreamRateSettings* rates = vntApp()->toolbox()->settingsManager()->apmMavlinkStreamRateSettings();
        const QVariant previous = rates->streamRatePosition()->rawValue();

        // Counts requests for stream 6 at the given rate; the condition is a bool that adds 0 or
        // 1. The target system is part of it, so a request addressed to another vehicle would not
        // count.
        const auto positionRequests = [&connected](int rate) {
            int count = 0;
            for (const mavlink_message_t& message : connected.sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM)) {
                mavlink_request_data_stream_t request;
                mavlink_msg_request_data_stream_decode(&message, &request);
                count += request.req_stream_id == 6 && request.req_message_rate == rate && request.target_system == 83;
            }
            return count;
        };
        rates->streamRatePosition()->setRawValue(50);
        QTRY_VERIFY(positionRequests(50) > 0);

        QTest::qWait(3500);   // the repeats of the request end
        connected.sim->clearReceived();
        rates->streamRatePosition()->setRawValue(-1);
        QTest::qWait(1200);
        // The rate field is unsigned with 16 bits, so a -1 sent as it stands would arrive as
        // 65535.
        QCOMPARE(positionRequests(0xFFFF), 0);
        QCOMPARE(positionRequests(50), 0);
        rates->streamRatePosition()->setRawValue(previous);
    }

    // ArduPilot sends every value as a float; the station stores them as their types.
    void parameterValuesArriveTyped()
    {
        ConnectedVehicle connected;
        QVERIFY(connectCopterWithParameters(connected, 84, [](SimulatedParameterServer* server) {
            // The unsigned values exceed the signed type of the same width: 200 read as int8 would
            // be -56, and 60000 read as int16 would be -5536. 3000000000 is a multiple of 256, the
            // spacing of floats at that size, so it survives the trip exactly, whereas 3000000001
            // would not.
            server->setInt(QStringLiteral("P_INT32"), MAV_PARAM_TYPE_INT32, 1500);
            server->setInt(QStringLiteral("P_UINT32"), MAV_PARAM_TYPE_UINT32, 3000000000LL);
            server->setInt(QStringLiteral("P_INT8"), MAV_PARAM_TYPE_INT8, -3);
            server->setInt(QStringLiteral("P_UINT8"), MAV_PARAM_TYPE_UINT8, 200);
            server->setInt(QStringLiteral("P_INT16"), MAV_PARAM_TYPE_INT16, -2000);
            server->setInt(QStringLiteral("P_UINT16"), MAV_PARAM_TYPE_UINT16, 60000);
            server->setFloat(QStringLiteral("P_FLOAT"), 1.25f);
        }));
        ParameterManager* parameters = connected.vehicle->parameterManager();
        QCOMPARE(parameters->getParameter(1, QStringLiteral("P_INT32"))->rawValue().toInt(), 1500);
        QCOMPARE(parameters->getParameter(1, QStringLiteral("P_UINT32"))->rawValue().toUInt(), 3000000000u);
        QCOMPARE(parameters->getParameter(1, QStringLiteral("P_INT8"))->rawValue().toInt(), -3);
        QCOMPARE(parameters->getParameter(1, QStringLiteral("P_UINT8"))->rawValue().toInt(), 200);
        QCOMPARE(parameters->getParameter(1, QStringLiteral("P_INT16"))->rawValue().toInt(), -2000);
        QCOMPARE(parameters->getParameter(1, QStringLiteral("P_UINT16"))->rawValue().toInt(), 60000);
        QCOMPARE(parameters->getParameter(1, QStringLiteral("P_FLOAT"))->rawValue().toFloat(), 1.25f);
    }

    // Written values leave as floats of the same number.
    void parameterWritesLeaveAsFloats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<float>("onWire");
        // The integers in this table are exact as floats, the largest included: 4000000000 is
        // 15625000 times 256. The comparison with onWire therefore loses nothing to rounding.
        QTest::newRow("int16 -2")     << "P_INT16"  << QVariant(-2)          << -2.0f;
        QTest::newRow("uint8 250")    << "P_UINT8"  << QVariant(250)         << 250.0f;
        QTest::newRow("int8 -100")    << "P_INT8"   << QVariant(-100)        << -100.0f;
        QTest::newRow("uint16 65000") << "P_UINT16" << QVariant(65000)       << 65000.0f;
        QTest::newRow("int32 -70000") << "P_INT32"  << QVariant(-70000)      << -70000.0f;
        QTest::newRow("uint32 4e9")   << "P_UINT32" << QVariant(4000000000u) << 4000000000.0f;
        QTest::newRow("float 0.5")    << "P_FLOAT"  << QVariant(0.5)         << 0.5f;
    }

    void parameterWritesLeaveAsFloats()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(float, onWire);
        ConnectedVehicle connected;
        QVERIFY(connectCopterWithParameters(connected, 85, [](SimulatedParameterServer* server) {
            // The parameters start at 1, which differs from each value in the table, so the write
            // is a real change and not a repetition of the stored value.
            server->setInt(QStringLiteral("P_INT32"), MAV_PARAM_TYPE_INT32, 1);
            server->setInt(QStringLiteral("P_UINT32"), MAV_PARAM_TYPE_UINT32, 1);
            server->setInt(QStringLiteral("P_INT8"), MAV_PARAM_TYPE_INT8, 1);
            server->setInt(QStringLiteral("P_UINT8"), MAV_PARAM_TYPE_UINT8, 1);
            server->setInt(QStringLiteral("P_INT16"), MAV_PARAM_TYPE_INT16, 1);
            server->setInt(QStringLiteral("P_UINT16"), MAV_PARAM_TYPE_UINT16, 1);
            server->setFloat(QStringLiteral("P_FLOAT"), 1.0f);
        }));
        // Drops what arrived during the download, so that first() below is the write made here.
        connected.sim->clearReceived();
        Fact* fact = connected.vehicle->parameterManager()->getParameter(1, name);
        fact->setRawValue(value);
        QTRY_VERIFY(!connected.sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET).isEmpty());
        mavlink_param_set_t set;
        mavlink_msg_param_set_decode(&connected.sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET).first(), &set);
        // For P_INT16 the field holds the number -2.0f, not the two bytes of the integer -2 laid
        // into the float's storage.
        QCOMPARE(set.param_value, onWire);
        QCOMPARE(int(set.target_component), 1);
        // The echo (a float again) brings the same value back.
        QTRY_COMPARE(fact->rawValue().toDouble(), value.toDouble());
    }

    // Messages of components that never said they run ArduPilot pass untouched.
    void otherComponentsPassUnchanged()
    {
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 86));
        auto* plugin = qobject_cast<APMFirmwarePlugin*>(connected.vehicle->firmwarePlugin());
        QVERIFY(plugin);

        // Component 2 reports autopilot 8 (invalid); component 240 reports 3.
        QByteArray heartbeat(9, '\0');
        // Byte 5 of the heartbeat payload is the autopilot, after four bytes of custom mode and
        // one of type. The other bytes stay 0.
        heartbeat[5] = char(MAV_AUTOPILOT_INVALID);
        QVERIFY(connected.sim->send(SimulatedVehicle::buildFrame(2, 0, 86, 2, MAVLINK_MSG_ID_HEARTBEAT, heartbeat)));
        heartbeat[5] = char(MAV_AUTOPILOT_ARDUPILOTMEGA);
        QVERIFY(connected.sim->send(SimulatedVehicle::buildFrame(2, 1, 86, 240, MAVLINK_MSG_ID_HEARTBEAT, heartbeat)));
        QTRY_VERIFY(plugin->isArduPilotComponent(86, 1));
        // Component 1 being known shows that heartbeats are taken in. The further 300 ms let those
        // of components 2 and 240 arrive too; otherwise the negative checks could pass merely by
        // being early.
        QTest::qWait(300);
        QVERIFY(!plugin->isArduPilotComponent(86, 2));
        // Reporting autopilot 3 is not enough here: component 1 of the same system is recognised,
        // component 240 is not.
        QVERIFY(!plugin->isArduPilotComponent(86, 240));
        QVERIFY(!plugin->isArduPilotComponent(86, 77));   // never heard

        // Component 2 was heard with another autopilot and 77 was never heard. For both the call
        // must return true, so the message is passed on, and leave the float at 1500.
        for (int component : { 2, 77 }) {
            mavlink_param_value_t value{};
            value.param_value = 1500.0f;
            value.param_type  = MAV_PARAM_TYPE_INT32;
            std::memcpy(value.param_id, "P", 1);
            mavlink_message_t message;
            mavlink_msg_param_value_encode(86, uint8_t(component), &message, &value);
            QVERIFY(plugin->adjustIncomingMavlinkMessage(connected.vehicle, &message));
            mavlink_param_value_t after;
            mavlink_msg_param_value_decode(&message, &after);
            QCOMPARE(after.param_value, 1500.0f);
        }

        // A write to a component that is not ArduPilot keeps the union bits.
        mavlink_param_set_t set{};
        const int16_t minusTwo = -2;
        // Puts the integer's two bytes into the float's storage, the bytewise way of sending a
        // typed parameter. Had the plugin turned it into the number -2.0f, which is 0xC0000000,
        // the first two bytes read back below would give 0 on a little-endian machine.
        std::memcpy(&set.param_value, &minusTwo, sizeof minusTwo);
        set.param_type       = MAV_PARAM_TYPE_INT16;
        set.target_system    = 86;
        set.target_component = 2;
        mavlink_message_t message;
        mavlink_msg_param_set_encode(255, 190, &message, &set);
        plugin->adjustOutgoingMavlinkMessage(connected.vehicle, connected.link.get(), &message);
        mavlink_param_set_t after;
        mavlink_msg_param_set_decode(&message, &after);
        int16_t bits;
        std::memcpy(&bits, &after.param_value, sizeof bits);
        QCOMPARE(bits, minusTwo);
    }

    // RC signal strength 0..255 arrives as percent, still from the vehicle.
    void signalStrength_data()
    {
        QTest::addColumn<int>("msgid");
        QTest::addColumn<int>("rssi");
        QTest::addColumn<int>("shown");
        // The expected percentages follow rssi * 100 / 255: 128 gives 50.2 and shows as 50.
        QTest::newRow("channels 255")     << int(MAVLINK_MSG_ID_RC_CHANNELS)     << 255 << 100;
        QTest::newRow("channels 128")     << int(MAVLINK_MSG_ID_RC_CHANNELS)     << 128 << 50;
        QTest::newRow("channels 0")       << int(MAVLINK_MSG_ID_RC_CHANNELS)     << 0   << 0;
        QTest::newRow("channels raw 255") << int(MAVLINK_MSG_ID_RC_CHANNELS_RAW) << 255 << 100;
    }

    void signalStrength()
    {
        QFETCH(int, msgid);
        QFETCH(int, rssi);
        QFETCH(int, shown);
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 87));
        auto* plugin = qobject_cast<APMFirmwarePlugin*>(connected.vehicle->firmwarePlugin());
        // Messages of a component not yet known as ArduPilot pass unadjusted, as
        // otherComponentsPassUnchanged() shows, so the test waits until component 1 is recognised.
        QTRY_VERIFY(plugin->isArduPilotComponent(87, 1));

        // The two messages are checked at different depths: RC_CHANNELS travels over the link up
        // to the vehicle's rcRSSI(), while RC_CHANNELS_RAW is handed straight to the plugin and
        // decoded again.
        if (msgid == MAVLINK_MSG_ID_RC_CHANNELS) {
            mavlink_rc_channels_t channels{};
            channels.chancount = 8;
            channels.chan1_raw = 1500;
            channels.rssi      = uint8_t(rssi);
            // The vehicle keeps only its own system's messages: the re-packed
            // message must still be the vehicle's.
            QSignalSpy rcChanged(connected.vehicle.data(), &Vehicle::rcChannelsChanged);
            QVERIFY(connected.deliver(MAVLINK_MSG_ID_RC_CHANNELS, payloadOf(channels)));
            QTRY_COMPARE(connected.vehicle->rcRSSI(), shown);
            QVERIFY(rcChanged.count() >= 1);
        } else {
            mavlink_rc_channels_raw_t channels{};
            channels.rssi = uint8_t(rssi);
            channels.chan1_raw = 1500;
            mavlink_message_t message;
            mavlink_msg_rc_channels_raw_encode(87, 1, &message, &channels);
            QVERIFY(plugin->adjustIncomingMavlinkMessage(connected.vehicle, &message));
            mavlink_rc_channels_raw_t after;
            mavlink_msg_rc_channels_raw_decode(&message, &after);
            QCOMPARE(int(after.rssi), shown);
            // Packing a message anew writes its sender again. It has to stay system 87, component
            // 1, and not turn into the station's own id.
            QCOMPARE(int(message.sysid), 87);
            QCOMPARE(int(message.compid), 1);
        }
    }

    // Re-packing a received message never uses the link's own channel, whose
    // sequence numbers belong to what the station sends.
    void repackingLeavesLinkSequenceAlone()
    {
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 88));
        auto* plugin = qobject_cast<APMFirmwarePlugin*>(connected.vehicle->firmwarePlugin());
        QTRY_VERIFY(plugin->isArduPilotComponent(88, 1));
        const uint8_t channel = connected.link->mavlinkChannel();
        // Packing on a channel advances that channel's counter, which numbers the messages sent
        // there. If a mere re-pack moved the link's counter, the vehicle would see a gap in the
        // station's numbering and take it for lost messages.
        const uint8_t before  = mavlink_get_channel_status(channel)->current_tx_seq;
        mavlink_rc_channels_t channels{};
        channels.rssi = 200;
        mavlink_message_t message;
        mavlink_msg_rc_channels_encode(88, 1, &message, &channels);
        // No event loop runs between the two readings of the counter, so sending driven by this
        // thread's events cannot move it in between.
        QVERIFY(plugin->adjustIncomingMavlinkMessage(connected.vehicle, &message));
        QCOMPARE(mavlink_get_channel_status(channel)->current_tx_seq, before);
        QCOMPARE(int(message.sysid), 88);
    }

    void flyingFromHeartbeat_data()
    {
        QTest::addColumn<bool>("armed");
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<bool>("flying");
        // 3 is standby, 4 active, 5 critical and 6 emergency. Armed and active means flying.
        // Critical and emergency keep the former state: after 4 the vehicle still flies, after 3
        // it is still on the ground. Standby ends the flight.
        QTest::newRow("disarmed active")       << false << 4 << 4 << false;
        QTest::newRow("armed active")          << true  << 3 << 4 << true;
        QTest::newRow("flying then critical")  << true  << 4 << 5 << true;
        QTest::newRow("flying then emergency") << true  << 4 << 6 << true;
        QTest::newRow("flying then standby")   << true  << 4 << 3 << false;
        QTest::newRow("ground then critical")  << true  << 3 << 5 << false;
    }

    void flyingFromHeartbeat()
    {
        QFETCH(bool, armed);
        QFETCH(int, firstStatus);
        QFETCH(int, secondStatus);
        QFETCH(bool, flying);
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 89, [armed, firstStatus](SimulatedVehicle* sim) {
            sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0));
            sim->setSystemStatus(uint8_t(firstStatus));
        }));
        QTRY_COMPARE(connected.vehicle->armed(), armed);
        // The first status must have been taken in before the second is sent, since the result for
        // critical and emergency depends on it.
        QTRY_COMPARE(connected.vehicle->flying(), armed && firstStatus == MAV_STATE_ACTIVE);
        connected.sim->setSystemStatus(uint8_t(secondStatus));
        // A fixed wait, because in the rows where flying does not change a retrying check would
        // pass at once, before a heartbeat with the new status arrives.
        QTest::qWait(500);
        QCOMPARE(connected.vehicle->flying(), flying);
    }

    void statusTexts()
    {
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 90));
        auto* plugin = qobject_cast<APMFirmwarePlugin*>(connected.vehicle->firmwarePlugin());
        QTRY_VERIFY(plugin->isArduPilotComponent(90, 1));
        QSignalSpy texts(connected.vehicle.data(), &Vehicle::textMessageReceived);

        const auto send = [&connected](uint8_t severity, const char* text) {
            // Zeroed first, and strncpy() pads a shorter text with zeros. MAVLink lets a text that
            // fills the field go without a terminator.
            mavlink_statustext_t statusText{};
            statusText.severity = severity;
            std::strncpy(statusText.text, text, sizeof statusText.text);
            return connected.deliver(MAVLINK_MSG_ID_STATUSTEXT, payloadOf(statusText));
        };
        // These two calibration texts are lowered to info, from critical and from warning, with
        // the wording kept. The match is case-sensitive: the same sentence in lower case stays
        // critical.
        QVERIFY(send(MAV_SEVERITY_CRITICAL, "Please Place vehicle level"));
        QVERIFY(send(MAV_SEVERITY_WARNING, "Calibration successful"));
        QVERIFY(send(MAV_SEVERITY_CRITICAL, "please place vehicle level"));
        QTRY_COMPARE(texts.count(), 3);
        QCOMPARE(texts.at(0).at(2).toInt(), int(MAV_SEVERITY_INFO));
        QCOMPARE(texts.at(0).at(3).toString(), QStringLiteral("Please Place vehicle level"));
        QCOMPARE(texts.at(1).at(2).toInt(), int(MAV_SEVERITY_INFO));
        QCOMPARE(texts.at(2).at(2).toInt(), int(MAV_SEVERITY_CRITICAL));
    }

    // Runs last of the connected tests: the coaxial flag stays for the run.
    void frameTexts()
    {
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 91));
        auto* plugin = qobject_cast<APMFirmwarePlugin*>(connected.vehicle->firmwarePlugin());
        QTRY_VERIFY(plugin->isArduPilotComponent(91, 1));
        const auto send = [&connected](const char* text) {
            mavlink_statustext_t statusText{};
            statusText.severity = MAV_SEVERITY_INFO;
            std::strncpy(statusText.text, text, sizeof statusText.text);
            return connected.deliver(MAVLINK_MSG_ID_STATUSTEXT, payloadOf(statusText));
        };
        // The prefix has to begin the text and the name after it has to match as a whole: an empty
        // name, a leading space and the longer COAXIAL all leave the flag clear.
        for (const char* text : { "Frame: QUAD", "Frame: ", " Frame: COAX", "Frame: COAXIAL" }) {
            QVERIFY(send(text));
            QVERIFY2(!plugin->coaxialMotors(connected.vehicle), text);
        }
        QVERIFY(send("Frame: COAX/PLUS"));
        QVERIFY(!plugin->coaxialMotors(connected.vehicle));
        // Y6 counts as coaxial, and the trailing space does not spoil the match. This has to stay
        // after the negative cases, because the flag, once set, would make them fail.
        QVERIFY(send("Frame: Y6 "));
        // deliver() returns once the vehicle counted any new message; another
        // of the simulated vehicle's may be the one counted on a busy machine.
        QTRY_VERIFY(plugin->coaxialMotors(connected.vehicle));
    }

    void minimumTakeoffAltitude_data()
    {
        QTest::addColumn<bool>("hasParameter");
        QTest::addColumn<float>("pilotTakeoffAlt");
        QTest::addColumn<double>("minimum");
        // PILOT_TKOFF_ALT is in centimetres, so 250 gives 2.5 m. A minimum of 0.1 m applies both
        // to the value 0 and to a vehicle without the parameter.
        QTest::newRow("250 cm")  << true  << 250.0f << 2.5;
        QTest::newRow("0 cm")    << true  << 0.0f   << 0.1;
        QTest::newRow("missing") << false << 0.0f   << 0.1;
    }

    void minimumTakeoffAltitude()
    {
        QFETCH(bool, hasParameter);
        QFETCH(float, pilotTakeoffAlt);
        QFETCH(double, minimum);
        ConnectedVehicle connected;
        QVERIFY(connectCopterWithParameters(connected, 92, [=](SimulatedParameterServer* server) {
            // For the missing case the value goes under another name, so the table is not empty
            // and the download can still finish.
            server->setFloat(hasParameter ? QStringLiteral("PILOT_TKOFF_ALT") : QStringLiteral("OTHER"), pilotTakeoffAlt);
        }));
        QCOMPARE(connected.vehicle->minimumTakeoffAltitude(), minimum);
    }

    // Guided then armed then MAV_CMD_NAV_TAKEOFF, never below PILOT_TKOFF_ALT.
    void takeoff_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<float>("sent");
        // The larger of the request and the 250 cm minimum is sent: 1.5 becomes 2.5, and 10 stays
        // 10. A request that is not a number gets the minimum and must not reach the vehicle as
        // NaN.
        QTest::newRow("below minimum") << 1.5 << 2.5f;
        QTest::newRow("above minimum") << 10.0 << 10.0f;
        QTest::newRow("not a number")  << std::nan("") << 2.5f;
    }

    void takeoff()
    {
        QFETCH(double, requested);
        QFETCH(float, sent);
        ConnectedVehicle connected;
        QVERIFY(connectCopterWithParameters(connected, 93, [](SimulatedParameterServer* server) {
            server->setFloat(QStringLiteral("PILOT_TKOFF_ALT"), 250.0f);
        }));
        QVERIFY(sendPosition(connected.sim.get()));
        // The altitude above sea level is NaN until the position arrives, and takeoff is refused
        // without a position, as takeoffRefusals() shows.
        QTRY_VERIFY(!std::isnan(connected.vehicle->altitudeAMSL()->rawValue().toDouble()));
        connected.sim->clearReceived();

        // The call returns after the vehicle has changed mode and armed, which is why both are
        // checked without waiting. The takeoff command itself may still be on its way, so that
        // check retries.
        connected.vehicle->guidedModeTakeoff(requested);
        QCOMPARE(setModesOf(connected.sim.get()), QList<uint32_t>{ ArduCopterFirmwarePlugin::GUIDED });
        QVERIFY(connected.vehicle->armed());
        QTRY_COMPARE(commandsOf(connected.sim.get(), MAV_CMD_NAV_TAKEOFF).count(), 1);
        const mavlink_command_long_t takeoff = commandsOf(connected.sim.get(), MAV_CMD_NAV_TAKEOFF).first();
        // param7 of the takeoff command is the altitude; in the arming command checked below, a
        // param1 of 1 means arm and 0 would disarm.
        QCOMPARE(takeoff.param7, sent);
        QCOMPARE(takeoff.param1, 0.0f);
        QCOMPARE(int(takeoff.target_component), 1);
        QCOMPARE(commandsOf(connected.sim.get(), MAV_CMD_COMPONENT_ARM_DISARM).first().param1, 1.0f);
    }

    void takeoffRefusals()
    {
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 94));
        connected.sim->clearReceived();
        // No position yet: told, and nothing is sent.
        connected.vehicle->guidedModeTakeoff(10);
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Unable to takeoff, vehicle position not known.")));
        QTest::qWait(300);
        QVERIFY(connected.sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).isEmpty());

        // A vehicle that never arms.
        QVERIFY(sendPosition(connected.sim.get()));
        QTRY_VERIFY(!std::isnan(connected.vehicle->altitudeAMSL()->rawValue().toDouble()));
        // Overrides the general Accept from connectCopter() for the arming command alone, so the
        // takeoff gets past the position check and fails at arming.
        connected.sim->setCommandAnswer(MAV_CMD_COMPONENT_ARM_DISARM, SimulatedVehicle::CommandAnswer::Refuse);
        connected.vehicle->guidedModeTakeoff(10);
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Unable to takeoff: Vehicle failed to arm.")));
        QVERIFY(commandsOf(connected.sim.get(), MAV_CMD_NAV_TAKEOFF).isEmpty());
    }

    // While one guided action waits, a second one for the vehicle is refused.
    void oneGuidedActionAtATime()
    {
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 95));
        QVERIFY(sendPosition(connected.sim.get()));
        QTRY_VERIFY(!std::isnan(connected.vehicle->altitudeAMSL()->rawValue().toDouble()));
        // With no answer to the arming command, guidedModeTakeoff() keeps waiting, long enough for
        // the timer below to fire inside it.
        connected.sim->setCommandAnswer(MAV_CMD_COMPONENT_ARM_DISARM, SimulatedVehicle::CommandAnswer::Silent);
        connected.sim->clearReceived();

        QPointer<Vehicle> vehicle = connected.vehicle;
        bool secondRan = false;
        // Starts while the takeoff waits for arming.
        QTimer::singleShot(1500, [vehicle, &secondRan]() {
            if (vehicle) {
                vehicle->pauseVehicle();
                secondRan = true;
            }
        });
        vehicle->guidedModeTakeoff(10);
        QVERIFY(secondRan);
        QVERIFY(!VntTestApp::consoleLines(QStringLiteral("the previous action of the vehicle is still in progress")).isEmpty());
        QCOMPARE(setModesOf(connected.sim.get()), QList<uint32_t>{ ArduCopterFirmwarePlugin::GUIDED });   // no Brake

        // Once it ended, the next action runs.
        vehicle->pauseVehicle();
        QCOMPARE(setModesOf(connected.sim.get()).last(), uint32_t(ArduCopterFirmwarePlugin::BRAKE));
    }

    void startMission()
    {
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 96, [](SimulatedVehicle* sim) {
            sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED);
        }));
        QTRY_VERIFY(connected.vehicle->armed());
        connected.sim->clearReceived();
        // Armed on the ground: straight to MAV_CMD_MISSION_START.
        connected.vehicle->startMission();
        QTRY_COMPARE(commandsOf(connected.sim.get(), MAV_CMD_MISSION_START).count(), 1);
        QVERIFY(connected.sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).isEmpty());

        // Flying: Auto, no command.
        connected.sim->setSystemStatus(MAV_STATE_ACTIVE);
        QTRY_VERIFY(connected.vehicle->flying());
        // Drops the MAV_CMD_MISSION_START of the first half, so the final check sees just what the
        // second startMission() sends.
        connected.sim->clearReceived();
        connected.vehicle->startMission();
        QCOMPARE(setModesOf(connected.sim.get()), QList<uint32_t>{ ArduCopterFirmwarePlugin::AUTO });
        QTest::qWait(300);
        QVERIFY(commandsOf(connected.sim.get(), MAV_CMD_MISSION_START).isEmpty());
    }

    void changeAltitude()
    {
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 97));
        auto* plugin = qobject_cast<APMFirmwarePlugin*>(connected.vehicle->firmwarePlugin());
        connected.sim->clearReceived();
        // Altitude not known: nothing happens, not even the pause. (The
        // vehicle starts its relative altitude at 0, so it is made unknown here.)
        connected.vehicle->altitudeRelative()->setRawValue(qQNaN());
        plugin->guidedModeChangeAltitude(connected.vehicle, 5, true);
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Unable to change altitude, vehicle altitude not known.")));
        QVERIFY(connected.sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).isEmpty());

        QVERIFY(sendPosition(connected.sim.get(), 3));
        QTRY_VERIFY(!std::isnan(connected.vehicle->altitudeRelative()->rawValue().toDouble()));
        // A change of 0.005 m is too small to act on: the pause still goes out as Brake, but
        // Guided does not follow.
        plugin->guidedModeChangeAltitude(connected.vehicle, 0.005, true);
        QCOMPARE(setModesOf(connected.sim.get()), QList<uint32_t>{ ArduCopterFirmwarePlugin::BRAKE });

        QTest::qWait(1000);   // the repeated SET_MODEs of the pause end
        connected.sim->clearReceived();
        plugin->guidedModeChangeAltitude(connected.vehicle, 5, true);
        // Guided is the one mode sent here, with no Brake before it, although the call asks for a
        // pause again.
        QCOMPARE(setModesOf(connected.sim.get()), QList<uint32_t>{ ArduCopterFirmwarePlugin::GUIDED });
        QTRY_COMPARE(connected.sim->receivedMessages(MAVLINK_MSG_ID_SET_POSITION_TARGET_LOCAL_NED).count(), 1);
        mavlink_set_position_target_local_ned_t target;
        mavlink_msg_set_position_target_local_ned_decode(&connected.sim->receivedMessages(MAVLINK_MSG_ID_SET_POSITION_TARGET_LOCAL_NED).first(), &target);
        // NED counts downwards, so a climb of 5 m is z = -5. In the mask a set bit means ignore:
        // 0xFFF8 leaves the three lowest bits clear, so x, y and z apply, while velocity,
        // acceleration and yaw do not. The offset frame makes them relative to the present
        // position.
        QCOMPARE(target.z, -5.0f);
        QCOMPARE(int(target.type_mask), 0xFFF8);
        QCOMPARE(int(target.coordinate_frame), int(MAV_FRAME_LOCAL_OFFSET_NED));
        QCOMPARE(int(target.target_system), 97);
    }

    // The plugin's go-to: Guided, then the target as a guided mission item
    // (current 2) at the vehicle's own relative altitude.
    void gotoLocation()
    {
        ConnectedVehicle connected;
        QVERIFY(connectCopter(connected, 83));
        auto* plugin = qobject_cast<APMFirmwarePlugin*>(connected.vehicle->firmwarePlugin());
        QVERIFY(sendPosition(connected.sim.get(), 12));
        QTRY_COMPARE(connected.vehicle->altitudeRelative()->rawValue().toDouble(), 12.0);
        connected.sim->clearReceived();

        // The altitude of 500 in the target is not used: item.z below is the 12 m at which the
        // vehicle already flies, so a go-to neither climbs nor descends.
        const QGeoCoordinate target(-35.3625, 149.1662, 500);
        plugin->guidedModeGotoLocation(connected.vehicle, target);
        QCOMPARE(setModesOf(connected.sim.get()), QList<uint32_t>{ ArduCopterFirmwarePlugin::GUIDED });
        QTRY_COMPARE(connected.sim->receivedMessages(MAVLINK_MSG_ID_MISSION_ITEM).count(), 1);
        mavlink_mission_item_t item;
        mavlink_msg_mission_item_decode(&connected.sim->receivedMessages(MAVLINK_MSG_ID_MISSION_ITEM).first(), &item);
        QCOMPARE(int(item.current), 2);
        QCOMPARE(int(item.command), int(MAV_CMD_NAV_WAYPOINT));
        QCOMPARE(int(item.frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
        // MISSION_ITEM carries latitude and longitude as floats, so the expected values are
        // narrowed in the same way before comparing.
        QCOMPARE(item.x, float(target.latitude()));
        QCOMPARE(item.y, float(target.longitude()));
        QCOMPARE(item.z, 12.0f);
        QCOMPARE(int(item.target_system), 83);
    }

    // Values that ArduPilot sends unasked before the station's list request
    // (parameters set at boot) must not start the download's bookkeeping.
    void unaskedValuesBeforeListRequest()
    {
        ConnectedVehicle connected;
        SimulatedParameterServer* server = nullptr;
        QVERIFY(connectCopter(connected, 98, [&server](SimulatedVehicle* sim) {
            server = new SimulatedParameterServer(sim);
            server->setFloatValuesOnWire(true);
            for (int i = 0; i < 300; ++i) {
                server->setFloat(QStringLiteral("P_%1").arg(i), float(i));
            }
            // Hold the list back: the unasked values come first.
            server->setIgnoreListRequests(true);
            // Wraps the responder already in place: previous is captured before setResponder()
            // replaces it and still gets each message, as otherwise its answers would be lost. The
            // lambda is mutable because sent is its own member, changed on the first call.
            sim->setResponder([sim, server, previous = sim->responder(), sent = false](const mavlink_message_t& message) mutable {
                if (!sent) {
                    sent = true;
                    // On the station's first message fourteen values go out, with first arguments
                    // 0, 7, 14 and so on up to 91, before that message is passed on.
                    for (int i = 0; i < 14; ++i) {
                        server->sendValue(i * 7, 65535);
                    }
                }
                if (previous) {
                    previous(message);
                }
            });
        }));
        ParameterManager* parameters = connected.vehicle->parameterManager();
        QTest::qWait(1500);
        server->setIgnoreListRequests(false);
        parameters->refreshAllParameters(0);
        QTRY_VERIFY(parameters->parametersReady());
        // Reads by index fetch single values that the station considers missing. If the unasked
        // values had started the bookkeeping, many of the 300 would be fetched this way; the limit
        // of 10 still leaves room for a few lost messages.
        QVERIFY2(server->indexReads().count() < 10, qPrintable(QString::number(server->indexReads().count())));
        QCOMPARE(parameters->componentParameterNames(1).count(), 300);
    }
};

VNT_TEST_APP_MAIN(APMFirmwarePluginTest)
#include "APMFirmwarePluginTest.moc"
