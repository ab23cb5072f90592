// A live stream from Debian's ffmpeg (H.264 video with AAC audio in MPEG-TS
// over loopback UDP) recorded into a file and pushed to a loopback RTMP sink
// (ffmpeg listening). The files are checked with ffprobe and ffmpeg. Skips
// without ffmpeg. The main receiver is the only one made: it has the push worker.
#include "FFmpegVideoReceiver.h"
#include "VideoClondPushWorker.h"
#include "VideoSender.h"
#include "VideoTestHost.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/rational.h>
}

namespace {
QString ffprobe()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

QString probe(const QString& entries, const QString& file, const QStringList& extra = {})
{
    QProcess process;
    process.start(ffprobe(), QStringList{ "-v", "error" } << extra
                                 << QStringList{ "-show_entries", entries, "-of", "default=nw=1:nk=1", file });
    process.waitForFinished(kVntWaitMs * 4);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString decodeErrors(const QString& file)
{
    QProcess process;
    process.start(VideoSender::ffmpeg(), { "-v", "error", "-i", file, "-f", "null", "-" });
    process.waitForFinished(kVntWaitMs * 4);
    return QString::fromUtf8(process.readAllStandardError()).trimmed();
}
} // namespace

class VideoRecordPushTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_QUIET);
        _receiver = new FFmpegVideoReceiver(&_host, nullptr);
        QCOMPARE(_receiver->slotIndex(), 0);
    }

    void cleanupTestCase() { delete _receiver; }

    // 25 pictures per second at 1/90000: 3599, 7199, 10799, duration 3599;
    // rates outside 1..60 are stamped at 30.
    void pushStamps_data()
    {
        QTest::addColumn<int>("rateNum");
        QTest::addColumn<int>("rateDen");
        QTest::addColumn<int>("timeBaseDen");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QList<qint64>>("stamps");
        QTest::addColumn<qint64>("duration");
        QTest::newRow("25/s, 1/90000") << 25 << 1 << 90000 << 25 << QList<qint64>{ 3599, 7199, 10799 } << qint64(3599);
        QTest::newRow("30000/1001, 1/90000") << 30000 << 1001 << 90000 << 29 << QList<qint64>{ 3103, 6206, 9310 }
                                             << qint64(3103);
        QTest::newRow("0/s: 30") << 0 << 1 << 90000 << 30 << QList<qint64>{ 2999, 5999, 8999 } << qint64(2999);
        QTest::newRow("90/s: 30, 1/1000") << 90 << 1 << 1000 << 30 << QList<qint64>{ 33, 66, 99 } << qint64(33);
    }

    void pushStamps()
    {
        QFETCH(int, rateNum);
        QFETCH(int, rateDen);
        QFETCH(int, timeBaseDen);
        QFETCH(int, rate);
        QFETCH(QList<qint64>, stamps);
        QFETCH(qint64, duration);
        QCOMPARE(VideoClondPushWorker::nominalFrameRate(AVRational { rateNum, rateDen }), rate);
        for (int n = 1; n <= stamps.size(); ++n) {
            qint64 timestamp = 0;
            qint64 length = 0;
            VideoClondPushWorker::stamp(n, rate, AVRational { 1, timeBaseDen }, &timestamp, &length);
            QCOMPARE(timestamp, stamps[n - 1]);
            QCOMPARE(length, duration);
        }
    }

    void pushAddressInLogs()
    {
        QCOMPARE(VideoClondPushWorker::addressForLog(QStringLiteral("rtmp://live.example.com/app/sk-123456")),
                 QStringLiteral("rtmp://live.example.com"));
        QCOMPARE(VideoClondPushWorker::addressForLog(QStringLiteral("rtmp://u:p@127.0.0.1:1935/live/key")),
                 QStringLiteral("rtmp://127.0.0.1:1935"));
    }

    // A recording of the live stream: the container its name says, one H.264
    // stream, about as long as it was recorded, decoding without errors.
    void recordLiveStream_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::newRow("mp4") << "live.mp4" << "mov,mp4,m4a,3gp,3g2,mj2";
        QTest::newRow("mkv") << "live.mkv" << "matroska,webm";
    }

    void recordLiveStream()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        const QString missing = VideoSender::notInstalled({ QStringLiteral("ffmpeg"), QStringLiteral("ffprobe") });
        if (!missing.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(missing + QStringLiteral(": no sender, no checks")));
        }
        QTemporaryDir dir;
        VideoSender sender;
        const QString uri = _startSender(sender);
        QVERIFY(_openAndDecode(uri));

        QSignalSpy recording(_receiver, &VideoReceiver::recordingChanged);
        const QString file = dir.filePath(name);
        _receiver->startRecording(file, VideoReceiver::FILE_FORMAT_MP4);
        QVERIFY(recording.wait(kVntWaitMs));
        QCOMPARE(recording.last().first().toBool(), true);
        // The recording holds the pictures decoded while it ran, 25 a second.
        // Counted rather than timed: a decoder still working off what arrived
        // while the stream opened (a slow build) decodes faster than the
        // sender sends.
        const int picturesBefore = _host.pictureCount(0);
        QTest::qWait(4000);
        _receiver->stopRecording();
        const double seconds = (_host.pictureCount(0) - picturesBefore) / 25.0;
        QTRY_COMPARE(_receiver->recordingStatus(), RecordingStopped);
        QVERIFY(!_receiver->recording());

        QCOMPARE(probe(QStringLiteral("format=format_name"), file), format);
        QCOMPARE(probe(QStringLiteral("stream=codec_name"), file), QStringLiteral("h264"));
        const double duration = probe(QStringLiteral("format=duration"), file).toDouble();
        QVERIFY2(qAbs(duration - seconds) <= 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(duration).arg(seconds)));
        const QString errors = decodeErrors(file);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        sender.kill();
        _stopAfterSilence();
    }

    // With "videoRecording" on, a recording cut by a write failure (a file
    // size limit on this process) is closed as it is and a new file is
    // started at once, beside it, never over it.
    void writeFailureStartsANewFile()
    {
        const QString missing = VideoSender::notInstalled({ QStringLiteral("ffmpeg"), QStringLiteral("ffprobe") });
        if (!missing.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(missing + QStringLiteral(": no sender, no checks")));
        }
        QTemporaryDir dir;
        // Recordings already in the folder under the names of the next two
        // minutes: the new ones go beside them.
        QStringList kept;
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = 0; second < 120; ++second) {
            kept << FFmpegVideoReceiver::automaticRecordingFileName(dir.path(), 2, now.addSecs(second), 0);
            QFile file(kept.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        VideoReceiverHost::Settings settings;
        settings.videoRecording  = true;
        settings.videoSavePath   = dir.path();
        settings.recordingFormat = 2;
        _host.setSettings(settings);

        rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        bool limited = true;
        int  failures = 0;
        RecordingStatus statusAtFailure = RecordingStopped;
        // Runs inside the receiver's report of the failure, before it starts
        // the next file: that one is written without the limit.
        QMetaObject::Connection lift = connect(_receiver, &VideoReceiver::recordingChanged, this, [&](bool active) {
            if (!active && limited) {
                setrlimit(RLIMIT_FSIZE, &saved);
                limited = false;
                failures++;
                statusAtFailure = _receiver->recordingStatus();
            }
        });
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);

        VideoSender sender;
        const QString uri = _startSender(sender);
        const bool decoding = _openAndDecode(uri);
        QTRY_VERIFY(failures == 1 || !decoding);
        disconnect(lift);
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(decoding);
        QCOMPARE(statusAtFailure, RecordingWriteFailed);
        QTRY_VERIFY(_receiver->recording());
        QTest::qWait(2000);
        _receiver->stopRecording();
        QTRY_COMPARE(_receiver->recordingStatus(), RecordingStopped);
        _host.setSettings(VideoReceiverHost::Settings());

        for (const QString& name : qAsConst(kept)) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("kept"));
        }
        const QFileInfoList files = QDir(dir.path()).entryInfoList({ QStringLiteral("*_1.mp4") }, QDir::Files, QDir::Time | QDir::Reversed);
        QCOMPARE(files.size(), 2);
        QVERIFY(files.at(0).size() <= 64 * 1024);
        QVERIFY(files.at(1).size() > 64 * 1024);
        for (const QFileInfo& file : files) {
            QCOMPARE(probe(QStringLiteral("stream=codec_name"), file.filePath(), { "-select_streams", "v" }),
                     QStringLiteral("h264"));
        }
        const QString errors = decodeErrors(files.at(1).filePath());
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        sender.kill();
        _stopAfterSilence();
    }

    // Push to a loopback RTMP sink: status 1, then 2 with the first packet;
    // the sink killed: "video pushing retry" and status 4; a new sink gets the
    // stream again within a few seconds; the sink file holds one H.264 stream
    // in FLV (the sender's audio is not pushed) and decodes without errors.
    void pushToSink()
    {
        const QString missing = VideoSender::notInstalled({ QStringLiteral("ffmpeg"), QStringLiteral("ffprobe") });
        if (!missing.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(missing + QStringLiteral(": no sender, no sink")));
        }
        QTemporaryDir dir;
        const quint16 port = VideoSender::freeTcpPort();
        const QString url = QStringLiteral("rtmp://127.0.0.1:%1/live/t").arg(port);
        VideoReceiverHost::Settings settings;
        settings.cloudVideoPushUrl = url;
        settings.forwardMavlink = true;
        settings.vehicleId = 1;
        settings.vehicleUid = QStringLiteral("3a0021000f51353233363637");
        _host.setSettings(settings);

        VideoSender sender;
        QVERIFY(_openAndDecode(_startSender(sender)));

        const QString first = dir.filePath(QStringLiteral("sink1.flv"));
        VideoSender sink;
        QVERIFY(sink.start({ "-hide_banner", "-loglevel", "error", "-listen", "1", "-i", url, "-c", "copy", "-y", first }));
        QTRY_COMPARE(_receiver->pushingStatus(), PushingSending);
        QVERIFY(_host.messages().contains(QStringLiteral("Video Clond Push Init completed|4000")));
        QTRY_VERIFY(QFileInfo(first).size() > 20000);

        sink.kill();
        QTRY_COMPARE(_receiver->pushingStatus(), PushingFailed);
        QVERIFY(_host.messages().contains(QStringLiteral("video pushing retry|5000")));

        const QString second = dir.filePath(QStringLiteral("sink2.flv"));
        VideoSender sink2;
        QVERIFY(sink2.start({ "-hide_banner", "-loglevel", "error", "-listen", "1", "-i", url, "-c", "copy", "-y", second }));
        QElapsedTimer again;
        again.start();
        QTRY_COMPARE(_receiver->pushingStatus(), PushingSending);
        QVERIFY2(again.elapsed() < 10000, qPrintable(QString::number(again.elapsed())));
        QTRY_VERIFY(QFileInfo(second).size() > 20000);
        QTest::qWait(2000);
        sender.kill();
        _stopAfterSilence();
        // Nothing to send: the push loop sleeps until a packet or a set-up
        // comes, rather than looking every few milliseconds.
        VideoClondPushWorker* pusher = _receiver->pushWorker();
        QVERIFY(pusher);
        const quint64 passesIdle = pusher->passes();
        QTest::qWait(500);
        QVERIFY2(pusher->passes() - passesIdle <= 2, qPrintable(QString::number(pusher->passes() - passesIdle)));
        // The sink finishes its file once the connection closes: the receiver goes.
        _host.setSettings(VideoReceiverHost::Settings());
        delete _receiver;
        _receiver = nullptr;
        QVERIFY(sink2.waitForExit(kVntWaitMs));

        QCOMPARE(probe(QStringLiteral("format=format_name"), second), QStringLiteral("flv"));
        QCOMPARE(probe(QStringLiteral("stream=codec_name"), second), QStringLiteral("h264"));
        const QString errors = decodeErrors(second);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

private:
    QString _startSender(VideoSender& sender)
    {
        const QString uri = QStringLiteral("udp://127.0.0.1:%1").arg(VideoSender::freeUdpPort());
        QStringList args = VideoSender::pattern(QStringLiteral("320x240"));
        args << "-f" << "lavfi" << "-i" << "sine=frequency=440:sample_rate=48000" << VideoSender::h264()
             << "-c:a" << "aac" << "-f" << "mpegts" << uri;
        if (!sender.start(args)) {
            return QString();
        }
        return uri;
    }

    bool _openAndDecode(const QString& uri)
    {
        QSignalSpy started(_receiver, &VideoReceiver::onStartComplete);
        QSignalSpy decoding(_receiver, &VideoReceiver::decodingChanged);
        _receiver->start(uri, 0);
        if (!started.wait(kVntWaitMs)
            || started.first().first().value<VideoReceiver::STATUS>() != VideoReceiver::STATUS_OK) {
            return false;
        }
        _receiver->startDecoding(nullptr);
        return decoding.wait(kVntWaitMs) && decoding.last().first().toBool();
    }

    void _stopAfterSilence()
    {
        QTRY_VERIFY(!_receiver->decoding());
        QSignalSpy stopped(_receiver, &VideoReceiver::onStopComplete);
        _receiver->stop();
        QVERIFY(stopped.wait(kVntWaitMs));
    }

    VideoTestHost        _host;
    FFmpegVideoReceiver* _receiver = nullptr;
};

QTEST_GUILESS_MAIN(VideoRecordPushTest)
#include "VideoRecordPushTest.moc"
