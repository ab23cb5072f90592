// 1080p30 H.264 over loopback UDP (rate-capped) to the main and the side
// receiver for 60 s: pictures delivered per picture sent (goal at least 0.99);
// the receivers' CPU time per stream as a ratio to Debian's
// `ffmpeg -threads 1 -i <stream> -f null -` decoding the same stream (goal at
// most 1.5); and the CPU an open receiver spends while its stream is silent
// (goal under 1 % of a core). Prints the figures; fails only when a stream
// does not play at all. Seconds: VNT_VIDEO_BENCH_SECONDS (default 60).
#include "FFmpegVideoReceiver.h"
#include "VideoSender.h"
#include "VideoTestHost.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <sys/resource.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double loadAverage()
{
    double load[1] = { 0 };
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

bool runToEnd(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// CPU nanoseconds and times scheduled of each thread of this process, by
// thread id, with its name.
struct ThreadTime {
    QString name;
    qint64  ns = 0;
    qint64  runs = 0;
};

QMap<QString, ThreadTime> threadTimes()
{
    QMap<QString, ThreadTime> times;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (schedstat.open(QIODevice::ReadOnly) && comm.open(QIODevice::ReadOnly)) {
            const QString stat = QString::fromLatin1(schedstat.readAll()).trimmed();
            times.insert(tid, { QString::fromLatin1(comm.readAll()).trimmed(), stat.section(QLatin1Char(' '), 0, 0).toLongLong(),
                                stat.section(QLatin1Char(' '), 2, 2).toLongLong() });
        }
    }
    return times;
}

// The threads that ran during a window of seconds, as shares of a core.
QString threadShares(const QMap<QString, ThreadTime>& before, double seconds)
{
    QStringList shares;
    const auto after = threadTimes();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const qint64 ns = it.value().ns - before.value(it.key()).ns;
        if (ns > 0) {
            shares << QStringLiteral("%1/%2 %3 % (%4 wakes/s)")
                          .arg(it.value().name, it.key())
                          .arg(100.0 * ns / 1e9 / seconds, 0, 'f', 3)
                          .arg((it.value().runs - before.value(it.key()).runs) / seconds, 0, 'f', 1);
        }
    }
    return shares.join(QStringLiteral(", "));
}

// Idles in the event loop: unlike QTest::qWait, which wakes every 10 ms to
// look for events, this thread then costs nothing, so the CPU measured while
// it waits is the receivers'.
void idleFor(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

class FFmpegVideoReceiverBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void streams()
    {
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg)");
        }
        av_log_set_level(AV_LOG_QUIET);
        const int seconds = qEnvironmentVariableIsSet("VNT_VIDEO_BENCH_SECONDS")
            ? qEnvironmentVariableIntValue("VNT_VIDEO_BENCH_SECONDS") : 60;
        const int pictures = seconds * 30;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("1080p30.ts"));
        QVERIFY(runToEnd(VideoSender::ffmpeg(),
                         { "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc2=size=1920x1080:rate=30", "-frames:v", QString::number(pictures), "-c:v", "libx264",
                           "-preset", "veryfast", "-b:v", "4M", "-maxrate", "4M", "-bufsize", "2M", "-g", "30",
                           "-pix_fmt", "yuv420p", "-f", "mpegts", file }));

        // The reference: one thread decoding the same stream.
        const double referenceStart = cpuSeconds(RUSAGE_CHILDREN);
        QVERIFY(runToEnd(VideoSender::ffmpeg(), { "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", file,
                                                  "-f", "null", "-" }));
        const double referenceCpu = cpuSeconds(RUSAGE_CHILDREN) - referenceStart;

        VideoTestHost host;
        FFmpegVideoReceiver main(&host, nullptr);
        FFmpegVideoReceiver side(&host, nullptr);
        const quint16 ports[2] = { VideoSender::freeUdpPort(), VideoSender::freeUdpPort() };
        FFmpegVideoReceiver* receivers[2] = { &main, &side };
        VideoSender senders[2];
        const double cpuStart = cpuSeconds(RUSAGE_SELF);
        for (int i = 0; i < 2; ++i) {
            const QString uri = QStringLiteral("udp://127.0.0.1:%1").arg(ports[i]);
            QSignalSpy started(receivers[i], &VideoReceiver::onStartComplete);
            receivers[i]->start(uri, 0);
            // The receiver binds its port while it probes: the sender starts now.
            QTest::qWait(300);
            QVERIFY(senders[i].start({ "-hide_banner", "-loglevel", "error", "-re", "-i", file, "-c", "copy", "-f",
                                       "mpegts", uri + QStringLiteral("?pkt_size=1316&bitrate=6000000") }));
            QVERIFY(started.wait(kVntWaitMs));
            QCOMPARE(started.first().first().value<VideoReceiver::STATUS>(), VideoReceiver::STATUS_OK);
            receivers[i]->startDecoding(nullptr);
        }
        QSignalSpy mainStopped(&main, &VideoReceiver::decodingChanged);
        QTRY_VERIFY_WITH_TIMEOUT(main.decoding(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!main.decoding() && !side.decoding(), (seconds + 60) * 1000);
        const double receiverCpu = cpuSeconds(RUSAGE_SELF) - cpuStart;

        const int delivered[2] = { host.pictureCount(0), host.pictureCount(1) };
        qInfo("load average %.1f", loadAverage());
        qInfo("pictures sent per stream: %d; delivered main %d (%.4f), side %d (%.4f)", pictures, delivered[0],
              double(delivered[0]) / pictures, delivered[1], double(delivered[1]) / pictures);
        qInfo("CPU per stream %.2f s, reference ffmpeg -threads 1 %.2f s: ratio %.2f", receiverCpu / 2, referenceCpu,
              receiverCpu / 2 / referenceCpu);
        QVERIFY(delivered[0] > 0 && delivered[1] > 0);

        // Open and silent: first while still reading (before the silence
        // limit), then stopped after it.
        const QString uri = QStringLiteral("udp://127.0.0.1:%1").arg(ports[0]);
        QSignalSpy started(&main, &VideoReceiver::onStartComplete);
        main.start(uri, 0);
        QTest::qWait(300);
        VideoSender brief;
        QVERIFY(brief.start({ "-hide_banner", "-loglevel", "error", "-re", "-t", "2", "-i", file, "-c", "copy", "-f",
                              "mpegts", uri + QStringLiteral("?pkt_size=1316&bitrate=6000000") }));
        QVERIFY(started.wait(kVntWaitMs));
        main.startDecoding(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(main.decoding(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(host.pictureCount(0) > delivered[0] + 30, kVntWaitMs);
        brief.kill();
        // What the sender had already sent is still decoded for a moment, and
        // the read in progress when the stream stopped runs to its 1 s limit:
        // the receiver is silent from then on.
        idleFor(1500);
        auto threadsBefore = threadTimes();
        double start = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        idleFor(4000);
        qInfo("open, silent, reading: %.2f %% of a core (load average %.1f)",
              100.0 * (cpuSeconds(RUSAGE_SELF) - start) / (clock.elapsed() / 1000.0), loadAverage());
        qInfo("  by thread: %s", qPrintable(threadShares(threadsBefore, clock.elapsed() / 1000.0)));
        QTRY_VERIFY_WITH_TIMEOUT(!main.decoding(), kVntWaitMs);
        threadsBefore = threadTimes();
        start = cpuSeconds(RUSAGE_SELF);
        clock.restart();
        idleFor(10000);
        qInfo("open, silent, stopped: %.2f %% of a core (load average %.1f)",
              100.0 * (cpuSeconds(RUSAGE_SELF) - start) / (clock.elapsed() / 1000.0), loadAverage());
        qInfo("  by thread: %s", qPrintable(threadShares(threadsBefore, clock.elapsed() / 1000.0)));
    }
};

QTEST_GUILESS_MAIN(FFmpegVideoReceiverBenchmark)
#include "FFmpegVideoReceiverBenchmark.moc"
