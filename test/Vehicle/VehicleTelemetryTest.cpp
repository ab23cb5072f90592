// A vehicle of the real station fed by simulated vehicles over loopback UDP:
// which messages go where, and the state the vehicle keeps from its telemetry.

#include "VehicleTestFixture.h"

#include "Fact.h"
#include "SimulatedTelemetry.h"
#include "UASMessageHandler.h"
#include "QmlObjectListModel.h"
#include "VntMapCircle.h"
#include "VntQGeoCoordinate.h"
#include "VntTestApp.h"

#include "mavlink_msg_altitude.h"
#include "mavlink_msg_attitude.h"
#include "mavlink_msg_attitude_quaternion.h"
#include "mavlink_msg_autopilot_version.h"
#include "mavlink_msg_camera_feedback.h"
#include "mavlink_msg_camera_image_captured.h"
#include "mavlink_msg_camera_status.h"
#include "mavlink_msg_global_position_int.h"
#include "mavlink_msg_gps_raw_int.h"
#include "mavlink_msg_high_latency.h"
#include "mavlink_msg_high_latency2.h"
#include "mavlink_msg_orbit_execution_status.h"
#include "mavlink_msg_ping.h"
#include "mavlink_msg_radio_status.h"
#include "mavlink_msg_rc_channels.h"
#include "mavlink_msg_rc_channels_scaled.h"
#include "mavlink_msg_sys_status.h"

#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// The "vehicle's own report" row of radioStatus_data repeats this id as a plain 7, so the two have
// to change together.
constexpr uint8_t vehicleId = 7;

// The tolerance is absolute and in the unit of the value: 1e-4 of a degree of latitude is about 11
// m. A NaN makes the comparison false, so a value that was never set fails the check.
bool near(double actual, double expected, double tolerance = 1e-4)
{
    return std::fabs(actual - expected) < tolerance;
}

// The name may be dotted to reach into a fact group, as in "battery0.voltage".
double factValue(Vehicle* vehicle, const char* name)
{
    return vehicle->getFact(QString::fromLatin1(name))->rawValue().toDouble();
}

// Builds the message in wire units: degrees times 1e7, so 10 degrees become 100000000, and
// millimetres, so the altitude is 100 m. Even 180 degrees, 1800000000, fit into an int32_t. The
// default fix type 3 is a 3D fix.
mavlink_gps_raw_int_t gpsAt(double lat, double lon, uint8_t fixType = 3)
{
    mavlink_gps_raw_int_t gps {};
    gps.lat = static_cast<int32_t>(lat * 1e7);
    gps.lon = static_cast<int32_t>(lon * 1e7);
    gps.alt = 100000;
    gps.fix_type = fixType;
    return gps;
}

// Altitudes are in millimetres: 200 m above sea level and 15 m relative unless the caller says
// otherwise. The 200 m differ from the 100 m of gpsAt, so a test can tell which message set the
// altitude.
mavlink_global_position_int_t positionAt(double lat, double lon, int32_t altMm = 200000, int32_t relativeMm = 15000)
{
    mavlink_global_position_int_t position {};
    position.lat = static_cast<int32_t>(lat * 1e7);
    position.lon = static_cast<int32_t>(lon * 1e7);
    position.alt = altMm;
    position.relative_alt = relativeMm;
    return position;
}

} // namespace

// Each slot connects a vehicle of its own, because the vehicle remembers which sources it has
// heard and a shared one would carry that over. Checks follow _deliver directly, which relies on
// it returning once the vehicle has handled the message. Where frames are sent with send, the test
// waits for their effect with a QTRY macro or a spy.
class VehicleTelemetryTest : public QObject
{
    Q_OBJECT

private:
    using Connected = ConnectedVehicle;

    // Returns the result instead of checking it here: a QVERIFY that fails inside a helper leaves
    // the helper and not the test slot.
    static bool _connect(Connected& c)
    {
        return c.connect(vehicleId);
    }

    // Sends as the vehicle itself. Tests that need another sender call deliver directly with the
    // peer as third argument.
    static bool _deliver(Connected& c, uint32_t msgid, const QByteArray& payload)
    {
        return c.deliver(msgid, payload);
    }

    // A sender of another system or component on the vehicle's link.
    static std::unique_ptr<SimulatedVehicle> _peer(Connected& c, uint8_t systemId, uint8_t componentId)
    {
        // The peer binds a socket of its own. A failed bind gives null, which the caller has to
        // check before using it.
        auto peer = std::make_unique<SimulatedVehicle>(systemId, componentId);
        if (!peer->bind()) {
            return nullptr;
        }
        // Aims at the port of the vehicle's own link, so the peer's frames arrive on the same link
        // as the vehicle's. In radioStatusOfAnotherLinkIgnored the port of a second link is used
        // instead.
        peer->setStation(StationFixture::boundPort(c.link));
        return peer;
    }

private slots:
    void initTestCase()
    {
        // Signals with these types can be recorded by a spy or queued between threads once the
        // types are known under the names used in the signal signatures. uint32_t counts as a name
        // of its own there.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        qRegisterMetaType<uint32_t>("uint32_t");
    }

    void routeAndReemission_data()
    {
        QTest::addColumn<int>("msgid");
        QTest::addColumn<int>("payloadSize");
        QTest::addColumn<bool>("reemitted");
        QTest::newRow("HEARTBEAT")       << 0   << 9  << true;
        QTest::newRow("SYSTEM_TIME")     << 2   << 12 << true;
        QTest::newRow("PARAM_VALUE")     << 22  << 25 << true;
        QTest::newRow("ATTITUDE")        << 30  << 28 << true;
        // The two terrain requests and reports are the rows that the vehicle keeps from
        // mavlinkMessageReceived.
        QTest::newRow("TERRAIN_REQUEST") << 133 << 18 << false;
        QTest::newRow("TERRAIN_REPORT")  << 136 << 22 << false;
        QTest::newRow("STATUSTEXT")      << 253 << 54 << true;
    }

    void routeAndReemission()
    {
        QFETCH(int, msgid);
        QFETCH(int, payloadSize);
        QFETCH(bool, reemitted);

        Connected c;
        QVERIFY(_connect(c));
        // Created after the connection stands, so the messages of the connect sequence are not
        // counted.
        QSignalSpy spy(c.vehicle.data(), &Vehicle::mavlinkMessageReceived);
        // Filled with ones and not zeros, because MAVLink 2 cuts zero bytes off the end of a
        // payload and the frame would be shorter than the row says.
        QVERIFY(_deliver(c, static_cast<uint32_t>(msgid), QByteArray(payloadSize, '\x01')));
        // A message the vehicle always re-emits follows, so the first one is done with.
        QVERIFY(_deliver(c, 2, QByteArray(12, '\x01')));
        // The SYSTEM_TIME sent as a marker counts once in each row, and the message under test
        // adds one if it is passed on. The last entry being the marker shows that the order was
        // kept.
        QCOMPARE(spy.count(), reemitted ? 2 : 1);
        QCOMPARE(int(spy.last().first().value<mavlink_message_t>().msgid), 2);
    }

    // Takes one vehicle through three sources of position and altitude. The steps build on each
    // other, as the vehicle remembers what it has heard, so they cannot be reordered or run alone.
    void positionPrecedence()
    {
        Connected c;
        QVERIFY(_connect(c));
        Vehicle* v = c.vehicle;

        // GPS alone moves the vehicle, with a 3D fix only.
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GPS_RAW_INT, payloadOf(gpsAt(10, 20, 2))));
        QVERIFY(!v->coordinate().isValid());
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GPS_RAW_INT, payloadOf(gpsAt(10, 20))));
        QVERIFY(near(v->coordinate().latitude(), 10) && near(v->coordinate().longitude(), 20));
        QVERIFY(near(factValue(v, "altitudeAMSL"), 100));

        // The fused position takes over from the GPS.
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GLOBAL_POSITION_INT, payloadOf(positionAt(11, 21))));
        QVERIFY(near(v->coordinate().latitude(), 11) && near(v->coordinate().longitude(), 21));
        QVERIFY(near(factValue(v, "altitudeAMSL"), 200));
        QVERIFY(near(factValue(v, "altitudeRelative"), 15));
        // This GPS report would give latitude 12 and 100 m. Both the position and the altitude
        // have to stay with the fused values.
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GPS_RAW_INT, payloadOf(gpsAt(12, 22))));
        QVERIFY(near(v->coordinate().latitude(), 11));
        QVERIFY(near(factValue(v, "altitudeAMSL"), 200));

        // A fused position at (0, 0) moves nothing and hands back to the GPS.
        QSignalSpy moved(v, &Vehicle::coordinateChanged);
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GLOBAL_POSITION_INT, payloadOf(positionAt(0, 0))));
        QCOMPARE(moved.count(), 0);
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GPS_RAW_INT, payloadOf(gpsAt(12, 22))));
        QVERIFY(near(v->coordinate().latitude(), 12) && near(v->coordinate().longitude(), 22));
        // One change in total: the GPS report moved the vehicle, the fused report at (0, 0) before
        // it did not.
        QCOMPARE(moved.count(), 1);

        // Once ALTITUDE is heard it alone sets both altitudes.
        mavlink_altitude_t altitude {};
        altitude.altitude_amsl = 321.5f;
        altitude.altitude_relative = 33.25f;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_ALTITUDE, payloadOf(altitude)));
        // The altitudes of 999 m and 888 m must not show up, but the position is still used:
        // latitude goes to 13. The GPS report that follows is ignored once more, since a valid
        // fused position is back.
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GLOBAL_POSITION_INT, payloadOf(positionAt(13, 23, 999000, 888000))));
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_GPS_RAW_INT, payloadOf(gpsAt(12, 22))));
        QVERIFY(near(factValue(v, "altitudeAMSL"), 321.5));
        QVERIFY(near(factValue(v, "altitudeRelative"), 33.25));
        QVERIFY(near(v->coordinate().latitude(), 13));
    }

    void sysStatus_data()
    {
        QTest::addColumn<int>("voltageRaw");
        QTest::addColumn<double>("volts");
        // The same field is read in two scales according to its size: 4800 is divided by 10 and
        // gives 480 V, while 12600 is divided by 1000 and gives 12.6 V.
        QTest::newRow("tenths of a volt") << 4800  << 480.0;
        QTest::newRow("millivolts")       << 12600 << 12.6;
        QTest::newRow("none")             << 0     << 0.0;
    }

    void sysStatus()
    {
        QFETCH(int, voltageRaw);
        QFETCH(double, volts);

        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy battery(c.vehicle.data(), &Vehicle::mainBatteryValueChanged);
        QSignalSpy sdSpace(c.vehicle.data(), &Vehicle::sdSpaceUpdated);
        // The setup pages find the signal by its name.
        QVERIFY(c.vehicle->metaObject()->indexOfSignal("imuFlagsUpdated(uint32_t,uint32_t)") >= 0);
        // SIGNAL compares text, so the parameter types have to be spelled as in the declaration:
        // uint32_t, not uint.
        QSignalSpy imuFlags(c.vehicle.data(), SIGNAL(imuFlagsUpdated(uint32_t,uint32_t)));

        mavlink_sys_status_t status {};
        status.voltage_battery = static_cast<uint16_t>(voltageRaw);
        // In hundredths of an ampere, so the battery signal carries 2.5 as its second value.
        status.current_battery = 250;
        // Two 16-bit numbers packed into one field, both in hundredths of a gigabyte: the upper
        // half is the total, 3200 or 32 GB, and the lower half the free space, 1000 or 10 GB.
        status.onboard_control_sensors_enabled_extended = (3200u << 16) | 1000u;
        // The two flag words differ, so swapped arguments in imuFlagsUpdated would be noticed.
        status.IMU_Cflags = 0x7;
        status.IMU_Aflags = 0x5;
        status.pos_Cflags = 0x30;
        // The vehicle takes the ESC temperature from this error counter: 45 is read back as 45
        // degrees.
        status.errors_count2 = 45;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_SYS_STATUS, payloadOf(status)));

        QCOMPARE(battery.count(), 1);
        QVERIFY2(near(battery.at(0).at(0).toDouble(), volts), qPrintable(battery.at(0).at(0).toString()));
        QVERIFY(near(battery.at(0).at(1).toDouble(), 2.5));
        QCOMPARE(sdSpace.count(), 1);
        QVERIFY(near(c.vehicle->sdTotalGB(), 32.0) && near(c.vehicle->sdFreeGB(), 10.0));
        QCOMPARE(imuFlags.count(), 1);
        QCOMPARE(imuFlags.at(0).at(0).value<uint32_t>(), 7u);
        QCOMPARE(imuFlags.at(0).at(1).value<uint32_t>(), 5u);
        QCOMPARE(c.vehicle->posCflags(), 0x30u);
        QVERIFY(near(c.vehicle->escTemp(), 45));
        QVERIFY(c.vehicle->readyToFly());

        // Readiness and the ESC temperature are announced with every report,
        // not only when they change.
        QSignalSpy readyAvailable(c.vehicle.data(), &Vehicle::readyToFlyAvailableChanged);
        QSignalSpy ready(c.vehicle.data(), &Vehicle::readyToFlyChanged);
        QSignalSpy escTemperature(c.vehicle.data(), &Vehicle::escTemperatureChanged);
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_SYS_STATUS, payloadOf(status)));
        QCOMPARE(readyAvailable.count(), 1);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(escTemperature.count(), 1);
        QCOMPARE(battery.count(), 2);
    }

    void radioStatus_data()
    {
        QTest::addColumn<int>("systemId");
        QTest::addColumn<int>("componentId");
        QTest::addColumn<int>("rssi");
        QTest::addColumn<int>("lrssi");
        // For this sender the raw value is divided by 1.9 and lowered by 127: 190 / 1.9 - 127 is
        // -27. The result is held between -120 and 0: a raw 0 would give -127, and 255 would give
        // about 7.
        QTest::newRow("SiK radio")               << 51 << 68 << 190 << -27;
        QTest::newRow("SiK radio, floor")        << 51 << 68 << 0   << -120;
        QTest::newRow("SiK radio, ceiling")      << 51 << 68 << 255 << 0;
        // The system id is the same as the SiK radio's and just the component differs, so both ids
        // decide the formula. Other senders' bytes are read as signed: 200 - 256 is -56.
        QTest::newRow("other radio, signed dBm") << 51 << 1  << 200 << -56;
        QTest::newRow("vehicle's own report")    << 7  << 1  << 190 << -66;
    }

    void radioStatus()
    {
        QFETCH(int, systemId);
        QFETCH(int, componentId);
        QFETCH(int, rssi);
        QFETCH(int, lrssi);

        Connected c;
        QVERIFY(_connect(c));
        auto radio = _peer(c, static_cast<uint8_t>(systemId), static_cast<uint8_t>(componentId));
        QVERIFY(radio);
        QSignalSpy changed(c.vehicle.data(), &Vehicle::telemetryLRSSIChanged);

        mavlink_radio_status_t status {};
        status.rssi = static_cast<uint8_t>(rssi);
        status.remrssi = static_cast<uint8_t>(rssi);
        status.rxerrors = 3;
        // Noise is read as signed in each row, also for the SiK radio, whose signal strength is
        // scaled.
        status.noise = 0xF0;   // -16 read as signed
        QVERIFY(c.deliver(MAVLINK_MSG_ID_RADIO_STATUS, payloadOf(status), radio.get()));
        QCOMPARE(c.vehicle->telemetryLRSSI(), lrssi);
        QCOMPARE(c.vehicle->telemetryRRSSI(), lrssi);
        QCOMPARE(c.vehicle->telemetryRXErrors(), 3u);
        QCOMPARE(c.vehicle->telemetryLNoise(), -16);
        // The strength starts at 0, so the ceiling row, which ends at 0, is no change and gives no
        // signal.
        QCOMPARE(changed.count(), lrssi != 0 ? 1 : 0);

        // The same report again changes nothing and signals nothing.
        QVERIFY(c.deliver(MAVLINK_MSG_ID_RADIO_STATUS, payloadOf(status), radio.get()));
        QCOMPARE(changed.count(), lrssi != 0 ? 1 : 0);
    }

    // Sends the same radio ids and raw strength as the first row of radioStatus_data, which gives
    // -27 there. Just the link differs, so a strength of 0 shows that the link decided.
    void radioStatusOfAnotherLinkIgnored()
    {
        Connected c;
        QVERIFY(_connect(c));
        const SharedLinkInterfacePtr otherLink = c.station.connectUdpLink(QStringLiteral("other"));
        QVERIFY(otherLink);
        auto radio = std::make_unique<SimulatedVehicle>(51, 68);
        QVERIFY(radio->bind());
        radio->setStation(StationFixture::boundPort(otherLink));

        // Tells when the station has decoded the frame. Without waiting for that, the check for 0
        // would also pass if nothing had arrived yet.
        QSignalSpy decoded(c.station.protocol, &MAVLinkProtocol::messageReceived);
        mavlink_radio_status_t status {};
        status.rssi = 190;
        QVERIFY(radio->send(radio->frame(MAVLINK_MSG_ID_RADIO_STATUS, payloadOf(status))));
        QTRY_COMPARE(decoded.count(), 1);
        QCOMPARE(c.vehicle->telemetryLRSSI(), 0);
    }

    void pingAnswered()
    {
        Connected c;
        QVERIFY(_connect(c));

        // A ping meant for someone else is not answered; a request (target 0/0) is.
        mavlink_ping_t ping {};
        ping.time_usec = 1234567890123ull;
        ping.seq = 77;
        ping.target_system = 255;
        ping.target_component = 190;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_PING, payloadOf(ping)));
        ping.time_usec = 987654321ull;
        ping.seq = 42;
        ping.target_system = 0;
        ping.target_component = 0;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_PING, payloadOf(ping)));

        // The ping meant for someone else went out first, so an answer to it would be first in
        // this list and carry sequence 77 instead of 42.
        QTRY_COMPARE(c.sim->receivedMessages(MAVLINK_MSG_ID_PING).count(), 1);
        const mavlink_message_t answer = c.sim->receivedMessages(MAVLINK_MSG_ID_PING).first();
        mavlink_ping_t echoed;
        mavlink_msg_ping_decode(&answer, &echoed);
        QCOMPARE(echoed.time_usec, 987654321ull);
        QCOMPARE(echoed.seq, 42u);
        // The answer is addressed to the sender of the request, system 7 and component 1, and
        // repeats its time and sequence number, which lets the sender match the two.
        QCOMPARE(echoed.target_system, vehicleId);
        QCOMPARE(echoed.target_component, uint8_t(1));
        QCOMPARE(answer.compid, uint8_t(190));
        QCOMPARE(int(answer.sysid), c.station.protocol->getSystemId());
    }

    // A worker thread (the joystick's) and the GUI thread send at once on one
    // link: every message arrives, each with its own sequence number.
    void sendingFromTwoThreads()
    {
        Connected c;
        QVERIFY(_connect(c));
        // Holding the shared pointer for the whole slot keeps the link alive while the worker uses
        // the raw pointer.
        const SharedLinkInterfacePtr link = c.vehicle->vehicleLinkManager()->primaryLink().lock();
        QVERIFY(link);
        const uint8_t systemId = static_cast<uint8_t>(c.station.protocol->getSystemId());
        constexpr int perThread = 100;
        // The threads start at 10000 and 20000, so their ranges do not overlap, and 200 different
        // values at the end mean that no ping was lost or sent twice.
        const auto sendPings = [&](uint32_t firstSeq) {
            for (int i = 0; i < perThread; i++) {
                mavlink_message_t message;
                // Both threads pack on the same channel with no lock of their own, so distinct
                // sequence numbers on the wire have to come from sendMessageOnLinkThreadSafe.
                mavlink_msg_ping_pack_chan(systemId, 190, link->mavlinkChannel(), &message, 1, firstSeq + i, vehicleId, 1);
                c.vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
            }
        };
        const uint sentBefore = c.vehicle->messagesSent();
        QThread* worker = QThread::create([&]() { sendPings(10000); });
        worker->start();
        sendPings(20000);
        // This thread's event loop stands still during the wait. Sending from the worker must
        // therefore not depend on it, or the wait would run into its ten seconds.
        QVERIFY(worker->wait(10000));
        // A QThread may be deleted only after it has finished, which the wait above has made sure
        // of.
        delete worker;

        QTRY_COMPARE(c.sim->receivedMessages(MAVLINK_MSG_ID_PING).count(), 2 * perThread);
        QSet<uint32_t> pingSeqs;
        QSet<uint8_t>  frameSeqs;
        for (const mavlink_message_t& message : c.sim->receivedMessages(MAVLINK_MSG_ID_PING)) {
            pingSeqs.insert(mavlink_msg_ping_get_seq(&message));
            frameSeqs.insert(message.seq);
        }
        QCOMPARE(pingSeqs.count(), 2 * perThread);
        // 200 frames within fewer than 256 sequence numbers: no two may share one.
        QCOMPARE(frameSeqs.count(), 2 * perThread);
        // Compared with the count from before the pings, since connecting has already sent
        // messages.
        QTRY_COMPARE(c.vehicle->messagesSent() - sentBefore, uint(2 * perThread));
    }

    void attitudeSources()
    {
        Connected c;
        QVERIFY(_connect(c));
        Vehicle* v = c.vehicle;

        mavlink_attitude_t attitude {};
        attitude.roll = 0.5f;
        attitude.pitch = -0.25f;
        // A negative yaw is turned into a heading from 0 to 360: 360 - 28.65 is 331.35, shown as
        // the whole number 331.
        attitude.yaw = -0.5f;          // -28.65 degrees: heading 331
        attitude.yawspeed = 0.1f;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_ATTITUDE, payloadOf(attitude)));
        QVERIFY(near(factValue(v, "roll"), 28.6479, 1e-3));
        QVERIFY(near(factValue(v, "pitch"), -14.3239, 1e-3));
        QCOMPARE(factValue(v, "heading"), 331.0);
        QVERIFY(near(factValue(v, "yawRate"), -5.7296, 1e-3));   // the sign turns for ATTITUDE

        // The quaternion takes over for good: 90 degrees of yaw.
        mavlink_attitude_quaternion_t quaternion {};
        // q1 and q4 equal with the other two at zero is a turn about the vertical axis alone: 2 *
        // atan2(q4, q1) is 90 degrees.
        quaternion.q1 = static_cast<float>(std::sqrt(0.5));
        quaternion.q4 = static_cast<float>(std::sqrt(0.5));
        quaternion.yawspeed = 0.1f;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_ATTITUDE_QUATERNION, payloadOf(quaternion)));
        QVERIFY(near(factValue(v, "roll"), 0, 1e-3));
        QCOMPARE(factValue(v, "heading"), 90.0);
        // The same 0.1 rad/s that ATTITUDE showed as -5.73 keeps its sign here, so the sign also
        // tells which message set the fact.
        QVERIFY(near(factValue(v, "yawRate"), 5.7296, 1e-3));
        // If this report were still used, the heading would go back to 331.
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_ATTITUDE, payloadOf(attitude)));
        QCOMPARE(factValue(v, "heading"), 90.0);
    }

    void highLatency_data()
    {
        QTest::addColumn<int>("msgid");
        QTest::addColumn<double>("heading");
        QTest::addColumn<double>("airSpeed");
        QTest::addColumn<double>("groundSpeed");
        QTest::addColumn<double>("climbRate");

        // In this message the heading is in hundredths of a degree, so 9000 is 90, and the speeds
        // are taken as they are.
        QTest::newRow("HIGH_LATENCY in m/s") << 234 << 90.0 << 12.0 << 10.0 << -3.0;
        // Here the fields are packed tighter: the heading 45 counts steps of 2 degrees, the speeds
        // 25 and 50 are fifths of a metre per second, so 5 and 10, and the climb rate 15 is in
        // tenths, so 1.5.
        QTest::newRow("HIGH_LATENCY2 scaled") << 235 << 90.0 << 5.0 << 10.0 << 1.5;
    }

    void highLatency()
    {
        QFETCH(int, msgid);
        QFETCH(double, heading);
        QFETCH(double, airSpeed);
        QFETCH(double, groundSpeed);
        QFETCH(double, climbRate);

        Connected c;
        QVERIFY(_connect(c));
        QByteArray payload;
        if (msgid == 234) {
            mavlink_high_latency_t latency {};
            latency.latitude = 470000000;
            latency.longitude = 80000000;
            latency.heading = 9000;
            latency.altitude_amsl = 500;
            latency.airspeed = 12;
            latency.groundspeed = 10;
            latency.climb_rate = -3;
            payload = payloadOf(latency);
        } else {
            mavlink_high_latency2_t latency {};
            latency.latitude = 470000000;
            latency.longitude = 80000000;
            latency.heading = 45;
            latency.altitude = 500;
            latency.airspeed = 25;
            latency.groundspeed = 50;
            latency.climb_rate = 15;
            latency.failure_flags = 1 | 16;   // GPS and gyro
            payload = payloadOf(latency);
        }
        // Read before the delivery, to be compared afterwards with what a HIGH_LATENCY report
        // leaves behind.
        const QVariant windBefore = c.vehicle->getFact(QStringLiteral("wind.speed"))->rawValue();
        QVERIFY(_deliver(c, static_cast<uint32_t>(msgid), payload));
        Vehicle* v = c.vehicle;
        QCOMPARE(factValue(v, "heading"), heading);
        QVERIFY(near(factValue(v, "airSpeed"), airSpeed));
        QVERIFY(near(factValue(v, "groundSpeed"), groundSpeed));
        QVERIFY(near(factValue(v, "climbRate"), climbRate));
        QCOMPARE(factValue(v, "altitudeAMSL"), 500.0);
        // These reports bring an altitude above sea level and none relative to home, so the
        // relative one reads NaN rather than an old or made-up number.
        QVERIFY(std::isnan(factValue(v, "altitudeRelative")));
        // The payloads above set no mode flag at all, and still the vehicle has to read as armed
        // after the report.
        QVERIFY(v->armed());
        QVERIFY(near(v->coordinate().latitude(), 47.0) && near(v->coordinate().longitude(), 8.0));
        if (msgid == 234) {
            // HIGH_LATENCY carries no wind: the wind group keeps what it had.
            const QVariant windAfter = v->getFact(QStringLiteral("wind.speed"))->rawValue();
            // NaN does not equal itself, so a wind speed that was unknown before and after needs
            // the second test to count as unchanged.
            QVERIFY(windAfter == windBefore || (std::isnan(windAfter.toDouble()) && std::isnan(windBefore.toDouble())));
        }
        if (msgid == 235) {
            // The failure bits are translated and not copied: GPS is 1 among the failure flags but
            // 32 among the sensor bits, and the gyro is 16 there but 1 here.
            QCOMPARE(v->sensorsPresentBits(), 32 | 1);
        }
    }

    void rcChannels()
    {
        Connected c;
        QVERIFY(_connect(c));
        QVector<int> raw;
        int count = -1;
        // An array parameter is just a pointer in C++, so the 18 values are copied while the
        // signal is being emitted and not kept by address.
        connect(c.vehicle.data(), &Vehicle::rcChannelsChanged, this, [&](int channelCount, int pwmValues[18]) {
            count = channelCount;
            raw = QVector<int>(pwmValues, pwmValues + 18);
        });
        QVector<double> scaled;
        int scaledCount = -1;
        connect(c.vehicle.data(), &Vehicle::rcChannelScaledChanged, this, [&](int channelCount, double values[18]) {
            scaledCount = channelCount;
            scaled = QVector<double>(values, values + 18);
        });

        mavlink_rc_channels_t rc {};
        uint16_t channels[18];
        for (int i = 0; i < 18; i++) {
            channels[i] = static_cast<uint16_t>(1000 + i);
        }
        // 65535 marks a channel without a value and comes out as -1, although it lies within the
        // reported count.
        channels[2] = 65535;
        // Copies the whole array at once, which works because the 18 channel fields follow one
        // another in the message struct.
        std::memcpy(&rc.chan1_raw, channels, sizeof(channels));
        // Channels 9 to 18 do carry values in the payload, 1008 and up, but lie beyond this count
        // and so have to read -1.
        rc.chancount = 8;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_RC_CHANNELS, payloadOf(rc)));
        QCOMPARE(count, 8);
        QCOMPARE(raw.mid(0, 4), (QVector<int>{ 1000, 1001, -1, 1003 }));
        QCOMPARE(raw.at(7), 1007);
        QCOMPARE(raw.mid(8), QVector<int>(10, -1));

        mavlink_rc_channels_scaled_t rcScaled {};
        // 32767 marks an unused channel and becomes -1. Other values are mapped from -10000..10000
        // to 0..100, so 10000 gives 100, -10000 gives 0 and 0 gives 50.
        rcScaled.chan1_scaled = 32767;
        rcScaled.chan2_scaled = 10000;
        rcScaled.chan3_scaled = -10000;
        rcScaled.chan4_scaled = 32767;
        rcScaled.chan5_scaled = 32767;
        rcScaled.chan6_scaled = 32767;
        rcScaled.chan7_scaled = 32767;
        rcScaled.chan8_scaled = 0;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_RC_CHANNELS_SCALED, payloadOf(rcScaled)));
        // Counts the channels that have a value, here 2, 3 and 8. It is not the number of the last
        // one in use, so a receiver cannot take it as the end of a loop.
        QCOMPARE(scaledCount, 3);
        QCOMPARE(scaled.mid(0, 3), (QVector<double>{ -1.0, 100.0, 0.0 }));
        QCOMPARE(scaled.at(7), 50.0);
        // The message has eight channels, and the rest of the 18 entries are filled with -1.
        QCOMPARE(scaled.at(17), -1.0);
        QCOMPARE(c.vehicle->property("rcScaledChannel1Valid").toBool(), false);
        // 0 is a real position, the middle, so it makes channel 1 valid. Just 32767 means that
        // nothing is there.
        rcScaled.chan1_scaled = 0;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_RC_CHANNELS_SCALED, payloadOf(rcScaled)));
        QCOMPARE(c.vehicle->property("rcScaledChannel1Valid").toBool(), true);
    }

    void uniqueIds()
    {
        Connected c;
        QVERIFY(_connect(c));

        // The fourth uid2 word is zero, so MAVLink 2 drops it from the payload:
        // the id still counts as received.
        mavlink_autopilot_version_t version {};
        version.uid = 0x0102030405060708ull;
        version.board_version = 33;
        const uint32_t words[4] = { 0xABC, 0x1, 0xFFFF0000u, 0 };
        std::memcpy(version.uid2, words, sizeof(words));
        QSignalSpy changed(c.vehicle.data(), &Vehicle::vehicleUIDChanged);
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_AUTOPILOT_VERSION, payloadOf(version)));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(c.vehicle->boardVersion(), 33);
        // The 64-bit id is written from its lowest byte up, which is why the 01 at its top comes
        // last.
        QCOMPARE(c.vehicle->vehicleUIDStr(), QStringLiteral("08:07:06:05:04:03:02:01"));
        // Each word is written in upper-case hex without leading zeros, one per line, and the zero
        // word is left out. uidString joins the same words without a separator.
        QCOMPARE(c.vehicle->vehicleUID2Str(), QStringLiteral("ABC\r\n1\r\nFFFF0000"));
        QCOMPARE(c.vehicle->uidString(), QStringLiteral("ABC1FFFF0000"));

        // A vehicle that sends no uid2 at all.
        std::memset(version.uid2, 0, sizeof(version.uid2));
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_AUTOPILOT_VERSION, payloadOf(version)));
        QCOMPARE(c.vehicle->vehicleUID2Str(), QStringLiteral("No uid"));
        QCOMPARE(c.vehicle->uidString(), QString());

        // Firmware versions and capabilities are what the connect sequence
        // learned: a later report (a camera's, say) does not replace them.
        const uint64_t capabilities = c.vehicle->capabilityBits();
        const int major = c.vehicle->firmwareMajorVersion();
        QSignalSpy capabilitiesChanged(c.vehicle.data(), &Vehicle::capabilityBitsChanged);
        // Flipping one bit makes the report differ from the known capabilities whatever they are,
        // so an overwrite would show. The version number in the next line has 9 in its major byte
        // for the same purpose.
        version.capabilities = capabilities ^ 0x4;
        version.flight_sw_version = 0x09080700u;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_AUTOPILOT_VERSION, payloadOf(version)));
        QCOMPARE(c.vehicle->capabilityBits(), capabilities);
        QCOMPARE(c.vehicle->firmwareMajorVersion(), major);
        QCOMPARE(capabilitiesChanged.count(), 0);
        // One signal for each of the three reports, although the 64-bit id was the same in all of
        // them.
        QCOMPARE(changed.count(), 3);
    }

    void cameraReports()
    {
        Connected c;
        QVERIFY(_connect(c));
        Vehicle* v = c.vehicle;
        // Two separate counters: CAMERA_STATUS sets the trigger count and CAMERA_FEEDBACK the
        // photo index, so a report of one kind must not move the other.
        QSignalSpy trigCnt(v, &Vehicle::cameraTrigCntChanged);
        QSignalSpy photoIndex(v, &Vehicle::cameraPhotoIndexChanged);

        // Every report is announced, a repeated count too.
        mavlink_camera_status_t status {};
        status.img_idx = 5;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_CAMERA_STATUS, payloadOf(status)));
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_CAMERA_STATUS, payloadOf(status)));
        QCOMPARE(v->cameraTrigCnt(), 5);
        QCOMPARE(trigCnt.count(), 2);

        mavlink_camera_feedback_t feedback {};
        feedback.lat = 473977418;
        feedback.lng = 85455939;
        feedback.alt_msl = 512.5f;
        feedback.img_idx = 3;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_CAMERA_FEEDBACK, payloadOf(feedback)));
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_CAMERA_FEEDBACK, payloadOf(feedback)));
        QCOMPARE(v->cameraPhotoIndex(), 3);
        QCOMPARE(photoIndex.count(), 2);
        // Two identical reports give two points, as the list does not look for duplicates.
        QCOMPARE(v->cameraTriggerPoints()->count(), 2);

        // A captured image adds a point only when the capture succeeded; the
        // photo index stays the feedback's.
        mavlink_camera_image_captured_t captured {};
        captured.lat = 470000000;
        captured.lon = 80000000;
        captured.alt = 400500;
        // Differs from the feedback's 3, so a captured image that took over the photo index would
        // be noticed at the end.
        captured.image_index = 9;
        captured.capture_result = 0;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_CAMERA_IMAGE_CAPTURED, payloadOf(captured)));
        QCOMPARE(v->cameraTriggerPoints()->count(), 2);
        // 1 stands for a capture that worked. The same position with 0 added nothing above.
        captured.capture_result = 1;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_CAMERA_IMAGE_CAPTURED, payloadOf(captured)));
        QCOMPARE(v->cameraTriggerPoints()->count(), 3);
        const QGeoCoordinate last = v->cameraTriggerPoints()->value<VntQGeoCoordinate*>(2)->coordinate();
        // The altitude arrives in millimetres, 400500, and the coordinate holds metres, 400.5.
        QVERIFY(near(last.latitude(), 47.0) && near(last.longitude(), 8.0) && near(last.altitude(), 400.5));
        QCOMPARE(v->cameraPhotoIndex(), 3);
    }

    // A vehicle reporting photos without end: the list keeps the newest
    // points and deletes the ones it drops; clearing deletes them all.
    void cameraTriggerPointsBounded()
    {
        Connected c;
        QVERIFY(_connect(c));
        Vehicle* v = c.vehicle;
        QmlObjectListModel* points = v->cameraTriggerPoints();
        mavlink_camera_feedback_t feedback {};
        feedback.lng = 85455939;
        // Five more than the list holds, so exactly five points have to be dropped.
        const int sent = Vehicle::maxCameraTriggerPoints + 5;
        // Many reports per datagram, so the test does not wait per message.
        QByteArray burst;
        for (int i = 0; i < sent; ++i) {
            // Each point lies 1e-7 degrees north of the one before, which makes it recognizable by
            // its latitude.
            feedback.lat = 470000000 + i;
            // The field has 16 bits, so the wait for sent - 1 below holds as long as no more than
            // 65536 reports are sent.
            feedback.img_idx = static_cast<uint16_t>(i);
            burst.append(c.sim->frame(MAVLINK_MSG_ID_CAMERA_FEEDBACK, payloadOf(feedback)));
            // A datagram goes out as soon as it passes 1000 bytes, so it exceeds that by less than
            // one frame. The second condition sends the remainder after the last report.
            if (burst.size() > 1000 || i == sent - 1) {
                QVERIFY(c.sim->send(burst));
                burst.clear();
            }
        }
        // The newest index is the sign that the reports before it have been handled as well, so
        // the counts below can be checked without further waiting.
        QTRY_COMPARE(v->cameraPhotoIndex(), sent - 1);
        QCOMPARE(points->count(), Vehicle::maxCameraTriggerPoints);
        // The oldest went: the first kept point is the sixth sent.
        QCOMPARE(points->value<VntQGeoCoordinate*>(0)->coordinate().latitude(), (470000000 + 5) / 1e7);
        QCOMPARE(points->value<VntQGeoCoordinate*>(points->count() - 1)->coordinate().latitude(), (470000000 + sent - 1) / 1e7);

        // A QPointer turns null when its object is deleted, so it can show that clearing the list
        // also deletes the points and does not just let go of them.
        QPointer<QObject> kept = points->get(0);
        v->clearCameraTriggerPoint();
        QCOMPARE(points->count(), 0);
        // Waits instead of checking at once, which leaves room for a deletion that is carried out
        // by the event loop.
        QTRY_VERIFY(kept.isNull());
        // Dropped points were deleted too: only the vehicle's other children remain.
        QCOMPARE(v->findChildren<VntQGeoCoordinate*>(QString(), Qt::FindDirectChildrenOnly).count(), 0);
    }

    void orbitFollowsTelemetry()
    {
        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy active(c.vehicle.data(), &Vehicle::orbitActiveChanged);

        mavlink_orbit_execution_status_t orbit {};
        // The sign holds the direction of the orbit: -50 becomes a circle with a radius of 50 that
        // is flown counter-clockwise.
        orbit.radius = -50.0f;
        orbit.x = 470000000;
        orbit.y = 80000000;
        QVERIFY(_deliver(c, MAVLINK_MSG_ID_ORBIT_EXECUTION_STATUS, payloadOf(orbit)));
        VntMapCircle* circle = c.vehicle->orbitMapCircle();
        QVERIFY(c.vehicle->orbitActive());
        QCOMPARE(circle->radius()->rawValue().toDouble(), 50.0);
        QVERIFY(!circle->clockwiseRotation());
        QVERIFY(circle->showRotation());
        QVERIFY(near(circle->center().latitude(), 47.0));
        QCOMPARE(active.count(), 1);

        // Three seconds without a report end the orbit.
        QVERIFY(active.wait(kVntWaitMs));
        QVERIFY(!c.vehicle->orbitActive());
    }

    void prearmTextsAndMarkup()
    {
        Connected c;
        QVERIFY(_connect(c));
        UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
        QSignalSpy texts(c.vehicle.data(), &Vehicle::textMessageReceived);
        QSignalSpy prearm(c.vehicle.data(), &Vehicle::prearmErrorChanged);

        // The helper returns a list because a long text takes several frames. The spy on
        // textMessageReceived counts whole texts, so each of these loops raises it by one.
        for (const QByteArray& frame : SimulatedTelemetry::statusTextFrames(c.sim.get(), 4, QStringLiteral("PreArm: GPS not ready"), 0)) {
            QVERIFY(c.sim->send(frame));
        }
        QTRY_COMPARE(texts.count(), 1);
        QCOMPARE(c.vehicle->prearmError(), QStringLiteral("PreArm: GPS not ready"));
        QCOMPARE(prearm.count(), 1);
        // Repeated within 10 s: listed again, not set again.
        for (const QByteArray& frame : SimulatedTelemetry::statusTextFrames(c.sim.get(), 4, QStringLiteral("PreArm: GPS not ready"), 0)) {
            QVERIFY(c.sim->send(frame));
        }
        // Waiting for the text first makes the check of the other spy meaningful: the repeated
        // text has been handled and still the error was not announced again.
        QTRY_COMPARE(texts.count(), 2);
        QCOMPARE(prearm.count(), 1);
        // Still within the repeat window two seconds later: not announced again.
        QTest::qWait(2000);
        for (const QByteArray& frame : SimulatedTelemetry::statusTextFrames(c.sim.get(), 4, QStringLiteral("PreArm: GPS not ready"), 0)) {
            QVERIFY(c.sim->send(frame));
        }
        QTRY_COMPARE(texts.count(), 3);
        QCOMPARE(prearm.count(), 1);

        // A long text in chunks with markup in it reaches the list whole and escaped.
        const QString longText = QStringLiteral("<img src=\"http://example.com/x.png\"> ") + QString(60, QLatin1Char('z'));
        // The text has 97 characters and one STATUSTEXT holds 50, so it needs more than one frame.
        // The id 5 ties the chunks together, while the short texts above use 0.
        for (const QByteArray& frame : SimulatedTelemetry::statusTextFrames(c.sim.get(), 3, longText, 5)) {
            QVERIFY(c.sim->send(frame));
        }
        QTRY_COMPARE(texts.count(), 4);
        // The signal carries the text as it was sent. Escaping is left to the message list, so a
        // slot that shows this argument as rich text has to escape it itself.
        QCOMPARE(texts.last().at(3).toString(), longText);
        // The check for an empty list comes first, because last() must not be called on one.
        QTRY_VERIFY(!handler->messages().isEmpty() && handler->messages().last().text == longText);
        const QString line = handler->messages().last().formattedText;
        // The list keeps both forms: text is the original and formattedText the escaped one, in
        // which the tag shows as characters and loads no image.
        QVERIFY(line.contains(QStringLiteral("&lt;img src=&quot;http://example.com/x.png&quot;&gt;")));
        QVERIFY(!line.contains(QStringLiteral("<img")));
    }

    // The simulated vehicle streams its usual telemetry: it reaches the
    // vehicle's facts, its groups and the message list.
    void simulatedVehicleStream()
    {
        Connected c;
        QVERIFY(_connect(c));
        UASMessageHandler* handler = vntApp()->toolbox()->uasMessageHandler();
        SimulatedTelemetry telemetry(c.sim.get());
        // Set before start, so that the stream carries this text from the beginning.
        telemetry.state().statusText = QStringLiteral("Takeoff detected");
        telemetry.start();

        Vehicle* v = c.vehicle;
        // The expected numbers here and below come from the simulated vehicle's own starting
        // state, for example a roll of 0.1 rad, or 5.73 degrees. Changing those defaults breaks
        // this test. Each value is waited for, since the messages arrive one after another.
        QTRY_VERIFY(near(factValue(v, "roll"), 0.1 * 57.29578, 1e-2));
        QTRY_VERIFY(near(v->coordinate().latitude(), 47.3977418) && near(v->coordinate().longitude(), 8.5455939));
        QTRY_VERIFY(near(factValue(v, "altitudeRelative"), 10.0));
        QTRY_VERIFY(near(factValue(v, "groundSpeed"), 5.0));
        QTRY_COMPARE(factValue(v, "throttlePct"), 42.0);
        QTRY_VERIFY(v->batteries()->count() == 2);   // SYS_STATUS and BATTERY_STATUS 0
        QTRY_VERIFY(near(factValue(v, "battery0.voltage"), 12.6));
        QTRY_VERIFY(v->flying());
        QTRY_VERIFY(!handler->messages().isEmpty()
                                 && handler->messages().last().text == QStringLiteral("Takeoff detected"));
        telemetry.stop();
    }
};

// These tests need the running application and not just an event loop: the slots above reach the
// message list through vntApp() and its toolbox.
VNT_TEST_APP_MAIN(VehicleTelemetryTest)
#include "VehicleTelemetryTest.moc"
