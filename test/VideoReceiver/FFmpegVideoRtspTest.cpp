// RTSP cameras as the receiver meets them: GStreamer's RTSP server passes on
// the RTP of Debian's ffmpeg encoding a still test pattern, with one slice or
// several per picture (as IP cameras and their low-delay encoders send), over
// RTSP's UDP and TCP transports. The pictures the receiver delivers are
// compared pixel by pixel with the pattern as ffmpeg itself converts it, and
// the decoder must report no error while the stream plays. Skips without
// ffmpeg or the GStreamer server.
#include "FFmpegVideoReceiver.h"
#include "RtspTestServer.h"
#include "VideoSender.h"
#include "VideoTestHost.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

// What FFmpeg's decoders report (any thread): a decoder that meets a damaged or
// missing part of a picture says so at the information level or above
// ("concealing 3120 DC, 3120 AC, 3120 MV errors in I frame").
class DecoderLog
{
public:
    static void install()
    {
        av_log_set_level(AV_LOG_INFO);
        av_log_set_callback(&DecoderLog::callback);
    }
    static void clear()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
    }
    static QStringList taken()
    {
        QMutexLocker lock(&mutex());
        return lines();
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void callback(void* object, int level, const char* format, va_list args)
    {
        if (level > AV_LOG_INFO || !object) {
            return;
        }
        const AVClass* avClass = *static_cast<AVClass**>(object);
        if (!avClass || qstrcmp(avClass->class_name, "AVCodecContext") != 0) {
            return;
        }
        char text[1024];
        vsnprintf(text, sizeof(text), format, args);
        QMutexLocker lock(&mutex());
        if (lines().size() < 1000) {
            lines() << QString::fromLatin1(avClass->item_name(object)) + QStringLiteral(": ") + QString::fromLocal8Bit(text).trimmed();
        }
    }
};

bool hasEncoder(const char* name)
{
    QProcess probe;
    probe.start(VideoSender::ffmpeg(), { QStringLiteral("-hide_banner"), QStringLiteral("-encoders") });
    return probe.waitForFinished(30000) && probe.readAllStandardOutput().contains(name);
}

} // namespace

class FFmpegVideoRtspTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        DecoderLog::install();
        _receiver = new FFmpegVideoReceiver(&_host, nullptr);
        _host.setKeepPictureBytes(true);
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no sender for the receiver");
        }
        const QString rtspMissing = RtspTestServer::missing();
        if (!rtspMissing.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(rtspMissing));
        }
        // The pattern: the first picture of ffmpeg's testsrc, as a still, and
        // its planes in YUV 4:2:0 as ffmpeg converts it for its encoders.
        QVERIFY(_dir.isValid());
        QVERIFY(_ffmpeg({ "-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1x%2:rate=30").arg(kWidth).arg(kHeight),
                          "-frames:v", "1", _dir.filePath("pattern.png") }));
        QVERIFY(_ffmpeg({ "-i", _dir.filePath("pattern.png"), "-pix_fmt", "yuv420p", "-f", "rawvideo",
                          _dir.filePath("pattern.yuv") }));
        QFile planes(_dir.filePath("pattern.yuv"));
        QVERIFY(planes.open(QIODevice::ReadOnly));
        _pattern = planes.readAll();
        QCOMPARE(_pattern.size(), kWidth * kHeight * 3 / 2);
    }

    void cleanupTestCase()
    {
        delete _receiver;
        av_log_set_callback(av_log_default_callback);
    }

    void init()
    {
        _host.clear();
        DecoderLog::clear();
    }

    // Stopped after every test, also one that failed on the way.
    void cleanup()
    {
        QSignalSpy stopped(_receiver, &VideoReceiver::onStopComplete);
        _receiver->stop();
        QVERIFY(stopped.wait(kVntWaitMs));
    }

    // The pattern plays as sent, without one decoder error, whether the
    // encoder cuts each picture into one slice or into eight (x264's sliced
    // threads, which its low-delay tuning uses), over either RTSP transport.
    void playsPattern_data()
    {
        QTest::addColumn<int>("transportMode");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("slices");
        QTest::addColumn<QString>("pixelFormat");
        for (const int transport : { 0, 1 }) {
            const char* name = transport == 0 ? "UDP" : "TCP";
            QTest::addRow("H.264, 8 slices, %s", name) << transport << "h264" << 8 << "yuv420p";
            QTest::addRow("H.264, 1 slice, %s", name) << transport << "h264" << 1 << "yuv420p";
            QTest::addRow("H.265, 8 slices, %s", name) << transport << "h265" << 8 << "yuv420p";
        }
        // The sender as a new user would start it: testsrc's RGB kept as 4:4:4.
        QTest::addRow("H.264 4:4:4, 8 slices, TCP") << 1 << "h264" << 8 << "yuv444p";
    }

    void playsPattern()
    {
        QFETCH(int, transportMode);
        QFETCH(QString, codec);
        QFETCH(int, slices);
        QFETCH(QString, pixelFormat);
        if (codec == QLatin1String("h265") && !hasEncoder("libx265")) {
            VNT_SKIP_WITHOUT_PEER("this ffmpeg has no H.265 encoder (libx265)");
        }
        VideoReceiverHost::Settings settings;
        settings.rtspTransportMode = transportMode;
        _host.setSettings(settings);

        const quint16 rtpPort = VideoSender::freeUdpPort();
        RtspTestServer server;
        QVERIFY(server.start({ QStringLiteral("relay"), QString::number(rtpPort), codec }));
        QStringList args{ "-hide_banner", "-loglevel", "error", "-re", "-loop", "1", "-framerate", "30", "-i",
                          _dir.filePath("pattern.png"), "-pix_fmt", pixelFormat };
        if (codec == QLatin1String("h264")) {
            // Low-delay x264 cuts each picture into as many slices as it has threads.
            args << QStringList{ "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "30", "-threads",
                                 QString::number(slices) };
        } else {
            args << QStringList{ "-c:v", "libx265", "-preset", "ultrafast", "-tune", "zerolatency", "-x265-params",
                                 QStringLiteral("log-level=error:keyint=30:slices=%1").arg(slices) };
        }
        args << QStringList{ "-f", "rtp", QStringLiteral("rtp://127.0.0.1:%1").arg(rtpPort) };
        VideoSender sender;
        QVERIFY(sender.start(args));

        QVERIFY(_openAndDecode(server.url()));
        // Two seconds of stream: past the second key picture.
        QTRY_VERIFY(_host.pictureCount(0) >= 60);
        QCOMPARE(_host.lastPicture(0).size, QSize(kWidth, kHeight));
        const QByteArray picture = _host.lastPictureBytes(0);
        QCOMPARE(picture.size(), _pattern.size());
        // Within 24 levels of the pattern on nearly every sample of the three planes.
        int off = 0;
        int worst = 0;
        for (int i = 0; i < picture.size(); ++i) {
            const int d = qAbs(int(uchar(picture[i])) - int(uchar(_pattern[i])));
            worst = qMax(worst, d);
            off += d > 24 ? 1 : 0;
        }
        const double offShare = double(off) / picture.size();
        qInfo().noquote() << QStringLiteral("%1 of the samples more than 24 levels off the pattern (largest %2)")
                                 .arg(offShare * 100, 0, 'f', 2).arg(worst) + QLatin1Char('%');
        const QStringList errors = DecoderLog::taken();
        QVERIFY2(errors.isEmpty(), qPrintable(QStringLiteral("%1 decoder lines, the first: ").arg(errors.size())
                                              + errors.mid(0, 5).join(QLatin1String("; "))));
        QVERIFY2(offShare < 0.005, qPrintable(QString::number(offShare * 100) + QLatin1Char('%')));
    }

private:
    static constexpr int kWidth  = 1280;
    static constexpr int kHeight = 720;

    bool _ffmpeg(const QStringList& args)
    {
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start(VideoSender::ffmpeg(), QStringList{ "-hide_banner", "-loglevel", "error", "-y" } + args);
        return ffmpeg.waitForFinished(kVntWaitMs) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    }

    // Opens uri and starts decoding. The server answers once its relay has
    // seen the sender's first key picture (an encoder starting on a busy
    // machine may take seconds): an open before that is retried.
    bool _openAndDecode(const QString& uri)
    {
        QSignalSpy started(_receiver, &VideoReceiver::onStartComplete);
        QSignalSpy decoding(_receiver, &VideoReceiver::decodingChanged);
        QElapsedTimer trying;
        trying.start();
        while (trying.elapsed() < kVntWaitMs) {
            started.clear();
            _receiver->start(uri, 0);
            if (!started.wait(kVntWaitMs)) {
                return false;
            }
            if (started.first().first().value<VideoReceiver::STATUS>() == VideoReceiver::STATUS_OK) {
                // What FFmpeg's probe decoded while opening is not the receiver's decoding.
                DecoderLog::clear();
                _receiver->startDecoding(nullptr);
                return decoding.wait(kVntWaitMs) && decoding.last().first().toBool();
            }
        }
        return false;
    }

    VideoTestHost         _host;
    FFmpegVideoReceiver*  _receiver = nullptr;
    QTemporaryDir         _dir;
    QByteArray            _pattern;
};

QTEST_GUILESS_MAIN(FFmpegVideoRtspTest)
#include "FFmpegVideoRtspTest.moc"
