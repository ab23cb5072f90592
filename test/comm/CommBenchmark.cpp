#include "CommTestFixture.h"
#include "LogReplayLink.h"
#include "SimulatedVehicle.h"
#include "mavlink/TelemetryRecording.h"

#include "MavlinkCodec.h"

#include <QElapsedTimer>
#include <QVector>

#include <algorithm>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// Throughput of the receive path (parser alone, and the protocol handler from
// link bytes to dispatched messages), of the telemetry log writer and of log
// replay, in MB/s and messages/s.
// The receive path's anchor is this repository's generated codec parsing the
// same bytes one at a time (mavlink_parse_char) in the same run: a loop that
// only finds frames. It is not the reference C codec, which parses about
// twice as fast. Goal: the whole receive path (parse, dispatch, no telemetry
// log) at least kGoalReceiveRatio of that anchor's throughput (median of the
// rounds); a miss prints FAIL and fails the program. Telemetry-log writing
// and log replay only report: they have no anchor and no goal.
class CommBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void receivePath();
    void telemetryLogWriting();
    void logReplay();

private:
    QTemporaryDir _dir;
};

namespace {

constexpr uint32_t attitudeId = 30;   // ATTITUDE, 28 bytes of payload
// Receive path throughput / our codec's per-byte parse throughput (the
// receive path parses in bulk; 4.1-4.2 x measured on an idle machine).
constexpr double kGoalReceiveRatio = 3.0;

double megabytesPerSecond(qint64 bytes, qint64 nsecs)
{
    return nsecs > 0 ? (double(bytes) / (1024.0 * 1024.0)) / (double(nsecs) / 1e9) : 0.0;
}

// The time one way of handling the stream took for some of it, and the
// messages it found there.
struct Throughput {
    qint64 nsecs    = 0;
    qint64 messages = 0;

    double megabytesPerSecond(qint64 bytes) const { return ::megabytesPerSecond(bytes, nsecs); }
    double messagesPerSecond() const { return nsecs > 0 ? double(messages) / (double(nsecs) / 1e9) : 0.0; }

    // Times run(argument) and adds it.
    template<class Run, class Argument>
    void add(Run run, Argument argument)
    {
        QElapsedTimer timer;
        timer.start();
        messages += run(argument);
        nsecs    += timer.nsecsElapsed();
    }

    // Keeps the faster of this and other.
    void keepFaster(const Throughput& other)
    {
        if (nsecs == 0 || other.nsecs < nsecs) {
            *this = other;
        }
    }
};

void printThroughput(const char* what, const Throughput& t, qint64 bytes)
{
    qInfo("%-52s %8.1f MB/s %10.0f messages/s", what, t.megabytesPerSecond(bytes), t.messagesPerSecond());
}

} // namespace

void CommBenchmark::initTestCase()
{
    initCommTestCase("CommBenchmark");
    // As in the station: debug lines off unless asked for.
    QLoggingCategory::setFilterRules(QStringLiteral("*Log.debug=false"));
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    QVERIFY(_dir.isValid());
}

void CommBenchmark::receivePath()
{
    constexpr uint8_t packChannel  = MAVLINK_COMM_0;   // never handed to a link
    constexpr uint8_t parseChannel = MAVLINK_COMM_15;
    constexpr uint8_t bulkChannel  = MAVLINK_COMM_14;
    constexpr int     rounds       = 7;
    constexpr int     slices       = 16;
    constexpr int     blockSize    = 4096;              // a serial read or a burst of datagrams
    const std::vector<uint8_t> recording = TelemetryRecording::generate(16u * 1024 * 1024, packChannel);
    const qint64 bytes = qint64(recording.size());

    // The protocol handler: link bytes in blocks to dispatched messages, with
    // one receiver that only counts (no vehicle work). One link with the
    // telemetry log and one without, so that each link's parser sees the
    // recording unbroken, as the parsers of the reference loops do.
    CommFixture<> f;
    SharedLinkInterfacePtr logged   = f.connectLink(f.udpConfiguration(QStringLiteral("logged")));
    SharedLinkInterfacePtr unlogged = f.connectLink(f.udpConfiguration(QStringLiteral("unlogged")));
    QVERIFY(logged && unlogged);
    qint64 received = 0;
    QObject context;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&received]() { received++; });
    QList<QByteArray> blocks;
    for (qint64 at = 0; at < bytes; at += blockSize) {
        blocks.append(QByteArray::fromRawData(reinterpret_cast<const char*>(recording.data()) + at,
                                              int(qMin<qint64>(blockSize, bytes - at))));
    }
    const int blocksPerSlice = (int(blocks.size()) + slices - 1) / slices;

    // One slice of the recording, blocks [first, first + blocksPerSlice), each way.
    auto parsePerByte = [&](int first) {
        const qint64 from = qint64(first) * blockSize;
        const qint64 to   = qMin(bytes, qint64(first + blocksPerSlice) * blockSize);
        return qint64(TelemetryRecording::parseBytewise(parseChannel, recording.data() + from, size_t(to - from)));
    };
    auto parseBulk = [&](int first) {
        const qint64 from = qint64(first) * blockSize;
        const qint64 to   = qMin(bytes, qint64(first + blocksPerSlice) * blockSize);
        return qint64(TelemetryRecording::parseInBulk(bulkChannel, recording.data() + from, size_t(to - from)));
    };
    auto receive = [&](LinkInterface* link, int first) {
        received = 0;
        const int last = qMin(int(blocks.size()), first + blocksPerSlice);
        for (int i = first; i < last; i++) {
            f.protocol.receiveBytes(link, blocks[i]);
        }
        return received;
    };
    auto receiveWithLog = [&](int first) { return receive(logged.get(), first); };
    auto receiveWithoutLog = [&](int first) {
        f.protocol.suspendLogForReplay(true);
        const qint64 handled = receive(unlogged.get(), first);
        f.protocol.suspendLogForReplay(false);
        return handled;
    };
    // The first heartbeat opens the telemetry log.
    for (int first = 0; first < blocks.size(); first += blocksPerSlice) {
        receiveWithLog(first);
        receiveWithoutLog(first);
    }
    QVERIFY(!f.protocol.temporaryLogFileName().isEmpty());

    // Every round takes the whole recording each way, slice after slice and
    // every way in turn within a slice: load that comes and goes during a
    // round slows every way alike, not the one that happened to run then. A
    // round's ratios are those of its own sums.
    Throughput perByte, bulk, withLog, withoutLog;
    QVector<double> ratioWithLog, ratioWithoutLog;
    for (int round = 0; round < rounds; round++) {
        mavlink_reset_channel_status(parseChannel);
        mavlink_reset_channel_status(bulkChannel);
        Throughput roundPerByte, roundBulk, roundWithLog, roundWithoutLog;
        for (int first = 0; first < blocks.size(); first += blocksPerSlice) {
            roundPerByte.add(parsePerByte, first);
            roundBulk.add(parseBulk, first);
            roundWithLog.add(receiveWithLog, first);
            roundWithoutLog.add(receiveWithoutLog, first);
        }
        perByte.keepFaster(roundPerByte);
        bulk.keepFaster(roundBulk);
        withLog.keepFaster(roundWithLog);
        withoutLog.keepFaster(roundWithoutLog);
        QCOMPARE(roundBulk.messages, roundPerByte.messages);
        QCOMPARE(roundWithLog.messages, roundPerByte.messages);
        QCOMPARE(roundWithoutLog.messages, roundPerByte.messages);
        ratioWithLog.append(double(roundPerByte.nsecs) / double(roundWithLog.nsecs));
        ratioWithoutLog.append(double(roundPerByte.nsecs) / double(roundWithoutLog.nsecs));
    }
    std::sort(ratioWithLog.begin(), ratioWithLog.end());
    std::sort(ratioWithoutLog.begin(), ratioWithoutLog.end());

    qInfo("receive path, %lld bytes, %lld messages, blocks of %d bytes, %d rounds of %d slices:",
          static_cast<long long>(bytes), static_cast<long long>(perByte.messages), blockSize, rounds, slices);
    printThroughput("  anchor: our codec byte by byte (mavlink_parse_char)", perByte, bytes);
    printThroughput("  parser in bulk (mavlink_parse_buffer)", bulk, bytes);
    printThroughput("  receiveBytes end to end, telemetry log written", withLog, bytes);
    printThroughput("  receiveBytes end to end, no telemetry log", withoutLog, bytes);
    qInfo("  receiveBytes / our codec's byte-by-byte parse (throughput), fastest rounds: %.2fx (with log), %.2fx (without)",
          double(perByte.nsecs) / double(withLog.nsecs), double(perByte.nsecs) / double(withoutLog.nsecs));
    // The anchor is our codec's own per-byte loop above, compiled with
    // optimisation like the station's code.
    qInfo("  per round of %d: with log min %.2fx, median %.2fx, max %.2fx; without log min %.2fx, median %.2fx, max %.2fx",
          rounds, ratioWithLog.first(), ratioWithLog[rounds / 2], ratioWithLog.last(),
          ratioWithoutLog.first(), ratioWithoutLog[rounds / 2], ratioWithoutLog.last());
    const bool met = ratioWithoutLog[rounds / 2] >= kGoalReceiveRatio;
    qInfo("%s: receive path without log %.2fx our codec's per-byte parse (median; goal >= %.2fx)",
          met ? "ok" : "FAIL", ratioWithoutLog[rounds / 2], kGoalReceiveRatio);
    QVERIFY2(met, "FAIL: the receive path is below its goal against our codec's per-byte parse");
}

void CommBenchmark::telemetryLogWriting()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    int messages = 0;
    QObject context;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&messages]() { messages++; });

    SimulatedVehicle vehicle;
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(messages, 1);
    const QString logFile = f.protocol.temporaryLogFileName();
    QVERIFY(!logFile.isEmpty());

    // Received frames go through the parser and the log; 200000 ATTITUDE frames.
    // The file itself is written on the log's writer thread: the figures are
    // what the receive path and the senders pay.
    QByteArray stream;
    for (int i = 0; i < 2000; i++) {
        stream += vehicle.frame(attitudeId, QByteArray(28, static_cast<char>(i | 1)));
    }
    constexpr int rounds = 100;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; i++) {
        f.protocol.receiveBytes(link.get(), stream);
    }
    const qint64 elapsed = timer.nsecsElapsed();
    const qint64 bytes   = qint64(stream.size()) * rounds;
    qInfo("telemetry log (parse + write): %.1f MB/s (%lld bytes in %.1f ms)",
          megabytesPerSecond(bytes, elapsed), static_cast<long long>(bytes), elapsed / 1e6);

    // Sent blocks go straight to the log.
    const QByteArray block = stream.left(40);
    timer.restart();
    constexpr int blocks = 200000;
    for (int i = 0; i < blocks; i++) {
        f.protocol.logSentBytes(link.get(), block);
    }
    const qint64 sentElapsed = timer.nsecsElapsed();
    qInfo("telemetry log (sent blocks): %.1f MB/s (reports only)", megabytesPerSecond(qint64(block.size()) * blocks, sentElapsed));
    // Everything reaches the file, a little later.
    QTRY_VERIFY(QFileInfo(logFile).size() > bytes);
}

void CommBenchmark::logReplay()
{
    // A log of 100000 ATTITUDE frames, 1 ms apart (100 s of flight).
    SimulatedVehicle vehicle;
    const quint64 start = quint64(QDateTime::currentMSecsSinceEpoch() - 3600 * 1000) * 1000;
    QByteArray content;
    QByteArray stamp(8, '\0');
    constexpr int frames = 100000;
    for (int i = 0; i < frames; i++) {
        qToBigEndian<quint64>(start + quint64(i) * 1000, reinterpret_cast<uchar*>(stamp.data()));
        content += stamp;
        content += i == 0 ? vehicle.heartbeatFrame() : vehicle.frame(attitudeId, QByteArray(28, static_cast<char>(i | 1)));
    }
    const QString path = _dir.filePath(QStringLiteral("bench.tlog"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    CommFixture<> f;
    int messages = 0;
    QObject context;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&messages]() { messages++; });
    QElapsedTimer timer;
    timer.start();
    LogReplayLink* link = f.linkManager.startLogReplay(path);
    QVERIFY(link);
    QSignalSpy atEnd(link, &LogReplayLink::playbackAtEnd);
    qint64 loadedAt = 0;
    connect(link, &LinkInterface::connected, &context, [&]() { loadedAt = timer.nsecsElapsed(); }, Qt::DirectConnection);
    // As fast as it goes.
    link->setPlaybackSpeed(1e9);
    QTRY_COMPARE_WITH_TIMEOUT(atEnd.count(), 1, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(messages >= frames, 120000);
    const qint64 elapsed = timer.nsecsElapsed();
    qInfo("log replay (load scan + playback to the protocol handler): %.1f MB/s (%d bytes, %d frames in %.1f ms)",
          megabytesPerSecond(content.size(), elapsed), content.size(), frames, elapsed / 1e6);
    qInfo("  of which the load scan: %.1f MB/s, the playback: %.1f MB/s",
          megabytesPerSecond(content.size(), loadedAt), megabytesPerSecond(content.size(), elapsed - loadedAt));
    link->disconnect();
}

QTEST_MAIN(CommBenchmark)
#include "CommBenchmark.moc"
