#include "LossyTcpRelay.h"
#include "PlanTransferFixture.h"
#include "SitlStation.h"

#include "MissionController.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "VntTestApp.h"

#include "mavlink_msg_mission_ack.h"
#include "mavlink_msg_mission_count.h"
#include "mavlink_msg_mission_item_int.h"
#include "mavlink_msg_mission_request_int.h"
#include "mavlink_msg_mission_request_list.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

namespace {

constexpr int itemCount    = 500;
constexpr int lossyUploads = 20;

QList<MissionItem*> bigMission(int count, const QGeoCoordinate& base)
{
    QList<MissionItem*> items;
    for (int i = 0; i < count; i++) {
        items.append(new MissionItem(i, 16, 3, 0, 0, 0, 0, base.latitude() + i * 1e-5, base.longitude() + (i % 7) * 1e-5,
                                     20 + i % 10, true, false));
    }
    return items;
}

// Runs the event loop until done() holds or timeoutMsecs pass. Unlike
// QTest::qWaitFor, which sleeps 10 ms between event passes, it wakes as soon
// as a datagram arrives, so no sleep is added to each hop of an exchange.
bool spinUntil(const std::function<bool()>& done, int timeoutMsecs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (elapsed.elapsed() > timeoutMsecs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs start and waits (real time) for the end of manager's transfer; the
// elapsed milliseconds, or -1 on failure.
double timedTransfer(PlanManager* manager, const std::function<void()>& start, int timeoutMsecs = 300000)
{
    QSignalSpy errors(manager, &PlanManager::error);
    QElapsedTimer timer;
    timer.start();
    start();
    spinUntil([manager]() { return !manager->inProgress(); }, timeoutMsecs);
    if (manager->inProgress() || !errors.isEmpty()) {
        if (!errors.isEmpty()) {
            qWarning() << "transfer failed:" << errors.first().at(1).toString();
        }
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

// Passes datagrams between the station's UDP link and a simulated vehicle,
// dropping a fraction of them in each direction at random (seeded): a lossy radio.
class LossyRelay : public QObject
{
public:
    LossyRelay(quint16 stationPort, double loss, quint32 seed)
        : _stationPort(stationPort), _loss(loss), _random(seed)
    {
        _stationSide.bind(QHostAddress(QHostAddress::LocalHost), 0);
        _vehicleSide.bind(QHostAddress(QHostAddress::LocalHost), 0);
        connect(&_stationSide, &QUdpSocket::readyRead, this, [this]() { _pass(_stationSide, _vehicleSide, _vehiclePort); });
        connect(&_vehicleSide, &QUdpSocket::readyRead, this, [this]() { _pass(_vehicleSide, _stationSide, _stationPort); });
    }

    // The port the simulated vehicle sends to.
    quint16 vehicleFacingPort() const { return _vehicleSide.localPort(); }
    int passed() const  { return _passed; }
    int dropped() const { return _dropped; }

private:
    void _pass(QUdpSocket& from, QUdpSocket& to, quint16& toPort)
    {
        while (from.hasPendingDatagrams()) {
            QByteArray datagram(static_cast<int>(from.pendingDatagramSize()), '\0');
            QHostAddress sender;
            quint16 senderPort = 0;
            from.readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
            if (&from == &_vehicleSide) {
                _vehiclePort = senderPort;
            }
            if (toPort == 0) {
                continue;
            }
            if (_random.generateDouble() < _loss) {
                _dropped++;
                continue;
            }
            _passed++;
            to.writeDatagram(datagram, QHostAddress::LocalHost, toPort);
        }
    }

    QUdpSocket       _stationSide;   // talks to the station's link
    QUdpSocket       _vehicleSide;   // talks to the simulated vehicle
    quint16          _stationPort;
    quint16          _vehiclePort = 0;
    double           _loss;
    QRandomGenerator _random;
    int              _passed  = 0;
    int              _dropped = 0;
};

// The least a mission client can do over a TCP connection, as the peer's own
// time: upload count items and read them back, no checks, no retries.
// Frames are built and parsed by a simulated vehicle standing in as a
// ground station (system 255, component 190) on the socket.
class BareMissionClient
{
public:
    explicit BareMissionClient(quint16 port)
        : _endpoint(255, 190)
    {
        _socket.connectToHost(QHostAddress::LocalHost, port);
        _socket.waitForConnected(5000);
        _endpoint.attach(&_socket);
    }

    // Uploads count items; the elapsed ms, or -1. With resendMsecs > 0 it
    // copes with a lossy link as simply as it can: the last item goes out
    // again after resendMsecs without a request, the count after 1500 ms
    // without the first request, and once every item went out, any answer
    // but MAV_MISSION_INVALID_SEQUENCE (the vehicle's word on a duplicate)
    // ends it: a refusal there answers a resend after the vehicle's lost
    // acceptance.
    double upload(int count, const QGeoCoordinate& base, int resendMsecs = 0)
    {
        QElapsedTimer timer;
        timer.start();
        mavlink_mission_count_t missionCount{};
        missionCount.count = static_cast<uint16_t>(count);
        missionCount.target_system = 1;
        missionCount.target_component = 1;
        _send(MAVLINK_MSG_ID_MISSION_COUNT, missionCount);
        bool done = false;
        bool accepted = false;
        int last = -1;
        auto sendItem = [&](uint16_t seq) {
            mavlink_mission_item_int_t item{};
            item.seq = seq;
            item.command = 16;
            item.frame = seq == 0 ? 0 : 3;
            item.x = static_cast<int32_t>(std::lround((base.latitude() + seq * 1e-5) * 1e7));
            item.y = static_cast<int32_t>(std::lround(base.longitude() * 1e7));
            item.z = 20;
            item.autocontinue = 1;
            item.target_system = 1;
            item.target_component = 1;
            _send(MAVLINK_MSG_ID_MISSION_ITEM_INT, item);
        };
        QTimer quiet;
        quiet.setSingleShot(true);
        QObject::connect(&quiet, &QTimer::timeout, [&]() {
            if (last < 0) {
                _send(MAVLINK_MSG_ID_MISSION_COUNT, missionCount);
                quiet.start(1500);
            } else {
                sendItem(static_cast<uint16_t>(last));
                quiet.start(resendMsecs);
            }
        });
        if (resendMsecs > 0) {
            quiet.start(1500);
        }
        QMetaObject::Connection c = QObject::connect(&_endpoint, &SimulatedVehicle::messageReceived, [&](const mavlink_message_t& m) {
            if (m.msgid == MAVLINK_MSG_ID_MISSION_REQUEST_INT || m.msgid == MAVLINK_MSG_ID_MISSION_REQUEST) {
                last = mavlink_msg_mission_request_int_get_seq(&m);
                sendItem(static_cast<uint16_t>(last));
                if (resendMsecs > 0) {
                    quiet.start(resendMsecs);
                }
            } else if (m.msgid == MAVLINK_MSG_ID_MISSION_ACK) {
                const uint8_t type = mavlink_msg_mission_ack_get_type(&m);
                if (resendMsecs > 0 && type == 13) {
                    return;
                }
                accepted = type == 0 || (resendMsecs > 0 && last == count - 1);
                done = true;
                quiet.stop();
            }
        });
        const bool ok = spinUntil([&]() { return done; }, 300000);
        QObject::disconnect(c);
        quiet.stop();
        return ok && accepted ? timer.nsecsElapsed() / 1e6 : -1;
    }

    double download()
    {
        QElapsedTimer timer;
        timer.start();
        int count = -1;
        int next = 0;
        bool done = false;
        auto request = [&](uint16_t seq) {
            mavlink_mission_request_int_t r{};
            r.seq = seq;
            r.target_system = 1;
            r.target_component = 1;
            _send(MAVLINK_MSG_ID_MISSION_REQUEST_INT, r);
        };
        QMetaObject::Connection c = QObject::connect(&_endpoint, &SimulatedVehicle::messageReceived, [&](const mavlink_message_t& m) {
            if (m.msgid == MAVLINK_MSG_ID_MISSION_COUNT && count < 0) {
                count = mavlink_msg_mission_count_get_count(&m);
                if (count == 0) {
                    done = true;
                } else {
                    request(0);
                }
            } else if (m.msgid == MAVLINK_MSG_ID_MISSION_ITEM_INT && mavlink_msg_mission_item_int_get_seq(&m) == next) {
                next++;
                if (next == count) {
                    mavlink_mission_ack_t ack{};
                    ack.target_system = 1;
                    ack.target_component = 1;
                    _send(MAVLINK_MSG_ID_MISSION_ACK, ack);
                    done = true;
                } else {
                    request(static_cast<uint16_t>(next));
                }
            }
        });
        mavlink_mission_request_list_t list{};
        list.target_system = 1;
        list.target_component = 1;
        _send(MAVLINK_MSG_ID_MISSION_REQUEST_LIST, list);
        const bool ok = spinUntil([&]() { return done; }, 120000);
        QObject::disconnect(c);
        return ok ? timer.nsecsElapsed() / 1e6 : -1;
    }

private:
    template<class Record>
    void _send(uint32_t msgid, const Record& record)
    {
        _endpoint.send(_endpoint.frame(msgid, QByteArray(reinterpret_cast<const char*>(&record), sizeof record)));
    }

    QTcpSocket       _socket;
    SimulatedVehicle _endpoint;
};

} // namespace

// Transfer speed of the plan managers, and their success through a lossy link.
class PlanTransferBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void simulatedVehicle();
    void lossyRelay();
    void arduPilotSimulator();
    void fullRangeDownloadIntoPlanView();
    void arduPilotThroughLossyRelay();
};

void PlanTransferBenchmark::simulatedVehicle()
{
    ConnectedVehicle connected;
    SimulatedMissionServer* server = nullptr;
    QVERIFY(connected.connect(1, [&](SimulatedVehicle* sim) {
        sim->answerConnectRequests(PlanTransferFixture::allMissionCapabilities);
        server = new SimulatedMissionServer(sim);
    }));
    QVERIFY(QTest::qWaitFor([&]() { return connected.vehicle->capabilitiesKnown(); }, kVntWaitMs));
    MissionManager* manager = connected.vehicle->missionManager();

    for (int run = 0; run < 3; run++) {
        QList<MissionItem*> items = bigMission(itemCount + 1, QGeoCoordinate(47.39, 8.54));
        MissionItem* home = items.first();   // a PX4-type vehicle is sent the mission without it
        server->resetBusy();
        const double up = timedTransfer(manager, [&]() { manager->writeMissionItems(items); });
        const double upPeer = server->busyNsecs() / 1e6;
        delete home;
        QVERIFY(up > 0);
        QCOMPARE(server->items(0).count(), itemCount);

        server->resetBusy();
        const double down = timedTransfer(manager, [&]() { manager->loadFromVehicle(); });
        const double downPeer = server->busyNsecs() / 1e6;
        QVERIFY(down > 0);
        QCOMPARE(manager->missionItems().count(), itemCount);

        qInfo().noquote() << QStringLiteral("simulated vehicle, run %1: upload %2 ms (peer %3 ms) = %4 ms/item beyond the peer; "
                                            "download %5 ms (peer %6 ms) = %7 ms/item beyond the peer")
                             .arg(run + 1).arg(up, 0, 'f', 1).arg(upPeer, 0, 'f', 1).arg((up - upPeer) / itemCount, 0, 'f', 3)
                             .arg(down, 0, 'f', 1).arg(downPeer, 0, 'f', 1).arg((down - downPeer) / itemCount, 0, 'f', 3);
    }
}

void PlanTransferBenchmark::lossyRelay()
{
    StationFixture station;
    const SharedLinkInterfacePtr link = station.connectUdpLink();
    QVERIFY(link);
    LossyRelay relay(StationFixture::boundPort(link), 0.05, 20261214);
    SimulatedVehicle sim(1, 1);
    QVERIFY(sim.bind());
    sim.setStation(relay.vehicleFacingPort());
    sim.answerConnectRequests(PlanTransferFixture::allMissionCapabilities);
    auto* server = new SimulatedMissionServer(&sim);
    server->setRequestRetry(250);
    sim.startHeartbeats(1000);
    Vehicle* vehicle = station.waitForVehicle(1, 20000);
    QVERIFY(vehicle);
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->capabilitiesKnown(); }, 30000));
    MissionManager* manager = vehicle->missionManager();

    int uploaded = 0;
    int readBack = 0;
    for (int round = 0; round < lossyUploads; round++) {
        QList<MissionItem*> items = bigMission(31, QGeoCoordinate(47.0 + round * 0.01, 8.5));
        MissionItem* home = items.first();
        const double up = timedTransfer(manager, [&]() { manager->writeMissionItems(items); }, 120000);
        delete home;
        if (up > 0 && server->items(0).count() == 30) {
            uploaded++;
        }
        const double down = timedTransfer(manager, [&]() { manager->loadFromVehicle(); }, 120000);
        if (down > 0 && manager->missionItems().count() == 30) {
            readBack++;
        }
    }
    qInfo().noquote() << QStringLiteral("relay dropping 5%: %1/%2 uploads accepted, %3/%2 read back; frames passed %4, dropped %5")
                         .arg(uploaded).arg(lossyUploads).arg(readBack).arg(relay.passed()).arg(relay.dropped());
    sim.stopHeartbeats();
    QVERIFY(readBack > 0);
}

void PlanTransferBenchmark::arduPilotSimulator()
{
    if (!SitlPeer::available()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(VntSitlStation::copterMissing()));
    }
    const QGeoCoordinate base(-35.3632610, 149.1652300, 584);

    // The bare client first, alone with the simulator.
    double bareUp = -1;
    double bareDown = -1;
    int count = itemCount + 1;
    {
        SitlPeer sitl;
        QVERIFY2(sitl.start(), qPrintable(sitl.error()));
        BareMissionClient bare(sitl.port());
        QTest::qWait(5000);   // let it boot
        // The simulator's mission storage may hold fewer items than asked:
        // step down to the largest mission it accepts.
        for (; count > 1; count -= 50) {
            bareUp = bare.upload(count, base);
            if (bareUp > 0) {
                break;
            }
            qInfo().noquote() << QStringLiteral("ArduPilot simulator refused %1 items").arg(count);
        }
        bareDown = bare.download();
        QVERIFY(bareUp > 0 && bareDown > 0);
    }

    SitlPeer sitl;
    QVERIFY2(sitl.start(), qPrintable(sitl.error()));
    StationFixture station;
    QPointer<Vehicle> vehicle;
    const QString failed = VntSitlStation::connect(sitl.port(), QStringLiteral("sitl"), vehicle);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    MissionManager* manager = vehicle->missionManager();
    // Its mission storage is ready once it has booted: its answered
    // parameter list marks that.
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->parameterManager()->parametersReady(); }, 180000));
    QVERIFY(QTest::qWaitFor([&]() { return !manager->inProgress(); }, 60000));

    QList<MissionItem*> items = bigMission(count, base);
    const double up = timedTransfer(manager, [&]() { manager->writeMissionItems(items); });
    for (MissionItem* item : items) {
        if (!item->parent()) {
            delete item;
        }
    }
    const double down = timedTransfer(manager, [&]() { manager->loadFromVehicle(); });
    QVERIFY(up > 0 && down > 0);
    qInfo().noquote() << QStringLiteral("ArduPilot simulator, %1 items: upload %2 ms (bare client %3 ms) = %4 ms/item beyond; "
                                        "download %5 ms (bare client %6 ms) = %7 ms/item beyond")
                         .arg(count).arg(up, 0, 'f', 1).arg(bareUp, 0, 'f', 1).arg((up - bareUp) / count, 0, 'f', 3)
                         .arg(down, 0, 'f', 1).arg(bareDown, 0, 'f', 1).arg((down - bareDown) / count, 0, 'f', 3);
}

namespace {

// Resident memory of this process in MiB, from /proc.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

} // namespace

// A vehicle answering a download with the largest count the wire allows
// (65535, or VNT_DOWNLOAD_ITEMS) into the plan view: the time of the
// transfer and of building the plan, the memory it takes, and the longest
// stall of a 2 ms timer on the window's thread over both. The station may
// grow by 200 MiB at most for 65,535 items (in proportion for fewer) and
// stall the window for 1 s at most. The simulated vehicle's and the
// fixture's records of what they heard are emptied as they fill: they are
// the test's memory, not the station's.
void PlanTransferBenchmark::fullRangeDownloadIntoPlanView()
{
    const int count = qEnvironmentVariableIsSet("VNT_DOWNLOAD_ITEMS") ? qEnvironmentVariableIntValue("VNT_DOWNLOAD_ITEMS") : 65535;
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12));
    QList<SimulatedMissionServer::Item> items;
    items.reserve(count);
    for (int i = 0; i < count; i++) {
        items.append(PlanTransferFixture::wireItem(uint16_t(i), 16, 3, 0, 47.39 + (i % 1000) * 1e-5, 8.54 + (i / 1000) * 1e-5, 20));
    }
    fixture.server->setItems(0, items);
    items.clear();
    auto master = std::make_unique<PlanMasterController>();
    master->setFlyView(false);
    master->start();
    MissionController* mission = master->missionController();
    spinUntil([&]() { return !master->syncInProgress(); }, 60000);

    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, this, [&]() {
        longestStall = qMax(longestStall, sinceTick.restart());
    });
    int progressSteps = 0;
    connect(mission, &MissionController::progressPctChanged, this, [&]() { progressSteps++; });

    const double before = residentMiB();
    QElapsedTimer total;
    total.start();
    qint64 transferEnd = -1;
    sinceTick.start();
    ticker.start(2);
    master->loadFromVehicle();
    const bool done = spinUntil([&]() {
        if (transferEnd < 0 && !fixture.vehicle.vehicle->missionManager()->inProgress()) {
            transferEnd = total.elapsed();
        }
        if (fixture.heard.count() > 1000) {
            fixture.heard.clear();
            fixture.vehicle.sim->clearReceived();
        }
        return !mission->syncInProgress() && mission->visualItems()->count() == count + 1;
    }, 1800000);
    const qint64 builtAt = total.elapsed();
    // The plan is not shown until its flight path and statistics are made
    // (queued after the build, the path over several passes): they belong to
    // the stall and the memory.
    const int pathRuns = mission->flightPathRecalcCount();
    int runs = -1;
    while (done && (mission->flightPathBuildInProgress() || runs != mission->flightPathRecalcCount() + mission->flightStatusRecalcCount())) {
        runs = mission->flightPathRecalcCount() + mission->flightStatusRecalcCount();
        QTest::qWait(50);
    }
    const double after = residentMiB();
    const qint64 pathDoneAt = total.elapsed();
    const qint64 stallUntilPath = longestStall;
    // Then the legs' first terrain queries, asked a few at a time: their
    // stall is measured too.
    longestStall = 0;
    spinUntil([&]() { return mission->firstTerrainQueriesWaiting() == 0; }, 600000);
    const qint64 terrainAskedAt = total.elapsed();
    ticker.stop();
    const qint64 stallWhileAsking = longestStall;
    longestStall = qMax(stallUntilPath, stallWhileAsking);
    QVERIFY2(done, qPrintable(QStringLiteral("%1 of %2 items shown").arg(mission->visualItems()->count() - 1).arg(count)));
    QVERIFY2(mission->flightPathRecalcCount() > pathRuns, "the flight path was not made after the download");
    QCOMPARE(mission->firstTerrainQueriesWaiting(), 0);
    qInfo().noquote() << QStringLiteral("Download of %1 items into the plan view: transfer %2 ms, building %3 ms, "
                                        "flight path and statistics %4 ms (flight path %5 ms of work, statistics %13 ms), "
                                        "longest stall of a 2 ms timer %6 ms, memory %7 MiB -> %8 MiB (+%9 MiB), "
                                        "%10 progress steps; first terrain queries of the legs asked %11 ms later, "
                                        "longest stall meanwhile %12 ms")
                         .arg(count).arg(transferEnd).arg(builtAt - transferEnd).arg(pathDoneAt - builtAt)
                         .arg(mission->lastFlightPathRecalcNsecs() / 1e6, 0, 'f', 0).arg(stallUntilPath)
                         .arg(before, 0, 'f', 0).arg(after, 0, 'f', 0).arg(after - before, 0, 'f', 0).arg(progressSteps)
                         .arg(terrainAskedAt - pathDoneAt).arg(stallWhileAsking)
                         .arg(mission->lastFlightStatusRecalcNsecs() / 1e6, 0, 'f', 0);
    const double allowedMiB = 200.0 * count / 65535;
    QVERIFY2(after - before <= allowedMiB, qPrintable(QStringLiteral("grew %1 MiB, at most %2 MiB allowed")
                                                      .arg(after - before, 0, 'f', 0).arg(allowedMiB, 0, 'f', 0)));
    QVERIFY2(longestStall <= 1000, qPrintable(QStringLiteral("longest stall %1 ms").arg(longestStall)));
}

namespace {

QString spreadOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty()) {
        return QStringLiteral("-");
    }
    return QStringLiteral("%1/%2/%3 s").arg(values.first() / 1000, 0, 'f', 1).arg(values.at(values.count() / 2) / 1000, 0, 'f', 1)
                                        .arg(values.last() / 1000, 0, 'f', 1);
}

double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.count() / 2);
}

} // namespace

// Goal: 20 of 20 uploads of 500 items to the ArduPilot simulator through a
// relay that drops a seeded 10 % of the frames each way arrive whole and are
// reported as successes, each taking at most 1.2 times the median of a bare
// loop's uploads through the same relay. The bare loop is a second client of
// the relay, so it talks to the simulator exactly as the station set it up
// (its telemetry streams on); it answers each request and resends its last
// item after 250 ms of quiet, and its uploads are spread among the
// station's. Each station upload is read back (with the loss paused: the
// check is not measured) and compared. Prints FAIL and fails on a miss.
void PlanTransferBenchmark::arduPilotThroughLossyRelay()
{
    if (!SitlPeer::available()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(VntSitlStation::copterMissing()));
    }
    const QGeoCoordinate base(-35.3632610, 149.1652300, 584);
    constexpr int    count = 500;
    constexpr int    losslessUploads = 2;
    constexpr int    bareEvery = 4;          // a bare upload before every fourth station upload
    constexpr int    bareResendMsecs = 250;
    constexpr double allowedRatio = 1.2;

    SitlPeer sitl;
    QVERIFY2(sitl.start(), qPrintable(sitl.error()));
    LossyTcpRelay relay(sitl.port(), 20261215);
    StationFixture station;
    QPointer<Vehicle> vehicle;
    const QString failed = VntSitlStation::connect(relay.port(), QStringLiteral("sitl relay"), vehicle);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->initialPlanRequestComplete(); }, 300000));
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->parameterManager()->parametersReady(); }, 300000));
    MissionManager* manager = vehicle->missionManager();
    BareMissionClient bare(relay.port());

    // One round: upload, read back with the loss paused, compare. The upload's ms, or -1.
    auto round = [&](int index, bool& identical, double loss) -> double {
        identical = false;
        QList<MissionItem*> items = bigMission(count, QGeoCoordinate(base.latitude() + index * 1e-4, base.longitude()));
        QList<QPointer<MissionItem>> sent;
        QList<std::tuple<int, double, double, double>> expected;
        for (MissionItem* item : items) {
            sent.append(item);
            expected.append({ item->command(), item->param5(), item->param6(), item->param7() });
        }
        const double up = timedTransfer(manager, [&]() { manager->writeMissionItems(items); });
        for (const QPointer<MissionItem>& item : sent) {
            if (item && !item->parent()) {
                delete item.data();
            }
        }
        relay.setLoss(0);
        const double down = timedTransfer(manager, [&]() { manager->loadFromVehicle(); });
        relay.setLoss(loss);
        if (up < 0 || down < 0) {
            return up;
        }
        const QList<MissionItem*>& back = manager->missionItems();
        if (back.count() != count) {
            return up;
        }
        identical = true;
        // Item 0 is the vehicle's home, which it keeps its own.
        for (int i = 1; i < count && identical; i++) {
            const auto& e = expected[i];
            identical = back[i]->command() == std::get<0>(e) && std::fabs(back[i]->param5() - std::get<1>(e)) < 1e-6
                     && std::fabs(back[i]->param6() - std::get<2>(e)) < 1e-6 && std::fabs(back[i]->param7() - std::get<3>(e)) < 1e-3;
        }
        return up;
    };

    QList<double> losslessStation;
    QList<double> losslessBare;
    for (int i = 0; i < losslessUploads; i++) {
        bool identical = false;
        const double up = round(i, identical, 0);
        QVERIFY2(up > 0 && identical, "a lossless upload failed");
        losslessStation << up;
        const double bareUp = bare.upload(count, base, bareResendMsecs);
        QVERIFY2(bareUp > 0, "a lossless bare upload failed");
        losslessBare << bareUp;
    }

    relay.setLoss(0.10);
    int succeeded = 0;
    QList<double> lossyStation;
    QList<double> lossyBare;
    for (int i = 0; i < lossyUploads; i++) {
        if (i % bareEvery == 0) {
            const double bareUp = bare.upload(count, QGeoCoordinate(base.latitude() - i * 1e-4, base.longitude()), bareResendMsecs);
            qInfo().noquote() << QStringLiteral("bare lossy upload %1: %2 ms").arg(i / bareEvery + 1).arg(bareUp, 0, 'f', 0);
            if (bareUp > 0) {
                lossyBare << bareUp;
            }
        }
        bool identical = false;
        const double up = round(100 + i, identical, 0.10);
        qInfo().noquote() << QStringLiteral("lossy upload %1: %2, %3 ms").arg(i + 1).arg(identical ? "read back identical" : "FAILED")
                             .arg(up, 0, 'f', 0);
        if (identical && up > 0) {
            succeeded++;
            lossyStation << up;
        }
    }
    relay.setLoss(0);
    const double bareMedian = medianOf(lossyBare);
    double worstRatio = 0;
    for (double up : lossyStation) {
        worstRatio = qMax(worstRatio, up / bareMedian);
    }
    qInfo().noquote() << QStringLiteral("ArduPilot simulator through a relay, %1 items per upload, min/median/max: lossless station %2, "
                                        "bare %3; 10 % loss each way: station %4 (%5/%6 whole), bare %7 (%8 uploads); "
                                        "worst station upload %9 x the bare median (goal <= %10); frames passed %11, dropped %12")
                         .arg(count).arg(spreadOf(losslessStation), spreadOf(losslessBare), spreadOf(lossyStation))
                         .arg(succeeded).arg(lossyUploads).arg(spreadOf(lossyBare)).arg(lossyBare.count())
                         .arg(worstRatio, 0, 'f', 2).arg(allowedRatio, 0, 'f', 1).arg(relay.passed()).arg(relay.dropped());
    const bool met = succeeded == lossyUploads && !lossyBare.isEmpty() && worstRatio <= allowedRatio;
    if (!met) {
        qInfo().noquote() << QStringLiteral("FAIL: %1/%2 uploads whole, worst %3 x the bare loop's median")
                             .arg(succeeded).arg(lossyUploads).arg(worstRatio, 0, 'f', 2);
    }
    QVERIFY2(met, "goal missed");
}

VNT_TEST_APP_MAIN(PlanTransferBenchmark)

#include "PlanTransferBenchmark.moc"
