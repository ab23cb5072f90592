// Telemetry fact groups fed messages directly: message fields to fact values,
// "not available" sentinels to NaN, and the groups' update periods.

#include "Fact.h"
#include "GPSRTKFactGroup.h"
#include "VehicleBatteryFactGroup.h"
#include "VehicleClockFactGroup.h"
#include "VehicleDistanceSensorFactGroup.h"
#include "VehicleEscStatusFactGroup.h"
#include "VehicleEstimatorStatusFactGroup.h"
#include "VehicleSetpointFactGroup.h"
#include "VehicleTemperatureFactGroup.h"
#include "VehicleVibrationFactGroup.h"
#include "VehicleWindFactGroup.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_attitude_target.h"
#include "mavlink_msg_battery_status.h"
#include "mavlink_msg_distance_sensor.h"
#include "mavlink_msg_esc_status.h"
#include "mavlink_msg_estimator_status.h"
#include "mavlink_msg_high_latency.h"
#include "mavlink_msg_high_latency2.h"
#include "mavlink_msg_scaled_pressure.h"
#include "mavlink_msg_scaled_pressure3.h"
#include "mavlink_msg_sys_status.h"
#include "mavlink_msg_vibration.h"
#include "mavlink_msg_wind.h"
#include "mavlink_msg_wind_cov.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtMath>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// Expected value for "not available". NaN never compares equal to itself, so expectations that use
// it have to go through sameValue rather than a plain ==.
const double NaN = std::nan("");

// A received message of msgid whose payload is the record (the codec's
// records have the wire layout).
template<class Record>
mavlink_message_t messageOf(uint32_t msgid, const Record& record)
{
    // Builds the message by hand instead of using an encoder. The whole struct is zeroed first, so
    // sender ids and the payload bytes behind the record are 0 rather than stack garbage. len is
    // one byte wide, so a record must not be larger than 255 bytes. The record is copied byte for
    // byte, which is correct only while its layout equals the wire layout.
    mavlink_message_t message;
    std::memset(&message, 0, sizeof(message));
    message.msgid = msgid;
    message.len   = static_cast<uint8_t>(sizeof(record));
    std::memcpy(mavlink_msg_payload(&message), &record, sizeof(record));
    return message;
}

bool sameValue(const QVariant& value, double expected)
{
    // The tolerance is absolute and absorbs float rounding: 12600 mV scaled in float is not
    // exactly 12.6, but is far closer than 1e-4.
    const double actual = value.toDouble();
    if (std::isnan(expected)) {
        return std::isnan(actual);
    }
    return std::fabs(actual - expected) < 1e-4;
}

// A macro rather than a function, so that a failure is reported at the calling line and the return
// inside QVERIFY2 leaves the test itself. Both arguments are expanded more than once and should
// have no side effects.
#define COMPARE_FACT(fact, expected) \
    QVERIFY2(sameValue((fact)->rawValue(), (expected)), \
             qPrintable(QStringLiteral("%1: %2, expected %3").arg((fact)->name()).arg((fact)->rawValue().toDouble()).arg(expected)))

// A battery record with all ten cell slots marked unused and the remaining fields 0. Zeroed slots
// would not do as a starting point, because 0 is a voltage reading while 65535 is the "no cell"
// mark.
mavlink_battery_status_t unusedCells()
{
    mavlink_battery_status_t battery {};
    for (uint16_t& cell : battery.voltages) {
        cell = 65535;
    }
    return battery;
}

} // namespace

// Each test builds its own group, so no values leak between tests. Most hand messages straight to
// handleMessage with a null first argument and read the facts on the next line, since the values
// are set before the call returns. Within one test the group keeps its state, so a later message
// also shows which facts it replaces and which it leaves alone. Only the clock test has to wait
// for the event loop.
class VehicleFactGroupsTest : public QObject
{
    Q_OBJECT

private slots:
    // Rows for batteryStatus. Slots missing from a short list stay at 65535 from unusedCells.
    // Voltages are given in millivolts and expected in volts.
    void batteryStatus_data()
    {
        QTest::addColumn<QList<int>>("cells");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<double>("capacity");
        QTest::addColumn<double>("cycles");

        // Cells five to nine: 52000 as two cells, 10000 as two cells, 37.
        const QList<int> totalForm { 12000, 65535, 65535, 65535, 52000, 0, 10000, 0, 37, 65535 };
        // The two variants are built step by step from the full form, so each differs from the one
        // before only in the slots it blanks.
        QList<int> totalFormNoTotal = totalForm;
        // Without a total in slots 4 and 5, the voltage must come from the first cell, 12000 mV,
        // while capacity and cycles are still present.
        totalFormNoTotal[4] = totalFormNoTotal[5] = 65535;
        QList<int> totalFormNoExtras = totalFormNoTotal;
        // Capacity and cycle count are now blank too, which leaves an ordinary one-cell report.
        totalFormNoExtras[6] = totalFormNoExtras[7] = totalFormNoExtras[8] = 65535;

        // The sum ends at the first unused slot: 3 x 4000 mV gives 12.0 V, and the 4000 behind the
        // gap is not added.
        QTest::newRow("three cells")            << QList<int> { 4000, 4000, 4000, 65535, 4000 } << 12.0 << NaN << NaN;
        // An unused first slot means no voltage at all. The result is NaN, not 0 and not the 4.0 V
        // of the second slot.
        QTest::newRow("no cells")               << QList<int> { 65535, 4000 } << NaN << NaN << NaN;
        // With all ten slots holding real cells, the sum is 40.0 V. Slots 4 to 8 must not be
        // mistaken for total, capacity and cycles, hence the two NaN.
        QTest::newRow("ten cells")              << QList<int> { 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000 } << 40.0 << NaN << NaN;
        // The total in slots 4 and 5 wins over the first cell: 52.0 V, not 12.0 V. The second slot
        // of each pair is 0 and adds nothing, so 52000 and 10000 are read unchanged.
        QTest::newRow("total voltage form")     << totalForm << 52.0 << 10000.0 << 37.0;
        QTest::newRow("total in first cell")    << totalFormNoTotal << 12.0 << 10000.0 << 37.0;
        QTest::newRow("no capacity nor cycles") << totalFormNoExtras << 12.0 << NaN << NaN;
    }

    void batteryStatus()
    {
        QFETCH(QList<int>, cells);
        QFETCH(double, voltage);
        QFETCH(double, capacity);
        QFETCH(double, cycles);

        // The group is made for battery id 3, and the record below carries the same id.
        // batteryStatusSentinels shows that a message with another id is ignored.
        VehicleBatteryFactGroup group(3);
        mavlink_battery_status_t battery = unusedCells();
        // The record has ten slots and the index is not checked, so a data row must not list more
        // than ten cells.
        for (int i = 0; i < cells.count(); i++) {
            battery.voltages[i] = static_cast<uint16_t>(cells[i]);
        }
        battery.id               = 3;
        // Hundredths of an ampere: 250 becomes 2.5 A. The temperature below is in hundredths of a
        // degree, so 2550 becomes 25.5.
        battery.current_battery  = 250;
        battery.battery_function = 2;
        battery.type             = 1;
        battery.temperature      = 2550;
        battery.current_consumed = 1200;
        battery.battery_remaining = 80;
        battery.time_remaining   = 3725;
        battery.charge_state     = 2;
        // The spy has to exist before the message is handled, or the one change to available would
        // be missed.
        QSignalSpy available(&group, &FactGroup::telemetryAvailableChanged);
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_BATTERY_STATUS, battery));

        COMPARE_FACT(group.voltage(), voltage);
        COMPARE_FACT(group.current(), 2.5);
        // Power is current times voltage, 2.5 x 12.0 = 30 for three cells. In the row without
        // cells the product with NaN is NaN, which is what the fact must show as well.
        COMPARE_FACT(group.instantPower(), 2.5 * voltage);
        COMPARE_FACT(group.totalCapacity(), capacity);
        COMPARE_FACT(group.cycleCount(), cycles);
        COMPARE_FACT(group.temperature(), 25.5);
        COMPARE_FACT(group.mahConsumed(), 1200.0);
        COMPARE_FACT(group.percentRemaining(), 80.0);
        COMPARE_FACT(group.timeRemaining(), 3725.0);
        // 3725 s = 1 x 3600 + 2 x 60 + 5.
        QCOMPARE(group.timeRemainingStr()->rawValue().toString(), QStringLiteral("01H:02M:05S"));
        // The enum texts come from the facts' metadata, so these three lines check the raw numbers
        // 2, 1 and 2 together with their translation.
        QCOMPARE(group.function()->enumStringValue(), QStringLiteral("Propulsion"));
        QCOMPARE(group.type()->enumStringValue(), QStringLiteral("LIPO"));
        QCOMPARE(group.chargeState()->enumStringValue(), QStringLiteral("Low"));
        QCOMPARE(available.count(), 1);
        QVERIFY(group.telemetryAvailable());
    }

    // Each field has its own mark for "unknown": -1 for current, consumption and percentage, 32767
    // for temperature, and 0 for remaining time. Taken as readings they would show plausible
    // nonsense such as -0.01 A or 327.67 degrees.
    void batteryStatusSentinels()
    {
        VehicleBatteryFactGroup group(0);

        mavlink_battery_status_t battery = unusedCells();
        battery.voltages[0]       = 4000;
        battery.current_battery   = -1;
        battery.temperature       = 32767;
        battery.current_consumed  = -1;
        battery.battery_remaining = -1;
        battery.time_remaining    = 0;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_BATTERY_STATUS, battery));

        COMPARE_FACT(group.voltage(), 4.0);
        COMPARE_FACT(group.current(), NaN);
        // The voltage is known, but without a current there is no power.
        COMPARE_FACT(group.instantPower(), NaN);
        COMPARE_FACT(group.temperature(), NaN);
        COMPARE_FACT(group.mahConsumed(), NaN);
        COMPARE_FACT(group.percentRemaining(), NaN);
        COMPARE_FACT(group.timeRemaining(), NaN);

        // A message of another battery leaves this one alone.
        battery.id = 1;
        // A voltage different from the first message, so that a message wrongly accepted would
        // show up as 5.0.
        battery.voltages[0] = 5000;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_BATTERY_STATUS, battery));
        COMPARE_FACT(group.voltage(), 4.0);
    }

    // A sender may leave out the extension fields at the end of the record. They must then read as
    // 0, whatever the buffer holds behind the payload.
    void shortBatteryStatusReadsZeroExtensions()
    {
        VehicleBatteryFactGroup group(0);
        mavlink_battery_status_t battery = unusedCells();
        battery.voltages[0]    = 4000;
        battery.time_remaining = 100;
        battery.charge_state   = 3;
        mavlink_message_t message = messageOf(MAVLINK_MSG_ID_BATTERY_STATUS, battery);
        // Only the length is cut. The bytes for 100 s and charge state 3 are still in the buffer,
        // so a reader that ignores len would find them and fail the checks below.
        message.len = 36;   // without the extensions
        group.handleMessage(nullptr, message);

        // The missing remaining time reads as 0, which is the "unknown" mark, so the number
        // becomes NaN and the text shows dashes.
        COMPARE_FACT(group.timeRemaining(), NaN);
        QCOMPARE(group.chargeState()->rawValue().toUInt(), 0u);
        QCOMPARE(group.timeRemainingStr()->rawValue().toString(), QStringLiteral("--:--:--"));
    }

    void sysStatusBattery()
    {
        // SYS_STATUS carries no battery id. Here it is given to a group made with id 255.
        VehicleBatteryFactGroup group(255);
        mavlink_sys_status_t sysStatus {};
        sysStatus.voltage_battery   = 12600;
        sysStatus.current_battery   = -1;
        sysStatus.battery_remaining = 55;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_SYS_STATUS, sysStatus));

        COMPARE_FACT(group.voltage(), 12.6);
        // Volts are "V" wherever the value is shown ("12.60 V").
        QCOMPARE(group.voltage()->rawUnits(), QStringLiteral("V"));
        COMPARE_FACT(group.current(), NaN);
        COMPARE_FACT(group.instantPower(), NaN);
        COMPARE_FACT(group.percentRemaining(), 55.0);
        // Temperature and capacity are not part of SYS_STATUS, so they keep their initial NaN.
        COMPARE_FACT(group.temperature(), NaN);
        COMPARE_FACT(group.totalCapacity(), NaN);
        // The record has no function field either; the group supplies the value 1 itself.
        QCOMPARE(group.function()->rawValue().toUInt(), 1u);
        QVERIFY(group.telemetryAvailable());

        // The second message swaps which field is known. Current and power must go from NaN to
        // numbers, and the percentage must go from 55 back to NaN instead of keeping the old
        // reading.
        sysStatus.current_battery   = 1000;
        sysStatus.battery_remaining = -1;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_SYS_STATUS, sysStatus));
        // 1000 hundredths are 10 A, times about 12.6 V gives about 126. The voltage is scaled in
        // float here too, so the expected value carries the same rounding.
        COMPARE_FACT(group.instantPower(), 10.0 * double(12600.0f * 0.001f));
        COMPARE_FACT(group.percentRemaining(), NaN);
    }

    // The two messages mark an unknown charge differently: HIGH_LATENCY has an unsigned byte and
    // uses 255, HIGH_LATENCY2 a signed one and uses -1. Known and unknown values alternate, so
    // each step must replace the one before.
    void highLatencyBattery()
    {
        VehicleBatteryFactGroup group(0);
        mavlink_high_latency_t highLatency {};
        highLatency.battery_remaining = 255;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_HIGH_LATENCY, highLatency));
        COMPARE_FACT(group.percentRemaining(), NaN);
        // The group counts as available once the message is handled, even though the percentage in
        // it was unknown.
        QVERIFY(group.telemetryAvailable());
        highLatency.battery_remaining = 42;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_HIGH_LATENCY, highLatency));
        COMPARE_FACT(group.percentRemaining(), 42.0);

        mavlink_high_latency2_t highLatency2 {};
        highLatency2.battery = 17;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_HIGH_LATENCY2, highLatency2));
        COMPARE_FACT(group.percentRemaining(), 17.0);
        highLatency2.battery = -1;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_HIGH_LATENCY2, highLatency2));
        COMPARE_FACT(group.percentRemaining(), NaN);
    }

    void timeRemainingText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown")      << NaN    << QStringLiteral("--:--:--");
        // 59 is the last value before the minutes change; 3600 in the next row must carry through
        // both seconds and minutes.
        QTest::newRow("seconds")      << 59.0   << QStringLiteral("00H:00M:59S");
        QTest::newRow("one hour")     << 3600.0 << QStringLiteral("01H:00M:00S");
        QTest::newRow("mixed")        << 3725.0 << QStringLiteral("01H:02M:05S");
    }

    void timeRemainingText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(VehicleBatteryFactGroup::timeRemainingText(seconds), text);
    }

    // One group receives several kinds of message in turn, so the order matters: later checks rely
    // on values left by earlier messages.
    void wind()
    {
        VehicleWindFactGroup group;
        COMPARE_FACT(group.direction(), NaN);

        mavlink_wind_cov_t windCov {};
        // The direction comes from the two horizontal components: atan2(-1, 0) is -90 degrees,
        // shown as 270. The speed is sqrt(0 + 1) = 1.
        windCov.wind_x = 0;
        windCov.wind_y = -1;
        windCov.wind_z = 5;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_WIND_COV, windCov));
        COMPARE_FACT(group.direction(), 270.0);
        COMPARE_FACT(group.speed(), 1.0);
        COMPARE_FACT(group.verticalSpeed(), 0.0);
        QVERIFY(group.telemetryAvailable());

        mavlink_wind_t wind {};
        // A negative angle is wrapped into 0 to 360: -90 + 360 = 270.
        wind.direction = -90;
        wind.speed     = 3.5f;
        wind.speed_z   = -0.5f;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_WIND, wind));
        COMPARE_FACT(group.direction(), 270.0);
        COMPARE_FACT(group.speed(), 3.5);
        COMPARE_FACT(group.verticalSpeed(), -0.5);

        mavlink_high_latency2_t highLatency2 {};
        // The heading is sent in steps of 2 degrees and the speed in fifths of a metre per second:
        // 45 x 2 = 90 and 12 / 5 = 2.4.
        highLatency2.wind_heading = 45;
        highLatency2.windspeed    = 12;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_HIGH_LATENCY2, highLatency2));
        COMPARE_FACT(group.direction(), 90.0);
        COMPARE_FACT(group.speed(), 2.4);
        COMPARE_FACT(group.verticalSpeed(), -0.5);   // not carried: unchanged

        // HIGH_LATENCY has no wind.
        mavlink_high_latency_t highLatency {};
        // Nonzero, so that an airspeed wrongly taken for wind would change the 2.4 checked below.
        highLatency.airspeed = 50;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_HIGH_LATENCY, highLatency));
        COMPARE_FACT(group.speed(), 2.4);
    }

    void vibrationAndTemperature()
    {
        VehicleVibrationFactGroup vibration;
        mavlink_vibration_t vibe {};
        vibe.vibration_x = 1.5f;
        vibe.vibration_y = 2.5f;
        vibe.vibration_z = 30.0f;
        vibe.clipping_0  = 1;
        vibe.clipping_1  = 2;
        // Larger than 2147483647, the limit of a signed 32-bit integer, so the count survives only
        // if it stays unsigned all the way to the fact.
        vibe.clipping_2  = 4000000000u;
        vibration.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_VIBRATION, vibe));
        COMPARE_FACT(vibration.xAxis(), 1.5);
        COMPARE_FACT(vibration.yAxis(), 2.5);
        COMPARE_FACT(vibration.zAxis(), 30.0);
        QCOMPARE(vibration.clipCount1()->rawValue().toUInt(), 1u);
        QCOMPARE(vibration.clipCount2()->rawValue().toUInt(), 2u);
        QCOMPARE(vibration.clipCount3()->rawValue().toUInt(), 4000000000u);
        QVERIFY(vibration.telemetryAvailable());

        VehicleTemperatureFactGroup temperature;
        mavlink_scaled_pressure_t pressure {};
        // Hundredths of a degree: -1234 becomes -12.34. The negative value also shows that the
        // sign is kept.
        pressure.temperature = -1234;
        temperature.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_SCALED_PRESSURE, pressure));
        mavlink_scaled_pressure3_t pressure3 {};
        pressure3.temperature = 4550;
        temperature.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_SCALED_PRESSURE3, pressure3));
        COMPARE_FACT(temperature.temperature1(), -12.34);
        // Each pressure message feeds its own sensor's fact. Numbers 1 and 3 were sent, so number
        // 2 must still be NaN.
        COMPARE_FACT(temperature.temperature2(), NaN);
        COMPARE_FACT(temperature.temperature3(), 45.5);

        mavlink_high_latency2_t highLatency2 {};
        // This message gives whole degrees, so -7 is not divided by 100. It writes to the first
        // sensor's fact and replaces the -12.34.
        highLatency2.temperature_air = -7;
        temperature.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_HIGH_LATENCY2, highLatency2));
        COMPARE_FACT(temperature.temperature1(), -7.0);
        QVERIFY(temperature.telemetryAvailable());
    }

    void setpoint()
    {
        VehicleSetpointFactGroup group;
        COMPARE_FACT(group.roll(), NaN);

        // 90 degrees of yaw, 30 degrees of roll applied after it.
        const double half = qDegreesToRadians(90.0) / 2, halfRoll = qDegreesToRadians(30.0) / 2;
        // The quaternion is the yaw rotation times the roll rotation, in the order w, x, y, z.
        // With half angles of 45 and 15 degrees it is about 0.683, 0.183, 0.183, 0.683.
        // Multiplying in the other order would flip the sign of q[2] and give different angles.
        mavlink_attitude_target_t target {};
        target.q[0] = float(std::cos(half) * std::cos(halfRoll));
        target.q[1] = float(std::cos(half) * std::sin(halfRoll));
        target.q[2] = float(std::sin(half) * std::sin(halfRoll));
        target.q[3] = float(std::sin(half) * std::cos(halfRoll));
        // Rates are sent in radians per second and shown in degrees: 1.0 becomes 57.29578 and -0.5
        // becomes -28.64789.
        target.body_roll_rate  = 1.0f;
        target.body_pitch_rate = -0.5f;
        target.body_yaw_rate   = 0.0f;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_ATTITUDE_TARGET, target));

        // The angles pass through float components and inverse trigonometry, so they get a wider
        // tolerance than COMPARE_FACT allows.
        QVERIFY(std::fabs(group.roll()->rawValue().toDouble() - 30.0) < 0.01);
        QVERIFY(std::fabs(group.pitch()->rawValue().toDouble()) < 0.01);
        QVERIFY(std::fabs(group.yaw()->rawValue().toDouble() - 90.0) < 0.01);
        QVERIFY(std::fabs(group.rollRate()->rawValue().toDouble() - 57.29578) < 1e-3);
        // The expected rate is negative, so adding 28.64789 gives the difference from it.
        QVERIFY(std::fabs(group.pitchRate()->rawValue().toDouble() + 28.64789) < 1e-3);
        COMPARE_FACT(group.yawRate(), 0.0);
        QCOMPARE(group.roll()->rawUnits(), QStringLiteral("deg"));
    }

    // The orientation number in the message selects the fact that receives the distance; the other
    // direction facts must stay NaN.
    void distanceSensor_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("factName");
        QTest::newRow("forward")  << 0  << QStringLiteral("rotationNone");
        QTest::newRow("yaw 45")   << 1  << QStringLiteral("rotationYaw45");
        QTest::newRow("yaw 315")  << 7  << QStringLiteral("rotationYaw315");
        QTest::newRow("up")       << 24 << QStringLiteral("rotationPitch90");
        QTest::newRow("down")     << 25 << QStringLiteral("rotationPitch270");
        QTest::newRow("other")    << 8  << QString();
    }

    void distanceSensor()
    {
        QFETCH(int, orientation);
        QFETCH(QString, factName);

        VehicleDistanceSensorFactGroup group;
        mavlink_distance_sensor_t sensor {};
        sensor.orientation      = static_cast<uint8_t>(orientation);
        // Centimetres: 250 becomes 2.5 m, and the maximum of 4000 becomes 40.0 m.
        sensor.current_distance = 250;
        sensor.max_distance     = 4000;
        sensor.min_distance     = 10;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_DISTANCE_SENSOR, sensor));

        COMPARE_FACT(group.maxDistance(), 40.0);
        COMPARE_FACT(group.minDistance(), NaN);
        // Going through the group's own list of names also catches a distance that lands in a
        // second or wrong direction fact, not just a missing one.
        for (const QString& name : group.factNames()) {
            // These two describe the sensor's range rather than a direction and were compared
            // above.
            if (name == QLatin1String("maxDistance") || name == QLatin1String("minDistance")) {
                continue;
            }
            COMPARE_FACT(group.getFact(name), name == factName ? 2.5 : NaN);
        }
    }

    void escStatus()
    {
        VehicleEscStatusFactGroup group;
        mavlink_esc_status_t esc {};
        esc.index = 4;
        for (int i = 0; i < 4; i++) {
            // Gives 1000, 2000, 3000 and -4000. The distinct values reveal swapped motors, and the
            // negative one shows that the speed is signed.
            esc.rpm[i]     = 1000 * (i + 1) * (i == 3 ? -1 : 1);
            esc.current[i] = 1.5f + i;
            esc.voltage[i] = 15.0f + i;
        }
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_ESC_STATUS, esc));

        // The index is shown as sent and does not shift the arrays: with index 4, element 0 still
        // goes to rpm1.
        QCOMPARE(group.index()->rawValue().toUInt(), 4u);
        // Some facts are fetched by name and others through their accessor, so both ways of
        // reaching them are covered.
        COMPARE_FACT(group.getFact("rpm1"), 1000.0);
        COMPARE_FACT(group.rpmFourth(), -4000.0);
        COMPARE_FACT(group.getFact("current2"), 2.5);
        COMPARE_FACT(group.voltageThird(), 17.0);
        QCOMPARE(group.currentFirst()->rawUnits(), QStringLiteral("A"));
        QCOMPARE(group.voltageFirst()->rawUnits(), QStringLiteral("v"));
        QVERIFY(!group.telemetryAvailable());
    }

    void estimatorStatus()
    {
        VehicleEstimatorStatusFactGroup group;
        QCOMPARE(group.updateRateMsecs(), 500);
        QVERIFY(group.factExists(QStringLiteral("goodAttitudeEsimate")));
        QCOMPARE(group.goodAttitudeEstimate()->shortDescription(), QStringLiteral("Good Attitude Esimate"));

        mavlink_estimator_status_t status {};
        // Each flag bit drives one boolean fact. Bits 1, 4, 1024 and 2048 make attitude, vertical
        // velocity, GPS glitch and accelerometer error true. Bits 2 and 512 are clear, so
        // horizontal velocity and predicted absolute position must be false. Mixing set and clear
        // bits exposes a mask that is off by one position.
        status.flags = 1 | 4 | 1024 | 2048 | 4096;
        status.vel_ratio = 0.25f;
        status.pos_vert_accuracy = 1.75f;
        group.handleMessage(nullptr, messageOf(MAVLINK_MSG_ID_ESTIMATOR_STATUS, status));

        QVERIFY(group.goodAttitudeEstimate()->rawValue().toBool());
        QVERIFY(!group.goodHorizVelEstimate()->rawValue().toBool());
        QVERIFY(group.goodVertVelEstimate()->rawValue().toBool());
        QVERIFY(!group.goodPredHorizPosAbsEstimate()->rawValue().toBool());
        QVERIFY(group.gpsGlitch()->rawValue().toBool());
        QVERIFY(group.accelError()->rawValue().toBool());
        COMPARE_FACT(group.velRatio(), 0.25);
        COMPARE_FACT(group.vertPosAccuracy(), 1.75);
        QVERIFY(group.telemetryAvailable());
    }

    // The RTK base station's survey-in facts as the status indicator and the
    // settings page show them: labels, units and the values before any report.
    void rtkSurveyInMetadata_data()
    {
        QTest::addColumn<QString>("fact");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QVariant>("initial");   // invalid: no value yet
        QTest::newRow("connected") << "connected"        << "Connected"                   << "" << QVariant(false);
        QTest::newRow("duration")  << "currentDuration"  << "Current Survey-In Duration"  << "s" << QVariant(0.0);
        QTest::newRow("accuracy")  << "currentAccuracy"  << "Current Survey-In Accuracy"  << "m" << QVariant();
        QTest::newRow("latitude")  << "currentLatitude"  << "Current Survey-In Latitude"  << "" << QVariant();
        QTest::newRow("longitude") << "currentLongitude" << "Current Survey-In Longitude" << "" << QVariant();
        QTest::newRow("altitude")  << "currentAltitude"  << "Current Survey-In Altitude"  << "" << QVariant();
        QTest::newRow("valid")     << "valid"            << "Survey-In Valid"             << "" << QVariant(false);
        QTest::newRow("active")    << "active"           << "Survey-In Active"            << "" << QVariant(false);
        QTest::newRow("sats")      << "numSatellites"    << "Number of Satellites"        << "" << QVariant(0);
    }

    void rtkSurveyInMetadata()
    {
        QFETCH(QString, fact);
        QFETCH(QString, label);
        QFETCH(QString, units);
        QFETCH(QVariant, initial);

        GPSRTKFactGroup group;
        Fact* f = group.getFact(fact);
        // Has to come before the first use of f: for an unknown name the test stops here instead
        // of dereferencing a null pointer.
        QVERIFY(f);
        QCOMPARE(f->shortDescription(), label);
        QCOMPARE(f->rawUnits(), units);
        // Rows with an invalid variant have no value to compare, so only label and units are
        // checked for them. The others are compared as doubles, which lets false, 0 and 0.0 share
        // one check.
        if (initial.isValid()) {
            QCOMPARE(f->rawValue().toDouble(), initial.toDouble());
        }
    }

    // This group is fed by its own update period rather than by messages, so no handleMessage call
    // is needed.
    void clockShowsStationTimeWithoutMessages()
    {
        VehicleClockFactGroup group;
        QCOMPARE(group.updateRateMsecs(), 1000);
        // Connected before the wait below, since the first change of the text happens during it.
        QSignalSpy timeChanged(group.currentTime(), &Fact::valueChanged);
        // Runs the event loop until the group's timer has fired. The period is 1000 ms, well
        // inside the default limit of five seconds.
        QTRY_VERIFY(group.telemetryAvailable());
        // Checks only the shape, three pairs of digits with colons, because the actual time can't
        // be predicted.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(group.currentTime()->rawValue().toString()).hasMatch());
        QVERIFY(!group.currentDate()->rawValue().toString().isEmpty());
        // The new text is signalled in the same period.
        QVERIFY(timeChanged.count() >= 1);
    }
};

// Creates a core application without a GUI, so the tests run without a display but still have the
// event loop that the clock's timer needs.
QTEST_GUILESS_MAIN(VehicleFactGroupsTest)
#include "VehicleFactGroupsTest.moc"
