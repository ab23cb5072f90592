// What the main window costs while vehicles stream telemetry and the fly
// view shows them: frames the window draws per second and the process's CPU
// time per second (not wall time: the machine may be shared), over
// VNT_BENCH_SECONDS (default 10) per round and VNT_BENCH_ROUNDS rounds
// (default 3) per case, printed as min/median/max.
// Each vehicle streams SimulatedTelemetry's mix with ATTITUDE thinned to
// VNT_BENCH_ATTITUDE_HZ (default 10, as an autopilot's default streams
// send it: about 110 messages a second; 50 sends the whole mix, about 150).
// Cases: the idle window (no vehicle), one vehicle, one vehicle with one
// widget hidden at a time (VNT_BENCH_DETAIL=1: what each costs), and ten
// vehicles. VNT_BENCH_CAUSES=1 prints, for the first round of each case,
// the items that were dirty and in how many frames (where frames come from). The simulated vehicles run in this
// process: their cost (a wake-up every 20 ms while vehicles stream) is in
// the figures. Run it under xvfb-run -s "-screen 0 1920x1080x24" for the
// figures of a real display (software GL), or offscreen.

#include "../Vehicle/VehicleTestFixture.h"

#include "FrameCensus.h"
#include "SimulatedTelemetry.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

qint64 processCpuNsecs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The message id of a MAVLink 1 or 2 frame (-1: not a frame).
int messageIdOf(const QByteArray& frame)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.constData());
    if (frame.size() >= 10 && bytes[0] == 0xFD) {
        return bytes[7] | (bytes[8] << 8) | (bytes[9] << 16);
    }
    if (frame.size() >= 6 && bytes[0] == 0xFE) {
        return bytes[5];
    }
    return -1;
}

constexpr int attitudeMessageId = 30;   // MAVLINK_MSG_ID_ATTITUDE

// A streaming simulated vehicle that turns and moves.
struct StreamingVehicle
{
    std::unique_ptr<SimulatedVehicle>   sim;
    std::unique_ptr<SimulatedTelemetry> telemetry;
    Vehicle*                            vehicle = nullptr;
};

QString spread(QList<double> values, int precision)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty()) {
        return QString();
    }
    return QStringLiteral("%1/%2/%3")
        .arg(values.first(), 0, 'f', precision)
        .arg(values.at(values.count() / 2), 0, 'f', precision)
        .arg(values.last(), 0, 'f', precision);
}

double loadAverage()
{
    double load[1] = { 0 };
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

class FlyViewRedrawBenchmark : public QObject
{
    Q_OBJECT

private:
    QQuickWindow*                  _window = nullptr;
    StationFixture*                _station = nullptr;
    std::vector<StreamingVehicle>  _vehicles;
    QTimer                         _motion;
    int                            _tick = 0;
    int                            _step = 0;

    static int _env(const char* name, int fallback)
    {
        return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
    }
    int _seconds() const { return _env("VNT_BENCH_SECONDS", 10); }
    int _rounds() const { return std::max(1, _env("VNT_BENCH_ROUNDS", 3)); }

    // Every 20 ms: two telemetry steps of every vehicle, ATTITUDE thinned,
    // and the vehicles turn (heading, attitude and position all change).
    void _stream()
    {
        const int attitudeHz = std::max(1, _env("VNT_BENCH_ATTITUDE_HZ", 10));
        const int attitudeEvery = std::max(1, SimulatedTelemetry::stepsPerSecond / attitudeHz);
        for (int i = 0; i < 2; i++, _step++) {
            for (StreamingVehicle& v : _vehicles) {
                for (const QByteArray& frame : v.telemetry->framesForStep(_step)) {
                    if (messageIdOf(frame) == attitudeMessageId && _step % attitudeEvery != 0) {
                        continue;
                    }
                    v.sim->send(frame);
                }
            }
        }
        _tick++;
        for (StreamingVehicle& v : _vehicles) {
            SimulatedTelemetry::State& state = v.telemetry->state();
            state.yaw = float(std::fmod(_tick * 0.02, 6.283));
            state.roll = float(0.2 * std::sin(_tick * 0.05));
            state.latitude += 2e-7;
        }
    }

    // Runs the event loop itself for msecs: QTest::qWait wakes every 10 ms,
    // which alone costs more than an idle window.
    static void _run(int msecs)
    {
        QEventLoop loop;
        QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    bool _addVehicles(int count)
    {
        for (int i = 0; i < count; i++) {
            StreamingVehicle streaming;
            streaming.vehicle = _station->connectSimulatedVehicle(uint8_t(31 + _vehicles.size()), streaming.sim);
            if (!streaming.vehicle) {
                return false;
            }
            streaming.sim->answerConnectRequests();
            streaming.telemetry = std::make_unique<SimulatedTelemetry>(streaming.sim.get());
            streaming.telemetry->state().latitude += 0.0005 * double(_vehicles.size());
            _vehicles.push_back(std::move(streaming));
        }
        if (!_motion.isActive()) {
            _motion.start(20);
        }
        return true;
    }

    // Frames per second and CPU % of a core, min/median/max of the rounds.
    void _measure(const QString& label)
    {
        _run(3000);   // the connect sequences and the layout settle
        QList<double> fps;
        QList<double> cpu;
        QList<double> rates;
        const double loadBefore = loadAverage();
        for (int round = 0; round < _rounds(); round++) {
            int frames = 0;
            const QMetaObject::Connection counter = connect(_window, &QQuickWindow::frameSwapped, this, [&frames]() { frames++; });
            FrameCensus census;
            const bool causes = _env("VNT_BENCH_CAUSES", 0) != 0 && round == 0;
            if (causes) {
                census.start(_window);
            }
            quint64 messagesBefore = 0;
            for (const StreamingVehicle& v : _vehicles) {
                messagesBefore += v.vehicle->mavlinkReceivedCount();
            }
            QElapsedTimer wall;
            wall.start();
            const qint64 cpuStart = processCpuNsecs();
            _run(_seconds() * 1000);
            const qint64 cpuNsecs = processCpuNsecs() - cpuStart;
            const double elapsed = wall.nsecsElapsed() / 1e9;
            disconnect(counter);
            if (causes) {
                census.stop();
                qInfo().noquote() << census.report();
            }
            quint64 messages = 0;
            for (const StreamingVehicle& v : _vehicles) {
                messages += v.vehicle->mavlinkReceivedCount();
            }
            fps << frames / elapsed;
            cpu << 100.0 * cpuNsecs / 1e9 / elapsed;
            rates << (messages - messagesBefore) / elapsed;
        }
        qInfo().noquote() << QStringLiteral("%1 | %2 %3x%4 | %5 vehicles | %6 messages/s | frames/s %7 | CPU %8 % of a core (min/median/max of %9 x %10 s) | load %11-%12")
                                 .arg(label, -34)
                                 .arg(QGuiApplication::platformName())
                                 .arg(_window->width())
                                 .arg(_window->height())
                                 .arg(_vehicles.size())
                                 .arg(spread(rates, 0))
                                 .arg(spread(fps, 1))
                                 .arg(spread(cpu, 1))
                                 .arg(_rounds())
                                 .arg(_seconds())
                                 .arg(loadBefore, 0, 'f', 1)
                                 .arg(loadAverage(), 0, 'f', 1);
    }

    // Hides the item named name for one measurement.
    void _measureWithout(const QString& name)
    {
        auto* item = qobject_cast<QQuickItem*>(VntQmlTest::findItem(_window->contentItem(), name));
        if (!item) {
            qInfo() << "no item" << name;
            return;
        }
        const bool visible = item->isVisible();
        item->setVisible(false);
        _measure(QStringLiteral("one vehicle, without %1").arg(name));
        item->setVisible(visible);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        _window->resize(1920, 1080);
        _station = new StationFixture;
        connect(&_motion, &QTimer::timeout, this, &FlyViewRedrawBenchmark::_stream);
    }

    void cleanupTestCase()
    {
        _motion.stop();
        _vehicles.clear();
        delete _station;
    }

    void idleWindow()
    {
        _measure(QStringLiteral("idle window"));
    }

    void oneVehicle()
    {
        QVERIFY(_addVehicles(1));
        QVERIFY(_station->waitUntilActive(_vehicles.front().vehicle));
        _measure(QStringLiteral("one vehicle"));
        if (_env("VNT_BENCH_DETAIL", 0) == 0) {
            return;
        }
        for (const char* name : { "instrumentPanel", "telemetryBar", "flightMap", "toolbar" }) {
            _measureWithout(QLatin1String(name));
        }
    }

    void tenVehicles()
    {
        QVERIFY(_addVehicles(10 - int(_vehicles.size())));
        _measure(QStringLiteral("ten vehicles"));
    }
};

VNT_TEST_APP_MAIN(FlyViewRedrawBenchmark)
#include "FlyViewRedrawBenchmark.moc"
