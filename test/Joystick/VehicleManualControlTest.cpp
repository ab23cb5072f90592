#include "../Vehicle/VehicleTestFixture.h"

#include "AppSettings.h"
#include "FakeJoystickDevice.h"
#include "JoystickManager.h"
#include "SettingsManager.h"
#include "VntTestApp.h"

#include "mavlink_msg_manual_control.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr uint32_t manualControlId = 69;

QList<mavlink_message_t> manualControls(SimulatedVehicle* sim)
{
    QList<mavlink_message_t> found;
    for (const mavlink_message_t& message : sim->receivedMessages()) {
        if (message.msgid == manualControlId) {
            found.append(message);
        }
    }
    return found;
}

QByteArray payloadBytes(const mavlink_message_t& message)
{
    return QByteArray(reinterpret_cast<const char*>(message.payload64), message.len).toHex();
}

} // namespace

// MANUAL_CONTROL from a game controller (a fake device polled on its real
// thread) and from the on-screen sticks, received by a simulated vehicle.
class VehicleManualControlTest : public QObject
{
    Q_OBJECT

private:
    FakeBackend*  _backend  = nullptr;
    FakeJoystick* _joystick = nullptr;

    AppSettings* appSettings() { return vntApp()->toolbox()->settingsManager()->appSettings(); }

private slots:
    void initTestCase()
    {
        QSettings().clear();
        JoystickManager* manager = vntApp()->toolbox()->joystickManager();
        _backend = new FakeBackend;
        _backend->names = QStringList({ "Gamepad" });
        manager->setBackend(std::unique_ptr<JoystickBackend>(_backend));
        manager->init();
        _joystick = dynamic_cast<FakeJoystick*>(manager->activeJoystick());
        QVERIFY(_joystick);
        // Roll full left, pitch centred, yaw full right, thrust at three quarters.
        _joystick->axisValues = { -32768, 0, 32767, 16384 };
    }

    void cleanup()
    {
        appSettings()->JoystickEnable()->setRawValue(false);
    }

    // Golden payload of the on-screen sticks; a high-latency link still takes them.
    void onScreenSticks()
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 3);
        Vehicle* vehicle = station.hear(sim.get());
        QVERIFY(vehicle);

        vehicle->morvikJoystickValue(0.5, -0.25, 1.0, 0.0);
        QTRY_COMPARE(manualControls(sim.get()).count(), 1);
        const mavlink_message_t message = manualControls(sim.get()).first();
        QCOMPARE(int(message.len), 26);
        QCOMPARE(int(message.compid), 190);
        // x -250, y -500, z 0, r -1000, no buttons, target 3, 0x80, extended axes 32767.
        QCOMPARE(payloadBytes(message), QByteArray("06ff0cfe000018fc00000300008000000000ff7fff7fff7fff7f"));

        sim->clearReceived();
        link->configuration()->setHighLatency(true);
        short noData[4] = { 32767, 32767, 32767, 32767 };
        vehicle->sendJoystickDataThreadSafe(0, 0, 0, 0, 0, 0, noData);
        vehicle->morvikJoystickValue(0.0005, 0, 0, 0);
        QTRY_COMPARE(manualControls(sim.get()).count(), 1);
        QTest::qWait(100);
        const QList<mavlink_message_t> received = manualControls(sim.get());
        QCOMPARE(received.count(), 1);
        mavlink_manual_control_t sticks;
        mavlink_msg_manual_control_decode(&received.first(), &sticks);
        QCOMPARE(int(sticks.enabled_extensions), 0x80);
        QCOMPARE(int(sticks.y), 0);      // -0.5 truncates to 0
        link->configuration()->setHighLatency(false);
    }

    // The joystick sends at its polling cadence while the vehicle's switch is
    // on, has the say over the on-screen sticks, and falls silent when switched off.
    void joystickDrivesVehicle()
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 3);
        Vehicle* vehicle = station.hear(sim.get());
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));

        QSignalSpy enabledSpy(vehicle, &Vehicle::joystickEnabledChanged);
        vehicle->setJoystickEnabled(true);
        QVERIFY(vehicle->joystickEnabled());
        QCOMPARE(enabledSpy.count(), 1);
        QCOMPARE(QSettings().value("Vehicle3/JoystickEnabled").toBool(), true);

        QTRY_VERIFY(!manualControls(sim.get()).isEmpty());
        const mavlink_message_t first = manualControls(sim.get()).first();
        QCOMPARE(int(first.len), 26);
        // x 0 (pitch -0.0153), y -1000 (roll), z 499 (thrust 499.99), r 999 (yaw),
        // no buttons, target 3, no extensions, extended axes 32767.
        QCOMPARE(payloadBytes(first), QByteArray("000018fcf301e70300000300000000000000ff7fff7fff7fff7f"));

        // About 15 a second.
        sim->clearReceived();
        QTest::qWait(2000);
        const int perTwoSeconds = manualControls(sim.get()).count();
        QVERIFY2(perTwoSeconds >= 16 && perTwoSeconds <= 32, qPrintable(QString::number(perTwoSeconds)));
        QVERIFY(_joystick->sending());

        // A second vehicle switching its joystick off leaves the first one flown.
        auto second = StationFixture::simulatedVehicle(link, 6);
        Vehicle* other = station.hear(second.get());
        QVERIFY(other);
        other->setJoystickEnabled(false);
        QVERIFY(_joystick->serves(vehicle));
        sim->clearReceived();
        QTRY_VERIFY(manualControls(sim.get()).count() >= 3);

        // The sending joystick wins over the on-screen sticks.
        appSettings()->JoystickEnable()->setRawValue(true);
        sim->clearReceived();
        vehicle->morvikJoystickValue(0.5, 0.5, 0.5, 0.5);
        QTest::qWait(300);
        for (const mavlink_message_t& message : manualControls(sim.get())) {
            mavlink_manual_control_t decoded;
            mavlink_msg_manual_control_decode(&message, &decoded);
            QCOMPARE(int(decoded.enabled_extensions), 0);
        }

        vehicle->setJoystickEnabled(false);
        QVERIFY(!vehicle->joystickEnabled());
        QCOMPARE(QSettings().value("Vehicle3/JoystickEnabled").toBool(), false);
        QVERIFY(!_joystick->isRunning());
        QVERIFY(!_joystick->sending());
        // Messages sent before the stop may still be on their way.
        QTest::qWait(300);
        sim->clearReceived();
        QTest::qWait(300);
        QVERIFY(manualControls(sim.get()).isEmpty());

        // With the joystick quiet the sticks are heard again.
        vehicle->morvikJoystickValue(0.5, 0.5, 0.5, 0.5);
        QTRY_COMPARE(manualControls(sim.get()).count(), 1);
    }

    // Without a joystick the switch stays off and says nothing.
    void noJoystickNoSwitch()
    {
        JoystickManager* manager = vntApp()->toolbox()->joystickManager();
        _backend->names.clear();
        _backend->events = { { JoystickBackend::Event::DeviceRemoved, 0 } };
        QTRY_VERIFY(!manager->activeJoystick());
        _joystick = nullptr;

        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 4);
        Vehicle* vehicle = station.hear(sim.get());
        QVERIFY(vehicle);
        QSignalSpy enabledSpy(vehicle, &Vehicle::joystickEnabledChanged);
        vehicle->setJoystickEnabled(true);
        QVERIFY(!vehicle->joystickEnabled());
        QCOMPARE(enabledSpy.count(), 0);
    }
};

VNT_TEST_APP_MAIN(VehicleManualControlTest)
#include "VehicleManualControlTest.moc"
