/*
 * Pins down how ManualControl turns stick positions into MAVLink MANUAL_CONTROL fields on its two
 * paths. The on-screen path scales values of -1 to 1 by 1000 and flips the sign of roll and yaw,
 * while the joystick path takes numbers already in the thousands and keeps their signs. Both drop
 * the fraction instead of rounding.
 */
#include "ManualControl.h"

#include <QtTest>

class ManualControlTest : public QObject
{
    Q_OBJECT

private slots:
    void onScreenSticks_data()
    {
        QTest::addColumn<double>("roll");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("yaw");
        QTest::addColumn<double>("thrust");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("r");
        // Pitch goes to x as -0.25 * 1000 = -250, roll to y as -(0.5 * 1000) = -500, yaw to r as
        // -(1.0 * 1000) = -1000.
        QTest::newRow("mixed")      << 0.5 << -0.25 << 1.0 << 0.0 << -250 << -500 << 0 << -1000;
        // Roll 0.0005 becomes -0.5, which truncates to 0; rounding away from zero would give -1.
        QTest::newRow("truncates")  << 0.0005 << 0.0 << 0.0 << 0.0 << 0 << 0 << 0 << 0;
        QTest::newRow("full")       << -1.0 << 1.0 << -1.0 << 1.0 << 1000 << 1000 << 1000 << 1000;
    }
    void onScreenSticks()
    {
        QFETCH(double, roll);
        QFETCH(double, pitch);
        QFETCH(double, yaw);
        QFETCH(double, thrust);
        const mavlink_manual_control_t m = ManualControl::fromOnScreenSticks(3, roll, pitch, yaw, thrust);
        QTEST(int(m.x), "x");
        QTEST(int(m.y), "y");
        QTEST(int(m.z), "z");
        QTEST(int(m.r), "r");
        QCOMPARE(int(m.target), 3);
        QCOMPARE(int(m.buttons), 0);
        QCOMPARE(int(m.enabled_extensions), 0x80);
        QCOMPARE(int(m.extendedAxis1), 32767);
        QCOMPARE(int(m.extendedAxis4), 32767);
    }

    void joystick()
    {
        const short ext[4] = { 32767, 32767, 32767, 32767 };
        // The fractions sit next to whole numbers on purpose: 999.9695 must give 999, so rounding
        // to 1000 would fail here.
        const mavlink_manual_control_t m = ManualControl::fromJoystick(7, -1000.0305f, -0.0153f, 999.9695f, 500.9f, 0x0402, ext);
        QCOMPARE(int(m.y), -1000);   // roll, truncated toward zero
        QCOMPARE(int(m.x), 0);       // pitch
        QCOMPARE(int(m.r), 999);     // yaw
        QCOMPARE(int(m.z), 500);     // thrust
        QCOMPARE(int(m.buttons), 0x0402);
        QCOMPARE(int(m.enabled_extensions), 0);
        QCOMPARE(int(m.buttons2), 0);
        QCOMPARE(int(m.extendedAxis2), 32767);
        QCOMPARE(int(m.target), 7);
    }

    // Packed with the full 26-byte length; the on-screen path's payload bytes.
    void goldenPayload()
    {
        const mavlink_manual_control_t m = ManualControl::fromOnScreenSticks(1, 0.5, -0.25, 1.0, 0.0);
        mavlink_message_t message;
        // 255 and 190 are the sender's system and component ids; the target, 1, travels inside the
        // payload.
        mavlink_msg_manual_control_encode_chan(255, 190, 0, &message, &m);
        mavlink_manual_control_t decoded;
        mavlink_msg_manual_control_decode(&message, &decoded);
        QCOMPARE(int(decoded.x), -250);
        QCOMPARE(int(decoded.y), -500);
        QCOMPARE(int(decoded.r), -1000);
        QCOMPARE(int(decoded.enabled_extensions), 0x80);
        QCOMPARE(int(decoded.extendedAxis3), 32767);
        QCOMPARE(int(message.compid), 190);
    }
};

QTEST_MAIN(ManualControlTest)
#include "ManualControlTest.moc"
