/*
 * Checks how the present, enabled and health bit masks become two parallel lists, names and
 * states, and when the list object signals a change. The table rows and the stepwise case call
 * update() on a local object; the last case sends a SYS_STATUS frame through a simulated vehicle
 * and reads the lists from the connected Vehicle. The present bit decides whether a sensor is
 * listed, then the enabled bit and after it the health bit decide its state.
 */
#include "VehicleTestFixture.h"

#include "SysStatusSensorInfo.h"
#include "VntTestApp.h"

#include "mavlink_msg_sys_status.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

// The sensor list built from SYS_STATUS bits: names and states side by side,
// errors first, and a change signal only when something changed.
class SysStatusSensorInfoTest : public QObject
{
    Q_OBJECT

private slots:
    void listsFromBits_data();
    void listsFromBits();
    void changeSignal();
    void fromSimulatedVehicle();
};

void SysStatusSensorInfoTest::listsFromBits_data()
{
    QTest::addColumn<uint>("present");
    QTest::addColumn<uint>("enabled");
    QTest::addColumn<uint>("health");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("states");

    // Bits 0, 1 and 2 are gyro, accelerometer and magnetometer. Enabled 0x5 leaves out the
    // accelerometer and health 0x1 covers just the gyro, so the magnetometer is enabled but
    // unhealthy and comes first.
    QTest::newRow("errors, then normal, then disabled") << 0x7u << 0x5u << 0x1u
        << QStringList{ "Magnetometer", "Gyro", "Accelerometer" }
        << QStringList{ "Error", "Normal", "Disabled" };
    QTest::newRow("disabled whatever its health") << 0x3u << 0x0u << 0x3u
        << QStringList{ "Gyro", "Accelerometer" }
        << QStringList{ "Disabled", "Disabled" };
    // Bits 5 and 29 are both enabled and healthy, so neither sorts ahead by state and the lower
    // bit comes first.
    QTest::newRow("bit order within a kind") << 0x20000020u << 0x20000020u << 0x20000020u
        << QStringList{ "GPS", "Avoidance/collision prevention" }
        << QStringList{ "Normal", "Normal" };
    QTest::newRow("enabled bits of absent sensors ignored") << 0x20u << 0xFFFFFFFFu << 0u
        << QStringList{ "GPS" } << QStringList{ "Error" };
    QTest::newRow("unnamed bit") << 0x40000000u << 0x40000000u << 0u
        << QStringList{ "Unknown sensor" } << QStringList{ "Error" };
    QTest::newRow("nothing present") << 0u << 0xFFu << 0xFFu << QStringList{} << QStringList{};
}

void SysStatusSensorInfoTest::listsFromBits()
{
    QFETCH(uint, present);
    QFETCH(uint, enabled);
    QFETCH(uint, health);
    QFETCH(QStringList, names);
    QFETCH(QStringList, states);

    // The expected warning has to be registered before update() raises it, and just for the row
    // that has it: QtTest fails a test whose ignored message does not arrive.
    if (names.contains("Unknown sensor")) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("mavSysStatusSensorToString: Unknown sensor"));
    }
    SysStatusSensorInfo info;
    info.update(present, enabled, health);
    QCOMPARE(info.sensorNames(), names);
    QCOMPARE(info.sensorStatus(), states);
}

void SysStatusSensorInfoTest::changeSignal()
{
    SysStatusSensorInfo info;
    QSignalSpy changed(&info, &SysStatusSensorInfo::sensorInfoChanged);

    info.update(0x7, 0x7, 0x7);
    QCOMPARE(changed.count(), 1);
    info.update(0x7, 0x7, 0x7);
    QCOMPARE(changed.count(), 1);   // a steady stream leaves the lists alone

    info.update(0x7, 0x7, 0x5);     // the accelerometer fails
    QCOMPARE(changed.count(), 2);
    QCOMPARE(info.sensorStatus().first(), QStringLiteral("Error"));

    // 0x5 drops bit 1 from all three masks. The two sensors left are healthy, so the error entry
    // goes with its sensor and plain bit order returns.
    info.update(0x5, 0x5, 0x5);     // the accelerometer goes
    QCOMPARE(changed.count(), 3);
    QCOMPARE(info.sensorNames(), (QStringList{ "Gyro", "Magnetometer" }));

    info.update(0, 0, 0);
    QCOMPARE(changed.count(), 4);
    QVERIFY(info.sensorNames().isEmpty());
    QVERIFY(info.sensorStatus().isEmpty());
}

// SYS_STATUS from a simulated vehicle reaches the vehicle's sensor list,
// which QML finds under the property "sysStatusSensorInfo".
void SysStatusSensorInfoTest::fromSimulatedVehicle()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = station.connectSimulatedVehicle(9, sim);
    QVERIFY(vehicle);

    auto* info = qobject_cast<SysStatusSensorInfo*>(vehicle->property("sysStatusSensorInfo").value<QObject*>());
    QVERIFY(info);
    QCOMPARE(info, vehicle->sysStatusSensorInfo());
    QSignalSpy changed(info, &SysStatusSensorInfo::sensorInfoChanged);

    mavlink_sys_status_t sysStatus{};
    sysStatus.onboard_control_sensors_present = 0x23;   // gyro, accelerometer, GPS
    sysStatus.onboard_control_sensors_enabled = 0x23;
    sysStatus.onboard_control_sensors_health  = 0x03;   // no GPS health
    // The spy is already attached when the frame goes out; wait() then runs the event loop so that
    // the vehicle can receive it and update the list.
    QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_SYS_STATUS, payloadOf(sysStatus))));
    QVERIFY(changed.wait(kVntWaitMs));
    QCOMPARE(info->sensorNames(), (QStringList{ "GPS", "Gyro", "Accelerometer" }));
    QCOMPARE(info->sensorStatus(), (QStringList{ "Error", "Normal", "Normal" }));
}

VNT_TEST_APP_MAIN(SysStatusSensorInfoTest)
#include "SysStatusSensorInfoTest.moc"
