// Log download speed of the station against the least a client can do on the
// same peer in the same run: a bare loop that asks for the whole log in one
// LOG_REQUEST_DATA and only writes the bytes it gets.
// Goal: station time <= 1.1 x the bare loop's (median of the rounds).
// Then the station's downloads with a tenth of the LOG_DATA frames dropped by
// a relay. Goal: time lossy <= 2 x the station's lossless time (median).
// Peers: a 10 MB log of the simulated vehicle served as fast as loopback TCP
// carries it; a 180 kB log of the simulated vehicle answering as a radio
// link does (50 ms round trip, 200 packets a second, a new request replacing
// the range being sent); the largest log of a 30 s run of ArduPilot's copter
// simulator. Station and bare client reach the peer through the same relay
// (lossless unless said), so both pay for it alike. Several rounds;
// min / median / max and the load average are printed; a missed goal prints
// FAIL and fails the program. A profile of one further lossless download and
// of each lossy one shows, pass by pass over the log, the requests, the bins
// asked, received, new and received again, and the time; and what one
// request costs: LOG_DATA bursts (size, spacing), the bins a second while
// the vehicle streams, and the time from a request to the first bin of its
// range, also in bins: gaps closer than that are cheaper to stream through.

#include "SitlStation.h"
#include "../Vehicle/VehicleTestFixture.h"

#include "LogDownloadController.h"
#include "LossyTcpRelay.h"
#include "SimulatedLogServer.h"
#include "TCPLink.h"
#include "VntLogModel.h"
#include "UAS.h"
#include "UASInterface.h"
#include "Vehicle.h"
#include "VntEventWait.h"
#include "VntTestApp.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_log_data.h"
#include "mavlink_msg_log_request_data.h"
#include "mavlink_msg_param_set.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QBitArray>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr uint32_t kLogData    = 120;   // LOG_DATA
constexpr uint32_t kSimLogSize = 10 * 1000 * 1000;
constexpr int      kSimRounds  = 5;
constexpr int      kSitlRounds = 3;
constexpr int      kSimLossyRounds  = 3;
constexpr int      kSitlLossyRounds = 3;
constexpr int      kRadioRounds     = 3;
constexpr int      kRadioLogSize    = 180000;
constexpr int      kRadioRate       = 200;   // LOG_DATA a second
constexpr int      kRadioRoundTrip  = 50;    // ms
constexpr double   kLoss       = 0.10;
constexpr double   kGoalRatio  = 1.1;   // station / bare loop, lossless
constexpr double   kGoalLossy  = 2.0;   // lossy / lossless

// Figures go straight to the output: Qt Test stops printing messages after
// its first 2000, and the station's debug lines of a lossy run exceed that.
void report(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; i++) {
        bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    }
    return bytes;
}

struct Figures {
    QList<double> values;
    void add(double v) { values.append(v); }
    double median() const
    {
        QList<double> v = values;
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
    }
    QString text(int decimals = 2) const
    {
        if (values.isEmpty()) {
            return QStringLiteral("-");
        }
        const auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
        return QStringLiteral("%1 / %2 / %3").arg(*lo, 0, 'f', decimals).arg(median(), 0, 'f', decimals).arg(*hi, 0, 'f', decimals);
    }
};

// The reference: one TCP connection, one request for the whole log, every
// LOG_DATA written where it belongs, done once all bytes are in. No checks,
// no retries, no display (so it runs on a lossless link only). It reads and
// parses on the main thread, where the station's TCP link delivers too, so
// both share that thread with the simulated peer and the relay alike; it
// times itself from the first request to the last byte, using the codec's
// bulk parser as the station does.
class BareLogClient
{
public:
    explicit BareLogClient(quint16 port)
    {
        _socket = new QTcpSocket(&_worker);
        _socket->connectToHost(QHostAddress::LocalHost, port);
        _socket->waitForConnected(5000);
        QObject::connect(_socket, &QIODevice::readyRead, &_worker, [this]() { _read(); });
    }

    ~BareLogClient()
    {
        delete _socket;
    }

    // Downloads the vehicle's log id of size bytes into path; the elapsed
    // milliseconds, or -1 when it stalled.
    double download(uint16_t id, uint32_t size, const QString& path, int timeoutMsecs)
    {
        _done = false;
        _file.setFileName(path);
        if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return -1;
        }
        _id = id;
        _size = size;
        _received = 0;
        _timer.start();
        _request();
        const bool ok = vntWaitForEvents([this]() { return _done; }, timeoutMsecs);
        _file.close();
        _id = UINT16_MAX;
        return ok ? _elapsedMs : -1;
    }

private:
    void _request()
    {
        mavlink_log_request_data_t request{};
        request.target_system    = 1;
        request.target_component = 1;
        request.id    = _id;
        request.ofs   = 0;
        request.count = _size;
        _socket->write(SimulatedVehicle::buildFrame(2, _sequence++, 255, 190, MAVLINK_MSG_ID_LOG_REQUEST_DATA,
                                                    SimulatedVehicle::payloadOf(request)));
    }

    void _read()
    {
        const QByteArray bytes = _socket->readAll();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        size_t left = static_cast<size_t>(bytes.size());
        mavlink_message_t message;
        size_t consumed = 0;
        while (left > 0) {
            const bool complete = mavlink_parse_buffer_state(&_buffer, &_status, data, left, &consumed, &message, nullptr) == 1;
            data += consumed;
            left -= consumed;
            if (complete && message.msgid == MAVLINK_MSG_ID_LOG_DATA) {
                _logData(message);
            }
        }
    }

    void _logData(const mavlink_message_t& message)
    {
        if (_id == UINT16_MAX || _received >= _size) {
            return;
        }
        mavlink_log_data_t data;
        mavlink_msg_log_data_decode(&message, &data);
        if (data.id != _id || data.ofs >= _size) {
            return;
        }
        const uint32_t bytesHere = std::min<uint32_t>(data.count, _size - data.ofs);
        if (_file.pos() != qint64(data.ofs)) {
            _file.seek(data.ofs);
        }
        _file.write(reinterpret_cast<const char*>(data.data), bytesHere);
        _received += bytesHere;
        if (_received < _size) {
            return;
        }
        _file.flush();
        _elapsedMs = _timer.nsecsElapsed() / 1e6;
        _done = true;
    }

    QObject           _worker;
    QTcpSocket*       _socket = nullptr;
    QFile             _file;
    QElapsedTimer     _timer;
    double            _elapsedMs = -1;
    mavlink_message_t _buffer{};
    mavlink_status_t  _status{};
    uint8_t           _sequence = 0;
    uint16_t          _id = UINT16_MAX;
    uint32_t          _size = 0;
    uint32_t          _received = 0;
    bool              _done = false;
};

// What one download asked for and got, pass by pass: the station's
// requests (read from its own trace lines, the one place that knows them)
// and the LOG_DATA it received, on one clock. A pass is a sweep over the
// log: it begins after a request that reached the end of the log, or with a
// request that starts before the end of the one before. Bursts are LOG_DATA
// arriving less than burstGapUs apart: what the vehicle sent in one go (one
// scheduler loop for ArduPilot).
class DownloadProfile
{
public:
    static constexpr qint64 burstGapUs = 1000;

    DownloadProfile()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*Log.debug=false\nLogDownloadLog.debug=true"));
        _current = this;
        _previous = qInstallMessageHandler(&DownloadProfile::_handler);
    }
    ~DownloadProfile()
    {
        qInstallMessageHandler(_previous);
        _current = nullptr;
        QLoggingCategory::setFilterRules(QStringLiteral("*Log.debug=false"));
    }

    void start(UASInterface* uas, uint32_t size)
    {
        _requests.clear();
        _data.clear();
        _size = size;
        _clock.start();
        QObject::disconnect(_connection);
        _connection = QObject::connect(uas, &UASInterface::logData, uas, [this](UASInterface*, uint32_t ofs, uint16_t, uint8_t, const uint8_t*) {
            _data.append({ _clock.nsecsElapsed() / 1000, ofs / 90 });
        });
    }
    void stop() { QObject::disconnect(_connection); _endUs = _clock.nsecsElapsed() / 1000; }

    struct Pass {
        int     requests = 0;
        quint64 binsAsked = 0;
        int     received = 0;
        int     fresh = 0;
        int     duplicates = 0;
        double  ms = 0;
    };
    struct Summary {
        QList<Pass> passes;
        Figures binsPerBurst;
        Figures burstIntervalMs;
        Figures roundTripMs;     // request to the first LOG_DATA of its range
        double  binsPerMs = 0;   // while bursts come
        double  idleMs = 0;      // silences longer than a burst gap
        int     requests = 0;
    };

    Summary summary() const
    {
        Summary out;
        out.requests = _requests.count();
        // Passes.
        QList<int> passStarts;
        for (int i = 0; i < _requests.count(); i++) {
            // A new sweep: the request before reached the end of the log, or
            // this one starts at or before the end of the one before.
            const Request* before = i > 0 ? &_requests[i - 1] : nullptr;
            if (!before || quint64(before->offset) + before->count >= _size
                    || _requests[i].offset < before->offset + before->count) {
                passStarts.append(i);
            }
        }
        QBitArray seen(int((quint64(_size) + 89) / 90));
        int next = 0;
        for (int p = 0; p < passStarts.count(); p++) {
            Pass pass;
            const int first = passStarts[p];
            const int last  = p + 1 < passStarts.count() ? passStarts[p + 1] : _requests.count();
            const qint64 from = _requests[first].us;
            const qint64 to   = p + 1 < passStarts.count() ? _requests[last].us : _endUs;
            for (int i = first; i < last; i++) {
                pass.requests++;
                pass.binsAsked += (quint64(_requests[i].count) + 89) / 90;
            }
            while (next < _data.count() && _data[next].us < to) {
                const Data& d = _data[next++];
                if (d.us < from || int(d.bin) >= seen.size()) {
                    continue;
                }
                pass.received++;
                if (seen.testBit(int(d.bin))) {
                    pass.duplicates++;
                } else {
                    seen.setBit(int(d.bin));
                    pass.fresh++;
                }
            }
            pass.ms = (to - from) / 1000.0;
            out.passes.append(pass);
        }
        // Bursts and silences.
        qint64 streamingUs = 0;
        int    streamedBins = 0;
        for (int i = 0; i < _data.count();) {
            int j = i + 1;
            while (j < _data.count() && _data[j].us - _data[j - 1].us < burstGapUs) {
                j++;
            }
            out.binsPerBurst.add(j - i);
            if (j < _data.count()) {
                const qint64 gap = _data[j].us - _data[i].us;
                out.burstIntervalMs.add(gap / 1000.0);
                if (gap < 20 * burstGapUs) {   // the vehicle streaming on, not waiting for a request
                    streamingUs += gap;
                    streamedBins += j - i;
                }
                const qint64 silence = _data[j].us - _data[j - 1].us;
                if (silence > 5 * burstGapUs) {
                    out.idleMs += silence / 1000.0;
                }
            }
            i = j;
        }
        out.binsPerMs = streamingUs > 0 ? streamedBins * 1000.0 / streamingUs : 0;
        // Round trips: request to the first packet of its first bin.
        int d = 0;
        for (const Request& request : _requests) {
            while (d < _data.count() && _data[d].us < request.us) {
                d++;
            }
            for (int k = d; k < _data.count() && k < d + 100000; k++) {
                if (_data[k].bin == request.offset / 90) {
                    out.roundTripMs.add((_data[k].us - request.us) / 1000.0);
                    break;
                }
            }
        }
        return out;
    }

    static QString describe(const Summary& s)
    {
        QStringList lines;
        int n = 1;
        for (const Pass& p : s.passes) {
            lines << QStringLiteral("      pass %1: %2 requests, %3 bins asked, %4 received (%5 new, %6 again), %7 ms")
                         .arg(n++).arg(p.requests).arg(p.binsAsked).arg(p.received).arg(p.fresh).arg(p.duplicates)
                         .arg(p.ms, 0, 'f', 1);
        }
        lines << QStringLiteral("      %1 requests; LOG_DATA bursts: %2 bins, %3 ms apart; %4 bins/ms while streaming; "
                                "request to its first bin %5 ms (%6 bins); silences over 5 ms %7 ms in all")
                     .arg(s.requests).arg(s.binsPerBurst.text(0), s.burstIntervalMs.text(2)).arg(s.binsPerMs, 0, 'f', 1)
                     .arg(s.roundTripMs.text(2)).arg(s.roundTripMs.median() * s.binsPerMs, 0, 'f', 0).arg(s.idleMs, 0, 'f', 0);
        return lines.join(QLatin1Char('\n'));
    }

private:
    struct Request { qint64 us; uint32_t offset; uint32_t count; };
    struct Data    { qint64 us; uint32_t bin; };

    static void _handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && std::strcmp(context.category, "LogDownloadLog") == 0 && type == QtDebugMsg) {
            if (_current && _current->_clock.isValid() && text.startsWith(QLatin1String("Request log data"))) {
                static const QRegularExpression fields(QStringLiteral("offset:\\s*(\\d+)\\s+size:\\s*(\\d+)"));
                const QRegularExpressionMatch m = fields.match(text);
                if (m.hasMatch()) {
                    _current->_requests.append({ _current->_clock.nsecsElapsed() / 1000, m.captured(1).toUInt(), m.captured(2).toUInt() });
                }
            }
            return;
        }
        if (_current && _current->_previous) {
            _current->_previous(type, context, text);
        }
    }

    static inline DownloadProfile* _current = nullptr;
    QtMessageHandler        _previous = nullptr;
    QElapsedTimer           _clock;
    QList<Request>          _requests;
    QList<Data>             _data;
    uint32_t                _size = 0;
    qint64                  _endUs = 0;
    QMetaObject::Connection _connection;
};

// Downloads list entry index with the station's controller into folder;
// the elapsed milliseconds, or -1 when it did not end "Downloaded".
double stationDownload(LogDownloadController& controller, int index, const QString& folder, int timeoutMsecs,
                       DownloadProfile* profile = nullptr)
{
    VntLogEntry* entry = controller.model()->get(index);
    entry->setSelected(true);
    if (profile) {
        profile->start(controller.vehicle()->uas(), entry->size());
    }
    QElapsedTimer timer;
    timer.start();
    controller.download(folder);
    const bool ended = vntWaitForEvents([&]() { return !controller.downloadingLogs(); }, timeoutMsecs);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (profile) {
        profile->stop();
    }
    if (!ended) {
        controller.cancel();
        return -1;
    }
    return entry->status() == QStringLiteral("Downloaded") ? ms : -1;
}

// The one file in folder, read and removed, so the next round's name is free.
QByteArray takeDownloadedFile(const QString& folder)
{
    const QStringList files = QDir(folder).entryList(QDir::Files);
    if (files.size() != 1) {
        return QByteArray();
    }
    const QString path = QDir(folder).filePath(files.first());
    const QByteArray bytes = readFile(path);
    QFile::remove(path);
    return bytes;
}

// Rounds of bare and station downloads of one log through relay, then
// lossyRounds station downloads with a tenth of LOG_DATA dropped, timed
// against the median lossless one; prints the figures under title.
void measure(const QString& title, LossyTcpRelay& relay, LogDownloadController& controller, int index,
             uint16_t vehicleId, const QByteArray& expected, int rounds, int lossyRounds, int timeoutMsecs)
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    BareLogClient bare(relay.port());
    const double megabytes = expected.size() / 1e6;
    Figures bareRate, stationRate, ratio, lossyRate, lossyRatio, stationMsFigures;
    report(QStringLiteral("%1: %2 bytes; load average %3").arg(title).arg(expected.size()).arg(loadAverage()));
    for (int round = 0; round < rounds; round++) {
        const QString barePath = folder.filePath(QStringLiteral("bare.bin"));
        const double bareMs = bare.download(vehicleId, static_cast<uint32_t>(expected.size()), barePath, timeoutMsecs);
        QVERIFY2(bareMs > 0, "the bare client stalled");
        QVERIFY(readFile(barePath) == expected);
        QFile::remove(barePath);

        const double stationMs = stationDownload(controller, index, folder.path(), timeoutMsecs);
        QVERIFY2(stationMs > 0, "the station's download failed");
        QVERIFY(takeDownloadedFile(folder.path()) == expected);

        bareRate.add(megabytes / (bareMs / 1000));
        stationRate.add(megabytes / (stationMs / 1000));
        stationMsFigures.add(stationMs);
        ratio.add(stationMs / bareMs);
        report(QStringLiteral("  round %1: bare %2 MB/s, station %3 MB/s, time station/bare %4; load average %5")
            .arg(round + 1).arg(bareRate.values.last(), 0, 'f', 3).arg(stationRate.values.last(), 0, 'f', 3)
            .arg(ratio.values.last(), 0, 'f', 3).arg(loadAverage()));
    }
    const double losslessMs = stationMsFigures.median();
    DownloadProfile profile;
    {
        const double ms = stationDownload(controller, index, folder.path(), timeoutMsecs, &profile);
        QVERIFY2(ms > 0, "the station's download failed");
        QVERIFY(takeDownloadedFile(folder.path()) == expected);
        report(QStringLiteral("  lossless profile (a further round, %1 ms):\n%2").arg(ms, 0, 'f', 1)
                   .arg(DownloadProfile::describe(profile.summary())));
    }
    for (int round = 0; round < lossyRounds; round++) {
        relay.setLoss(kLoss, { kLogData });
        const int droppedBefore = relay.dropped();
        const double lossyMs = stationDownload(controller, index, folder.path(), timeoutMsecs * 4, &profile);
        relay.setLoss(0);
        QVERIFY2(lossyMs > 0, "the station's lossy download failed");
        QVERIFY(takeDownloadedFile(folder.path()) == expected);
        lossyRate.add(megabytes / (lossyMs / 1000));
        lossyRatio.add(lossyMs / losslessMs);
        report(QStringLiteral("  lossy round %1: %2 MB/s, %3 LOG_DATA frames dropped, time lossy/lossless %4; "
                   "load average %5")
            .arg(round + 1).arg(lossyRate.values.last(), 0, 'f', 3).arg(relay.dropped() - droppedBefore)
            .arg(lossyRatio.values.last(), 0, 'f', 2).arg(loadAverage()));
        report(DownloadProfile::describe(profile.summary()));
    }
    const bool ratioMet = ratio.median() <= kGoalRatio;
    const bool lossyMet = lossyRounds == 0 || lossyRatio.median() <= kGoalLossy;
    report(QStringLiteral("%1 (min / median / max)\n"
               "  bare loop, whole log in one request  %2 MB/s (%3 rounds)\n"
               "  station            %4 MB/s\n"
               "  time station / bare loop       %5 (goal: median <= %10) %11\n"
               "  station, 10 % LOG_DATA dropped  %6 MB/s (%7 rounds)\n"
               "  time lossy / lossless          %8 (goal: median <= %12) %13\n"
               "  load average %9")
        .arg(title).arg(bareRate.text(3)).arg(rounds).arg(stationRate.text(3), ratio.text(3), lossyRate.text(3))
        .arg(lossyRounds).arg(lossyRatio.text(2), loadAverage())
        .arg(kGoalRatio).arg(ratioMet ? QStringLiteral("ok") : QStringLiteral("FAIL"))
        .arg(kGoalLossy).arg(lossyMet ? QStringLiteral("ok") : QStringLiteral("FAIL")));
    QVERIFY2(ratioMet, "FAIL: the station is slower than 1.1 x the bare loop");
    QVERIFY2(lossyMet, "FAIL: the lossy download takes more than 2 x the lossless one");
}

qint64 folderBytes(const QString& folder)
{
    qint64 bytes = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList({ QStringLiteral("*.BIN") }, QDir::Files)) {
        bytes += info.size();
    }
    return bytes;
}

// A station TCP link to port on loopback; false when it did not connect.
bool connectTcp(const QString& name, quint16 port)
{
    VntToolbox* toolbox = vntApp()->toolbox();
    auto* config = new TCPConfiguration(name);
    config->setHost(QStringLiteral("127.0.0.1"));
    config->setPort(port);
    LinkManager* links = toolbox->linkManager();
    return links->createConnectedLink(links->_registerConfiguration(config));
}

} // namespace

class LogDownloadBenchmark : public QObject
{
    Q_OBJECT

public:
    LogDownloadBenchmark()
    {
        // A lossy 10 MB download takes minutes: Qt Test's five-minute limit
        // per test function would end it. Read when the first function starts.
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(3600 * 1000));
    }

private slots:
    void initTestCase()
    {
        // The station as users run it: no debug lines per request.
        QLoggingCategory::setFilterRules(QStringLiteral("*Log.debug=false"));
    }
    void simulatedVehicle();
    void radioLink();
    void arduPilotSimulator();
};

// The simulated vehicle with one log, streaming as a radio when
// packetsPerSecond > 0, reached by the station through a relay.
void simulatedRun(const QString& title, int logSize, int packetsPerSecond, int roundTripMs, int rounds,
                  int lossyRounds, int timeoutMsecs)
{
    const QByteArray log = pattern(logSize);
    SimulatedVehicle sim(1, 1);
    sim.answerConnectRequests(0x2000);
    auto* parameters = new SimulatedParameterServer(&sim);
    parameters->setInt(QStringLiteral("SYS_LOGGER"), 6 /* INT32 */, 1);
    auto* server = new SimulatedLogServer(&sim);
    server->addLog(0, 1714979289, log);
    if (packetsPerSecond > 0) {
        server->setStreaming(packetsPerSecond, roundTripMs);
    }
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&listener, &QTcpServer::newConnection, [&]() {
        QTcpSocket* socket = listener.nextPendingConnection();
        socket->setParent(&listener);
        // A vehicle's link sends what it has: no Nagle delay on the last frame of a burst.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        sim.attach(socket);
        sim.startHeartbeats(1000);
    });
    LossyTcpRelay relay(listener.serverPort(), 20261215);

    StationFixture station;
    StationFixture::keepDownloadsOnLoopback();
    QVERIFY(connectTcp(QStringLiteral("simulated vehicle"), relay.port()));
    Vehicle* vehicle = station.waitForVehicle(1, kVntWaitMs);
    QVERIFY(vehicle);
    QVERIFY(station.waitUntilActive(vehicle));
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->parameterManager()->parametersReady(); }, kVntWaitMs));

    LogDownloadController controller;
    QCOMPARE(controller.vehicle(), vehicle);
    controller.refresh();
    QVERIFY(vntWaitForEvents([&]() { return !controller.requestingList(); }, kVntWaitMs));
    QCOMPARE(controller.model()->count(), 1);

    measure(title, relay, controller, 0, 0, log, rounds, lossyRounds, timeoutMsecs);
    sim.stopHeartbeats();
}

void LogDownloadBenchmark::simulatedVehicle()
{
    simulatedRun(QStringLiteral("Simulated vehicle, 10 MB log over loopback TCP"), kSimLogSize, 0, 0,
                 kSimRounds, kSimLossyRounds, 300000);
}

void LogDownloadBenchmark::radioLink()
{
    simulatedRun(QStringLiteral("Simulated vehicle as over a radio (%1 ms round trip, %2 LOG_DATA/s), %3 kB log")
                     .arg(kRadioRoundTrip).arg(kRadioRate).arg(kRadioLogSize / 1000),
                 kRadioLogSize, kRadioRate, kRadioRoundTrip, kRadioRounds, kRadioRounds, 120000);
}

void LogDownloadBenchmark::arduPilotSimulator()
{
    if (!SitlPeer::available()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(VntSitlStation::copterMissing()));
    }
    SitlPeer sitl;
    sitl.setPreferredInstance(93);
    sitl.setExtraParameters({ { QStringLiteral("LOG_DISARMED"), QStringLiteral("1") } });
    QVERIFY2(sitl.start(), qPrintable(sitl.error()));
    LossyTcpRelay relay(sitl.port(), 20261216);

    StationFixture station;
    StationFixture::keepDownloadsOnLoopback();
    QElapsedTimer run;
    run.start();
    QPointer<Vehicle> vehicle;
    const QString failed = VntSitlStation::connect(relay.port(), QStringLiteral("sitl"), vehicle);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(VntSitlStation::waitActive(vehicle));
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->parameterManager()->parametersReady(); }, 180000));

    // A 30 s run logged while disarmed, then logging off; the log is
    // complete once the folder stops growing.
    const QString logs = QDir(sitl.folder()).filePath(QStringLiteral("logs"));
    QVERIFY2(QTest::qWaitFor([&]() { return folderBytes(logs) > 0; }, 60000), "the simulator wrote no log");
    QTest::qWait(static_cast<int>(std::max<qint64>(0, 30000 - run.elapsed())));
    Fact* logDisarmed = vehicle->parameterManager()->getParameter(-1, QStringLiteral("LOG_DISARMED"));
    QVERIFY(logDisarmed);
    logDisarmed->setRawValue(0);
    for (int i = 0; i < 60; i++) {
        const qint64 before = folderBytes(logs);
        QTest::qWait(3000);
        if (folderBytes(logs) == before) {
            break;
        }
    }
    QFileInfo largest;
    for (const QFileInfo& info : QDir(logs).entryInfoList({ QStringLiteral("*.BIN") }, QDir::Files)) {
        if (info.size() > largest.size() || !largest.exists()) {
            largest = info;
        }
    }
    QVERIFY(largest.exists());
    const QByteArray expected = readFile(largest.filePath());
    const auto vehicleId = static_cast<uint16_t>(largest.baseName().toInt());

    LogDownloadController controller;
    QCOMPARE(controller.vehicle(), vehicle);
    controller.refresh();
    QVERIFY(vntWaitForEvents([&]() { return !controller.requestingList(); }, 60000));
    const int index = vehicleId - controller.idOffset();
    QVERIFY(index >= 0 && index < controller.model()->count());
    QCOMPARE(qint64(controller.model()->get(index)->size()), qint64(expected.size()));

    measure(QStringLiteral("ArduPilot copter simulator, largest log of a 30 s run (%1)").arg(largest.fileName()),
            relay, controller, index, vehicleId, expected, kSitlRounds, kSitlLossyRounds, 600000);
}

VNT_TEST_APP_MAIN(LogDownloadBenchmark)

#include "LogDownloadBenchmark.moc"
