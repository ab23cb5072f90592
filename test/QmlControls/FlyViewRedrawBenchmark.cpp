// What the main window costs while one vehicle streams typical telemetry
// (SimulatedTelemetry: attitude at 50 Hz, about 150 messages a second) and
// the fly view shows it: frames the window draws per second and the
// process's CPU time per second, over VNT_BENCH_SECONDS (default 10). Run it
// offscreen and under xvfb-run to compare the two.

#include "../Vehicle/VehicleTestFixture.h"

#include "SimulatedTelemetry.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <ctime>

namespace {

qint64 processCpuNsecs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

class FlyViewRedrawBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void oneVehicleTypicalTelemetry()
    {
        const int seconds = qEnvironmentVariableIsSet("VNT_BENCH_SECONDS") ? qEnvironmentVariableIntValue("VNT_BENCH_SECONDS") : 10;
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::startUserInterface();
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(window);

        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim;
        Vehicle* vehicle = station.connectSimulatedVehicle(31, sim);
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
        sim->answerConnectRequests();
        SimulatedTelemetry telemetry(sim.get());
        // The vehicle turns: heading, attitude and position all change.
        QTimer motion;
        int tick = 0;
        connect(&motion, &QTimer::timeout, this, [&]() {
            SimulatedTelemetry::State& state = telemetry.state();
            tick++;
            state.yaw = float(std::fmod(tick * 0.02, 6.283));
            state.roll = float(0.2 * std::sin(tick * 0.05));
            state.latitude += 2e-7;
        });
        motion.start(20);
        telemetry.start();
        QTest::qWait(3000);   // the connect sequence and the first layout settle

        int frames = 0;
        const QMetaObject::Connection counter = connect(window, &QQuickWindow::frameSwapped, this, [&frames]() { frames++; });
        const quint64 messagesBefore = vehicle->mavlinkReceivedCount();
        QElapsedTimer wall;
        wall.start();
        const qint64 cpuStart = processCpuNsecs();
        QTest::qWait(seconds * 1000);
        const qint64 cpuNsecs = processCpuNsecs() - cpuStart;
        const double elapsed = wall.nsecsElapsed() / 1e9;
        disconnect(counter);
        telemetry.stop();
        motion.stop();

        const double messagesPerSecond = (vehicle->mavlinkReceivedCount() - messagesBefore) / elapsed;
        qInfo().noquote() << QStringLiteral("platform %1: %2 messages/s, %3 frames/s, CPU %4 % of a core")
                                 .arg(QGuiApplication::platformName())
                                 .arg(messagesPerSecond, 0, 'f', 0)
                                 .arg(frames / elapsed, 0, 'f', 1)
                                 .arg(100.0 * cpuNsecs / 1e9 / elapsed, 0, 'f', 1);
    }
};

VNT_TEST_APP_MAIN(FlyViewRedrawBenchmark)
#include "FlyViewRedrawBenchmark.moc"
