#include "VehicleTestFixture.h"

#include "APMMavlinkStreamRateSettings.h"
#include "AppSettings.h"
#include "GeoFenceManager.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "VehicleFlightClock.h"
#include "VehicleReturnHandler.h"
#include "VehicleRepeatSender.h"
#include "VehicleReturnWatch.h"
#include "VehicleStaleWatch.h"
#include "VntTestApp.h"

#include "mavlink_enums.h"
#include "mavlink_msg_attitude.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_command_ack.h"
#include "mavlink_msg_heartbeat.h"
#include "mavlink_msg_home_position.h"
#include "mavlink_msg_request_data_stream.h"
#include "mavlink_msg_system_time.h"

#include <QtTest>

#include <cmath>

// A vehicle that comes back after a lost link or restarts is set up again
// (stream requests, message intervals, home), values that go quiet show as
// stale, the flight time stands still while nothing comes, and the
// vehicle's stored plan is read by itself after the connect.
class VehicleReturnTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void returnWatch_data();
    void returnWatch();
    void setUpAgainOnTheWire_data();
    void setUpAgainOnTheWire();
    void restartForgetsHome_data();
    void restartForgetsHome();
    void streamsAskedAgain_data();
    void streamsAskedAgain();
    void staleWatch_data();
    void staleWatch();
    void staleGroupsOfAVehicle();
    void flightClockStandsStillWhileLost();
    void storedPlanReadAfterConnect_data();
    void storedPlanReadAfterConnect();
};

namespace {

constexpr uint32_t requestDataStreamId = MAVLINK_MSG_ID_REQUEST_DATA_STREAM;
constexpr uint32_t commandLongId       = MAVLINK_MSG_ID_COMMAND_LONG;
constexpr uint32_t homePositionId      = 242;   // HOME_POSITION

VehicleStaleWatch* staleWatchOf(Vehicle* vehicle)
{
    return qobject_cast<VehicleStaleWatch*>(vehicle->getFactGroup(QLatin1String(VehicleStaleWatch::factGroupName)));
}

APMMavlinkStreamRateSettings* streamRates()
{
    return vntApp()->toolbox()->settingsManager()->apmMavlinkStreamRateSettings();
}

Fact* stationStartsStreams()
{
    return vntApp()->toolbox()->settingsManager()->appSettings()->apmStartMavlinkStreams();
}

// Leaves one stream asked for (position, 3 Hz): the connect's requests and
// those asked again stay few.
void askOnlyForPosition()
{
    for (Fact* fact : { streamRates()->streamRateRawSensors(), streamRates()->streamRateExtendedStatus(),
                        streamRates()->streamRateRCChannels(), streamRates()->streamRateExtra1(),
                        streamRates()->streamRateExtra2(), streamRates()->streamRateExtra3() }) {
        fact->setRawValue(-1);
    }
    streamRates()->streamRatePosition()->setRawValue(3);
}

// Sends every repeated message the vehicle has pending (each its due
// number of times) now, rather than tick by tick, and waits until sim has
// heard the station's next heartbeat: the link sends in order, so all of
// them have arrived then. False when the heartbeat did not come.
bool sendRepeatsNow(Vehicle* vehicle, SimulatedVehicle* sim)
{
    auto* repeats = vehicle->findChild<VehicleRepeatSender*>();
    while (repeats && repeats->pendingCount() > 0) {
        repeats->sendNext();
    }
    const int heartbeats = sim->receivedMessages(MAVLINK_MSG_ID_HEARTBEAT).count();
    return QTest::qWaitFor([&]() { return sim->receivedMessages(MAVLINK_MSG_ID_HEARTBEAT).count() > heartbeats; }, kVntWaitMs);
}

// Every COMMAND_LONG of command the simulated vehicle heard, as its param1 and param2.
QList<QPair<float, float>> commandsHeard(SimulatedVehicle* sim, int command)
{
    QList<QPair<float, float>> result;
    for (const mavlink_message_t& message : sim->receivedMessages(commandLongId)) {
        if (mavlink_msg_command_long_get_command(&message) == command) {
            result.append({ mavlink_msg_command_long_get_param1(&message), mavlink_msg_command_long_get_param2(&message) });
        }
    }
    return result;
}

// Waits until sim has heard no message msgid for quietMsecs (bounded).
void waitQuiet(SimulatedVehicle* sim, uint32_t msgid, int quietMsecs)
{
    QElapsedTimer limit;
    limit.start();
    int count = sim->receivedMessages(msgid).count();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietMsecs && limit.elapsed() < 60000) {
        QTest::qWait(100);
        const int now = sim->receivedMessages(msgid).count();
        if (now != count) {
            count = now;
            quiet.restart();
        }
    }
}

QByteArray homePosition(const QGeoCoordinate& home)
{
    mavlink_home_position_t position{};
    position.latitude  = int32_t(std::lround(home.latitude() * 1e7));
    position.longitude = int32_t(std::lround(home.longitude() * 1e7));
    position.altitude  = int32_t(std::lround(home.altitude() * 1000));
    return payloadOf(position);
}

QByteArray systemTime(uint32_t timeBootMs)
{
    mavlink_system_time_t time{};
    time.time_boot_ms = timeBootMs;
    return payloadOf(time);
}

} // namespace

void VehicleReturnTest::initTestCase()
{
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    StationFixture::keepDownloadsOnLoopback();
}

void VehicleReturnTest::cleanup()
{
    // The stream rates the wire tests narrowed go back to their defaults.
    stationStartsStreams()->setRawValue(stationStartsStreams()->rawDefaultValue());
    for (Fact* fact : { streamRates()->streamRateRawSensors(), streamRates()->streamRateExtendedStatus(),
                        streamRates()->streamRateRCChannels(), streamRates()->streamRatePosition(),
                        streamRates()->streamRateExtra1(), streamRates()->streamRateExtra2(),
                        streamRates()->streamRateExtra3() }) {
        fact->setRawValue(fact->rawDefaultValue());
    }
}

//-----------------------------------------------------------------------------
// What counts as a return or a restart

void VehicleReturnTest::returnWatch_data()
{
    // h<state>: heartbeat; t<id>:<ms>: boot time; L: lost; R: link connected
    // anew; S: streams stopped; F: streams flow again
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("events");  // one letter per step: - none, r returned, s restarted

    QTest::newRow("heartbeats only")              << "h4 h4 h4"                     << "---";
    QTest::newRow("heartbeat after lost link")    << "h4 L h4 h4"                   << "--r-";
    QTest::newRow("link connected anew")          << "h4 R h4"                      << "--r";
    QTest::newRow("heartbeat, streams stopped")   << "h4 S h4 h4"                   << "--r-";
    QTest::newRow("streams stopped, then again")  << "h4 S F h4"                    << "----";
    QTest::newRow("boot state after running")     << "h4 h1 h3"                     << "-s-";
    QTest::newRow("booting from the start")       << "h1 h3 h4"                     << "---";
    QTest::newRow("boot time moves on")           << "t2:5000 t2:6000 t2:6500"      << "---";
    QTest::newRow("boot time goes back")          << "t2:60000 t2:1000 t2:2000"     << "-s-";
    QTest::newRow("boot time back within slack")  << "t2:60000 t2:58001"            << "--";
    QTest::newRow("boot time back beyond slack")  << "t2:60000 t2:57999"            << "-s";
    QTest::newRow("ids followed apart")           << "t30:60000 t2:1000 t2:1500"    << "---";
    QTest::newRow("one restart, every id afresh") << "t30:60000 t2:60000 t30:100 t2:120" << "--s-";
}

void VehicleReturnTest::returnWatch()
{
    QFETCH(QString, steps);
    QFETCH(QString, events);

    VehicleReturnWatch watch;
    QString seen;
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        VehicleReturnWatch::Event event = VehicleReturnWatch::Event::None;
        if (step == QLatin1String("L")) {
            watch.communicationLost(true);
        } else if (step == QLatin1String("R")) {
            watch.linkReconnected();
        } else if (step == QLatin1String("S") || step == QLatin1String("F")) {
            watch.streamsStopped(step == QLatin1String("S"));
        } else if (step.startsWith(QLatin1Char('h'))) {
            event = watch.heartbeat(static_cast<uint8_t>(step.mid(1).toInt()));
        } else {
            const QStringList parts = step.mid(1).split(QLatin1Char(':'));
            event = watch.bootTime(parts[0].toUInt(), parts[1].toUInt());
        }
        seen += event == VehicleReturnWatch::Event::Returned ? QLatin1Char('r')
              : event == VehicleReturnWatch::Event::Restarted ? QLatin1Char('s') : QLatin1Char('-');
    }
    QCOMPARE(seen, events);
}

//-----------------------------------------------------------------------------
// The requests the returning vehicle gets, on the wire

void VehicleReturnTest::setUpAgainOnTheWire_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("setUpAgain");

    QTest::newRow("ArduPilot, back after lost link")   << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << "lostLink"  << true;
    QTest::newRow("ArduPilot, boot time goes back")    << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << "bootTime"  << true;
    QTest::newRow("ArduPilot, reports booting")        << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << "bootState" << true;
    QTest::newRow("ArduPilot, boot time moves on")     << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << "timeOn"    << false;
    QTest::newRow("PX4 type, back after lost link")    << int(MAV_AUTOPILOT_PX4)           << "lostLink"  << true;
}

void VehicleReturnTest::setUpAgainOnTheWire()
{
    QFETCH(int, autopilot);
    QFETCH(QString, how);
    QFETCH(bool, setUpAgain);

    // One stream keeps the connect's repeated requests short.
    askOnlyForPosition();

    ConnectedVehicle c;
    QVERIFY(c.connect(57, [autopilot](SimulatedVehicle* sim) { sim->setAutopilot(static_cast<uint8_t>(autopilot)); }));
    auto* handler = c.vehicle->findChild<VehicleReturnHandler*>();
    QVERIFY(handler);
    QSignalSpy returned(handler, &VehicleReturnHandler::vehicleReturned);
    // The connect's own requests are done before the vehicle goes away.
    waitQuiet(c.sim.get(), requestDataStreamId, 1500);
    waitQuiet(c.sim.get(), commandLongId, 1500);
    c.sim->clearReceived();

    if (how == QLatin1String("lostLink")) {
        QTRY_VERIFY(c.vehicle->vehicleLinkManager()->communicationLost());
        QVERIFY(c.sim->sendHeartbeat());
    } else if (how == QLatin1String("bootTime")) {
        QVERIFY(c.deliver(MAVLINK_MSG_ID_SYSTEM_TIME, systemTime(600000)));
        QVERIFY(c.deliver(MAVLINK_MSG_ID_SYSTEM_TIME, systemTime(1200)));
    } else if (how == QLatin1String("bootState")) {
        c.sim->setSystemStatus(MAV_STATE_ACTIVE);
        QVERIFY(c.sim->sendHeartbeat());
        c.sim->setSystemStatus(MAV_STATE_BOOT);
        QVERIFY(c.sim->sendHeartbeat());
    } else {
        QVERIFY(c.deliver(MAVLINK_MSG_ID_SYSTEM_TIME, systemTime(600000)));
        QVERIFY(c.deliver(MAVLINK_MSG_ID_SYSTEM_TIME, systemTime(601000)));
    }

    if (!setUpAgain) {
        QTest::qWait(2000);
        QCOMPARE(returned.count(), 0);
        QVERIFY(c.sim->receivedMessages(requestDataStreamId).isEmpty());
        QVERIFY(commandsHeard(c.sim.get(), MAV_CMD_REQUEST_MESSAGE).isEmpty());
        return;
    }

    QTRY_COMPARE(returned.count(), 1);
    // Its home is read again.
    QTRY_VERIFY(!commandsHeard(c.sim.get(), MAV_CMD_REQUEST_MESSAGE).isEmpty());
    QCOMPARE(commandsHeard(c.sim.get(), MAV_CMD_REQUEST_MESSAGE).first().first, float(homePositionId));

    if (autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA) {
        // The streams and the home position's interval, as on connect.
        QTRY_VERIFY(!c.sim->receivedMessages(requestDataStreamId).isEmpty());
        const mavlink_message_t request = c.sim->receivedMessages(requestDataStreamId).first();
        QCOMPARE(int(mavlink_msg_request_data_stream_get_req_stream_id(&request)), int(MAV_DATA_STREAM_POSITION));
        QCOMPARE(int(mavlink_msg_request_data_stream_get_req_message_rate(&request)), 3);
        QCOMPARE(int(mavlink_msg_request_data_stream_get_start_stop(&request)), 1);
        QTRY_VERIFY(!commandsHeard(c.sim.get(), MAV_CMD_SET_MESSAGE_INTERVAL).isEmpty());
        QCOMPARE(commandsHeard(c.sim.get(), MAV_CMD_SET_MESSAGE_INTERVAL).first(),
                 (QPair<float, float>(float(homePositionId), 1000000.0f)));
    } else {
        QTest::qWait(1000);
        QVERIFY(c.sim->receivedMessages(requestDataStreamId).isEmpty());
    }

    // A second sign right after is the same return: set up once.
    QVERIFY(c.deliver(MAVLINK_MSG_ID_SYSTEM_TIME, systemTime(900000)));
    QVERIFY(c.deliver(MAVLINK_MSG_ID_SYSTEM_TIME, systemTime(100)));
    QTest::qWait(300);
    QCOMPARE(returned.count(), 1);
}

//-----------------------------------------------------------------------------
// The home told before a restart

void VehicleReturnTest::restartForgetsHome_data()
{
    // Steps: t<ms> SYSTEM_TIME, b heartbeats reporting active then boot, L
    // the link lost (waited for) and a heartbeat back, a: the station asks
    // for the home now (REQUEST_MESSAGE HOME_POSITION), answered at once.
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("forgotten");

    const int arduPilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
    QTest::newRow("boot time goes back")            << arduPilot << "t600000 t1200 a"   << true;
    QTest::newRow("reports booting")                << arduPilot << "b a"               << true;
    QTest::newRow("PX4 type, boot time goes back")  << int(MAV_AUTOPILOT_PX4) << "t600000 t1200 a" << true;
    QTest::newRow("boot time moves on")             << arduPilot << "t600000 t601000"   << false;
    QTest::newRow("back after a lost link")         << arduPilot << "L a"               << false;
    // The link's return set the vehicle up moments before its boot time
    // showed the restart: forgotten all the same, and asked for again.
    QTest::newRow("lost link, then boot time back") << arduPilot << "t600000 L a t1200 a" << true;
}

void VehicleReturnTest::restartForgetsHome()
{
    QFETCH(int, autopilot);
    QFETCH(QString, steps);
    QFETCH(bool, forgotten);

    askOnlyForPosition();
    ConnectedVehicle c;
    QVERIFY(c.connect(59, [autopilot](SimulatedVehicle* sim) { sim->setAutopilot(static_cast<uint8_t>(autopilot)); }));
    waitQuiet(c.sim.get(), commandLongId, 1500);
    const QGeoCoordinate oldHome(47.3977, 8.5456, 488);
    const QGeoCoordinate newHome(47.4076, 8.5456, 502);   // 1.1 km north
    QVERIFY(c.deliver(MAVLINK_MSG_ID_HOME_POSITION, homePosition(oldHome)));
    QCOMPARE(c.vehicle->homePosition(), oldHome);
    c.sim->clearReceived();
    QSignalSpy homes(c.vehicle.data(), &Vehicle::homePositionChanged);

    int asked = 0;
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        if (step.startsWith(QLatin1Char('t'))) {
            QVERIFY(c.deliver(MAVLINK_MSG_ID_SYSTEM_TIME, systemTime(step.mid(1).toUInt())));
        } else if (step == QLatin1String("b")) {
            c.sim->setSystemStatus(MAV_STATE_ACTIVE);
            QVERIFY(c.deliverHeartbeat());
            c.sim->setSystemStatus(MAV_STATE_BOOT);
            QVERIFY(c.deliverHeartbeat());
        } else if (step == QLatin1String("L")) {
            QTRY_VERIFY_WITH_TIMEOUT(c.vehicle->vehicleLinkManager()->communicationLost(), kVntWaitMs);
            QVERIFY(c.deliverHeartbeat());
        } else if (step == QLatin1String("a")) {
            asked++;
            QTRY_COMPARE_WITH_TIMEOUT(commandsHeard(c.sim.get(), MAV_CMD_REQUEST_MESSAGE).count(), asked, kVntWaitMs);
            QCOMPARE(commandsHeard(c.sim.get(), MAV_CMD_REQUEST_MESSAGE).last().first, float(homePositionId));
            mavlink_command_ack_t ack{};
            ack.command = MAV_CMD_REQUEST_MESSAGE;
            ack.result = MAV_RESULT_ACCEPTED;
            ack.target_system = 255;
            ack.target_component = 190;
            QVERIFY(c.deliver(MAVLINK_MSG_ID_COMMAND_ACK, payloadOf(ack)));
        }
    }

    if (forgotten) {
        QVERIFY(!c.vehicle->homePosition().isValid());
        QCOMPARE(homes.count(), 1);
        QVERIFY(!homes.first().first().value<QGeoCoordinate>().isValid());
    } else {
        QCOMPARE(c.vehicle->homePosition(), oldHome);
        QCOMPARE(homes.count(), 0);
    }
    // The home asked for once per sign set up, once more for a restart seen
    // while a set-up was not due, and no more.
    QVERIFY(sendRepeatsNow(c.vehicle, c.sim.get()));
    waitQuiet(c.sim.get(), commandLongId, 1500);
    QCOMPARE(commandsHeard(c.sim.get(), MAV_CMD_REQUEST_MESSAGE).count(), asked);

    // The vehicle tells the home it has now: that one is its home.
    QVERIFY(c.deliver(MAVLINK_MSG_ID_HOME_POSITION, homePosition(newHome)));
    QCOMPARE(c.vehicle->homePosition(), newHome);
}

//-----------------------------------------------------------------------------
// Streams asked for again while heartbeats come without telemetry

void VehicleReturnTest::streamsAskedAgain_data()
{
    // Steps on the handler's clock (from 0): +<ms> time passes, h a
    // heartbeat, t an attitude (telemetry).
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("startsStreams");   // the station starts ArduPilot's streams
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("askedAt");      // the clock when the streams were asked again

    const auto times = [](int count, const QString& step) {
        QStringList steps;
        for (int i = 0; i < count; i++) {
            steps << step;
        }
        return steps.join(QLatin1Char(' '));
    };
    const int arduPilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
    const QString second = QStringLiteral("+1000 h");
    const QString secondWithTelemetry = QStringLiteral("+1000 h t");

    QTest::newRow("telemetry flowing: never")
        << arduPilot << true << times(12, secondWithTelemetry) << "";
    QTest::newRow("no telemetry since the heartbeats began: every 5 s")
        << arduPilot << true << times(12, second) << "5000 10000";
    QTest::newRow("telemetry stops after having flowed: 5 s after the last")
        << arduPilot << true << times(6, secondWithTelemetry) + QLatin1Char(' ') + times(8, second) << "11000";
    QTest::newRow("telemetry back after the request: once")
        << arduPilot << true << times(5, second) + QLatin1Char(' ') + times(10, secondWithTelemetry) << "5000";
    QTest::newRow("1 ms short of the wait, then at it")
        << arduPilot << true << "+4999 h +1 h" << "5000";
    QTest::newRow("a long silence: at the next heartbeat, once")
        << arduPilot << true << "+20000 h h +4999 h" << "20000";
    QTest::newRow("PX4 type: never")
        << int(MAV_AUTOPILOT_PX4) << true << times(12, second) << "";
    QTest::newRow("streams left to the vehicle: never")
        << arduPilot << false << times(12, second) << "";
}

void VehicleReturnTest::streamsAskedAgain()
{
    QFETCH(int, autopilot);
    QFETCH(bool, startsStreams);
    QFETCH(QString, steps);
    QFETCH(QString, askedAt);

    askOnlyForPosition();
    stationStartsStreams()->setRawValue(startsStreams);
    ConnectedVehicle c;
    QVERIFY(c.connect(61, [autopilot](SimulatedVehicle* sim) { sim->setAutopilot(static_cast<uint8_t>(autopilot)); }));
    // Heartbeats of its own keep the link from counting as lost (a return
    // would set the vehicle up again); each meets the clock where the
    // steps left it, as the steps' own heartbeats do.
    c.sim->startHeartbeats(1000);
    auto* handler = c.vehicle->findChild<VehicleReturnHandler*>();
    QVERIFY(handler);
    // The connect's own requests are done before the clock starts.
    QVERIFY(sendRepeatsNow(c.vehicle, c.sim.get()));
    waitQuiet(c.sim.get(), commandLongId, 1500);
    c.sim->clearReceived();
    // Stale groups would count as a return: they stay as they are.
    VehicleStaleWatch* staleWatch = staleWatchOf(c.vehicle);
    QVERIFY(staleWatch);
    staleWatch->setClock([]() { return qint64(0); });
    qint64 now = 0;
    handler->setClock([&now]() { return now; });

    mavlink_attitude_t attitude{};
    QStringList asked;
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int before = handler->streamRequestsAgain();
        if (step.startsWith(QLatin1Char('+'))) {
            now += step.mid(1).toLongLong();
        } else if (step == QLatin1String("h")) {
            QVERIFY(c.deliverHeartbeat());
        } else {
            attitude.time_boot_ms = static_cast<uint32_t>(600000 + now);
            QVERIFY(c.deliver(MAVLINK_MSG_ID_ATTITUDE, payloadOf(attitude)));
        }
        if (handler->streamRequestsAgain() != before) {
            asked << QString::number(now);
        }
        // Each request goes out whole before the next.
        if (handler->streamRequestsAgain() != before) {
            QVERIFY(sendRepeatsNow(c.vehicle, c.sim.get()));
        }
    }
    QCOMPARE(asked.join(QLatin1Char(' ')), askedAt);
    QCOMPARE(handler->streamRequestsAgain(), asked.count());
    QCOMPARE(handler->setUps(), 0);

    // On the wire: the one stream, each request sent as often as the
    // repeat sender sends a message.
    QVERIFY(sendRepeatsNow(c.vehicle, c.sim.get()));
    QCOMPARE(c.sim->receivedMessages(requestDataStreamId).count(), asked.count() * VehicleRepeatSender::sendsPerMessage);
    for (const mavlink_message_t& request : c.sim->receivedMessages(requestDataStreamId)) {
        QCOMPARE(int(mavlink_msg_request_data_stream_get_req_stream_id(&request)), int(MAV_DATA_STREAM_POSITION));
        QCOMPARE(int(mavlink_msg_request_data_stream_get_req_message_rate(&request)), 3);
        QCOMPARE(int(mavlink_msg_request_data_stream_get_start_stop(&request)), 1);
    }
    // Only the streams: the home position's interval is set up on a return.
    QVERIFY(commandsHeard(c.sim.get(), MAV_CMD_SET_MESSAGE_INTERVAL).isEmpty());
    c.sim->stopHeartbeats();
}

//-----------------------------------------------------------------------------
// Stale value groups

void VehicleReturnTest::staleWatch_data()
{
    QTest::addColumn<uint>("messageId");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QString>("group");

    // Stale after more than 5 intervals, and never within a second.
    QTest::newRow("attitude 10 Hz, 0.9 s quiet") << uint(30)  << 100  << 900  << false << "attitude";
    QTest::newRow("attitude 10 Hz, 1.1 s quiet") << uint(30)  << 100  << 1100 << true  << "attitude";
    QTest::newRow("position 2 Hz, 2.4 s quiet")  << uint(33)  << 500  << 2400 << false << "position";
    QTest::newRow("position 2 Hz, 2.6 s quiet")  << uint(33)  << 500  << 2600 << true  << "position";
    QTest::newRow("battery 1 Hz, 5.1 s quiet")   << uint(147) << 1000 << 5100 << true  << "battery";
    QTest::newRow("battery 1 Hz, 4.9 s quiet")   << uint(1)   << 1000 << 4900 << false << "battery";
    QTest::newRow("gps 5 Hz, 1.1 s quiet")       << uint(24)  << 200  << 1100 << true  << "gps";
    QTest::newRow("speed 4 Hz, 1.3 s quiet")     << uint(74)  << 250  << 1300 << true  << "speed";
    QTest::newRow("other messages, no group")    << uint(0)   << 100  << 9000 << false << "";
}

void VehicleReturnTest::staleWatch()
{
    QFETCH(uint, messageId);
    QFETCH(int, intervalMs);
    QFETCH(int, silenceMs);
    QFETCH(bool, stale);
    QFETCH(QString, group);

    qint64 now = 1000;
    VehicleStaleWatch watch;
    watch.setClock([&now]() { return now; });
    QSignalSpy changed(&watch, &VehicleStaleWatch::staleGroupsChanged);
    for (int i = 0; i < 10; i++) {
        watch.messageReceived(messageId);
        watch.check();
        now += intervalMs;
    }
    now -= intervalMs;
    if (!group.isEmpty()) {
        QCOMPARE(watch.interval(group), qint64(intervalMs));
    }
    now += silenceMs;
    watch.check();
    QCOMPARE(watch.staleGroups(), stale ? QStringList{group} : QStringList());
    QCOMPARE(changed.count(), stale ? 1 : 0);

    // The next message makes it fresh again.
    watch.messageReceived(messageId);
    QVERIFY(watch.staleGroups().isEmpty());
    QCOMPARE(changed.count(), stale ? 2 : 0);
}

void VehicleReturnTest::staleGroupsOfAVehicle()
{
    ConnectedVehicle c;
    QVERIFY(c.connect(58));
    VehicleStaleWatch* watch = staleWatchOf(c.vehicle);
    QVERIFY(watch);
    QSignalSpy changed(watch, &VehicleStaleWatch::staleGroupsChanged);
    Fact* attitudeStale = c.vehicle->getFact(QStringLiteral("stale.attitude"));
    QVERIFY(attitudeStale);
    mavlink_attitude_t attitude{};
    QTimer tenHertz;
    QObject::connect(&tenHertz, &QTimer::timeout, c.sim.get(), [&]() {
        attitude.time_boot_ms += 100;
        c.sim->send(c.sim->frame(MAVLINK_MSG_ID_ATTITUDE, payloadOf(attitude)));
    });
    tenHertz.start(100);
    QTRY_VERIFY(watch->interval(QStringLiteral("attitude")) > 0);
    QVERIFY(!watch->isStale(QStringLiteral("attitude")));
    QCOMPARE(attitudeStale->rawValue().toBool(), false);

    // The attitude stops while the heartbeats go on: only it goes stale.
    tenHertz.stop();
    c.sim->startHeartbeats(500);
    QTRY_VERIFY(watch->isStale(QStringLiteral("attitude")));
    QCOMPARE(attitudeStale->rawValue().toBool(), true);
    QVERIFY(!watch->isStale(QStringLiteral("position")));
    QVERIFY(!c.vehicle->vehicleLinkManager()->communicationLost());
    QVERIFY(changed.count() >= 1);
    tenHertz.start(100);
    QTRY_VERIFY(!watch->isStale(QStringLiteral("attitude")));
    QCOMPARE(attitudeStale->rawValue().toBool(), false);
    tenHertz.stop();
    c.sim->stopHeartbeats();
}

//-----------------------------------------------------------------------------
// Flight time

void VehicleReturnTest::flightClockStandsStillWhileLost()
{
    qint64 elapsed = 0;
    VehicleFlightClock clock([]() { return false; });
    clock.setElapsedSource([&elapsed]() { return elapsed; });
    clock.start();
    elapsed = 65000;
    QCOMPARE(clock.text(true), QStringLiteral("00:01:05"));

    clock.pause();
    QVERIFY(clock.paused());
    QVERIFY(!clock.running());
    elapsed = 125000;
    QCOMPARE(clock.text(true), QStringLiteral("00:01:05"));

    // Back: the time since arming, the silent minute included.
    QSignalSpy updated(&clock, &VehicleFlightClock::updated);
    clock.resume();
    QVERIFY(clock.running());
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.first().first().toDouble(), 125.0);
    QCOMPARE(clock.text(true), QStringLiteral("00:02:05"));

    // A disarmed vehicle's clock is not paused nor resumed.
    clock.stop();
    clock.pause();
    QVERIFY(!clock.paused());
    QVERIFY(!clock.running());

    // The vehicle's clock follows its lost link.
    ConnectedVehicle c;
    QVERIFY(c.connect(59, [](SimulatedVehicle* sim) {
        sim->setBaseMode(MAV_MODE_FLAG_SAFETY_ARMED);
    }));
    QTRY_VERIFY(c.vehicle->armed());
    QTRY_VERIFY(c.vehicle->vehicleLinkManager()->communicationLost());
    const QString frozen = c.vehicle->flightTime();
    QTest::qWait(2100);
    QCOMPARE(c.vehicle->flightTime(), frozen);
    QVERIFY(c.sim->sendHeartbeat());
    QTRY_VERIFY(!c.vehicle->vehicleLinkManager()->communicationLost());
    QTRY_VERIFY(c.vehicle->flightTime() != frozen);
}

//-----------------------------------------------------------------------------
// The stored plan, read after the connect

void VehicleReturnTest::storedPlanReadAfterConnect_data()
{
    QTest::addColumn<quint64>("capabilities");
    QTest::addColumn<int>("fenceReads");
    QTest::addColumn<int>("rallyReads");

    const quint64 missionInt = 0x4, fence = 0x4000, rally = 0x8000, mavlink2 = 0x2000;
    QTest::newRow("mission, fence and rally") << quint64(missionInt | fence | rally | mavlink2) << 1 << 1;
    QTest::newRow("mission only")             << quint64(missionInt | mavlink2)                 << 0 << 0;
}

void VehicleReturnTest::storedPlanReadAfterConnect()
{
    QFETCH(quint64, capabilities);
    QFETCH(int, fenceReads);
    QFETCH(int, rallyReads);

    ConnectedVehicle c;
    SimulatedMissionServer* missions = nullptr;
    QVERIFY(c.connect(60, [&](SimulatedVehicle* sim) {
        sim->answerConnectRequests(capabilities);
        c.server = new SimulatedParameterServer(sim);
        c.server->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, 60);
        missions = new SimulatedMissionServer(sim);
        QList<SimulatedMissionServer::Item> mission;
        for (int i = 0; i < 4; i++) {
            SimulatedMissionServer::Item item;
            item.seq = static_cast<uint16_t>(i);
            item.frame = 3;
            item.command = 16;
            item.autocontinue = 1;
            item.x = 470000000 + i * 1000;
            item.y = 85000000;
            item.z = 20;
            mission.append(item);
        }
        missions->setItems(MAV_MISSION_TYPE_MISSION, mission);
        SimulatedMissionServer::Item rallyPoint;
        rallyPoint.frame = 3;
        rallyPoint.command = 5100;   // MAV_CMD_NAV_RALLY_POINT
        rallyPoint.x = 470010000;
        rallyPoint.y = 85010000;
        rallyPoint.z = 30;
        missions->setItems(MAV_MISSION_TYPE_RALLY, { rallyPoint });
    }));
    // Nobody asks: the connect sequence's end reads the plan.
    QTRY_VERIFY(c.vehicle->initialPlanRequestComplete());
    QCOMPARE(c.vehicle->missionManager()->missionItems().count(), 4);
    QCOMPARE(missions->listRequests(MAV_MISSION_TYPE_MISSION), 1);
    QCOMPARE(missions->listRequests(MAV_MISSION_TYPE_FENCE), fenceReads);
    QCOMPARE(missions->listRequests(MAV_MISSION_TYPE_RALLY), rallyReads);
    QCOMPARE(c.vehicle->rallyPointManager()->points().count(), rallyReads);

    // Once only.
    QTest::qWait(500);
    QCOMPARE(missions->listRequests(MAV_MISSION_TYPE_MISSION), 1);
}

VNT_TEST_APP_MAIN(VehicleReturnTest)
#include "VehicleReturnTest.moc"
