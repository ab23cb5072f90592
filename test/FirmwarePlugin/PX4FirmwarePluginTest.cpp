/*
 * Checks the PX4-type firmware plugin from two sides. Table-driven tests call the toolbox's plugin
 * directly and compare mode names, mission command lists, resource files and metadata with fixed
 * expectations. The remaining tests bring up a station with a simulated vehicle, trigger an
 * operation on the plugin or the vehicle, and inspect the MAVLink messages that reach the
 * simulator. The plugin and the settings are shared by the whole run, while station and simulator
 * are local to a test. The application and its main window must be up first, because operator
 * messages are read back from the captured console.
 */
#include "../Vehicle/VehicleTestFixture.h"

#include "AirframeComponent.h"
#include "FirmwarePluginManager.h"
#include "PlanViewSettings.h"
#include "PX4AirframeLoader.h"
#include "PX4AutoPilotPlugin.h"
#include "PX4FirmwarePlugin.h"
#include "PX4ParameterMetaData.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include "VntMavlink.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <memory>

// The PX4-type firmware plugin: its answers as tables, and its commands as the
// simulated vehicle (autopilot 12) receives them.
class PX4FirmwarePluginTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these two by name: the first runs once before the tests, the second once after
    // the last of them. If the first fails, no test is run.
    void initTestCase();
    void cleanupTestCase();

    void managerServesPX4Type();
    // Qt Test pairs a slot X_data with the test X by name and runs X once per row. Renaming one of
    // a pair cuts the test off from its table, and each QFETCH must repeat the column's name and
    // exact type.
    void flightModeName_data();
    void flightModeName();
    void setFlightMode_data();
    void setFlightMode();
    void modeNamesOfOperations();
    void highLatencyCustomMode();
    void settableModesAndCapabilities_data();
    void settableModesAndCapabilities();
    void missionCommands_data();
    void missionCommands();
    void missionCommandOverrides_data();
    void missionCommandOverrides();
    void offlineEditingParameters();
    void fixedAnswers();
    void parameterMetaData();
    void connectedVehicleGetsSetupPlugin();
    void pauseSendsReposition();
    void takeoff();
    void startMissionWithoutValidChecksMode();
    void takeoffResultReleasesConnection();
    void modeChangeSendsSetMode();
    void latestReleaseQuery();

private:
    // Asks the manager anew at every call. The quadrotor type can stand for the others because
    // managerServesPX4Type() checks that fixed wing and rover get the same object. The cast yields
    // null if the manager answers with another plugin class.
    static PX4FirmwarePlugin* _plugin()
    {
        return qobject_cast<PX4FirmwarePlugin*>(
            vntApp()->toolbox()->firmwarePluginManager()->pluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    }
    // A vehicle made by the station for a simulated PX4-type vehicle of the
    // given MAV_TYPE with its primary link up; null on failure.
    static Vehicle* _connectedVehicle(StationFixture& station, uint8_t systemId, uint8_t mavType,
                                      std::unique_ptr<SimulatedVehicle>& sim)
    {
        // The link name is built from the system id, for example "udp61", so tests with different
        // ids use different names. sim is an output the caller keeps: it has to stay alive as long
        // as the test sends or counts messages. Callers declare it after the station, so it is
        // destroyed before the station is.
        const SharedLinkInterfacePtr link = station.connectUdpLink(QStringLiteral("udp%1").arg(systemId));
        sim = link ? StationFixture::simulatedVehicle(link, systemId) : nullptr;
        if (!sim) {
            return nullptr;
        }
        // The type has to be set before the heartbeat goes out, since the heartbeat is what
        // announces it and what the station makes the vehicle from.
        sim->setVehicleType(mavType);
        if (!sim->sendHeartbeat()) {
            return nullptr;
        }
        Vehicle* vehicle = station.waitForVehicle(systemId);
        // The vehicle object can exist before its primary link is assigned, and the tests send
        // commands as soon as this returns. The link is held weakly, so expired() stays true until
        // a live link is set. A null vehicle skips the wait.
        const bool linked = vehicle && QTest::qWaitFor([vehicle]() { return !vehicle->vehicleLinkManager()->primaryLink().expired(); }, kVntWaitMs);
        return linked ? vehicle : nullptr;
    }
    // Decodes the COMMAND_LONG messages received so far and keeps those with the given command
    // number, in order of arrival. It rescans the whole list at each call, so it can be polled
    // inside QTRY_COMPARE. Counts start again from zero only after clearReceived().
    static QList<mavlink_command_long_t> _commands(const SimulatedVehicle& sim, int command)
    {
        QList<mavlink_command_long_t> commands;
        for (const mavlink_message_t& message : sim.receivedMessages()) {
            if (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
                mavlink_command_long_t decoded;
                mavlink_msg_command_long_decode(&message, &decoded);
                if (decoded.command == command) {
                    commands.append(decoded);
                }
            }
        }
        return commands;
    }
};

void PX4FirmwarePluginTest::initTestCase()
{
    // Capturing starts before the user interface does; takeoff() later waits for a line of this
    // captured output.
    VntTestApp::captureConsole();
    // Application messages are shown (and logged) by the main window.
    VntTestApp::startUserInterface();
    QVERIFY(VntTestApp::mainWindow());
}

void PX4FirmwarePluginTest::cleanupTestCase()
{
    VntTestApp::releaseConsole();
}

void PX4FirmwarePluginTest::managerServesPX4Type()
{
    FirmwarePluginManager* manager = vntApp()->toolbox()->firmwarePluginManager();
    PX4FirmwarePlugin* plugin = _plugin();
    QVERIFY(plugin);
    // One plugin for every vehicle type of the autopilot.
    QCOMPARE(manager->pluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING), plugin);
    QCOMPARE(manager->pluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_GROUND_ROVER), plugin);
    // Being served by a plugin is not enough: the autopilot must also be listed among the
    // supported classes.
    QVERIFY(manager->supportedFirmwareClasses().contains(MAV_AUTOPILOT_PX4));
}

void PX4FirmwarePluginTest::flightModeName_data()
{
    // Declared as int, so rows can hold plain numbers; the test narrows it to the uint8_t that
    // flightMode() takes.
    QTest::addColumn<int>("baseMode");
    QTest::addColumn<uint>("customMode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("warns");

    // The custom mode holds the main mode in bits 16 to 23 and the sub mode in bits 24 to 31.
    // Altitude, 0x00020000, is main 2 with sub 0; Mission, 0x04040000, is main 4 with sub 4;
    // Return, 0x05040000, is main 4 with sub 5.
    QTest::newRow("altitude")          << 1    << 0x00020000u << "Altitude" << false;
    QTest::newRow("position")          << 1    << 0x00030000u << "Position" << false;
    QTest::newRow("mission")           << 1    << 0x04040000u << "Mission"  << false;
    QTest::newRow("return")            << 1    << 0x05040000u << "Return"   << false;
    QTest::newRow("land, not settable")<< 1    << 0x06040000u << "Land"     << false;
    QTest::newRow("ready")             << 1    << 0x01040000u << "Ready"    << false;
    QTest::newRow("takeoff")           << 1    << 0x02040000u << "Takeoff"  << false;
    // 0x81 is the armed flag 0x80 plus the custom-mode flag 0x01. Other base mode flags must not
    // disturb the decoding.
    QTest::newRow("armed still decodes") << 0x81 << 0x04040000u << "Mission" << false;
    QTest::newRow("low bits ignored")  << 1    << 0x0404ffffu << "Mission"  << false;
    // Without flag 0x01 the custom value is not looked at: the same 0x04040000 that means Mission
    // elsewhere gives a plain "Unknown", and no warning.
    QTest::newRow("no custom-mode bit") << 0x80 << 0x04040000u << "Unknown" << false;
    // Main 3 alone is Position, but main 3 with sub 4 matches nothing, so both parts have to fit.
    // The name then carries the raw values in decimal, base mode first: 0x04030000 is 67305472.
    QTest::newRow("unknown main/sub")  << 1    << 0x04030000u << "Unknown 1:67305472" << true;
}

void PX4FirmwarePluginTest::flightModeName()
{
    QFETCH(int, baseMode);
    QFETCH(uint, customMode);
    QFETCH(QString, name);
    QFETCH(bool, warns);

    if (warns) {
        // This does more than silence the warning: Qt Test fails the row if the announced message
        // never comes. It has to be registered before the call that triggers it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unknown flight mode"));
    }
    QCOMPARE(_plugin()->flightMode(static_cast<uint8_t>(baseMode), customMode), name);
}

void PX4FirmwarePluginTest::setFlightMode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("customMode");

    // Names are matched without regard to case, and a mode that is left out of the list offered to
    // the user, such as Land, can still be translated.
    QTest::newRow("exact")              << "Altitude"  << true  << 0x00020000u;
    QTest::newRow("any case")           << "mission"   << true  << 0x04040000u;
    QTest::newRow("upper case")         << "RETURN"    << true  << 0x05040000u;
    QTest::newRow("not settable, known")<< "Land"      << true  << 0x06040000u;
    // Names without an entry in the plugin's mode table are refused with a warning, and the
    // outputs are zeroed.
    QTest::newRow("track")              << "Track"     << false << 0u;
    QTest::newRow("manual")             << "Manual"    << false << 0u;
    QTest::newRow("follow me")          << "Follow Me" << false << 0u;
    QTest::newRow("empty")              << ""          << false << 0u;
}

void PX4FirmwarePluginTest::setFlightMode()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(uint, customMode);

    if (!ok) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unknown flight Mode"));
    }
    // The filler 0xAA is neither 0 nor 1 and appears in no expected value, so the checks below
    // prove that both outputs are written, on refusal too.
    uint8_t  base   = 0xAA;
    uint32_t custom = 0xAAAAAAAA;
    QCOMPARE(_plugin()->setFlightMode(name, &base, &custom), ok);
    // 1 is the custom-mode flag alone; the plugin does not add the armed flag here. See
    // modeChangeSendsSetMode() for how it gets into the request.
    QCOMPARE(int(base), ok ? 1 : 0);
    QCOMPARE(custom, customMode);

    // What is set reads back as the same mode.
    if (ok) {
        // Both sides are lowered because the plugin answers in its own spelling: "RETURN" is set,
        // "Return" is read back.
        QCOMPARE(_plugin()->flightMode(base, custom).toLower(), name.toLower());
    }
}

void PX4FirmwarePluginTest::modeNamesOfOperations()
{
    PX4FirmwarePlugin* plugin = _plugin();
    QCOMPARE(plugin->pauseFlightMode(), QStringLiteral("Track"));
    QCOMPARE(plugin->gotoFlightMode(), QStringLiteral("Track"));
    QCOMPARE(plugin->missionFlightMode(), QStringLiteral("Mission"));
    QCOMPARE(plugin->rtlFlightMode(), QStringLiteral("Return"));
    QCOMPARE(plugin->landFlightMode(), QStringLiteral("Land"));
    QCOMPARE(plugin->takeControlFlightMode(), QStringLiteral("Manual"));
    QCOMPARE(plugin->followFlightMode(), QStringLiteral("Follow Me"));
    // The empty name and the false answer belong together: there is no smart return mode to switch
    // to.
    QCOMPARE(plugin->smartRTLFlightMode(), QString());
    QVERIFY(!plugin->supportsSmartRTL());
}

void PX4FirmwarePluginTest::highLatencyCustomMode()
{
    // The 16-bit value of the high latency message is the upper half of the full custom mode.
    // 0x0404 shifted up by 16 bits is 0x04040000, which flightMode() decodes as Mission.
    QCOMPARE(_plugin()->highLatencyCustomModeTo32Bits(0x0404), 0x04040000u);
    // With the top bit set the result must still be the plain unsigned value, with the lower 16
    // bits zero.
    QCOMPARE(_plugin()->highLatencyCustomModeTo32Bits(0xffff), 0xffff0000u);
}

void PX4FirmwarePluginTest::settableModesAndCapabilities_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<int>("capabilities");
    QTest::addColumn<bool>("negativeThrust");

    // The capabilities column is a bit mask. 63 offers all six bits from 1 to 32, 31 lacks only
    // bit 32, and 7 keeps just 1, 2 and 4.
    QTest::newRow("quadrotor")     << int(MAV_TYPE_QUADROTOR)      << 63 << false;
    QTest::newRow("hexarotor")     << int(MAV_TYPE_HEXAROTOR)      << 63 << false;
    QTest::newRow("VTOL")          << int(MAV_TYPE_VTOL_QUADROTOR) << 31 << false;
    QTest::newRow("fixed wing")    << int(MAV_TYPE_FIXED_WING)     << 7  << false;
    // Negative thrust is offered to the ground rover alone; the surface boat shares its capability
    // mask but not this answer.
    QTest::newRow("ground rover")  << int(MAV_TYPE_GROUND_ROVER)   << 7  << true;
    QTest::newRow("surface boat")  << int(MAV_TYPE_SURFACE_BOAT)   << 7  << false;
}

void PX4FirmwarePluginTest::settableModesAndCapabilities()
{
    QFETCH(int, mavType);
    QFETCH(int, capabilities);
    QFETCH(bool, negativeThrust);

    // Station and simulator are created anew for each row, so the vehicle type of one row cannot
    // carry over to the next although the system id stays 61.
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = _connectedVehicle(station, 61, static_cast<uint8_t>(mavType), sim);
    QVERIFY(vehicle);
    QCOMPARE(vehicle->vehicleType(), mavType);

    PX4FirmwarePlugin* plugin = _plugin();
    // The list is the same for every vehicle type in the table. Modes such as Land, Ready and
    // Takeoff are decoded by flightMode() but are not offered here.
    QCOMPARE(plugin->flightModes(vehicle), QStringList({ "Altitude", "Position", "Mission", "Return" }));
    QCOMPARE(plugin->supportsNegativeThrust(vehicle), negativeThrust);

    // Tests each bit on its own, including those that must be refused: with a mask of 31, bits 1
    // to 16 have to be granted and bit 32 denied.
    for (int bit = 1; bit <= 32; bit <<= 1) {
        const bool offered = capabilities & bit;
        QVERIFY2(plugin->isCapable(vehicle, static_cast<FirmwarePlugin::FirmwareCapability>(bit)) == offered,
                 qPrintable(QStringLiteral("bit %1").arg(bit)));
    }
    // Several bits at once: true only when every one is offered.
    const auto setAndRoi = static_cast<FirmwarePlugin::FirmwareCapability>(FirmwarePlugin::SetFlightModeCapability | FirmwarePlugin::ROIModeCapability);
    // Separates "all bits" from "any bit": for the VTOL's 31 one of the two is missing, so the
    // combined question must be answered with false.
    QCOMPARE(plugin->isCapable(vehicle, setAndRoi), capabilities == 63);
}

void PX4FirmwarePluginTest::missionCommands_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<bool>("gate");
    QTest::addColumn<QList<int>>("tail");

    // The tail is what a vehicle class gets after the commands common to all. Generic is given the
    // same tail as VTOL, fixed wing and multi-rotor only its last two entries, rover and sub none.
    const QList<int> vtolAndFlight = { 3000, 84, 85, 21, 22 };
    const QList<int> flight        = { 21, 22 };
    QTest::newRow("generic")          << int(MAV_TYPE_GENERIC)        << false << vtolAndFlight;
    QTest::newRow("VTOL")             << int(MAV_TYPE_VTOL_QUADROTOR) << false << vtolAndFlight;
    QTest::newRow("fixed wing")       << int(MAV_TYPE_FIXED_WING)     << false << flight;
    QTest::newRow("multi-rotor")      << int(MAV_TYPE_QUADROTOR)      << false << flight;
    QTest::newRow("rover")            << int(MAV_TYPE_GROUND_ROVER)   << false << QList<int>();
    QTest::newRow("sub")              << int(MAV_TYPE_SUBMARINE)      << false << QList<int>();
    // With the gate setting on, 4501 comes last, after the class's own commands, and a class with
    // an empty tail gets it too.
    QTest::newRow("multi-rotor gate") << int(MAV_TYPE_QUADROTOR)      << true  << QList<int>({ 21, 22, 4501 });
    QTest::newRow("rover gate")       << int(MAV_TYPE_GROUND_ROVER)   << true  << QList<int>({ 4501 });
}

void PX4FirmwarePluginTest::missionCommands()
{
    QFETCH(int, vehicleClass);
    QFETCH(bool, gate);
    QFETCH(QList<int>, tail);

    // This setting belongs to the application, not to the test, so its value outlives the row.
    // Each row therefore sets it explicitly before asking the plugin for its list.
    Fact* gateSetting = vntApp()->toolbox()->settingsManager()->planViewSettings()->useConditionGate();
    gateSetting->setRawValue(gate);

    const QList<int> base = { 16, 17, 19, 20, 177, 203, 206, 183, 178, 189, 195, 196, 197, 204, 205,
                              530, 2000, 2001, 2500, 2501, 93, 115, 31 };
    QList<int> ids;
    // Converted to plain integers so that the list can be compared with the numbers of the table.
    for (MAV_CMD command : _plugin()->supportedMissionCommands(vehicleClass)) {
        ids.append(command);
    }
    // Switched off before the comparison, because a failing QCOMPARE leaves the function at once
    // and would let the gate leak into later tests.
    gateSetting->setRawValue(false);
    // Compares order as well as content: a command moved to another place in the plugin's list
    // fails here.
    QCOMPARE(ids, base + tail);
}

void PX4FirmwarePluginTest::missionCommandOverrides_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<int>("overrides");

    QTest::newRow("generic")     << int(MAV_TYPE_GENERIC)        << ":/json/PX4-MavCmdInfoCommon.json"     << "PX4 Pro, Any Vehicle" << 3;
    QTest::newRow("fixed wing")  << int(MAV_TYPE_FIXED_WING)     << ":/json/PX4-MavCmdInfoFixedWing.json"  << "PX4 Pro, Fixed Wing"  << 0;
    QTest::newRow("multi-rotor") << int(MAV_TYPE_QUADROTOR)      << ":/json/PX4-MavCmdInfoMultiRotor.json" << "PX4 Pro, Multi Rotor" << 0;
    QTest::newRow("rover")       << int(MAV_TYPE_GROUND_ROVER)   << ":/json/PX4-MavCmdInfoRover.json"      << "PX4 Pro, Rover"       << 0;
    QTest::newRow("sub")         << int(MAV_TYPE_SUBMARINE)      << ":/json/PX4-MavCmdInfoSub.json"        << "PX4 Pro, Sub"         << 0;
    QTest::newRow("VTOL")        << int(MAV_TYPE_VTOL_QUADROTOR) << ":/json/PX4-MavCmdInfoVTOL.json"       << "PX4 Pro, VTOL"        << 0;
    // A class without a resource file of its own. MAV_TYPE_AIRSHIP has the value 7, which is the
    // number the test expects in the warning.
    QTest::newRow("airship")     << int(MAV_TYPE_AIRSHIP)        << ""                                      << ""                     << 0;
}

void PX4FirmwarePluginTest::missionCommandOverrides()
{
    QFETCH(int, vehicleClass);
    QFETCH(QString, resource);
    QFETCH(QString, comment);
    QFETCH(int, overrides);

    if (resource.isEmpty()) {
        // Given as a plain string, the message has to match in full, class number included.
        QTest::ignoreMessage(QtWarningMsg, "PX4FirmwarePlugin::missionCommandOverrides called with bad VehicleClass_t: 7");
    }
    QCOMPARE(_plugin()->missionCommandOverrides(vehicleClass), resource);
    if (resource.isEmpty()) {
        return;
    }

    QFile file(resource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(file.readAll(), &error).object();
    // Checked first, since a document that fails to parse yields an empty object and the checks
    // after it would hide the real cause.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(json.value("comment").toString(), comment);
    QCOMPARE(json.value("version").toInt(), 1);
    QCOMPARE(json.value("fileType").toString(), QStringLiteral("MavCmdInfo"));
    // A missing or mistyped "mavCmdInfo" also reads as an empty array, so for the rows that expect
    // 0 overrides this checks only that none are listed.
    const QJsonArray list = json.value("mavCmdInfo").toArray();
    QCOMPARE(list.count(), overrides);
    if (overrides) {
        // Each removes one parameter, named as a string.
        QCOMPARE(list[0].toObject().value("id").toInt(), 16);
        // toString() returns an empty string for a JSON number, so an entry written as 3 instead
        // of "3" would fail.
        QCOMPARE(list[0].toObject().value("paramRemove").toString(), QStringLiteral("3"));
        QCOMPARE(list[1].toObject().value("id").toInt(), 21);
        QCOMPARE(list[1].toObject().value("paramRemove").toString(), QStringLiteral("1"));
        QCOMPARE(list[2].toObject().value("id").toInt(), 2500);
        QCOMPARE(list[2].toObject().value("paramRemove").toString(), QStringLiteral("2"));
    }
}

void PX4FirmwarePluginTest::offlineEditingParameters()
{
    // The answer does not depend on a vehicle, so null is passed.
    const QString path = _plugin()->offlineEditingParamFile(nullptr);
    QCOMPARE(path, QStringLiteral(":/FirmwarePlugin/PX4/PX4.OfflineEditing.params"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file must end with a complete line. That makes the last element of the split below an
    // empty one, which can then be dropped without losing a row.
    QVERIFY(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();   // after the last line end
    // Splitting at the line feed leaves the carriage return on each line, so a single line with a
    // bare line feed is found and printed.
    for (const QByteArray& line : lines) {
        QVERIFY2(line.endsWith('\r'), line.constData());
    }

    // value() gives an empty array for a missing index, so a file that is too short fails the
    // comparison instead of reading out of range.
    QCOMPARE(lines.value(0), QByteArray("# Onboard parameters for vehicle 1\r"));
    QCOMPARE(lines.value(1), QByteArray("#\r"));
    QCOMPARE(lines.value(2), QByteArray("# MAV ID  COMPONENT ID  PARAM NAME  VALUE (FLOAT)\r"));

    QMap<QString, QPair<QString, int>> rows;
    QStringList names;
    int integers = 0;
    int floats   = 0;
    // Parameter rows start after the three heading lines. Each has five tab-separated fields:
    // system id, component id, name, value and type. trimmed() takes off the carriage return,
    // which would otherwise stick to the type and make toInt() return 0.
    for (int i = 3; i < lines.count(); i++) {
        const QList<QByteArray> fields = lines[i].trimmed().split('\t');
        QCOMPARE(fields.count(), 5);
        QCOMPARE(fields[0], QByteArray("1"));
        QCOMPARE(fields[1], QByteArray("1"));
        const int type = fields[4].toInt();
        // These are MAVLink's parameter type numbers for a 32-bit integer (6) and a 32-bit float
        // (9).
        QVERIFY(type == 6 || type == 9);
        (type == 6 ? integers : floats)++;
        names.append(QString::fromLatin1(fields[2]));
        // A repeated name would replace the earlier row in the map but still be counted in names,
        // which is why the totals are taken from the list.
        rows.insert(names.last(), { QString::fromLatin1(fields[3]), type });
    }
    // The two type counts add up to the total, 140 + 161 = 301. Adding or removing a parameter in
    // the file means changing the total and one of the two.
    QCOMPARE(names.count(), 301);
    QCOMPARE(integers, 140);
    QCOMPARE(floats, 161);
    QStringList sorted = names;
    sorted.sort();
    // The file has to be in QStringList's default order, which is case-sensitive; a new parameter
    // must be inserted at its place, not appended.
    QCOMPARE(names, sorted);

    // Values are compared as the text in the file, so "10" and "10.0" would count as different.
    QCOMPARE(rows.value("ATT_VIBE_THRESH"), qMakePair(QStringLiteral("0.2"), 9));
    QCOMPARE(rows.value("BAT_N_CELLS"),     qMakePair(QStringLiteral("3"), 6));
    QCOMPARE(rows.value("COM_DISARM_LAND"), qMakePair(QStringLiteral("0"), 6));
    QCOMPARE(rows.value("COM_RC_IN_MODE"),  qMakePair(QStringLiteral("0"), 6));
    QCOMPARE(rows.value("MIS_TAKEOFF_ALT"), qMakePair(QStringLiteral("10"), 9));
    // This parameter must stay out of the file.
    QVERIFY(!rows.contains("SYS_HITL"));
}

void PX4FirmwarePluginTest::fixedAnswers()
{
    PX4FirmwarePlugin* plugin = _plugin();
    QCOMPARE(plugin->autoDisarmParameter(nullptr), QStringLiteral("COM_DISARM_LAND"));
    QCOMPARE(plugin->brandImageIndoor(nullptr), QStringLiteral("/qmlimages/PX4/BrandImage"));
    QCOMPARE(plugin->brandImageOutdoor(nullptr), QStringLiteral("/qmlimages/PX4/BrandImage"));
    // The plugin returns the path without the leading colon; QFile needs it to look in the
    // compiled-in resources.
    QVERIFY(QFile::exists(QStringLiteral(":/qmlimages/PX4/BrandImage")));
    // Without the parameter (the offline vehicle has none) the interface's minimum.
    const auto offline = std::make_unique<Vehicle>(vntApp()->toolbox()->firmwarePluginManager(), nullptr);
    // QCOMPARE compares doubles with a small relative tolerance, so the result need not be bit for
    // bit the same as 0.1.
    QCOMPARE(plugin->minimumTakeoffAltitude(offline.get()), 0.1);
}

void PX4FirmwarePluginTest::parameterMetaData()
{
    PX4FirmwarePlugin* plugin = _plugin();
    QCOMPARE(plugin->internalParameterMetaDataFile(nullptr), PX4ParameterMetaData::internalParameterMetaDataFile());

    // -5 is neither expected version, and both checks reject it, so an output the plugin leaves
    // untouched is noticed.
    int major = -5;
    int minor = -5;
    plugin->parameterMetaDataVersionInfo(plugin->internalParameterMetaDataFile(nullptr), major, minor);
    QCOMPARE(major, 1);
    QVERIFY(minor >= 0);

    // An empty file name gives an empty reader, still owned by the caller.
    std::unique_ptr<QObject> empty(plugin->loadParameterMetaData(QString()));
    QVERIFY(qobject_cast<PX4ParameterMetaData*>(empty.get()));

    // The reader is handed over to the caller, who deletes it; the metadata object taken from it
    // below is likewise held and deleted here, before the reader because it is declared later.
    std::unique_ptr<QObject> loaded(plugin->loadParameterMetaData(plugin->internalParameterMetaDataFile(nullptr)));
    QVERIFY(qobject_cast<PX4ParameterMetaData*>(loaded.get()));
    std::unique_ptr<FactMetaData> metaData(plugin->_getMetaDataForFact(loaded.get(), QStringLiteral("MIS_TAKEOFF_ALT"),
                                                                      FactMetaData::valueTypeFloat, MAV_TYPE_QUADROTOR));
    QVERIFY(metaData);
    QCOMPARE(metaData->name(), QStringLiteral("MIS_TAKEOFF_ALT"));

    // Any QObject can be passed as the reader, so the plugin has to check its type: a wrong one
    // gives null and a warning rather than a bad cast.
    QObject notMetaData;
    QTest::ignoreMessage(QtWarningMsg, "Internal error: pointer passed to PX4FirmwarePlugin::getMetaDataForFact not PX4ParameterMetaData");
    QVERIFY(!plugin->_getMetaDataForFact(&notMetaData, QStringLiteral("MIS_TAKEOFF_ALT"), FactMetaData::valueTypeFloat, MAV_TYPE_QUADROTOR));
}

void PX4FirmwarePluginTest::connectedVehicleGetsSetupPlugin()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = _connectedVehicle(station, 62, MAV_TYPE_QUADROTOR, sim);
    QVERIFY(vehicle);

    // The vehicle made its setup plugin and its instance data with this plugin.
    PX4FirmwarePlugin* plugin = _plugin();
    QCOMPARE(vehicle->firmwarePlugin(), plugin);
    // Only direct children are counted, and exactly one is expected: a second would mean that the
    // instance data was set up twice for the same vehicle.
    QCOMPARE(vehicle->findChildren<PX4FirmwarePluginInstanceData*>(QString(), Qt::FindDirectChildrenOnly).count(), 1);
    auto* setup = qobject_cast<PX4AutoPilotPlugin*>(vehicle->autopilot());
    QVERIFY(setup);
    // As a child of the vehicle, the setup plugin is deleted together with it.
    QCOMPARE(setup->parent(), vehicle);
    QCOMPARE(setup->firmwarePlugin(), plugin);
    // The airframe catalogue is read when the first setup plugin is made (on
    // a worker thread: it is there when the read ends).
    QVERIFY(QTest::qWaitFor([]() { return !AirframeCatalog::reading(); }, kVntWaitMs));
    QVERIFY(!AirframeCatalog::instance().isEmpty());
    // Entry names may be in English or in Chinese, so either spelling of the same airframe is
    // accepted.
    QVERIFY(AirframeCatalog::instance().entries().contains(QStringLiteral("QuadRotorX"))
            || AirframeCatalog::instance().entries().contains(QString::fromUtf8("四旋翼X型")));

    // No parameters yet: no pages, and a warning.
    QTest::ignoreMessage(QtWarningMsg, "Call to vehicleCompenents prior to parametersReady");
    QVERIFY(setup->vehicleComponents().isEmpty());
    QVERIFY(!setup->setupComplete());
}

void PX4FirmwarePluginTest::pauseSendsReposition()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = _connectedVehicle(station, 63, MAV_TYPE_QUADROTOR, sim);
    QVERIFY(vehicle);
    // Drops whatever arrived while connecting, so that the count below covers only what the pause
    // sends.
    sim->clearReceived();

    _plugin()->pauseVehicle(vehicle);
    // The command travels over a UDP link, so it arrives some time after the call; the macro keeps
    // the event loop running while it polls.
    QTRY_COMPARE(_commands(*sim, MAV_CMD_DO_REPOSITION).count(), 1);
    const mavlink_command_long_t command = _commands(*sim, MAV_CMD_DO_REPOSITION).first();
    QCOMPARE(int(command.target_system), 63);
    QCOMPARE(int(command.target_component), vehicle->defaultComponentId());
    // Only the flag in the second parameter asks for something: -1 leaves the speed at its
    // default, and the NaN values below name no heading or position, so the vehicle holds where it
    // is.
    QCOMPARE(command.param1, -1.0f);
    QCOMPARE(command.param2, 1.0f);
    QCOMPARE(command.param3, 0.0f);
    // NaN is not equal to itself, hence isnan() instead of a comparison with an expected value.
    QVERIFY(std::isnan(command.param4) && std::isnan(command.param5) && std::isnan(command.param6) && std::isnan(command.param7));
}

void PX4FirmwarePluginTest::takeoff()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = _connectedVehicle(station, 64, MAV_TYPE_QUADROTOR, sim);
    QVERIFY(vehicle);
    sim->clearReceived();

    // Position unknown: the operator is told, nothing is sent.
    vehicle->altitudeAMSL()->setRawValue(qQNaN());
    _plugin()->guidedModeTakeoff(vehicle, 5);
    QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Unable to takeoff, vehicle position not known.")));
    // That nothing is sent cannot be waited for, so a wrongly sent command is given 200 ms to
    // arrive before the list is checked.
    QTest::qWait(200);
    QVERIFY(_commands(*sim, MAV_CMD_NAV_TAKEOFF_LOCAL).isEmpty());

    // Position known: the altitude goes out as given, not raised to a minimum.
    vehicle->altitudeAMSL()->setRawValue(120.0);
    _plugin()->guidedModeTakeoff(vehicle, 5);
    QTRY_COMPARE(_commands(*sim, MAV_CMD_NAV_TAKEOFF_LOCAL).count(), 1);
    const mavlink_command_long_t command = _commands(*sim, MAV_CMD_NAV_TAKEOFF_LOCAL).first();
    QCOMPARE(command.param1, -1.0f);
    QCOMPARE(command.param2, 0.0f);
    QCOMPARE(command.param3, 0.0f);
    QVERIFY(std::isnan(command.param4) && std::isnan(command.param5) && std::isnan(command.param6));
    // The altitude of 120 serves only to make the position known. It is not added to the request:
    // 5 is sent, not 125.
    QCOMPARE(command.param7, 5.0f);
}

void PX4FirmwarePluginTest::startMissionWithoutValidChecksMode()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = _connectedVehicle(station, 65, MAV_TYPE_QUADROTOR, sim);
    QVERIFY(vehicle);

    // A vehicle that cannot switch modes gets nothing, and is not changed.
    if (vehicle->metaObject()->indexOfProperty("flightMode") < 0) {
        // Starting the mission makes three mode requests, each with its own warning, and one
        // ignoreMessage() accounts for one message.
        for (int request = 0; request < 3; request++) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot switch flight modes"));
        }
        _plugin()->startMissionWithoutValid(vehicle);
        // setProperty() with an undeclared name would quietly create a dynamic property on the
        // vehicle; an empty list shows that this did not happen.
        QVERIFY(vehicle->dynamicPropertyNames().isEmpty());
        return;
    }

    // Counts the SET_MODE messages received since the last clearReceived(); each comparison adds 0
    // or 1.
    const auto setModes = [&sim]() {
        int count = 0;
        for (const mavlink_message_t& message : sim->receivedMessages()) {
            count += message.msgid == MAVLINK_MSG_ID_SET_MODE;
        }
        return count;
    };
    // In "Mission" already: nothing sent.
    QByteArray heartbeat = heartbeatPayload(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
    const uint32_t mission = 0x04040000;
    // The custom mode is the first field of the heartbeat payload on the wire, so it is written at
    // offset 0. MAVLink is little-endian, and copying the integer as it lies in memory relies on
    // the host being so too.
    memcpy(heartbeat.data(), &mission, sizeof(mission));
    sim->send(sim->frame(MAVLINK_MSG_ID_HEARTBEAT, heartbeat));
    // The vehicle must have taken in the new mode before the mission is started, otherwise the
    // plugin would still decide by the old one.
    QTRY_COMPARE(vehicle->property("flightMode").toString(), QStringLiteral("Mission"));
    sim->clearReceived();
    _plugin()->startMissionWithoutValid(vehicle);
    // Time for an unwanted request to arrive, as nothing can be waited for when none is expected.
    QTest::qWait(300);
    QCOMPARE(setModes(), 0);

    // Elsewhere: three requests of three SET_MODE each.
    const uint32_t altitude = 0x00020000;
    memcpy(heartbeat.data(), &altitude, sizeof(altitude));
    sim->send(sim->frame(MAVLINK_MSG_ID_HEARTBEAT, heartbeat));
    QTRY_COMPARE(vehicle->property("flightMode").toString(), QStringLiteral("Altitude"));
    sim->clearReceived();
    _plugin()->startMissionWithoutValid(vehicle);
    QTRY_COMPARE(setModes(), 9);
}

void PX4FirmwarePluginTest::takeoffResultReleasesConnection()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = _connectedVehicle(station, 66, MAV_TYPE_QUADROTOR, sim);
    QVERIFY(vehicle);

    PX4FirmwarePlugin* plugin = _plugin();
    // A known altitude is needed for the takeoff to be sent at all; see takeoff().
    vehicle->altitudeAMSL()->setRawValue(120.0);
    // The strings must spell signal and slot exactly as declared, or disconnect() finds nothing
    // and reports false. The connection is put back within the same call, before the event loop
    // can deliver a result, so polling does not disturb what it observes.
    const auto stillListening = [vehicle, plugin]() {
        // Disconnecting tells whether a connection was left; put it back if so.
        const bool connected = QObject::disconnect(vehicle, SIGNAL(mavCommandResult(int,int,int,int,int)),
                                                   plugin, SLOT(_mavCommandResult(int,int,int,int,int)));
        if (connected) {
            QObject::connect(vehicle, SIGNAL(mavCommandResult(int,int,int,int,int)),
                             plugin, SLOT(_mavCommandResult(int,int,int,int,int)));
        }
        return connected;
    };

    _plugin()->guidedModeTakeoff(vehicle, 5);
    QVERIFY(stillListening());
    // The acknowledgement may only follow once the command has really gone out, so that it answers
    // a pending request.
    QTRY_COMPARE(_commands(*sim, MAV_CMD_NAV_TAKEOFF_LOCAL).count(), 1);

    // The vehicle refuses the takeoff it was sent: its outcome is known, the
    // plugin stops listening.
    mavlink_command_ack_t ack {};
    ack.command = MAV_CMD_NAV_TAKEOFF_LOCAL;
    // A refusal is chosen to show that listening ends with any final answer to the takeoff, not
    // just with success.
    ack.result  = MAV_RESULT_DENIED;
    sim->send(sim->frame(MAVLINK_MSG_ID_COMMAND_ACK, payloadOf(ack)));
    QTRY_VERIFY(!stillListening());
}

void PX4FirmwarePluginTest::modeChangeSendsSetMode()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = _connectedVehicle(station, 67, MAV_TYPE_QUADROTOR, sim);
    QVERIFY(vehicle);

    // Armed, in "Altitude": the request keeps the armed bit.
    QByteArray heartbeat = heartbeatPayload(MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
    const uint32_t altitude = 0x00020000;
    memcpy(heartbeat.data(), &altitude, sizeof(altitude));
    sim->send(sim->frame(MAVLINK_MSG_ID_HEARTBEAT, heartbeat));
    QTRY_COMPARE(vehicle->property("flightMode").toString(), QStringLiteral("Altitude"));
    sim->clearReceived();

    // Goes through the vehicle's declared property, so its setter runs and asks the plugin to
    // translate the name.
    vehicle->setProperty("flightMode", QStringLiteral("Position"));
    QList<mavlink_set_mode_t> requests;
    // QTRY_VERIFY evaluates its expression repeatedly, hence the lambda called on the spot. The
    // list is cleared at each pass, or messages seen earlier would be counted again and the count
    // would overshoot 3.
    QTRY_VERIFY([&]() {
        requests.clear();
        for (const mavlink_message_t& message : sim->receivedMessages()) {
            if (message.msgid == MAVLINK_MSG_ID_SET_MODE) {
                mavlink_set_mode_t decoded;
                mavlink_msg_set_mode_decode(&message, &decoded);
                requests.append(decoded);
            }
        }
        return requests.count() == 3;
    }());
    for (const mavlink_set_mode_t& request : requests) {
        QCOMPARE(int(request.target_system), 67);
        // The armed flag 0x80 comes from the vehicle's current state and 0x01 from the plugin's
        // translation, giving 0x81. Without the first, a mode change in flight would ask the
        // vehicle to disarm.
        QCOMPARE(int(request.base_mode), MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
        QCOMPARE(request.custom_mode, 0x00030000u);
    }
}

void PX4FirmwarePluginTest::latestReleaseQuery()
{
    // The release list of the firmware's code-hosting service, searched for
    // the first stable release.
    class Opened : public PX4FirmwarePlugin
    {
    public:
        using PX4FirmwarePlugin::_getLatestVersionFileUrl;
        using PX4FirmwarePlugin::versionRegex;
    } plugin;

    // Only the end of the address is compared, which leaves the host open.
    QVERIFY(plugin._getLatestVersionFileUrl(nullptr).endsWith(QStringLiteral("/repos/PX4/Firmware/releases")));
    QCOMPARE(plugin.versionRegex(), QStringLiteral("v([0-9,\\.]*) Stable"));
    // The sample puts a newer beta first. After "v1.14.0" the pattern needs " Stable" but finds "
    // Beta", so the search moves on to "v1.13.3 Stable" and captures the digits and dots without
    // the leading v.
    const QRegularExpressionMatch match = QRegularExpression(plugin.versionRegex())
        .match(QStringLiteral("\"name\": \"v1.14.0 Beta\", \"name\": \"v1.13.3 Stable\""));
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(1), QStringLiteral("1.13.3"));
}

// The test class is declared with Q_OBJECT in a source file, so the moc output has to be included
// after it, at the end.
VNT_TEST_APP_MAIN(PX4FirmwarePluginTest)
#include "PX4FirmwarePluginTest.moc"
