// A vehicle on a UDP port that many other senders use: 49 other source
// ports send ten HEARTBEATs a second each, claiming the vehicle's system id
// and answering nothing. The real vehicle, which answers what the station
// asks, must get the station's heartbeat, its stream requests and the
// parameter requests within a bounded time, and show its position, whether
// the others started before it or after it.

#include "VehicleTestFixture.h"

#include "SimulatedParameterServer.h"
#include "SitlPeer.h"
#include "SimulatedTelemetry.h"
#include "VehicleRepeatSender.h"
#include "VntTestApp.h"

#include "mavlink_enums.h"
#include "mavlink_msg_attitude.h"
#include "mavlink_msg_heartbeat.h"
#include "mavlink_msg_request_data_stream.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QPair>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr uint8_t  vehicleId           = 1;
constexpr int      otherSenders        = 49;
constexpr int      otherHeartbeatMsecs = 100;
constexpr uint32_t heartbeatId         = MAVLINK_MSG_ID_HEARTBEAT;
constexpr uint32_t requestDataStreamId = MAVLINK_MSG_ID_REQUEST_DATA_STREAM;
constexpr uint32_t paramRequestListId  = 21;    // PARAM_REQUEST_LIST
constexpr uint8_t  stationSystemId     = 255;

// What a heartbeat-only sender and the vehicle claim to be: an ArduPilot copter.
void makeArduCopter(SimulatedVehicle* sim)
{
    sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
    sim->setVehicleType(MAV_TYPE_QUADROTOR);
}

// A scripted vehicle that answers the station: its parameters on request,
// its telemetry once a stream is asked for, its versions. It sends only its
// heartbeat until then, like an ArduPilot autopilot.
struct AnsweringVehicle
{
    std::unique_ptr<SimulatedVehicle>   sim;
    std::unique_ptr<SimulatedTelemetry> telemetry;
    SimulatedParameterServer*           parameters = nullptr;   // owned by sim
    QSet<QPair<int, int>>               streamsAsked;            // (stream id, rate)

    bool bind(quint16 stationPort)
    {
        sim = std::make_unique<SimulatedVehicle>(vehicleId, 1);
        if (!sim->bind()) {
            return false;
        }
        sim->setStation(stationPort);
        makeArduCopter(sim.get());
        sim->answerConnectRequests();
        parameters = new SimulatedParameterServer(sim.get());
        parameters->setFloatValuesOnWire(true);
        parameters->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT16, vehicleId);
        parameters->setFloat(QStringLiteral("WPNAV_SPEED"), 500.0f);
        telemetry = std::make_unique<SimulatedTelemetry>(sim.get());
        QObject::connect(sim.get(), &SimulatedVehicle::messageReceived, sim.get(), [this](const mavlink_message_t& message) {
            if (message.msgid != requestDataStreamId) {
                return;
            }
            streamsAsked.insert({ int(mavlink_msg_request_data_stream_get_req_stream_id(&message)),
                                  int(mavlink_msg_request_data_stream_get_req_message_rate(&message)) });
            telemetry->start();
        });
        return true;
    }

    void start() { sim->startHeartbeats(1000); }

    int stationHeartbeats() const
    {
        int count = 0;
        for (const mavlink_message_t& message : sim->receivedMessages(heartbeatId)) {
            count += message.sysid == stationSystemId ? 1 : 0;
        }
        return count;
    }
    int parameterListRequests() const { return sim->receivedMessages(paramRequestListId).count(); }
};

// Senders of forged heartbeats of the vehicle's id, each from its own port.
struct HeartbeatCrowd
{
    std::vector<std::unique_ptr<SimulatedVehicle>> senders;

    bool start(quint16 stationPort)
    {
        for (int i = 0; i < otherSenders; i++) {
            auto sender = std::make_unique<SimulatedVehicle>(vehicleId, 1);
            if (!sender->bind()) {
                return false;
            }
            sender->setStation(stationPort);
            makeArduCopter(sender.get());
            sender->startHeartbeats(otherHeartbeatMsecs);
            senders.push_back(std::move(sender));
        }
        return true;
    }

    ~HeartbeatCrowd()
    {
        for (auto& sender : senders) {
            sender->stopHeartbeats();
        }
    }
};

// Stream requests the station puts on link from now on, counted on the
// link's thread (the counter lives as long as the connection).
std::shared_ptr<std::atomic<int>> countStreamRequests(const SharedLinkInterfacePtr& link, QObject* context)
{
    const auto count = std::make_shared<std::atomic<int>>(0);
    QObject::connect(link.get(), &LinkInterface::bytesSent, context, [count](LinkInterface*, const QByteArray& frame) {
        const bool v2 = frame.size() > 9 && uint8_t(frame[0]) == 0xFD;
        const uint32_t msgid = v2 ? uint8_t(frame[7]) | (uint8_t(frame[8]) << 8) | (uint8_t(frame[9]) << 16)
                                  : (frame.size() > 5 ? uint8_t(frame[5]) : 0xFFFFFF);
        *count += msgid == requestDataStreamId ? 1 : 0;
    }, Qt::DirectConnection);
    return count;
}

// The station's first stream requests for a vehicle made from the others'
// heartbeats (the seven streams and the mission's current item, each sent
// five times) are through.
bool firstStreamRequestsThrough(const std::shared_ptr<std::atomic<int>>& sent)
{
    return QTest::qWaitFor([sent]() { return sent->load() >= 8 * VehicleRepeatSender::sendsPerMessage; }, 60000);
}

} // namespace

class CrowdedUdpPortTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        StationFixture::keepDownloadsOnLoopback();
    }

    void vehicleAnswersBehindOtherSenders_data()
    {
        QTest::addColumn<QString>("others");   // "none", "before", "after"
        QTest::newRow("alone") << "none";
        QTest::newRow("others started before the vehicle") << "before";
        QTest::newRow("others started after the vehicle") << "after";
    }

    void vehicleAnswersBehindOtherSenders()
    {
        QFETCH(QString, others);

        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        const quint16 port = StationFixture::boundPort(link);

        const auto streamRequestsSent = countStreamRequests(link, this);

        HeartbeatCrowd crowd;
        if (others == QLatin1String("before")) {
            QVERIFY(crowd.start(port));
            // The station makes the vehicle from the others' heartbeats and
            // sends its first requests to them: the real vehicle comes once
            // they are through.
            QVERIFY(station.waitForVehicle(vehicleId));
            QVERIFY(firstStreamRequestsThrough(streamRequestsSent));
        }

        AnsweringVehicle vehicle;
        QVERIFY(vehicle.bind(port));
        vehicle.start();
        QElapsedTimer sinceStart;
        sinceStart.start();

        // The stream requests the station sends an ArduPilot vehicle: the
        // seven data streams at the stream-rate settings' defaults.
        const QSet<QPair<int, int>> expectedStreams {
            { MAV_DATA_STREAM_RAW_SENSORS, 2 }, { MAV_DATA_STREAM_EXTENDED_STATUS, 2 },
            { MAV_DATA_STREAM_RC_CHANNELS, 2 }, { MAV_DATA_STREAM_POSITION, 3 },
            { MAV_DATA_STREAM_EXTRA1, 10 }, { MAV_DATA_STREAM_EXTRA2, 10 }, { MAV_DATA_STREAM_EXTRA3, 3 },
        };

        // Within a bounded time of its first heartbeat, however many others came first.
        constexpr int boundMsecs = 30000;
        auto reached = [&](const char* what, const std::function<bool()>& done) {
            const bool ok = QTest::qWaitFor(done, int(qMax<qint64>(0, boundMsecs - sinceStart.elapsed())));
            if (!ok) {
                qWarning().nospace() << "after " << sinceStart.elapsed() << " ms: no " << what
                                     << " (station heartbeats " << vehicle.stationHeartbeats()
                                     << ", streams asked " << vehicle.streamsAsked.count()
                                     << ", parameter lists asked " << vehicle.parameterListRequests() << ")";
            }
            return ok;
        };
        QVERIFY(reached("station heartbeat", [&]() { return vehicle.stationHeartbeats() > 0; }));
        QVERIFY(reached("stream request", [&]() { return !vehicle.streamsAsked.isEmpty(); }));
        QVERIFY(reached("parameter request", [&]() { return vehicle.parameterListRequests() > 0; }));
        Vehicle* stationVehicle = station.manager->getVehicleById(vehicleId);
        QVERIFY(stationVehicle);
        const SimulatedTelemetry::State& state = vehicle.telemetry->state();
        QVERIFY(reached("position", [&]() {
            const QGeoCoordinate coordinate = stationVehicle->coordinate();
            return coordinate.isValid() && qAbs(coordinate.latitude() - state.latitude) < 1e-6
                && qAbs(coordinate.longitude() - state.longitude) < 1e-6;
        }));
        QVERIFY(reached("whole set of stream requests", [&]() { return vehicle.streamsAsked.contains(expectedStreams); }));
        qDebug() << "streams asked" << vehicle.streamsAsked << "in" << sinceStart.elapsed() << "ms";

        if (others == QLatin1String("after")) {
            QVERIFY(crowd.start(port));
        }
        // It keeps the station's attention while the others send.
        const int heartbeats = vehicle.stationHeartbeats();
        QTest::qWait(4000);
        QVERIFY2(vehicle.stationHeartbeats() >= heartbeats + 2,
                 qPrintable(QStringLiteral("%1 station heartbeats in 4 s").arg(vehicle.stationHeartbeats() - heartbeats)));
        QVERIFY(stationVehicle->coordinate().isValid());
        vehicle.sim->stopHeartbeats();
        vehicle.telemetry->stop();
    }

    // ArduPilot's copter simulator, talking UDP to the station, comes after
    // the others' first requests: its telemetry streams and its parameters
    // arrive all the same.
    void arduCopterBehindOtherSenders()
    {
        if (!SitlPeer::available()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot's copter simulator is not at %1").arg(SitlPeer::binary())));
        }
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        const quint16 port = StationFixture::boundPort(link);
        const auto streamRequestsSent = countStreamRequests(link, this);
        HeartbeatCrowd crowd;
        QVERIFY(crowd.start(port));
        QPointer<Vehicle> vehicle = station.waitForVehicle(vehicleId);
        QVERIFY(vehicle);
        QVERIFY(firstStreamRequestsThrough(streamRequestsSent));

        // Only the simulator sends attitudes.
        int attitudes = 0;
        connect(station.protocol, &MAVLinkProtocol::messageReceived, this, [&attitudes](LinkInterface*, const mavlink_message_t& message) {
            attitudes += message.sysid == vehicleId && message.msgid == MAVLINK_MSG_ID_ATTITUDE ? 1 : 0;
        });
        SitlPeer sitl;
        sitl.setUdpClient(port);
        QVERIFY2(sitl.start(), qPrintable(sitl.error()));
        // Boot included.
        QTRY_VERIFY_WITH_TIMEOUT(attitudes >= 20, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 90000);
        QCOMPARE(station.manager->getVehicleById(vehicleId), vehicle.data());
        disconnect(station.protocol, &MAVLinkProtocol::messageReceived, this, nullptr);
    }
};

VNT_TEST_APP_MAIN(CrowdedUdpPortTest)
#include "CrowdedUdpPortTest.moc"
