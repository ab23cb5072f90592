#include "CommTestFixture.h"
#include "LogReplayLink.h"
#include "SimulatedVehicle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// Throughput of the telemetry log writer and of log replay. Figures are
// printed in MB/s; nothing is asserted about them.
class CommBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void telemetryLogWriting();
    void logReplay();

private:
    QTemporaryDir _dir;
};

namespace {

constexpr uint32_t attitudeId = 30;   // ATTITUDE, 28 bytes of payload

double megabytesPerSecond(qint64 bytes, qint64 nsecs)
{
    return nsecs > 0 ? (double(bytes) / (1024.0 * 1024.0)) / (double(nsecs) / 1e9) : 0.0;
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
    qInfo("telemetry log (sent blocks): %.1f MB/s", megabytesPerSecond(qint64(block.size()) * blocks, sentElapsed));
    QVERIFY(QFileInfo(logFile).size() > bytes);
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
