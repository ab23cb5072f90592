#include "VehicleTestFixture.h"

#include "AppSettings.h"
#include "AutoPilotPlugin.h"
#include "Fact.h"
#include "InitialConnectStateMachine.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "ParameterManager.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "SimulatedParameterServer.h"
#include "VntStopMissionFollowing.h"
#include "VntTestApp.h"

#include "mavlink_enums.h"
#include "mavlink_msg_battery_status.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_logging_ack.h"
#include "mavlink_msg_logging_data_acked.h"
#include "mavlink_msg_param_map_rc.h"
#include "mavlink_msg_request_data_stream.h"
#include "mavlink_msg_system_time.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr uint32_t systemTimeId        = 2;
constexpr uint32_t paramRequestListId  = 21;
constexpr uint32_t requestDataStreamId = 66;
constexpr uint32_t loggingDataAckedId  = 267;
constexpr uint32_t loggingAckId        = 268;
constexpr uint32_t batteryStatusId     = 147;
constexpr uint32_t paramMapRcId        = 50;
constexpr uint32_t commandLongId       = 76;

QStringList csvLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// What a vehicle sends on its own and what it logs, against a simulated
// vehicle over loopback UDP: the station's time once parameters are ready,
// log-data acknowledgements, repeated stream requests, the tuning rates and
// the CSV telemetry log.
class VehicleStreamsSimTest : public QObject
{
    Q_OBJECT

private:
    using Connected = ConnectedVehicle;

    // The simulated vehicle also serves the airframe's flight-time parameters.
    static void _serveFlightTime(Connected& c, SimulatedVehicle* sim)
    {
        c.server = new SimulatedParameterServer(sim);
        c.server->setInt(QStringLiteral("LND_FLIGHT_T_HI"), MAV_PARAM_TYPE_UINT32, 1);
        c.server->setInt(QStringLiteral("LND_FLIGHT_T_LO"), MAV_PARAM_TYPE_UINT32, 0);
    }

    static bool _connect(Connected& c, uint8_t systemId)
    {
        return c.connect(systemId, [&c](SimulatedVehicle* sim) { _serveFlightTime(c, sim); });
    }

    static AppSettings* _appSettings()
    {
        return vntApp()->toolbox()->settingsManager()->appSettings();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        vntStopMissionFollowing();
    }

    // SYSTEM_TIME goes out twice when the parameters are ready, and the hobbs
    // meter reads the airframe's flight-time parameters.
    void systemTimeTwiceWhenParametersReady()
    {
        // Connected by hand: the shared connect forgets what the simulated
        // vehicle heard once the connect sequence settles, which may be after
        // the parameters were ready. Here nothing is forgotten.
        Connected c;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        StationFixture::keepDownloadsOnLoopback();
        c.link = c.station.connectUdpLink();
        QVERIFY(c.link);
        c.sim = StationFixture::simulatedVehicle(c.link, 41);
        QVERIFY(c.sim);
        c.sim->answerConnectRequests(0x2000);
        _serveFlightTime(c, c.sim.get());
        c.vehicle = c.station.hear(c.sim.get());
        QVERIFY(c.vehicle && c.station.waitUntilActive(c.vehicle));

        ParameterManager* parameters = c.vehicle->parameterManager();
        QTRY_VERIFY(parameters->parametersReady());
        QTRY_COMPARE(c.sim->receivedMessages(systemTimeId).count(), 2);
        QTest::qWait(300);
        QCOMPARE(c.sim->receivedMessages(systemTimeId).count(), 2);

        for (const mavlink_message_t& message : c.sim->receivedMessages(systemTimeId)) {
            const qint64 unixMsecs = static_cast<qint64>(mavlink_msg_system_time_get_time_unix_usec(&message) / 1000);
            QVERIFY(unixMsecs >= before && unixMsecs <= QDateTime::currentMSecsSinceEpoch());
            QCOMPARE(mavlink_msg_system_time_get_time_boot_ms(&message), 0u);
            QCOMPARE(int(message.compid), 190);
        }

        QTRY_COMPARE(c.vehicle->hobbs()->rawValue().toString(), QStringLiteral("0001:11:34"));
        QCOMPARE(c.vehicle->hobbsMeter(), QStringLiteral("0001:11:34"));
    }

    // The station's time leaves as the parameter load completes, not after
    // the work that follows it (the setup pages' checks, which on a busy
    // machine take long): here those checks stall the GUI thread for 1.5 s,
    // and both SYSTEM_TIME messages are written on the link's own thread
    // before the stall ends.
    void systemTimeAsTheLoadCompletes()
    {
        Connected c;
        StationFixture::keepDownloadsOnLoopback();
        c.link = c.station.connectUdpLink();
        QVERIFY(c.link);
        c.sim = StationFixture::simulatedVehicle(c.link, 43);
        QVERIFY(c.sim);
        c.sim->answerConnectRequests(0x2000);
        _serveFlightTime(c, c.sim.get());

        // When the link writes each SYSTEM_TIME (its own thread).
        struct Sends {
            QElapsedTimer clock;
            QMutex        mutex;
            QList<qint64> at;
        };
        const auto sends = std::make_shared<Sends>();
        sends->clock.start();
        QElapsedTimer& clock = sends->clock;
        const QMetaObject::Connection watch = connect(c.link.get(), &LinkInterface::bytesSent, this, [sends](LinkInterface*, const QByteArray& frame) {
            const bool v2 = frame.size() > 9 && uint8_t(frame[0]) == 0xFD;
            const uint32_t msgid = v2 ? uint8_t(frame[7]) | (uint8_t(frame[8]) << 8) | (uint8_t(frame[9]) << 16)
                                      : (frame.size() > 5 ? uint8_t(frame[5]) : 0xFFFFFF);
            if (msgid == systemTimeId) {
                QMutexLocker lock(&sends->mutex);
                sends->at.append(sends->clock.elapsed());
            }
        }, Qt::DirectConnection);

        c.vehicle = c.station.hear(c.sim.get());
        QVERIFY(c.vehicle);
        AutoPilotPlugin* autopilot = c.vehicle->autopilot();
        QVERIFY(autopilot);
        qint64 stallStart = -1;
        // The checks run once the values are all in (parametersReady() turns
        // true just before them).
        const QMetaObject::Connection stall = connect(autopilot, &AutoPilotPlugin::vehicleComponentsChanged, this, [&]() {
            if (stallStart < 0 && c.vehicle->parameterManager()->parametersReady()) {
                stallStart = clock.elapsed();
                QThread::msleep(1500);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(c.vehicle->parameterManager()->parametersReady(), 30000);
        QVERIFY2(stallStart >= 0, "the setup pages' checks did not run");
        QTRY_COMPARE(c.sim->receivedMessages(systemTimeId).count(), 2);
        disconnect(stall);
        disconnect(watch);
        QMutexLocker lock(&sends->mutex);
        const QList<qint64> sentAt = sends->at;
        lock.unlock();
        QCOMPARE(sentAt.count(), 2);
        for (qint64 at : sentAt) {
            QVERIFY2(at < stallStart + 1000, qPrintable(QStringLiteral("sent %1 ms after the checks began").arg(at - stallStart)));
        }
    }

    // Every report that the parameters are not ready yet sends the time twice
    // (the vehicle listens to the parameter manager once) and leaves the
    // connect sequence where it is.
    void systemTimeTwicePerParametersNotReady()
    {
        Connected c;
        StationFixture::keepDownloadsOnLoopback();
        c.link = c.station.connectUdpLink();
        QVERIFY(c.link);
        c.sim = StationFixture::simulatedVehicle(c.link, 49);
        QVERIFY(c.sim);
        c.sim->answerConnectRequests(0x2000);
        // No parameter server: the parameters stay not ready.
        c.vehicle = c.station.hear(c.sim.get());
        QVERIFY(c.vehicle && c.station.waitUntilActive(c.vehicle));
        ParameterManager* parameters = c.vehicle->parameterManager();
        // The connect sequence waits in its parameter step.
        QTRY_VERIFY(!c.sim->receivedMessages(paramRequestListId).isEmpty());
        QVERIFY(!parameters->parametersReady());
        c.sim->clearReceived();

        emit parameters->parametersReadyChanged(false);
        emit parameters->parametersReadyChanged(false);
        QTRY_COMPARE(c.sim->receivedMessages(systemTimeId).count(), 4);
        QTest::qWait(300);
        QCOMPARE(c.sim->receivedMessages(systemTimeId).count(), 4);
        QVERIFY(!parameters->parametersReady());

        // A first rally-point download that ends meanwhile marks the initial
        // plan request complete but does not announce the connection: the
        // parameters are not in yet.
        int announced = 0;
        QObject context;
        connect(c.vehicle.data(), &Vehicle::initialConnectComplete, &context, [&]() { announced++; });
        emit c.vehicle->rallyPointManager()->loadComplete();
        QVERIFY(c.vehicle->initialPlanRequestComplete());
        QCoreApplication::processEvents();
        QCOMPARE(announced, 0);
        QCOMPARE(c.vehicle->initialConnectStateMachine()->stateIndex(), 2);
    }

    void loggingAckForEveryLoggingDataAcked()
    {
        Connected c;
        QVERIFY(_connect(c, 42));
        c.sim->clearReceived();

        for (uint16_t sequence : { uint16_t(1234), uint16_t(1235) }) {
            mavlink_logging_data_acked_t block {};
            block.sequence      = sequence;
            block.target_system = 255;
            block.length        = 4;
            QVERIFY(c.sim->send(c.sim->frame(loggingDataAckedId, payloadOf(block))));
        }
        QTRY_COMPARE(c.sim->receivedMessages(loggingAckId).count(), 2);
        const QList<mavlink_message_t> acks = c.sim->receivedMessages(loggingAckId);
        QCOMPARE(mavlink_msg_logging_ack_get_sequence(&acks.at(0)), uint16_t(1234));
        QCOMPARE(mavlink_msg_logging_ack_get_sequence(&acks.at(1)), uint16_t(1235));
        QCOMPARE(int(mavlink_msg_logging_ack_get_target_system(&acks.at(0))), 42);
        QCOMPARE(int(mavlink_msg_logging_ack_get_target_component(&acks.at(0))), 1);
    }

    // Parameter-to-RC mapping, the camera trigger, and gimbal steps that wait
    // for the gimbal's first report.
    void paramMapCameraAndGimbal()
    {
        Connected c;
        QVERIFY(_connect(c, 46));
        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        c.sim->clearReceived();

        c.vehicle->sendParamMapRC(QStringLiteral("MC_ROLLRATE_P_LONGER"), 0.5, 0.15, 2, 0.05, 0.3);
        QTRY_COMPARE(c.sim->receivedMessages(paramMapRcId).count(), 1);
        mavlink_message_t map = c.sim->receivedMessages(paramMapRcId).first();
        char paramId[16];
        mavlink_msg_param_map_rc_get_param_id(&map, paramId);
        QCOMPARE(QByteArray(paramId, 16), QByteArray("MC_ROLLRATE_P_LO"));
        QCOMPARE(int(mavlink_msg_param_map_rc_get_param_index(&map)), -1);
        QCOMPARE(int(mavlink_msg_param_map_rc_get_parameter_rc_channel_index(&map)), 2);
        QCOMPARE(int(mavlink_msg_param_map_rc_get_target_component(&map)), 1);
        QCOMPARE(mavlink_msg_param_map_rc_get_param_value0(&map), 0.15f);
        QCOMPARE(mavlink_msg_param_map_rc_get_scale(&map), 0.5f);
        QCOMPARE(mavlink_msg_param_map_rc_get_param_value_max(&map), 0.3f);

        c.vehicle->clearAllParamMapRC();
        QTRY_COMPARE(c.sim->receivedMessages(paramMapRcId).count(), 4);
        for (int i = 1; i < 4; i++) {
            map = c.sim->receivedMessages(paramMapRcId).at(i);
            QCOMPARE(int(mavlink_msg_param_map_rc_get_param_index(&map)), -2);
            QCOMPARE(int(mavlink_msg_param_map_rc_get_parameter_rc_channel_index(&map)), i - 1);
        }

        c.vehicle->gimbalPitchStep(1);
        c.vehicle->gimbalYawStep(-1);
        c.vehicle->triggerSimpleCamera();
        QTRY_COMPARE(c.sim->receivedMessages(commandLongId).count(), 1);
        QTest::qWait(200);
        const QList<mavlink_message_t> commands = c.sim->receivedMessages(commandLongId);
        QCOMPARE(commands.count(), 1);
        QCOMPARE(int(mavlink_msg_command_long_get_command(&commands.first())), 203);
        QCOMPARE(mavlink_msg_command_long_get_param5(&commands.first()), 1.0f);
    }

    // Arming starts the flight time, which the vehicle updates every second.
    void flightTimeWhileArmed()
    {
        Connected c;
        QVERIFY(_connect(c, 47));
        QCOMPARE(c.vehicle->flightTime(), QStringLiteral("00:00:00"));
        QSignalSpy updates(c.vehicle.data(), &Vehicle::flightTimeUpdate);

        c.sim->setBaseMode(128);
        QVERIFY(c.sim->sendHeartbeat());
        QTRY_VERIFY(c.vehicle->armed());
        QTRY_VERIFY(c.vehicle->flightTimeFact()->rawValue().toDouble() >= 1);
        QVERIFY(updates.count() >= 1);
        QVERIFY(c.vehicle->flightTime().startsWith(QStringLiteral("00:00:0")));

        c.sim->setBaseMode(0);
        QVERIFY(c.sim->sendHeartbeat());
        QTRY_VERIFY(!c.vehicle->armed());
        const double flown = c.vehicle->flightTimeFact()->rawValue().toDouble();
        QTest::qWait(1300);
        QCOMPARE(c.vehicle->flightTimeFact()->rawValue().toDouble(), flown);
    }

    // The shown mission item counts from 1 on a PX4-type vehicle; without a
    // vehicle position there is no heading to it.
    void missionItemIndexAndHeading()
    {
        Connected c;
        QVERIFY(_connect(c, 48));
        // MISSION_CURRENT with seq 1 (little-endian, first field).
        QVERIFY(c.sim->send(c.sim->frame(42, QByteArray("\x01\x00", 2))));
        QTRY_COMPARE(c.vehicle->missionItemIndex()->rawValue().toInt(), 2);
        QVERIFY(std::isnan(c.vehicle->headingToNextWP()->rawValue().toDouble()));
    }

    // A stream request goes out five times, one tick of 500 ms apart.
    void dataStreamRequestRepeated()
    {
        Connected c;
        QVERIFY(_connect(c, 43));
        c.sim->clearReceived();

        QElapsedTimer clock;
        QList<qint64> arrivals;
        connect(c.sim.get(), &SimulatedVehicle::messageReceived, this, [&](const mavlink_message_t& message) {
            if (message.msgid == requestDataStreamId) {
                arrivals << clock.elapsed();
            }
        });
        clock.start();
        c.vehicle->requestDataStream(MAV_DATA_STREAM_EXTENDED_STATUS, 2, false);
        c.vehicle->requestDataStreamThroughMSgID(300, 10, false);

        // The single send of the message-id form goes out at once.
        QTRY_COMPARE_WITH_TIMEOUT(c.sim->receivedMessages(requestDataStreamId).count(), 1, 1000);
        const mavlink_message_t once = c.sim->receivedMessages(requestDataStreamId).first();
        QCOMPARE(int(mavlink_msg_request_data_stream_get_req_stream_id(&once)), 44);
        QCOMPARE(int(mavlink_msg_request_data_stream_get_req_message_rate(&once)), 10);

        QTRY_COMPARE(c.sim->receivedMessages(requestDataStreamId).count(), 6);
        QTest::qWait(800);
        const QList<mavlink_message_t> requests = c.sim->receivedMessages(requestDataStreamId);
        QCOMPARE(requests.count(), 6);
        for (int i = 1; i < requests.count(); i++) {
            QCOMPARE(int(mavlink_msg_request_data_stream_get_req_stream_id(&requests.at(i))), int(MAV_DATA_STREAM_EXTENDED_STATUS));
            QCOMPARE(int(mavlink_msg_request_data_stream_get_start_stop(&requests.at(i))), 1);
            QCOMPARE(int(mavlink_msg_request_data_stream_get_target_system(&requests.at(i))), 43);
        }
        for (int i = 2; i < arrivals.count(); i++) {
            const qint64 gap = arrivals.at(i) - arrivals.at(i - 1);
            QVERIFY2(gap > 300 && gap < 900, qPrintable(QString::number(gap)));
        }
    }

    // The vehicle already streams ATTITUDE_QUATERNION fast enough: only
    // ATTITUDE_TARGET is raised, without waiting for an acknowledgement that
    // never comes, and put back when tuning ends.
    void tuningRatesAgainstVehicle()
    {
        Connected c;
        QVERIFY(_connect(c, 44));
        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        c.sim->setMessageInterval(31, 5000);
        c.sim->setMessageInterval(83, 20000);

        c.vehicle->setPIDTuningTelemetryMode(true);
        QTRY_COMPARE(c.sim->messageInterval(83), 10000);
        QCOMPARE(c.sim->messageInterval(31), 5000);
        // The change is acknowledged before tuning ends (a second change while
        // one waits would be refused as a duplicate).
        QTRY_VERIFY(!c.vehicle->commandQueue()->isPending(1, 511));

        c.vehicle->setPIDTuningTelemetryMode(false);
        QTRY_COMPARE(c.sim->messageInterval(83), 20000);
        QCOMPARE(c.sim->messageInterval(31), 5000);
    }

    // With a save folder and CSV logging on, a file appears in its telemetry
    // folder and grows by one line a second; a battery reported afterwards
    // adds no column.
    void csvTelemetryLog()
    {
        QTemporaryDir saveFolder;
        QVERIFY(saveFolder.isValid());
        AppSettings* settings = _appSettings();
        settings->savePath()->setRawValue(saveFolder.path());
        settings->saveCsvTelemetry()->setRawValue(true);
        settings->telemetrySaveNotArmed()->setRawValue(true);
        const QString telemetryFolder = settings->telemetrySavePath();
        QVERIFY(QDir(telemetryFolder).exists());

        {
            Connected c;
            QVERIFY(_connect(c, 45));

            QString path;
            QTRY_VERIFY(!(path = QDir(telemetryFolder).entryList(QDir::Files).value(0)).isEmpty());
            QVERIFY(path.endsWith(QStringLiteral(" vehicle45.csv")));
            path = QDir(telemetryFolder).filePath(path);

            mavlink_battery_status_t battery {};
            battery.id = 7;
            battery.current_battery = -1;
            QVERIFY(c.sim->send(c.sim->frame(batteryStatusId, payloadOf(battery))));
            QTRY_VERIFY_WITH_TIMEOUT(c.vehicle->factGroupNames().contains(QStringLiteral("battery7")), 2000);

            const int linesAtStart = csvLines(path).count();
            QTest::qWait(3200);
            const QStringList lines = csvLines(path);
            QVERIFY2(lines.count() - linesAtStart >= 2 && lines.count() - linesAtStart <= 4,
                     qPrintable(QString::number(lines.count() - linesAtStart)));

            const QString header = lines.first();
            QVERIFY(header.startsWith(QStringLiteral("Timestamp,roll,pitch,heading,rollRate,")));
            QVERIFY(header.contains(QStringLiteral(",hobbs,")));
            QVERIFY(header.contains(QStringLiteral(",gps.")));
            QVERIFY(!header.contains(QStringLiteral("battery7")));
            const int columns = header.count(QLatin1Char(','));
            for (int i = 1; i < lines.count(); i++) {
                QCOMPARE(lines.at(i).count(QLatin1Char(',')), columns);
                QVERIFY(QDateTime::fromString(lines.at(i).section(QLatin1Char(','), 0, 0),
                                              QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).isValid());
            }
        }

        settings->saveCsvTelemetry()->setRawValue(false);
        settings->telemetrySaveNotArmed()->setRawValue(false);
        settings->savePath()->setRawValue(QString());
    }
};

VNT_TEST_APP_MAIN(VehicleStreamsSimTest)
#include "VehicleStreamsSimTest.moc"
