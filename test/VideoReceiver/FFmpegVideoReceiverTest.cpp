// The FFmpeg receiver against real peers: Debian's ffmpeg sends a test pattern
// over loopback UDP, RTP and TCP, GStreamer's RTSP server serves RTSP. Skips
// when ffmpeg (or, for RTSP, the GStreamer server) is not installed.
#include "FFmpegVideoReceiver.h"
#include "RtspTestServer.h"
#include "VideoDecodingWorker.h"
#include "VideoSender.h"
#include "VideoTestHost.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {
const QString kSoftware = QStringLiteral("Video 1 h264 no hardware decode device found! Using CPU software decode|5000");

// Debian's Python, which its GStreamer bindings belong to (another python3 may come first on the path).
QString debianPython()
{
    // With a path list given, findExecutable() looks only in those directories, so /usr/bin wins
    // over whatever PATH would offer. Only when nothing is there does the next line search PATH,
    // and that result may be empty too.
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") });
    return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
}
} // namespace

// Two receivers live through the whole run and share one host, which collects the messages,
// formats and pictures that the tests read back. A playing test starts an external sender, lets
// _openAndDecode() bring a receiver to decoding, and then compares what the host has gathered, by
// stream number, with what was sent. Signals of the receiver tell of start, loss and stop. init()
// resets the host before each data row and cleanup() stops both receivers after it, so rows don't
// depend on their order.
class FFmpegVideoReceiverTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The level holds for the FFmpeg libraries in this process only. The senders are processes
        // of their own and keep their own log level.
        av_log_set_level(AV_LOG_QUIET);
        // The order of construction matters: the first receiver gets slot 0 and the second slot 1,
        // and the tests use these numbers to find their pictures in the host. If the two checks
        // below fail, QtTest runs none of the tests.
        _main = new FFmpegVideoReceiver(&_host, nullptr);
        _side = new FFmpegVideoReceiver(&_host, nullptr);
        QCOMPARE(_main->slotIndex(), 0);
        QCOMPARE(_side->slotIndex(), 1);
    }

    void cleanupTestCase()
    {
        delete _main;
        delete _side;
    }

    void init()
    {
        // Back to default settings, since rtsp() changes the transport mode on the shared host.
        _host.setSettings(VideoReceiverHost::Settings());
        // Tests compare the whole list of formats, so entries of an earlier row would make them
        // fail.
        _host.clear();
    }

    // Both receivers stopped after every test, also after one that failed
    // on the way: a receiver left decoding would make the next test wait out
    // its time limits for a start report that never comes.
    void cleanup()
    {
        // A failing check in _stop() returns from _stop() only, so the side receiver is still
        // stopped when stopping the main one has failed.
        for (FFmpegVideoReceiver* receiver : { _main, _side }) {
            _stop(receiver);
        }
    }

    // Addresses that never reach FFmpeg, and peers that are not there.
    void startResult_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<int>("status");
        QTest::newRow("empty") << QString() << int(VideoReceiver::STATUS_INVALID_URL);
        QTest::newRow("local file") << QStringLiteral("file:///etc/hostname") << int(VideoReceiver::STATUS_INVALID_URL);
        QTest::newRow("plain path") << QStringLiteral("/etc/hostname") << int(VideoReceiver::STATUS_INVALID_URL);
        QTest::newRow("concat list") << QStringLiteral("concat:/etc/hostname|/etc/hostname")
                                     << int(VideoReceiver::STATUS_INVALID_URL);
        // QtTest calls the data function once, before the first row runs, so both port numbers are
        // picked some time before they are used. The rows need them to be still unused by then.
        QTest::newRow("tcp, nothing listening")
            << QStringLiteral("tcp://127.0.0.1:%1").arg(VideoSender::freeTcpPort()) << int(VideoReceiver::STATUS_FAIL);
        // Nothing arrives: the probe is aborted by the 5 s rule.
        QTest::newRow("udp, nothing sending")
            << QStringLiteral("udp://127.0.0.1:%1").arg(VideoSender::freeUdpPort()) << int(VideoReceiver::STATUS_FAIL);
    }

    // Every row must be answered by exactly the expected status as its first start report, and
    // must leave neither an open stream nor an announced format behind.
    void startResult()
    {
        QFETCH(QString, uri);
        QFETCH(int, status);
        QSignalSpy started(_main, &VideoReceiver::onStartComplete);
        QElapsedTimer clock;
        clock.start();
        _main->start(uri, 0);
        // wait() counts only signals that arrive while it runs. A report sent from within start()
        // would be missed here, so refused addresses too must be reported through the event loop.
        QVERIFY(started.wait(kVntWaitMs));
        QCOMPARE(started.first().first().value<VideoReceiver::STATUS>(), VideoReceiver::STATUS(status));
        // A refusal by the address check would come at once; 4500 ms shows that the receiver
        // really waited for data, with 500 ms of slack below the 5 s limit.
        if (uri.startsWith(QLatin1String("udp"))) {
            QVERIFY2(clock.elapsed() >= 4500, qPrintable(QString::number(clock.elapsed())));
        }
        QVERIFY(!_main->decodingWorker()->hasOpenStream());
        QVERIFY(_host.formats().isEmpty());
    }

    // Each sender plays: pictures of the stream's size in tightly packed YUV
    // 4:2:0, the software announcement, and when the sender is killed,
    // decodingChanged(false) about 6 s after the last picture.
    void playsSender_data()
    {
        QTest::addColumn<int>("stream");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("pixelFormat");
        QTest::newRow("H.264 MPEG-TS over UDP") << 0 << "udp" << "320x240" << "h264" << "yuv420p";
        // The decoder yields 4:2:2 pictures here, while playsSender() expects 4:2:0 for every row,
        // so this row covers the conversion.
        QTest::newRow("H.264 4:2:2 over UDP") << 0 << "udp" << "352x288" << "h264" << "yuv422p";
        QTest::newRow("H.264 over RTP, side stream") << 1 << "rtp" << "320x180" << "h264" << "yuv420p";
        QTest::newRow("FFV1 Matroska over TCP") << 0 << "tcp" << "176x144" << "ffv1" << "yuv420p";
    }

    // Follows one stream from its sender through opening, decoding and delivery to its loss. The
    // checks on pictures and options come before the kill, because they need a stream that is
    // still open.
    void playsSender()
    {
        QFETCH(int, stream);
        QFETCH(QString, scheme);
        QFETCH(QString, size);
        QFETCH(QString, codec);
        QFETCH(QString, pixelFormat);
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no sender for the receiver");
        }
        FFmpegVideoReceiver* receiver = stream == 0 ? _main : _side;
        const QStringList wh = size.split(QLatin1Char('x'));
        const QSize expected(wh[0].toInt(), wh[1].toInt());

        VideoSender sender;
        QString uri;
        QStringList args = VideoSender::pattern(size);
        // Over TCP the sender listens and the receiver connects, so only the sender's address
        // carries "listen=1". The receiver may try before the port is open, which _openAndDecode()
        // covers by trying again.
        if (scheme == QLatin1String("tcp")) {
            const quint16 port = VideoSender::freeTcpPort();
            args << QStringLiteral("-c:v") << QStringLiteral("ffv1") << QStringLiteral("-pix_fmt") << pixelFormat
                 << QStringLiteral("-f") << QStringLiteral("matroska")
                 << QStringLiteral("tcp://127.0.0.1:%1?listen=1").arg(port);
            uri = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
        } else {
            const quint16 port = VideoSender::freeUdpPort();
            // For RTP the transport stream is wrapped in RTP packets. MPEG-TS has a fixed RTP
            // payload type, so the receiver can open the bare address without a session
            // description.
            args << VideoSender::h264(pixelFormat) << QStringLiteral("-f")
                 << (scheme == QLatin1String("rtp") ? QStringLiteral("rtp_mpegts") : QStringLiteral("mpegts"))
                 << QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port);
            uri = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port);
        }
        QVERIFY(sender.start(args));
        QVERIFY(_openAndDecode(receiver, uri));

        QTRY_VERIFY(_host.pictureCount(stream) >= 10);
        const VideoTestHost::Picture picture = _host.lastPicture(stream);
        QCOMPARE(picture.slot, stream);
        QCOMPARE(picture.size, expected);
        QCOMPARE(picture.format, QVideoFrame::Format_YUV420P);
        // One byte per luma sample and no padding at the end of a row: for 320x240 a row takes 320
        // bytes.
        QCOMPARE(picture.bytesPerLine, expected.width());
        // Full-size luma plus two chroma planes of half the width and height: for 320x240 that is
        // 76800 + 2 * 19200 = 115200 bytes, the same as 320 * 240 * 3 / 2.
        QCOMPARE(picture.mappedBytes, expected.width() * expected.height() * 3 / 2);
        // Comparing the whole list also proves that the format was announced once only, and by no
        // other stream.
        QCOMPARE(_host.formats(), QStringList{ QStringLiteral("%1:%2x%3:%4").arg(stream).arg(expected.width())
                                                   .arg(expected.height()).arg(int(QVideoFrame::Format_YUV420P)) });
        const QString announcement = codec == QLatin1String("ffv1")
            ? QStringLiteral("Video %1 ffv1 no hardware decode device found! Using CPU software decode|5000").arg(stream)
            : QStringLiteral("Video %1 h264 no hardware decode device found! Using CPU software decode|5000").arg(stream);
        // Only the presence of the announcement is required; the host may hold other messages,
        // which are printed if it is absent.
        QVERIFY2(_host.messages().contains(announcement), qPrintable(_host.messages().join(QLatin1Char('\n'))));
        QVERIFY(receiver->decoding());

        // What the input and the decoder were opened with, as FFmpeg took it:
        // timestamps generated where missing, reads that do not block, corrupt
        // packets dropped and written packets flushed; a 30 s reorder limit;
        // the loop filter skipped except on intra pictures.
        qint64 option = -1;
        QVERIFY(receiver->decodingWorker()->inputOption("fflags", &option));
        // Compared as a whole, so one flag too many fails just like a missing one.
        QCOMPARE(option, qint64(AVFMT_FLAG_GENPTS | AVFMT_FLAG_NONBLOCK | AVFMT_FLAG_DISCARD_CORRUPT | AVFMT_FLAG_FLUSH_PACKETS));
        QVERIFY(receiver->decodingWorker()->inputOption("max_delay", &option));
        // FFmpeg counts max_delay in microseconds: 30000000 is 30 s.
        QCOMPARE(option, qint64(30000000));
        QVERIFY(receiver->decodingWorker()->decoderOption("skip_loop_filter", &option));
        QCOMPARE(option, qint64(AVDISCARD_NONINTRA));
        QVERIFY(receiver->decodingWorker()->decoderOption("flags", &option));
        QCOMPARE(option, qint64(AV_CODEC_FLAG_UNALIGNED | AV_CODEC_FLAG_4MV | AV_CODEC_FLAG_OUTPUT_CORRUPT | (1 << 6)
                                | AV_CODEC_FLAG_LOOP_FILTER));

        // Created once decoding is already on, so the first signal it records has to be the change
        // to false.
        QSignalSpy decoding(receiver, &VideoReceiver::decodingChanged);
        sender.kill();
        // Pictures still on their way at the kill may follow. Fewer than 25 more are accepted at
        // the end, which leaves room for them but not for playing on.
        const int countAtKill = _host.pictureCount(stream);
        QElapsedTimer silence;
        silence.start();
        QVERIFY(decoding.wait(kVntWaitMs));
        QCOMPARE(decoding.first().first().toBool(), false);
        // Measured from the kill and not from the last picture, so the lower bound stays a second
        // under the expected 6 s.
        QVERIFY2(silence.elapsed() >= 5000, qPrintable(QString::number(silence.elapsed())));
        QVERIFY(!receiver->decoding());
        QVERIFY(_host.pictureCount(stream) - countAtKill < 25);
    }

    // A gap in a live stream shorter than the silence limit: pictures come
    // again as soon as the sender goes on, without a loss report, whether the
    // gap ends while the receiver still waits at the live pace, after it has
    // begun to look less often, or after reads have ended at their limit.
    void gapInStream_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("gapMsecs");
        QTest::newRow("UDP, 200 ms") << "udp" << 200;
        QTest::newRow("UDP, 600 ms") << "udp" << 600;
        QTest::newRow("UDP, 1.5 s") << "udp" << 1500;
        QTest::newRow("UDP, 4 s") << "udp" << 4000;
        QTest::newRow("RTP, 4 s") << "rtp" << 4000;
        QTest::newRow("TCP, 1.5 s") << "tcp" << 1500;
    }

    // The sender is paused and not killed, so the same process goes on with the same stream and
    // the receiver must pick it up without being opened again.
    void gapInStream()
    {
        QFETCH(QString, scheme);
        QFETCH(int, gapMsecs);
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no sender for the receiver");
        }
        QString uri;
        QStringList args = VideoSender::pattern(QStringLiteral("320x240")) << VideoSender::h264();
        if (scheme == QLatin1String("tcp")) {
            const quint16 port = VideoSender::freeTcpPort();
            args << QStringLiteral("-f") << QStringLiteral("matroska") << QStringLiteral("tcp://127.0.0.1:%1?listen=1").arg(port);
            uri = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
        } else {
            // Sender and receiver use the same address: one sends to the port, the other listens
            // on it.
            uri = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(VideoSender::freeUdpPort());
            args << QStringLiteral("-f") << (scheme == QLatin1String("rtp") ? QStringLiteral("rtp_mpegts") : QStringLiteral("mpegts"))
                 << uri;
        }
        VideoSender sender;
        QVERIFY(sender.start(args));
        QVERIFY(_openAndDecode(_main, uri));
        QTRY_VERIFY(_host.pictureCount(0) >= 10);
        // Set up after decoding has begun. A count of zero at the end rules out a loss that was
        // followed by a quick recovery, which decoding() alone would not show.
        QSignalSpy decoding(_main, &VideoReceiver::decodingChanged);
        sender.pause();
        QTest::qWait(gapMsecs);
        // Read after the gap, so that pictures which were still in the buffers when the pause
        // began don't count as resumed. With 14 pictures here, the wait below ends at 24.
        const int countAtResume = _host.pictureCount(0);
        sender.resume();
        QTRY_VERIFY_WITH_TIMEOUT(_host.pictureCount(0) >= countAtResume + 10, kVntWaitMs);
        QCOMPARE(decoding.count(), 0);
        QVERIFY(_main->decoding());
    }

    // The stream changes its size: pictures follow the new size, still YUV
    // 4:2:0, and the open-time format is not announced again. The sender plays
    // two recordings of different sizes joined into one transport stream.
    void sizeChange()
    {
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no sender for the receiver");
        }
        QTemporaryDir dir;
        QByteArray joined;
        for (const QString& size : { QStringLiteral("320x240"), QStringLiteral("160x120") }) {
            const QString part = dir.filePath(size + QStringLiteral(".ts"));
            QProcess encoder;
            encoder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The first digit of the size sets the length: 320x240 runs 3 s (75 pictures at 25 per
            // second), 160x120 runs 30 s (750 pictures), long enough to outlast the checks after
            // the change.
            encoder.start(VideoSender::ffmpeg(), QStringList{ "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                                              QStringLiteral("testsrc2=size=%1:rate=25").arg(size), "-t",
                                                              size.startsWith('3') ? "3" : "30" }
                                                     << VideoSender::h264() << QStringList{ "-f", "mpegts", part });
            QVERIFY(encoder.waitForFinished(kVntWaitMs * 4) && encoder.exitCode() == 0);
            QFile file(part);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // A transport stream is a run of self-contained packets, so two files can be joined by
            // appending their bytes.
            joined += file.readAll();
        }
        const QString both = dir.filePath(QStringLiteral("both.ts"));
        QFile out(both);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(joined) == joined.size());
        // Writes are buffered; without closing, ffmpeg could read a file that lacks its end.
        out.close();

        const QString uri = QStringLiteral("udp://127.0.0.1:%1").arg(VideoSender::freeUdpPort());
        VideoSender sender;
        // "-re" sends at playing speed instead of as fast as the file can be read, and "-c copy"
        // passes on the encoded pictures of both sizes untouched.
        QVERIFY(sender.start({ "-hide_banner", "-loglevel", "error", "-re", "-i", both, "-c", "copy", "-f", "mpegts", uri }));
        QVERIFY(_openAndDecode(_main, uri));
        // The large part lasts 3 s at playing speed, so the change falls within the 5 s that
        // QTRY_COMPARE waits by default.
        QTRY_COMPARE(_host.lastPicture(0).size, QSize(160, 120));
        const int atChange = _host.pictureCount(0);
        // Ten more pictures before looking again, so that the size is checked on a stream that
        // keeps playing and not just on the first small picture.
        QTRY_VERIFY(_host.pictureCount(0) >= atChange + 10);
        const VideoTestHost::Picture picture = _host.lastPicture(0);
        QCOMPARE(picture.size, QSize(160, 120));
        QCOMPARE(picture.format, QVideoFrame::Format_YUV420P);
        QCOMPARE(picture.bytesPerLine, 160);
        QCOMPARE(picture.mappedBytes, 160 * 120 * 3 / 2);
        QCOMPARE(_host.formats().size(), 1);
    }

    // A snapshot asked for before the stream plays is written with the first
    // picture, as a JPEG of the stream's size.
    void snapshot()
    {
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no sender for the receiver");
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("2024-05-01 12-30-05-000.jpg"));
        // No stream is open yet, so the request has to be kept until a picture arrives; the check
        // below makes sure nothing is written early.
        _main->takeScreenshot(file);
        QVERIFY(!QFile::exists(file));

        const quint16 port = VideoSender::freeUdpPort();
        const QString uri = QStringLiteral("udp://127.0.0.1:%1").arg(port);
        VideoSender sender;
        QVERIFY(sender.start(VideoSender::pattern(QStringLiteral("320x240")) << VideoSender::h264()
                             << QStringLiteral("-f") << QStringLiteral("mpegts") << uri));
        QVERIFY(_openAndDecode(_main, uri));
        QTRY_VERIFY(QFile::exists(file));
        // The file can exist before it is completely written. An image that can't be loaded yet
        // has another size, so the comparison is simply repeated.
        QTRY_COMPARE(QImage(file).size(), QSize(320, 240));
        QCOMPARE(QImageReader(file).format(), QByteArray("jpeg"));

        // A second one while playing.
        const QString second = dir.filePath(QStringLiteral("second.jpg"));
        _main->takeScreenshot(second);
        QTRY_COMPARE(QImage(second).size(), QSize(320, 240));
    }

    // RTSP from GStreamer's server, over UDP ("rtspTransportMode" 0) and TCP (1).
    void rtsp_data()
    {
        QTest::addColumn<int>("transportMode");
        QTest::newRow("UDP") << 0;
        QTest::newRow("TCP") << 1;
    }

    void rtsp()
    {
        QFETCH(int, transportMode);
        // Holds the reason when something needed is absent, and is empty when the test can run.
        const QString rtspMissing = RtspTestServer::missing();
        if (!rtspMissing.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(rtspMissing));
        }
        // Has to reach the host before the stream is opened below.
        VideoReceiverHost::Settings settings;
        settings.rtspTransportMode = transportMode;
        _host.setSettings(settings);
        // RTSP control runs over TCP in both rows; the transport mode concerns the media only.
        const quint16 port = VideoSender::freeTcpPort();
        QProcess server;
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(debianPython(), { QStringLiteral(VNT_RTSP_SERVER_SCRIPT), QString::number(port),
                                                  QStringLiteral("320"), QStringLiteral("240") });
        QVERIFY(server.waitForStarted(kVntWaitMs));
        QByteArray output;
        // The condition is evaluated again and again, so it appends to the output: "ready" may
        // arrive in pieces. It also ends when the server has quit, which the next line tells apart
        // and reports with the output so far.
        QTRY_VERIFY((output += server.readAllStandardOutput()).contains("ready") || server.state() != QProcess::Running);
        QVERIFY2(server.state() == QProcess::Running, output.constData());

        QVERIFY(_openAndDecode(_main, QStringLiteral("rtsp://127.0.0.1:%1/test").arg(port)));
        QTRY_VERIFY(_host.pictureCount(0) >= 10);
        QCOMPARE(_host.lastPicture(0).size, QSize(320, 240));
        QCOMPARE(_host.lastPicture(0).format, QVideoFrame::Format_YUV420P);
        QSignalSpy decoding(_main, &VideoReceiver::decodingChanged);
        ::kill(static_cast<pid_t>(server.processId()), SIGKILL);
        server.waitForFinished(kVntWaitMs);
        QVERIFY(decoding.wait(kVntWaitMs));
        QCOMPARE(decoding.first().first().toBool(), false);
    }

private:
    // Opens uri (retrying for up to 10 s while a listening sender is not up
    // yet) and starts decoding.
    bool _openAndDecode(FFmpegVideoReceiver* receiver, const QString& uri)
    {
        // Both spies exist before the first start(), so that no report can slip by between two
        // steps.
        QSignalSpy started(receiver, &VideoReceiver::onStartComplete);
        QSignalSpy decoding(receiver, &VideoReceiver::decodingChanged);
        QElapsedTimer trying;
        trying.start();
        // The limit is checked only before an attempt. One begun at 9.9 s still runs to its end,
        // so the call can take longer than 10 s.
        while (trying.elapsed() < 10000) {
            // Drops the result of the failed attempt; otherwise first() below would keep returning
            // it.
            started.clear();
            receiver->start(uri, 0);
            // No report at all is not retried, unlike a report of failure.
            if (!started.wait(kVntWaitMs)) {
                return false;
            }
            if (started.first().first().value<VideoReceiver::STATUS>() == VideoReceiver::STATUS_OK) {
                receiver->startDecoding(nullptr);
                // A change report alone is not enough: the latest one must say that decoding is
                // on.
                return decoding.wait(kVntWaitMs) && decoding.last().first().toBool();
            }
            QTest::qWait(300);
        }
        return false;
    }

    // Also called for receivers that never opened a stream, as after startResult() and for the one
    // a test left unused. stop() must then still report STATUS_OK, and after it has returned,
    // since wait() sees only later signals.
    void _stop(FFmpegVideoReceiver* receiver)
    {
        QSignalSpy stopped(receiver, &VideoReceiver::onStopComplete);
        receiver->stop();
        QVERIFY(stopped.wait(kVntWaitMs));
        QCOMPARE(stopped.first().first().value<VideoReceiver::STATUS>(), VideoReceiver::STATUS_OK);
    }

    // The receivers keep a pointer to the host. cleanupTestCase() deletes them while this member
    // still exists.
    VideoTestHost        _host;
    FFmpegVideoReceiver* _main = nullptr;
    FFmpegVideoReceiver* _side = nullptr;
};

// Runs on QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(FFmpegVideoReceiverTest)
#include "FFmpegVideoReceiverTest.moc"
