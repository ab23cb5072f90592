#include "CommTestFixture.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SimulatedVehicle.h"
#include "VntApplication.h"
#include "VntExitClosers.h"
#include "VntTelemetryLogWriter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr uint32_t systemTimeId = 2;

// How a test ends the log it checks.
enum class LogEnd {
    StationCloses,       // the protocol handler is destroyed
    LastVehicleLeaves,   // the vehicle registry's list becomes empty
};

// frames distinct SYSTEM_TIME frames of vehicle: a counter in the payload.
QList<QByteArray> countedFrames(SimulatedVehicle& vehicle, int frames)
{
    QList<QByteArray> result;
    result.reserve(frames);
    for (int i = 0; i < frames; i++) {
        QByteArray payload(12, '\0');
        qToLittleEndian<quint32>(quint32(i + 1), reinterpret_cast<uchar*>(payload.data()));
        payload[8] = '\x7F';
        result.append(vehicle.frame(systemTimeId, payload));
    }
    return result;
}

// Whether content is exactly the records of frames, in order, each behind an
// eight-byte time stamp; says where it differs otherwise.
QString compareRecords(const QByteArray& content, const QList<QByteArray>& frames)
{
    int at = 0;
    for (int i = 0; i < frames.size(); i++) {
        const QByteArray& frame = frames[i];
        if (at + 8 + frame.size() > content.size()) {
            return QStringLiteral("log ends at byte %1 in record %2 of %3").arg(content.size()).arg(i).arg(frames.size());
        }
        if (content.mid(at + 8, frame.size()) != frame) {
            return QStringLiteral("record %1 of %2 differs").arg(i).arg(frames.size());
        }
        at += 8 + frame.size();
    }
    if (at != content.size()) {
        return QStringLiteral("%1 bytes after the last record").arg(content.size() - at);
    }
    return QString();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sharedTempFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

Q_DECLARE_METATYPE(LogEnd)

class TelemetryLogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void recordsAreByteExact();
    void burstLandsCompleteAndInOrder_data();
    void burstLandsCompleteAndInOrder();
    void quietLinkReachesFileWithoutClosing();
    void writerQueueIsBoundedAndLossless_data();
    void writerQueueIsBoundedAndLossless();
    void writeFailureStopsLogging();
    void exitCloserPutsQueueOnFile();
    void exitCloserKeepsItsDeadline();
    void lostLogsAreSavedAtStart();
    void plantedFolderIsRefused();
    void savedNamesAvoidCollisions();
};

void TelemetryLogTest::initTestCase()
{
    initCommTestCase("TelemetryLogTest");
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
}

void TelemetryLogTest::init()
{
    clearSettings();
    QDir(MAVLinkProtocol::tempLogFolder()).removeRecursively();
}

void TelemetryLogTest::recordsAreByteExact()
{
    QString logFileName;
    QByteArray received;
    const QByteArray sentBlock("\x01\x02sent block\xFF", 13);
    qint64 before = 0;
    qint64 after  = 0;
    {
        CommFixture<> f;
        SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
        QVERIFY(link);
        QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

        SimulatedVehicle vehicle;
        QVERIFY(vehicle.bind());
        vehicle.setStation(f.boundPort(link));

        // Nothing is logged before the first heartbeat.
        QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x05'))));
        QTRY_COMPARE(messages.count(), 1);
        QVERIFY(f.protocol.temporaryLogFileName().isEmpty());

        before = QDateTime::currentMSecsSinceEpoch() * 1000;
        QVERIFY(vehicle.sendHeartbeat());
        QTRY_COMPARE(messages.count(), 2);
        logFileName = f.protocol.temporaryLogFileName();
        QVERIFY(!logFileName.isEmpty());
        QCOMPARE(QFileInfo(logFileName).absolutePath(), QFileInfo(MAVLinkProtocol::tempLogFolder()).absoluteFilePath());
        QVERIFY(MAVLinkProtocol::isTempLogFileName(QFileInfo(logFileName).fileName()));
        QCOMPARE(QFileInfo(logFileName).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QCOMPARE(QFileInfo(MAVLinkProtocol::tempLogFolder()).permissions() & (QFileDevice::ExeGroup | QFileDevice::ExeOther),
                 QFileDevice::Permissions());

        QByteArray payload(12, '\x02');
        payload[11] = '\x09';
        received = vehicle.frame(systemTimeId, payload);
        QVERIFY(vehicle.send(received));
        QTRY_COMPARE(messages.count(), 3);
        f.protocol.logSentBytes(link.get(), sentBlock);
        after = QDateTime::currentMSecsSinceEpoch() * 1000;
        // Closing at shutdown keeps the log for the next start.
    }

    QFile log(logFileName);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    log.close();
    QFile::remove(logFileName);

    QCOMPARE(content.size(), 8 + received.size() + 8 + sentBlock.size());
    QCOMPARE(content.mid(8, received.size()), received);
    QCOMPARE(content.mid(8 + received.size() + 8), sentBlock);
    const auto* raw = reinterpret_cast<const uchar*>(content.constData());
    const qint64 firstStamp  = qint64(qFromBigEndian<quint64>(raw));
    const qint64 secondStamp = qint64(qFromBigEndian<quint64>(raw + 8 + received.size()));
    QVERIFY(before <= firstStamp && firstStamp <= secondStamp && secondStamp <= after);
    QCOMPARE(firstStamp % 1000, 0);
}

void TelemetryLogTest::burstLandsCompleteAndInOrder_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("blockBytes");
    QTest::addColumn<LogEnd>("end");

    // Less than one batch of records; many batches, handed over while the
    // burst is still arriving; one frame per block and blocks that cut frames.
    QTest::newRow("few frames, station closes")           << 3     << 0    << LogEnd::StationCloses;
    QTest::newRow("few frames, last vehicle leaves")      << 3     << 0    << LogEnd::LastVehicleLeaves;
    QTest::newRow("many batches, station closes")         << 40000 << 4096 << LogEnd::StationCloses;
    QTest::newRow("many batches, last vehicle leaves")    << 40000 << 4096 << LogEnd::LastVehicleLeaves;
    QTest::newRow("frame per block, last vehicle leaves") << 5000  << 0    << LogEnd::LastVehicleLeaves;
}

void TelemetryLogTest::burstLandsCompleteAndInOrder()
{
    QFETCH(int, frames);
    QFETCH(int, blockBytes);
    QFETCH(LogEnd, end);

    SimulatedVehicle vehicle;
    const QList<QByteArray> expected = countedFrames(vehicle, frames);

    QString logFileName;
    QByteArray contentWhenAnnounced;
    int announced = 0;
    {
        // Outlives the handler, which follows its list.
        MultiVehicleManager registry(nullptr, nullptr);
        QObject standIn;
        registry.vehicles()->append(&standIn);

        CommFixture<> f;
        f.protocol.setMultiVehicleManager(&registry);
        SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
        QVERIFY(link);
        QObject context;
        // The file announced for saving must be complete when announced.
        connect(&f.protocol, &MAVLinkProtocol::saveTelemetryLog, &context, [&](const QString& path) {
            announced++;
            contentWhenAnnounced = readFile(path);
        });

        // The heartbeat that opens the log comes before it.
        f.protocol.receiveBytes(link.get(), vehicle.heartbeatFrame());
        logFileName = f.protocol.temporaryLogFileName();
        QVERIFY(!logFileName.isEmpty());
        if (blockBytes == 0) {
            for (const QByteArray& frame : expected) {
                f.protocol.receiveBytes(link.get(), frame);
            }
        } else {
            const QByteArray stream = expected.join();
            for (int at = 0; at < stream.size(); at += blockBytes) {
                f.protocol.receiveBytes(link.get(), stream.mid(at, blockBytes));
            }
        }

        if (end == LogEnd::LastVehicleLeaves) {
            registry.vehicles()->removeOne(&standIn);
            QCOMPARE(announced, 1);
            QVERIFY(f.protocol.temporaryLogFileName().isEmpty());
        }
    }
    if (end == LogEnd::StationCloses) {
        // Kept for the next start, not announced.
        QCOMPARE(announced, 0);
        contentWhenAnnounced = readFile(logFileName);
    }
    QFile::remove(logFileName);

    const QString difference = compareRecords(contentWhenAnnounced, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TelemetryLogTest::quietLinkReachesFileWithoutClosing()
{
    SimulatedVehicle vehicle;
    const QList<QByteArray> frames = countedFrames(vehicle, 2);

    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    f.protocol.receiveBytes(link.get(), vehicle.heartbeatFrame());
    for (const QByteArray& frame : frames) {
        f.protocol.receiveBytes(link.get(), frame);
    }
    const QString logFileName = f.protocol.temporaryLogFileName();
    QVERIFY(!logFileName.isEmpty());

    // Far less than a batch, on the file while the log stays open.
    QTRY_COMPARE(QFileInfo(logFileName).size(), qint64(8 + frames[0].size() + 8 + frames[1].size()));
    const QString difference = compareRecords(readFile(logFileName), frames);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TelemetryLogTest::writerQueueIsBoundedAndLossless_data()
{
    QTest::addColumn<QVector<int>>("blockSizes");   // repeated until the blocks fill the queue one and a half times

    const int direct = VntTelemetryLogWriter::directWriteBytes;
    QTest::newRow("blocks written as they are") << QVector<int>{ direct };
    // Blocks joined before the writer and blocks written on their own, queued
    // together while the writer is stalled: the joined ones go first.
    QTest::newRow("joined and whole blocks mixed")
        << QVector<int>{ 1000, 4 * direct, 50, direct - 1, direct, 300, VntTelemetryLogWriter::writeChunkBytes - 20, 7 };
}

void TelemetryLogTest::writerQueueIsBoundedAndLossless()
{
#ifndef Q_OS_UNIX
    QSKIP("Needs a pipe");   // the platform, not a peer
#else
    QFETCH(QVector<int>, blockSizes);

    // A pipe nobody reads yet: the writer stalls as on a stuck disk.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);

    QList<QByteArray> blocks;
    qint64 total = 0;
    int largest = 0;
    for (int i = 0; total < VntTelemetryLogWriter::maxQueuedBytes * 3 / 2; i++) {
        const int size = blockSizes[i % blockSizes.size()];
        blocks.append(QByteArray(size, char('a' + i % 26)));
        total += size;
        largest = qMax(largest, size);
    }
    const QByteArray expected = blocks.join();

    VntTelemetryLogWriter writer;
    writer.start(fds[1], QStringLiteral("pipe"));
    std::atomic<int> handedOver{0};
    std::atomic<qint64> handedOverBytes{0};
    std::thread producer([&]() {
        for (const QByteArray& block : blocks) {
            writer.write(block);
            handedOver++;
            handedOverBytes += block.size();
        }
    });

    // The producer waits once the queue is full instead of queueing on.
    QTest::qWait(300);
    QVERIFY2(handedOver < blocks.size(), "the queue took everything while nothing was written");
    QVERIFY(handedOverBytes <= VntTelemetryLogWriter::maxQueuedBytes + 2 * qint64(largest));

    // Reading the pipe lets everything through, in order.
    QByteArray received;
    QElapsedTimer waited;
    waited.start();
    char buffer[64 * 1024];
    while (received.size() < expected.size() && waited.elapsed() < kVntWaitMs) {
        pollfd readable{ fds[0], POLLIN, 0 };
        if (::poll(&readable, 1, 100) > 0) {
            const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
            if (n > 0) {
                received.append(buffer, int(n));
            }
        }
    }
    producer.join();
    QVERIFY(writer.finish());
    ::close(fds[0]);
    ::close(fds[1]);
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
#endif
}

void TelemetryLogTest::writeFailureStopsLogging()
{
#ifndef Q_OS_UNIX
    QSKIP("Needs a file size limit");   // the platform, not a peer
#else
    // Files of this process may not grow past 64 KB for a while: the log's
    // writes come short as on a full disk.
    rlimit original{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    limited.rlim_cur = 64 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    struct Restore {
        rlimit limit;
        void (*handler)(int);
        ~Restore()
        {
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, handler);
        }
    } restore{ original, previousHandler };

    SimulatedVehicle vehicle;
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    QSignalSpy status(&f.protocol, &MAVLinkProtocol::protocolStatusMessage);
    QSignalSpy saved(&f.protocol, &MAVLinkProtocol::saveTelemetryLog);
    f.protocol.receiveBytes(link.get(), vehicle.heartbeatFrame());
    const QString logFileName = f.protocol.temporaryLogFileName();
    QVERIFY(!logFileName.isEmpty());

    // Four times the limit, in blocks, while the event loop runs.
    const QByteArray stream = countedFrames(vehicle, 4 * 64 * 1024 / 24).join();
    for (int at = 0; at < stream.size(); at += 4096) {
        f.protocol.receiveBytes(link.get(), stream.mid(at, 4096));
    }
    QTRY_COMPARE(status.count(), 1);
    QCOMPARE(status.first()[0].toString(), QStringLiteral("MAVLink Protocol"));
    QCOMPARE(status.first()[1].toString(),
             QStringLiteral("MAVLink Logging failed. Could not write to file %1, logging disabled.").arg(logFileName));
    QVERIFY(f.protocol.temporaryLogFileName().isEmpty());
    // What was written is handed on for saving.
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first()[0].toString(), logFileName);
    QFile::remove(logFileName);

    // The next heartbeat starts a new log.
    ::setrlimit(RLIMIT_FSIZE, &original);
    f.protocol.receiveBytes(link.get(), vehicle.heartbeatFrame());
    const QString nextLog = f.protocol.temporaryLogFileName();
    QVERIFY(!nextLog.isEmpty());
    QVERIFY(nextLog != logFileName);
#endif
}

// A process ending without its producer thread: the exit closer returns once
// every block handed over is on the file, so the file ends with a whole block.
void TelemetryLogTest::exitCloserPutsQueueOnFile()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("log")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    VntTelemetryLogWriter writer;
    writer.start(file.handle(), file.fileName());

    // Most of the queue's bound, queued at once: the writer is far from done.
    const int blockBytes = VntTelemetryLogWriter::writeChunkBytes;
    const int blockCount = int(VntTelemetryLogWriter::maxQueuedBytes / blockBytes) - 2;
    for (int i = 0; i < blockCount; i++) {
        writer.write(QByteArray(blockBytes, char('a' + i % 26)));
    }
    VntExitClosers::closeAll(VntExitClosers::Clock::now() + std::chrono::milliseconds(kVntWaitMs));
    QCOMPARE(QFileInfo(file.fileName()).size(), qint64(blockCount) * blockBytes);

    // The producer may still finish as usual.
    QVERIFY(writer.finish());
}

// A stalled disk does not hold the end of the process past the closer's deadline.
void TelemetryLogTest::exitCloserKeepsItsDeadline()
{
#ifndef Q_OS_UNIX
    QSKIP("Needs a pipe");
#else
    // A pipe nobody reads yet: the writer stalls as on a stuck disk.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    VntTelemetryLogWriter writer;
    writer.start(fds[1], QStringLiteral("pipe"));
    // However the test ends: reading the pipe lets the writer end.
    struct Drain {
        int* fds;
        VntTelemetryLogWriter& writer;
        ~Drain()
        {
            const int readEnd = fds[0];
            std::thread reader([readEnd]() {
                char buffer[64 * 1024];
                while (::read(readEnd, buffer, sizeof(buffer)) > 0) {
                }
            });
            writer.finish();
            ::close(fds[1]);   // the reader sees the end
            reader.join();
            ::close(fds[0]);
        }
    } drain{ fds, writer };
    writer.write(QByteArray(1024 * 1024, 'x'));

    constexpr int deadlineMsecs = 300;
    QElapsedTimer closing;
    closing.start();
    VntExitClosers::closeAll(VntExitClosers::Clock::now() + std::chrono::milliseconds(deadlineMsecs));
    const qint64 closingMsecs = closing.elapsed();
    QVERIFY2(closingMsecs >= deadlineMsecs - 20 && closingMsecs < kVntWaitMs, qPrintable(QString::number(closingMsecs)));
#endif
}

void TelemetryLogTest::lostLogsAreSavedAtStart()
{
    const QDir folder(MAVLinkProtocol::tempLogFolder());
    QVERIFY(QDir().mkpath(folder.path()));
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QString lost      = folder.filePath(QStringLiteral("FlightData123456.mavlink"));
    const QString emptyLost = folder.filePath(QStringLiteral("FlightData654321.mavlink"));
    const QString otherName = folder.filePath(QStringLiteral("notours.mavlink"));
    const QString shared    = QDir(sharedTempFolder()).filePath(QStringLiteral("FlightData111111.mavlink"));
    const QString foreign   = QDir(sharedTempFolder()).filePath(QStringLiteral("other.mavlink"));
    writeFile(lost, QByteArray(20, 'x'));
    writeFile(emptyLost, QByteArray());
    writeFile(otherName, QByteArray(5, 'y'));
    writeFile(shared, QByteArray(5, 'z'));
    writeFile(foreign, QByteArray(5, 'w'));

    MAVLinkProtocol protocol(nullptr, nullptr);
    QSignalSpy saved(&protocol, &MAVLinkProtocol::saveTelemetryLog);
    protocol.checkForLostLogFiles();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(QFileInfo(saved.first()[0].toString()).absoluteFilePath(), QFileInfo(lost).absoluteFilePath());
    QVERIFY(!QFile::exists(emptyLost));
    QVERIFY(QFile::exists(lost));

    // Removing the station's own logs leaves every other file alone.
    protocol.deleteTempLogFiles();
    QVERIFY(!QFile::exists(lost));
    for (const QString& untouched : { otherName, shared, foreign }) {
        QVERIFY2(QFile::exists(untouched), qPrintable(untouched));
        QFile::remove(untouched);
    }
}

void TelemetryLogTest::plantedFolderIsRefused()
{
    // Someone else put a link where the private folder belongs.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QVERIFY(QFile::link(elsewhere.path(), MAVLinkProtocol::tempLogFolder()));

    {
        CommFixture<> f;
        SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
        QVERIFY(link);
        QSignalSpy status(&f.protocol, &MAVLinkProtocol::protocolStatusMessage);

        SimulatedVehicle vehicle;
        QVERIFY(vehicle.bind());
        vehicle.setStation(f.boundPort(link));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Temporary log folder is not a private folder:")));
        QVERIFY(vehicle.sendHeartbeat());
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first()[0].toString(), QStringLiteral("MAVLink Protocol"));
        QVERIFY(status.first()[1].toString().startsWith(QStringLiteral("Opening Flight Data file for writing failed.")));
        QVERIFY(f.protocol.temporaryLogFileName().isEmpty());
    }
    QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    QFile::remove(MAVLinkProtocol::tempLogFolder());
}

void TelemetryLogTest::savedNamesAvoidCollisions()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The name is made from the current second: occupy this second and the
    // next one, plain and ".1", so the answer is ".2" whichever second it sees.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime& time : { now, now.addSecs(1) }) {
        const QString stamp = time.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
        writeFile(QDir(folder.path()).filePath(stamp + QStringLiteral(".tlog")), "a");
        writeFile(QDir(folder.path()).filePath(stamp + QStringLiteral(".1.tlog")), "b");
    }
    const QString name = VntApplication::telemetryLogFileName(folder.path());
    QVERIFY2(name.endsWith(QStringLiteral(".2.tlog")), qPrintable(name));
    QVERIFY(!QFile::exists(QDir(folder.path()).filePath(name)));
}

QTEST_MAIN(TelemetryLogTest)
#include "TelemetryLogTest.moc"
