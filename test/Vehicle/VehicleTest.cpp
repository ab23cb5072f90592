/*
 * Runs a station vehicle through its public interface and checks the state it keeps and the frames
 * it sends. Connected tests build a station link and a simulated vehicle, push MAVLink frames in,
 * wait until they are taken, then read facts, counters and signal spies. Tests of outgoing traffic
 * go the other way and decode what the simulated vehicle received. Offline-editing vehicles are
 * built directly and driven by the application settings, which outlive a single test and so are
 * saved and put back. Static helpers and the battery group are also called without a link, mostly
 * with rows of data.
 */
#include "VehicleTestFixture.h"

#include "ADSBVehicleReport.h"
#include "AppSettings.h"
#include "AutoRouteManager.h"
#include "BatteryChemistryTables.h"
#include "Fact.h"
#include "GeoFenceManager.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "TerrainFactGroup.h"
#include "TerrainProtocolHandler.h"
#include "VehicleEngineManager.h"
#include "VehicleObjectAvoidance.h"
#include "UASMessageHandler.h"
#include "VehicleBatteryFactGroup.h"
#include "VntTestApp.h"

#include "mavlink_msg_adsb_vehicle.h"
#include "mavlink_msg_battery_status.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_gps2_raw.h"
#include "mavlink_msg_gps_raw_int.h"
#include "mavlink_msg_param_request_read.h"
#include "mavlink_msg_statustext.h"
#include "mavlink_msg_sys_status.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t systemTimeId = 2;     // SYSTEM_TIME: a message no vehicle handler reads

// Fact values are compared as doubles; NaN stands for "unknown".
bool sameValue(const QVariant& value, double expected)
{
    const double actual = value.toDouble();
    // NaN compares unequal even to itself, so an expected NaN needs its own branch. The opposite
    // case needs none: with a number expected and NaN found, the difference is NaN, the comparison
    // below is false and the check fails as it should.
    if (std::isnan(expected)) {
        return std::isnan(actual);
    }
    // The tolerance absorbs the rounding from scaling integers to doubles. For coordinates sent in
    // units of 1e-7 degrees it still lets through a difference of a few units in the last digit.
    return std::fabs(actual - expected) < 1e-6;
}

} // namespace

// One vehicle of the real station, fed by a simulated vehicle over loopback
// UDP: what it keeps from the messages it receives and what it sends.
class VehicleTest : public QObject
{
    Q_OBJECT

private:
    // A connected station link, a simulated vehicle of system 7 heard on it
    // and the station's vehicle for it.
    using Connected = ConnectedVehicle;

    // The helpers return bool instead of using QVERIFY themselves, because QVERIFY only returns
    // from the function it stands in. A failure inside a helper would not stop the test slot, so
    // callers wrap each call in QVERIFY.
    static bool _connect(Connected& c, uint8_t systemId = 7)
    {
        return c.connect(systemId);
    }

    // Sends a frame and waits until the vehicle has taken it.
    static bool _deliver(Connected& c, uint32_t msgid, const QByteArray& payload)
    {
        return c.deliver(msgid, payload);
    }

    // The first message of msgid the simulated vehicle received, waiting for it.
    static bool _receivedBySim(SimulatedVehicle* sim, uint32_t msgid, mavlink_message_t& message)
    {
        // qWaitFor keeps processing events while it polls, which lets frames arrive in the
        // meantime. Each round looks at the whole list again and takes the oldest match, so a test
        // that wants its own message needs a simulated vehicle that has not already received one
        // with the same id. On timeout the output message is left as it was.
        return QTest::qWaitFor([&]() {
            const QList<mavlink_message_t> messages = sim->receivedMessages();
            for (const mavlink_message_t& candidate : messages) {
                if (candidate.msgid == msgid) {
                    message = candidate;
                    return true;
                }
            }
            return false;
        }, 5000);
    }

private slots:
    // QtTest calls this once before the test functions, so the types are registered before a spy
    // or a queued connection needs them. Without the registration, signal arguments of these types
    // could not be stored in a QVariant and read back with value<mavlink_message_t>().
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        qRegisterMetaType<uint64_t>("uint64_t");
    }

    void ownFactsByName()
    {
        Connected c;
        QVERIFY(_connect(c));
        const QStringList names {
            "altitudeRelative", "groundSpeed", "roll", "pitch", "heading", "rollRate", "pitchRate",
            "climbRate", "altitudeAMSL", "flightDistance", "distanceToHome", "flightTime", "hobbs",
        };
        for (const QString& name : names) {
            // The name is passed as the failure message, since a failed check in a loop would
            // otherwise not tell which fact was missing.
            QVERIFY2(c.vehicle->getFact(name), qPrintable(name));
        }
        QCOMPARE(c.vehicle->getFact("altitudeRelative")->rawValue().toDouble(), 0.0);
        // Hobbs is a text fact with four digits for the hours, unlike flightTime with two, so it
        // is compared as a string.
        QCOMPARE(c.vehicle->getFact("hobbs")->rawValue().toString(), QStringLiteral("0000:00:00"));
        QCOMPARE(c.vehicle->getFact("groundSpeed")->rawUnits(), QStringLiteral("m/s"));
        // QCOMPARE needs both sides to have the same type, hence the cast to the base class. The
        // check is on identity: looking a group up by name must give the very object the typed
        // accessor returns.
        QCOMPARE(c.vehicle->getFactGroup("gps"), static_cast<FactGroup*>(c.vehicle->gpsFactGroup()));
        QCOMPARE(c.vehicle->getFactGroup("gps2"), static_cast<FactGroup*>(c.vehicle->gps2FactGroup()));
        QCOMPARE(c.vehicle->batteries()->count(), 0);
        QCOMPARE(c.vehicle->flightTime(), QStringLiteral("00:00:00"));
        QVERIFY(!c.vehicle->coordinate().isValid());
    }

    void ownedObjectsOfConnectedVehicle()
    {
        Connected c;
        QVERIFY(_connect(c));
        Vehicle* vehicle = c.vehicle;
        // parent() returns a QObject pointer, and QCOMPARE does not mix pointer types, so the
        // vehicle is held once more under its base type. A QObject deletes its children, so the
        // parent checks below also establish that these helpers end with their vehicle.
        QObject* owner = vehicle;
        QVERIFY(!vehicle->isOfflineEditingVehicle());
        QCOMPARE(vehicle->missionManager()->vehicle(), vehicle);
        QCOMPARE(vehicle->missionManager()->currentIndex(), -1);
        QCOMPARE(vehicle->geoFenceManager()->parent(), owner);
        QCOMPARE(vehicle->rallyPointManager()->parent(), owner);
        QCOMPARE(vehicle->autoRouteManager()->parent(), owner);
        QCOMPARE(int(vehicle->autoRouteManager()->planType()), 3);
        QCOMPARE(vehicle->terrainProtocolHandler()->parent(), owner);
        QCOMPARE(vehicle->terrainProtocolHandler()->terrainFactGroup(), vehicle->terrainFactGroup());
        QCOMPARE(vehicle->vehicleEngineManager()->parent(), owner);
        QCOMPARE(vehicle->objectAvoidance()->parent(), owner);
        QVERIFY(vehicle->trajectoryPoints());
        QCOMPARE(vehicle->cameraTriggerPoints()->count(), 0);
        QVERIFY(vehicle->creationTime().isValid());
        // What the simulated vehicle answered to the capabilities request.
        QCOMPARE(vehicle->capabilityBits(), uint64_t(0x2000));
        QVERIFY(vehicle->capabilitiesKnown());

        // Own facts in their registration order, then the groups by name.
        const QStringList names {
            "roll", "pitch", "heading", "rollRate", "pitchRate", "yawRate", "groundSpeed", "airSpeed",
            "climbRate", "altitudeRelative", "altitudeAMSL", "flightDistance", "flightTime", "distanceToHome",
            "missionItemIndex", "headingToNextWP", "headingToHome", "distanceToGCS", "throttlePct", "hobbs",
        };
        // Comparing string lists checks order as well as content, so adding, removing or moving a
        // fact in the vehicle means changing this list too.
        QCOMPARE(vehicle->factNames(), names);
        QCOMPARE(vehicle->getFactGroup("terrain"), static_cast<FactGroup*>(vehicle->terrainFactGroup()));
        // A dotted name goes through the group first: "terrain" picks the group and
        // "blocksPending" the fact inside it. The battery and GPS tests read their values the same
        // way.
        QVERIFY(vehicle->getFact("terrain.blocksPending"));
        QVERIFY(vehicle->getFact("terrain.blocksLoaded"));
    }

    void offlineVehicleHasNothingConnected()
    {
        Vehicle offline(vntApp()->toolbox()->firmwarePluginManager(), nullptr);
        QVERIFY(offline.isOfflineEditingVehicle());
        QCOMPARE(offline.id(), 0);
        QCOMPARE(offline.defaultComponentId(), 0);
        // From here on, several accessors of an offline vehicle return null, so code that handles
        // both kinds of vehicle has to check before using the parameter manager, link manager,
        // camera manager or autopilot.
        QVERIFY(!offline.parameterManager());
        // Plan managers exist so plans edited offline always find one; they never send.
        QVERIFY(offline.missionManager());
        QVERIFY(offline.geoFenceManager());
        QVERIFY(offline.rallyPointManager());
        // Both calls would start a transfer on a connected vehicle. Here they must return without
        // leaving the manager in progress, since nothing could ever answer and end the transfer.
        offline.missionManager()->loadFromVehicle();
        offline.missionManager()->removeAll();
        QVERIFY(!offline.missionManager()->inProgress());
        QVERIFY(!offline.autoRouteManager());
        QVERIFY(!offline.terrainProtocolHandler());
        QVERIFY(!offline.vehicleLinkManager());
        QVERIFY(!offline.cameraManager());
        QVERIFY(!offline.autopilot());
        QVERIFY(offline.trajectoryPoints());
        QVERIFY(offline.factNames().isEmpty());
        QVERIFY(!offline.factExists("roll"));
        QVERIFY(offline.capabilitiesKnown());
        // 200 is MAVLink's notation for protocol version 2.0.
        QCOMPARE(offline.maxProtoVersion(), 200u);
    }

    void offlineVehicleCapabilities_data()
    {
        QTest::addColumn<int>("firmwareClass");
        QTest::addColumn<qulonglong>("capabilityBits");

        // 0xC000 is 0x4000 (fence) plus 0x8000 (rally). The ArduPilot row adds 0x200 for terrain,
        // which gives 0xC200.
        QTest::newRow("ArduPilot: terrain")   << 3  << qulonglong(0xC200);
        QTest::newRow("PX4: fence and rally") << 12 << qulonglong(0xC000);
        QTest::newRow("generic")              << 0  << qulonglong(0xC000);
    }

    void offlineVehicleCapabilities()
    {
        QFETCH(int, firmwareClass);
        QFETCH(qulonglong, capabilityBits);

        Fact* firmwareSetting = vntApp()->toolbox()->settingsManager()->appSettings()->offlineEditingFirmwareClass();
        const QVariant saved = firmwareSetting->rawValue();
        // The setting must be written before the vehicle is built, because the test checks the
        // type and capabilities taken at construction, with no change signal involved.
        firmwareSetting->setRawValue(firmwareClass);
        {
            // The inner block destroys the vehicle before the setting is restored. Otherwise it
            // would still be following the setting and react to the restored value.
            Vehicle offline(vntApp()->toolbox()->firmwarePluginManager(), nullptr);
            QCOMPARE(offline.firmwareType(), firmwareClass);
            QCOMPARE(qulonglong(offline.capabilityBits()), capabilityBits);
        }
        firmwareSetting->setRawValue(saved);
    }

    void offlineVehicleFollowsSettings()
    {
        AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
        const QVariant savedFirmware = settings->offlineEditingFirmwareClass()->rawValue();
        const QVariant savedVehicle  = settings->offlineEditingVehicleClass()->rawValue();
        const QVariant savedCruise   = settings->offlineEditingCruiseSpeed()->rawValue();
        // A known start, whatever the settings held before: firmware 3 and vehicle 2 differ from
        // the 12 and 1 written later, so each later write is a real change and the spies can
        // expect exactly one signal.
        settings->offlineEditingFirmwareClass()->setRawValue(3);
        settings->offlineEditingVehicleClass()->setRawValue(2);

        Vehicle offline(vntApp()->toolbox()->firmwarePluginManager(), nullptr);
        QCOMPARE(offline.vehicleType(), 2);
        // The spies are created after construction, so whatever the constructor does with the
        // settings is not counted.
        QSignalSpy firmwareChanged(&offline, &Vehicle::firmwareTypeChanged);
        QSignalSpy capabilitiesChanged(&offline, &Vehicle::capabilityBitsChanged);
        QSignalSpy vehicleChanged(&offline, &Vehicle::vehicleTypeChanged);
        QSignalSpy cruiseChanged(&offline, &Vehicle::defaultCruiseSpeedChanged);

        settings->offlineEditingFirmwareClass()->setRawValue(12);
        QCOMPARE(offline.firmwareType(), 12);
        // The capabilities are worked out again from the new firmware class: going from 3 to 12
        // drops the terrain bit, 0xC200 to 0xC000. Listeners get one signal for the type and one
        // for the bits.
        QCOMPARE(offline.capabilityBits(), uint64_t(0xC000));
        QCOMPARE(firmwareChanged.count(), 1);
        QCOMPARE(capabilitiesChanged.count(), 1);
        QCOMPARE(offline.firmwareTypeString(), QStringLiteral("MORVIK"));
        QVERIFY(offline.px4Firmware());

        settings->offlineEditingVehicleClass()->setRawValue(1);
        QCOMPARE(offline.vehicleType(), 1);
        QCOMPARE(vehicleChanged.count(), 1);
        QCOMPARE(offline.vehicleTypeString(), QStringLiteral("Fixed Wing"));

        settings->offlineEditingCruiseSpeed()->setRawValue(17.5);
        QCOMPARE(offline.defaultCruiseSpeed(), 17.5);
        QCOMPARE(cruiseChanged.count(), 1);

        // Once a plan fixes the types, the class settings no longer move them;
        // the speeds still follow.
        offline.stopFollowingOfflineEditingClassSettings();
        settings->offlineEditingFirmwareClass()->setRawValue(3);
        settings->offlineEditingVehicleClass()->setRawValue(2);
        // The settings now hold 3 and 2 while the vehicle keeps 12 and 1. This gap is what the
        // resume step further down has to close.
        QCOMPARE(offline.firmwareType(), 12);
        QCOMPARE(offline.vehicleType(), 1);
        settings->offlineEditingCruiseSpeed()->setRawValue(12.0);
        QCOMPARE(offline.defaultCruiseSpeed(), 12.0);

        // Resuming must take over the current settings at once instead of waiting for the next
        // change. No setting is written between this call and the checks, so firmware 3, vehicle 2
        // and the terrain bit can only come from the call itself.
        offline.followOfflineEditingClassSettings();
        QCOMPARE(offline.firmwareType(), 3);
        QCOMPARE(offline.vehicleType(), 2);
        QCOMPARE(offline.capabilityBits(), uint64_t(0xC200));

        settings->offlineEditingFirmwareClass()->setRawValue(savedFirmware);
        settings->offlineEditingVehicleClass()->setRawValue(savedVehicle);
        settings->offlineEditingCruiseSpeed()->setRawValue(savedCruise);
    }

    void firmwareTypeNames_data()
    {
        QTest::addColumn<int>("firmwareType");
        QTest::addColumn<QString>("name");
        QTest::newRow("PX4 / vendor") << 12 << "MORVIK";
        QTest::newRow("ArduPilot")    << 3  << "ArduPilot";
        QTest::newRow("generic")      << 0  << "MAVLink Generic";
        // An unknown type falls back to the generic name instead of an empty string, so the result
        // can be shown as it is.
        QTest::newRow("unknown")      << -1 << "MAVLink Generic";
    }

    void firmwareTypeNames()
    {
        QFETCH(int, firmwareType);
        QFETCH(QString, name);
        QCOMPARE(Vehicle::firmwareTypeName(firmwareType), name);
    }

    void vehicleTypeNames_data()
    {
        // One row holds the MAVLink vehicle types that share a name, so a new type is added to a
        // list rather than as a row of its own.
        QTest::addColumn<QList<int>>("vehicleTypes");
        QTest::addColumn<QString>("name");
        QTest::newRow("fixed wing")  << QList<int>{ 1 } << "Fixed Wing";
        QTest::newRow("multi-rotor") << QList<int>{ 2, 3, 4, 13, 14, 15 } << "Multi-Rotor";
        QTest::newRow("airship")     << QList<int>{ 7 } << "Airship";
        QTest::newRow("rover, boat") << QList<int>{ 10, 11 } << "Rover";
        QTest::newRow("sub")         << QList<int>{ 12 } << "Sub";
        QTest::newRow("VTOL")        << QList<int>{ 19, 20, 21, 22, 23, 24, 25 } << "VTOL";
        // The fallback row: types without a class of their own, one value past the VTOL range (26)
        // and a negative number must give "Unknown".
        QTest::newRow("other")       << QList<int>{ 0, 5, 6, 8, 9, 16, 26, -1 } << "Unknown";
    }

    void vehicleTypeNames()
    {
        QFETCH(QList<int>, vehicleTypes);
        QFETCH(QString, name);
        for (int vehicleType : vehicleTypes) {
            QCOMPARE(Vehicle::vehicleTypeName(vehicleType), name);
        }
    }

    void pidTuningMessages()
    {
        // 31 is ATTITUDE_QUATERNION and 83 is ATTITUDE_TARGET, the measured and the commanded
        // attitude. The list stands in parentheses because the preprocessor would otherwise split
        // the macro's arguments at the comma inside the braces.
        QCOMPARE(Vehicle::pidTuningTelemetryMessages(), (QList<uint32_t>{ 31, 83 }));
    }

    void batteryChemistryTables()
    {
        // The leading :: is needed: inside the class, the plain name finds this test slot and
        // hides the free function.
        const QList<BatteryChemistryTable>& tables = ::batteryChemistryTables();
        QCOMPARE(tables.count(), 2);

        // Each table entry is called with a cell count and returns the values for the whole pack.
        // Four cells at 3.85 V give the standard voltage of 15.4 V.
        const BatteryChemistry lipo4 = tables[0](4);
        QCOMPARE(lipo4.name, QStringLiteral("LiPo"));
        QVERIFY(qFuzzyCompare(lipo4.standardVoltage, 15.4));
        // Offsets are relative to the standard voltage. The last one is 1.4 V for four cells, 0.35
        // V per cell, so a full cell is at 3.85 + 0.35 = 4.2 V.
        QVERIFY(qFuzzyCompare(lipo4.offsets[10], 1.4));
        // Entry 7 is where the curve crosses the standard voltage. qFuzzyCompare works on relative
        // difference and is of no use against zero, hence qFuzzyIsNull.
        QVERIFY(qFuzzyIsNull(lipo4.offsets[7]));
        // Scaling with the cell count again: -3.6 V over six cells is -0.6 V per cell, so the
        // lowest point is 3.85 - 0.6 = 3.25 V per cell.
        QVERIFY(qFuzzyCompare(tables[0](6).offsets[0], -3.6));

        const BatteryChemistry hv = tables[1](1);
        QCOMPARE(hv.name, QStringLiteral("LiPoHv4.35"));
        QVERIFY(qFuzzyCompare(hv.offsets[10] + hv.standardVoltage, 4.35));

        Vehicle offline(vntApp()->toolbox()->firmwarePluginManager(), nullptr);
        // One standard cell voltage per chemistry, in the order of the tables; the first is the
        // 3.85 V used above.
        QCOMPARE(offline.morvikGetBatParamVectStVolts(), (QVariantList{ 3.85, 3.87 }));
    }

    void armedFollowsAutopilotHeartbeat()
    {
        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy armedChanged(c.vehicle.data(), &Vehicle::armedChanged);
        QVERIFY(!c.vehicle->armed());

        // 128 is the armed flag in the heartbeat's base mode. The 64 stays set in the disarming
        // heartbeat below, so only the armed flag differs between the two.
        QVERIFY(_deliver(c, 0, heartbeatPayload(128 | 64)));
        QVERIFY(c.vehicle->armed());
        QCOMPARE(armedChanged.count(), 1);
        // Arming starts the flight timer. Only the last digit of the seconds is left open, so a
        // slow run may take up to nine seconds to get here.
        QVERIFY(c.vehicle->flightTime().startsWith(QStringLiteral("00:00:0")));

        // Another component of the same system says nothing about arming.
        auto camera = std::make_unique<SimulatedVehicle>(7, 100);
        QVERIFY(camera->bind());
        camera->setStation(StationFixture::boundPort(c.link));
        const uint received = c.vehicle->messagesReceived();
        QVERIFY(camera->send(camera->frame(0, heartbeatPayload(0))));
        QTRY_VERIFY(c.vehicle->messagesReceived() > received);
        QVERIFY(c.vehicle->armed());

        QVERIFY(_deliver(c, 0, heartbeatPayload(64)));
        QVERIFY(!c.vehicle->armed());
        // Two signals in total, one for arming and one for disarming. That also shows that the
        // camera's heartbeat raised none.
        QCOMPARE(armedChanged.count(), 2);
        QCOMPARE(c.vehicle->flightTime(), QStringLiteral("00:00:00"));
    }

    void onlyOwnSystemMessages()
    {
        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy reemitted(c.vehicle.data(), &Vehicle::mavlinkMessageReceived);

        // Another system on the same link (it sends no heartbeat, so it is no
        // vehicle), and one claiming system id 0, which is nobody's.
        QSignalSpy decoded(c.station.protocol, &MAVLinkProtocol::messageReceived);
        const uint received = c.vehicle->messagesReceived();
        const uint8_t otherIds[] = { 42, 0 };
        for (uint8_t otherId : otherIds) {
            auto other = std::make_unique<SimulatedVehicle>(otherId, 1);
            QVERIFY(other->bind());
            other->setStation(StationFixture::boundPort(c.link));
            const int decodedBefore = decoded.count();
            // SYSTEM_TIME has a payload of twelve bytes, an 8-byte and a 4-byte time. The same
            // frame is sent later by the vehicle's own system, so the system id is the only thing
            // that decides whether it is passed on.
            QVERIFY(other->send(other->frame(systemTimeId, QByteArray(12, '\x01'))));
            QTRY_COMPARE(decoded.count(), decodedBefore + 1);
            QCOMPARE(int(decoded.last().at(1).value<mavlink_message_t>().sysid), int(otherId));
        }
        QCOMPARE(c.vehicle->messagesReceived(), received);
        QCOMPARE(reemitted.count(), 0);

        QVERIFY(_deliver(c, systemTimeId, QByteArray(12, '\x01')));
        QCOMPARE(reemitted.count(), 1);
        QCOMPARE(int(reemitted.first().first().value<mavlink_message_t>().msgid), int(systemTimeId));
    }

    void sequenceGapsCountLostMessages()
    {
        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy lostChanged(c.vehicle.data(), &Vehicle::messagesLostChanged);

        // Tracking started with the first heartbeat; jump ahead 8 sequence numbers, across the wrap.
        c.sim->setNextSequence(250);
        QVERIFY(_deliver(c, 0, heartbeatPayload(0)));
        const uint lostBefore = c.vehicle->messagesLost();
        c.sim->setNextSequence(3);       // 251..255, 0, 1, 2 missing
        QVERIFY(_deliver(c, systemTimeId, QByteArray(12, '\x01')));
        QCOMPARE(c.vehicle->messagesLost() - lostBefore, 8u);
        QVERIFY(lostChanged.count() >= 1);

        const int signalsBefore = lostChanged.count();
        QVERIFY(_deliver(c, systemTimeId, QByteArray(12, '\x01')));
        QCOMPARE(c.vehicle->messagesLost() - lostBefore, 8u);
        // The next frame follows without a gap, so neither the total nor the number of signals may
        // move. The signal reports a change in the loss count, not the arrival of a message.
        QCOMPARE(lostChanged.count(), signalsBefore);
    }

    void protocolStatusOfOwnIdOnly()
    {
        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy statusChanged(c.vehicle.data(), &Vehicle::mavlinkStatusChanged);

        // The signal is emitted by hand to get exact figures. System 8 is not this vehicle's id,
        // so its numbers must leave both the counters and the signal count alone.
        emit c.station.protocol->mavlinkMessageStatus(8, 1, 2, 3, 4.0f);
        QCOMPARE(statusChanged.count(), 0);
        QCOMPARE(c.vehicle->mavlinkReceivedCount(), 0ull);

        // After the system id come sent, received, lost and loss percentage. The four values
        // differ so that a mix-up between them would show.
        emit c.station.protocol->mavlinkMessageStatus(7, 10, 20, 30, 40.0f);
        QCOMPARE(statusChanged.count(), 1);
        QCOMPARE(c.vehicle->mavlinkSentCount(), 10ull);
        QCOMPARE(c.vehicle->mavlinkReceivedCount(), 20ull);
        QCOMPARE(c.vehicle->mavlinkLossCount(), 30ull);
        QCOMPARE(c.vehicle->mavlinkLossPercent(), 40.0f);

        // The protocol reports every 32 messages of a channel.
        for (int i = 0; i < 40; i++) {
            QVERIFY(c.sim->send(c.sim->frame(systemTimeId, QByteArray(12, '\x01'))));
        }
        // Forty frames are enough for at least one report. The wait cannot end on the 20 set by
        // hand above, as it asks for 32 or more, and the upper limit makes sure a real, small
        // count has replaced it.
        QTRY_VERIFY(c.vehicle->mavlinkReceivedCount() >= 32 && c.vehicle->mavlinkReceivedCount() < 100);
    }

    void gpsMessagesFillTheirOwnGroup()
    {
        Connected c;
        QVERIFY(_connect(c));
        VehicleGPSFactGroup* gps  = c.vehicle->gpsFactGroup();
        VehicleGPSFactGroup* gps2 = c.vehicle->gps2FactGroup();
        QSignalSpy gps1Connected(gps, &VehicleGPSFactGroup::isGPS1ConnectedChanged);

        // Wire units: degrees times 1e7 for the position and hundredths for eph, epv and the
        // course. So 473977418 becomes 47.3977418, 121 becomes 1.21 and 9050 becomes 90.5 degrees.
        mavlink_gps_raw_int_t raw {};
        raw.lat = 473977418;
        raw.lon = 85455939;
        raw.alt = 488000;
        raw.eph = 121;
        raw.epv = 200;
        raw.cog = 9050;
        raw.fix_type = 3;
        raw.satellites_visible = 10;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GPS_RAW_INT, payloadOf(raw)));

        QVERIFY(sameValue(c.vehicle->getFact("gps.lat")->rawValue(), 47.3977418));
        QVERIFY(sameValue(gps->lon()->rawValue(), 8.5455939));
        QCOMPARE(gps->count()->rawValue().toUInt(), 10u);
        QVERIFY(sameValue(gps->hdop()->rawValue(), 1.21));
        QVERIFY(sameValue(gps->vdop()->rawValue(), 2.0));
        QVERIFY(sameValue(gps->courseOverGround()->rawValue(), 90.5));
        QCOMPARE(gps->lock()->rawValue().toUInt(), 3u);
        QCOMPARE(gps->lock()->enumStringValue(), QStringLiteral("3D Lock"));
        // The grid reference is derived from the position. Longitude 8.5 lies in zone 32 (6 to 12
        // degrees east) and latitude 47.4 in band T (40 to 48 degrees north).
        QVERIFY(gps->mgrs()->rawValue().toString().startsWith(QStringLiteral("32T")));
        QVERIFY(gps->isGps1Connected());
        QCOMPARE(gps1Connected.count(), 1);
        // The second receiver's group is untouched.
        QVERIFY(std::isnan(gps2->lat()->rawValue().toDouble()));

        mavlink_gps2_raw_t raw2 {};
        raw2.lat = -338688000;
        raw2.lon = 1512093000;
        // 65535 is MAVLink's "unknown" for these 16-bit fields and must turn into NaN. Scaled like
        // a real value it would show as a dilution of 655.35.
        raw2.eph = 65535;
        raw2.epv = 65535;
        raw2.cog = 65535;
        raw2.fix_type = 2;
        raw2.satellites_visible = 255;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GPS2_RAW, payloadOf(raw2)));
        QVERIFY(sameValue(gps2->lat()->rawValue(), -33.8688));
        QVERIFY(sameValue(gps2->lon()->rawValue(), 151.2093));
        QCOMPARE(gps2->count()->rawValue().toUInt(), 0u);     // 255: unknown
        QVERIFY(std::isnan(gps2->hdop()->rawValue().toDouble()));
        QVERIFY(std::isnan(gps2->vdop()->rawValue().toDouble()));
        QVERIFY(std::isnan(gps2->courseOverGround()->rawValue().toDouble()));
        QVERIFY(gps2->isGps2Connected());
        QVERIFY(sameValue(gps->lat()->rawValue(), 47.3977418));

        // A receiver reporting nothing: not connected, signalled every time.
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GPS_RAW_INT, payloadOf(mavlink_gps_raw_int_t {})));
        QVERIFY(!gps->isGps1Connected());
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GPS_RAW_INT, payloadOf(mavlink_gps_raw_int_t {})));
        // One signal from the first fix and one from each of the two empty reports. The second
        // empty report changes nothing and still signals, so a listener must read the state and
        // not toggle on the signal.
        QCOMPARE(gps1Connected.count(), 3);
    }

    void batteryGroupsFromMessages()
    {
        Connected c;
        QVERIFY(_connect(c));

        mavlink_sys_status_t sysStatus {};
        sysStatus.voltage_battery = 12600;
        sysStatus.current_battery = 150;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_SYS_STATUS, payloadOf(sysStatus)));
        QCOMPARE(c.vehicle->batteries()->count(), 1);
        // SYS_STATUS carries no battery id, so its values go to a group numbered 255. The voltage
        // is in millivolts (12600 is 12.6 V) and the current in hundredths of an ampere (150 is
        // 1.5 A).
        QVERIFY(sameValue(c.vehicle->getFact("battery255.voltage")->rawValue(), 12.6));
        QVERIFY(sameValue(c.vehicle->getFact("battery255.current")->rawValue(), 1.5));

        mavlink_battery_status_t battery {};
        // 65535 marks a cell as not used. Zero would be a valid reading, so the zero-initialised
        // array has to be overwritten before single cells are filled in.
        for (uint16_t& cell : battery.voltages) {
            cell = 65535;
        }
        battery.voltages[0] = 4000;
        battery.voltages[1] = 4000;
        battery.voltages[2] = 4000;
        battery.current_battery = -1;
        battery.id = 2;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_BATTERY_STATUS, payloadOf(battery)));
        battery.id = 0;
        // With the first cell unused the voltage counts as unknown, although cells 1 and 2 still
        // hold 4000. battery0.voltage is therefore expected to be NaN and not 8.0.
        battery.voltages[0] = 65535;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_BATTERY_STATUS, payloadOf(battery)));

        battery.id = 5;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_BATTERY_STATUS, payloadOf(battery)));

        // Sorted by battery id whatever the order of arrival; each group only
        // takes its own battery's messages.
        QmlObjectListModel* batteries = c.vehicle->batteries();
        QCOMPARE(batteries->count(), 4);
        QCOMPARE(batteries->value<VehicleBatteryFactGroup*>(0)->batteryId(), uint8_t(0));
        QCOMPARE(batteries->value<VehicleBatteryFactGroup*>(1)->batteryId(), uint8_t(2));
        QCOMPARE(batteries->value<VehicleBatteryFactGroup*>(2)->batteryId(), uint8_t(5));
        QCOMPARE(batteries->value<VehicleBatteryFactGroup*>(3)->batteryId(), uint8_t(255));
        QCOMPARE(c.vehicle->getFact("battery255.batteryFunction")->rawValue().toUInt(), 1u);
        // Three cells of 4000 mV add up to 12.0 V. Batteries 0 and 5 reported later without a
        // first cell, so this value also shows that their messages did not overwrite battery 2.
        QVERIFY(sameValue(c.vehicle->getFact("battery2.voltage")->rawValue(), 12.0));
        // A current of -1 means "not measured" in MAVLink and becomes NaN instead of -0.01 A.
        QVERIFY(std::isnan(c.vehicle->getFact("battery2.current")->rawValue().toDouble()));
        QVERIFY(std::isnan(c.vehicle->getFact("battery0.voltage")->rawValue().toDouble()));
        QVERIFY(sameValue(c.vehicle->getFact("battery255.voltage")->rawValue(), 12.6));
    }

    void telemetryGroupsRegisteredAndFilled()
    {
        Connected c;
        QVERIFY(_connect(c));
        const QStringList names = c.vehicle->factGroupNames();
        for (const char* name : { "gps", "gps2", "wind", "vibration", "temperature", "clock", "setpoint",
                                  "distanceSensor", "escStatus", "estimatorStatus", "terrain" }) {
            QVERIFY2(names.contains(QLatin1String(name)), name);
        }
        // Reads the value through the meta-object, by property name, as a QML binding does. The
        // property is called "distanceSensors" while the group is registered as "distanceSensor",
        // and both must lead to the same object.
        QCOMPARE(c.vehicle->property("distanceSensors").value<FactGroup*>(), c.vehicle->getFactGroup("distanceSensor"));

        // A vibration report from the simulated vehicle reaches its group.
        QByteArray vibration(32, '\0');
        const float x = 12.5f;
        // Message 241 is VIBRATION. Its payload starts with an 8-byte timestamp, so the x axis,
        // the first float, sits at offset 8.
        std::memcpy(vibration.data() + 8, &x, sizeof(x));
        QVERIFY(_deliver(c, 241, vibration));
        QVERIFY(sameValue(c.vehicle->getFact("vibration.xAxis")->rawValue(), 12.5));

        // HIGH_LATENCY2 creates battery0.
        QVERIFY(_deliver(c, 235, QByteArray(42, '\0')));
        QVERIFY(c.vehicle->getFactGroup("battery0"));
    }

    void sysStatusVoltage_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<double>("volts");
        QTest::newRow("unknown")             << 65535 << std::nan("");
        QTest::newRow("zero")                << 0     << 0.0;
        // The same raw field is read in two units depending on its size. Up to 5000 it counts
        // tenths of a volt, so 4800 is 480.0 V; 12600 lies above that and is millivolts, 12.6 V.
        QTest::newRow("tenths of a volt")    << 4800  << 480.0;
        QTest::newRow("largest tenths")      << 5000  << 500.0;
        QTest::newRow("millivolts")          << 12600 << 12.6;
    }

    void sysStatusVoltage()
    {
        QFETCH(int, raw);
        QFETCH(double, volts);
        const double actual = VehicleBatteryFactGroup::sysStatusVoltage(static_cast<uint16_t>(raw));
        // The expected NaN is tested on its own because the difference in the other branch would
        // be NaN and could never pass.
        if (std::isnan(volts)) {
            QVERIFY(std::isnan(actual));
        } else {
            QVERIFY2(std::fabs(actual - volts) < 1e-4, qPrintable(QString::number(actual)));
        }
    }

    void batteryStatusTotalVoltage()
    {
        // A pack reporting its total: first cell 12000, second unused, the
        // 32-bit total 52000 mV in cells five and six.
        VehicleBatteryFactGroup group(1);
        mavlink_battery_status_t battery {};
        for (uint16_t& cell : battery.voltages) {
            cell = 65535;
        }
        battery.id = 1;
        battery.voltages[0] = 12000;
        // The total is split into a low and a high 16-bit half. For 52000 the low half is 52000
        // and the high half 0, which gives 52000 + 0 * 65536 = 52000 mV. A total above 65535 mV
        // would need the high half.
        battery.voltages[4] = 52000 & 0xFFFF;
        battery.voltages[5] = 52000 >> 16;
        mavlink_message_t message;
        mavlink_msg_battery_status_encode(1, 1, &message, &battery);
        // The group is called directly with no vehicle, so this test needs neither a station nor a
        // link.
        group.handleMessage(nullptr, message);
        QVERIFY(sameValue(group.voltage()->rawValue(), 52.0));

        // With both halves marked unused there is no total, and the voltage falls back to the
        // cells: 12000 mV in the first one, 12.0 V.
        battery.voltages[4] = 65535;
        battery.voltages[5] = 65535;
        mavlink_msg_battery_status_encode(1, 1, &message, &battery);
        group.handleMessage(nullptr, message);
        QVERIFY(sameValue(group.voltage()->rawValue(), 12.0));

        // Another battery's report leaves this group alone.
        battery.id = 3;
        // Had the foreign report been taken, the voltage would drop to 3.0 V, so the unchanged
        // 12.0 V shows that the battery id is checked.
        battery.voltages[0] = 3000;
        mavlink_msg_battery_status_encode(1, 1, &message, &battery);
        group.handleMessage(nullptr, message);
        QVERIFY(sameValue(group.voltage()->rawValue(), 12.0));
    }

    void sendFromWorkerThread_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("MAVLink 2") << 2;
        QTest::newRow("MAVLink 1") << 1;
    }

    void sendFromWorkerThread()
    {
        QFETCH(int, version);
        Connected c;
        QVERIFY(_connect(c));
        const uint8_t channel = c.link->mavlinkChannel();
        const unsigned previousVersion = mavlink_get_proto_version(channel);
        // The protocol version belongs to the channel and is read when the message is packed, so
        // it has to be set before the worker starts. It is put back only after the worker has
        // ended.
        mavlink_set_proto_version(channel, static_cast<unsigned>(version));

        // Packed and handed over on another thread, as the joystick and RTCM paths do.
        Vehicle* vehicle = c.vehicle;
        LinkInterface* link = c.link.get();
        const uint sentBefore = vehicle->messagesSent();
        const int systemId = c.station.protocol->getSystemId();
        bool sent = false;
        // Listeners (QML bindings among them) hear of the count on the GUI thread only.
        QObject context;
        QThread* signalThread = nullptr;
        // A direct connection runs the lambda on whichever thread emits the signal, so the
        // recorded pointer shows where the emission took place. A queued connection would run it
        // on the context's thread and hide an emission from the worker.
        connect(vehicle, &Vehicle::messagesSentChanged, &context, [&signalThread]() { signalThread = QThread::currentThread(); },
                Qt::DirectConnection);
        QThread* worker = QThread::create([&]() {
            mavlink_message_t message;
            mavlink_msg_command_long_pack_chan(static_cast<uint8_t>(systemId), 190, channel, &message,
                                               7, 1, 400, 0, 1.0f, 2.5f, 0, 0, 0, 0, 0);
            sent = vehicle->sendMessageOnLinkThreadSafe(link, message);
        });
        worker->start();
        // Waiting for the thread to end makes it valid to read "sent" here without a lock, and to
        // delete the thread object.
        QVERIFY(worker->wait(5000));
        delete worker;
        mavlink_set_proto_version(channel, previousVersion);
        QVERIFY(sent);
        // The count must be right as soon as the send has returned. The signal may come later,
        // since it has to reach the GUI thread first, so that check waits and processes events.
        QCOMPARE(c.vehicle->messagesSent(), sentBefore + 1);
        QTRY_COMPARE(signalThread, QThread::currentThread());

        mavlink_message_t received;
        QVERIFY(_receivedBySim(c.sim.get(), MAVLINK_MSG_ID_COMMAND_LONG, received));
        QCOMPARE(int(received.magic), version == 1 ? MAVLINK_STX_MAVLINK1 : MAVLINK_STX);
        QCOMPARE(int(received.sysid), systemId);
        QCOMPARE(int(received.compid), 190);
        if (version == 2) {
            // The trailing zero (confirmation, the payload's last byte) is not sent.
            QCOMPARE(int(received.len), int(MAVLINK_MSG_ID_COMMAND_LONG_LEN) - 1);
        } else {
            QCOMPARE(int(received.len), int(MAVLINK_MSG_ID_COMMAND_LONG_LEN));
        }
        mavlink_command_long_t command;
        // Decoding fills the bytes that were cut off with zeros, so the fields read the same in
        // both protocol versions.
        mavlink_msg_command_long_decode(&received, &command);
        QCOMPARE(int(command.command), 400);
        QCOMPARE(int(command.target_system), 7);
        QCOMPARE(command.param1, 1.0f);
        QCOMPARE(command.param2, 2.5f);
    }

    void sendOnLostLinkFails()
    {
        Connected c;
        QVERIFY(_connect(c));
        SharedLinkInterfacePtr spare = c.station.connectUdpLink(QStringLiteral("spare"));
        QVERIFY(spare);
        // The shared pointer keeps the link object in existence after the disconnect. The send
        // below is therefore refused because the link is down, not because the pointer is stale.
        spare->disconnect();

        mavlink_message_t message;
        mavlink_msg_command_long_pack(255, 190, &message, 7, 1, 400, 0, 1, 0, 0, 0, 0, 0, 0);
        const uint sentBefore = c.vehicle->messagesSent();
        QVERIFY(!c.vehicle->sendMessageOnLinkThreadSafe(spare.get(), message));
        QVERIFY(!c.vehicle->sendMessageOnLinkThreadSafe(nullptr, message));
        // A refused send must not be counted. The null link is turned down in the same way, with a
        // return value of false.
        QCOMPARE(c.vehicle->messagesSent(), sentBefore);
    }

    void sendCommandDirectOnPrimaryLink()
    {
        Connected c;
        QVERIFY(_connect(c));
        // After component, command and flag come the seven parameters. Only the first and the last
        // are non-zero, so a shift by one position would show in param1 or param7.
        c.vehicle->sendCommandDirect(1, 246, false, 1, 0, 0, 0, 0, 0, 3.5);

        mavlink_message_t received;
        QVERIFY(_receivedBySim(c.sim.get(), MAVLINK_MSG_ID_COMMAND_LONG, received));
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&received, &command);
        QCOMPARE(int(command.target_system), 7);
        QCOMPARE(int(command.target_component), 1);
        QCOMPARE(int(command.command), 246);
        QCOMPARE(int(command.confirmation), 0);
        QCOMPARE(command.param1, 1.0f);
        QCOMPARE(command.param7, 3.5f);
        QCOMPARE(int(received.sysid), c.station.protocol->getSystemId());
    }

    void refreshParameterAsksTheVehicle()
    {
        Connected c;
        QVERIFY(_connect(c));
        ParameterManager* parameters = c.vehicle->parameterManager();
        QVERIFY(parameters);
        QVERIFY(!parameters->parameterExists(-1, QStringLiteral("MPC_XY_VEL_MAX")));

        // Component -1 is the vehicle's default component; a 16-character
        // name fills the field without a terminator.
        parameters->refreshParameter(-1, QStringLiteral("COM_RC_LOSS_TIME"));
        mavlink_message_t received;
        QVERIFY(_receivedBySim(c.sim.get(), MAVLINK_MSG_ID_PARAM_REQUEST_READ, received));
        mavlink_param_request_read_t request;
        mavlink_msg_param_request_read_decode(&received, &request);
        QCOMPARE(int(request.target_system), 7);
        QCOMPARE(int(request.target_component), 1);
        // An index of -1 tells the vehicle to look the parameter up by name, which makes the name
        // field below the part that counts.
        QCOMPARE(int(request.param_index), -1);
        // The length is given explicitly because the name takes up all 16 bytes. Building the
        // array from the pointer alone would read on past the field.
        QCOMPARE(QByteArray(request.param_id, 16), QByteArray("COM_RC_LOSS_TIME"));
    }

    // Status texts reach the station's message handler with the vehicle's id,
    // the sending component and the severity; a text that fills its whole
    // field has no terminator and must not run into the following fields.
    void statusTextReachesMessageHandler_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("severity");

        QTest::newRow("short, critical") << QByteArray("EKF2 IMU0 error") << 2;
        QTest::newRow("full field, info") << QByteArray(50, 'x') << 6;
    }

    void statusTextReachesMessageHandler()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, severity);

        Connected c;
        QVERIFY(_connect(c));
        UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
        QVERIFY(handler);
        QSignalSpy texts(c.vehicle.data(), &Vehicle::textMessageReceived);
        QSignalSpy listed(handler, &UASMessageHandler::textMessageReceived);

        mavlink_statustext_t record {};
        record.severity = static_cast<uint8_t>(severity);
        // The record starts out zeroed, so a short text is followed by a terminator. The
        // 50-character text fills the field and leaves none. The copy is limited to 50 bytes to
        // stay inside it.
        std::memcpy(record.text, text.constData(), static_cast<size_t>(qMin(text.size(), 50)));
        record.chunk_seq = 'y';     // would show as text if the field were read past its end
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_STATUSTEXT, payloadOf(record)));

        QTRY_COMPARE(texts.count(), 1);
        const QList<QVariant> arguments = texts.first();
        QCOMPARE(arguments.at(0).toInt(), 7);
        QCOMPARE(arguments.at(1).toInt(), 1);
        QCOMPARE(arguments.at(2).toInt(), severity);
        QCOMPARE(arguments.at(3).toString(), QString::fromLatin1(text));
        // The handler's signal is waited for separately, as the vehicle's signal does not tell
        // whether the handler has finished with the text.
        QTRY_COMPARE(listed.count(), 1);
        QCOMPARE(listed.first().at(0).value<UASMessage>().text, QString::fromLatin1(text));
    }

    void adsbReport_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("tslc");
        QTest::addColumn<QByteArray>("callsign");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<uint>("availableFlags");
        QTest::addColumn<QString>("expectedCallsign");

        const QByteArray full("ABC123XYZ", 9);      // all nine characters, no terminator
        // Bits of the message's flags: 1 for valid coordinates, 2 for altitude, 4 for heading. An
        // accepted report starts with 6 in availableFlags; a valid altitude adds 8 and a valid
        // heading 16, so the row with all three gives 6 + 8 + 16 = 30.
        QTest::newRow("coordinates only")         << 1 << 0  << QByteArray("DLH4") << true  << 6u  << "DLH4";
        QTest::newRow("altitude valid")           << 3 << 5  << QByteArray("DLH4") << true  << 14u << "DLH4";
        QTest::newRow("heading valid")            << 5 << 5  << QByteArray("DLH4") << true  << 22u << "DLH4";
        QTest::newRow("all valid, 15 s old")      << 7 << 15 << full               << true  << 30u << "ABC123XYZ";
        // The age limit includes 15 seconds: the row above is accepted, and one second more
        // rejects the report although its flags are valid.
        QTest::newRow("16 s old")                 << 7 << 16 << full               << false << 0u  << "";
        // Without valid coordinates the report is dropped as a whole, even though it is fresh and
        // its altitude and heading are valid.
        QTest::newRow("coordinates invalid")      << 6 << 0  << full               << false << 0u  << "";
        // An empty callsign still gives 6, so that value does not tell a reader that there is text
        // in the callsign.
        QTest::newRow("empty callsign")           << 1 << 0  << QByteArray()       << true  << 6u  << "";
    }

    void adsbReport()
    {
        QFETCH(int, flags);
        QFETCH(int, tslc);
        QFETCH(QByteArray, callsign);
        QFETCH(bool, accepted);
        QFETCH(uint, availableFlags);
        QFETCH(QString, expectedCallsign);

        char callsignField[9] = {};
        // Nine characters fill the field without a terminator, so the code under test has to stop
        // at the field's length. Shorter callsigns are ended by the zeros the array starts with.
        std::memcpy(callsignField, callsign.constData(), static_cast<size_t>(qMin(callsign.size(), 9)));
        mavlink_message_t message;
        mavlink_msg_adsb_vehicle_pack(1, 1, &message, 0xABCDEF, 473977418, -85455939, 0, 1234567, 27050, 0, 0,
                                      callsignField, 0, static_cast<uint8_t>(tslc), static_cast<uint16_t>(flags), 0);

        ADSBVehicleReport report;
        // A marker to recognise an untouched report: a rejected message must leave the caller's
        // object as it was, and 99 differs from the address in the message.
        report.icaoAddress = 99;
        QCOMPARE(Vehicle::adsbReportFromMessage(message, report), accepted);
        if (!accepted) {
            QCOMPARE(report.icaoAddress, 99u);      // untouched
            return;
        }
        QCOMPARE(report.icaoAddress, 0xABCDEFu);
        QCOMPARE(report.availableFlags, availableFlags);
        QCOMPARE(report.callsign, expectedCallsign);
        QVERIFY(sameValue(report.location.latitude(), 47.3977418));
        QVERIFY(sameValue(report.location.longitude(), -8.5455939));
        // Altitude and heading are in the message in every row, but they count only when their
        // flag was valid. Wire units are millimetres (1234567 is 1234.567 m) and hundredths of a
        // degree (27050 is 270.5).
        if (availableFlags & ADSBVehicleReport::AltitudeAvailable) {
            QVERIFY(sameValue(report.altitude, 1234.567));
        }
        if (availableFlags & ADSBVehicleReport::HeadingAvailable) {
            QVERIFY(sameValue(report.heading, 270.5));
        }
        QVERIFY(!report.alert);
    }
};

// The .moc include that follows has to stay after the class: a class with Q_OBJECT defined in a
// .cpp file needs its generated code compiled into the same file, where the full definition is
// visible.
VNT_TEST_APP_MAIN(VehicleTest)
#include "VehicleTest.moc"
