// What the main window costs while vehicles stream typical telemetry
// (SimulatedTelemetry: attitude at 50 Hz, about 150 messages a second each)
// and the fly view shows them: frames the window draws per second and the
// process's CPU time per second, over VNT_BENCH_SECONDS (default 10) per case.
// Cases: the idle window (no vehicle), one vehicle, one vehicle with one
// widget hidden at a time (what each costs: where the frames come from), and
// ten vehicles. Run it offscreen and under xvfb-run to compare the two.

#include "../Vehicle/VehicleTestFixture.h"

#include "SimulatedTelemetry.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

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

// A streaming simulated vehicle that turns and moves.
struct StreamingVehicle
{
    std::unique_ptr<SimulatedVehicle>   sim;
    std::unique_ptr<SimulatedTelemetry> telemetry;
    Vehicle*                            vehicle = nullptr;
};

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

    int _seconds() const
    {
        return qEnvironmentVariableIsSet("VNT_BENCH_SECONDS") ? qEnvironmentVariableIntValue("VNT_BENCH_SECONDS") : 10;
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
            streaming.telemetry->start();
            _vehicles.push_back(std::move(streaming));
        }
        return true;
    }

    // Frames per second and CPU % of a core over the measuring time.
    void _measure(const QString& label)
    {
        QTest::qWait(3000);   // the connect sequences and the layout settle
        int frames = 0;
        const QMetaObject::Connection counter = connect(_window, &QQuickWindow::frameSwapped, this, [&frames]() { frames++; });
        quint64 messagesBefore = 0;
        for (const StreamingVehicle& v : _vehicles) {
            messagesBefore += v.vehicle->mavlinkReceivedCount();
        }
        QElapsedTimer wall;
        wall.start();
        const qint64 cpuStart = processCpuNsecs();
        QTest::qWait(_seconds() * 1000);
        const qint64 cpuNsecs = processCpuNsecs() - cpuStart;
        const double elapsed = wall.nsecsElapsed() / 1e9;
        disconnect(counter);
        quint64 messages = 0;
        for (const StreamingVehicle& v : _vehicles) {
            messages += v.vehicle->mavlinkReceivedCount();
        }
        qInfo().noquote() << QStringLiteral("%1 | platform %2 | %3 vehicles | %4 messages/s | %5 frames/s | CPU %6 % of a core")
                                 .arg(label, -34)
                                 .arg(QGuiApplication::platformName())
                                 .arg(_vehicles.size())
                                 .arg((messages - messagesBefore) / elapsed, 0, 'f', 0)
                                 .arg(frames / elapsed, 0, 'f', 1)
                                 .arg(100.0 * cpuNsecs / 1e9 / elapsed, 0, 'f', 1);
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
        // The vehicles turn: heading, attitude and position all change.
        connect(&_motion, &QTimer::timeout, this, [this]() {
            _tick++;
            for (StreamingVehicle& v : _vehicles) {
                SimulatedTelemetry::State& state = v.telemetry->state();
                state.yaw = float(std::fmod(_tick * 0.02, 6.283));
                state.roll = float(0.2 * std::sin(_tick * 0.05));
                state.latitude += 2e-7;
            }
        });
        _motion.start(20);
    }

    void cleanupTestCase()
    {
        _motion.stop();
        for (StreamingVehicle& v : _vehicles) {
            v.telemetry->stop();
        }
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
