// One 720p30 H.264 stream (Debian's ffmpeg over loopback UDP) shown in the
// fly view of the main window under a virtual X server (the program starts
// itself under xvfb-run when no display is set), with the scene graph the
// station picks there (the software one: Xvfb offers no direct rendering).
// Goals, each on the median of VNT_BENCH_ROUNDS rounds (default 3) of
// VNT_BENCH_SECONDS (default 15), printed as min/median/max:
// - CPU: the station's CPU time at most 2 x that of
//   "ffmpeg -threads 1 -i <the same stream> -f null -" in the same seconds
//   (the sender sends each packet to both);
// - pictures drawn per second by the video item: at least 29;
// - glass to glass: a picture carrying its time of making as a bar code
//   (made in this program, encoded by ffmpeg, sent, received, decoded and
//   drawn) is read back from the drawn item at most 200 ms later.
// Prints FAIL and exits non-zero when a goal is missed.

#include "VideoSender.h"
#include "VideoSettings.h"
#include "SettingsManager.h"
#include "VntPixelChecks.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "VntApplication.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <ctime>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kCpuGoal     = 2.0;   // station CPU / reference decoder CPU
constexpr double kFpsGoal     = 29.0;  // pictures drawn per second
constexpr double kLatencyGoal = 200.0; // ms, glass to glass

qint64 processCpuNsecs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// CPU time (user + system) of another process, from /proc; -1 when unknown.
qint64 otherCpuNsecs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    // Fields 14 and 15 of the line: utime and stime, after the state (field 3).
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return ticks * (1000000000LL / sysconf(_SC_CLK_TCK));
}

QString spread(QList<double> values, int precision)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty()) {
        return QStringLiteral("-");
    }
    return QStringLiteral("%1/%2/%3")
        .arg(values.first(), 0, 'f', precision)
        .arg(values.at(values.count() / 2), 0, 'f', precision)
        .arg(values.last(), 0, 'f', precision);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? qQNaN() : values.at(values.count() / 2);
}

void run(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

QStringList encoder()
{
    return { "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "30", "-pix_fmt", "yuv420p",
             "-flush_packets", "1", "-muxdelay", "0", "-muxpreload", "0" };
}

// The bar code: 32 bits of a millisecond time, one block each, in a row
// across the picture; a white block is a 1.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kBits = 32;
constexpr int kBlock = kWidth / kBits;
constexpr int kCodeTop = 300;
constexpr int kCodeHeight = 120;

void drawCode(QByteArray& picture, quint32 stamp)
{
    picture.fill(char(16));
    for (int bit = 0; bit < kBits; ++bit) {
        const char value = (stamp >> bit) & 1 ? char(235) : char(16);
        for (int y = kCodeTop; y < kCodeTop + kCodeHeight; ++y) {
            memset(picture.data() + y * kWidth + bit * kBlock + 4, value, kBlock - 8);
        }
    }
}

} // namespace

class FlyViewVideoBenchmark : public QObject
{
    Q_OBJECT

private:
    QQuickWindow* _window = nullptr;
    QQuickItem*   _output = nullptr;
    bool          _failed = false;

    static int _env(const char* name, int fallback)
    {
        return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
    }

    static QQuickItem* _find(QQuickItem* item, const QString& name)
    {
        if (!item || item->objectName() == name) {
            return item;
        }
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = _find(child, name)) {
                return found;
            }
        }
        return nullptr;
    }

    bool _show(const QString& url)
    {
        VideoSettings* video = vntApp()->toolbox()->settingsManager()->videoSettings();
        video->videoSource()->setRawValue(video->disabledVideoSource());
        run(500);
        video->aspectRatio()->setRawValue(16.0 / 9);
        video->mainUrl()->setRawValue(url);
        video->videoSource()->setRawValue(video->customVideoSource());
        _output = _find(_window->contentItem(), QStringLiteral("mainVideoOutput"));
        return _output && QTest::qWaitFor([this]() { return _output->isVisible() && _output->property("framesDrawn").toULongLong() > 30; },
                                          kVntWaitMs);
    }

    void _goal(bool met, const QString& text)
    {
        qInfo().noquote() << (met ? "ok  " : "FAIL") << text;
        if (!met) {
            _failed = true;
        }
    }

private slots:
    void initTestCase()
    {
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no stream");
        }
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        _window->resize(1920, 1080);
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
        QVERIFY(QTest::qWaitForWindowExposed(_window));
        qInfo().noquote() << "platform" << QGuiApplication::platformName() << "scene graph"
                          << (_window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "OpenGL");
    }

    // CPU against ffmpeg decoding the same stream with one thread, and pictures drawn per second.
    void cpuAndRate()
    {
        const quint16 stationPort = VideoSender::freeUdpPort();
        const quint16 referencePort = VideoSender::freeUdpPort() + 2;
        VideoSender sender;
        QVERIFY(sender.start(QStringList{ "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                          QStringLiteral("testsrc=size=%1x%2:rate=30").arg(kWidth).arg(kHeight) }
                             << encoder() << "-map" << "0:v" << "-f" << "tee"
                             << QStringLiteral("[f=mpegts]udp://127.0.0.1:%1|[f=mpegts]udp://127.0.0.1:%2")
                                    .arg(stationPort).arg(referencePort)));
        QProcess reference;
        reference.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reference.start(VideoSender::ffmpeg(), { "-hide_banner", "-loglevel", "error", "-threads", "1", "-i",
                                                 QStringLiteral("udp://127.0.0.1:%1").arg(referencePort), "-f", "null", "-" });
        QVERIFY(reference.waitForStarted(kVntWaitMs));
        QVERIFY2(_show(QStringLiteral("udp://127.0.0.1:%1").arg(stationPort)), "the stream is not drawn");
        run(3000);   // both decoders settle

        const int rounds = std::max(1, _env("VNT_BENCH_ROUNDS", 3));
        const int seconds = std::max(1, _env("VNT_BENCH_SECONDS", 15));
        QList<double> ratios, fps, stationCores, referenceCores;
        for (int round = 0; round < rounds; ++round) {
            const quint64 drawnBefore = _output->property("framesDrawn").toULongLong();
            const qint64 referenceBefore = otherCpuNsecs(reference.processId());
            const qint64 stationBefore = processCpuNsecs();
            QElapsedTimer wall;
            wall.start();
            run(seconds * 1000);
            const double elapsed = wall.nsecsElapsed() / 1e9;
            const double station = (processCpuNsecs() - stationBefore) / 1e9;
            const double ref = (otherCpuNsecs(reference.processId()) - referenceBefore) / 1e9;
            QVERIFY2(referenceBefore >= 0 && ref > 0, "the reference decoder's CPU time is unknown");
            ratios << station / ref;
            stationCores << 100 * station / elapsed;
            referenceCores << 100 * ref / elapsed;
            fps << (_output->property("framesDrawn").toULongLong() - drawnBefore) / elapsed;
        }
        reference.kill();
        reference.waitForFinished(kVntWaitMs);
        sender.kill();
        qInfo().noquote() << QStringLiteral("720p30 H.264, %1 x %2 s, panel %3 x %4, min/median/max: station CPU %5 % of a core, "
                                            "ffmpeg -threads 1 %6 %, ratio %7, pictures drawn/s %8")
                                 .arg(rounds).arg(seconds).arg(_output->width()).arg(_output->height())
                                 .arg(spread(stationCores, 1), spread(referenceCores, 1), spread(ratios, 2), spread(fps, 1));
        _goal(median(ratios) <= kCpuGoal, QStringLiteral("CPU ratio median %1 (goal <= %2)").arg(median(ratios), 0, 'f', 2).arg(kCpuGoal));
        _goal(median(fps) >= kFpsGoal, QStringLiteral("pictures drawn/s median %1 (goal >= %2)").arg(median(fps), 0, 'f', 1).arg(kFpsGoal));
    }

    // Glass to glass: pictures stamped with their time of making.
    void glassToGlass()
    {
        const quint16 port = VideoSender::freeUdpPort();
        // The pictures reach the encoder through a named pipe written by a
        // thread of their own, at 30 per second: the station's threads play
        // no part in making them.
        QTemporaryDir pipeDir;
        const QByteArray pipePath = QDir(pipeDir.path()).filePath(QStringLiteral("pictures")).toLocal8Bit();
        QVERIFY(mkfifo(pipePath.constData(), 0600) == 0);
        QProcess encoderProcess;
        encoderProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        encoderProcess.start(VideoSender::ffmpeg(), QStringList{ "-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
                                                                 "gray", "-s", QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                                                                 "-r", "30", "-i", QString::fromLocal8Bit(pipePath) }
                                                        << encoder() << "-f" << "mpegts"
                                                        << QStringLiteral("udp://127.0.0.1:%1").arg(port));
        QVERIFY(encoderProcess.waitForStarted(kVntWaitMs));
        const int pipe = open(pipePath.constData(), O_WRONLY);
        QVERIFY(pipe >= 0);

        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> stop{false};
        std::thread maker([&]() {
            QByteArray picture(kWidth * kHeight, char(16));
            qint64 next = clock.elapsed();
            while (!stop) {
                drawCode(picture, quint32(clock.elapsed()));
                qint64 written = 0;
                while (written < picture.size()) {
                    const ssize_t n = ::write(pipe, picture.constData() + written, size_t(picture.size() - written));
                    if (n <= 0) {
                        return;
                    }
                    written += n;
                }
                next += 33;
                const qint64 wait = next - clock.elapsed();
                if (wait > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
                }
            }
        });

        const bool shown = _show(QStringLiteral("udp://127.0.0.1:%1").arg(port));
        QList<double> delays;
        int unreadable = 0;
        if (shown) {
            run(2000);
            const int samples = std::max(10, _env("VNT_BENCH_SAMPLES", 40));
            for (int i = 0; i < samples; ++i) {
                run(137);
                const QImage image = VntPixelChecks::grabItem(_output);
                const qint64 now = clock.elapsed();
                const QRectF content = _output->property("contentRect").toRectF();
                const qreal scale = image.width() / _output->width();
                quint32 stamp = 0;
                for (int bit = 0; bit < kBits; ++bit) {
                    const QPointF at(content.x() + (bit * kBlock + kBlock / 2.0) * content.width() / kWidth,
                                     content.y() + (kCodeTop + kCodeHeight / 2.0) * content.height() / kHeight);
                    if (qGray(image.pixel((at * scale).toPoint())) > 128) {
                        stamp |= 1u << bit;
                    }
                }
                const qint64 delay = now - qint64(stamp);
                if (delay < 0 || delay > 10000) {
                    ++unreadable;
                    continue;
                }
                delays << double(delay);
            }
        }
        stop = true;
        encoderProcess.kill();
        maker.join();
        ::close(pipe);
        encoderProcess.waitForFinished(kVntWaitMs);
        QVERIFY2(shown, "the stamped stream is not drawn");
        qInfo().noquote() << QStringLiteral("glass to glass over loopback UDP, 720p30, %1 samples (%2 unreadable), min/median/max: %3 ms")
                                 .arg(delays.size()).arg(unreadable).arg(spread(delays, 0));
        QVERIFY2(delays.size() >= 5, "the bar code could not be read");
        _goal(median(delays) <= kLatencyGoal,
              QStringLiteral("glass to glass median %1 ms (goal <= %2 ms)").arg(median(delays), 0, 'f', 0).arg(kLatencyGoal));
    }

    void cleanupTestCase()
    {
        if (_failed) {
            QFAIL("FAIL: a goal was missed (see the lines above)");
        }
    }
};

int main(int argc, char** argv)
{
    // The picture pipe's reader may go first: its writes then fail, quietly.
    signal(SIGPIPE, SIG_IGN);
    // Under a virtual X server, as the station runs on a machine without a
    // display: started again under xvfb-run when there is none.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("VNT_BENCH_XVFB")) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (!xvfbRun.isEmpty()) {
            qputenv("VNT_BENCH_XVFB", "1");
            qputenv("QT_QPA_PLATFORM", "xcb");
            qunsetenv("QT_QUICK_BACKEND");
            QList<QByteArray> args{ xvfbRun.toLocal8Bit(), "-a", "-s", "-screen 0 1920x1080x24", "/proc/self/exe" };
            for (int i = 1; i < argc; ++i) {
                args << QByteArray(argv[i]);
            }
            std::vector<char*> raw;
            for (QByteArray& a : args) {
                raw.push_back(a.data());
            }
            raw.push_back(nullptr);
            char exe[4096] = {};
            const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
            if (n > 0) {
                raw[4] = exe;
                execv(raw[0], raw.data());
            }
        }
        fprintf(stderr, "no X display and no xvfb-run: running on the platform %s\n", qgetenv("QT_QPA_PLATFORM").constData());
    }
    FlyViewVideoBenchmark benchmark;
    return VntTestApp::exec(&benchmark, argc, argv);
}

#include "FlyViewVideoBenchmark.moc"
