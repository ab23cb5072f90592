#include "VehicleTestFixture.h"
#include "SitlStation.h"

#include "LossyTcpRelay.h"
#include "TCPLink.h"

#include "ParameterManager.h"
#include "ParameterReadWindow.h"
#include "SimulatedParameterServer.h"
#include "VntLoggingCategory.h"
#include "VntTestApp.h"

#include "mavlink_enums.h"
#include "mavlink_msg_param_value.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <cstring>

namespace {

constexpr int parameterCount = 1365;   // a real copter's parameter count
constexpr int runs           = 5;
constexpr int sitlRuns       = 5;
constexpr double goalLossyRatio     = 2.0;   // load time with loss / lossless, medians
constexpr double goalTelemetryRatio = 0.8;   // telemetry rate during a lossy load / after the load, medians
constexpr uint32_t kParamValue      = 22;    // PARAM_VALUE
constexpr uint32_t kAttitude        = 30;    // ATTITUDE
constexpr uint32_t kGlobalPosition  = 33;    // GLOBAL_POSITION_INT

QString minMedianMax(QList<double> values, int decimals = 1)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? QStringLiteral("-")
                            : QStringLiteral("%1 / %2 / %3").arg(values.first(), 0, 'f', decimals)
                                  .arg(values.at(values.count() / 2), 0, 'f', decimals).arg(values.last(), 0, 'f', decimals);
}

// When the station asked for single parameters by index: read from its own
// log lines (the one place that knows), timed on one clock with the values.
QElapsedTimer     g_profileClock;
QList<qint64>     g_readTimes;
QList<int>        g_readIndices;
QtMessageHandler  g_previousHandler = nullptr;

void profileHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && std::strcmp(context.category, "ParameterManagerVerbose1Log") == 0) {
        static const QRegularExpression read(QStringLiteral("Read re-request for \\(paramIndex:\\s*(\\d+)"));
        const QRegularExpressionMatch match = read.match(text);
        if (match.hasMatch() && g_profileClock.isValid()) {
            g_readTimes.append(g_profileClock.elapsed());
            g_readIndices.append(match.captured(1).toInt());
        }
        return;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, text);
    }
}

// How the vehicle answered the single reads of one load: the answers
// grouped into bursts (arrivals less than burstGapMs apart), how many a
// burst held and how far apart the bursts began.
struct ReadProfile {
    int           reads   = 0;      // PARAM_REQUEST_READ by index sent
    int           answers = 0;      // values that arrived after the first read
    double        readPhaseMs = 0;  // first read to the last value
    QList<double> perBurst;
    QList<double> burstIntervalMs;
    QList<double> answerDelayMs;    // a read sent to the value of its index
};

constexpr qint64 burstGapMs = 20;

struct Value {
    qint64 at;
    int    index;
};

ReadProfile readProfile(const QList<qint64>& readTimes, const QList<int>& readIndices, const QList<Value>& values)
{
    ReadProfile profile;
    profile.reads = readTimes.count();
    if (readTimes.isEmpty()) {
        return profile;
    }
    // Each read's wait for the value of its index (the first one after it).
    for (int r = 0; r < readTimes.count(); r++) {
        for (const Value& v : values) {
            if (v.at >= readTimes[r] && v.index == readIndices[r]) {
                profile.answerDelayMs.append(double(v.at - readTimes[r]));
                break;
            }
        }
    }
    const qint64 firstRead = readTimes.first();
    QList<qint64> answers;
    for (const Value& v : values) {
        if (v.at >= firstRead) {
            answers.append(v.at);
        }
    }
    profile.answers = answers.count();
    if (answers.isEmpty()) {
        return profile;
    }
    profile.readPhaseMs = double(answers.last() - firstRead);
    qint64 burstStart = answers.first();
    qint64 previous   = answers.first();
    int    inBurst    = 0;
    for (qint64 t : qAsConst(answers)) {
        if (inBurst > 0 && t - previous >= burstGapMs) {
            profile.perBurst.append(inBurst);
            profile.burstIntervalMs.append(double(t - burstStart));
            burstStart = t;
            inBurst = 0;
        }
        inBurst++;
        previous = t;
    }
    profile.perBurst.append(inBurst);
    return profile;
}

// One connect of a fresh station to ArduPilot's simulator: the parameter
// load's time (first listed PARAM_VALUE to parametersReady) and the rates of
// ATTITUDE and GLOBAL_POSITION_INT during it and in the steadyMs after it.
struct SitlLoad {
    double loadMs           = -1;
    double attitudeDuring   = 0;   // a second
    double positionDuring   = 0;
    double attitudeAfter    = 0;
    double positionAfter    = 0;
    int    values           = 0;
    ReadProfile profile;
};

SitlLoad sitlLoad(quint16 port, int steadyMs = 3000)
{
    SitlLoad result;
    QElapsedTimer& clock = g_profileClock;
    clock.start();
    g_readTimes.clear();
    g_readIndices.clear();
    qint64 firstValue = -1;
    qint64 readyAt    = -1;
    QList<qint64> attitude;
    QList<qint64> position;
    QList<Value> values;
    QPointer<Vehicle> vehicle;
    const QString failed = VntSitlStation::connect(port, QStringLiteral("sitl relay"), vehicle, [&](Vehicle* heard) {
        QObject::connect(heard, &Vehicle::mavlinkMessageReceived, heard, [&](const mavlink_message_t& message) {
            if (message.msgid == kParamValue && firstValue < 0 && mavlink_msg_param_value_get_param_index(&message) != 65535) {
                firstValue = clock.elapsed();
                values.append({ firstValue, mavlink_msg_param_value_get_param_index(&message) });
            } else if (message.msgid == kParamValue && firstValue >= 0) {
                values.append({ clock.elapsed(), mavlink_msg_param_value_get_param_index(&message) });
            } else if (message.msgid == kAttitude) {
                attitude.append(clock.elapsed());
            } else if (message.msgid == kGlobalPosition) {
                position.append(clock.elapsed());
            }
        });
    });
    const auto disconnect = qScopeGuard([]() { VntSitlStation::disconnectAll(); });
    if (!failed.isEmpty()) {
        qWarning().noquote() << failed;
        return result;
    }
    ParameterManager* parameters = vehicle->parameterManager();
    if (!QTest::qWaitFor([&]() { return parameters->parametersReady(); }, 180000) || firstValue < 0) {
        return result;
    }
    readyAt = clock.elapsed();
    const QList<Value>  loadValues  = values;
    const QList<qint64> readTimes   = g_readTimes;
    const QList<int>    readIndices = g_readIndices;
    QTest::qWait(steadyMs);
    const qint64 end = clock.elapsed();
    const auto rate = [](const QList<qint64>& at, qint64 from, qint64 to) {
        const auto n = std::count_if(at.cbegin(), at.cend(), [&](qint64 t) { return t >= from && t < to; });
        return to > from ? double(n) * 1000.0 / double(to - from) : 0.0;
    };
    result.values         = loadValues.count();
    result.loadMs         = double(readyAt - firstValue);
    result.attitudeDuring = rate(attitude, firstValue, readyAt);
    result.positionDuring = rate(position, firstValue, readyAt);
    result.attitudeAfter  = rate(attitude, readyAt, end);
    result.positionAfter  = rate(position, readyAt, end);
    result.profile        = readProfile(readTimes, readIndices, loadValues);
    return result;
}

// A parameter table of the copter's size: every third parameter an INT32, the rest REAL32.
void fillTable(SimulatedParameterServer& server)
{
    for (int i = 0; i < parameterCount; i++) {
        const QString name = QStringLiteral("PRM_%1_%2").arg(QChar('A' + i % 26)).arg(i, 4, 10, QLatin1Char('0'));
        if (i % 3 == 0) {
            server.setInt(name, MAV_PARAM_TYPE_INT32, i);
        } else {
            server.setFloat(name, 0.5f * i);
        }
    }
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.count() / 2);
}

// The least a client can do: ask for the list, collect PARAM_VALUEs, and after
// silenceMs without a value ask by index for every one still missing.
class BareCollector
{
public:
    explicit BareCollector(SimulatedVehicle* sim) : _sim(sim)
    {
        _socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    }

    quint16 port() const { return _socket.localPort(); }

    // Milliseconds to hold every parameter; -1 when it took longer than timeoutMs.
    double run(int silenceMs = 20, int timeoutMs = 20000)
    {
        QSet<int> received;
        QElapsedTimer clock;
        QElapsedTimer silence;
        clock.start();
        silence.start();
        _send(21, _listRequest());
        while (received.count() < parameterCount && clock.elapsed() < timeoutMs) {
            if (!_socket.waitForReadyRead(1)) {
                QCoreApplication::processEvents();   // the simulated vehicle answers on this thread
            }
            while (_socket.hasPendingDatagrams()) {
                QByteArray datagram(int(_socket.pendingDatagramSize()), '\0');
                _socket.readDatagram(datagram.data(), datagram.size());
                _collect(datagram, received);
                silence.restart();
            }
            if (silence.elapsed() > silenceMs) {
                for (int index = 0; index < parameterCount; index++) {
                    if (!received.contains(index)) {
                        _send(20, _readRequest(index));
                    }
                }
                silence.restart();
            }
        }
        return received.count() == parameterCount ? clock.nsecsElapsed() / 1e6 : -1;
    }

private:
    QByteArray _listRequest() const
    {
        QByteArray payload(2, '\0');
        payload[0] = char(_sim->systemId());
        payload[1] = char(_sim->componentId());
        return payload;
    }

    QByteArray _readRequest(int index) const
    {
        // PARAM_REQUEST_READ wire layout: param_index (int16), target system, target component, param_id[16].
        QByteArray payload(20, '\0');
        const int16_t wireIndex = int16_t(index);
        std::memcpy(payload.data(), &wireIndex, 2);
        payload[2] = char(_sim->systemId());
        payload[3] = char(_sim->componentId());
        return payload;
    }

    void _send(uint32_t msgid, const QByteArray& payload)
    {
        const QByteArray frame = SimulatedVehicle::buildFrame(2, _sequence++, 255, 190, msgid, payload);
        _socket.writeDatagram(frame, QHostAddress::LocalHost, _sim->localPort());
    }

    void _collect(const QByteArray& datagram, QSet<int>& received)
    {
        for (const char byte : datagram) {
            mavlink_message_t message;
            mavlink_status_t  status;
            if (mavlink_frame_char_buffer(&_buffer, &_status, uint8_t(byte), &message, &status) == MAVLINK_FRAMING_OK
                    && message.msgid == MAVLINK_MSG_ID_PARAM_VALUE) {
                mavlink_param_value_t value;
                mavlink_msg_param_value_decode(&message, &value);
                received.insert(value.param_index);
            }
        }
    }

    SimulatedVehicle* _sim;
    QUdpSocket        _socket;
    uint8_t           _sequence = 0;
    mavlink_message_t _buffer{};
    mavlink_status_t  _status{};
};

} // namespace

// Time to a full parameter set: the station's parameter manager (request to
// parametersReady) next to a bare request-and-collect loop against the same
// simulated vehicle, over loopback UDP, without loss and with 10 % of the
// vehicle's PARAM_VALUE datagrams dropped. Goal, on the medians: with loss
// at most 2 x the lossless time; a miss prints FAIL and fails the program.
class ParameterSyncBenchmark : public QObject
{
    Q_OBJECT

public:
    ParameterSyncBenchmark()
    {
        // Eleven loads from the simulator take minutes: more than Qt Test's
        // five-minute limit per function. Read when the first function starts.
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(1800 * 1000));
    }

private:
    // Milliseconds from the vehicle hearing the list request to parametersReady.
    static double _stationRun(uint8_t systemId, double loss, quint32 seed, int* listRequests = nullptr)
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        std::unique_ptr<SimulatedVehicle> sim = link ? StationFixture::simulatedVehicle(link, systemId) : nullptr;
        if (!sim) {
            return -1;
        }
        sim->answerConnectRequests();
        auto* server = new SimulatedParameterServer(sim.get());
        fillTable(*server);
        server->setLoss(loss, seed);

        QElapsedTimer clock;
        QObject::connect(sim.get(), &SimulatedVehicle::messageReceived, sim.get(), [&clock](const mavlink_message_t& message) {
            if (message.msgid == 21 && !clock.isValid()) {
                clock.start();
            }
        });
        QPointer<Vehicle> vehicle = station.hear(sim.get());
        if (!vehicle) {
            return -1;
        }
        qint64 firstValueAt = -1;
        qint64 lastValueAt  = -1;
        int    values       = 0;
        QObject::connect(vehicle.data(), &Vehicle::mavlinkMessageReceived, sim.get(), [&](const mavlink_message_t& message) {
            if (message.msgid == MAVLINK_MSG_ID_PARAM_VALUE && clock.isValid()) {
                lastValueAt = clock.elapsed();
                if (firstValueAt < 0) {
                    firstValueAt = lastValueAt;
                }
                values++;
            }
        });
        ParameterManager* parameters = vehicle->parameterManager();
        // An event loop, not QTest::qWaitFor: its 10 ms naps would hold up the
        // simulated vehicle, which streams from this thread.
        QSignalSpy ready(parameters, &ParameterManager::parametersReadyChanged);
        if ((!parameters->parametersReady() && !ready.wait(60000)) || !clock.isValid()) {
            return -1;
        }
        const double elapsed = clock.nsecsElapsed() / 1e6;
        qInfo().noquote() << QStringLiteral("  station: first value %1 ms, last value %2 ms, %3 values, ready %4 ms")
                                 .arg(firstValueAt).arg(lastValueAt).arg(values).arg(elapsed, 0, 'f', 1);
        if (parameters->componentParameterNames(-1).count() != parameterCount) {
            return -1;
        }
        if (listRequests) {
            *listRequests = server->listRequests();
        }
        return elapsed;
    }

    static double _bareRun(double loss, quint32 seed)
    {
        SimulatedVehicle sim(90, 1);
        if (!sim.bind()) {
            return -1;
        }
        auto* server = new SimulatedParameterServer(&sim);
        fillTable(*server);
        server->setLoss(loss, seed);
        BareCollector bare(&sim);
        sim.setStation(bare.port());
        return bare.run();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        StationFixture::keepDownloadsOnLoopback();
    }

    void arduPilotSimulator();

    void parameterSync_data()
    {
        QTest::addColumn<double>("loss");
        QTest::newRow("lossless") << 0.0;
        QTest::newRow("10% loss") << 0.10;
    }

    void parameterSync()
    {
        QFETCH(double, loss);
        static double losslessStation = 0;

        QList<double> bare;
        QList<double> station;
        for (int run = 0; run < runs; run++) {
            const quint32 seed = 1000 + quint32(run);
            const double bareMs = _bareRun(loss, seed);
            QVERIFY2(bareMs >= 0, "bare loop did not collect every parameter");
            bare.append(bareMs);
            const double stationMs = _stationRun(uint8_t(100 + run + (loss > 0 ? 10 : 0)), loss, seed);
            QVERIFY2(stationMs >= 0, "the station did not get every parameter");
            station.append(stationMs);
        }
        const double bareMedian    = median(bare);
        const double stationMedian = median(station);
        if (loss == 0.0) {
            losslessStation = stationMedian;
        }
        qInfo().noquote() << QStringLiteral("%1 parameters, %2 % loss: station %3 ms (median of %4: %5), bare loop %6 ms (%7); station/bare %8")
                                 .arg(parameterCount).arg(loss * 100, 0, 'f', 0)
                                 .arg(stationMedian, 0, 'f', 1).arg(runs)
                                 .arg([&station]() { QStringList t; for (double v : station) t << QString::number(v, 'f', 1); return t.join(QStringLiteral(", ")); }())
                                 .arg(bareMedian, 0, 'f', 1)
                                 .arg([&bare]() { QStringList t; for (double v : bare) t << QString::number(v, 'f', 1); return t.join(QStringLiteral(", ")); }())
                                 .arg(stationMedian / bareMedian, 0, 'f', 2);
        qInfo().noquote() << QStringLiteral("  min / median / max: station %1 ms, bare loop %2 ms").arg(minMedianMax(station), minMedianMax(bare));
        if (loss > 0) {
            QVERIFY2(losslessStation > 0, "the lossless row must run first");
            const bool met = stationMedian / losslessStation <= goalLossyRatio;
            qInfo().noquote() << QStringLiteral("%1: station with loss / station lossless %2 (goal <= %3)")
                                     .arg(met ? QStringLiteral("ok") : QStringLiteral("FAIL"))
                                     .arg(stationMedian / losslessStation, 0, 'f', 2).arg(goalLossyRatio);
            QVERIFY2(met, "FAIL: the load with loss takes more than 2 x the lossless one");
        }
    }
};

// ArduPilot's copter simulator (about 1,300 parameters) reached through a
// relay that drops a seeded 10 % of the PARAM_VALUE frames in the lossy
// runs; a fresh station connects for every run, lossless and lossy runs
// alternate. Goals, on the medians: the lossy load takes at most 2 x the
// lossless one, and the vehicle's ATTITUDE and GLOBAL_POSITION_INT rates
// during a lossy load (most of which is spent on the re-reads) stay at
// 0.8 x or more of their rates in the 3 s after the loads: re-reads must not
// starve the vehicle's telemetry. (A lossless load is too short, and mostly
// the list stream itself, for its rates to be a reference.) Each lossy run
// also prints how the vehicle answered the reads by index that follow the
// list: reads sent, values a burst, burst to burst, and each read's wait for
// the value of its index; the read window's size is what sets how full the
// vehicle's answer bursts are.
void ParameterSyncBenchmark::arduPilotSimulator()
{
    if (!SitlPeer::available()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(VntSitlStation::copterMissing()));
    }
    // The reads' timing comes from the manager's own trace.
    VntLoggingCategoryRegister* logging = VntLoggingCategoryRegister::instance();
    QLoggingCategory::setFilterRules(logging->filterRules() + QStringLiteral("ParameterManagerVerbose1Log.debug=true\n"));
    g_previousHandler = qInstallMessageHandler(profileHandler);
    const auto restoreLog = qScopeGuard([logging]() {
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::setFilterRules(logging->filterRules());
    });
    const int window = ParameterReadWindow::size;
    SitlPeer sitl;
    sitl.setPreferredInstance(94);
    QVERIFY2(sitl.start(), qPrintable(sitl.error()));
    LossyTcpRelay relay(sitl.port(), 20261217);

    // The simulator boots on the first connect: not measured.
    QVERIFY2(sitlLoad(relay.port(), 1000).loadMs > 0, "the first load from the simulator failed");

    QList<double> lossless, lossy, attLossless, attLossy, posLossless, posLossy, attAfter, posAfter;
    QList<double> perBurst, burstInterval, answerDelay, readRate, reads, readPhase;
    for (int run = 0; run < sitlRuns; run++) {
        for (const double loss : { 0.0, 0.10 }) {
            relay.setLoss(loss, { kParamValue });
            const int droppedBefore = relay.dropped();
            const SitlLoad load = sitlLoad(relay.port());
            relay.setLoss(0);
            QVERIFY2(load.loadMs > 0, "a load from the simulator failed");
            qInfo().noquote() << QStringLiteral("  run %1, %2 % loss: %3 ms, %4 PARAM_VALUE (%5 dropped); ATTITUDE %6/s "
                                                "GLOBAL_POSITION_INT %7/s during the load, %8/s and %9/s after it")
                                     .arg(run + 1).arg(loss * 100, 0, 'f', 0).arg(load.loadMs, 0, 'f', 0).arg(load.values)
                                     .arg(relay.dropped() - droppedBefore).arg(load.attitudeDuring, 0, 'f', 1)
                                     .arg(load.positionDuring, 0, 'f', 1).arg(load.attitudeAfter, 0, 'f', 1)
                                     .arg(load.positionAfter, 0, 'f', 1);
            if (loss > 0) {
                const ReadProfile& p = load.profile;
                qInfo().noquote() << QStringLiteral("    reads by index %1, values after the first read %2 in %3 ms (%4/s); "
                                                    "bursts %5: values a burst %6, burst to burst %7 ms, a read to its value %8 ms")
                                         .arg(p.reads).arg(p.answers).arg(p.readPhaseMs, 0, 'f', 0)
                                         .arg(p.readPhaseMs > 0 ? p.answers * 1000.0 / p.readPhaseMs : 0.0, 0, 'f', 1)
                                         .arg(p.perBurst.count()).arg(minMedianMax(p.perBurst, 0), minMedianMax(p.burstIntervalMs, 0),
                                                                      minMedianMax(p.answerDelayMs, 1));
                perBurst += p.perBurst;
                burstInterval += p.burstIntervalMs;
                answerDelay += p.answerDelayMs;
                reads.append(p.reads);
                readPhase.append(p.readPhaseMs);
                readRate.append(p.readPhaseMs > 0 ? p.answers * 1000.0 / p.readPhaseMs : 0.0);
            }
            (loss > 0 ? lossy : lossless).append(load.loadMs);
            (loss > 0 ? attLossy : attLossless).append(load.attitudeDuring);
            (loss > 0 ? posLossy : posLossless).append(load.positionDuring);
            attAfter.append(load.attitudeAfter);
            posAfter.append(load.positionAfter);
        }
    }
    const double ratio    = median(lossy) / median(lossless);
    const double attRatio = median(attLossy) / median(attAfter);
    const double posRatio = median(posLossy) / median(posAfter);
    const bool timeMet      = ratio <= goalLossyRatio;
    const bool telemetryMet = attRatio >= goalTelemetryRatio && posRatio >= goalTelemetryRatio;
    qInfo().noquote() << QStringLiteral("ArduPilot copter simulator, %1 runs each (min / median / max):\n"
                                        "  load lossless %2 ms, with 10 % PARAM_VALUE loss %3 ms; lossy / lossless %4 (goal <= %5) %6\n"
                                        "  ATTITUDE during the load: lossless %7/s, lossy %8/s; GLOBAL_POSITION_INT: lossless %9/s, lossy %10/s\n"
                                        "  after the load: ATTITUDE %11/s, GLOBAL_POSITION_INT %12/s\n"
                                        "  telemetry during a lossy load / after the loads: ATTITUDE %13, GLOBAL_POSITION_INT %14 (goal >= %15) %16")
                             .arg(sitlRuns).arg(minMedianMax(lossless, 0), minMedianMax(lossy, 0)).arg(ratio, 0, 'f', 2)
                             .arg(goalLossyRatio).arg(timeMet ? QStringLiteral("ok") : QStringLiteral("FAIL"))
                             .arg(minMedianMax(attLossless), minMedianMax(attLossy), minMedianMax(posLossless), minMedianMax(posLossy),
                                  minMedianMax(attAfter), minMedianMax(posAfter))
                             .arg(attRatio, 0, 'f', 2).arg(posRatio, 0, 'f', 2).arg(goalTelemetryRatio)
                             .arg(telemetryMet ? QStringLiteral("ok") : QStringLiteral("FAIL"));
    qInfo().noquote() << QStringLiteral("  single reads after the list (window of %1 reads out at once), lossy runs: reads sent %2, "
                                        "read phase %3 ms, values %4/s\n"
                                        "  answers in bursts (values less than %5 ms apart): values a burst %6, burst to burst %7 ms, "
                                        "a read to its value %8 ms")
                             .arg(window).arg(minMedianMax(reads, 0), minMedianMax(readPhase, 0), minMedianMax(readRate, 1))
                             .arg(burstGapMs).arg(minMedianMax(perBurst, 0), minMedianMax(burstInterval, 0), minMedianMax(answerDelay, 1));
    QVERIFY2(timeMet, "FAIL: the load with loss takes more than 2 x the lossless one");
    QVERIFY2(telemetryMet, "FAIL: the vehicle's telemetry falls during a lossy load");
}

VNT_TEST_APP_MAIN(ParameterSyncBenchmark)
#include "ParameterSyncBenchmark.moc"
