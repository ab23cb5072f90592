/*
 * Exercises log replay end to end: a test writes a log of stamped MAVLink frames into a temporary
 * directory, starts a replay through the fixture's link manager, and watches what comes out of the
 * link and the protocol. Loading and playback run asynchronously, so results are awaited with the
 * QTRY macros, which keep this thread's event loop turning while they poll. Spies on the protocol
 * are set up before the replay starts, because loading already announces the log's vehicle with a
 * heartbeat. Spies on the link can only follow once the manager has returned it.
 */
#include "CommTestFixture.h"
#include "LogReplayLink.h"
#include "LogReplayLinkController.h"
#include "SimulatedVehicle.h"
#include "mavlink/MavlinkTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Heartbeats have message id 0, so filtering on this id leaves just the numbered, evenly spaced
// frames of a test log.
constexpr uint32_t systemTimeId = 2;

// A manager whose vehicle registry reports an active vehicle.
class ActiveVehicleManager : public LinkManager
{
public:
    using LinkManager::LinkManager;

protected:
    bool _hasActiveVehicle() const override { return true; }
    int  _vehicleCount() const override { return 1; }
};

// Builds the eight-byte big-endian time that precedes each frame in a log; 1000 becomes 00 00 00
// 00 00 00 03 E8.
QByteArray stamp(quint64 usecs)
{
    QByteArray bytes(8, '\0');
    qToBigEndian<quint64>(usecs, reinterpret_cast<uchar*>(bytes.data()));
    return bytes;
}

// A telemetry log: a heartbeat, then `count` SYSTEM_TIME frames (sequence
// 1..count) `stepMs` apart. Returns the log's start time in microseconds.
quint64 writeLog(const QString& path, int count, int stepMs)
{
    SimulatedVehicle vehicle(3, 1);
    // One hour in the past, so that even the last stamp of a test log lies before the current
    // time. parseTimestamp takes a reading in the future as a sign of the other byte order.
    const quint64 start = quint64(QDateTime::currentMSecsSinceEpoch() - 3600 * 1000) * 1000;
    QByteArray content = stamp(start) + vehicle.heartbeatFrame();
    for (int i = 1; i <= count; i++) {
        QByteArray payload(12, '\x01');
        // Sequence numbers are a single byte, as is this marker, so a count above 255 would wrap.
        // The longest log here has 200 frames.
        payload[11] = static_cast<char>(i);
        // Milliseconds become microseconds: with a step of 60, frame 10 is stamped 600000 after
        // the heartbeat. The first numbered frame already lies one step after the start, so first
        // to last spans count - 1 steps.
        content += stamp(start + quint64(i) * quint64(stepMs) * 1000) + vehicle.frame(systemTimeId, payload);
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
    }
    return start;
}

// Registers a replay configuration and connects it, recording its errors.
bool connectReplay(LinkManager& manager, const QString& path, QStringList& errors, QObject& context)
{
    auto config = new LogReplayLinkConfiguration(QStringLiteral("replay"));
    config->setLogFilename(path);
    SharedLinkConfigurationPtr shared = manager._registerConfiguration(config);
    // The link does not exist until createConnectedLink runs, and it may report an error during
    // that very call. Hooking onto linkChanged attaches the error handler as soon as the
    // configuration has a link. Since `errors` is captured by reference, callers declare `context`
    // after it: the context is then destroyed first and takes the connections with it.
    QObject::connect(config, &LinkConfiguration::linkChanged, &context, [config, &errors, &context]() {
        if (LinkInterface* link = config->link()) {
            QObject::connect(link, &LinkInterface::communicationError, &context,
                             [&errors](const QString& title, const QString& error) { errors << title << error; });
        }
    });
    return manager.createConnectedLink(shared);
}

// Extracts the sequence numbers from the recorded messageReceived signals, whose second argument
// is the message. The list is rebuilt on each call, so it can be polled inside a QTRY macro.
QList<int> systemTimeSequences(const QSignalSpy& messages)
{
    QList<int> sequences;
    for (const QList<QVariant>& args : messages) {
        const mavlink_message_t message = args[1].value<mavlink_message_t>();
        if (message.msgid == systemTimeId) {
            sequences.append(message.seq);
        }
    }
    return sequences;
}

} // namespace

class LogReplayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void playsFramesInOrderAndTime();
    void playsExactlyTheWholeFrames();
    void badLogsAreReported_data();
    void badLogsAreReported();
    void refusedWhileVehicleActive();
    void seekToEndStopsShortOfIt();
    void timestampByteOrder();
    void controllerFollowsLink();
    void doubleSpeedHalvesPlayTime();
    void controllerSurvivesFailedLoad();

private:
    // Shared by the whole run and removed with its contents at the end, so each test and data row
    // uses a file name of its own.
    QTemporaryDir _dir;
};

void LogReplayTest::initTestCase()
{
    initCommTestCase("LogReplayTest");
    // The spies store the message in a QVariant, which needs the type registered under the name
    // used in the signal. Without it, the recorded arguments could not be read back.
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    QVERIFY(_dir.isValid());
}

void LogReplayTest::init()
{
    // Runs before each test function and each data row, so stored settings do not carry over from
    // one to the next.
    clearSettings();
}

void LogReplayTest::playsFramesInOrderAndTime()
{
    const QString path = _dir.filePath(QStringLiteral("flight.tlog"));
    // First to last frame spans 9 * 60 = 540 ms; the check below accepts 420 to 1000 ms to allow
    // for timer jitter and a busy machine.
    writeLog(path, 10, 60);

    CommFixture<> f;
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);
    QElapsedTimer sinceFirst;
    QList<qint64> arrivals;
    // Declared after the timer and the list the lambda captures by reference, so it is destroyed
    // before them and the lambda cannot run on dead objects.
    QObject context;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&](LinkInterface*, const mavlink_message_t& message) {
        if (message.msgid == systemTimeId) {
            // The clock starts at the first numbered frame, which keeps load time and the
            // heartbeat out of the measurement.
            if (arrivals.isEmpty()) {
                sinceFirst.start();
            }
            arrivals.append(sinceFirst.elapsed());
        }
    });

    LogReplayLink* link = f.linkManager.startLogReplay(path);
    QVERIFY(link);
    QCOMPARE(link->configuration()->name(), QStringLiteral("flight.tlog"));
    QSignalSpy atEnd(link, &LogReplayLink::playbackAtEnd);

    QTRY_COMPARE(atEnd.count(), 1);
    // The end signal can be seen before the last frames have passed through this thread's event
    // queue, so the count is awaited separately.
    QTRY_COMPARE(systemTimeSequences(messages).count(), 10);
    // In order, each once; the log's vehicle was announced before playback.
    QCOMPARE(systemTimeSequences(messages), QList<int>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    QCOMPARE(int(messages.first()[1].value<mavlink_message_t>().msgid), 0);
    // Paced by the stamps: 9 steps of 60 ms.
    QVERIFY2(arrivals.last() >= 420 && arrivals.last() <= 1000, qPrintable(QString::number(arrivals.last())));

    // Replayed traffic is no flight of the station's own: no telemetry log.
    QVERIFY(f.protocol.temporaryLogFileName().isEmpty());
    // At the end the replay is paused, and new connections are allowed again.
    QVERIFY(!link->isPlaying());
    QTRY_VERIFY(!f.linkManager.connectionsSuspended());
}

// Builds a log by hand with one damaged frame, some noise and frames of different sizes and
// versions, then checks that the link emits the intact frames byte for byte and nothing else.
void LogReplayTest::playsExactlyTheWholeFrames()
{
    using namespace MavlinkTestSupport;
    // Stamps without start bytes: a stamp read by the parser after a broken
    // frame must not begin a frame of its own.
    quint64 time = quint64(QDateTime::currentMSecsSinceEpoch() - 3600 * 1000) * 1000;
    // Advances the captured time by at least 1 ms per call, and further while any of the eight
    // bytes equals a MAVLink start marker. Stamps therefore keep rising across calls.
    auto nextStamp = [&time]() {
        QByteArray bytes;
        do {
            time += 1000;
            bytes = stamp(time);
        } while (bytes.contains(char(MAVLINK_STX)) || bytes.contains(char(MAVLINK_STX_MAVLINK1)));
        return bytes;
    };
    auto frame = [](uint32_t msgid, int version, int payloadSize, uint8_t seq, bool sign) {
        FrameSpec s;
        s.msgid    = msgid;
        s.version  = version;
        // A message id that the MAVLink table does not know gets 0 instead of a null dereference.
        s.crcExtra = mavlink_get_msg_entry(msgid) ? mavlink_get_msg_entry(msgid)->crc_extra : 0;
        s.payload  = filledPayload(payloadSize, seq);
        s.seq      = seq;
        if (sign) {
            // The flag announces the signature block that follows the checksum. Its bytes are mere
            // filler, not a computed signature.
            s.incompatFlags = MAVLINK_IFLAG_SIGNED;
            s.signature     = filledPayload(MAVLINK_SIGNATURE_BLOCK_LEN, seq);
        }
        return buildFrame(s);
    };

    SimulatedVehicle vehicle(3, 1);
    const QByteArray heartbeat = vehicle.heartbeatFrame();
    QByteArray corrupt = frame(systemTimeId, 2, 12, 2, false);
    // A MAVLink 2 header takes 10 bytes, so index 12 is the third payload byte. Flipping one bit
    // there breaks the checksum but leaves the start marker and length intact.
    corrupt[12] = char(corrupt.at(12) ^ 0x20);
    // Frames larger than what the replay looks at in one go, signed, MAVLink 1.
    const QList<QByteArray> good{ frame(systemTimeId, 2, 12, 1, false), frame(253, 2, 54, 3, false),
                                  frame(systemTimeId, 1, 12, 4, false), frame(33, 2, 28, 5, true),
                                  frame(12915, 2, 254, 6, false), frame(systemTimeId, 2, 12, 7, false) };
    QByteArray content = nextStamp() + heartbeat;
    // Collects frames only: the stamps steer the timing and are not part of what the link emits.
    QByteArray expected = heartbeat;
    for (int i = 0; i < good.size(); i++) {
        // Puts the damaged frame, sequence 2, between the good frames 1 and 3, so the replay has
        // to recover in the middle of the log.
        if (i == 1) {
            content += nextStamp() + corrupt;
        }
        // Noise before a frame is dropped with it.
        content += nextStamp() + (i == 2 ? QByteArray("\x01\x02noise") : QByteArray()) + good[i];
        expected += good[i];
    }
    const QString path = _dir.filePath(QStringLiteral("damaged.tlog"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Flushes the buffered bytes to disk before the link opens the file.
    file.close();

    CommFixture<> f;
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);
    LogReplayLink* link = f.linkManager.startLogReplay(path);
    QVERIFY(link);
    QSignalSpy atEnd(link, &LogReplayLink::playbackAtEnd);
    QByteArray played;
    QObject context;
    // The queued connection runs the lambda from this thread's event loop, even when the bytes are
    // emitted on the link's thread, so `played` needs no lock.
    connect(link, &LinkInterface::bytesReceived, &context, [&played](LinkInterface*, const QByteArray& bytes) { played += bytes; },
            Qt::QueuedConnection);
    QTRY_COMPARE(atEnd.count(), 1);
    // The load announces the vehicle with the log's heartbeat, maybe before
    // this test listens; the playback starts later.
    QTRY_VERIFY2(played == heartbeat + expected || played == expected, played.toHex().constData());
    // Eight messages: the heartbeat announced by the load, the same heartbeat played from the log,
    // and the six good frames. This spy existed before the start, so it sees both heartbeats.
    QTRY_COMPARE(messages.count(), 2 + good.size());
}

// The rows cover a file without content, a stamp with no frame after it, 200 bytes without a start
// marker, and a file that does not exist. The %1 is filled in with the path by the test; the last
// text stops before the system's own error message.
void LogReplayTest::badLogsAreReported_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QByteArray() << true << QStringLiteral("The log file '%1' is corrupt or empty.");
    QTest::newRow("eight bytes") << stamp(1000) << true << QStringLiteral("The log file '%1' is corrupt or empty.");
    QTest::newRow("no frames") << QByteArray(200, '\x11') << true << QStringLiteral("The log file '%1' is corrupt or empty.");
    QTest::newRow("missing") << QByteArray() << false << QStringLiteral("Unable to open log file: '%1', error: ");
}

void LogReplayTest::badLogsAreReported()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    QFETCH(QString, expected);

    const QString path = _dir.filePath(QStringLiteral("bad-%1.tlog").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    if (create) {
        // The inner scope closes the file, and so writes it out, before the replay reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    CommFixture<> f;
    QStringList errors;
    QObject context;
    // Connecting succeeds even for a bad log, since the fault is only found while loading and is
    // reported later.
    QVERIFY(connectReplay(f.linkManager, path, errors, context));
    // Title and text are stored as two entries, so 2 means one reported error.
    QTRY_COMPARE(errors.count(), 2);
    QCOMPARE(errors[0], QStringLiteral("Log Replay Error"));
    QVERIFY2(errors[1].startsWith(expected.arg(path)), qPrintable(errors[1]));
    // The link never connected and is let go of, with its channel.
    QTRY_VERIFY(f.linkManager.links().isEmpty());
    QCOMPARE(int(f.linkManager.allocateMavlinkChannel()), 1);
}

void LogReplayTest::refusedWhileVehicleActive()
{
    const QString path = _dir.filePath(QStringLiteral("refused.tlog"));
    writeLog(path, 3, 10);

    CommFixture<MAVLinkProtocol, ActiveVehicleManager> f;
    QStringList errors;
    QObject context;
    // The log itself is valid, leaving the active vehicle as the reason for refusal. The errors
    // are compared without waiting, so they must have been reported before this call returns.
    QVERIFY(!connectReplay(f.linkManager, path, errors, context));
    QCOMPARE(errors, QStringList({ QStringLiteral("Log Replay Error"),
                                   QStringLiteral("You must close all connections prior to replaying a log.") }));
    QVERIFY(f.linkManager.links().isEmpty());
}

void LogReplayTest::seekToEndStopsShortOfIt()
{
    const QString path = _dir.filePath(QStringLiteral("seek.tlog"));
    writeLog(path, 200, 20);

    CommFixture<> f;
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);
    LogReplayLink* link = f.linkManager.startLogReplay(path);
    QVERIFY(link);
    QSignalSpy percent(link, &LogReplayLink::playbackPercentCompleteChanged);
    QSignalSpy atEnd(link, &LogReplayLink::playbackAtEnd);
    // Loading is asynchronous; the seek has to wait until playback is really under way.
    QTRY_VERIFY(link->isPlaying());

    // Seeking while playing pauses first; 100 % lands at 99.5 %, and never
    // within the last 300 bytes.
    link->movePlayhead(100);
    QVERIFY(!link->isPlaying());
    QCOMPARE(percent.last()[0].toDouble(), 99.5);
    // Lets frames that were already queued arrive, so they are counted here and not mistaken for
    // frames played after the seek.
    QTest::qWait(50);
    const int playedBefore = systemTimeSequences(messages).count();
    // Frame 150 lies 3 s into the log, far beyond what was played before the seek. A higher count
    // would mean the seek had sent the frames it skipped.
    QVERIFY(playedBefore < 150);

    messages.clear();
    link->play();
    QTRY_COMPARE(atEnd.count(), 1);
    // The end is recorded on the link's thread as it is emitted; the frames
    // sent before it are still queued for the protocol on this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QVERIFY(!systemTimeSequences(messages).isEmpty());
    const QList<int> tail = systemTimeSequences(messages);
    // A record is roughly 30 bytes, so the last 300 bytes hold about ten frames, whereas 0.5 % of
    // this log is only about one. The byte margin therefore decides, and starting above 170 leaves
    // ample slack.
    QVERIFY2(tail.first() > 170 && tail.last() == 200, qPrintable(QString::number(tail.first())));
    QVERIFY(tail.count() < 30);

    // Playing after the end starts again from the first record.
    messages.clear();
    link->play();
    QTRY_VERIFY(!systemTimeSequences(messages).isEmpty());
    QCOMPARE(systemTimeSequences(messages).first(), 1);
    link->pause();
}

void LogReplayTest::timestampByteOrder()
{
    // Five seconds ago in microseconds, so the correct reading is clearly not in the future.
    const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000 - 5000000;
    QByteArray bigEndian(8, '\0');
    qToBigEndian<quint64>(now, reinterpret_cast<uchar*>(bigEndian.data()));
    QCOMPARE(LogReplayLink::parseTimestamp(bigEndian), now);

    // Written little-endian by some tools: the big-endian reading lies in the future.
    QByteArray littleEndian(8, '\0');
    // Present-day times in microseconds fit in seven bytes, so the right reading has a zero top
    // byte. Read the wrong way round, the fast-changing lowest byte lands there instead.
    qToLittleEndian<quint64>(now, reinterpret_cast<uchar*>(littleEndian.data()));
    QCOMPARE(LogReplayLink::parseTimestamp(littleEndian), now);
}

void LogReplayTest::controllerFollowsLink()
{
    // The hours part is left out while it is zero, but minutes are always shown. 3725 splits into
    // 1 * 3600 + 2 * 60 + 5.
    QCOMPARE(LogReplayLinkController::secondsToHMS(59), QStringLiteral("00m:59s"));
    QCOMPARE(LogReplayLinkController::secondsToHMS(3725), QStringLiteral("01h:02m:05s"));

    const QString path = _dir.filePath(QStringLiteral("controller.tlog"));
    writeLog(path, 100, 30);

    CommFixture<> f;
    LogReplayLinkController controller;
    QSignalSpy playing(&controller, &LogReplayLinkController::isPlayingChanged);
    LogReplayLink* link = f.linkManager.startLogReplay(path);
    QVERIFY(link);
    controller.setLink(link);
    QTRY_VERIFY(controller.isPlaying());
    // The total counts from the heartbeat's stamp to the last frame: 100 * 30 ms = 3 s.
    QCOMPARE(controller.totalTime(), QStringLiteral("00m:03s"));

    controller.setIsPlaying(false);
    // The controller's state follows the link through signals, so the change is awaited rather
    // than expected at once.
    QTRY_VERIFY(!controller.isPlaying());
    QCOMPARE(playing.last()[0].toBool(), false);

    // The link going away detaches the controller.
    link->disconnect();
    // Only the controller is queried from here on, as the link may already have been destroyed.
    QTRY_COMPARE(controller.link(), nullptr);
    QVERIFY(controller.totalTime().isEmpty());
}

void LogReplayTest::doubleSpeedHalvesPlayTime()
{
    // 20 steps of 100 ms: 2 s of log time, about 1 s at speed 2.
    const QString path = _dir.filePath(QStringLiteral("speed.tlog"));
    // 21 frames give the 20 gaps that are measured from the first to the last arrival.
    writeLog(path, 21, 100);

    CommFixture<> f;
    QElapsedTimer sinceFirst;
    QList<qint64> arrivals;
    QObject context;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&](LinkInterface*, const mavlink_message_t& message) {
        if (message.msgid == systemTimeId) {
            if (arrivals.isEmpty()) {
                sinceFirst.start();
            }
            arrivals.append(sinceFirst.elapsed());
        }
    });

    LogReplayLink* link = f.linkManager.startLogReplay(path);
    QVERIFY(link);
    QSignalSpy atEnd(link, &LogReplayLink::playbackAtEnd);
    link->setPlaybackSpeed(2.0);
    QTRY_COMPARE(atEnd.count(), 1);
    QTRY_COMPARE(arrivals.count(), 21);
    // At normal speed the last frame would arrive after about 2000 ms, so the upper limit of 1600
    // rules out a speed setting that had no effect.
    QVERIFY2(arrivals.last() >= 850 && arrivals.last() <= 1600, qPrintable(QString::number(arrivals.last())));
}

void LogReplayTest::controllerSurvivesFailedLoad()
{
    // No log is written to this path, so opening it has to fail.
    const QString path = _dir.filePath(QStringLiteral("controller-missing.tlog"));

    CommFixture<> f;
    LogReplayLinkController controller;
    QSignalSpy linkChanged(&controller, &LogReplayLinkController::linkChanged);
    LogReplayLink* link = f.linkManager.startLogReplay(path);
    // The missing file is found out by the link once started, not by the manager.
    QVERIFY(link);
    // No event loop runs between the start and this call, so the controller is attached before
    // this thread handles the link's failure.
    controller.setLink(link);

    // The failed link is let go of and destroyed; the controller detaches
    // without touching it.
    QTRY_VERIFY(f.linkManager.links().isEmpty());
    QTRY_COMPARE(controller.link(), nullptr);
    QVERIFY(!controller.isPlaying());
    // The last notification must carry null, so that listeners are not left holding a pointer to
    // the destroyed link.
    QCOMPARE(linkChanged.last()[0].value<LogReplayLink*>(), nullptr);
}

// The moc include below is needed because a Q_OBJECT class is defined in this source file; without
// it, the class's meta-object would be undefined when linking.
QTEST_MAIN(LogReplayTest)
#include "LogReplayTest.moc"
