// The video manager driving two real FFmpeg receivers from the video settings,
// with Debian's ffmpeg sending a test pattern over loopback UDP. Skips without
// ffmpeg.
#include "FFmpegVideoReceiver.h"
#include "AppSettings.h"
#include "SettingsManager.h"
#include "VideoManager.h"
#include "VideoSender.h"
#include "VideoSettings.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntTestWaits.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

extern "C" {
#include <libavutil/log.h>
}

namespace {

VideoSettings* video() { return vntApp()->toolbox()->settingsManager()->videoSettings(); }

QString ffprobe() { return QStandardPaths::findExecutable(QStringLiteral("ffprobe")); }

// One ffprobe entry of a file (its value only); empty when it cannot tell.
QString probeEntry(const QString& entry, const QString& file)
{
    QProcess process;
    process.start(ffprobe(), { "-v", "error", "-show_entries", entry, "-of", "default=nw=1:nk=1", file });
    process.waitForFinished(kVntWaitMs * 4);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString udpUrl(quint16 port) { return QStringLiteral("udp://127.0.0.1:%1").arg(port); }

// A test pattern of 320 x 240 pictures, H.264 in MPEG-TS, to a UDP address.
bool send(VideoSender& sender, const QString& url)
{
    return sender.start(VideoSender::pattern(QStringLiteral("320x240")) << VideoSender::h264() << QStringLiteral("-f")
                                                                        << QStringLiteral("mpegts") << url);
}

// When each report of one kind arrived, in milliseconds of one clock.
class ReportTimes : public QObject
{
public:
    ReportTimes(VideoReceiver* receiver, const QElapsedTimer& clock)
    {
        connect(receiver, &VideoReceiver::onStartComplete, this, [this, &clock](VideoReceiver::STATUS status) {
            starts.append({ clock.elapsed(), status });
        }, Qt::QueuedConnection);
        connect(receiver, &VideoReceiver::onStopComplete, this, [this, &clock](VideoReceiver::STATUS) {
            stops.append(clock.elapsed());
        }, Qt::QueuedConnection);
    }
    QList<QPair<qint64, VideoReceiver::STATUS>> starts;
    QList<qint64>                               stops;
};

} // namespace

class VideoManagerStreamTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FFmpegVideoReceiver> _main;
    std::unique_ptr<FFmpegVideoReceiver> _side;
    std::unique_ptr<VideoManager>        _manager;
    QElapsedTimer                        _clock;
    std::unique_ptr<ReportTimes>         _mainReports;
    std::unique_ptr<ReportTimes>         _sideReports;

    // Whether one of the manager's restart timers runs with the interval.
    bool _restartArmed(int interval) const
    {
        for (const QTimer* timer : _manager->findChildren<QTimer*>()) {
            if (timer->isActive() && timer->isSingleShot() && timer->interval() == interval) {
                return true;
            }
        }
        return false;
    }

    void _makeManager()
    {
        _manager = std::make_unique<VideoManager>(vntApp(), vntApp()->toolbox());
        _manager->setVideoReceivers(_main.get(), _side.get());
        _manager->setToolbox(vntApp()->toolbox());
        _manager->_initVideo();
        QVERIFY(QTest::qWaitFor([this]() { return _manager->videoInitialized(); }, kVntWaitMs));
    }

private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_QUIET);
        VntTestApp::captureConsole();
        // The application's receivers are made with the main window: these stand for them.
        _main = std::make_unique<FFmpegVideoReceiver>(vntApp(), nullptr);
        _side = std::make_unique<FFmpegVideoReceiver>(vntApp(), nullptr);
        _clock.start();
        _mainReports = std::make_unique<ReportTimes>(_main.get(), _clock);
        _sideReports = std::make_unique<ReportTimes>(_side.get(), _clock);
    }

    void cleanupTestCase()
    {
        _manager.reset();
        _main.reset();
        _side.reset();
        VntTestApp::releaseConsole();
    }

    void init()
    {
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no sender for the receivers");
        }
        video()->videoSource()->setRawValue(VideoSettings::videoDisabled);
        video()->mainUrl()->setRawValue(QString());
        video()->sideUrl()->setRawValue(QString());
    }

    void cleanup()
    {
        // Stopped before the next test: its reports must not meet the next manager.
        if (_manager && _manager->isFFmpeg()) {
            const int mainStops = _mainReports->stops.size();
            video()->videoSource()->setRawValue(VideoSettings::videoDisabled);
            QTRY_VERIFY_WITH_TIMEOUT(_mainReports->stops.size() > mainStops, kVntWaitMs);
            QVERIFY(!_manager->decoding());
        }
        _manager.reset();
        // Late reports of an interrupted start arrive before the next test.
        QTest::qWait(1000);
    }

    // A custom stream with only a main address: the main receiver decodes, the
    // side one is never started. A silent sender: decoding lost, a restart 2000
    // ms later, pictures again once the sender resumes.
    void streamLostAndBack()
    {
        const quint16 port = VideoSender::freeUdpPort();
        VideoSender sender;
        QVERIFY(send(sender, udpUrl(port)));
        video()->mainUrl()->setRawValue(udpUrl(port));
        _makeManager();
        const int sideStarts = _sideReports->starts.size();
        video()->videoSource()->setRawValue(VideoSettings::videoSourceCustom);
        QVERIFY(QTest::qWaitFor([this]() { return _manager->decoding(); }, kVntWaitMs));
        QVERIFY(!_manager->hasSideVideo());

        const int startsBefore = _mainReports->starts.size();
        sender.kill();
        QVERIFY(QTest::qWaitFor([this]() { return !_manager->decoding(); }, kVntWaitMs));
        const qint64 lostAt = _clock.elapsed();
        // Restarted through a stop report, then a new start.
        QVERIFY(QTest::qWaitFor([&]() { return _mainReports->starts.size() > startsBefore; }, kVntWaitMs));
        QVERIFY(!_mainReports->stops.isEmpty());
        QVERIFY2(_mainReports->stops.last() - lostAt >= 1900,
                 qPrintable(QString::number(_mainReports->stops.last() - lostAt)));

        VideoSender resumed;
        QVERIFY(send(resumed, udpUrl(port)));
        QVERIFY(QTest::qWaitFor([this]() { return _manager->decoding(); }, kVntWaitMs));
        QCOMPARE(_sideReports->starts.size(), sideStarts);
    }

    // Nothing listening at the address: a new start every 1000 ms.
    void nothingListening()
    {
        const quint16 port = VideoSender::freeTcpPort();
        video()->mainUrl()->setRawValue(QStringLiteral("tcp://127.0.0.1:%1").arg(port));
        _makeManager();
        const int before = _mainReports->starts.size();
        video()->videoSource()->setRawValue(VideoSettings::videoSourceCustom);
        // Each failed start arms the retry for 1000 ms: not sooner (a timer
        // may fire up to 5 % early) and not later (the armed interval).
        QVERIFY(QTest::qWaitFor([&]() { return _mainReports->starts.size() > before; }, kVntWaitMs));
        QVERIFY(QTest::qWaitFor([&]() { return _restartArmed(1000); }, kVntWaitMs));
        QVERIFY(QTest::qWaitFor([&]() { return _mainReports->starts.size() >= before + 3; }, kVntWaitMs));
        const auto starts = _mainReports->starts.mid(before, 3);
        for (int i = 0; i < starts.size(); i++) {
            QCOMPARE(starts.at(i).second, VideoReceiver::STATUS_FAIL);
            if (i > 0) {
                QVERIFY2(starts.at(i).first - starts.at(i - 1).first >= 950,
                         qPrintable(QString::number(starts.at(i).first - starts.at(i - 1).first)));
            }
        }
        // Another source ends the retries.
        video()->videoSource()->setRawValue(VideoSettings::videoDisabled);
        QTest::qWait(1500);
        const int after = _mainReports->starts.size();
        QTest::qWait(2500);
        QCOMPARE(_mainReports->starts.size(), after);
    }

    // The source set to disabled lets the receiver's UDP port go within 2 s,
    // whatever the receiver was doing: playing, opening a stream that sends
    // nothing yet (FFmpeg waits up to 5 s for data there), or stopped by the
    // silence of its stream and waiting for its restart. The port is bound
    // again from here, not shared, as another program would.
    void disabledSourceLetsPortGo_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("playing") << "playing";
        QTest::newRow("waiting for data") << "waiting";
        QTest::newRow("inside the restart window") << "restart";
    }

    void disabledSourceLetsPortGo()
    {
        QFETCH(QString, state);
        const quint16 port = VideoSender::freeUdpPort();
        VideoSender sender;
        if (state != QLatin1String("waiting")) {
            QVERIFY(send(sender, udpUrl(port)));
        }
        video()->mainUrl()->setRawValue(udpUrl(port));
        _makeManager();
        const int starts = _mainReports->starts.size();
        video()->videoSource()->setRawValue(VideoSettings::videoSourceCustom);
        if (state == QLatin1String("waiting")) {
            QTest::qWait(1000);
            // Still inside the open: no start report yet.
            QCOMPARE(_mainReports->starts.size(), starts);
        } else {
            QVERIFY(QTest::qWaitFor([this]() { return _manager->decoding(); }, kVntWaitMs));
        }
        if (state == QLatin1String("restart")) {
            sender.kill();
            QVERIFY(QTest::qWaitFor([this]() { return !_manager->decoding(); }, kVntWaitMs));
            QVERIFY(_restartArmed(VideoManager::restartAfterDecodingLostMsecs));
        }
        QUdpSocket own;
        QVERIFY(!own.bind(QHostAddress::AnyIPv4, port, QUdpSocket::DontShareAddress));
        QElapsedTimer clock;
        clock.start();
        video()->videoSource()->setRawValue(VideoSettings::videoDisabled);
        while (!own.bind(QHostAddress::AnyIPv4, port, QUdpSocket::DontShareAddress) && clock.elapsed() < 4000) {
            QTest::qWait(20);
        }
        const qint64 freedAfter = clock.elapsed();
        QVERIFY2(own.state() == QAbstractSocket::BoundState && freedAfter <= 2000,
                 qPrintable(QStringLiteral("port still held after %1 ms").arg(freedAfter)));
        // And it stays free: nothing restarts the receiver.
        QTest::qWait(2500);
        QCOMPARE(own.state(), QAbstractSocket::BoundState);
        QVERIFY(!_manager->decoding());
    }

    // A new main address while decoding: the receiver stops and starts again
    // with it from its stop report.
    void newAddress()
    {
        const quint16 first = VideoSender::freeUdpPort();
        VideoSender sender;
        QVERIFY(send(sender, udpUrl(first)));
        video()->mainUrl()->setRawValue(udpUrl(first));
        _makeManager();
        video()->videoSource()->setRawValue(VideoSettings::videoSourceCustom);
        QVERIFY(QTest::qWaitFor([this]() { return _manager->decoding(); }, kVntWaitMs));

        const quint16 second = VideoSender::freeUdpPort();
        VideoSender other;
        QVERIFY(send(other, udpUrl(second)));
        const int stops = _mainReports->stops.size();
        const int starts = _mainReports->starts.size();
        video()->mainUrl()->setRawValue(udpUrl(second));
        QCOMPARE(_manager->mainUri(), udpUrl(second));
        QVERIFY(QTest::qWaitFor([&]() { return _mainReports->stops.size() > stops; }, kVntWaitMs));
        QVERIFY(QTest::qWaitFor([&]() { return _mainReports->starts.size() > starts; }, kVntWaitMs));
        QCOMPARE(_mainReports->starts.last().second, VideoReceiver::STATUS_OK);
        QVERIFY(QTest::qWaitFor([this]() { return _manager->decoding(); }, kVntWaitMs));
        // The first sender gone: the pictures come from the new address, so
        // no loss is reported past the receiver's 6000 ms of silence.
        QSignalSpy decoding(_manager.get(), &VideoManager::decodingChanged);
        sender.kill();
        QTest::qWait(7500);
        QVERIFY(_manager->decoding());
        QCOMPARE(decoding.count(), 0);
    }

    // A recording started through the manager: the main stream's file and the
    // telemetry subtitles beside it. ffprobe reads the subtitles as "ass",
    // and their last line ends within 1 s of the recording's end.
    void recordingWithSubtitles()
    {
        if (ffprobe().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffprobe is not installed (Debian package ffmpeg): recordings not checked");
        }
        const quint16 port = VideoSender::freeUdpPort();
        VideoSender sender;
        QVERIFY(send(sender, udpUrl(port)));
        video()->mainUrl()->setRawValue(udpUrl(port));
        video()->recordingFormat()->setRawValue(2);
        _makeManager();
        video()->videoSource()->setRawValue(VideoSettings::videoSourceCustom);
        QVERIFY(QTest::qWaitFor([this]() { return _manager->decoding(); }, kVntWaitMs));
        const QString folder = vntApp()->toolbox()->settingsManager()->appSettings()->videoSavePath();
        QVERIFY(!folder.isEmpty());
        const QString base = folder + QStringLiteral("/subtitled");
        QFile::remove(base + QStringLiteral(".mp4"));
        QFile::remove(base + QStringLiteral(".ass"));

        // No vehicle here: the writer is told there is one, so it writes a line a second.
        _manager->subtitleWriter()->setActiveVehicleCheck([]() { return true; });
        _manager->startRecording(QStringLiteral("subtitled"));
        QVERIFY(QTest::qWaitFor([this]() { return _main->recording(); }, kVntWaitMs));
        QTest::qWait(5500);
        _manager->stopRecording();
        QVERIFY(QTest::qWaitFor([this]() { return _main->recordingStatus() == RecordingStopped && !_main->recording(); },
                                kVntWaitMs));

        const QString subtitles = base + QStringLiteral(".ass");
        QCOMPARE(probeEntry(QStringLiteral("format=format_name"), subtitles), QStringLiteral("ass"));
        QCOMPARE(probeEntry(QStringLiteral("stream=codec_name"), subtitles), QStringLiteral("ass"));
        QFile file(subtitles);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpression line(QStringLiteral("^Dialogue: \\d+,[^,]+,(\\d+):(\\d\\d):(\\d\\d(?:\\.\\d+)?),"),
                                      QRegularExpression::MultilineOption);
        double lastEnd = -1;
        for (auto match = line.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            lastEnd = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toDouble();
        }
        QVERIFY2(lastEnd > 0, qPrintable(text.right(400)));
        const QString recording = base + QStringLiteral(".mp4");
        QCOMPARE(probeEntry(QStringLiteral("stream=codec_name"), recording), QStringLiteral("h264"));
        const double duration = probeEntry(QStringLiteral("format=duration"), recording).toDouble();
        QVERIFY2(duration > 3 && qAbs(lastEnd - duration) <= 1.0,
                 qPrintable(QStringLiteral("subtitles end at %1 s, recording lasts %2 s").arg(lastEnd).arg(duration)));
    }
};

VNT_TEST_APP_MAIN(VideoManagerStreamTest)

#include "VideoManagerStreamTest.moc"
