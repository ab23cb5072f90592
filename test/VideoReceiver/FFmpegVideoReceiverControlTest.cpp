// The FFmpeg receiver's control without a stream. This class makes seven
// receivers: the tables hold six streams, the seventh has no workers.
#include "FFmpegVideoReceiver.h"
#include "VideoDecodingWorker.h"
#include "VideoStreamSlots.h"
#include "VideoTestHost.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

class FFmpegVideoReceiverControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VideoReceiverHost::Settings settings;
        settings.videoRecording = true;
        _host.setSettings(settings);
        _clock.start();
        for (int i = 0; i < 7; ++i) {
            _receivers.append(new FFmpegVideoReceiver(&_host, nullptr));
        }
    }

    void cleanupTestCase() { qDeleteAll(_receivers); }

    void streamSlots()
    {
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(_receivers[i]->slotIndex(), i);
            QCOMPARE(_receivers[i]->decodingWorker() != nullptr, i < 6);
        }
        QSignalSpy started(_receivers[6], &VideoReceiver::onStartComplete);
        _receivers[6]->start(QStringLiteral("udp://127.0.0.1:5600"), 0);
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().value<VideoReceiver::STATUS>(), VideoReceiver::STATUS_INVALID_STATE);
    }

    // The first push attempt 5000 ms after construction, then one every 3000 ms
    // while the push worker reports "not pushing"; without live decoding the
    // attempt carries no name. Only slot 0 pushes.
    void pushRetries()
    {
        QSignalSpy attempts(_receivers[0], &FFmpegVideoReceiver::startPushing);
        QSignalSpy sideAttempts(_receivers[1], &FFmpegVideoReceiver::startPushing);
        QList<qint64> times;
        while (times.size() < 3) {
            QVERIFY(attempts.wait(kVntWaitMs));
            while (times.size() < attempts.size()) {
                times.append(_clock.elapsed());
            }
        }
        QVERIFY(attempts.first().at(1).toString().isEmpty());
        // Qt's coarse timers may fire up to 5 % early.
        QVERIFY2(times[0] >= 4750, qPrintable(QString::number(times[0])));
        for (int i = 1; i < times.size(); ++i) {
            const qint64 gap = times[i] - times[i - 1];
            QVERIFY2(gap >= 2850 && gap < 3000 + 2000, qPrintable(QString::number(gap)));
        }
        QCOMPARE(sideAttempts.count(), 0);
        QCOMPARE(_receivers[0]->pushingStatus(), PushingOff);
    }

    void automaticFileName_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("name");
        QTest::newRow("mp4, main") << 2 << 0 << "/v/2024-05-01_12.30.05.mp4";
        QTest::newRow("mkv, main") << 0 << 0 << "/v/2024-05-01_12.30.05.mkv";
        QTest::newRow("mov, side") << 1 << 1 << "/v/2024-05-01_12.30.05_side.mov";
    }

    void automaticFileName()
    {
        QFETCH(int, format);
        QFETCH(int, slot);
        QFETCH(QString, name);
        const QDateTime time(QDate(2024, 5, 1), QTime(12, 30, 5));
        QCOMPARE(FFmpegVideoReceiver::automaticRecordingFileName(QStringLiteral("/v"), format, time, slot), name);
    }

    void sideFileName()
    {
        QCOMPARE(FFmpegVideoReceiver::sideFileName(QStringLiteral("/v/2024-05-01_12.30.05.mp4")),
                 QStringLiteral("/v/2024-05-01_12.30.05_side.mp4"));
        QCOMPARE(FFmpegVideoReceiver::sideFileName(QStringLiteral("/v/a_side.mkv")), QStringLiteral("/v/a_side.mkv"));
        QCOMPARE(FFmpegVideoReceiver::sideFileName(QStringLiteral("/v.d/name")), QStringLiteral("/v.d/name_side"));
        // Asked for one name, main and side record into two files.
        FFmpegVideoReceiver* side = _receivers[5];
        side->startRecording(QStringLiteral("/v/x.mp4"), VideoReceiver::FILE_FORMAT_MP4);
        QCOMPARE(side->recordingFileName(), QStringLiteral("/v/x_side.mp4"));
    }

    void recordingStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QList<bool>>("reports");
        QTest::newRow("0 stopped") << 0 << false << QList<bool>{ false };
        QTest::newRow("1 started") << 1 << true << QList<bool>{ true };
        QTest::newRow("2 like 1") << 2 << true << QList<bool>{ true };
        QTest::newRow("3 like 0") << 3 << false << QList<bool>{ false };
        QTest::newRow("5 ignored") << 5 << true << QList<bool>{};
    }

    // Each status from a recording state.
    void recordingStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, recording);
        QFETCH(QList<bool>, reports);
        FFmpegVideoReceiver* receiver = _receivers[2];
        receiver->handleRecordingStatusChanged(RecordingStarted);
        QSignalSpy changed(receiver, &VideoReceiver::recordingChanged);
        receiver->handleRecordingStatusChanged(static_cast<RecordingStatus>(status));
        QCOMPARE(receiver->recording(), recording);
        QCOMPARE(changed.count(), reports.size());
        for (int i = 0; i < reports.size(); ++i) {
            QCOMPARE(changed.at(i).first().toBool(), reports[i]);
        }
    }

    // A write failure while decoding with "videoRecording" on starts a new
    // automatically named recording; without a save path the operator is told.
    void writeFailure()
    {
        FFmpegVideoReceiver* receiver = _receivers[3];
        VideoReceiverHost::Settings settings;
        settings.videoRecording = true;
        _host.setSettings(settings);
        _host.clear();
        receiver->handleDecodingChanged(true);
        const QString noPath = QStringLiteral("Unabled to record video. Video save path must be specified in Settings.");
        QCOMPARE(_host.messages(), QStringList{ noPath });
        receiver->handleRecordingStatusChanged(RecordingStarted);
        receiver->handleRecordingStatusChanged(RecordingWriteFailed);
        QCOMPARE(_host.messages(), (QStringList{ noPath, noPath }));
        QVERIFY(receiver->recording());

        settings.videoSavePath = QStringLiteral("/nonexistent/Video");
        settings.recordingFormat = 0;
        _host.setSettings(settings);
        QSignalSpy changed(receiver, &VideoReceiver::recordingChanged);
        receiver->handleRecordingStatusChanged(RecordingWriteFailed);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!receiver->recording());
        // The new name; no stream is open here, so the recording itself cannot begin.
        QVERIFY(receiver->recordingFileName().startsWith(QStringLiteral("/nonexistent/Video/")));
        QVERIFY(receiver->recordingFileName().endsWith(QStringLiteral(".mkv")));

        // Not decoding: a write failure changes nothing.
        receiver->handleDecodingChanged(false);
        receiver->handleRecordingStatusChanged(RecordingStarted);
        changed.clear();
        receiver->handleRecordingStatusChanged(RecordingWriteFailed);
        QCOMPARE(changed.count(), 0);
        QVERIFY(receiver->recording());
    }

    void stopRecordingWhenNotRecording()
    {
        FFmpegVideoReceiver* receiver = _receivers[0];
        QSignalSpy stopSignal(receiver, &FFmpegVideoReceiver::stopRecordingVideo);
        _host.clear();
        receiver->stopRecording();
        QCOMPARE(stopSignal.count(), 0);
        QVERIFY(_host.messages().isEmpty());
        // Without decoding a recording is not even asked for.
        QSignalSpy init(receiver, &FFmpegVideoReceiver::recordingInit);
        receiver->startRecording(QStringLiteral("/tmp/x.mp4"), VideoReceiver::FILE_FORMAT_MP4);
        QCOMPARE(init.count(), 0);
        QCOMPARE(receiver->recordingFileName(), QStringLiteral("/tmp/x.mp4"));
    }

    // A receiver deleted while its worker opens a stream that sends nothing
    // (as when the station quits while a camera is off) goes at once: the
    // open is ended, not waited for until its own limit of 5 s.
    void deletedWhileOpeningASilentStream()
    {
        quint16 port = 0;
        {
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
            port = probe.localPort();
        }
        FFmpegVideoReceiver* receiver = _receivers[4];
        QSignalSpy started(receiver, &VideoReceiver::onStartComplete);
        VideoStreamSlots::Slot& slot = VideoStreamSlots::slot(receiver->slotIndex());
        const qint64 before = VideoStreamSlots::nowMs();
        receiver->start(QStringLiteral("udp://127.0.0.1:%1").arg(port), 0);
        // The worker marks the start of the open just before it blocks.
        QTRY_VERIFY(slot.streamBlockTimeMs >= before);
        QTest::qWait(300);
        QCOMPARE(started.count(), 0);
        QVERIFY(slot.streamBlockTimeout == VideoDecodingWorker::openTimeoutSecs);

        QElapsedTimer deleting;
        deleting.start();
        delete receiver;
        _receivers[4] = nullptr;
        const qint64 msecs = deleting.elapsed();
        QVERIFY2(msecs < 2500, qPrintable(QString::number(msecs)));
    }

private:
    VideoTestHost               _host;
    QList<FFmpegVideoReceiver*> _receivers;
    QElapsedTimer               _clock;
};

QTEST_GUILESS_MAIN(FFmpegVideoReceiverControlTest)
#include "FFmpegVideoReceiverControlTest.moc"
