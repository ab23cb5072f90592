// Start to a mapped window: the time from launching the station program to the
// first frame of its main window, against a bare Qt Quick window (a program
// of its own, StartupBareWindow: one empty Window of the same size) launched
// the same way on the same display.
//
// Both run on a virtual X server of the benchmark's own (Xvfb), as xcb
// windows with the scene graph each picks for itself, in one home that a
// warm-up run of each has filled (settings, the QML disk cache, the page
// cache), so that the rounds see what a returning user sees. A round launches
// both, bare and station alternately first; each writes the monotonic clock
// of its first frame to a file (VNT_FIRST_FRAME_FILE), and the time from just
// before the launch to that moment counts: loading and linking the program's
// libraries, the application's construction, the QML and the first frame.
//
// The anchor is the bare window, measured in the same rounds on the same
// machine: the figure that matters is station / bare (goal <= 1.5), as
// min / median / max of the rounds (VNT_STARTUP_ROUNDS, default 9).

#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <ctime>

namespace {

constexpr int    defaultRounds       = 9;
constexpr int    firstFrameTimeoutMs = 120000;
constexpr int    stopTimeoutMs       = 30000;
constexpr double goalRatio           = 1.5;
constexpr int    firstDisplay        = 60;
constexpr int    lastDisplay         = 199;

qint64 monotonicNsecs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Figures {
    QVector<double> values;

    void add(double value) { values.append(value); }
    double min() const { return *std::min_element(values.cbegin(), values.cend()); }
    double max() const { return *std::max_element(values.cbegin(), values.cend()); }
    double median() const
    {
        QVector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const int n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    QString text(int decimals) const
    {
        return QStringLiteral("min %1  median %2  max %3")
            .arg(min(), 0, 'f', decimals).arg(median(), 0, 'f', decimals).arg(max(), 0, 'f', decimals);
    }
};

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine().split(' ').value(0)) : QStringLiteral("?");
}

} // namespace

class StartupBenchmark : public QObject
{
    Q_OBJECT

private:
    QProcess      _xserver;
    QString       _display;
    QTemporaryDir _home;

    QProcessEnvironment _environment(const QString& markFile) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = _home.path();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("DISPLAY"), _display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Each program picks its scene graph as it would for a user.
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("VNT_FIRST_FRAME_FILE"), markFile);
        return env;
    }

    // Milliseconds from the launch to the first frame; negative on failure.
    double _launchToFirstFrame(const QString& program, bool station)
    {
        const QString markFile = _home.filePath(QStringLiteral("first-frame"));
        QFile::remove(markFile);

        QProcess process;
        process.setProcessEnvironment(_environment(markFile));
        process.setWorkingDirectory(_home.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(_home.filePath(station ? QStringLiteral("station.log") : QStringLiteral("bare.log")),
                                      QIODevice::Append);
        const qint64 launched = monotonicNsecs();
        process.start(program, QStringList());
        if (!process.waitForStarted(firstFrameTimeoutMs)) {
            qWarning() << program << "did not start:" << process.errorString();
            return -1;
        }
        QElapsedTimer waiting;
        waiting.start();
        QByteArray mark;
        while (waiting.elapsed() < firstFrameTimeoutMs && process.state() == QProcess::Running) {
            QFile file(markFile);
            if (file.open(QIODevice::ReadOnly)) {
                mark = file.readAll().trimmed();
                break;
            }
            QTest::qWait(5);
        }

        // The station shuts down as on a closed window, so that the next
        // round finds its settings and caches whole.
        if (station) {
            process.terminate();
        } else {
            process.kill();
        }
        if (!process.waitForFinished(stopTimeoutMs)) {
            process.kill();
            process.waitForFinished(stopTimeoutMs);
        }

        bool ok = false;
        const qint64 firstFrame = mark.toLongLong(&ok);
        if (!ok) {
            qWarning() << program << "showed no frame; its output is in" << _home.path();
            return -1;
        }
        return double(firstFrame - launched) / 1e6;
    }

    // Starts Xvfb on a display of the benchmark's own: never :0 (a desktop's,
    // or another program's that takes the first free number), but the first
    // number from firstDisplay whose lock file and socket are absent and on
    // which the server comes up (it writes the number once it is ready; it
    // exits when another server took the display meanwhile).
    bool _startXServer(const QString& xvfb, QString& error)
    {
        for (int number = firstDisplay; number <= lastDisplay; ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
                    || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                continue;
            }
            _xserver.start(xvfb, { QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                                   QStringLiteral("-nolisten"), QStringLiteral("tcp") });
            if (!_xserver.waitForStarted(firstFrameTimeoutMs)) {
                error = _xserver.errorString();
                return false;
            }
            QByteArray ready;
            (void)QTest::qWaitFor([&]() {
                ready += _xserver.readAllStandardOutput();
                return ready.contains('\n') || _xserver.state() != QProcess::Running;
            }, firstFrameTimeoutMs);
            if (ready.trimmed() == QByteArray::number(number) && _xserver.state() == QProcess::Running) {
                _display = QStringLiteral(":%1").arg(number);
                return true;
            }
            error = QString::fromLocal8Bit(_xserver.readAllStandardError());
            _xserver.kill();
            _xserver.waitForFinished(stopTimeoutMs);
        }
        error = QStringLiteral("no free display from :%1 to :%2: %3").arg(firstDisplay).arg(lastDisplay).arg(error);
        return false;
    }

private slots:
    void initTestCase()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("Xvfb is not installed: start-up to a mapped window is not measured");
        }
        QVERIFY(_home.isValid());
        QVERIFY(QDir(_home.path()).mkpath(QStringLiteral("tmp")));

        QString error;
        QVERIFY2(_startXServer(xvfb, error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        if (_xserver.state() != QProcess::NotRunning) {
            _xserver.terminate();
            if (!_xserver.waitForFinished(stopTimeoutMs)) {
                _xserver.kill();
                _xserver.waitForFinished(stopTimeoutMs);
            }
        }
    }

    void startToFirstFrame()
    {
        const QString stationProgram = QStringLiteral(AERODESK_PROGRAM);
        const QString bareProgram    = QStringLiteral(BARE_WINDOW_PROGRAM);
        const int rounds = qEnvironmentVariableIntValue("VNT_STARTUP_ROUNDS") > 0
            ? qEnvironmentVariableIntValue("VNT_STARTUP_ROUNDS") : defaultRounds;

        // Warm-up, not counted: the first station run writes its settings
        // and fills the QML disk cache.
        QVERIFY2(_launchToFirstFrame(bareProgram, false) > 0, "the bare window showed no frame");
        QVERIFY2(_launchToFirstFrame(stationProgram, true) > 0, "the station showed no frame");

        Figures bare, station, ratio;
        for (int round = 0; round < rounds; ++round) {
            double bareMs = 0;
            double stationMs = 0;
            if (round % 2 == 0) {
                bareMs = _launchToFirstFrame(bareProgram, false);
                stationMs = _launchToFirstFrame(stationProgram, true);
            } else {
                stationMs = _launchToFirstFrame(stationProgram, true);
                bareMs = _launchToFirstFrame(bareProgram, false);
            }
            QVERIFY2(bareMs > 0, "the bare window showed no frame");
            QVERIFY2(stationMs > 0, "the station showed no frame");
            bare.add(bareMs);
            station.add(stationMs);
            ratio.add(stationMs / bareMs);
            qInfo().noquote() << QStringLiteral("  round %1: bare %2 ms, station %3 ms, station/bare %4; load average %5")
                                     .arg(round + 1).arg(bareMs, 0, 'f', 0).arg(stationMs, 0, 'f', 0)
                                     .arg(stationMs / bareMs, 0, 'f', 2).arg(loadAverage());
        }

        qInfo().noquote() << QStringLiteral(
            "Start to the first frame of a mapped window (Xvfb %1, %2 rounds):\n"
            "  bare Qt Quick window  %3 ms\n"
            "  station               %4 ms\n"
            "  station / bare        %5 (goal <= %6); of the medians %7")
            .arg(_display).arg(rounds).arg(bare.text(0), station.text(0), ratio.text(2)).arg(goalRatio)
            .arg(station.median() / bare.median(), 0, 'f', 2);
        // The goal holds for the median of the per-round ratios.
        const bool met = ratio.median() <= goalRatio;
        qInfo().noquote() << (met ? QStringLiteral("ok: median station / bare %1 <= %2")
                                  : QStringLiteral("FAIL: median station / bare %1 > %2"))
                                 .arg(ratio.median(), 0, 'f', 2).arg(goalRatio);
        QVERIFY2(met, "FAIL: start to a mapped window is above its goal");
    }
};

QTEST_GUILESS_MAIN(StartupBenchmark)
#include "StartupBenchmark.moc"
