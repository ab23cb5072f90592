// The station program itself, run as a user runs it: offscreen, in a home of
// its own, with a vehicle on a UDP link. A termination signal must shut it
// down the way closing its window does, losing nothing.

#include "SimulatedVehicle.h"
#include "../common/VntPeerSkip.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <sys/types.h>

namespace {

// A shutdown asked for by a signal ends the station within this time, even
// when its GUI thread never returns.
constexpr int shutdownDeadlineMsecs = 10000;
// A station that has not ended by then is killed and the check fails.
constexpr int shutdownWaitMsecs     = shutdownDeadlineMsecs + 5000;
constexpr int startTimeoutMsecs     = 90000;

constexpr uint32_t statusTextMessageId = 253;   // STATUSTEXT
constexpr uint8_t  severityCritical    = 2;
constexpr uint8_t  ardupilotAutopilot  = 3;     // not the setting's default (PX4)

quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return socket.localPort();
}

qint64 monotonicNsecs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A telemetry log whose records are whole to its last byte: each a time
// stamp (8 bytes) and one MAVLink 1 or 2 frame. Says why not in why.
bool wholeTelemetryLog(const QByteArray& log, QString* why)
{
    constexpr int stampBytes = 8;
    int at = 0;
    while (at < log.size()) {
        const int frame = at + stampBytes;
        if (frame + 3 > log.size()) {
            *why = QStringLiteral("record cut at byte %1").arg(at);
            return false;
        }
        const uchar magic   = uchar(log.at(frame));
        const int   payload = uchar(log.at(frame + 1));
        int length = 0;
        if (magic == 0xFE) {
            length = 6 + payload + 2;
        } else if (magic == 0xFD) {
            const bool signedFrame = uchar(log.at(frame + 2)) & 0x01;
            length = 10 + payload + 2 + (signedFrame ? 13 : 0);
        } else {
            *why = QStringLiteral("no frame at byte %1").arg(frame);
            return false;
        }
        if (frame + length > log.size()) {
            *why = QStringLiteral("frame at byte %1 cut: %2 of %3 bytes").arg(frame).arg(log.size() - frame).arg(length);
            return false;
        }
        at = frame + length;
    }
    return true;
}

QString runTool(const QString& program, const QStringList& args, QString* errors = nullptr)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    if (errors) {
        *errors = QString::fromUtf8(process.readAllStandardError());
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QByteArray statusTextPayload(uint8_t severity, const QByteArray& text)
{
    QByteArray payload(1, char(severity));
    payload += text.left(50).leftJustified(50, '\0');
    return payload;
}

} // namespace

class StationProcessTest : public QObject
{
    Q_OBJECT

private:
    // One station run in a home of its own.
    struct Station {
        QTemporaryDir home;
        QProcess      process;
        QByteArray    errorOutput;
        qint64        launchedNsecs = 0;   // monotonic clock just before the launch

        ~Station()
        {
            // A failed check leaves the station running: do not wait for it.
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(5000);
            }
        }

        QString settingsFile() const { return home.filePath(QStringLiteral(".config/aerodesk.org/Aerodesk.ini")); }
        QString tempDir() const      { return home.filePath(QStringLiteral("tmp")); }
        QString firstFrameFile() const { return home.filePath(QStringLiteral("first-frame")); }
        // Once this file exists the station's GUI thread never returns.
        QString hangFile() const       { return home.filePath(QStringLiteral("hang-gui")); }

        // Makes the GUI thread hang and waits until it does.
        void hangGuiThread()
        {
            QFile trigger(hangFile());
            QVERIFY(trigger.open(QIODevice::WriteOnly));
            trigger.close();
            QTRY_VERIFY2_WITH_TIMEOUT(errorOutput.contains("GUI thread hangs now") || process.state() != QProcess::Running,
                                      errorOutput.right(3000).constData(), startTimeoutMsecs);
            QCOMPARE(process.state(), QProcess::Running);
        }

        // Sends the signal and waits for the end; returns how long it took,
        // or -1 (and kills the station) when it did not end in time.
        qint64 quitBy(int signalNumber)
        {
            QElapsedTimer shutdown;
            shutdown.start();
            if (::kill(pid_t(process.processId()), signalNumber) != 0 || !process.waitForFinished(shutdownWaitMsecs)) {
                return -1;
            }
            const qint64 msecs = shutdown.elapsed();
            errorOutput += process.readAllStandardError();
            return msecs;
        }
    };

    // tempDir: the temporary folder (and with it the single-instance guard)
    // of another station to share; empty for the station's own.
    // extraSettings: further settings ("Group/key") of the station's file.
    static void _start(Station& station, quint16 linkPort, const QString& tempDir = QString(),
                       const QVariantMap& extraSettings = QVariantMap())
    {
        QVERIFY(QDir(station.home.path()).mkpath(QStringLiteral("tmp")));
        {
            QSettings settings(station.settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("SettingsVersion"), 9);
            for (auto it = extraSettings.cbegin(); it != extraSettings.cend(); ++it) {
                settings.setValue(it.key(), it.value());
            }
            settings.beginGroup(QStringLiteral("LinkConfigurations"));
            settings.setValue(QStringLiteral("count"), 1);
            settings.setValue(QStringLiteral("Link0/type"), 1);
            settings.setValue(QStringLiteral("Link0/name"), QStringLiteral("Vehicle link"));
            settings.setValue(QStringLiteral("Link0/auto"), true);
            settings.setValue(QStringLiteral("Link0/mavlinkStream"), true);
            settings.setValue(QStringLiteral("Link0/port"), linkPort);
            settings.setValue(QStringLiteral("Link0/hostCount"), 0);
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = station.home.path();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        // The single-instance guard and the temporary telemetry logs live in
        // the temporary folder: a private one keeps this run apart from others.
        env.insert(QStringLiteral("TMPDIR"), tempDir.isEmpty() ? station.tempDir() : tempDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("VNT_FIRST_FRAME_FILE"), station.firstFrameFile());
        env.insert(QStringLiteral("VNT_TEST_HANG_GUI_FILE"), station.hangFile());
        station.process.setProcessEnvironment(env);
        station.process.setWorkingDirectory(home);
        connect(&station.process, &QProcess::readyReadStandardError, &station.process,
                [&station]() { station.errorOutput += station.process.readAllStandardError(); });
        station.launchedNsecs = monotonicNsecs();
        station.process.start(QStringLiteral(AERODESK_PROGRAM), QStringList());
        QVERIFY2(station.process.waitForStarted(startTimeoutMsecs), qPrintable(station.process.errorString()));
    }

    // The libraries mapped into the station's process.
    static QByteArray _mappedFiles(const Station& station)
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(station.process.processId()));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    }

    // Every telemetry log of the run: the saved ones and the temporary ones
    // left for the next start's sweep.
    static QStringList _telemetryLogs(const Station& station)
    {
        QStringList logs;
        QDirIterator it(station.home.path(), { QStringLiteral("*.tlog"), QStringLiteral("*.mavlink") }, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            logs << it.next();
        }
        return logs;
    }

    // Starts the station with the vehicle (ArduPilot, beating) on its link.
    // A critical status text, marker, shows once the station runs, has its
    // window and knows the vehicle (its first heartbeat also starts the
    // telemetry log); by then the text has gone into the log's buffer. It is
    // sent again until it shows.
    static void _startWithVehicle(Station& station, SimulatedVehicle& vehicle, const QByteArray& marker)
    {
        const quint16 linkPort = freeUdpPort();
        _start(station, linkPort);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(vehicle.bind());
        vehicle.setStation(linkPort);
        vehicle.setAutopilot(ardupilotAutopilot);
        vehicle.startHeartbeats(100);

        QElapsedTimer starting;
        starting.start();
        while (!station.errorOutput.contains(marker) && starting.elapsed() < startTimeoutMsecs
               && station.process.state() == QProcess::Running) {
            vehicle.send(vehicle.frame(statusTextMessageId, statusTextPayload(severityCritical, marker)));
            QTest::qWait(250);
        }
        QVERIFY2(station.errorOutput.contains(marker), station.errorOutput.right(3000).constData());
    }

private slots:
    // A second station where nobody can answer a dialog says why and ends at
    // once with an error instead of waiting behind an invisible box.
    void secondInstanceOffscreenEndsWithReason()
    {
        Station first;
        _start(first, freeUdpPort());
        if (QTest::currentTestFailed()) {
            return;
        }
        // The guard's shared memory is keyed by a file in the temporary folder.
        const QString tempDir = first.tempDir();
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(tempDir).entryList({ QStringLiteral("qipc_sharedmemory_*") }, QDir::Files | QDir::Hidden).isEmpty()
                                     || first.process.state() != QProcess::Running, startTimeoutMsecs);
        QCOMPARE(first.process.state(), QProcess::Running);
        // The start-up benchmark times the start by this mark: the window's
        // first frame, on the monotonic clock, after the launch.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(first.firstFrameFile()).size() > 0 || first.process.state() != QProcess::Running,
                                 startTimeoutMsecs);
        {
            QFile mark(first.firstFrameFile());
            QVERIFY(mark.open(QIODevice::ReadOnly));
            bool number = false;
            const qint64 firstFrameNsecs = mark.readAll().trimmed().toLongLong(&number);
            QVERIFY(number);
            QVERIFY2(firstFrameNsecs > first.launchedNsecs && firstFrameNsecs <= monotonicNsecs(),
                     qPrintable(QString::number(firstFrameNsecs)));
        }
        // No video is set up: the window shows without the video module and FFmpeg.
        const QByteArray mapped = _mappedFiles(first);
        QVERIFY(mapped.contains("libQt5Quick"));
        QVERIFY(!mapped.contains("libVntFFmpegVideo"));
        QVERIFY(!mapped.contains("libavcodec"));

        Station second;
        _start(second, freeUdpPort(), first.tempDir());
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(second.process.waitForFinished(20000), "the second instance is waiting");
        second.errorOutput += second.process.readAllStandardError();
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 255);
        QVERIFY2(second.errorOutput.contains("A second instance of Aerodesk is already running."), second.errorOutput.constData());
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // With a stream set up, the station loads the video module (from next to
    // the program, every symbol resolved) as the window starts the stream.
    void videoModuleLoadsForAStream()
    {
        QUdpSocket videoPort;
        QVERIFY(videoPort.bind(QHostAddress(QHostAddress::LocalHost), 0));
        Station station;
        _start(station, freeUdpPort(), QString(),
               { { QStringLiteral("Video/videoSource"), QStringLiteral("Custom Video Stream") },
                 { QStringLiteral("Video/mainUrl"), QStringLiteral("udp://127.0.0.1:%1").arg(videoPort.localPort()) } });
        if (QTest::currentTestFailed()) {
            return;
        }
        // The module is mapped before the libraries it needs: a look in
        // between sees it alone.
        const auto loaded = [&station]() {
            const QByteArray mapped = _mappedFiles(station);
            return mapped.contains("libVntFFmpegVideo.so") && mapped.contains("libavcodec");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(loaded() || station.process.state() != QProcess::Running,
                                  station.errorOutput.right(3000).constData(), startTimeoutMsecs);
        QCOMPARE(station.process.state(), QProcess::Running);
        QVERIFY2(!station.errorOutput.contains("video module not loaded"), station.errorOutput.right(3000).constData());
    }

    // SIGTERM while the station records a live stream (automatic recording,
    // Matroska): the recording is finished with its trailer, so every second
    // of it plays, and the station is gone within its deadline; a responsive
    // one by its clean shutdown, one whose GUI thread hangs by the recording's
    // own thread finishing the file before the process ends.
    void quitWhileRecordingFinishesTheFile_data()
    {
        QTest::addColumn<bool>("hang");
        QTest::newRow("responsive") << false;
        QTest::newRow("GUI thread hangs") << true;
    }

    void quitWhileRecordingFinishesTheFile()
    {
        QFETCH(bool, hang);

        const QString ffmpeg  = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        if (ffmpeg.isEmpty() || ffprobe.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(ffmpeg.isEmpty() && ffprobe.isEmpty()
                                      ? "ffmpeg and ffprobe are not installed (Debian package ffmpeg): no stream to record"
                                      : ffmpeg.isEmpty() ? "ffmpeg is not installed (Debian package ffmpeg): no stream to record"
                                                         : "ffprobe is not installed (Debian package ffmpeg): the recording cannot be checked");
        }
        const quint16 videoPort = freeUdpPort();
        Station station;
        const QString saveDir = station.home.filePath(QStringLiteral("save"));
        QVERIFY(QDir().mkpath(saveDir));
        _start(station, freeUdpPort(), QString(),
               { { QStringLiteral("Video/videoSource"), QStringLiteral("Custom Video Stream") },
                 { QStringLiteral("Video/mainUrl"), QStringLiteral("udp://127.0.0.1:%1").arg(videoPort) },
                 { QStringLiteral("Video/recordingFormat"), 0 },   // mkv
                 { QStringLiteral("videoRecording"), true },
                 { QStringLiteral("savePath"), saveDir } });
        if (QTest::currentTestFailed()) {
            return;
        }

        QProcess sender;
        sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sender.start(ffmpeg, { "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                               "testsrc2=size=320x240:rate=25", "-c:v", "libx264", "-preset", "ultrafast", "-tune",
                               "zerolatency", "-g", "25", "-pix_fmt", "yuv420p", "-f", "mpegts",
                               QStringLiteral("udp://127.0.0.1:%1?pkt_size=1316").arg(videoPort) });
        QVERIFY(sender.waitForStarted(30000));
        struct StopSender {
            QProcess& process;
            ~StopSender()
            {
                process.kill();
                process.waitForFinished(10000);
            }
        } stopSender{ sender };

        // The recording begins once the station decodes the stream.
        const QString videoDir = saveDir + QStringLiteral("/Video");
        const auto recordings = [&videoDir]() {
            return QDir(videoDir).entryInfoList({ QStringLiteral("*.mkv") }, QDir::Files);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!recordings().isEmpty() || station.process.state() != QProcess::Running,
                                  station.errorOutput.right(3000).constData(), startTimeoutMsecs);
        QCOMPARE(station.process.state(), QProcess::Running);
        const QString file = recordings().first().filePath();
        // A few seconds of pictures in the file.
        QElapsedTimer recording;
        recording.start();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 20000 && recording.elapsed() >= 3000, startTimeoutMsecs);
        if (hang) {
            station.hangGuiThread();
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        const qint64 recordedMsecs = recording.elapsed();

        const qint64 shutdownMsecs = station.quitBy(SIGTERM);
        QVERIFY2(shutdownMsecs >= 0, station.errorOutput.right(3000).constData());
        QCOMPARE(station.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(station.process.exitCode() == (hang ? 128 + SIGTERM : 0), station.errorOutput.right(3000).constData());
        qInfo() << "shutdown while recording took" << shutdownMsecs << "ms";
        QVERIFY2(shutdownMsecs < shutdownDeadlineMsecs, qPrintable(QString::number(shutdownMsecs)));

        // One file, finished: its container knows its duration (written with
        // the trailer), which spans the time recorded, and it reads to the end
        // without complaint.
        QCOMPARE(recordings().size(), 1);
        QString errors;
        const QString format = runTool(ffprobe, { "-v", "warning", "-show_entries", "format=format_name,duration", "-of",
                                                  "default=nw=1", file }, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QVERIFY2(format.contains(QLatin1String("format_name=matroska")), qPrintable(format));
        bool number = false;
        const double duration = format.section(QStringLiteral("duration="), 1, 1).section(QLatin1Char('\n'), 0, 0).toDouble(&number);
        QVERIFY2(number, qPrintable(format));
        QVERIFY2(duration * 1000 >= recordedMsecs - 1000, qPrintable(QStringLiteral("%1 s of %2 ms").arg(duration).arg(recordedMsecs)));
        runTool(ffmpeg, { "-v", "warning", "-i", file, "-f", "null", "-" }, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    void quitSignalShutsDownCleanly_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT")  << int(SIGINT);
        QTest::newRow("SIGHUP")  << int(SIGHUP);
    }

    void quitSignalShutsDownCleanly()
    {
        QFETCH(int, signalNumber);

        Station station;
        SimulatedVehicle vehicle;
        const QByteArray marker = QByteArrayLiteral("last words before the signal");
        _startWithVehicle(station, vehicle, marker);
        if (QTest::currentTestFailed()) {
            return;
        }
        vehicle.stopHeartbeats();

        const qint64 shutdownMsecs = station.quitBy(signalNumber);
        QVERIFY2(shutdownMsecs >= 0, station.errorOutput.right(3000).constData());
        QVERIFY2(shutdownMsecs < shutdownDeadlineMsecs, qPrintable(QString::number(shutdownMsecs)));
        QCOMPARE(station.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(station.process.exitCode() == 0, station.errorOutput.right(3000).constData());

        // Settings the station writes as it shuts down are in the file.
        QSettings settings(station.settingsFile(), QSettings::IniFormat);
        QVERIFY(settings.contains(QStringLiteral("Vnt_MAVLINK_PROTOCOL/GCS_SYSTEM_ID")));
        // ... and so is one the vehicle changed while the station ran (its firmware type).
        QCOMPARE(settings.value(QStringLiteral("defaultFirmwareType")).toInt(), int(ardupilotAutopilot));
        QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link0/name")).toString(), QStringLiteral("Vehicle link"));

        // The telemetry of the flight is saved into the save folder's
        // telemetry folder at once, whole: nothing is left in the temporary
        // folder for the next start's sweep.
        const QStringList logs = _telemetryLogs(station);
        QCOMPARE(logs.size(), 1);
        const QFileInfo saved(logs.first());
        QVERIFY2(saved.fileName().endsWith(QLatin1String(".tlog")) && saved.dir().dirName() == QLatin1String("Telemetry"),
                 qPrintable(saved.filePath()));
        QFile file(saved.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        QVERIFY2(log.contains(marker), qPrintable(saved.filePath()));
        QString why;
        QVERIFY2(wholeTelemetryLog(log, &why), qPrintable(why));

        // The main window loaded without complaints.
        QVERIFY2(!station.errorOutput.contains("MainRootWindow.qml"), station.errorOutput.right(3000).constData());
        QVERIFY(!station.errorOutput.contains("Main window did not load"));
    }

    void quitSignalEndsStuckStation_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT")  << int(SIGINT);
    }

    // A station whose GUI thread never returns still ends by a signal within
    // its deadline, and the telemetry log written so far is whole to its last
    // record: the writer's own thread finishes it before the process ends.
    void quitSignalEndsStuckStation()
    {
        QFETCH(int, signalNumber);

        Station station;
        SimulatedVehicle vehicle;
        const QByteArray marker = QByteArrayLiteral("last words before the hang");
        _startWithVehicle(station, vehicle, marker);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The marker's batch reaches the writer within the hand-over period.
        const auto logged = [&station, &marker]() {
            for (const QString& log : _telemetryLogs(station)) {
                QFile file(log);
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(marker)) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(logged() || station.process.state() != QProcess::Running, startTimeoutMsecs);
        station.hangGuiThread();
        if (QTest::currentTestFailed()) {
            return;
        }

        const qint64 shutdownMsecs = station.quitBy(signalNumber);
        QVERIFY2(shutdownMsecs >= 0, station.errorOutput.right(3000).constData());
        qInfo() << "a stuck station ended" << shutdownMsecs << "ms after the signal";
        QVERIFY2(shutdownMsecs < shutdownDeadlineMsecs, qPrintable(QString::number(shutdownMsecs)));
        QCOMPARE(station.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(station.process.exitCode() == 128 + signalNumber, station.errorOutput.right(3000).constData());
        QVERIFY2(station.errorOutput.contains("closing files and ending the process"), station.errorOutput.right(3000).constData());

        // The log stays in the temporary folder for the next start, whole.
        const QStringList logs = _telemetryLogs(station);
        QCOMPARE(logs.size(), 1);
        QFile file(logs.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        QVERIFY(log.contains(marker));
        QString why;
        QVERIFY2(wholeTelemetryLog(log, &why), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(StationProcessTest)
#include "StationProcessTest.moc"
