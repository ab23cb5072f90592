/*
 * Turns battery telemetry from MAVLink messages into facts, with one fact group per battery id.
 * batteryIdForMessage maps a message to an id, _findOrAddBatteryGroupById finds or creates the
 * group for an id, and handleMessage drops whatever is addressed to another id before passing the
 * rest to the code for its message type. Readings the sender marks as unknown become NaN instead
 * of a number. The remaining-time text is not written by the handlers: it follows the numeric fact
 * through a signal connected in the constructor.
 */
#include "VehicleBatteryFactGroup.h"
#include "Fact.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleFactGroupSupport.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_battery_status.h"
#include "mavlink_msg_high_latency.h"
#include "mavlink_msg_high_latency2.h"
#include "mavlink_msg_sys_status.h"

#include <cmath>

namespace {

constexpr int      batteryUpdateRateMsecs = 1000;
// SYS_STATUS carries no battery id, so its readings get the highest uint8_t value as theirs. A
// BATTERY_STATUS with id 255 would land in the same group.
constexpr uint8_t  sysStatusBatteryId     = 255;
// Both high latency messages update the same group as a BATTERY_STATUS with id 0.
constexpr uint8_t  highLatencyBatteryId   = 0;
constexpr uint16_t unusedCell             = 0xFFFF;
constexpr int      cellCount              = 10;
constexpr uint8_t  allFlightSystems       = 1;     // MAV_BATTERY_FUNCTION_ALL

// -1 means no measurement, so a real reading of -0.01 A cannot be told apart from it. 1250 gives
// 12.5 A.
double currentAmps(int16_t centiAmps)
{
    return scaledOrNaN<int16_t>(centiAmps, -1, 100.0);
}

// Two adjacent 16-bit cells read as one little-endian 32-bit value, or NaN
// when both are unused.
double cellPairValue(const uint16_t* cells, int first)
{
    // One half equal to 0xFFFF is still valid data: 0xFFFF followed by 0 is 65535. Only the value
    // with all 32 bits set cannot be expressed.
    if (cells[first] == unusedCell && cells[first + 1] == unusedCell) {
        return notAvailable();
    }
    // The high cell is widened before the shift so that its top bit does not run into the sign bit
    // of an int. Cells 34464 and 1 give 34464 + 65536 = 100000.
    return double(uint32_t(cells[first]) | (uint32_t(cells[first + 1]) << 16));
}

} // namespace

VehicleBatteryFactGroup::VehicleBatteryFactGroup(uint8_t batteryId, QObject* parent)
    : FactGroup(batteryUpdateRateMsecs, vehicleFactMetaDataFile("BatteryFact.json"), parent)
    , _batteryId(batteryId)
    , _batteryIdFact        (new Fact(0, QStringLiteral("id"),               FactMetaData::valueTypeUint8,  this))
    , _batteryFunctionFact  (new Fact(0, QStringLiteral("batteryFunction"),  FactMetaData::valueTypeUint8,  this))
    , _batteryTypeFact      (new Fact(0, QStringLiteral("batteryType"),      FactMetaData::valueTypeUint8,  this))
    , _voltageFact          (new Fact(0, QStringLiteral("voltage"),          FactMetaData::valueTypeDouble, this))
    , _currentFact          (new Fact(0, QStringLiteral("current"),          FactMetaData::valueTypeDouble, this))
    , _mahConsumedFact      (new Fact(0, QStringLiteral("mahConsumed"),      FactMetaData::valueTypeDouble, this))
    , _temperatureFact      (new Fact(0, QStringLiteral("temperature"),      FactMetaData::valueTypeDouble, this))
    , _percentRemainingFact (new Fact(0, QStringLiteral("percentRemaining"), FactMetaData::valueTypeDouble, this))
    , _timeRemainingFact    (new Fact(0, QStringLiteral("timeRemaining"),    FactMetaData::valueTypeDouble, this))
    , _timeRemainingStrFact (new Fact(0, QStringLiteral("timeRemainingStr"), FactMetaData::valueTypeString, this))
    , _chargeStateFact      (new Fact(0, QStringLiteral("chargeState"),      FactMetaData::valueTypeUint8,  this))
    , _instantPowerFact     (new Fact(0, QStringLiteral("instantPower"),     FactMetaData::valueTypeDouble, this))
    , _totalCapacityFact    (new Fact(0, QStringLiteral("totalCapacity"),    FactMetaData::valueTypeDouble, this))
    , _cycleCountFact       (new Fact(0, QStringLiteral("cycleCount"),       FactMetaData::valueTypeDouble, this))
{
    for (Fact* fact : { _batteryIdFact, _batteryFunctionFact, _batteryTypeFact, _voltageFact, _currentFact,
                        _mahConsumedFact, _temperatureFact, _percentRemainingFact, _timeRemainingFact,
                        _timeRemainingStrFact, _chargeStateFact, _instantPowerFact, _totalCapacityFact,
                        _cycleCountFact }) {
        _addFact(fact, fact->name());
    }

    _batteryIdFact->setRawValue(uint(batteryId));
    _batteryFunctionFact->setRawValue(0u);
    _batteryTypeFact->setRawValue(0u);
    _chargeStateFact->setRawValue(0u);
    // These readings start as NaN, which keeps "nothing received yet" distinct from a measured
    // zero.
    for (Fact* fact : { _voltageFact, _currentFact, _mahConsumedFact, _temperatureFact, _percentRemainingFact,
                        _timeRemainingFact, _instantPowerFact }) {
        fact->setRawValue(notAvailable());
    }

    // Connected last: the text stays empty until the vehicle reports.
    connect(_timeRemainingFact, &Fact::rawValueChanged, this, &VehicleBatteryFactGroup::_timeRemainingChanged);
}

// Returns int, not uint8_t, so that -1 for a message without battery data stays outside the 0 to
// 255 range of real ids.
int VehicleBatteryFactGroup::batteryIdForMessage(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_SYS_STATUS:
        return sysStatusBatteryId;
    case MAVLINK_MSG_ID_BATTERY_STATUS: {
        mavlink_battery_status_t batteryStatus;
        mavlink_msg_battery_status_decode(&message, &batteryStatus);
        return batteryStatus.id;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY:
    case MAVLINK_MSG_ID_HIGH_LATENCY2:
        return highLatencyBatteryId;
    default:
        return -1;
    }
}

// Returns the existing group or creates one, so repeated calls with the same id give the same
// object. The early stop relies on the list staying sorted, and inserting at the found index keeps
// it so. With ids 0, 2 and 255, a request for 1 stops at index 1 and inserts there; if no id is
// larger, index equals the count and the group is appended.
VehicleBatteryFactGroup* VehicleBatteryFactGroup::_findOrAddBatteryGroupById(Vehicle* vehicle, uint8_t batteryId)
{
    QmlObjectListModel* batteries = vehicle->batteries();

    // The list is sorted by id: the first larger id is where a new group goes.
    int index = 0;
    for (; index < batteries->count(); index++) {
        auto* group = batteries->value<VehicleBatteryFactGroup*>(index);
        const int groupId = group->id()->rawValue().toInt();
        if (batteryId == groupId) {
            return group;
        }
        if (batteryId < groupId) {
            break;
        }
    }

    auto* group = new VehicleBatteryFactGroup(batteryId, batteries);
    batteries->insert(index, group);
    // The id is part of the name, as in battery0 or battery255, which keeps the names of a
    // vehicle's batteries distinct.
    vehicle->_addFactGroup(group, QStringLiteral("%1%2").arg(QStringLiteral("battery")).arg(batteryId));
    return group;
}

double VehicleBatteryFactGroup::sysStatusVoltage(uint16_t voltageBattery)
{
    if (voltageBattery == unusedCell) {
        return notAvailable();
    }
    // Some firmwares report tenths of a volt, others millivolts; the products
    // are formed in single precision like the firmware's own figures.
    if (voltageBattery > 5000) {
        return static_cast<double>(static_cast<float>(voltageBattery) * 0.001f);
    }
    return static_cast<double>(static_cast<float>(voltageBattery) * 0.1f);
}

QString VehicleBatteryFactGroup::timeRemainingText(double seconds)
{
    // Must come before the cast below, because converting NaN to int is undefined behaviour.
    if (std::isnan(seconds)) {
        return QStringLiteral("--:--:--");
    }
    // Fractions of a second are cut off. 3725.9 becomes 3725 and prints as 01H:02M:05S; hours are
    // not wrapped into days, so long times simply get more digits.
    const int s = static_cast<int>(seconds);
    return QString::asprintf("%02dH:%02dM:%02dS", s / 3600, (s % 3600) / 60, s % 60);
}

void VehicleBatteryFactGroup::_timeRemainingChanged(QVariant value)
{
    _timeRemainingStrFact->setRawValue(timeRemainingText(value.toDouble()));
}

void VehicleBatteryFactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)

    // Every battery group sees every message; only the one the message
    // names takes it.
    if (batteryIdForMessage(message) != _batteryId) {
        return;
    }

    switch (message.msgid) {
    case MAVLINK_MSG_ID_SYS_STATUS:
        _handleSysStatus(message);
        break;
    case MAVLINK_MSG_ID_BATTERY_STATUS:
        _handleBatteryStatus(message);
        break;
    case MAVLINK_MSG_ID_HIGH_LATENCY: {
        mavlink_high_latency_t highLatency;
        mavlink_msg_high_latency_decode(&message, &highLatency);
        // High latency messages change only the percentage here; the other facts keep their
        // earlier values. The unknown marker is 255 in this unsigned field but -1 in the signed
        // one of HIGH_LATENCY2.
        _percentRemainingFact->setRawValue(scaledOrNaN<uint8_t>(highLatency.battery_remaining, 255));
        break;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY2: {
        mavlink_high_latency2_t highLatency;
        mavlink_msg_high_latency2_decode(&message, &highLatency);
        _percentRemainingFact->setRawValue(scaledOrNaN<int8_t>(highLatency.battery, -1));
        break;
    }
    default:
        return;
    }
    _setTelemetryAvailable(true);
}

// Sets power together with its two inputs so the three stay consistent. If either input is NaN,
// the power is NaN too.
void VehicleBatteryFactGroup::_setVoltageAndCurrent(double voltage, double current)
{
    _voltageFact->setRawValue(voltage);
    _currentFact->setRawValue(current);
    _instantPowerFact->setRawValue(current * voltage);
}

// Facts that SYS_STATUS has no data for are reset to NaN or 0, not skipped, so no value from an
// earlier message remains beside the new ones.
void VehicleBatteryFactGroup::_handleSysStatus(const mavlink_message_t& message)
{
    mavlink_sys_status_t sysStatus;
    mavlink_msg_sys_status_decode(&message, &sysStatus);

    _batteryFunctionFact->setRawValue(uint(allFlightSystems));
    _batteryTypeFact->setRawValue(0u);
    _temperatureFact->setRawValue(notAvailable());
    _setVoltageAndCurrent(sysStatusVoltage(sysStatus.voltage_battery), currentAmps(sysStatus.current_battery));
    _mahConsumedFact->setRawValue(notAvailable());
    _percentRemainingFact->setRawValue(scaledOrNaN<int8_t>(sysStatus.battery_remaining, -1));
    _timeRemainingFact->setRawValue(notAvailable());
    _chargeStateFact->setRawValue(0u);
    _totalCapacityFact->setRawValue(notAvailable());
    _cycleCountFact->setRawValue(notAvailable());
}

void VehicleBatteryFactGroup::_handleBatteryStatus(const mavlink_message_t& message)
{
    mavlink_battery_status_t batteryStatus;
    mavlink_msg_battery_status_decode(&message, &batteryStatus);

    const uint16_t* cells = batteryStatus.voltages;
    double voltage       = notAvailable();
    double totalCapacity = notAvailable();
    double cycleCount    = notAvailable();
    // With the first cell unused, voltage, capacity and cycle count all stay NaN.
    if (cells[0] != unusedCell) {
        // Cells in millivolts up to the first unused one.
        uint32_t millivolts = 0;
        // The index is tested before the cell is read, which keeps a pack with all ten cells in
        // use inside the array. Cells of 4200, 4200, 4200 and then 0xFFFF add up to 12600, or 12.6
        // V.
        for (int i = 0; i < cellCount && cells[i] != unusedCell; i++) {
            millivolts += cells[i];
        }
        voltage = millivolts / 1000.0;

        // A pack that reports its total in the first cell and leaves the
        // second unused may carry, in the fifth to ninth cells, a 32-bit total
        // voltage, a 32-bit capacity and a cycle count.
        if (cells[1] == unusedCell) {
            // A 32-bit total replaces the first cell's figure, since one 16-bit cell cannot go
            // beyond 65.534 V. When the pair is unused, the voltage from the first cell stands.
            const double totalMillivolts = cellPairValue(cells, 4);
            if (!std::isnan(totalMillivolts)) {
                voltage = totalMillivolts / 1000.0;
            }
            totalCapacity = cellPairValue(cells, 6);
            cycleCount    = scaledOrNaN<uint16_t>(cells[8], unusedCell);
        }
    }

    _batteryFunctionFact->setRawValue(uint(batteryStatus.battery_function));
    _batteryTypeFact->setRawValue(uint(batteryStatus.type));
    _temperatureFact->setRawValue(scaledOrNaN<int16_t>(batteryStatus.temperature, std::numeric_limits<int16_t>::max(), 100.0));
    _setVoltageAndCurrent(voltage, currentAmps(batteryStatus.current_battery));
    _mahConsumedFact->setRawValue(scaledOrNaN<int32_t>(batteryStatus.current_consumed, -1));
    _percentRemainingFact->setRawValue(scaledOrNaN<int8_t>(batteryStatus.battery_remaining, -1));
    // Here 0 is the marker for no estimate, so it becomes NaN and the text shows dashes instead of
    // a zero time.
    _timeRemainingFact->setRawValue(scaledOrNaN<int32_t>(batteryStatus.time_remaining, 0));
    _chargeStateFact->setRawValue(uint(batteryStatus.charge_state));
    // Written even when the message had no such data, so that NaN replaces figures from an earlier
    // message.
    _totalCapacityFact->setRawValue(totalCapacity);
    _cycleCountFact->setRawValue(cycleCount);
}
