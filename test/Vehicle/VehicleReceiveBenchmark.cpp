// What the receive path costs: ten vehicles, each streaming a typical
// autopilot mix of about 150 messages a second, fed as link bytes to the
// real protocol handler, which hands them to the real vehicles and their
// facts. The frames are built before the clock starts and fed in real time
// (one step every 10 ms), so timers of the facts and groups run as they would
// in flight. Reports the GUI thread's CPU time per second of telemetry.
// It only reports: there is no anchor doing the same work to compare with,
// so it states no goal and cannot fail on its figures.
//
// VNT_BENCH_SECONDS sets the length of the run (default 10).

#include "VehicleTestFixture.h"

#include "SimulatedTelemetry.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QtTest>

#include <ctime>
#include <vector>

namespace {

constexpr int vehicleCount = 10;

qint64 threadCpuNsecs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 processCpuNsecs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

class VehicleReceiveBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void tenVehiclesTypicalTelemetry()
    {
        const int seconds = qEnvironmentVariableIsSet("VNT_BENCH_SECONDS") ? qEnvironmentVariableIntValue("VNT_BENCH_SECONDS") : 10;
        const int steps = seconds * SimulatedTelemetry::stepsPerSecond;

        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink(QStringLiteral("bench"));
        QVERIFY(link);

        // The vehicles only build frames here; no sockets are used.
        std::vector<std::unique_ptr<SimulatedVehicle>> sims;
        std::vector<std::unique_ptr<SimulatedTelemetry>> streams;
        for (int i = 0; i < vehicleCount; i++) {
            sims.push_back(std::make_unique<SimulatedVehicle>(static_cast<uint8_t>(i + 1)));
            streams.push_back(std::make_unique<SimulatedTelemetry>(sims.back().get()));
            station.protocol->receiveBytes(link.get(), sims.back()->heartbeatFrame());
        }
        QTRY_COMPARE(station.manager->vehicles()->count(), vehicleCount);
        QTest::qWait(1500);   // the registry settles on its active vehicle

        // One datagram per frame, as a UDP link delivers them; steps in order.
        std::vector<QList<QByteArray>> frames(static_cast<size_t>(steps));
        qint64 messageCount = 0;
        for (int step = 0; step < steps; step++) {
            for (auto& stream : streams) {
                const QList<QByteArray> stepFrames = stream->framesForStep(step + 1);
                frames[static_cast<size_t>(step)].append(stepFrames);
                messageCount += stepFrames.count();
            }
        }
        uint receivedBefore = 0;
        for (int i = 0; i < vehicleCount; i++) {
            receivedBefore += station.manager->getVehicleById(i + 1)->messagesReceived();
        }

        QElapsedTimer wall;
        int nextStep = 0;
        const qint64 threadStart  = threadCpuNsecs();
        const qint64 processStart = processCpuNsecs();
        wall.start();
        QTimer pacer;
        pacer.setTimerType(Qt::PreciseTimer);
        connect(&pacer, &QTimer::timeout, this, [&]() {
            const int due = std::min<int>(steps, static_cast<int>(wall.elapsed() / (1000 / SimulatedTelemetry::stepsPerSecond)) + 1);
            for (; nextStep < due; nextStep++) {
                for (const QByteArray& frame : frames[static_cast<size_t>(nextStep)]) {
                    station.protocol->receiveBytes(link.get(), frame);
                }
            }
        });
        pacer.start(1000 / SimulatedTelemetry::stepsPerSecond);
        QTRY_VERIFY_WITH_TIMEOUT(nextStep >= steps, (seconds + 10) * 1000);
        pacer.stop();
        const qint64 threadCpu  = threadCpuNsecs() - threadStart;
        const qint64 processCpu = processCpuNsecs() - processStart;
        const qint64 wallMs     = wall.elapsed();

        uint receivedAfter = 0;
        for (int i = 0; i < vehicleCount; i++) {
            receivedAfter += station.manager->getVehicleById(i + 1)->messagesReceived();
        }
        QCOMPARE(qint64(receivedAfter - receivedBefore), messageCount);

        const double cpuMsPerTelemetrySecond = threadCpu / 1e6 / seconds;
        qInfo().noquote() << QStringLiteral("%1 vehicles, %2 messages in %3 s of telemetry (%4 ms wall): "
                                            "GUI thread %5 ms CPU per second of telemetry (%6 % of one core), "
                                            "whole process %7 ms per second, %8 us per message")
                             .arg(vehicleCount).arg(messageCount).arg(seconds).arg(wallMs)
                             .arg(cpuMsPerTelemetrySecond, 0, 'f', 1)
                             .arg(cpuMsPerTelemetrySecond / 10.0, 0, 'f', 1)
                             .arg(processCpu / 1e6 / seconds, 0, 'f', 1)
                             .arg(threadCpu / 1e3 / messageCount, 0, 'f', 2);
        qInfo("reports only: no anchor and no goal for these figures");
    }
};

VNT_TEST_APP_MAIN(VehicleReceiveBenchmark)
#include "VehicleReceiveBenchmark.moc"
