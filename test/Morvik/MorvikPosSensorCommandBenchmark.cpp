// How many position-sensor commands (COMMAND_LONG 14) the station sends while
// the simulated vehicle reports SYS_STATUS at 5 Hz with eight position
// sensors present: the station's vehicle-setting controller asks on every
// report, through the vehicle's one sender that drops repeats within a second.
// Prints the commands per second; the goal is at most one per sensor per second.
#include "../Vehicle/VehicleTestFixture.h"

#include "AutoConnectSettings.h"
#include "SettingsManager.h"
#include "SimulatedVendorParameters.h"
#include "SimulatedVendorSensors.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

class MorvikPosSensorCommandBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
    }

    void commandsPerSecondAt5Hz()
    {
        ConnectedVehicle shared;
        QVERIFY(shared.connectWithParameters(78, [](SimulatedParameterServer* server) { SimulatedVendorParameters::fill(server); }));
        auto* sensors = new SimulatedVendorSensors(shared.sim.get());
        constexpr int      sensorCount = 8;
        constexpr uint32_t present     = 0xFF;   // sensors 0 to 7
        constexpr int      seconds     = 10;
        constexpr int      periodMs    = 200;    // 5 Hz
        // Let the first burst pass, then count.
        sensors->sendSysStatus(0x0777, 0x0777, present, present);
        QTest::qWait(periodMs);
        sensors->clearPosSensorRequests();
        QElapsedTimer clock;
        clock.start();
        int reports = 0;
        while (clock.elapsed() < seconds * 1000) {
            sensors->sendSysStatus(0x0777, 0x0777, present, present);
            ++reports;
            QTest::qWait(periodMs);
        }
        const double elapsed = clock.elapsed() / 1000.0;
        const int    count   = sensors->posSensorRequests().size();
        const double perSecond = count / elapsed;
        qInfo().noquote() << QStringLiteral("SYS_STATUS reports: %1 in %2 s (%3 Hz) with %4 position sensors")
                                 .arg(reports).arg(elapsed, 0, 'f', 1).arg(reports / elapsed, 0, 'f', 1).arg(sensorCount);
        qInfo().noquote() << QStringLiteral("COMMAND_LONG 14 sent: %1, %2 per second, %3 per sensor per second")
                                 .arg(count).arg(perSecond, 0, 'f', 2).arg(perSecond / sensorCount, 0, 'f', 2);
        QVERIFY(perSecond / sensorCount <= 1.0 + 1.0 / seconds);
    }
};

VNT_TEST_APP_MAIN(MorvikPosSensorCommandBenchmark)
#include "MorvikPosSensorCommandBenchmark.moc"
